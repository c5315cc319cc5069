/*
 * Turns a MusicBrainz release id into a Cover Art Archive request and checks the answer. Fetch
 * validates the id and the configured server, builds <server>/release/<id>/front and hands the
 * request to the THttpGet member. That member's Answered and Failed signals come back to
 * OnAnswered and Fail, and both end in Finish, which sets the state and emits FetchDone.
 * OnAnswered passes the body through TakeCoverImage, which relies on CheckCoverImage for the
 * format check and fills the TCoverImage. m_state, m_error, m_image and m_overCap are reset by
 * each accepted Fetch and read back through the accessors after FetchDone.
 */
#include "musicbrainz/coverart.h"

#include "musicbrainz/coverimage.h"
#include "musicbrainz/musicbrainz.h"
#include "support/configurazione.h"
#include "support/supportlanguage.h"

#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <span>

namespace {

// A MusicBrainz id: 8-4-4-4-12 hexadecimal digits.
bool IsMusicBrainzId(const QString& id) {
    // The expression is built once, on the first call. The anchors make an id embedded in a longer
    // string fail. For example, "ABCDEF12-3456-7890-abcd-ef1234567890" matches, while the same
    // digits without dashes do not.
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-"
                       "[0-9a-fA-F]{12}$"));
    return form.match(id).hasMatch();
}

// Maps the fault of a failed check to its message in the user's language. Truncated and Damaged
// show the byte offset where the check stopped; BadSize shows the declared sides and the
// kMaxImageSide limit.
QString FaultText(const TImageCheck& check) {
    switch (check.Fault) {
    case TImageFault::None:
        return {};
    case TImageFault::Empty:
        return Translate("MSG_COVER_VUOTA", "la risposta è vuota");
    case TImageFault::NotImage:
        return Translate("MSG_COVER_NONIMMAGINE", "la risposta non è un'immagine JPEG o PNG");
    case TImageFault::Truncated:
        return Translate("MSG_COVER_TRONCATA", "l'immagine è troncata (%1 byte)")
            .arg(qulonglong(check.Offset));
    case TImageFault::Damaged:
        return Translate("MSG_COVER_DANNEGGIATA", "l'immagine è danneggiata al byte %1")
            .arg(qulonglong(check.Offset));
    case TImageFault::BadSize:
        return Translate("MSG_COVER_DIMENSIONI",
                         "dimensioni dell'immagine non accettate (%1×%2, al massimo %3 per lato)")
            .arg(check.Width)
            .arg(check.Height)
            .arg(kMaxImageSide);
    }
    // Gives an empty reason for any value the switch does not list.
    return {};
}

} // namespace

