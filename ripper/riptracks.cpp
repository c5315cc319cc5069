#include "ripper/riptracks.h"

#include "cddb/cddbparse.h"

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

void TRipTracks::FillFromScan(int firstTrack, int lastTrack, const QString& prefix,
                              const QList<int>& dataTracks, const QList<int>& unreadableTracks) {
    m_lines.clear();
    m_values.clear();
    m_data.clear();
    m_unreadable.clear();
    for (int t = firstTrack; t <= lastTrack; ++t) {
        const bool unreadable = unreadableTracks.contains(t);
        const bool data = dataTracks.contains(t) || unreadable;
        m_unreadable.push_back(unreadable);
        m_lines << prefix + QLatin1Char(' ') + QString::number(t);
        // The number is known without a look-up: names and tags have it.
        TTrackValues values;
        values.SetValue(TrackKey::TrackNumber, QString::number(t));
        m_values.push_back(std::move(values));
        m_data.push_back(data);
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
        values.SetValue(TrackKey::TrackNumber, QString::number(i + 1));
        values.SetValue(TrackKey::CdArtist, info.Artist);
        values.SetValue(TrackKey::CdTitle, info.Title);
        values.SetValue(TrackKey::CdGenre, info.Genre);
        values.SetValue(TrackKey::CdYear, info.Year);
        values.SetValue(TrackKey::TrackTitle, title);
        m_lines << title;
        m_values.push_back(std::move(values));
    }
    m_data.resize(m_values.size());
    m_unreadable.resize(m_values.size());
    m_artistIsAlbums.assign(m_values.size(), std::nullopt);
}

std::optional<TTagFields> TRipTracks::Tags(int index) const {
    if (index < 0 || index >= Count())
        return std::nullopt;
    const TTrackValues& v = Values(index);
    return TTagFields{v.Value(TrackKey::TrackTitle), v.Value(TrackKey::CdArtist),
                      v.Value(TrackKey::CdTitle),    v.Value(TrackKey::TrackNumber),
                      v.Value(TrackKey::CdGenre),    v.Value(TrackKey::CdYear)};
}

void TRipTracks::SetTags(int index, const TTagFields& fields) {
    if (index < 0 || index >= Count())
        return;
    TTrackValues& v = Values(index);
    std::optional<bool>& artistIsAlbums = m_artistIsAlbums.at(std::size_t(index));
    if (!artistIsAlbums) {
        const QString album = v.Value(TrackKey::AlbumArtist);
        artistIsAlbums = !album.isEmpty() && album == v.Value(TrackKey::CdArtist);
    }
    if (*artistIsAlbums)
        v.SetValue(TrackKey::AlbumArtist, fields.Artist);
    v.SetValue(TrackKey::TrackTitle, fields.Title);
    v.SetValue(TrackKey::CdArtist, fields.Artist);
    v.SetValue(TrackKey::CdTitle, fields.Album);
    v.SetValue(TrackKey::TrackNumber, fields.Track);
    v.SetValue(TrackKey::CdGenre, fields.Genre);
    v.SetValue(TrackKey::CdYear, fields.Year);
}
