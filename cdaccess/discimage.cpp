/*
 * Turns the bytes of a CUE sheet or a cdrdao TOC table into a disc layout. The text is first made
 * UTF-8 and then parsed into tracks. The tracks are laid out as an ordered run of spans, each span
 * either silence or a stretch of a probed file, with track starts, indexes and the lead-out given
 * as sector numbers. Both parsers share the same tail: TFiles probes each named file once, and
 * TSpanWriter appends spans while keeping the running sample position that every sector number
 * comes from. Any rejected input throws a TRefusal from inside the parse or the layout, and
 * Guarded catches it at the entry and turns it into the result's error.
 */
#include "cdaccess/discimage.h"

#include "media/cp1252.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <map>

namespace {

// Track numbers run from 1 to this. CheckTrackCount refuses before a hundredth track is added, and
// a CUE sheet may name twice this many files.
constexpr int kMaxTracks = 99;
// The highest INDEX number a CUE sheet may use.
constexpr int kMaxIndex = 99;
// A value longer than this is cut: CD-TEXT holds far less.
constexpr std::size_t kMaxTextBytes = 4096;
// The most sectors a disc position may name: a 99-minute disc and more.
constexpr std::int64_t kMaxSectors = 100LL * 60 * 75;
// Ceiling on the span writer's running position. It keeps every sample count far inside 64 bits
// and every sector number inside the 32-bit fields it is cast to.
constexpr std::int64_t kMaxSamples = kMaxSectors * kImageSamplesPerSector;

// A refusal raised inside the parsers, caught at their entry.
struct TRefusal {
    // The filled error, copied into the result by Guarded.
    TImageError Error;
};

// Builds the error and throws it. Being noreturn, it can end a function that must return a value,
// as CueMode and TocMode do.
[[noreturn]] void Refuse(EImageError code, int line, std::string arg = {}, long long number = 0,
                         std::string detail = {}) {
    TImageError e;
    e.Code = code;
    e.Line = line;
    e.Arg = std::move(arg);
    e.Number = number;
    e.Detail = std::move(detail);
    throw TRefusal{std::move(e)};
}

// Byte-wise ASCII upper case, so that keywords, modes and extensions match in any case. The cast
// keeps bytes above 0x7F valid arguments to std::toupper.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Newline and carriage return are not blanks here. Lines has already split the CUE text, and the
// TOC lexer counts newlines itself to number its lines.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Caps a value at kMaxTextBytes and then backs off to a UTF-8 boundary: trailing continuation
// bytes go first, then the lead byte they belonged to. Example: if a three-byte character starts
// at byte 4094, the resize keeps its lead and one continuation; the loop drops byte 4095 and the
// lead check drops byte 4094, leaving 4094 bytes. Shorter text is returned unchanged.
std::string Cut(std::string text) {
    if (text.size() > kMaxTextBytes) {
        text.resize(kMaxTextBytes);
        // Not in the middle of a character.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
            text.pop_back();
    }
    return text;
}

// Decimal digits only; false when empty, not digits, or over `max`.
bool ParseNumber(std::string_view text, long long max, long long& value) {
    // More than 18 digits could overflow value * 10, while 18 nines still fit in a long long.
    // Signs, blanks and empty text are all refused.
    if (text.empty() || text.size() > 18)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    // The limit is checked only after every digit is read. For example, "100" against max 99 gives
    // false, though value has been set to 100.
    return value <= max;
}

// "mm:ss:ff" as frames; seconds below 60 and frames below 75.
bool ParseMsf(std::string_view text, long long& frames) {
    // Exactly two colons are allowed and each field must be plain digits. So "1:2:3" is taken, but
    // "01:02" and "1:2:3:4" are not.
    const std::size_t a = text.find(':');
    if (a == std::string_view::npos)
        return false;
    const std::size_t b = text.find(':', a + 1);
    if (b == std::string_view::npos || text.find(':', b + 1) != std::string_view::npos)
        return false;
    long long m = 0;
    long long s = 0;
    long long f = 0;
    if (!ParseNumber(text.substr(0, a), 999, m) ||
        !ParseNumber(text.substr(a + 1, b - a - 1), 59, s) ||
        !ParseNumber(text.substr(b + 1), 74, f))
        return false;
    // Example: "01:02:03" gives (1 * 60 + 2) * 75 + 3 = 4653 frames. Minutes may reach 999 in the
    // text, but the total is then held to kMaxSectors, so at most 100:00:00 passes.
    frames = (m * 60 + s) * 75 + f;
    return frames <= kMaxSectors;
}

// Strict check that decides whether text is kept as it is or read as Windows-1252. Only one- to
// four-byte forms pass, every continuation byte is checked, and the decoded value must need the
// length it was written in.
bool ValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int more = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence needs `more` bytes after position i. For example, a three-byte lead with
        // only one byte after it fails here rather than reading past the end.
        if (static_cast<std::size_t>(more) >= text.size() - i)
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        if ((more == 1 && cp < 0x80) || (more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

// Decodes UTF-16 of either byte order. A trailing odd byte is ignored, and unpaired surrogates
// become U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t n = bytes.size() / 2;
    auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        return bigEndian ? char32_t((a << 8) | b) : char32_t((b << 8) | a);
    };
    for (std::size_t i = 0; i < n; ++i) {
        char32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n) {
            const char32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Example: the pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                // A high surrogate not followed by a low one becomes U+FFFD. The unit after it is
                // then read again as its own character, since i is not advanced.
                cp = 0xFFFD;
            }
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A lone low surrogate also becomes U+FFFD, and so does a high one in the last unit.
            cp = 0xFFFD;
        }
        cp1252::AppendUtf8(out, cp);
    }
    return out;
}

// The sheet's lines, each with its number.
std::vector<std::string_view> Lines(std::string_view text) {
    // Lines end at LF, CR or CRLF. Empty lines are kept, so a line's number is its position plus
    // one, and a trailing newline adds no empty last line.
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        // A CR directly followed by LF is one line end, so CRLF text gains no empty line between
        // each pair.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            ++end;
        at = end + 1;
    }
    return lines;
}

// ---------------------------------------------------------------- layout

// What both parsers hand the layout: per track, the sources of its samples
// in order, where its INDEX 01 falls among them, and its indexes.
struct TFileRef {
    // The name as written in the sheet. Together with Request it forms the key TFiles probes by.
    std::string Name;
    EFileRequest Request = EFileRequest::Binary;
    // Sheet line of the statement that named the file, put on any probe error for it.
    int Line = 0;
};

// CD+G tracks count as audio: their partial last sector is counted to the sample, and their
// silence is marked audio.
bool IsAudioMode(ETrackMode mode) {
    return mode == ETrackMode::Audio || mode == ETrackMode::Cdg;
}

// Resolves each file once, in the order named.
class TFiles {
public:
    // Holds references to the probe and to the disc's file list, so both must outlive this object.
    // Files are appended to that list in the order they are first resolved.
    TFiles(const TImageProbe& probe, std::vector<TImageFile>& files)
        : m_probe(probe), m_files(files) {}

    int Get(const TFileRef& ref) {
        // The key joins the request kind and the name. One name asked for as two kinds is
        // therefore probed and listed twice, while a repeat of the same pair returns the earlier
        // index without probing again.
        const std::string key = std::to_string(static_cast<int>(ref.Request)) + '\n' + ref.Name;
        if (const auto it = m_index.find(key); it != m_index.end())
            return it->second;
        TImageFile file;
        file.Name = ref.Name;
        TImageError error;
        // An empty probe makes every file missing.
        if (!m_probe)
            error.Code = EImageError::FileMissing;
        else
            error = m_probe(ref.Name, ref.Request, file.Info);
        // A probe error keeps its own code. The sheet line is added, and the file name fills the
        // argument when the probe gave none.
        if (error) {
            error.Line = ref.Line;
            if (error.Arg.empty())
                error.Arg = ref.Name;
            throw TRefusal{std::move(error)};
        }
        // Negative sizes would become negative byte counts in the layout, so they are refused as
        // unreadable.
        if (file.Info.DataBytes < 0 || file.Info.DataOffset < 0)
            Refuse(EImageError::FileUnreadable, ref.Line, ref.Name);
        m_files.push_back(std::move(file));
        // The index is the file's place in the disc's list, which spans refer to.
        const int index = static_cast<int>(m_files.size()) - 1;
        m_index.emplace(key, index);
        return index;
    }

    const TImageFileInfo& Info(int index) const {
        // `index` must be one that Get returned on this object.
        return m_files[static_cast<std::size_t>(index)].Info;
    }

private:
    const TImageProbe& m_probe;
    std::vector<TImageFile>& m_files;
    std::map<std::string, int> m_index;
};

