#pragma once
// One HTTP GET at a time, as the look-ups and fetches of the program make
// them: no proxy, redirects followed only on the server asked (same scheme,
// host and port) unless the GET is told otherwise, the body capped, and the
// whole exchange under a time-out. It ends either with
// Answered (whatever the server's status) or with Failed (the cap, the
// time-out), never both, and with neither after Cancel. A receiver of
// either may send the next request or destroy the GET.
#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkProxy;
class QNetworkRequest;

struct THttpAnswer {
    int Status = 0; // the HTTP status; 0 when no answer came
    QNetworkReply::NetworkError Error = QNetworkReply::NoError;
    QString ErrorText;     // when Error is set: its cause, in the user's language
    QByteArray Body;       // at most the cap
    QByteArray RetryAfter; // the raw header, when given
    QByteArray Reason;     // the server's reason phrase ("Not Found")

    // Why the answer is no success, in the user's language: ErrorText, else
    // the HTTP status the server gave.
    QString FailureText() const;
};

// The cause of a network error in the user's language; an HTTP status of
// 400 or more is told with its number and the server's reason phrase.
QString HttpErrorText(QNetworkReply::NetworkError error, int status, const QByteArray& reason);

// A size as a user reads it: "16 MB", "512 kB", "300 byte" (MB and kB of
// 1024, up to three figures).
QString ByteSizeText(qint64 bytes);

// Where a GET follows a redirect: only on the server asked, or also to
// another server reached over HTTPS (a file store the service hands its
// downloads to). Neither ever leaves HTTPS for plain HTTP.
enum class THttpRedirects { SameServer, HttpsElsewhere };

// Whether a redirect from `from` (the address of the answer that
// redirects) to `to` is followed on a GET that asked `origin`.
bool HttpRedirectAllowed(THttpRedirects policy, const QUrl& origin, const QUrl& from,
                         const QUrl& to);

class THttpGet : public QObject {
    Q_OBJECT
public:
    THttpGet(qint64 maxBodyBytes, int timeoutMs, QObject* parent = nullptr);
    ~THttpGet() override;

    // Sends the request; a request under way is dropped first.
    void Start(QNetworkRequest request);
    // Drops the request under way, if any: no signal follows.
    void Cancel();
    bool Busy() const { return m_reply != nullptr; }

    // The proxy of the requests from now on (none unless set).
    void SetProxy(const QNetworkProxy& proxy);
    void SetTimeoutMs(int ms) { m_timeoutMs = ms; }
    int TimeoutMs() const { return m_timeoutMs; }
    qint64 MaxBodyBytes() const { return m_maxBodyBytes; }
    // Whether the last request failed for an answer larger than the cap
    // (whose reason names the cap in the user's terms, not to the byte).
    bool OverCap() const { return m_overCap; }
    // The redirects followed from the next request on (SameServer unless set).
    void SetRedirects(THttpRedirects redirects) { m_redirects = redirects; }

signals:
    void Answered(const THttpAnswer& answer);
    // The reason, a translated text ("no complete answer within 15 s").
    void Failed(const QString& reason);

private:
    // Runs a handler of the reply's signals; a receiver may destroy the GET
    // from within it.
    void Handle(void (THttpGet::*handler)());
    void OnReadyRead();
    void OnFinished();
    // A redirect: followed when the policy allows it.
    void OnRedirected(const QUrl& target);
    void Fail(const QString& reason);

    QNetworkAccessManager* m_http = nullptr;
    QNetworkReply* m_reply = nullptr;
    QUrl m_origin; // the address asked
    QTimer m_timeout;
    QByteArray m_body;
    qint64 m_maxBodyBytes;
    int m_timeoutMs;
    int m_handling = 0; // reply signals under way in Handle
    bool m_overCap = false;
    THttpRedirects m_redirects = THttpRedirects::SameServer;
};
