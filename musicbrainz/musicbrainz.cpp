#include "musicbrainz/musicbrainz.h"

#include "musicbrainz/mbdiscid.h"
#include "support/configurazione.h"
#include "support/contesto.h"
#include "support/supportlanguage.h"

#include <QDateTime>
#include <QNetworkRequest>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

namespace {

using TClock = std::chrono::steady_clock;

// When the program last sent a request to the service: the one-a-second
// rule holds for the program, not for one look-up.
std::optional<TClock::time_point>& LastRequest() {
    static std::optional<TClock::time_point> last;
    return last;
}

// Seconds (or an HTTP date) as the server's Retry-After gives them; a
// missing or unreadable value means one second.
qint64 RetryAfterMs(const QByteArray& value) {
    bool ok = false;
    const qint64 seconds = value.trimmed().toLongLong(&ok);
    if (ok)
        return seconds < 0 ? 0 : std::min<qint64>(seconds, 86400) * 1000;
    const QDateTime when =
        QDateTime::fromString(QString::fromLatin1(value.trimmed()), Qt::RFC2822Date);
    if (when.isValid())
        return std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(when));
    return 1000;
}

} // namespace

TMusicBrainz::TMusicBrainz(QObject* parent) : QObject(parent) {
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &TMusicBrainz::Send);
    connect(&m_get, &THttpGet::Answered, this, &TMusicBrainz::OnAnswered);
    connect(&m_get, &THttpGet::Failed, this, &TMusicBrainz::Fail);
}

TMusicBrainz::~TMusicBrainz() = default;

QByteArray TMusicBrainz::UserAgent() {
    return QByteArray(Contesto::Lorimel::AppName) + '/' + Contesto::Lorimel::AppVersion +
           " ( http://www.lorimel.org/ )";
}

int TMusicBrainz::Lookup(const TDiscLayout& disc) {
    if (Busy()) {
        // The look-up under way goes on; only this request is refused.
        const QString reason = Translate("MSG_MB_INUSE", "una ricerca è già in corso");
        Status(Translate("MSG_MB_FAILED", "Ricerca su MusicBrainz non riuscita: %1").arg(reason));
        return -1;
    }
    m_releases.clear();
    m_error.clear();
    m_retried = false;
    const TDiscLayout audio = AudioSession(disc);
    m_discId = MusicBrainzDiscId(audio);
    m_trackCount = static_cast<int>(audio.Tracks.size());
    const QUrl server(ServerUrl.trimmed());
    QString reason;
    if (m_discId.isEmpty())
        reason = Translate("MSG_MB_NOTOC", "il sommario del disco non è valido");
    else if (!server.isValid() || server.host().isEmpty() ||
             (server.scheme() != QLatin1String("http") &&
              server.scheme() != QLatin1String("https")))
        reason = Translate("MSG_MB_BADSERVER", "indirizzo del server non valido");
    if (!reason.isEmpty()) {
        m_state = TMbLookupState::Failed;
        m_error = reason;
        Status(Translate("MSG_MB_FAILED", "Ricerca su MusicBrainz non riuscita: %1").arg(reason));
        return -1;
    }
    QString base = server.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    m_url = base + QStringLiteral("/ws/2/discid/") + m_discId + QStringLiteral("?toc=") +
            MusicBrainzTocParameter(audio) + QStringLiteral("&inc=artists+recordings&fmt=json");
    m_state = TMbLookupState::Waiting;
    Status(Translate("MSG_MB_QUERYING", "Ricerca del disco su MusicBrainz"));
    SendWhenAllowed(0);
    return 0;
}

void TMusicBrainz::Cancel() {
    m_wait.stop();
    m_get.Cancel();
    if (Busy())
        m_state = TMbLookupState::Idle;
}

void TMusicBrainz::SendWhenAllowed(int atLeastMs) {
    qint64 waitMs = atLeastMs;
    if (const auto& last = LastRequest()) {
        const auto since =
            std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - *last).count();
        waitMs = std::max<qint64>(waitMs, m_minIntervalMs - since);
    }
    m_state = TMbLookupState::Waiting;
    m_wait.start(static_cast<int>(std::max<qint64>(0, waitMs)));
}