// Appends spans, merging nothing: each keeps its source.
class TSpanWriter {
public:
    // Spans go into the disc's list in the order added. Position is the total of their lengths,
    // which is where the next span starts.
    explicit TSpanWriter(std::vector<TImageSpan>& spans) : m_spans(spans) {}

    std::int64_t Position() const { return m_at; }

    // Zero or negative lengths add nothing, so callers may pass a computed remainder without
    // checking it.
    void Silence(std::int64_t samples, bool audio) {
        if (samples <= 0)
            return;
        TImageSpan span;
        span.Start = m_at;
        span.Samples = samples;
        span.Audio = audio;
        Add(span);
    }

    // `offset` is the byte in the file where the span's data begins, and `sectorBytes` is the
    // stride from one sector to the next. `swap` marks samples whose byte order is to be swapped.
    void File(int file, std::int64_t offset, std::int64_t samples, int sectorBytes, bool audio,
              bool swap) {
        if (samples <= 0)
            return;
        TImageSpan span;
        span.Start = m_at;
        span.Samples = samples;
        span.File = file;
        span.Offset = offset;
        span.SectorBytes = sectorBytes;
        span.Audio = audio;
        span.Swap = swap;
        Add(span);
    }

    // Pads with silence to the next whole sector.
    void PadToSector(bool audio) {
        // Example: a position a quarter of a sector past a boundary gets three quarters of a
        // sector of silence. A position on a boundary gets none.
        const std::int64_t rest = m_at % kImageSamplesPerSector;
        if (rest != 0)
            Silence(kImageSamplesPerSector - rest, audio);
    }

private:
    void Add(const TImageSpan& span) {
        // Written as a subtraction so that the test itself cannot overflow. The reported number is
        // kMaxSectors / 4500, the limit in minutes at 4500 frames a minute, i.e. 100.
        if (span.Samples > kMaxSamples - m_at)
            Refuse(EImageError::TooLong, 0, {}, kMaxSectors / 4500);
        m_spans.push_back(span);
        m_at += span.Samples;
    }

    std::vector<TImageSpan>& m_spans;
    std::int64_t m_at = 0;
};

std::int32_t SectorOf(std::int64_t sample) {
    // Truncates, so a position inside a sector names that sector. Callers pad first where a whole
    // sector is meant.
    return static_cast<std::int32_t>(sample / kImageSamplesPerSector);
}

// Samples a run of `bytes` holds in sectors of `sectorBytes` (the audio of
// a partial last sector counted to its last whole sample).
std::int64_t SamplesIn(std::int64_t bytes, int sectorBytes, bool audio) {
    // For data, a partial last sector still counts as a whole one. For audio, the count is whole
    // sectors plus the complete four-byte samples of the remainder; the remainder is held to
    // kImageSectorBytes so that bytes following the samples in a wider sector are not read as
    // samples. Examples: 4714 audio bytes in 2352-byte sectors give two sectors of samples plus 2
    // more, and 4097 data bytes in 2048-byte sectors give three sectors.
    if (bytes <= 0)
        return 0;
    const std::int64_t whole = bytes / sectorBytes;
    std::int64_t rest = bytes % sectorBytes;
    if (!audio)
        return (whole + (rest ? 1 : 0)) * kImageSamplesPerSector;
    rest = std::min<std::int64_t>(rest, kImageSectorBytes);
    return whole * kImageSamplesPerSector + rest / 4;
}

void CheckTrackCount(std::size_t count, int line) {
    // Called with the count before a track is added, so the 99th track passes and a 100th is
    // refused.
    if (count >= static_cast<std::size_t>(kMaxTracks))
        Refuse(EImageError::TooManyTracks, line);
}

// ---------------------------------------------------------------- CUE

struct TCueIndex {
    // INDEX number, from 0 to 99, consecutive within its track.
    int Number = 0;
    int File = 0; // index in the sheet's file list
    // Position within its own file in frames, as written. LayOutCue turns it into a disc sector.
    std::int64_t Frame = 0;
    // Sheet line, used for refusals.
    int Line = 0;
};

// One TRACK statement and everything that followed it up to the next TRACK.
struct TCueTrack {
    int Number = 0;
    ETrackMode Mode = ETrackMode::Audio;
    int SectorBytes = kImageSectorBytes;
    int Line = 0;
    // Silence placed before the track's first index point. PREGAP is refused once an INDEX has
    // been read.
    std::int64_t Pregap = 0; // frames
    // Silence placed after the track's data, either before the next track's first point or at the
    // end of the disc.
    std::int64_t Postgap = 0;
    // Set when a REM SESSION above 1 came before this TRACK. LayOutCue then puts the gap between
    // sessions before the track.
    bool NewSession = false;
    std::vector<TCueIndex> Indexes;
    TTrackExtras Extras;
};

// The words of a line: quoted words keep their blanks; a quote inside a
// word is kept as written.
std::vector<std::string> Words(std::string_view line, std::size_t max = 64) {
    // `max` bounds the words read and the rest of the line is ignored, so a caller can tell one
    // word from more by asking for one extra. For example, Words(rest, 3) on "01 AUDIO extra"
    // gives three words, which TRACK refuses. An unclosed quote takes the rest of the line.
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size() && words.size() < max) {
        while (i < line.size() && IsSpace(line[i]))
            ++i;
        if (i >= line.size())
            break;
        std::string word;
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) {
                word = std::string(line.substr(i + 1));
                i = line.size();
            } else {
                word = std::string(line.substr(i + 1, close - i - 1));
                i = close + 1;
            }
        } else {
            const std::size_t start = i;
            while (i < line.size() && !IsSpace(line[i]))
                ++i;
            word = std::string(line.substr(start, i - start));
        }
        words.push_back(std::move(word));
    }
    return words;
}

// The value of a text command: the quoted text, else the rest of the line.
std::string TextValue(std::string_view rest) {
    // Blanks around the value are dropped. A quoted value runs to the last quote on the line, so
    // quotes inside it stay: "a "b" c" gives a "b" c. With only an opening quote, the whole text,
    // quote included, is the value.
    std::size_t i = 0;
    while (i < rest.size() && IsSpace(rest[i]))
        ++i;
    rest.remove_prefix(i);
    while (!rest.empty() && IsSpace(rest.back()))
        rest.remove_suffix(1);
    if (rest.size() >= 2 && rest.front() == '"') {
        const std::size_t close = rest.rfind('"');
        if (close > 0)
            return Cut(std::string(rest.substr(1, close - 1)));
    }
    return Cut(std::string(rest));
}

ETrackMode CueMode(const std::string& word, int line, int& sectorBytes) {
    // Matching is case-insensitive, and sectorBytes is written only on a match. MODE0/2352 is read
    // as a raw Mode 1 track.
    const std::string w = Upper(word);
    struct TMode {
        const char* Name;
        ETrackMode Mode;
        int Bytes;
    };
    static constexpr std::array<TMode, 11> kModes{{
        {"AUDIO", ETrackMode::Audio, 2352},
        {"CDG", ETrackMode::Cdg, 2448},
        {"MODE1/2048", ETrackMode::Mode1, 2048},
        {"MODE1/2352", ETrackMode::Mode1Raw, 2352},
        {"MODE2/2048", ETrackMode::Mode2Form1, 2048},
        {"MODE2/2324", ETrackMode::Mode2Form2, 2324},
        {"MODE2/2336", ETrackMode::Mode2, 2336},
        {"MODE2/2352", ETrackMode::Mode2Raw, 2352},
        {"CDI/2336", ETrackMode::Cdi, 2336},
        {"CDI/2352", ETrackMode::Cdi, 2352},
        {"MODE0/2352", ETrackMode::Mode1Raw, 2352},
    }};
    for (const TMode& m : kModes)
        if (w == m.Name) {
            sectorBytes = m.Bytes;
            return m.Mode;
        }
    Refuse(EImageError::UnknownTrackMode, line, word);
}

EFileRequest CueFileType(const std::string& word, int line) {
    const std::string w = Upper(word);
    // BINARY and MOTOROLA map to their own requests, and every audio-file word maps to one
    // request. The word is compared upper-cased.
    if (w == "BINARY")
        return EFileRequest::Binary;
    if (w == "MOTOROLA")
        return EFileRequest::Motorola;
    // Other programs put any audio file on a WAVE line, and some name its
    // kind instead: the file's own bytes tell what it is.
    if (w == "WAVE" || w == "WAV" || w == "FLAC" || w == "AIFF" || w == "MP3")
        return EFileRequest::Wave;
    Refuse(EImageError::UnknownFileType, line, word);
}

