#include "network/httpget.h"

#include "support/supportlanguage.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QPointer>

#include <utility>

namespace {

int EffectivePort(const QUrl& url) {
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

bool SameServer(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           EffectivePort(a) == EffectivePort(b);
}

} // namespace

bool HttpRedirectAllowed(THttpRedirects policy, const QUrl& origin, const QUrl& from,
                         const QUrl& to) {
    const bool https = to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // Never from HTTPS down to plain HTTP, whatever server is asked.
    if (!https && from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return false;
    if (SameServer(origin, to))
        return true;
    return policy == THttpRedirects::HttpsElsewhere && https && !to.host().isEmpty() &&
           to.userInfo().isEmpty();
}

QString ByteSizeText(qint64 bytes) {
    const auto figures = [](double value) {
        // Three figures at most; a whole number from 100 up.
        return value >= 100 ? QString::number(qRound64(value)) : QString::number(value, 'g', 3);
    };
    if (bytes >= 1024 * 1024)
        return figures(double(bytes) / (1024 * 1024)) + QStringLiteral(" MB");
    if (bytes >= 1024)
        return figures(double(bytes) / 1024) + QStringLiteral(" kB");
    return QStringLiteral("%1 byte").arg(bytes);
}

QString HttpErrorText(QNetworkReply::NetworkError error, int status, const QByteArray& reason) {
    if (status >= 400) {
        const QString phrase = QString::fromLatin1(reason).trimmed();
        return Translate("MSG_HTTP_STATUS", "il server ha risposto HTTP %1")
            .arg(phrase.isEmpty() ? QString::number(status)
                                  : QString::number(status) + QLatin1Char(' ') + phrase);
    }
    switch (error) {
    case QNetworkReply::NoError:
        return {};
    case QNetworkReply::ConnectionRefusedError:
        return Translate("MSG_HTTP_RIFIUTATA", "connessione rifiutata dal server");
    case QNetworkReply::RemoteHostClosedError:
        return Translate("MSG_HTTP_CHIUSA", "il server ha chiuso la connessione");
    case QNetworkReply::HostNotFoundError:
        return Translate("MSG_HTTP_HOST", "server non trovato");
    case QNetworkReply::TimeoutError:
        return Translate("MSG_HTTP_NORISPOSTA", "il server non risponde");
    case QNetworkReply::OperationCanceledError:
        return Translate("MSG_HTTP_ANNULLATA", "richiesta annullata");
    case QNetworkReply::SslHandshakeFailedError:
        return Translate("MSG_HTTP_SSL", "connessione sicura non riuscita");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return Translate("MSG_HTTP_RETE", "rete non disponibile");
    case QNetworkReply::TooManyRedirectsError:
        return Translate("MSG_HTTP_TROPPIREDIRECT", "troppi reindirizzamenti");
    case QNetworkReply::InsecureRedirectError:
        return Translate("MSG_HTTP_REDIRECTINSICURO", "reindirizzamento non sicuro rifiutato");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return Translate("MSG_HTTP_PROXY", "il proxy non ha permesso la connessione");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return Translate("MSG_HTTP_PROTOCOLLO", "protocollo non supportato");
    case QNetworkReply::ProtocolFailure:
        return Translate("MSG_HTTP_RISPOSTAERRATA", "risposta del server non valida");
    default:
        break;
    }
    if (status > 0)
        return Translate("MSG_HTTP_STATUS", "il server ha risposto HTTP %1")
            .arg(QString::number(status));
    return Translate("MSG_HTTP_ERRORE", "errore di rete (codice %1)").arg(int(error));
}

QString THttpAnswer::FailureText() const {
    if (!ErrorText.isEmpty())
        return ErrorText;
    const QString phrase = QString::fromLatin1(Reason).trimmed();
    return Translate("MSG_HTTP_STATUS", "il server ha risposto HTTP %1")
        .arg(phrase.isEmpty() ? QString::number(Status)
                              : QString::number(Status) + QLatin1Char(' ') + phrase);
}

THttpGet::THttpGet(qint64 maxBodyBytes, int timeoutMs, QObject* parent)
    : QObject(parent), m_http(new QNetworkAccessManager(this)), m_maxBodyBytes(maxBodyBytes),
      m_timeoutMs(timeoutMs) {
    m_http->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        Fail(Translate("MSG_HTTP_TIMEOUT", "nessuna risposta completa entro %1 s")
                 .arg(m_timeoutMs / 1000.0));
    });
}

