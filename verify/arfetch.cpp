#include "verify/arfetch.h"

#include "support/contesto.h"
#include "support/supportlanguage.h"
#include "verify/verifysettings.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <utility>

namespace {

QString Msg(const char* key, const char* builtIn) {
    return Translate(QString::fromLatin1(key), QString::fromUtf8(builtIn));
}

} // namespace

TAccurateRipFetch::TAccurateRipFetch(QObject* parent)
    : QObject(parent), ServerUrl(QString::fromLatin1(kAccurateRipDefaultServer)),
      m_http(new QNetworkAccessManager(this)) {
    m_http->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        Fail(Msg("MSG_AR_TIMEOUT", "nessuna risposta completa entro %1 s")
                 .arg(m_timeoutMs / 1000.0));
    });
}

TAccurateRipFetch::~TAccurateRipFetch() {
    DropReply();
}

int TAccurateRipFetch::Fetch(const TDiscLayout& disc) {
    if (Busy())
        return -1; // the fetch under way goes on
    m_database = {};
    m_error.clear();
    m_ids = AccurateRipIds(disc);
    const QUrl server(ServerUrl.trimmed());
    QString reason;
    if (!m_ids.Valid())
        reason = Msg("MSG_AR_NOAUDIO", "il disco non ha tracce audio");
    else if (!server.isValid() || server.host().isEmpty() ||
             (server.scheme() != QLatin1String("http") &&
              server.scheme() != QLatin1String("https")))
        reason = Msg("MSG_AR_BADSERVER", "indirizzo del server non valido");
    if (!reason.isEmpty()) {
        m_state = TArFetchState::Failed;
        m_error = reason;
        return -1;
    }
    m_url = AccurateRipUrl(server.toString(QUrl::RemoveQuery | QUrl::RemoveFragment), m_ids);
    QNetworkRequest request{QUrl(m_url)};
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArray(Contesto::Lorimel::AppName) + '/' + Contesto::Lorimel::AppVersion);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    m_body.clear();
    QNetworkReply* reply = m_http->get(request);
    reply->setReadBufferSize(64 * 1024);
    connect(reply, &QNetworkReply::readyRead, this, &TAccurateRipFetch::OnReadyRead);
    connect(reply, &QNetworkReply::finished, this, &TAccurateRipFetch::OnFinished);
    m_reply = reply;
    m_state = TArFetchState::Sent;
    m_timeout.start(m_timeoutMs);
    return 0;
}

void TAccurateRipFetch::Cancel() {
    m_timeout.stop();
    DropReply();
    if (Busy())
        m_state = TArFetchState::Idle;
}

std::vector<TArTrackResult> TAccurateRipFetch::Results(std::span<const TArTrackSums> sums) const {
    if (m_state == TArFetchState::Found)
        return MatchAccurateRip(m_database, m_ids, sums);
    std::vector<TArTrackResult> results(sums.size());
    if (m_state == TArFetchState::NotFound)
        for (TArTrackResult& r : results)
            r.Status = TArStatus::NotInDatabase;
    return results;
}

void TAccurateRipFetch::OnReadyRead() {
    if (!m_reply)
        return;
    constexpr auto cap = static_cast<qint64>(kArMaxFileBytes);
    const QString tooLarge = Msg("MSG_AR_TOOLARGE", "la risposta supera %1 byte").arg(cap);
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > cap) {
        Fail(tooLarge);
        return;
    }
    m_body += m_reply->read(cap + 1 - m_body.size());
    if (m_body.size() > cap)
        Fail(tooLarge);
}

void TAccurateRipFetch::OnFinished() {
    if (!m_reply)
        return;
    OnReadyRead();
    if (!m_reply)
        return; // the cap ended it
    m_timeout.stop();
    QNetworkReply* reply = std::exchange(m_reply, nullptr);
    reply->disconnect(this);
    reply->deleteLater();
    const QByteArray body = std::exchange(m_body, QByteArray());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 404) {
        Finish(TArFetchState::NotFound);
        return;
    }
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        Fail(reply->errorString());
        return;
    }
    m_database = ParseAccurateRipDatabase(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(body.constData()),
                                      static_cast<std::size_t>(body.size())));
    if (!m_database.Ok) {
        Fail(m_database.Error);
        return;
    }
    Finish(TArFetchState::Found);
}

void TAccurateRipFetch::Finish(TArFetchState state) {
    m_state = state;
    emit FetchDone();
}

void TAccurateRipFetch::Fail(const QString& reason) {
    m_timeout.stop();
    DropReply();
    m_body.clear();
    m_error = reason;
    Finish(TArFetchState::Failed);
}

void TAccurateRipFetch::DropReply() {
    if (QNetworkReply* reply = std::exchange(m_reply, nullptr)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}