// CD-TEXT and other keywords that change nothing of the disc's layout.
bool IgnoredCueCommand(const std::string& w) {
    // Compared against the upper-cased command, so these are accepted in any case and skipped
    // along with their arguments.
    static constexpr std::array<std::string_view, 11> kIgnored{
        "CDTEXTFILE", "ARRANGER",  "COMPOSER", "MESSAGE",   "DISC_ID", "GENRE",
        "TOC_INFO1",  "TOC_INFO2", "UPC_EAN",  "SIZE_INFO", "LANGUAGE"};
    return std::find(kIgnored.begin(), kIgnored.end(), w) != kIgnored.end();
}

// Any key other than TITLE and PERFORMER lands in Songwriter. Both callers pass only these three
// keys.
void SetText(TCdText& text, const std::string& key, std::string value) {
    if (key == "TITLE")
        text.Title = std::move(value);
    else if (key == "PERFORMER")
        text.Performer = std::move(value);
    else
        text.Songwriter = std::move(value);
}

// What ParseCueText hands LayOutCue: the FILE statements in order (indexes refer to them by
// position), the tracks, and the disc's own text and extras.
struct TCueSheet {
    std::vector<TFileRef> Files;
    std::vector<TCueTrack> Tracks;
    TDiscExtras Extras;
};

// Reads the sheet one line at a time by its first word, in any case, and refuses at the first line
// it cannot take. A sheet is returned only when it has tracks and every track has INDEX 01.
TCueSheet ParseCueText(std::string_view text) {
    TCueSheet sheet;
    const std::vector<std::string_view> lines = Lines(text);
    // A REM SESSION mark waits here until the next TRACK takes it.
    bool sessionMark = false;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        // One-based line numbers, counting empty lines, used by every refusal.
        const int line = static_cast<int>(n) + 1;
        std::string_view raw = lines[n];
        std::size_t lead = 0;
        while (lead < raw.size() && IsSpace(raw[lead]))
            ++lead;
        raw.remove_prefix(lead);
        if (raw.empty())
            continue;
        std::size_t end = 0;
        while (end < raw.size() && !IsSpace(raw[end]))
            ++end;
        const std::string command = Upper(raw.substr(0, end));
        const std::string_view rest = raw.substr(end);
        // Points at the last track so far. A TRACK statement adds its own track after this and
        // leaves through continue, so the pointer is never used after the vector grows.
        TCueTrack* track = sheet.Tracks.empty() ? nullptr : &sheet.Tracks.back();

        if (command == "REM") {
            // Only the first word is needed, as the key. The value is the text after it, read by
            // TextValue, so an unquoted value keeps its inner blanks: REM GENRE Rock and Roll
            // gives "Rock and Roll".
            const std::vector<std::string> w = Words(rest, 2);
            if (w.empty())
                continue;
            const std::string key = Upper(w[0]);
            std::string_view after = rest;
            after.remove_prefix(std::min(after.size(), after.find(w[0]) + w[0].size()));
            const std::string value = TextValue(after);
            if (key == "GENRE")
                sheet.Extras.Genre = value;
            else if (key == "DATE")
                sheet.Extras.Date = value;
            else if (key == "COMMENT")
                sheet.Extras.Comment = value;
            else if (key == "DISCID")
                sheet.Extras.DiscId = value;
            else if (key == "SESSION") {
                long long session = 0;
                // Only a session number above 1 marks the next track; REM SESSION 01 marks
                // nothing.
                if (ParseNumber(value, 99, session) && session > 1)
                    sessionMark = true;
            }
            continue;
        }
        if (command == "FILE") {
            // FILE "name" TYPE, or FILE name with blanks TYPE.
            std::string_view body = rest;
            while (!body.empty() && IsSpace(body.front()))
                body.remove_prefix(1);
            while (!body.empty() && IsSpace(body.back()))
                body.remove_suffix(1);
            std::string name;
            std::string type;
            if (!body.empty() && body.front() == '"') {
                const std::size_t close = body.find('"', 1);
                if (close == std::string_view::npos)
                    Refuse(EImageError::BadLine, line, "FILE \"...\" BINARY|MOTOROLA|WAVE");
                name = std::string(body.substr(1, close - 1));
                // After a quoted name exactly one word, the type, may follow. Asking for up to
                // three words tells one from more.
                const std::vector<std::string> w = Words(body.substr(close + 1), 3);
                if (w.size() != 1)
                    Refuse(EImageError::BadLine, line, "FILE \"...\" BINARY|MOTOROLA|WAVE");
                type = w[0];
            } else {
                // Without quotes the type is the last word and everything before it is the name,
                // so FILE my disc.bin BINARY names "my disc.bin".
                const std::size_t space = body.find_last_of(" \t");
                if (space == std::string_view::npos)
                    Refuse(EImageError::BadLine, line, "FILE \"...\" BINARY|MOTOROLA|WAVE");
                type = std::string(body.substr(space + 1));
                std::string_view n2 = body.substr(0, space);
                while (!n2.empty() && IsSpace(n2.back()))
                    n2.remove_suffix(1);
                name = std::string(n2);
            }
            if (name.empty())
                Refuse(EImageError::BadLine, line, "FILE \"...\" BINARY|MOTOROLA|WAVE");
            // At most 198 files, twice the track limit.
            if (sheet.Files.size() >= 2 * kMaxTracks)
                Refuse(EImageError::TooManyTracks, line);
            // Names are cut to kMaxTextBytes. The type word is mapped or refused here, before
            // anything is probed.
            sheet.Files.push_back({Cut(name), CueFileType(type, line), line});
            continue;
        }
        if (command == "TRACK") {
            const std::vector<std::string> w = Words(rest, 3);
            // Exactly a number and a mode, as in TRACK 01 AUDIO.
            if (w.size() != 2)
                Refuse(EImageError::BadLine, line, "TRACK nn AUDIO");
            if (sheet.Files.empty())
                Refuse(EImageError::TrackBeforeFile, line);
            long long number = 0;
            if (!ParseNumber(w[0], kMaxTracks, number) || number < 1)
                Refuse(EImageError::BadNumber, line, w[0]);
            CheckTrackCount(sheet.Tracks.size(), line);
            // Only the first track may start at any number from 1 to 99. After it, each track must
            // be one above the one before, so 03 must follow 02.
            if (!sheet.Tracks.empty() && number != sheet.Tracks.back().Number + 1)
                Refuse(EImageError::TrackOrder, line, {}, number);
            // The track being closed must have at least one INDEX before another TRACK starts.
            if (track && track->Indexes.empty())
                Refuse(EImageError::NoIndex01, track->Line, {}, track->Number);
            TCueTrack t;
            t.Number = static_cast<int>(number);
            t.Line = line;
            t.Mode = CueMode(w[1], line, t.SectorBytes);
            // The session mark belongs to this track alone.
            t.NewSession = sessionMark;
            sessionMark = false;
            t.Extras.Number = t.Number;
            sheet.Tracks.push_back(std::move(t));
            continue;
        }
        if (command == "INDEX") {
            const std::vector<std::string> w = Words(rest, 3);
            if (w.size() != 2)
                Refuse(EImageError::BadLine, line, "INDEX nn mm:ss:ff");
            if (!track)
                Refuse(EImageError::TrackBeforeFile, line);
            long long number = 0;
            if (!ParseNumber(w[0], kMaxIndex, number))
                Refuse(EImageError::BadNumber, line, w[0]);
            long long frame = 0;
            if (!ParseMsf(w[1], frame))
                Refuse(EImageError::BadTime, line, w[1]);
            // An INDEX position is read in the most recent FILE, so a track's indexes may fall in
            // different files.
            const int file = static_cast<int>(sheet.Files.size()) - 1;
            // A track's first index must be 00 or 01, and each later one must be one above the
            // last. So 00, 01, 02 passes, and 01, 03 does not.
            if (!track->Indexes.empty()) {
                const TCueIndex& last = track->Indexes.back();
                if (number != last.Number + 1)
                    Refuse(EImageError::IndexOrder, line, {}, number);
            } else if (number > 1) {
                Refuse(EImageError::IndexOrder, line, {}, number);
            }
            // Within one file the positions only grow.
            for (auto it = sheet.Tracks.rbegin(); it != sheet.Tracks.rend(); ++it) {
                // Only the nearest earlier index, in this track or before it, is compared, and
                // only when it lies in the same file. INDEX 01 03:00:00 followed by INDEX 01
                // 02:00:00 in the next track of that file is refused.
                if (it->Indexes.empty())
                    continue;
                const TCueIndex& last = it->Indexes.back();
                if (last.File == file && last.Frame > frame)
                    Refuse(EImageError::IndexOrder, line, {}, number);
                break;
            }
            track->Indexes.push_back({static_cast<int>(number), file, frame, line});
            continue;
        }
        if (command == "PREGAP" || command == "POSTGAP") {
            // PREGAP and POSTGAP take one time each. A repeat replaces the earlier value.
            const std::vector<std::string> w = Words(rest, 2);
            if (!track || w.size() != 1)
                Refuse(EImageError::BadLine, line, command + " mm:ss:ff");
            long long frames = 0;
            if (!ParseMsf(w[0], frames))
                Refuse(EImageError::BadTime, line, w[0]);
            if (command == "PREGAP") {
                // PREGAP must come before the track's first INDEX, since its silence goes before
                // that point.
                if (!track->Indexes.empty())
                    Refuse(EImageError::BadLine, line, "PREGAP ... INDEX");
                track->Pregap = frames;
            } else {
                track->Postgap = frames;
            }
            continue;
        }
        if (command == "FLAGS") {
            if (!track)
                Refuse(EImageError::BadLine, line, "TRACK ... FLAGS");
            // Flags only turn marks on, and any number of words is read. Unknown flags are
            // skipped.
            for (const std::string& flag : Words(rest)) {
                const std::string f = Upper(flag);
                if (f == "PRE")
                    track->Extras.PreEmphasis = true;
                else if (f == "DCP")
                    track->Extras.CopyPermitted = true;
                else if (f == "4CH")
                    track->Extras.FourChannel = true;
                // SCMS and other marks change nothing here.
            }
            continue;
        }
        if (command == "CATALOG") {
            // CATALOG with anything but a single word is skipped rather than refused. ISRC is
            // treated the same way, and it is also skipped outside a track.
            const std::vector<std::string> w = Words(rest, 2);
            if (w.size() == 1)
                sheet.Extras.Catalog = Cut(w[0]);
            continue;
        }
        if (command == "ISRC") {
            const std::vector<std::string> w = Words(rest, 2);
            if (track && w.size() == 1)
                track->Extras.Isrc = Cut(w[0]);
            continue;
        }
        if (command == "TITLE" || command == "PERFORMER" || command == "SONGWRITER") {
            // Before the first TRACK the text is the disc's; after it, the text belongs to the
            // current track.
            SetText(track ? track->Extras.Text : sheet.Extras.Text, command, TextValue(rest));
            continue;
        }
        if (IgnoredCueCommand(command))
            continue;
        // The command is reported as written, not upper-cased, and cut.
        Refuse(EImageError::UnknownCommand, line, Cut(std::string(raw.substr(0, end))));
    }
    // After the last line the sheet needs at least one track, and every track must hold INDEX 01.
    // A track with only INDEX 00 is refused at its TRACK line.
    if (sheet.Tracks.empty())
        Refuse(EImageError::NoTracks, 0);
    if (sheet.Tracks.back().Indexes.empty())
        Refuse(EImageError::NoIndex01, sheet.Tracks.back().Line, {}, sheet.Tracks.back().Number);
    for (const TCueTrack& t : sheet.Tracks) {
        const bool has01 = std::any_of(t.Indexes.begin(), t.Indexes.end(),
                                       [](const TCueIndex& i) { return i.Number == 1; });
        if (!has01)
            Refuse(EImageError::NoIndex01, t.Line, {}, t.Number);
    }
    return sheet;
}

