/*
 * Keeps the disc's own fields and writes them into every track's values held by m_tracks. Reset
 * reads the fields from the first track and decides once, for each track, whether its artist
 * follows the album artist; that choice is kept in m_follows. Set then pushes an album edit into
 * all tracks, moving artists only where m_follows allows. SetTrack edits one track and can end its
 * following.
 */
#include "ripper/albumfields.h"

const TAlbumValues& TAlbumFields::Reset() {
    m_values = {};
    // Every track starts as following; with no tracks the values stay empty.
    m_follows.assign(std::size_t(m_tracks.Count()), true);
    if (m_tracks.Count() == 0)
        return m_values;
    const TTrackValues& first = m_tracks.Values(0);
    m_values.AlbumArtist = first.Value(TrackKey::AlbumArtist);
    if (m_values.AlbumArtist.isEmpty())
        m_values.AlbumArtist = first.Value(TrackKey::CdArtist);
    m_values.Album = first.Value(TrackKey::CdTitle);
    m_values.Year = first.Value(TrackKey::CdYear);
    m_values.Genre = first.Value(TrackKey::CdGenre);
    for (int i = 0; i < m_tracks.Count(); ++i) {
        const QString artist = m_tracks.Values(i).Value(TrackKey::CdArtist);
        // Example: album artist "A" with track artists "A", "" and "B" gives follows true, true,
        // false, so only the first two take a later edit of the album artist.
        m_follows[std::size_t(i)] = artist.isEmpty() || artist == m_values.AlbumArtist;
    }
    return m_values;
}

void TAlbumFields::Set(const TAlbumValues& values) {
    // The list may have been filled without a Reset after it.
    m_follows.resize(std::size_t(m_tracks.Count()), true);
    const bool artistChanged = values.AlbumArtist != m_values.AlbumArtist;
    for (int i = 0; i < m_tracks.Count(); ++i) {
        TTrackValues& v = m_tracks.Values(i);
        // A track with no ALBUMARTIST gains one only when the album artist itself changes, so
        // editing the album title alone leaves it without one.
        if (artistChanged || !v.Value(TrackKey::AlbumArtist).isEmpty())
            v.SetValue(TrackKey::AlbumArtist, values.AlbumArtist);
        if (artistChanged && m_follows[std::size_t(i)])
            v.SetValue(TrackKey::CdArtist, values.AlbumArtist);
        v.SetValue(TrackKey::CdTitle, values.Album);
        v.SetValue(TrackKey::CdYear, values.Year);
        v.SetValue(TrackKey::CdGenre, values.Genre);
    }
    m_values = values;
}

void TAlbumFields::SetTrack(int index, const QString& title, const QString& artist,
                            const QString& number) {
    if (index < 0 || index >= m_tracks.Count())
        return;
    m_follows.resize(std::size_t(m_tracks.Count()), true);
    TTrackValues& v = m_tracks.Values(index);
    if (artist != v.Value(TrackKey::CdArtist)) {
        // A different artist ends the track's following until the next Reset.
        m_follows[std::size_t(index)] = false;
        if (!m_values.AlbumArtist.isEmpty())
            v.SetValue(TrackKey::AlbumArtist, m_values.AlbumArtist);
    }
    v.SetValue(TrackKey::TrackTitle, title);
    v.SetValue(TrackKey::CdArtist, artist);
    v.SetValue(TrackKey::TrackNumber, number);
}