bool TakeCoverImage(const QByteArray& bytes, TCoverImage& image, QString* reason) {
    // The QByteArray is viewed in place as unsigned bytes for the check. The check's Kind then
    // decides the MIME type and the extension.
    const TImageCheck check = CheckCoverImage(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    // On failure the image is not written. OnAnswered clears m_image itself.
    if (!check.Ok()) {
        if (reason)
            *reason = FaultText(check);
        return false;
    }
    // Anything not reported as JPEG is labelled PNG here.
    const bool jpeg = check.Kind == TImageKind::Jpeg;
    image.Data = bytes;
    image.Mime = jpeg ? QStringLiteral("image/jpeg") : QStringLiteral("image/png");
    image.Extension = jpeg ? QStringLiteral(".jpg") : QStringLiteral(".png");
    image.Width = int(check.Width);
    image.Height = int(check.Height);
    image.Depth = int(check.Depth);
    image.Colours = int(check.Colours);
    return true;
}

TCoverArtFetch::TCoverArtFetch(QObject* parent) : QObject(parent) {
    // The archive answers with a redirect to its file store, another server.
    m_get.SetRedirects(THttpRedirects::HttpsElsewhere);
    // The transport's answers and failures funnel into OnAnswered and Fail. Each of these ends by
    // emitting FetchDone through Finish.
    connect(&m_get, &THttpGet::Answered, this, &TCoverArtFetch::OnAnswered);
    connect(&m_get, &THttpGet::Failed, this, &TCoverArtFetch::Fail);
}

TCoverArtFetch::~TCoverArtFetch() = default;

int TCoverArtFetch::Fetch(const QString& releaseId) {
    if (Busy())
        return -1; // the fetch under way goes on
    // The previous result is cleared before validation, so a refused id or server leaves no stale
    // image next to the new error. A call made while busy returns before this point and keeps the
    // fetch under way untouched.
    m_image = {};
    m_error.clear();
    m_overCap = false;
    // The setting is trimmed, so surrounding spaces do not spoil it. A URL without a host, or with
    // a scheme other than http or https, is refused before any request is made.
    const QUrl server(ServerUrl.trimmed());
    QString reason;
    if (!IsMusicBrainzId(releaseId.trimmed()))
        reason = Translate("MSG_COVER_NOID", "l'edizione non ha un identificativo MusicBrainz");
    else if (!server.isValid() || server.host().isEmpty() ||
             (server.scheme() != QLatin1String("http") &&
              server.scheme() != QLatin1String("https")))
        reason = Translate("MSG_COVER_BADSERVER", "indirizzo del server non valido");
    if (!reason.isEmpty()) {
        m_state = TCoverState::Failed;
        m_error = reason;
        return -1;
    }
    QString base = server.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // The id is trimmed and lower-cased, so the same release gives the same URL whatever case it
    // was typed in.
    m_url = base + QStringLiteral("/release/") + releaseId.trimmed().toLower() +
            QStringLiteral("/front");
    QNetworkRequest request(QUrl::fromEncoded(m_url.toUtf8()));
    request.setHeader(QNetworkRequest::UserAgentHeader, TMusicBrainz::UserAgent());
    request.setRawHeader("Accept", "image/jpeg, image/png");
    // Caps the number of hops for the HTTPS-elsewhere redirect policy set in the constructor.
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    m_get.Start(request);
    m_state = TCoverState::Sent;
    return 0;
}

// A finished state (Found, NotFound or Failed) and its result are kept. Only a fetch still Sent
// goes back to Idle.
void TCoverArtFetch::Cancel() {
    m_get.Cancel();
    if (Busy())
        m_state = TCoverState::Idle;
}

void TCoverArtFetch::OnAnswered(const THttpAnswer& answer) {
    // This is checked first, so a release with no front image ends as NotFound rather than Failed.
    if (answer.Status == 404) {
        m_error = Translate("MSG_COVER_NONPRESENTE", "l'edizione non ha un'immagine di copertina");
        Finish(TCoverState::NotFound);
        return;
    }
    // A transport error, or any status other than 200 (a 204 as much as a 500), fails with the
    // transport's own failure text.
    if (answer.Error != QNetworkReply::NoError || answer.Status != 200) {
        Fail(answer.FailureText());
        return;
    }
    QString reason;
    // Only a whole JPEG or PNG of accepted size is taken. m_image is cleared again so that Image()
    // shows nothing after a failure.
    if (!TakeCoverImage(answer.Body, m_image, &reason)) {
        m_image = {};
        Fail(reason);
        return;
    }
    Finish(TCoverState::Found);
}

void TCoverArtFetch::Finish(TCoverState state) {
    m_state = state;
    emit FetchDone();
}

// m_overCap is set only in Fail. When it is set, the cap is appended to the message, for example "
// (16777173 byte)", which is 0xFFFFFF less 42.
QString TCoverArtFetch::ErrorDetail() const {
    if (!m_overCap)
        return m_error;
    return m_error + QStringLiteral(" (%1 byte)").arg(kMaxBodyBytes);
}

void TCoverArtFetch::Fail(const QString& reason) {
    // The over-cap flag is taken first and then the transport is stopped. Fail is also the slot
    // for the Failed signal, so a time-out or transport error ends the same way as a refused body.
    m_overCap = m_get.OverCap();
    m_get.Cancel();
    m_error = reason;
    Finish(TCoverState::Failed);
}

// The value is returned unchecked; Fetch refuses an invalid address when it runs.
QString ReadCoverArtServer() {
    return ConfigReadString(QString::fromLatin1(Settings::CoverArt),
                            QString::fromLatin1(Settings::CoverArtServer),
                            QString::fromLatin1(TCoverArtFetch::kDefaultServer));
}

// The address is stored as given, with no validation.
void WriteCoverArtServer(const QString& server) {
    ConfigWriteString(QString::fromLatin1(Settings::CoverArt),
                      QString::fromLatin1(Settings::CoverArtServer), server);
}