// Where each track of a CUE sheet lies on the disc. Positions in the files
// are counted from each file's start; the disc places the files one after
// the other, with the silence of PREGAP and POSTGAP (which no file holds)
// and the gap between sessions between them.
TDiscImage LayOutCue(const TCueSheet& sheet, const TImageProbe& probe) {
    // Files are walked in sheet order, and within each file the index points are walked in
    // position order. The bytes between two points belong to the track in hand before the second
    // point, so a track's data can run across files. Each point's sector is base plus its frame in
    // the file, and base moves on as silence is inserted.
    TDiscImage disc;
    // Files enter disc.Files only when this walk reaches them.
    TFiles files(probe, disc.Files);
    TSpanWriter out(disc.Spans);

    struct TPoint {
        std::size_t Track;
        const TCueIndex* Index;
    };
    // Index points grouped by file. Tracks and their indexes are visited in order and positions
    // grow within a file, so each group is in ascending frame.
    std::vector<std::vector<TPoint>> byFile(sheet.Files.size());
    for (std::size_t t = 0; t < sheet.Tracks.size(); ++t)
        for (const TCueIndex& i : sheet.Tracks[t].Indexes)
            byFile[static_cast<std::size_t>(i.File)].push_back({t, &i});

    const std::size_t trackCount = sheet.Tracks.size();
    // index00 is the sector of each track's first point, before its PREGAP silence. start is the
    // sector of INDEX 01, later holds the sectors of INDEX 02 and up, and begun records whether
    // the track's gaps are already placed.
    std::vector<std::int64_t> index00(trackCount, 0);
    std::vector<std::int64_t> start(trackCount, 0);
    std::vector<std::vector<std::int32_t>> later(trackCount);
    std::vector<bool> begun(trackCount, false);
    // Past the last file's data: the points after it are placed where they
    // would be, and nothing more is written.
    bool pastEnd = false;
    std::size_t current = 0; // the track the file's bytes hold now
    bool haveCurrent = false;

    for (std::size_t f = 0; f < sheet.Files.size(); ++f) {
        const std::vector<TPoint>& points = byFile[f];
        // A file with no index point, reached while no track is in hand, holds nothing placed and
        // is skipped without being probed.
        if (points.empty() && !haveCurrent)
            continue;
        const TFileRef& ref = sheet.Files[f];
        const int file = files.Get(ref);
        const TImageFileInfo& info = files.Info(file);
        const bool lastFile = f + 1 == sheet.Files.size();
        std::int64_t byte = 0;  // bytes of the file's data passed
        std::int64_t frame = 0; // the file's position in frames
        // The disc's sector of the file's frame 0: a file's frame x lies at
        // base + x, and silence put in between moves base on.
        std::int64_t base = out.Position() / kImageSamplesPerSector;

        // Frames the file's remaining data holds when read as `track`'s sectors, rounded up so
        // that a partial last sector counts as one frame.
        const auto framesLeft = [&](std::size_t track) {
            const TCueTrack& t = sheet.Tracks[track];
            const std::int64_t samples = SamplesIn(std::max<std::int64_t>(info.DataBytes - byte, 0),
                                                   t.SectorBytes, IsAudioMode(t.Mode));
            return (samples + kImageSamplesPerSector - 1) / kImageSamplesPerSector;
        };
        // The samples of `track` from here for `frames` frames (padded with
        // silence past a partial last sector).
        const auto emit = [&](std::size_t track, std::int64_t frames) {
            const TCueTrack& t = sheet.Tracks[track];
            const bool audio = IsAudioMode(t.Mode);
            // The file supplies what it still holds, at most the frames asked for, and silence
            // makes up the rest. byte and frame move on by the full count either way, which keeps
            // them in step with the file's frame numbers.
            const std::int64_t held =
                SamplesIn(std::max<std::int64_t>(info.DataBytes - byte, 0), t.SectorBytes, audio);
            const std::int64_t samples = std::min(held, frames * kImageSamplesPerSector);
            out.File(file, byte, samples, t.SectorBytes, audio, false);
            out.Silence(frames * kImageSamplesPerSector - samples, audio);
            byte += frames * t.SectorBytes;
            frame += frames;
        };
        const auto silence = [&](std::int64_t frames, bool audio) {
            // After the data has ended only base moves, so later points still get the sectors they
            // would have had.
            if (!pastEnd)
                out.Silence(frames * kImageSamplesPerSector, audio);
            base += frames;
        };
        // A track's first point: the gaps before it, and its INDEX 00.
        const auto begin = [&](std::size_t track, std::int64_t firstFrame) {
            const TCueTrack& t = sheet.Tracks[track];
            begun[track] = true;
            // The previous track's POSTGAP goes first and any session gap next, so both lie before
            // this track's first point.
            if (track > 0)
                silence(sheet.Tracks[track - 1].Postgap, IsAudioMode(sheet.Tracks[track - 1].Mode));
            if (t.NewSession && track > 0) {
                // The lead-out of the session before and the lead-in of
                // this one lie between them; a pre-gap in the sheet or the
                // file is part of that distance.
                std::int64_t inFile = 0;
                // The distance from the track's first point to its INDEX 01 counts against the
                // session gap. When INDEX 01 lies in a later file, the distance is the frames this
                // file has left plus INDEX 01's frame in that file.
                for (const TCueIndex& i : t.Indexes) {
                    if (i.Number != 1)
                        continue;
                    // INDEX 01 in this file, or in the next with the rest
                    // of this one before it.
                    inFile = i.File == static_cast<int>(f)
                                 ? i.Frame - firstFrame
                                 : framesLeft(track) - (firstFrame - frame) + i.Frame;
                }
                // Example: with INDEX 00 at 00:00:00, INDEX 01 at 00:02:00 in the same file and no
                // PREGAP, inFile is 150, and the silence is kImageSessionGap less 150 frames,
                // never below zero.
                silence(std::max<std::int64_t>(kImageSessionGap - t.Pregap - inFile, 0), false);
            }
            // The first point lies after the inserted silences, and the PREGAP silence goes after
            // it, so a sheet PREGAP falls between INDEX 00 and INDEX 01.
            index00[track] = base + firstFrame;
            silence(t.Pregap, IsAudioMode(t.Mode));
        };

        for (const TPoint& p : points) {
            // At a file's start with no track in hand, the bytes before the
            // first point are that track's own (its pre-gap).
            if (!haveCurrent && !begun[p.Track])
                begin(p.Track, 0);
            // Bytes before this point belong to the track in hand, or, at a file's start with none
            // in hand, to this point's own track.
            const std::size_t owner = haveCurrent ? current : p.Track;
            // Only a point ahead of the file position moves it. In the last file, a point past the
            // data takes what is left and ends all writing; in any other file such a point is
            // refused.
            if (p.Index->Frame > frame && !pastEnd) {
                const std::int64_t left = framesLeft(owner);
                if (p.Index->Frame - frame > left) {
                    if (!lastFile)
                        Refuse(EImageError::IndexPastFile, p.Index->Line, ref.Name,
                               p.Index->Number);
                    emit(owner, left);
                    pastEnd = true;
                } else {
                    emit(owner, p.Index->Frame - frame);
                }
            }
            // A track already in hand keeps the bytes up to this point. Only after them are the
            // new track's gaps placed, so the gaps fall between the two tracks.
            if (!begun[p.Track])
                begin(p.Track, p.Index->Frame);
            // Example: with base at sector 10000, an INDEX 01 at 00:02:00 in this file lies at
            // sector 10150.
            const std::int64_t at = base + p.Index->Frame;
            if (p.Index->Number == 1) {
                start[p.Track] = at;
                // Set once, by the first track after track 1 that starts a new session, while the
                // value is still negative.
                if (sheet.Tracks[p.Track].NewSession && disc.LastSessionStart < 0 && p.Track > 0)
                    disc.LastSessionStart = static_cast<std::int32_t>(at);
            } else if (p.Index->Number > 1) {
                later[p.Track].push_back(static_cast<std::int32_t>(at));
            }
            current = p.Track;
            haveCurrent = true;
        }
        // The rest of the file belongs to the track in hand.
        if (!pastEnd && haveCurrent)
            emit(current, framesLeft(current));
    }
    // The last track's POSTGAP closes the disc, unless the data has already ended.
    if (!pastEnd && haveCurrent)
        out.Silence(sheet.Tracks[current].Postgap * kImageSamplesPerSector,
                    IsAudioMode(sheet.Tracks[current].Mode));
    // Keeps the lead-out on a whole sector.
    out.PadToSector(true);

    disc.LeadOut = SectorOf(out.Position());
    disc.Extras = sheet.Extras;
    // Each track's INDEX 01 must lie after the previous one's. A track whose INDEX 01 falls on or
    // before the one before is refused at its INDEX 01 line.
    for (std::size_t t = 1; t < trackCount; ++t) {
        // A track of no length has no place on a disc, unless the data
        // ended before it (a file cut short: it is shown as unreadable).
        if (start[t] <= start[t - 1] && start[t - 1] < disc.LeadOut) {
            const TCueTrack& src = sheet.Tracks[t];
            int line = src.Line;
            for (const TCueIndex& i : src.Indexes)
                if (i.Number == 1)
                    line = i.Line;
            Refuse(EImageError::IndexOrder, line, {}, 1);
        }
    }
    for (std::size_t t = 0; t < trackCount; ++t) {
        const TCueTrack& src = sheet.Tracks[t];
        TImageTrack track;
        track.Number = src.Number;
        track.Mode = src.Mode;
        track.Start = static_cast<std::int32_t>(start[t]);
        TTrackExtras extras = src.Extras;
        // Clamped so that INDEX 00 is never reported after INDEX 01.
        extras.Index00 = static_cast<std::int32_t>(std::min(index00[t], start[t]));
        extras.Indexes = later[t];
        disc.Tracks.push_back(track);
        disc.Extras.Tracks.push_back(std::move(extras));
    }
    return disc;
}

