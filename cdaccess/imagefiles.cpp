/*
 * Finds the files that a .cue or .toc sheet names, describes each one as WAVE, FLAC or raw bytes,
 * and reads the disc's sectors from those files. OpenDiscImage reads the sheet and passes the
 * parser a probe that joins FindSheetFile and ProbeImageFile. The parsed TDiscImage goes to
 * TImageReader, which opens one source per file the first time it is used: raw files through pread
 * and FLAC files through a seeking decoder. TImageReader::Read turns a sector range into sample
 * positions and walks the disc's spans that overlap it. It swaps byte order where needed so that
 * every sample comes out 16-bit little-endian.
 */
#include "cdaccess/imagefiles.h"

#include "media/mediaerror.h"
#include "media/mediastream.h"
#include "media/wavefile.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The only sample rate that WAVE and FLAC probes accept; files at any other rate are refused as
// not CD audio.
constexpr std::uint32_t kCdRate = 44100;

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// `relative` below `folder`, each part matched without regard to case when
// the exact name is not there.
std::string MatchIgnoringCase(const fs::path& folder, const fs::path& relative) {
    // Each part is first tried by its exact name. The folder is scanned for a case-blind match
    // only when that name is missing, and the first hit is taken. The result is empty unless the
    // final path is a regular file.
    fs::path at = folder;
    for (const fs::path& part : relative) {
        const std::string name = part.string();
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            at = at / part;
            continue;
        }
        std::error_code ec;
        if (fs::exists(at / part, ec)) {
            at = at / part;
            continue;
        }
        const std::string wanted = Lower(name);
        fs::path found;
        // A bounded look: folders of many thousand entries are no album's.
        int seen = 0;
        // The scan stops on a directory error, whether from opening the folder or from stepping
        // through it, or after 100000 entries; either way the part counts as not found.
        for (fs::directory_iterator it(at, ec), end; !ec && it != end && seen < 100000;
             it.increment(ec), ++seen) {
            if (Lower(it->path().filename().string()) == wanted) {
                found = it->path();
                break;
            }
        }
        if (found.empty())
            return {};
        at = found;
    }
    return IsFile(at) ? at.string() : std::string();
}

