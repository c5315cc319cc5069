#pragma once
// The MusicBrainz web service's answer to a disc look-up (JSON), mapped into
// plain records: per release its title, artist, year, country, genre and the
// tracks of the medium that holds the disc. The answer comes from the
// network: its size is capped by the caller, and here every list is capped.
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct TMbTrack {
    QString Title;
    QString Artist;        // as credited on the track (differs on compilations)
    QString RecordingId{}; // the MusicBrainz id of the track's recording
};

struct TMbRelease {
    QString Id;
    QString Title;
    QString Artist;
    QString Year; // four digits, or empty
    QString Country;
    QString Genre;      // empty when none is given
    int DiscNumber = 1; // the medium's position in the release
    int DiscCount = 1;  // the media of the release
    int TrackCount = 0; // of that medium
    QList<TMbTrack> Tracks;
};

inline constexpr int kMbMaxReleases = 50;
inline constexpr int kMbMaxTracks = 99;
inline constexpr int kMbMaxMedia = 100;
inline constexpr int kMbMaxCredits = 20;
inline constexpr int kMbMaxTextLength = 1000;

struct TMbParseResult {
    bool Ok = false;
    QString Error; // why the answer could not be read, when not Ok
    QList<TMbRelease> Releases;
};

// Whether a text has the form of a MusicBrainz id (a UUID: 8-4-4-4-12
// hexadecimal digits), as an id must before it goes anywhere but the
// answer's own records.
bool IsMbId(const QString& text);

// Reads an answer: a disc (with "releases") or a list of releases from a
// look-up by table of contents. The medium taken is the one that lists the
// disc id, else the first with trackCount tracks, else the first. Fields of
// the wrong type count as absent; a body that is no JSON object is an error.
TMbParseResult ParseMusicBrainzAnswer(const QByteArray& body, const QString& discId,
                                      int trackCount);