// ---------------------------------------------------------------- TOC

enum class ETokenKind { End, Word, String, Number, Msf, Offset, Open, Close, Colon, Comma };

// A token holds its kind, its text as written (upper-cased for words), its value and the line it
// starts on.
struct TToken {
    ETokenKind Kind = ETokenKind::End;
    std::string Text;
    long long Value = 0; // a number, an MSF as frames, an offset in bytes
    int Line = 0;
};

// Splits a TOC table into tokens on demand with one token of look-ahead. Line numbers are kept by
// counting newlines in blanks, comments and strings.
class TTocLexer {
public:
    explicit TTocLexer(std::string_view text) : m_text(text) {}

    // Reads at most one token ahead. The reference returned stays valid until the next Take, which
    // moves that token out.
    const TToken& Peek() {
        if (!m_peeked) {
            m_next = Read();
            m_peeked = true;
        }
        return m_next;
    }
    TToken Take() {
        Peek();
        m_peeked = false;
        return std::move(m_next);
    }

private:
    TToken Read() {
        SkipBlanks();
        TToken t;
        // A token reports the line it starts on, even a string that spans lines.
        t.Line = m_line;
        // At the end of the text an End token comes back, as often as asked.
        if (m_at >= m_text.size())
            return t;
        const char c = m_text[m_at];
        if (c == '{' || c == '}' || c == ':' || c == ',') {
            ++m_at;
            t.Kind = c == '{'   ? ETokenKind::Open
                     : c == '}' ? ETokenKind::Close
                     : c == ':' ? ETokenKind::Colon
                                : ETokenKind::Comma;
            t.Text = std::string(1, c);
            return t;
        }
        if (c == '"') {
            t.Kind = ETokenKind::String;
            ++m_at;
            // String bytes are taken up to the closing quote. A backslash takes the next byte as
            // it is, or up to three octal digits as one byte: \351 is 3 * 64 + 5 * 8 + 1 = 233. So
            // \" puts a quote in the text without ending it.
            while (m_at < m_text.size() && m_text[m_at] != '"') {
                char ch = m_text[m_at++];
                if (ch == '\n')
                    ++m_line;
                if (ch == '\\' && m_at < m_text.size()) {
                    ch = m_text[m_at++];
                    if (ch >= '0' && ch <= '7') {
                        int v = ch - '0';
                        for (int k = 0; k < 2 && m_at < m_text.size() && m_text[m_at] >= '0' &&
                                        m_text[m_at] <= '7';
                             ++k)
                            v = v * 8 + (m_text[m_at++] - '0');
                        ch = static_cast<char>(v & 0xFF);
                    }
                }
                // Bytes past kMaxTextBytes are read and dropped, so a long string is still
                // consumed whole.
                if (t.Text.size() < kMaxTextBytes)
                    t.Text += ch;
            }
            // A string without its closing quote is refused at the line where it began.
            if (m_at >= m_text.size())
                Refuse(EImageError::BadLine, t.Line, "\"...\"");
            ++m_at;
            return t;
        }
        const std::size_t start = m_at;
        // A word ends at a blank, a line end, a brace, a quote, a comma or the start of a //
        // comment. A colon ends it only when the word does not start with a digit, so "01:02:03"
        // stays one word.
        while (m_at < m_text.size()) {
            const char ch = m_text[m_at];
            if (IsSpace(ch) || ch == '\n' || ch == '\r' || ch == '{' || ch == '}' || ch == '"' ||
                ch == ',' || (ch == '/' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '/'))
                break;
            // A colon ends a word unless it is part of an MSF time.
            if (ch == ':' && !std::isdigit(static_cast<unsigned char>(m_text[start])))
                break;
            ++m_at;
        }
        const std::string_view word = m_text.substr(start, m_at - start);
        t.Text = Cut(std::string(word));
        if (word.empty()) {
            // A stray byte: a word of one.
            ++m_at;
            t.Kind = ETokenKind::Word;
            t.Text = std::string(1, c);
            return t;
        }
        // A '#' followed by digits is a byte offset, such as #1024. A '#' with no digits is
        // refused, since ParseNumber refuses empty text.
        if (word.front() == '#') {
            t.Kind = ETokenKind::Offset;
            if (!ParseNumber(word.substr(1), std::numeric_limits<long long>::max() / 4, t.Value))
                Refuse(EImageError::BadNumber, t.Line, t.Text);
            return t;
        }
        // An MSF time or a number where the word is one; any other word
        // is taken as a word, and the grammar says whether it may stand.
        if (word.find(':') != std::string_view::npos && ParseMsf(word, t.Value)) {
            t.Kind = ETokenKind::Msf;
            return t;
        }
        // Digits alone make a number, bounded by four times kMaxSamples. A larger number is
        // refused here.
        if (std::all_of(word.begin(), word.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
            t.Kind = ETokenKind::Number;
            if (!ParseNumber(word, kMaxSamples * 4, t.Value))
                Refuse(EImageError::BadNumber, t.Line, t.Text);
            return t;
        }
        t.Kind = ETokenKind::Word;
        // Words are upper-cased, so keywords in the table match in any case. String values keep
        // their case.
        t.Text = Upper(t.Text);
        return t;
    }

    void SkipBlanks() {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '\n') {
                ++m_line;
                ++m_at;
            } else if (IsSpace(c) || c == '\r') {
                ++m_at;
            } else if (c == '/' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '/') {
                while (m_at < m_text.size() && m_text[m_at] != '\n')
                    ++m_at;
            } else if (c == '/' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '*') {
                m_at += 2;
                while (m_at + 1 < m_text.size() &&
                       !(m_text[m_at] == '*' && m_text[m_at + 1] == '/')) {
                    if (m_text[m_at] == '\n')
                        ++m_line;
                    ++m_at;
                }
                m_at = std::min(m_text.size(), m_at + 2);
            } else {
                break;
            }
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    // Line of the byte at m_at, counted from 1.
    int m_line = 1;
    TToken m_next;
    // Whether m_next holds a token already read ahead.
    bool m_peeked = false;
};

// One source of a cdrdao track's samples.
struct TTocItem {
    // File reads samples from a file, Silence adds zeros, Start marks INDEX 01 and Index marks a
    // later index. Each kind uses Length in its own way.
    enum EKind { File, Silence, Start, Index } Kind = Silence;
    TFileRef Ref;
    std::int64_t Offset = 0;  // bytes skipped at the file's start (#n)
    std::int64_t From = 0;    // the file's first sample (audio) or nothing (data)
    // For Start, Length is counted in samples from the track's beginning, or is -1 for the current
    // position. For Index, it is counted in samples from INDEX 01.
    std::int64_t Length = -1; // samples; -1: to the file's end
    // Per-file byte swap. LayOutToc swaps only when this differs from the track's SWAP.
    bool Swap = false;
    // Table line, used for refusals.
    int Line = 0;
};

// One TRACK of the table with its statements in order.
struct TTocTrack {
    ETrackMode Mode = ETrackMode::Audio;
    // Includes 96 sub-channel bytes when RW or RW_RAW follows the mode.
    int SectorBytes = kImageSectorBytes;
    int Line = 0;
    std::vector<TTocItem> Items;
    TTrackExtras Extras;
    // Set by the track's SWAP statement.
    bool SwapAll = false;
};

// What TTocParser hands LayOutToc.
struct TTocTable {
    std::vector<TTocTrack> Tracks;
    TDiscExtras Extras;
};

// The word arrives upper-cased from the lexer. MODE0 is read as a raw Mode 1 track of 2336 bytes,
// and MODE2_RAW is matched apart from the table.
ETrackMode TocMode(const std::string& word, int line, int& sectorBytes) {
    struct TMode {
        const char* Name;
        ETrackMode Mode;
        int Bytes;
    };
    static constexpr std::array<TMode, 8> kModes{{
        {"AUDIO", ETrackMode::Audio, 2352},
        {"MODE0", ETrackMode::Mode1Raw, 2336},
        {"MODE1", ETrackMode::Mode1, 2048},
        {"MODE1_RAW", ETrackMode::Mode1Raw, 2352},
        {"MODE2", ETrackMode::Mode2, 2336},
        {"MODE2_FORM1", ETrackMode::Mode2Form1, 2048},
        {"MODE2_FORM2", ETrackMode::Mode2Form2, 2324},
        {"MODE2_FORM_MIX", ETrackMode::Mode2, 2336},
    }};
    for (const TMode& m : kModes)
        if (word == m.Name) {
            sectorBytes = m.Bytes;
            return m.Mode;
        }
    if (word == "MODE2_RAW") {
        sectorBytes = 2352;
        return ETrackMode::Mode2Raw;
    }
    Refuse(EImageError::UnknownTrackMode, line, word);
}

// Reads the table one statement at a time. The first word of each statement decides what follows
// it, and anything outside the grammar is refused at its line.
class TTocParser {
public:
    explicit TTocParser(std::string_view text) : m_lex(text) {}

