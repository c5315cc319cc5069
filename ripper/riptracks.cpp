#include "ripper/riptracks.h"

#include "cddb/cddbparse.h"

namespace {

QString Key(const char* name) {
    return QString::fromLatin1(name);
}

} // namespace

QString TTrackValues::Value(const QString& name) const {
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : m_lines)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return {};
}

void TTrackValues::SetValue(const QString& name, const QString& value) {
    const QString prefix = name + QLatin1Char('=');
    for (QString& line : m_lines)
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            line = prefix + value;
            return;
        }
    m_lines << prefix + value;
}

void TRipTracks::FillFromScan(int firstTrack, int lastTrack, const QString& prefix) {
    m_lines.clear();
    m_values.clear();
    for (int t = firstTrack; t <= lastTrack; ++t) {
        m_lines << prefix + QLatin1Char(' ') + QString::number(t);
        m_values.emplace_back();
    }
    m_artistIsAlbums.assign(m_values.size(), std::nullopt);
}

void TRipTracks::FillFromDisc(const TCDInfo& info) {
    const int scanned = Count();
    m_lines.clear();
    m_values.clear();
    for (int i = 0; i < scanned && i < int(info.TrackTitles.size()); ++i) {
        const QString& title = info.TrackTitles[std::size_t(i)];
        if (title == QStringLiteral("0"))
            break;
        TTrackValues values;
        values.SetValue(Key(TrackKey::TrackNumber), QString::number(i + 1));
        values.SetValue(Key(TrackKey::CdArtist), info.Artist);
        values.SetValue(Key(TrackKey::CdTitle), info.Title);
        values.SetValue(Key(TrackKey::CdGenre), info.Genre);
        values.SetValue(Key(TrackKey::CdYear), info.Year);
        values.SetValue(Key(TrackKey::TrackTitle), title);
        m_lines << title;
        m_values.push_back(std::move(values));
    }
    m_artistIsAlbums.assign(m_values.size(), std::nullopt);
}

std::optional<TTagFields> TRipTracks::Tags(int index) const {
    if (index < 0 || index >= Count())
        return std::nullopt;
    const TTrackValues& v = Values(index);
    return TTagFields{v.Value(Key(TrackKey::TrackTitle)), v.Value(Key(TrackKey::CdArtist)),
                      v.Value(Key(TrackKey::CdTitle)),    v.Value(Key(TrackKey::TrackNumber)),
                      v.Value(Key(TrackKey::CdGenre)),    v.Value(Key(TrackKey::CdYear))};
}

void TRipTracks::SetTags(int index, const TTagFields& fields) {
    if (index < 0 || index >= Count())
        return;
    TTrackValues& v = Values(index);
    std::optional<bool>& artistIsAlbums = m_artistIsAlbums.at(std::size_t(index));
    if (!artistIsAlbums) {
        const QString album = v.Value(Key(TrackKey::AlbumArtist));
        artistIsAlbums = !album.isEmpty() && album == v.Value(Key(TrackKey::CdArtist));
    }
    if (*artistIsAlbums)
        v.SetValue(Key(TrackKey::AlbumArtist), fields.Artist);
    v.SetValue(Key(TrackKey::TrackTitle), fields.Title);
    v.SetValue(Key(TrackKey::CdArtist), fields.Artist);
    v.SetValue(Key(TrackKey::CdTitle), fields.Album);
    v.SetValue(Key(TrackKey::TrackNumber), fields.Track);
    v.SetValue(Key(TrackKey::CdGenre), fields.Genre);
    v.SetValue(Key(TrackKey::CdYear), fields.Year);
}
