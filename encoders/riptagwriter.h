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
#include "encoders/riptagfields.h"

#include <QString>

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