    TTocTable Parse() {
        TTocTable table;
        // Statements before the first TRACK may only be disc-wide ones. After it, every statement
        // that is not TRACK, CATALOG or CD_TEXT applies to the last track.
        while (m_lex.Peek().Kind != ETokenKind::End) {
            const TToken t = m_lex.Take();
            if (t.Kind != ETokenKind::Word)
                Refuse(EImageError::UnexpectedWord, t.Line, t.Text);
            // Disc-type words change nothing of the layout.
            if (t.Text == "CD_DA" || t.Text == "CD_ROM" || t.Text == "CD_ROM_XA" ||
                t.Text == "CD_I")
                continue;
            if (t.Text == "CATALOG") {
                const TToken v = Expect(ETokenKind::String, "CATALOG \"...\"");
                table.Extras.Catalog = v.Text;
                continue;
            }
            // A CD_TEXT block before any TRACK is the disc's; after one, it belongs to the last
            // track.
            if (t.Text == "CD_TEXT") {
                if (table.Tracks.empty())
                    CdText(table.Extras.Text);
                else
                    CdText(table.Tracks.back().Extras.Text);
                continue;
            }
            if (t.Text == "TRACK") {
                CheckTrackCount(table.Tracks.size(), t.Line);
                TTocTrack track;
                track.Line = t.Line;
                const TToken mode = Expect(ETokenKind::Word, "TRACK AUDIO");
                track.Mode = TocMode(mode.Text, mode.Line, track.SectorBytes);
                // A sub-channel mode may follow: its bytes follow each sector.
                if (m_lex.Peek().Kind == ETokenKind::Word &&
                    (m_lex.Peek().Text == "RW" || m_lex.Peek().Text == "RW_RAW")) {
                    m_lex.Take();
                    track.SectorBytes += 96;
                }
                // Tracks are numbered by position from 1, since the table gives no numbers of its
                // own.
                track.Extras.Number = static_cast<int>(table.Tracks.size()) + 1;
                table.Tracks.push_back(std::move(track));
                continue;
            }
            if (table.Tracks.empty())
                Refuse(EImageError::UnknownCommand, t.Line, t.Text);
            TrackStatement(t, table.Tracks.back());
        }
        if (table.Tracks.empty())
            Refuse(EImageError::NoTracks, 0);
        return table;
    }

private:
    // Takes the next token whatever its kind. A wrong kind is refused, with `what` as the expected
    // form.
    TToken Expect(ETokenKind kind, const char* what) {
        TToken t = m_lex.Take();
        if (t.Kind != kind)
            Refuse(EImageError::BadLine, t.Line, what);
        return t;
    }

    // A length or position: an MSF time or a count of samples.
    bool Samples(std::int64_t& samples) {
        // Consumes a token only when it is a time or a number. A time in frames becomes samples,
        // so 00:02:00 is 150 frames' worth of samples, while a plain number is already samples.
        const ETokenKind kind = m_lex.Peek().Kind;
        if (kind == ETokenKind::Msf) {
            samples = m_lex.Take().Value * kImageSamplesPerSector;
            return true;
        }
        if (kind == ETokenKind::Number) {
            samples = m_lex.Take().Value;
            return true;
        }
        return false;
    }

