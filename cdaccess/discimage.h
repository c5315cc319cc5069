#pragma once
// A disc image as a CUE sheet or a cdrdao table describes it: its tracks
// with their indexes, flags, ISRCs and CD-TEXT, and where every sector of
// the disc comes from (a run of bytes in one of its files, or silence that
// no file holds). Plain C++: the sheet's bytes go in, and out comes the
// disc, or the line and cause of a refusal. The files themselves are
// described to the layout by a probe, so that the parsers can be driven by
// tests and fuzzers without a file system.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kImageSectorBytes = 2352;
inline constexpr int kImageSamplesPerSector = 588;
// Frames between a disc's audio session and the data session after it:
// the first session's lead-out and the second's lead-in and pre-gap.
inline constexpr std::int32_t kImageSessionGap = 11400;

// Why an image cannot be used; the texts are worded by ImageErrorText.
enum class EImageError {
    None,
    SheetUnreadable, // Arg: the system's reason
    SheetTooLarge,   // Number: the cap in bytes
    NoTracks,
    UnknownCommand, // Arg: the word
    BadLine,        // Arg: what was expected
    BadTime,        // Arg: the text
    BadNumber,      // Arg: the text
    TrackBeforeFile,
    TrackOrder, // Number: the track
    TooManyTracks,
    IndexOrder,       // Number: the index
    NoIndex01,        // Number: the track
    UnknownFileType,  // Arg: the type
    UnknownTrackMode, // Arg: the mode
    FileMissing,      // Arg: the name as the sheet writes it
    FileUnreadable,   // Arg: the name; Detail: the system's reason
    FileNotCdAudio,   // Arg: the name; Detail: what it holds ("48000 Hz"); Number: 0 WAVE, 1 FLAC
    FileNotPcm,       // Arg: the name; Detail: the format
    FileNoData,       // Arg: the name
    FileFormat,       // Arg: the name; Detail: the format it is ("MP3", "Ogg"...)
    FileTooShort,     // Arg: the name
    IndexPastFile,    // Arg: the name; Number: the index
    NotASheet,        // Arg: the name
    TooLong,          // Number: the most minutes a disc may hold
    UnexpectedWord,   // Arg: the word
};

struct TImageError {
    EImageError Code = EImageError::None;
    int Line = 0; // 1-based; 0 when the cause is the whole sheet
    std::string Arg;
    std::string Detail;
    long long Number = 0;
    explicit operator bool() const { return Code != EImageError::None; }
};

enum class ETrackMode { Audio, Mode1, Mode1Raw, Mode2, Mode2Form1, Mode2Form2, Mode2Raw, Cdg, Cdi };

// Bytes each sector of a track in this mode takes in an image's file.
int SectorBytesOf(ETrackMode mode);
// The name a CUE sheet gives the mode ("AUDIO", "MODE1/2352"...).
std::string CueModeName(ETrackMode mode, int sectorBytes);

struct TCdText {
    std::string Title;
    std::string Performer;
    std::string Songwriter;
    bool Empty() const { return Title.empty() && Performer.empty() && Songwriter.empty(); }
};

// What a disc tells beyond its table of contents: CD-TEXT, the catalogue
// number, each track's ISRC, flags and indexes. A sheet gives them all; a
// drive what its subchannel and CD-TEXT hold.
struct TTrackExtras {
    int Number = 0;
    TCdText Text;
    std::string Isrc;
    bool PreEmphasis = false;
    bool CopyPermitted = false;
    bool FourChannel = false;
    // The sector where the track's pre-gap begins (its INDEX 00); equal to
    // its start (INDEX 01) when it has none; -1 when not known.
    std::int32_t Index00 = -1;
    // INDEX 02 and after, as sectors of the disc.
    std::vector<std::int32_t> Indexes;
};

struct TDiscExtras {
    std::string Catalog; // the 13 digits of the disc's media catalogue number
    TCdText Text;
    std::vector<TTrackExtras> Tracks; // in the order of the table
    // REM lines of a sheet.
    std::string Genre;
    std::string Date;
    std::string Comment;
    std::string DiscId;
    bool Empty() const {
        if (!Catalog.empty() || !Text.Empty() || !Genre.empty() || !Date.empty())
            return false;
        for (const TTrackExtras& t : Tracks)
            if (!t.Text.Empty() || !t.Isrc.empty() || t.PreEmphasis)
                return false;
        return true;
    }
};

