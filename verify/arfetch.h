#pragma once
// Fetches a disc's AccurateRip database file over HTTP and gives each
// ripped track's result from its checksums. Asynchronous, with a time-out
// and a cap on the body; a missing file (404) means the disc is not in the
// database.
#include "network/httpget.h"
#include "verify/accuraterip.h"

#include <QObject>
#include <QString>

#include <span>
#include <vector>

enum class TArFetchState { Idle, Sent, Found, NotFound, Failed };

class TAccurateRipFetch : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 15000;

    explicit TAccurateRipFetch(QObject* parent = nullptr);
    ~TAccurateRipFetch() override;

    // Starts fetching the disc's file; 0 when started, -1 when refused (a
    // fetch under way, no audio track, an invalid server address): the
    // state is then Failed with the reason in ErrorText.
    int Fetch(const TDiscLayout& disc);
    // Ends the fetch under way without a FetchDone.
    void Cancel();
    bool Busy() const { return m_state == TArFetchState::Sent; }

    TArFetchState State() const { return m_state; }
    const TArDiscIds& Ids() const { return m_ids; }
    const TArDatabase& Database() const { return m_database; }
    QString ErrorText() const { return m_error; }
    QString Url() const { return m_url; }

    // Each audio track's result (sums in the order of the disc's audio
    // tracks): matched when the file was read, "not in database" for every
    // track when there is none, "unverified" when it could not be fetched.
    std::vector<TArTrackResult> Results(std::span<const TArTrackSums> sums) const;

    // Scheme, host and port of the database, e.g. "http://host:8080".
    QString ServerUrl;
    void SetTimeoutMs(int ms) { m_get.SetTimeoutMs(ms); }

signals:
    // After every fetch that was started has ended (Found, NotFound, Failed).
    void FetchDone();

private:
    void OnAnswered(const THttpAnswer& answer);
    void Finish(TArFetchState state);
    void Fail(const QString& reason);

    THttpGet m_get{static_cast<qint64>(kArMaxFileBytes), kDefaultTimeoutMs};
    QString m_url;
    TArDiscIds m_ids;
    TArDatabase m_database;
    TArFetchState m_state = TArFetchState::Idle;
    QString m_error;
};