    void TrackStatement(const TToken& t, TTocTrack& track) {
        const std::string& w = t.Text;
        // NO COPY and NO PRE_EMPHASIS clear the marks that the bare words set.
        if (w == "NO") {
            const TToken what = Expect(ETokenKind::Word, "NO COPY|PRE_EMPHASIS");
            if (what.Text == "COPY")
                track.Extras.CopyPermitted = false;
            else if (what.Text == "PRE_EMPHASIS")
                track.Extras.PreEmphasis = false;
            else
                Refuse(EImageError::UnknownCommand, what.Line, what.Text);
        } else if (w == "COPY") {
            track.Extras.CopyPermitted = true;
        } else if (w == "PRE_EMPHASIS") {
            track.Extras.PreEmphasis = true;
        } else if (w == "TWO_CHANNEL_AUDIO") {
            track.Extras.FourChannel = false;
        } else if (w == "FOUR_CHANNEL_AUDIO") {
            track.Extras.FourChannel = true;
        } else if (w == "ISRC") {
            track.Extras.Isrc = Expect(ETokenKind::String, "ISRC \"...\"").Text;
        } else if (w == "CD_TEXT") {
            CdText(track.Extras.Text);
        } else if (w == "SWAP") {
            track.SwapAll = true;
        } else if (w == "PREGAP") {
            if (!track.Items.empty())
                Refuse(EImageError::BadLine, t.Line, "PREGAP");
            const TToken len = Expect(ETokenKind::Msf, "PREGAP mm:ss:ff");
            TTocItem silence;
            silence.Kind = TTocItem::Silence;
            silence.Length = len.Value * kImageSamplesPerSector;
            silence.Line = t.Line;
            track.Items.push_back(silence);
            TTocItem start;
            start.Kind = TTocItem::Start;
            start.Length = silence.Length;
            start.Line = t.Line;
            track.Items.push_back(start);
        } else if (w == "START") {
            TTocItem start;
            start.Kind = TTocItem::Start;
            start.Line = t.Line;
            start.Length = -1;
            std::int64_t at = 0;
            if (m_lex.Peek().Kind == ETokenKind::Msf && Samples(at))
                start.Length = at;
            track.Items.push_back(start);
        } else if (w == "INDEX") {
            TTocItem index;
            index.Kind = TTocItem::Index;
            index.Line = t.Line;
            // INDEX positions are counted from INDEX 01 and resolved in LayOutToc.
            if (!Samples(index.Length))
                Refuse(EImageError::BadLine, t.Line, "INDEX mm:ss:ff");
            track.Items.push_back(index);
        } else if (w == "SILENCE" || w == "PAUSE" || w == "ZERO") {
            if (w == "ZERO") {
                // ZERO [data mode] [sub-channel mode] length
                while (m_lex.Peek().Kind == ETokenKind::Word)
                    m_lex.Take();
            }
            TTocItem silence;
            silence.Kind = TTocItem::Silence;
            silence.Line = t.Line;
            if (!Samples(silence.Length))
                Refuse(EImageError::BadLine, t.Line, (w + " mm:ss:ff").c_str());
            track.Items.push_back(silence);
        } else if (w == "FILE" || w == "AUDIOFILE" || w == "DATAFILE" || w == "FIFO") {
            if (w == "FIFO")
                Refuse(EImageError::UnknownCommand, t.Line, w);
            TTocItem item;
            item.Kind = TTocItem::File;
            item.Line = t.Line;
            const TToken name = Expect(ETokenKind::String, "FILE \"...\"");
            item.Ref.Name = name.Text;
            item.Ref.Line = t.Line;
            // The request follows the track's mode, not the statement's word, so FILE and
            // AUDIOFILE read alike.
            const bool audio = IsAudioMode(track.Mode);
            item.Ref.Request = audio ? EFileRequest::Audio : EFileRequest::Data;
            // The parts come in this order: SWAP, then #offset, then start, then length.
            if (m_lex.Peek().Kind == ETokenKind::Word && m_lex.Peek().Text == "SWAP") {
                m_lex.Take();
                item.Swap = true;
            }
            if (m_lex.Peek().Kind == ETokenKind::Offset)
                item.Offset = m_lex.Take().Value;
            // Every statement but DATAFILE needs a start position.
            if (w != "DATAFILE") {
                if (!Samples(item.From))
                    Refuse(EImageError::BadLine, t.Line, "FILE \"...\" start [length]");
            }
            std::int64_t length = 0;
            // Without a length, Length stays -1, meaning to the file's end.
            if (Samples(length))
                item.Length = length;
            track.Items.push_back(item);
        } else {
            Refuse(EImageError::UnknownCommand, t.Line, w);
        }
    }

    // CD_TEXT { LANGUAGE_MAP { ... } LANGUAGE n { KEY "value" KEY { bytes } ... } }
    void CdText(TCdText& text) {
        // The LANGUAGE_MAP is skipped and each LANGUAGE block is read, but values reach `text`
        // from only the languages chosen below.
        Expect(ETokenKind::Open, "CD_TEXT {");
        bool taken = false;
        while (true) {
            const TToken t = m_lex.Take();
            if (t.Kind == ETokenKind::Close)
                return;
            if (t.Kind == ETokenKind::End)
                Refuse(EImageError::BadLine, t.Line, "}");
            if (t.Kind == ETokenKind::Word && t.Text == "LANGUAGE_MAP") {
                SkipBlock();
                continue;
            }
            if (t.Kind == ETokenKind::Word && t.Text == "LANGUAGE") {
                const TToken n = Expect(ETokenKind::Number, "LANGUAGE n {");
                // Language 0 is the disc's first; another is taken only
                // when no earlier one was.
                const bool use = n.Value == 0 || !taken;
                // Example: LANGUAGE 1 then LANGUAGE 2 fills from 1 only. LANGUAGE 1 then LANGUAGE
                // 0 fills from 1, and then 0 overwrites the keys it gives.
                Language(use ? &text : nullptr);
                taken = taken || use;
                continue;
            }
            Refuse(EImageError::BadLine, t.Line, "LANGUAGE n { ... }");
        }
    }

    void Language(TCdText* text) {
        // Reads KEY value pairs up to the closing brace. With a null `text` everything is read and
        // dropped. Only TITLE, PERFORMER and SONGWRITER are kept, and a KEY { bytes } value is
        // skipped.
        Expect(ETokenKind::Open, "LANGUAGE n {");
        while (true) {
            const TToken key = m_lex.Take();
            if (key.Kind == ETokenKind::Close)
                return;
            if (key.Kind != ETokenKind::Word)
                Refuse(EImageError::BadLine, key.Line, "TITLE \"...\"");
            if (m_lex.Peek().Kind == ETokenKind::Open) {
                SkipBlock();
                continue;
            }
            // The lexer cut the string, but conversion from Windows-1252 can lengthen it, so the
            // converted text is cut again.
            const TToken value = Expect(ETokenKind::String, "TITLE \"...\"");
            // Tables write letters outside ASCII as octal escapes of their
            // Latin-1 bytes: text that is no UTF-8 is read as Windows-1252.
            if (text &&
                (key.Text == "TITLE" || key.Text == "PERFORMER" || key.Text == "SONGWRITER"))
                SetText(*text, key.Text,
                        ValidUtf8(value.Text) ? value.Text : Cut(cp1252::ToUtf8(value.Text)));
        }
    }

    // A block of braces, with what it holds, nested to a bound.
    void SkipBlock() {
        // Consumes tokens up to the brace that matches the opening one. More than 16 levels is
        // refused, and an unclosed block is refused at its opening line.
        const TToken open = Expect(ETokenKind::Open, "{");
        int depth = 1;
        while (depth > 0) {
            const TToken t = m_lex.Take();
            if (t.Kind == ETokenKind::End)
                Refuse(EImageError::BadLine, open.Line, "}");
            if (t.Kind == ETokenKind::Open && ++depth > 16)
                Refuse(EImageError::BadLine, t.Line, "{");
            if (t.Kind == ETokenKind::Close)
                --depth;
        }
    }

