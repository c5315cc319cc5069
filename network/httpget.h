#pragma once
// One HTTP GET at a time, as the look-ups and fetches of the program make
// them: no proxy, redirects only to addresses as safe as the first, the
// body capped, and the whole exchange under a time-out. It ends either with
// Answered (whatever the server's status) or with Failed (the cap, the
// time-out), never both, and with neither after Cancel. A receiver of
// either may send the next request or destroy the GET.
#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkProxy;
class QNetworkRequest;

struct THttpAnswer {
    int Status = 0; // the HTTP status; 0 when no answer came
    QNetworkReply::NetworkError Error = QNetworkReply::NoError;
    QString ErrorText;     // the network library's text when Error is set
    QByteArray Body;       // at most the cap
    QByteArray RetryAfter; // the raw header, when given
};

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
    void Fail(const QString& reason);

    QNetworkAccessManager* m_http = nullptr;
    QNetworkReply* m_reply = nullptr;
    QTimer m_timeout;
    QByteArray m_body;
    qint64 m_maxBodyBytes;
    int m_timeoutMs;
    int m_handling = 0; // reply signals under way in Handle
};
