#pragma once
// The tags of any audio file TagLib knows (MP3's ID3v2 and APE, FLAC and Ogg
// Vorbis comments, MP4 atoms, ASF attributes, RIFF and AIFF chunks...),
// read into a plain struct. The file is opened read-only and never written.
// ID3v1 is left out on purpose: Tmp3Tag reads it with the program's own rule
// for its text (UTF-8 when valid, else Windows-1252), so callers fall back
// to it when this gives nothing.
//
// Nothing here throws: a missing, unknown, truncated or corrupt file gives
// an empty result (or what could be read before the damage).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TFileTags {
    // UTF-8, blanks and control characters trimmed at both ends.
    std::string Title;
    std::string Artist;
    std::string Album;
    std::string AlbumArtist;
    std::int32_t Track = 0; // 0: none
    // The play time; -1 when it was not asked for or could not be read.
    std::int64_t LengthMs = -1;
    // The stream's average bit rate and sample rate, read with the play
    // time; 0 when not asked for or unknown.
    std::int32_t BitRateKbps = 0;
    std::int32_t SampleRateHz = 0;
    // The first embedded front cover (else the first picture of any kind):
    // its bytes as stored and its MIME type ("image/jpeg", "image/png"...).
    std::vector<std::uint8_t> Picture;
    std::string PictureMime;
    // The title, artist and album of the ID3v1 block at the file's end as
    // Tmp3Tag reads them (untrimmed), when asked for; they take no part in
    // the fields above.
    std::string Id3v1Title;
    std::string Id3v1Artist;
    std::string Id3v1Album;

    // True when no text field and no track number was found.
    bool NoText() const {
        return Title.empty() && Artist.empty() && Album.empty() && AlbumArtist.empty() &&
               Track == 0;
    }
};

struct TFileTagsRequest {
    // Reading the play time (and the rates) needs the stream headers; names
    // need only tags.
    bool Length = true;
    bool Picture = true;
    // Also the ID3v1 title, artist and album, read through the same open
    // file (one open for both, whatever the rest of the file holds).
    bool Id3v1Title = false;
};

// Pictures larger than this are not returned (the rest of the tags are).
inline constexpr std::size_t kMaxTagPictureBytes = 16u << 20;

// `path` is a native (UTF-8) file name of a regular file (links followed);
// anything else gives nothing. The format comes from the extension, else
// from the content.
TFileTags ReadFileTags(const std::string& path, const TFileTagsRequest& request = {});

// The same over bytes in memory, whose format is found from the content.
TFileTags ReadFileTagsFromBytes(std::span<const std::uint8_t> bytes,
                                const TFileTagsRequest& request = {});
