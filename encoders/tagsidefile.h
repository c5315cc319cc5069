#pragma once
// The tag side file that travels with a WAV file to the Ogg encoder plug-in:
// six lines "KEY=value" ended by CR LF, in UTF-8, in the order TRACKNUMBER,
// ARTIST, ALBUM, GENRE, YEAR, TITLE. A missing value is written as the bare
// key. A seventh line ALBUMARTIST follows only when the album's artist is
// set (a track of a compilation), and DISCNUMBER only for a disc of several. No Qt: the plug-in
// reads it too.
#include <string>
#include <string_view>

struct TTagSideValues {
    std::string TrackNumber;
    std::string Artist;
    std::string Album;
    std::string Genre;
    std::string Year;
    std::string Title;
    // Empty: the album's artist is the track's. Initialised, so that the six
    // values above may be given alone.
    std::string AlbumArtist{};
    // The disc's number in a release of several discs; empty for one.
    std::string DiscNumber{};

    bool operator==(const TTagSideValues&) const = default;
};

// The file's text. A line break inside a value would start a line of its
// own, so CR, LF and the other control characters become blanks.
std::string FormatTagSideFile(const TTagSideValues& values);
// The values of a file's text. Lines may end with CR LF or LF alone; keys
// are matched without regard to case, unknown lines are ignored, the last
// line of a key wins, a value is cut after a few kilobytes (between two
// characters). A leading byte order mark is skipped; a value that is no
// UTF-8 is read as the Windows Western code page, so every value comes back
// as UTF-8.
TTagSideValues ParseTagSideFile(std::string_view text);

// Writes the file (replacing it as a whole: a temporary file renamed over
// it). Raises std::runtime_error naming the file and the cause.
void WriteTagSideFile(const std::string& path, const TTagSideValues& values);
// Reads the file; false when it cannot be read (the values stay empty).
// Files larger than 1 MiB are read only in their first MiB.
bool ReadTagSideFile(const std::string& path, TTagSideValues& values);