    TTocLexer m_lex;
};

// Where each track of a cdrdao table lies: the tracks follow one another,
// each made of its items in order; START marks its INDEX 01 within it.
TDiscImage LayOutToc(const TTocTable& table, const TImageProbe& probe) {
    // Tracks are placed in table order with nothing between them. Within a track, each item either
    // adds spans or marks a position: START gives INDEX 01, and INDEX items give later indexes
    // relative to it.
    TDiscImage disc;
    // Each distinct name and request is probed when its first FILE item is reached.
    TFiles files(probe, disc.Files);
    TSpanWriter out(disc.Spans);
    disc.Extras = table.Extras;
    for (const TTocTrack& src : table.Tracks) {
        const bool audio = IsAudioMode(src.Mode);
        // Where the track's first item goes. It is on a whole sector, since the track before was
        // padded, and it becomes the track's INDEX 00.
        const std::int64_t begin = out.Position();
        std::int64_t start = -1;
        std::vector<std::int64_t> indexes;
        for (const TTocItem& item : src.Items) {
            switch (item.Kind) {
            case TTocItem::Silence:
                // Silence is bounded by kMaxSamples. In a data track it is rounded up to whole
                // sectors, so one sample of silence becomes a full sector.
                if (item.Length < 0 || item.Length > kMaxSamples)
                    Refuse(EImageError::BadLine, item.Line, "SILENCE");
                out.Silence(audio ? item.Length
                                  : (item.Length + kImageSamplesPerSector - 1) /
                                        kImageSamplesPerSector * kImageSamplesPerSector,
                            audio);
                break;
            case TTocItem::Start:
                // Only one START is allowed per track, and its position may not lie beyond what
                // the items before it have written.
                if (start >= 0)
                    Refuse(EImageError::BadLine, item.Line, "START");
                start = item.Length >= 0 ? begin + item.Length : out.Position();
                if (start > out.Position())
                    Refuse(EImageError::IndexOrder, item.Line, {}, 1);
                break;
            case TTocItem::Index:
                // Kept relative to INDEX 01 and resolved once INDEX 01 is known.
                indexes.push_back(item.Length);
                break;
            case TTocItem::File: {
                const int file = files.Get(item.Ref);
                const TImageFileInfo& info = files.Info(file);
                const std::int64_t base = item.Offset;
                if (audio) {
                    // Sectors that carry their sub-channel after the samples
                    // (RW, RW_RAW) are walked sector by sector, from a whole
                    // sector.
                    const int stride = src.SectorBytes;
                    if (stride != kImageSectorBytes && item.From % kImageSamplesPerSector != 0)
                        Refuse(EImageError::BadLine, item.Line, "FILE \"...\" mm:ss:ff");
                    // The byte of the first sample is the offset, plus whole sectors at the file's
                    // stride, plus four bytes a sample. Example: From of three sectors plus 10
                    // samples gives offset + 3 * stride + 40.
                    const std::int64_t from = base +
                                              item.From / kImageSamplesPerSector * stride +
                                              item.From % kImageSamplesPerSector * 4;
                    if (from > info.DataBytes)
                        Refuse(EImageError::FileTooShort, item.Line, item.Ref.Name);
                    // Samples the file holds from that byte on. Without a length the item takes
                    // them all, and a longer length is refused.
                    const std::int64_t held = SamplesIn(info.DataBytes - from, stride, true);
                    std::int64_t samples = item.Length >= 0 ? item.Length : held;
                    if (samples > held)
                        Refuse(EImageError::FileTooShort, item.Line, item.Ref.Name);
                    // The item's SWAP and the track's SWAP cancel out when both are given.
                    const bool swap = item.Swap != src.SwapAll;
                    out.File(file, from, samples, stride, true, swap);
                } else {
                    // A data item reads from its #offset to the file's end, or for its length,
                    // rounded up to whole sectors either way. A start position given on the line
                    // plays no part here.
                    if (base > info.DataBytes)
                        Refuse(EImageError::FileTooShort, item.Line, item.Ref.Name);
                    std::int64_t sectors =
                        (info.DataBytes - base + src.SectorBytes - 1) / src.SectorBytes;
                    if (item.Length >= 0)
                        sectors =
                            (item.Length + kImageSamplesPerSector - 1) / kImageSamplesPerSector;
                    out.File(file, base, sectors * kImageSamplesPerSector, src.SectorBytes, false,
                             false);
                }
                break;
            }
            }
        }
        // A track ends on a whole sector.
        out.PadToSector(audio);
        // Without START, INDEX 01 is the track's first sector.
        if (start < 0)
            start = begin;
        // A START inside a sector moves up to the next boundary, so half a sector past the start
        // of sector 20 becomes sector 21.
        if (start % kImageSamplesPerSector != 0)
            start += kImageSamplesPerSector - start % kImageSamplesPerSector;
        TImageTrack track;
        track.Number = static_cast<int>(disc.Tracks.size()) + 1;
        track.Mode = src.Mode;
        track.Start = SectorOf(start);
        TTrackExtras extras = src.Extras;
        extras.Number = track.Number;
        // INDEX 00 is the track's first sector, before any PREGAP or START offset.
        extras.Index00 = SectorOf(begin);
        // Each INDEX is counted from INDEX 01 and must lie before the track's end. With INDEX 01
        // at sector 100, INDEX 00:01:00 lands at sector 175.
        for (const std::int64_t at : indexes) {
            const std::int64_t sample = start + at;
            if (sample >= out.Position())
                Refuse(EImageError::IndexOrder, src.Line, {}, 2);
            extras.Indexes.push_back(SectorOf(sample));
        }
        // A track of no length has no place on a disc.
        if (out.Position() <= start)
            Refuse(EImageError::NoIndex01, src.Line, {}, track.Number);
        disc.Tracks.push_back(track);
        disc.Extras.Tracks.push_back(std::move(extras));
    }
    // The lead-out is the first sector after the last track.
    disc.LeadOut = SectorOf(out.Position());
    return disc;
}

// The size limit is checked before any decoding; then the text is made UTF-8 and parsed. Only
// TRefusal is caught, which empties the disc and sets the error; any other exception leaves this
// function.
template <typename Parse> TImageResult Guarded(std::string_view bytes, Parse&& parse) {
    TImageResult result;
    if (bytes.size() > kMaxSheetBytes) {
        result.Error.Code = EImageError::SheetTooLarge;
        result.Error.Number = static_cast<long long>(kMaxSheetBytes);
        return result;
    }
    try {
        const std::string text = SheetTextAsUtf8(bytes);
        result.Disc = parse(text);
    } catch (const TRefusal& refusal) {
        result.Disc.reset();
        result.Error = refusal.Error;
    }
    return result;
}

} // namespace

// The usual sector size of each mode. A sheet may name a different size for the same mode, such as
// CDI/2352 or a TOC MODE0 track of 2336 bytes. A value outside the enumeration gets 2352.
int SectorBytesOf(ETrackMode mode) {
    switch (mode) {
    case ETrackMode::Audio:
    case ETrackMode::Mode1Raw:
    case ETrackMode::Mode2Raw:
        return 2352;
    case ETrackMode::Cdg:
        return 2448;
    case ETrackMode::Mode1:
    case ETrackMode::Mode2Form1:
        return 2048;
    case ETrackMode::Mode2Form2:
        return 2324;
    case ETrackMode::Mode2:
    case ETrackMode::Cdi:
        return 2336;
    }
    return 2352;
}

// The CUE word for a mode and size, the reverse of CueMode's table: Mode2Form1 with 2048 gives
// MODE2/2048. A track read from MODE0/2352 comes back as MODE1/2352.
std::string CueModeName(ETrackMode mode, int sectorBytes) {
    switch (mode) {
    case ETrackMode::Audio:
        return "AUDIO";
    case ETrackMode::Cdg:
        return "CDG";
    case ETrackMode::Mode1:
    case ETrackMode::Mode1Raw:
        return "MODE1/" + std::to_string(sectorBytes);
    case ETrackMode::Cdi:
        return "CDI/" + std::to_string(sectorBytes);
    default:
        return "MODE2/" + std::to_string(sectorBytes);
    }
}

// A UTF-8 byte-order mark is dropped. A UTF-16 mark of either order sends the rest through
// Utf16ToUtf8 and returns at once, without the NUL and validity steps below. Text without a mark
// is kept if it is valid UTF-8 and otherwise read as Windows-1252.
std::string SheetTextAsUtf8(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
        return Utf16ToUtf8(bytes.substr(2), false);
    else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
        return Utf16ToUtf8(bytes.substr(2), true);
    // NUL bytes have no place in a sheet; they end no line either.
    std::string text(bytes);
    std::replace(text.begin(), text.end(), '\0', ' ');
    return ValidUtf8(text) ? text : cp1252::ToUtf8(text);
}

// Checks the extension after the last dot, in any case. "disc.cue" and "DISC.TOC" match, while
// "disc.cue.bak" and a name with no dot do not.
bool IsSheetName(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string ext = Upper(path.substr(dot + 1));
    return ext == "CUE" || ext == "TOC";
}

// Parses and lays out a CUE sheet in one call. `probe` is called during layout, once for each
// distinct file and request, in the order the layout reaches them.
TImageResult ParseCueSheet(std::string_view bytes, const TImageProbe& probe) {
    return Guarded(bytes,
                   [&](const std::string& text) { return LayOutCue(ParseCueText(text), probe); });
}

// Parses and lays out a cdrdao table in one call. `probe` is called once for each distinct file
// and request, in the order the FILE items appear.
TImageResult ParseTocTable(std::string_view bytes, const TImageProbe& probe) {
    return Guarded(
        bytes, [&](const std::string& text) { return LayOutToc(TTocParser(text).Parse(), probe); });
}