// The next sectors of a raw or WAVE file, by position.
class TFd {
public:
    TFd() = default;
    explicit TFd(int fd) : m_fd(fd) {}
    ~TFd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The moved-from object is left holding -1, so only one owner ever closes the descriptor.
    TFd(TFd&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    TFd& operator=(TFd&&) = delete;
    TFd(const TFd&) = delete;
    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Names a file's format from its first bytes, for the detail of a refusal when WAVE was asked for.
// The lambda compares a magic string at a byte offset only when n covers it. An MP3 frame is
// recognised by 0xFF followed by a byte whose top three bits are set. Unknown formats give an
// empty name.
const char* FormatOf(const std::uint8_t* b, std::size_t n) {
    const auto is = [&](const char* magic, std::size_t at = 0) {
        const std::size_t len = std::strlen(magic);
        return n >= at + len && std::memcmp(b + at, magic, len) == 0;
    };
    if (is("ID3") || (n >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0))
        return "MP3";
    if (is("OggS"))
        return "Ogg";
    if (is("MAC "))
        return "Monkey's Audio";
    if (is("wvpk"))
        return "WavPack";
    if (is("TTA1"))
        return "TTA";
    if (is("FORM") && (is("AIFF", 8) || is("AIFC", 8)))
        return "AIFF";
    if (is("ftyp", 4))
        return "MP4";
    if (is("\x30\x26\xB2\x75"))
        return "WMA";
    return "";
}

// What a WAVE or FLAC file holds that is not CD audio ("48000 Hz, 24 bit").
std::string NotCdAudio(std::uint32_t rate, unsigned bits, unsigned channels) {
    std::string what;
    // Joins the parts with ", ". For example, 22050 Hz, 16 bit and one channel give "22050 Hz,
    // mono".
    const auto add = [&](const std::string& part) { what += (what.empty() ? "" : ", ") + part; };
    if (rate != kCdRate)
        add(std::to_string(rate) + " Hz");
    if (bits != 16)
        add(std::to_string(bits) + " bit");
    if (channels != 2)
        add(channels == 1 ? std::string("mono") : std::to_string(channels) + " ch");
    return what;
}

TImageError Error(EImageError code, std::string detail = {}, long long number = 0) {
    TImageError e;
    e.Code = code;
    e.Detail = std::move(detail);
    e.Number = number;
    return e;
}

TImageError ProbeWave(const std::string& path, TImageFileInfo& info) {
    try {
        TFileStream stream(path, TFileStream::TMode::Read);
        const TWaveLayout layout = ReadWaveLayout(stream);
        if (!layout.IsWave || !layout.Complete)
            return Error(EImageError::FileNoData);
        if (layout.FormatTag != 1)
            return Error(
                EImageError::FileNotPcm, "0x" + [&] {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "%04X", layout.FormatTag);
                    return std::string(hex);
                }());
        // BlockAlign must be 4 bytes per frame as well, since the reader copies samples four bytes
        // at a time from DataOffset.
        if (layout.SampleRate != kCdRate || layout.BitsPerSample != 16 || layout.Channels != 2 ||
            layout.BlockAlign != 4) {
            return Error(EImageError::FileNotCdAudio,
                         NotCdAudio(layout.SampleRate, layout.BitsPerSample, layout.Channels), 0);
        }
        info.Data = EImageData::Wave;
        info.DataOffset = layout.DataOffset;
        // Whole samples only.
        info.DataBytes = layout.DataSize / 4 * 4;
        return {};
    } catch (const EMediaError&) {
        // The stream error may leave errno at 0, in which case EIO is reported instead.
        return Error(EImageError::FileUnreadable, {}, errno ? errno : EIO);
    }
}

TImageError ProbeFlac(const std::string& path, TImageFileInfo& info) {
    // Only the STREAMINFO block is read here; nothing is decoded until TFlacSource reads the file.
    FLAC__StreamMetadata streamInfo;
    if (!FLAC__metadata_get_streaminfo(path.c_str(), &streamInfo))
        return Error(EImageError::FileNoData);
    const FLAC__StreamMetadata_StreamInfo& si = streamInfo.data.stream_info;
    if (si.sample_rate != kCdRate || si.bits_per_sample != 16 || si.channels != 2) {
        return Error(EImageError::FileNotCdAudio,
                     NotCdAudio(si.sample_rate, si.bits_per_sample, si.channels), 1);
    }
    // A total of 0 samples would give a file no length, so it is refused as holding no data.
    if (si.total_samples == 0)
        return Error(EImageError::FileNoData);
    info.Data = EImageData::Flac;
    info.DataOffset = 0;
    // Four bytes per sample frame, two channels of 16 bits, the same layout the decoder writes
    // into its buffer.
    info.DataBytes = static_cast<std::int64_t>(si.total_samples) * 4;
    return {};
}

} // namespace

std::string FindSheetFile(const std::string& sheetFolder, std::string_view name) {
    std::string written(name);
    // Separators are unified before anything else, so "sub\a.wav" is looked up as "sub/a.wav".
    std::replace(written.begin(), written.end(), '\\', '/');
    if (written.empty())
        return {};
    // A sheet path with no folder part leaves the folder empty, and that means the current folder.
    const fs::path folder = sheetFolder.empty() ? fs::path(".") : fs::path(sheetFolder);
    const bool driveLetter = written.size() >= 2 &&
                             std::isalpha(static_cast<unsigned char>(written[0])) &&
                             written[1] == ':';
    // An absolute path is taken only as it stands, with no case-blind search; if it is not a file,
    // the result is empty.
    if (!driveLetter && written.front() == '/') {
        if (IsFile(written))
            return written;
    } else if (!driveLetter) {
        if (const fs::path p = folder / written; IsFile(p))
            return p.string();
        if (std::string found = MatchIgnoringCase(folder, written); !found.empty())
            return found;
        return {};
    }
    // A path of another machine: the file by its own name beside the sheet.
    const fs::path last = fs::path(written).filename();
    if (last.empty())
        return {};
    return MatchIgnoringCase(folder, last);
}

