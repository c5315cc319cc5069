#pragma once
// Fetches the front image of a MusicBrainz release from the Cover Art
// Archive: GET <server>/release/<release id>/front, following the
// archive's redirect to its file store (over HTTPS only), under a time-out
// and a cap on the body. Only a whole JPEG or PNG of sane size is taken;
// anything else ends as Failed with the reason, a release without a front
// image as NotFound. Asynchronous, one fetch at a time.
#include "network/httpget.h"

#include <QByteArray>
#include <QObject>
#include <QString>

enum class TCoverState { Idle, Sent, Found, NotFound, Failed };

struct TCoverImage {
    QByteArray Data;
    QString Mime;      // "image/jpeg" or "image/png"
    QString Extension; // ".jpg" or ".png"
    int Width = 0;
    int Height = 0;
    int Depth = 0;   // bits per pixel
    int Colours = 0; // an indexed image's palette entries; else 0
};

// The image in the bytes when they are a whole JPEG or PNG of sane size;
// else false with the reason, in the user's language.
bool TakeCoverImage(const QByteArray& bytes, TCoverImage& image, QString* reason);

class TCoverArtFetch : public QObject {
    Q_OBJECT
public:
    // The image is embedded in every ripped file: it is no larger than a
    // FLAC picture block holds. That block's length has 24 bits, and 32 of
    // its bytes go to its fields and 10 to the longer MIME type
    // ("image/jpeg"), with no description.
    static constexpr qint64 kMaxBodyBytes = 0xFFFFFF - 32 - 10;
    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr int kMaxRedirects = 5;
    static constexpr const char* kDefaultServer = "https://coverartarchive.org";

    explicit TCoverArtFetch(QObject* parent = nullptr);
    ~TCoverArtFetch() override;

    // Starts fetching the release's front image; 0 when started, -1 when
    // refused (a fetch under way, a release id that is no MusicBrainz id,
    // an invalid server address): the state is then Failed with the reason
    // in ErrorText.
    int Fetch(const QString& releaseId);
    // Ends the fetch under way without a FetchDone.
    void Cancel();
    bool Busy() const { return m_state == TCoverState::Sent; }

    TCoverState State() const { return m_state; }
    // The image (Found).
    const TCoverImage& Image() const { return m_image; }
    // Why there is no image (NotFound, Failed).
    QString ErrorText() const { return m_error; }
    // The same with its exact figures, for the rip log: an answer over the
    // cap names the cap to the byte.
    QString ErrorDetail() const;
    QString Url() const { return m_url; }

    // The archive's address: scheme, host and port.
    QString ServerUrl = QString::fromLatin1(kDefaultServer);
    void SetTimeoutMs(int ms) { m_get.SetTimeoutMs(ms); }

signals:
    // After every fetch that was started has ended (Found, NotFound, Failed).
    void FetchDone();

private:
    void OnAnswered(const THttpAnswer& answer);
    void Finish(TCoverState state);
    void Fail(const QString& reason);

    THttpGet m_get{kMaxBodyBytes, kDefaultTimeoutMs};
    QString m_url;
    TCoverImage m_image;
    TCoverState m_state = TCoverState::Idle;
    QString m_error;
    bool m_overCap = false;
};

// The archive's address from the settings (the default when unset). Needs
// the store opened (ConfigInit); before that, the default.
QString ReadCoverArtServer();
void WriteCoverArtServer(const QString& server);
