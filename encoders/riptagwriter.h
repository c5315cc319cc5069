#pragma once
// The tags of a ripped file, written through TagLib on the finished file
// while it still has its temporary name (the run puts it in place only
// afterwards, so that no reader ever sees a file without its tags and a
// placed file is never written over).
//
// MP3 files get an ID3v2.4 tag (UTF-8) at their start, the ISRC as its
// TSRC frame; the ID3v1 tag at
// their end, written before, is left exactly as it is. FLAC files get the
// fields as their Vorbis comment block and the cover as a PICTURE block;
// Ogg Vorbis and Ogg Opus files as the stream's comments, the cover as a
// METADATA_BLOCK_PICTURE comment.
#include "encoders/ripfileencoder.h"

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

// The fields as Vorbis comment name/value pairs, in the order they are
// written (TITLE, ARTIST, ALBUM, ALBUMARTIST, TRACKNUMBER, TRACKTOTAL,
// DISCNUMBER, DISCTOTAL, DATE, GENRE, ISRC, MUSICBRAINZ_ALBUMID,
// MUSICBRAINZ_TRACKID, REPLAYGAIN_TRACK_GAIN...). The cover is not among
// them.
TEncodeTags VorbisCommentPairs(const TRipTagFields& fields);

// Writes the fields as the file's tags, replacing those of the same names
// the encoder wrote. The file is read as the format says, whatever its
// name (a temporary name has no extension). Raises EEncodeError naming the
// file and the cause when it cannot be read as that format or written.
void WriteRipTags(const QString& path, TRipTagFormat format, const TRipTagFields& fields);
