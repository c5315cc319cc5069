#pragma once
// The MusicBrainz look-up of a disc: asks the web service which releases
// hold the disc (by disc id, with the table of contents for a fuzzy match)
// and maps its answer into plain release records. Asynchronous, one request
// at a time and at most one a second from the whole program; a busy server
// (503) is asked once more after the wait it names. Progress and errors
// arrive as status texts.
#include "cdaccess/disclayout.h"
#include "musicbrainz/mbparse.h"
#include "network/httpget.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

enum class TMbLookupState { Idle, Waiting, Sent, Found, NotFound, Failed };

class TMusicBrainz : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 15000;
    static constexpr qint64 kMaxBodyBytes = 2 * 1024 * 1024;
    static constexpr int kMinIntervalMs = 1000;
    static constexpr int kMaxRetryWaitMs = 10000;

    explicit TMusicBrainz(QObject* parent = nullptr);
    ~TMusicBrainz() override;

    // Starts the look-up of a disc (its audio session is what is looked
    // up); 0 when started or waiting for its turn, -1 when refused (a
    // look-up under way, a table that is no disc, an invalid server
    // address): the state is then Failed with the reason in ErrorText.
    int Lookup(const TDiscLayout& disc);
    // Ends the look-up under way without a LookupDone.
    void Cancel();
    bool Busy() const {
        return m_state == TMbLookupState::Waiting || m_state == TMbLookupState::Sent;
    }

    TMbLookupState State() const { return m_state; }
    // The releases found (Found), in the server's order.
    const QList<TMbRelease>& Releases() const { return m_releases; }
    QString DiscId() const { return m_discId; }
    QString ErrorText() const { return m_error; }

    // "Lorimel/<version> ( <project site> )": the service asks every
    // program to name itself.
    static QByteArray UserAgent();

    // The service's address: scheme, host and port, e.g. "https://musicbrainz.org".
    QString ServerUrl = QString::fromLatin1(kDefaultServer);
    static constexpr const char* kDefaultServer = "https://musicbrainz.org";

    // How long one request may take, all of it.
    void SetTimeoutMs(int ms) { m_get.SetTimeoutMs(ms); }
    // The longest wait a busy server's Retry-After is followed for.
    void SetMaxRetryWaitMs(int ms) { m_maxRetryWaitMs = ms; }
    // The least time between two requests of the program (tests shorten it).
    void SetMinIntervalMs(int ms) { m_minIntervalMs = ms; }

    std::function<void(TMusicBrainz* sender, const QString& status)> OnStatusMessage;

signals:
    // After every look-up that was started has ended (Found, NotFound, Failed).
    void LookupDone();

private:
    void SendWhenAllowed(int atLeastMs);
    void Send();
    void OnAnswered(const THttpAnswer& answer);
    void Finish(TMbLookupState state, const QString& status);
    void Fail(const QString& reason);
    void Status(const QString& text);

    THttpGet m_get{kMaxBodyBytes, kDefaultTimeoutMs};
    QTimer m_wait;
    QString m_url;
    QString m_discId;
    int m_trackCount = 0;
    bool m_retried = false;
    TMbLookupState m_state = TMbLookupState::Idle;
    QList<TMbRelease> m_releases;
    QString m_error;
    int m_maxRetryWaitMs = kMaxRetryWaitMs;
    int m_minIntervalMs = kMinIntervalMs;
};

// The settings: the server's address and whether MusicBrainz is asked
// before CDDB. Need the store opened (ConfigInit); before that, defaults.
struct TMusicBrainzSettings {
    QString Server;
    bool First = false;
};
TMusicBrainzSettings ReadMusicBrainzSettings();
void WriteMusicBrainzSettings(const TMusicBrainzSettings& settings);