THttpGet::~THttpGet() {
    Cancel();
    if (m_handling > 0) {
        // Destroyed by a receiver while a reply's signal runs: the reply, a
        // child of the network manager, lives on until that signal ends.
        m_http->setParent(nullptr);
        m_http->deleteLater();
    }
}

void THttpGet::SetProxy(const QNetworkProxy& proxy) {
    m_http->setProxy(proxy);
}

void THttpGet::Start(QNetworkRequest request) {
    Cancel();
    m_overCap = false;
    // Each redirect is looked at: only one on the server asked is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    m_origin = request.url();
    QNetworkReply* reply = m_http->get(request);
    // The cap is enforced as the body arrives, never after holding it all.
    reply->setReadBufferSize(64 * 1024);
    connect(reply, &QNetworkReply::readyRead, this, [this] { Handle(&THttpGet::OnReadyRead); });
    connect(reply, &QNetworkReply::finished, this, [this] { Handle(&THttpGet::OnFinished); });
    connect(reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        const QPointer<THttpGet> self(this);
        ++m_handling;
        OnRedirected(target);
        if (self)
            --m_handling;
    });
    m_reply = reply;
    m_timeout.start(m_timeoutMs);
}

void THttpGet::Cancel() {
    m_timeout.stop();
    m_body.clear();
    if (QNetworkReply* reply = std::exchange(m_reply, nullptr)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void THttpGet::Handle(void (THttpGet::*handler)()) {
    const QPointer<THttpGet> self(this);
    ++m_handling;
    (this->*handler)();
    if (self)
        --m_handling;
}

void THttpGet::OnReadyRead() {
    if (!m_reply)
        return;
    const QString tooLarge =
        Translate("MSG_HTTP_OLTRE", "la risposta supera %1").arg(ByteSizeText(m_maxBodyBytes));
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > m_maxBodyBytes) {
        m_overCap = true;
        Fail(tooLarge);
        return;
    }
    m_body += m_reply->read(m_maxBodyBytes + 1 - m_body.size());
    if (m_body.size() > m_maxBodyBytes) {
        m_overCap = true;
        Fail(tooLarge);
    }
}

void THttpGet::OnRedirected(const QUrl& target) {
    if (!m_reply)
        return;
    const QUrl to = m_reply->url().resolved(target);
    if (HttpRedirectAllowed(m_redirects, m_origin, m_reply->url(), to)) {
        emit m_reply->redirectAllowed();
        return;
    }
    Fail(Translate("MSG_HTTP_REDIRECT", "reindirizzamento verso un altro server rifiutato (%1)")
             .arg(to.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
}

void THttpGet::OnFinished() {
    QNetworkReply* const reply = m_reply;
    if (!reply)
        return;
    const QPointer<THttpGet> self(this);
    OnReadyRead();
    // The cap ended it; a receiver of Failed may have destroyed the GET, or
    // sent the next request already, which is not this one's to end.
    if (!self || m_reply != reply)
        return;
    m_timeout.stop();
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    THttpAnswer answer;
    answer.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.Error = reply->error();
    answer.Reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    if (answer.Error != QNetworkReply::NoError)
        answer.ErrorText = HttpErrorText(answer.Error, answer.Status, answer.Reason);
    answer.Body = std::exchange(m_body, QByteArray());
    answer.RetryAfter = reply->rawHeader("Retry-After");
    emit Answered(answer);
}

void THttpGet::Fail(const QString& reason) {
    Cancel();
    emit Failed(reason);
}
