#include "verify/arfetch.h"

#include "support/contesto.h"
#include "support/supportlanguage.h"
#include "verify/verifysettings.h"

#include <QNetworkRequest>
#include <QUrl>

#include <utility>

TAccurateRipFetch::TAccurateRipFetch(QObject* parent)
    : QObject(parent), ServerUrl(QString::fromLatin1(kAccurateRipDefaultServer)) {
    connect(&m_get, &THttpGet::Answered, this, &TAccurateRipFetch::OnAnswered);
    connect(&m_get, &THttpGet::Failed, this, &TAccurateRipFetch::Fail);
}

TAccurateRipFetch::~TAccurateRipFetch() = default;

int TAccurateRipFetch::Fetch(const TDiscLayout& disc) {
    if (Busy())
        return -1; // the fetch under way goes on
    m_database = {};
    m_error.clear();
    m_ids = AccurateRipIds(disc);
    const QUrl server(ServerUrl.trimmed());
    QString reason;
    if (!m_ids.Valid())
        reason = Translate("MSG_AR_NOAUDIO", "il disco non ha tracce audio");
    else if (!server.isValid() || server.host().isEmpty() ||
             (server.scheme() != QLatin1String("http") &&
              server.scheme() != QLatin1String("https")))
        reason = Translate("MSG_AR_BADSERVER", "indirizzo del server non valido");
    if (!reason.isEmpty()) {
        m_state = TArFetchState::Failed;
        m_error = reason;
        return -1;
    }
    m_url = AccurateRipUrl(server.toString(QUrl::RemoveQuery | QUrl::RemoveFragment), m_ids);
    QNetworkRequest request{QUrl(m_url)};
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArray(Contesto::Lorimel::AppName) + '/' + Contesto::Lorimel::AppVersion);
    m_get.Start(request);
    m_state = TArFetchState::Sent;
    return 0;
}

void TAccurateRipFetch::Cancel() {
    m_get.Cancel();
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

void TAccurateRipFetch::OnAnswered(const THttpAnswer& answer) {
    const int status = answer.Status;
    if (status == 404) {
        Finish(TArFetchState::NotFound);
        return;
    }
    if (answer.Error != QNetworkReply::NoError || status != 200) {
        Fail(answer.FailureText());
        return;
    }
    m_database = ParseAccurateRipDatabase(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(answer.Body.constData()),
        static_cast<std::size_t>(answer.Body.size())));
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
    m_get.Cancel();
    m_error = reason;
    Finish(TArFetchState::Failed);
}