TImageError ProbeImageFile(const std::string& path, EFileRequest request, TImageFileInfo& info) {
    info = TImageFileInfo{};
    info.Path = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return Error(errno == ENOENT ? EImageError::FileMissing : EImageError::FileUnreadable, {},
                     errno);
    if (!S_ISREG(st.st_mode))
        return Error(EImageError::FileUnreadable, {}, EISDIR);
    // The descriptor is closed when fd goes out of scope on every return path.
    const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return Error(EImageError::FileUnreadable, {}, errno);
    std::array<std::uint8_t, 16> head{};
    const ssize_t got = ::pread(fd.Get(), head.data(), head.size(), 0);
    // A failed or empty read leaves n at 0, so none of the magic checks below can match.
    const std::size_t n = got > 0 ? static_cast<std::size_t>(got) : 0;
    const bool riff =
        n >= 12 &&
        (std::memcmp(head.data(), "RIFF", 4) == 0 || std::memcmp(head.data(), "RF64", 4) == 0) &&
        std::memcmp(head.data() + 8, "WAVE", 4) == 0;
    bool flac = n >= 4 && std::memcmp(head.data(), "fLaC", 4) == 0;
    // A FLAC file some taggers put an ID3v2 tag in front of.
    if (!flac && n >= 10 && std::memcmp(head.data(), "ID3", 3) == 0) {
        // The ID3v2 size is four 7-bit bytes, plus the 10-byte header, plus a 10-byte footer when
        // flag 0x10 is set. Size bytes 00 00 02 01 give 2·128 + 1 = 257, so "fLaC" is looked for
        // at offset 267.
        const std::int64_t tag = 10 + (std::int64_t{head[6] & 0x7F} << 21) +
                                 (std::int64_t{head[7] & 0x7F} << 14) +
                                 (std::int64_t{head[8] & 0x7F} << 7) + (head[9] & 0x7F) +
                                 ((head[5] & 0x10) ? 10 : 0);
        std::array<std::uint8_t, 4> magic{};
        flac = tag + 4 <= st.st_size &&
               ::pread(fd.Get(), magic.data(), magic.size(), tag) == 4 &&
               std::memcmp(magic.data(), "fLaC", 4) == 0;
    }
    // Binary, Motorola and Data take the whole file as raw bytes, big-endian only for Motorola.
    // Audio probes a RIFF file as WAVE and otherwise takes raw big-endian bytes. Wave requires
    // RIFF or FLAC and names any other detected format in the refusal.
    switch (request) {
    case EFileRequest::Binary:
    case EFileRequest::Motorola:
    case EFileRequest::Data:
        info.Data = request == EFileRequest::Motorola ? EImageData::Big : EImageData::Little;
        info.DataBytes = st.st_size;
        return {};
    case EFileRequest::Audio:
        if (riff)
            return ProbeWave(path, info);
        info.Data = EImageData::Big;
        info.DataBytes = st.st_size;
        return {};
    case EFileRequest::Wave:
        if (riff)
            return ProbeWave(path, info);
        if (flac)
            return ProbeFlac(path, info);
        return Error(EImageError::FileFormat, FormatOf(head.data(), n));
    }
    // Reached only for a request value that none of the cases above lists.
    return Error(EImageError::FileFormat);
}