// How the samples of a file are stored.
enum class EImageData {
    Little, // raw, little-endian (CUE BINARY)
    Big,    // raw, big-endian (CUE MOTOROLA, a cdrdao raw audio file)
    Wave,   // the data chunk of a RIFF WAVE file
    Flac,   // decoded from FLAC
};

// A file a sheet names, as its probe describes it.
struct TImageFileInfo {
    std::string Path; // where it was found
    EImageData Data = EImageData::Little;
    std::int64_t DataOffset = 0; // bytes before the samples (a WAVE header)
    std::int64_t DataBytes = 0;  // bytes of samples (decoded, for FLAC)
};

// How the sheet asks for a file to be read.
enum class EFileRequest {
    Binary,   // CUE BINARY: raw, little-endian
    Motorola, // CUE MOTOROLA: raw, big-endian
    Wave,     // CUE WAVE: a RIFF WAVE file, or another audio file put there
    Audio,    // a cdrdao audio file: WAVE when it is one, else raw big-endian
    Data,     // a cdrdao data file: raw bytes
};

// Finds the file a sheet names (relative to the sheet's folder, with the
// sheet's separators) and describes it; an error when it cannot be used.
using TImageProbe =
    std::function<TImageError(const std::string& name, EFileRequest request, TImageFileInfo& info)>;

struct TImageFile {
    std::string Name; // as the sheet writes it
    TImageFileInfo Info;
};

// A run of the disc's samples from one source. Positions are counted in
// samples from the start of the disc (588 to a sector), so that a cdrdao
// table may join files at any sample.
struct TImageSpan {
    std::int64_t Start = 0; // first sample of the disc
    std::int64_t Samples = 0;
    int File = -1;           // index in Files; -1: silence no file holds
    std::int64_t Offset = 0; // byte of the file's data where the run begins
    // Bytes each sector takes in the file: 2352 for audio, 2448 for audio
    // with its subcode (CDG), whose first 2352 bytes are the samples.
    int SectorBytes = kImageSectorBytes;
    bool Audio = true; // a data track's sectors are never read as sound
    bool Swap = false; // read in the other byte order than the file's own
};

struct TImageTrack {
    int Number = 0;
    ETrackMode Mode = ETrackMode::Audio;
    std::int32_t Start = 0; // INDEX 01, as a sector of the disc
    // Sound: an audio track, or one of audio and its graphics (CDG).
    bool Audio() const { return Mode == ETrackMode::Audio || Mode == ETrackMode::Cdg; }
};

struct TDiscImage {
    std::vector<TImageTrack> Tracks;
    TDiscExtras Extras;       // one entry per track
    std::int32_t LeadOut = 0; // where the disc's data ends
    // The first sector of the last session, for a sheet that marks one
    // (REM SESSION); -1 for a disc of one session.
    std::int32_t LastSessionStart = -1;
    std::vector<TImageFile> Files;
    std::vector<TImageSpan> Spans; // in order, from sector 0 to the lead-out
};

// The largest sheet read; a longer one is no sheet.
inline constexpr std::size_t kMaxSheetBytes = 1 << 20;

// Reads a CUE sheet or a cdrdao table. The probe is asked once for each
// file, in the order the sheet names them.
struct TImageResult {
    std::optional<TDiscImage> Disc;
    TImageError Error;
};
TImageResult ParseCueSheet(std::string_view bytes, const TImageProbe& probe);
TImageResult ParseTocTable(std::string_view bytes, const TImageProbe& probe);

// A sheet's text as UTF-8: a byte-order mark is taken away (UTF-16 text is
// converted), text that is not valid UTF-8 is read as Windows-1252.
std::string SheetTextAsUtf8(std::string_view bytes);

// Whether a path names a sheet this reader takes (.cue or .toc).
bool IsSheetName(std::string_view path);
