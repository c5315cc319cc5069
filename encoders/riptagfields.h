#pragma once
// What the tags of a ripped file say, and the kinds of tag a format's files
// carry. The encoders take the fields with their job and write them on
// their files; the album's work writes them again with its gains.
#include <QByteArray>
#include <QString>

#include <optional>

// What a ripped file's tags say. An empty text, a zero number and an unset
// gain are left out; the fields are written whole, in UTF-8.
struct TRipTagFields {
    QString Title;
    QString Artist;
    QString Album;
    // The artist of the whole release (a compilation's); left out when
    // empty.
    QString AlbumArtist;
    // 1-based; 0 for unknown. A total without its number is left out.
    int TrackNumber = 0;
    int TrackTotal = 0;
    int DiscNumber = 0;
    int DiscTotal = 0;
    QString Year;
    QString Genre;
    // The MusicBrainz ids, when the disc's data came from there.
    QString MbReleaseId;
    QString MbRecordingId;
    // The track's ISRC as the disc gives it; left out unless it is one
    // (12 letters and digits).
    QString Isrc;
    // ReplayGain 2: the gains in dB against the -18 LUFS reference, the
    // peaks as the largest sample's magnitude (1.0 at full scale).
    std::optional<double> TrackGain;
    std::optional<double> TrackPeak;
    std::optional<double> AlbumGain;
    std::optional<double> AlbumPeak;
    // The release's front cover: the picture's bytes and its MIME type
    // ("image/jpeg", "image/png"); none when CoverData is empty.
    QByteArray CoverData;
    QString CoverMime;
    // The picture's sides in pixels, its bits per pixel and an indexed
    // picture's palette entries, as the picture blocks record them (0 when
    // unknown).
    int CoverWidth = 0;
    int CoverHeight = 0;
    int CoverDepth = 0;
    int CoverColours = 0;
};

// The formats the tags are written in.
enum class TRipTagFormat { Mp3, Flac, OggVorbis, Opus };