void TMusicBrainz::Send() {
    // Another look-up of the program may have taken the turn while this one
    // waited: it then waits once more.
    if (const auto& last = LastRequest()) {
        const auto since =
            std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - *last).count();
        if (since < m_minIntervalMs) {
            m_wait.start(static_cast<int>(m_minIntervalMs - since));
            return;
        }
    }
    LastRequest() = TClock::now();
    QNetworkRequest request(QUrl::fromEncoded(m_url.toUtf8()));
    request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent());
    request.setRawHeader("Accept", "application/json");
    m_get.Start(request);
    m_state = TMbLookupState::Sent;
}

void TMusicBrainz::OnAnswered(const THttpAnswer& answer) {
    const int status = answer.Status;

    if (status == 404) {
        Finish(TMbLookupState::NotFound,
               Translate("MSG_MB_NOTFOUND", "MusicBrainz non conosce questo disco"));
        return;
    }
    // The service's way of saying "slow down": 503, or 429 (too many
    // requests); either is asked once more after the wait it names.
    if (status == 503 || status == 429) {
        if (m_retried) {
            Fail(Translate("MSG_MB_BUSY", "il server è occupato"));
            return;
        }
        m_retried = true;
        const qint64 waitMs = std::min<qint64>(RetryAfterMs(answer.RetryAfter), m_maxRetryWaitMs);
        Status(Translate("MSG_MB_RETRY", "MusicBrainz è occupato: nuovo tentativo tra %1 s")
                   .arg(static_cast<double>(waitMs) / 1000.0));
        SendWhenAllowed(static_cast<int>(waitMs));
        return;
    }
    if (answer.Error != QNetworkReply::NoError || status != 200) {
        Fail(answer.FailureText());
        return;
    }
    TMbParseResult parsed = ParseMusicBrainzAnswer(answer.Body, m_discId, m_trackCount);
    if (!parsed.Ok) {
        Fail(Translate("MSG_MB_BADANSWER", "risposta non valida (%1)").arg(parsed.Error));
        return;
    }
    m_releases = std::move(parsed.Releases);
    if (m_releases.isEmpty())
        Finish(TMbLookupState::NotFound,
               Translate("MSG_MB_NOTFOUND", "MusicBrainz non conosce questo disco"));
    else
        Finish(
            TMbLookupState::Found,
            Translate("MSG_MB_FOUND", "MusicBrainz: edizioni trovate: %1").arg(m_releases.size()));
}

void TMusicBrainz::Finish(TMbLookupState state, const QString& status) {
    m_state = state;
    Status(status);
    emit LookupDone();
}

void TMusicBrainz::Fail(const QString& reason) {
    m_wait.stop();
    m_get.Cancel();
    m_releases.clear();
    m_error = reason;
    Finish(TMbLookupState::Failed,
           Translate("MSG_MB_FAILED", "Ricerca su MusicBrainz non riuscita: %1").arg(reason));
}

void TMusicBrainz::Status(const QString& text) {
    if (OnStatusMessage)
        OnStatusMessage(this, text);
}

TMusicBrainzSettings ReadMusicBrainzSettings() {
    const QString section = QString::fromLatin1(Settings::MusicBrainz);
    TMusicBrainzSettings s;
    s.Server = ConfigReadString(section, QString::fromLatin1(Settings::MusicBrainzServer),
                                QString::fromLatin1(TMusicBrainz::kDefaultServer));
    s.First = ConfigReadBool(section, QString::fromLatin1(Settings::MusicBrainzFirst), false);
    return s;
}

void WriteMusicBrainzSettings(const TMusicBrainzSettings& settings) {
    const QString section = QString::fromLatin1(Settings::MusicBrainz);
    ConfigWriteString(section, QString::fromLatin1(Settings::MusicBrainzServer), settings.Server);
    ConfigWriteBool(section, QString::fromLatin1(Settings::MusicBrainzFirst), settings.First);
}