TImageResult OpenDiscImage(const std::string& path) {
    TImageResult result;
    struct stat st {};
    // When stat fails, st stays zeroed, so S_ISDIR is false and the errno from stat, or ENOENT, is
    // kept.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result.Error = Error(EImageError::SheetUnreadable, {}, errno ? errno : ENOENT);
        if (S_ISDIR(st.st_mode))
            result.Error.Number = EISDIR;
        return result;
    }
    // The size is checked before the buffer is allocated; the refusal carries the limit itself as
    // its number.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxSheetBytes) {
        result.Error =
            Error(EImageError::SheetTooLarge, {}, static_cast<long long>(kMaxSheetBytes));
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    // The whole sheet is read in one go into a buffer of exactly the size stat reported.
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        result.Error = Error(EImageError::SheetUnreadable, {}, errno ? errno : EIO);
        return result;
    }
    const std::string ext = Lower(fs::path(path).extension().string());
    // Only the extension decides the parser: .toc goes to ParseTocTable and .cue to ParseCueSheet,
    // compared case-blind.
    if (ext != ".cue" && ext != ".toc") {
        result.Error = Error(EImageError::NotASheet);
        return result;
    }
    const std::string folder = fs::path(path).parent_path().string();
    // Every name the parser asks for is resolved against the sheet's own folder. A name that
    // cannot be found gives FileMissing with no path or detail.
    const TImageProbe probe = [&folder](const std::string& name, EFileRequest request,
                                        TImageFileInfo& info) {
        const std::string found = FindSheetFile(folder, name);
        if (found.empty()) {
            TImageError e;
            e.Code = EImageError::FileMissing;
            return e;
        }
        return ProbeImageFile(found, request, info);
    };
    result = ext == ".toc" ? ParseTocTable(bytes, probe) : ParseCueSheet(bytes, probe);
    return result;
}

// ------------------------------------------------------------ the reader

class TImageReader::TSource {
public:
    // A file's data, addressed by byte offset from the start of its audio data rather than from
    // the start of the file.
    virtual ~TSource() = default;
    // `bytes` bytes of the file's data from `offset`; short only at its end
    // (the rest is left as it is). False with the cause on a read error.
    virtual bool Read(std::int64_t offset, std::uint8_t* out, std::size_t bytes,
                      std::string& error) = 0;
};

