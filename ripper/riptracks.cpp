/*
 * Keeps the ripper's track list: one display line, one set of NAME=VALUE tag values and
 * data/unreadable flags per track, all indexed alike. FillFromScan builds the list; FillFromDisc
 * (a CDDB record) or FillFromDiscText (the disc's own text) then rewrites lines and values in
 * place. Tags and SetTags read and write one track's values for the tag edits. Every fill resets
 * the per-track artist-is-album flags, so the first SetTags after a fill decides them afresh.
 */
#include "ripper/riptracks.h"

#include "cdaccess/discimage.h"
#include "cddb/cddbparse.h"
#include "support/disccodes.h"

#include <algorithm>

namespace {

// Trimming makes a text of only blanks count as absent in the emptiness checks below.
QString DiscText(const std::string& text) {
    return QString::fromStdString(text).trimmed();
}

} // namespace

// Linear scan with the name matched case-insensitively, so "isrc" finds "ISRC=…"; the first
// matching line wins, and a missing name gives an empty string.
QString TTrackValues::Value(const QString& name) const {
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : m_lines)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return {};
}

// Changes only the first matching line, keeping its position; a name not found is appended at the
// end.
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
        // An unreadable track is also flagged as data, so IsData alone keeps it out of a rip.
        const bool data = dataTracks.contains(t) || unreadable;
        m_unreadable.push_back(unreadable);
        m_lines << prefix + QLatin1Char(' ') + QString::number(t);
        // The number is known without a look-up: names and tags have it.
        TTrackValues values;
        values.SetValue(TrackKey::TrackNumber, QString::number(t));
        m_values.push_back(std::move(values));
        m_data.push_back(data);
    }
    // Freshly filled values have no edit history, so each track's artist link is left undecided.
    m_artistIsAlbums.assign(m_values.size(), std::nullopt);
}

void TRipTracks::FillFromDisc(const TCDInfo& info) {
    const int scanned = Count();
    // The disc's own codes are no look-up's to replace.
    QStringList isrcs;
    // ISRCs are saved by position before the values are cleared; isrcs.value(i) below gives an
    // empty string past the end.
    for (const TTrackValues& values : m_values)
        isrcs << values.Value(TrackKey::Isrc);
    m_lines.clear();
    m_values.clear();
    // The list never grows: with 10 scanned tracks and 12 titles, only 10 lines are built; a "0"
    // title ends it sooner.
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
        if (!isrcs.value(i).isEmpty())
            values.SetValue(TrackKey::Isrc, isrcs.value(i));
        m_lines << title;
        m_values.push_back(std::move(values));
    }
    // resize keeps the flags of the first positions and drops any past the new count.
    m_data.resize(m_values.size());
    m_unreadable.resize(m_values.size());
    m_artistIsAlbums.assign(m_values.size(), std::nullopt);
}

void TRipTracks::FillFromDiscText(const TDiscExtras& extras) {
    const int count = std::min(Count(), int(extras.Tracks.size()));
    const QString discArtist = DiscText(extras.Text.Performer);
    const QString album = DiscText(extras.Text.Title);
    const QString genre = DiscText(extras.Genre);
    const QString year = DiscText(extras.Date);
    // anyText starts from the disc's fields; the loop adds the tracks' performers and titles.
    bool anyText = !discArtist.isEmpty() || !album.isEmpty() || !genre.isEmpty() || !year.isEmpty();
    // A track of another performer makes the disc's the album artist of
    // every track, as a release of several artists has it.
    bool guests = false;
    for (int i = 0; i < count; ++i) {
        const TCdText& text = extras.Tracks[std::size_t(i)].Text;
        const QString performer = DiscText(text.Performer);
        anyText = anyText || !performer.isEmpty() || !DiscText(text.Title).isEmpty();
        // For example, disc performer "A" and one track by "B" set guests, so every track gets "A"
        // as its album artist.
        if (!discArtist.isEmpty() && !performer.isEmpty() && performer != discArtist)
            guests = true;
    }
    for (int i = 0; i < count; ++i) {
        const TTrackExtras& track = extras.Tracks[std::size_t(i)];
        TTrackValues& values = m_values[std::size_t(i)];
        // The ISRC is taken before the no-text skip, so a disc without CD-TEXT still gets its
        // codes.
        if (const QString isrc = DiscText(track.Isrc); IsIsrc(isrc))
            values.SetValue(TrackKey::Isrc, isrc);
        if (!anyText)
            continue;
        const QString performer = DiscText(track.Text.Performer);
        const QString title = DiscText(track.Text.Title);
        // A track without its own performer takes the disc's.
        values.SetValue(TrackKey::CdArtist, performer.isEmpty() ? discArtist : performer);
        values.SetValue(TrackKey::CdTitle, album);
        values.SetValue(TrackKey::CdGenre, genre);
        values.SetValue(TrackKey::CdYear, year);
        values.SetValue(TrackKey::TrackTitle, title);
        if (guests)
            values.SetValue(TrackKey::AlbumArtist, discArtist);
        // An empty title leaves the scan's "Traccia N" line, even though TRACKTITLE is set to
        // empty.
        if (!title.isEmpty())
            m_lines[i] = title;
    }
    m_artistIsAlbums.assign(m_values.size(), std::nullopt);
}

std::optional<TTagFields> TRipTracks::Tags(int index) const {
    if (index < 0 || index >= Count())
        return std::nullopt;
    const TTrackValues& v = Values(index);
    // Field order follows TTagFields: title, artist, album, track, genre, year.
    return TTagFields{v.Value(TrackKey::TrackTitle), v.Value(TrackKey::CdArtist),
                      v.Value(TrackKey::CdTitle),    v.Value(TrackKey::TrackNumber),
                      v.Value(TrackKey::CdGenre),    v.Value(TrackKey::CdYear)};
}

void TRipTracks::SetTags(int index, const TTagFields& fields) {
    if (index < 0 || index >= Count())
        return;
    TTrackValues& v = Values(index);
    std::optional<bool>& artistIsAlbums = m_artistIsAlbums.at(std::size_t(index));
    // Decided once, from the values before this edit's artist is written below; doing it after
    // would compare the new artist with itself.
    if (!artistIsAlbums) {
        const QString album = v.Value(TrackKey::AlbumArtist);
        // AlbumArtist "A" with CdArtist "A" gives true, and editing the artist to "C" later sets
        // both to "C".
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
