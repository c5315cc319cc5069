#pragma once
// The disc's own fields (album artist, album, year, genre), edited once for
// every track, beside each track's own title, artist and number. The
// tracks keep every value in their NAME=VALUE lines, which the names, the
// tags and the log read: an edit of a disc field is written into each
// track's values at once.
//
// A track's artist follows the album artist's edits when, as the list was
// filled, it was the album's (or none): a guest's track keeps its own. That
// is decided once per filling, not on what an edit passes through letter
// by letter (a guest's name may pass the album's on the way).
#include "ripper/riptracks.h"

#include <QString>

#include <vector>

struct TAlbumValues {
    QString AlbumArtist;
    QString Album;
    QString Year;
    QString Genre;
    bool operator==(const TAlbumValues&) const = default;
};

class TAlbumFields {
public:
    explicit TAlbumFields(TRipTracks& tracks) : m_tracks(tracks) {}

    // After the list was filled anew: the disc's fields as its first track
    // holds them (the album artist: its ALBUMARTIST, else its artist).
    const TAlbumValues& Reset();
    const TAlbumValues& Values() const { return m_values; }
    // The disc's fields edited: every track takes them.
    void Set(const TAlbumValues& values);
    // One track's own fields edited. Its folder stays the album's: where
    // the album has an artist, the track keeps it as its album artist. A
    // track whose artist is edited here no longer follows the album's.
    void SetTrack(int index, const QString& title, const QString& artist, const QString& number);

private:
    TRipTracks& m_tracks;
    TAlbumValues m_values;
    std::vector<bool> m_follows;
};
