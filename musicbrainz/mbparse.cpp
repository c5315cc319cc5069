#include "musicbrainz/mbparse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString Text(const QJsonValue& value) {
    return value.isString() ? value.toString().left(kMbMaxTextLength).trimmed() : QString();
}

// "Name & Other feat. Third": the credited names with their join phrases.
QString Credit(const QJsonValue& value) {
    const QJsonArray credits = value.toArray();
    QString out;
    const qsizetype n = std::min<qsizetype>(credits.size(), kMbMaxCredits);
    for (qsizetype i = 0; i < n; ++i) {
        const QJsonObject credit = credits.at(i).toObject();
        QString name = Text(credit.value(QLatin1String("name")));
        if (name.isEmpty())
            name =
                Text(credit.value(QLatin1String("artist")).toObject().value(QLatin1String("name")));
        out += name;
        if (i + 1 < n && credit.value(QLatin1String("joinphrase")).isString())
            out += credit.value(QLatin1String("joinphrase")).toString().left(kMbMaxTextLength);
    }
    return out.left(kMbMaxTextLength).trimmed();
}

// The name of the genre with the most votes.
QString TopGenre(const QJsonObject& owner) {
    const QJsonArray genres = owner.value(QLatin1String("genres")).toArray();
    QString best;
    double votes = -1;
    for (qsizetype i = 0; i < std::min<qsizetype>(genres.size(), 100); ++i) {
        const QJsonObject genre = genres.at(i).toObject();
        const QString name = Text(genre.value(QLatin1String("name")));
        const double count = genre.value(QLatin1String("count")).toDouble(0);
        if (!name.isEmpty() && count > votes) {
            best = name;
            votes = count;
        }
    }
    return best;
}

bool ListsDisc(const QJsonObject& medium, const QString& discId) {
    if (discId.isEmpty())
        return false;
    const QJsonArray discs = medium.value(QLatin1String("discs")).toArray();
    for (qsizetype i = 0; i < std::min<qsizetype>(discs.size(), 1000); ++i)
        if (discs.at(i).toObject().value(QLatin1String("id")).toString() == discId)
            return true;
    return false;
}

int MediumTrackCount(const QJsonObject& medium) {
    const QJsonValue count = medium.value(QLatin1String("track-count"));
    if (count.isDouble())
        return std::clamp(count.toInt(0), 0, 999);
    return static_cast<int>(
        std::min<qsizetype>(medium.value(QLatin1String("tracks")).toArray().size(), 999));
}

QJsonObject ChooseMedium(const QJsonArray& media, const QString& discId, int trackCount) {
    const qsizetype n = std::min<qsizetype>(media.size(), kMbMaxMedia);
    for (qsizetype i = 0; i < n; ++i)
        if (ListsDisc(media.at(i).toObject(), discId))
            return media.at(i).toObject();
    for (qsizetype i = 0; i < n; ++i)
        if (MediumTrackCount(media.at(i).toObject()) == trackCount)
            return media.at(i).toObject();
    return n > 0 ? media.at(0).toObject() : QJsonObject();
}

TMbRelease Release(const QJsonObject& release, const QString& discId, int trackCount) {
    TMbRelease out;
    out.Id = Text(release.value(QLatin1String("id")));
    out.Title = Text(release.value(QLatin1String("title")));
    out.Artist = Credit(release.value(QLatin1String("artist-credit")));
    const QString date = Text(release.value(QLatin1String("date")));
    if (date.size() >= 4 && date.left(4).toInt() > 0)
        out.Year = date.left(4);
    out.Country = Text(release.value(QLatin1String("country")));
    out.Genre = TopGenre(release);
    if (out.Genre.isEmpty())
        out.Genre = TopGenre(release.value(QLatin1String("release-group")).toObject());

    const QJsonArray media = release.value(QLatin1String("media")).toArray();
    const QJsonObject medium = ChooseMedium(media, discId, trackCount);
    out.DiscNumber = std::clamp(medium.value(QLatin1String("position")).toInt(1), 1, 999);
    out.DiscCount = int(std::clamp<qsizetype>(media.size(), 1, kMbMaxMedia));
    out.DiscCount = std::max(out.DiscCount, out.DiscNumber);
    out.TrackCount = MediumTrackCount(medium);
    const QJsonArray tracks = medium.value(QLatin1String("tracks")).toArray();
    const qsizetype n = std::min<qsizetype>(tracks.size(), kMbMaxTracks);
    for (qsizetype i = 0; i < n; ++i) {
        const QJsonObject track = tracks.at(i).toObject();
        const QJsonObject recording = track.value(QLatin1String("recording")).toObject();
        TMbTrack t;
        t.Title = Text(track.value(QLatin1String("title")));
        if (t.Title.isEmpty())
            t.Title = Text(recording.value(QLatin1String("title")));
        t.Artist = Credit(track.value(QLatin1String("artist-credit")));
        if (t.Artist.isEmpty())
            t.Artist = Credit(recording.value(QLatin1String("artist-credit")));
        if (t.Artist.isEmpty())
            t.Artist = out.Artist;
        t.RecordingId = Text(recording.value(QLatin1String("id")));
        out.Tracks << t;
    }
    return out;
}

} // namespace

bool IsMbId(const QString& text) {
    static const QRegularExpression id(QStringLiteral(
        "\\A[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\z"));
    return id.match(text).hasMatch();
}

TMbParseResult ParseMusicBrainzAnswer(const QByteArray& body, const QString& discId,
                                      int trackCount) {
    TMbParseResult result;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        result.Error =
            error.errorString() + QStringLiteral(" at byte ") + QString::number(error.offset);
        return result;
    }
    if (!doc.isObject()) {
        result.Error = QStringLiteral("the answer is not a JSON object");
        return result;
    }
    const QJsonArray releases = doc.object().value(QLatin1String("releases")).toArray();
    const qsizetype n = std::min<qsizetype>(releases.size(), kMbMaxReleases);
    for (qsizetype i = 0; i < n; ++i)
        if (releases.at(i).isObject())
            result.Releases << Release(releases.at(i).toObject(), discId, trackCount);
    result.Ok = true;
    return result;
}
