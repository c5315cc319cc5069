#pragma once
// The names of a ripping run's output files. The naming patterns ("[TrackNumber].
// [TrackTitle]", "[CdArtist] - [CdTitle]") are expanded with each track's
// tag values into one output path per track; the resulting list is what
// the confirmation window shows and what the worker reads, one line per
// line of the track list.
//
// Tag values come from a CDDB server on the network, so they are treated as
// untrusted: a value never adds a folder level nor leaves the destination.
// Inside a value "/" and control characters become "_", and a value or a
// path part that is just "." or ".." has its dots replaced, and a name never
// starts with "." (it would be hidden): a leading dot becomes "_". Each path
// part is cut to the 255 bytes (UTF-8) a file name may have. Every other
// character (accents, blanks, apostrophes...) is kept as it is. A "/" in a
// pattern itself is the user's own and does make a folder level.
#include "support/freefilename.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// The line that stands for an unchecked track in the output list.
inline constexpr const char* NotSelectedLine = "XXX - Not selected";

// The names of a track's tag values, as stored in its NAME=VALUE lines.
namespace TrackValueNames {
inline constexpr const char* TrackNumber = "TRACKNUMBER";
inline constexpr const char* TrackTitle = "TRACKTITLE";
inline constexpr const char* CdArtist = "CDARTIST";
inline constexpr const char* CdTitle = "CDTITLE";
inline constexpr const char* CdGenre = "CDGENRE";
inline constexpr const char* CdYear = "CDYEAR";
// The artist of the whole album where a track has its own (a compilation).
inline constexpr const char* AlbumArtist = "ALBUMARTIST";
inline constexpr const char* DiscNumber = "DISCNUMBER";
inline constexpr const char* DiscTotal = "DISCTOTAL";
} // namespace TrackValueNames

// The longest file or folder name the file systems take, in bytes of UTF-8.
inline constexpr int MaxNameBytes = MaxFileNameBytes;
// Room kept after a file's base name for the longest extension the worker
// adds (".wav", ".mp3", ".ogg", ".tag").
inline constexpr int ExtensionRoomBytes = 4;

// The value of NAME in a track's NAME=VALUE lines: the name is compared
// without regard to case, the first line wins, the value is everything after
// the first "="; empty when there is no such line.
QString TrackValue(const QStringList& values, const QString& name);

// A tag value made safe to stand inside one file or folder name: "/" and
// control characters become "_"; "." and ".." become "_" and "__".
QString SafeNameValue(const QString& value);

// One file or folder name made safe as a whole: "." and ".." have their dots
// replaced, a leading "." becomes "_", and a name longer than maxBytes
// (UTF-8) is cut at the last whole character that fits.
QString SafeNamePart(const QString& name, int maxBytes = MaxNameBytes);

// Which of the two patterns is expanded.
enum class TPatternPart { File, Folder };

// What a name takes where a track has no title, artist or album (a rip
// without a look-up): the window gives the texts of the language in force.
struct TNamePlaceholders {
    QString TrackPrefix = QStringLiteral("Traccia"); // + " " + the track number
    QString Artist = QStringLiteral("Artista sconosciuto");
    QString Album = QStringLiteral("Album sconosciuto");
};

// Expands a pattern for a track: literal text is copied, "[Name]" is
// replaced by the track's value of that name (compared without regard to
// case) made safe by SafeNameValue. A value that is empty or "0" adds
// nothing; an unknown name adds nothing; a "[" without "]" takes the rest of
// the pattern as the name. Track numbers are not padded.
// "[AlbumArtist]" is the album's artist, the track's CDARTIST when it has
// no ALBUMARTIST. Folders hold a disc, so in a folder pattern "[CdArtist]"
// is the album's artist too: the tracks of a compilation, each with its own
// artist, stay in one folder. With placeholders, an empty title, artist or
// album takes its placeholder instead of nothing. "[DiscNumber]" is the
// disc's number in a release of several discs.
QString ExpandPattern(const QString& pattern, const QStringList& values,
                      TPatternPart part = TPatternPart::File,
                      const TNamePlaceholders* placeholders = nullptr);

// What the output list is built from.
struct TOutputNaming {
    TOutputNaming() = default;
    TOutputNaming(QString destination_, QString folderPattern_, QString filePattern_,
                  QString format_, bool keepWav_ = false)
        : destination(std::move(destination_)), folderPattern(std::move(folderPattern_)),
          filePattern(std::move(filePattern_)), format(std::move(format_)), keepWav(keepWav_) {}

    QString destination;   // the destination folder as typed (a trailing "/" is allowed)
    QString folderPattern; // e.g. "[CdArtist] - [CdTitle]"
    QString filePattern;   // e.g. "[TrackNumber]. [TrackTitle]"
    QString format;        // the format as shown: "Mp3", "Ogg", "Wav" or empty
    // Whether the run keeps the extracted WAV beside the encoded file: its
    // name must be free as well.
    bool keepWav = false;
    TNamePlaceholders placeholders;
};

// One line of the track list as the names need it.
struct TOutputTrack {
    bool checked = false;
    QStringList values; // NAME=VALUE lines
};

// The output path of one track: destination + "/" + folder + "/" + file +
// "." + format, with the folder and file patterns expanded. A track of a
// release of several discs whose patterns do not name "[DiscNumber]" has
// the disc's number before its file name ("2-"), so that the discs of one
// album never take each other's names. Every part is
// made safe (SafeNamePart); the file name's base keeps room for the
// worker's extensions. A path that would still not lie inside the
// destination falls back to a single safe name directly in it.
QString OutputPath(const TOutputNaming& naming, const QStringList& values);

// The output list and what stands in the way of its names.
struct TOutputPlan {
    // For each track in order: its output path when it is checked,
    // NotSelectedLine when it is not. A name that an earlier line has, or
    // whose files already exist on the disk, is replaced by a free one
    // (" (2)", " (3)"... before the extension).
    QStringList Lines;
    // Per line: the name it would have had, when files of that name exist
    // (the user may choose to replace them); empty otherwise.
    QStringList Existing;
};
TOutputPlan BuildOutputPlan(const TOutputNaming& naming, const QList<TOutputTrack>& tracks);
// BuildOutputPlan's lines. Nothing is created on the disk: the folders are
// made only once the run is confirmed.
QStringList BuildOutputList(const TOutputNaming& naming, const QList<TOutputTrack>& tracks);

// The files an output line makes: the encoded file (the format's own
// extension, lower case; ".wav" for "Wav" or no format) and the WAV when it
// is kept.
QStringList LineFiles(const QString& outputLine, const QString& format, bool keepWav);
// The files of the line that already exist (a link counts, even a dangling
// one), in LineFiles' order.
QStringList ExistingLineFiles(const QString& outputLine, const QString& format, bool keepWav);
// Whether any file of the line already exists.
bool LineFilesExist(const QString& outputLine, const QString& format, bool keepWav);

// The line itself when `taken` refuses it not and none of its files exists;
// else the first free of "base (2).ext", "base (3).ext"... (the base cut so
// that the line's longest file still fits).
QString FreeOutputLine(const QString& outputLine, const QString& format, bool keepWav,
                       const std::function<bool(const QString& line)>& taken);

// The destination as typed, with a leading "~" standing for the home folder.
QString ExpandDestination(const QString& destination);

// True when the cleaned path lies strictly inside the cleaned destination.
bool IsInsideFolder(const QString& path, const QString& folder);

// The base the worker adds its extensions to: the line up to, not
// including, the last "." of its file name; the whole line when the file
// name holds no "." (a "." in a folder name does not count).
QString OutputBase(const QString& outputLine);
