#include "network/httpget.h"

#include "support/supportlanguage.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QPointer>

#include <utility>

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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_http->get(request);
    // The cap is enforced as the body arrives, never after holding it all.
    reply->setReadBufferSize(64 * 1024);
    connect(reply, &QNetworkReply::readyRead, this, [this] { Handle(&THttpGet::OnReadyRead); });
    connect(reply, &QNetworkReply::finished, this, [this] { Handle(&THttpGet::OnFinished); });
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
        Translate("MSG_HTTP_TOOLARGE", "la risposta supera %1 byte").arg(m_maxBodyBytes);
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > m_maxBodyBytes) {
        Fail(tooLarge);
        return;
    }
    m_body += m_reply->read(m_maxBodyBytes + 1 - m_body.size());
    if (m_body.size() > m_maxBodyBytes)
        Fail(tooLarge);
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
    if (answer.Error != QNetworkReply::NoError)
        answer.ErrorText = reply->errorString();
    answer.Body = std::exchange(m_body, QByteArray());
    answer.RetryAfter = reply->rawHeader("Retry-After");
    emit Answered(answer);
}

void THttpGet::Fail(const QString& reason) {
    Cancel();
    emit Failed(reason);
}