namespace {

// Opens its file once at construction. An open failure is kept and returned as the cause on every
// Read. Offsets are shifted by DataOffset and capped at DataBytes.
class TRawSource final : public TImageReader::TSource {
public:
    TRawSource(const TImageFileInfo& info)
        : m_info(info), m_fd(::open(info.Path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (!m_fd)
            m_openError = std::strerror(errno);
    }

    bool Read(std::int64_t offset, std::uint8_t* out, std::size_t bytes,
              std::string& error) override {
        if (!m_fd) {
            error = m_openError;
            return false;
        }
        // With DataBytes 1000, offset 900 and 400 bytes asked for, only 100 bytes are read, and
        // the other 300 in out are left untouched.
        const std::int64_t end =
            std::min<std::int64_t>(offset + static_cast<std::int64_t>(bytes), m_info.DataBytes);
        std::size_t done = 0;
        while (offset + static_cast<std::int64_t>(done) < end) {
            const ssize_t got =
                ::pread(m_fd.Get(), out + done, static_cast<std::size_t>(end - offset) - done,
                        m_info.DataOffset + offset + static_cast<std::int64_t>(done));
            // A read cut short by a signal is retried rather than reported as an error.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                error = std::strerror(errno);
                return false;
            }
            if (got == 0)
                break; // the file shrank: what is missing stays silence
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    TImageFileInfo m_info;
    TFd m_fd;
    std::string m_openError;
};

// Decodes a FLAC file one frame at a time into m_buffer, which holds a single run of samples
// starting at m_bufferStart. A read that continues right where the buffer ends keeps decoding; a
// read anywhere else seeks first.
class TFlacSource final : public TImageReader::TSource {
public:
    explicit TFlacSource(const TImageFileInfo& info)
        : m_info(info), m_decoder(FLAC__stream_decoder_new()) {
        if (m_decoder && FLAC__stream_decoder_init_file(
                             m_decoder, info.Path.c_str(), &TFlacSource::Write, nullptr,
                             &TFlacSource::Failed, this) == FLAC__STREAM_DECODER_INIT_STATUS_OK)
            m_ready = true;
    }
    ~TFlacSource() override {
        if (m_decoder) {
            FLAC__stream_decoder_finish(m_decoder);
            FLAC__stream_decoder_delete(m_decoder);
        }
    }
    TFlacSource(const TFlacSource&) = delete;
    TFlacSource& operator=(const TFlacSource&) = delete;

    bool Read(std::int64_t offset, std::uint8_t* out, std::size_t bytes,
              std::string& error) override {
        if (!m_ready) {
            error = "FLAC";
            return false;
        }
        // Byte offsets and counts are turned into stereo sample frames of 4 bytes each.
        std::int64_t sample = offset / 4;
        const std::int64_t total = m_info.DataBytes / 4;
        std::size_t done = 0;
        const std::size_t wanted = bytes / 4;
        while (done < wanted && sample < total) {
            // What the decoder has in hand, else a seek to the sample.
            if (sample < m_bufferStart || sample >= m_bufferStart + Buffered()) {
                // With a buffer starting at sample 4096 and holding 4608 samples, a read at sample
                // 8704 goes on decoding, while a read at sample 100 seeks.
                if (sample != m_bufferStart + Buffered()) {
                    m_buffer.clear();
                    m_bufferStart = sample;
                    m_failed = false;
                    if (!FLAC__stream_decoder_seek_absolute(m_decoder,
                                                            static_cast<FLAC__uint64>(sample))) {
                        // After a failed seek the decoder is flushed so that a later Read can use
                        // it again.
                        FLAC__stream_decoder_flush(m_decoder);
                        error = "FLAC";
                        return false;
                    }
                } else {
                    // Go on from the end of the buffer.
                    m_bufferStart += Buffered();
                    m_buffer.clear();
                }
                // Frames are decoded until at least one sample has arrived. A decoder error or a
                // rejected frame, flagged by the callbacks through m_failed, ends the read.
                while (Buffered() == 0) {
                    if (!FLAC__stream_decoder_process_single(m_decoder) || m_failed) {
                        error = "FLAC";
                        return false;
                    }
                    if (FLAC__stream_decoder_get_state(m_decoder) ==
                            FLAC__STREAM_DECODER_END_OF_STREAM &&
                        Buffered() == 0)
                        return true; // shorter than it said: the rest is silence
                }
            }
            // at is the sample's index in the buffer, and take is bounded both by what the buffer
            // still holds and by what the caller still wants.
            const std::int64_t at = sample - m_bufferStart;
            const std::size_t take = static_cast<std::size_t>(
                std::min<std::int64_t>(Buffered() - at, static_cast<std::int64_t>(wanted - done)));
            std::memcpy(out + done * 4, m_buffer.data() + at * 4, take * 4);
            done += take;
            sample += static_cast<std::int64_t>(take);
        }
        return true;
    }

private:
    std::int64_t Buffered() const { return static_cast<std::int64_t>(m_buffer.size() / 4); }

    // Called by the decoder for each frame it decodes. It appends the frame as interleaved 16-bit
    // little-endian left and right samples, and aborts on any frame that is not 16-bit stereo.
    static FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*,
                                                const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* self) {
        auto* source = static_cast<TFlacSource*>(self);
        if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
            source->m_failed = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const unsigned n = frame->header.blocksize;
        const std::size_t at = source->m_buffer.size();
        source->m_buffer.resize(at + std::size_t{n} * 4);
        std::uint8_t* p = source->m_buffer.data() + at;
        for (unsigned i = 0; i < n; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                // Converting through int16 and then uint16 keeps the two's-complement bits, so -2
                // becomes 0xFFFE and is stored as FE FF.
                const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(buffer[ch][i]));
                *p++ = static_cast<std::uint8_t>(v);
                *p++ = static_cast<std::uint8_t>(v >> 8);
            }
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    // Marks the decoder error so that Read, which checks m_failed after each decoded frame, gives
    // up.
    static void Failed(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self) {
        static_cast<TFlacSource*>(self)->m_failed = true;
    }

    TImageFileInfo m_info;
    FLAC__StreamDecoder* m_decoder = nullptr;
    bool m_ready = false;
    bool m_failed = false;
    std::vector<std::uint8_t> m_buffer; // decoded samples, little-endian
    std::int64_t m_bufferStart = 0;     // the sample the buffer starts with
};

} // namespace

TImageReader::TImageReader(TDiscImage disc) : m_disc(std::move(disc)) {
    // One empty slot per file; each source is opened only when a span of that file is first read.
    m_sources.resize(m_disc.Files.size());
}

TImageReader::~TImageReader() = default;

// A FLAC file gets a decoder and every other file a raw reader. The source is kept afterwards, so
// a decoder's position carries over from one Read to the next.
TImageReader::TSource& TImageReader::Source(int file) {
    auto& source = m_sources[static_cast<std::size_t>(file)];
    if (!source) {
        const TImageFileInfo& info = m_disc.Files[static_cast<std::size_t>(file)].Info;
        if (info.Data == EImageData::Flac)
            source = std::make_unique<TFlacSource>(info);
        else
            source = std::make_unique<TRawSource>(info);
    }
    return *source;
}

bool TImageReader::Read(std::int32_t first, std::int32_t count, std::uint8_t* out, long& unheld,
                        std::string& error) {
    if (count <= 0)
        return true;
    // Zero-filling first makes gaps, data tracks, spans with no file and files shorter than they
    // claim read as silence.
    std::memset(out, 0, static_cast<std::size_t>(count) * kImageSectorBytes);
    const std::int64_t from = std::int64_t{first} * kImageSamplesPerSector;
    const std::int64_t to = from + std::int64_t{count} * kImageSamplesPerSector;
    // Sectors past the disc's end hold nothing to read.
    const std::int64_t end = std::int64_t{m_disc.LeadOut} * kImageSamplesPerSector;
    if (to > end) {
        // Counts whole sectors past the lead-out, rounded up. With the lead-out at 1000 and
        // sectors 990 to 1053 asked for, 54 are counted.
        const std::int64_t past =
            (to - std::max(from, end) + kImageSamplesPerSector - 1) / kImageSamplesPerSector;
        unheld += static_cast<long>(past);
    }
    // The first span that ends after `from`.
    const auto& spans = m_disc.Spans;
    // Finds the first span that ends after from, which relies on spans being sorted by start. With
    // spans [0,1000) and [1000,5000), a from of 1000 lands on the second.
    auto it = std::upper_bound(
        spans.begin(), spans.end(), from,
        [](std::int64_t at, const TImageSpan& s) { return at < s.Start + s.Samples; });
    for (; it != spans.end() && it->Start < to; ++it) {
        const TImageSpan& span = *it;
        // Spans with no file and non-audio spans are skipped, so their samples stay zero.
        if (span.File < 0 || !span.Audio)
            continue;
        const std::int64_t a = std::max(from, span.Start);
        const std::int64_t b = std::min(to, span.Start + span.Samples);
        std::uint8_t* dest = out + (a - from) * 4;
        TSource& source = Source(span.File);
        const EImageData kind = m_disc.Files[static_cast<std::size_t>(span.File)].Info.Data;
        // Decoded FLAC samples carry no sector padding, so FLAC is always read in one piece
        // whatever the span's SectorBytes.
        if (span.SectorBytes == kImageSectorBytes || kind == EImageData::Flac) {
            // The span's samples lie one after the other in the file.
            const std::int64_t offset = span.Offset + (a - span.Start) * 4;
            if (!source.Read(offset, dest, static_cast<std::size_t>(b - a) * 4, error))
                return false;
        } else {
            // Sectors with more than their samples (CDG): sector by sector.
            std::int64_t k = a - span.Start;
            while (span.Start + k < b) {
                const std::int64_t sector = k / kImageSamplesPerSector;
                const std::int64_t within = k % kImageSamplesPerSector;
                const std::int64_t n =
                    std::min(kImageSamplesPerSector - within, b - span.Start - k);
                const std::int64_t offset = span.Offset + sector * span.SectorBytes + within * 4;
                if (!source.Read(offset, out + (span.Start + k - from) * 4,
                                 static_cast<std::size_t>(n) * 4, error))
                    return false;
                k += n;
            }
        }
        // A big-endian file is swapped unless the span asks for a swap, and a little-endian one
        // only when it does. There are two 16-bit values to swap per stereo sample.
        if ((kind == EImageData::Big) != span.Swap) {
            for (std::int64_t i = 0; i < (b - a) * 2; ++i)
                std::swap(dest[2 * i], dest[2 * i + 1]);
        }
    }
    return true;
}
