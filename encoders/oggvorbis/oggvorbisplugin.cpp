// libOggVorbis.so: the Ogg Vorbis encoder plug-in the ripper loads for each
// track. Its one entry point, convert, reads a 16-bit PCM WAV file, encodes
// it with libvorbisenc at an average bit rate, writes the tag side file's
// values as Vorbis comments and reports its progress; a non-zero answer of
// the progress callback stops it (the caller cancels). The Ogg file has the
// sample rate the caller asks for: a WAV at another rate is resampled
// (libsamplerate) as it is read. The Ogg file appears only when it is
// complete (a temporary file renamed over the name).
#include "encoders/tagsidefile.h"
#include "encoders/tempnames.h"
#include "media/mediaerror.h"
#include "media/wavefile.h"

#include <samplerate.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The results of convert.
enum TResult : int {
    kOk = 0,
    kCannotReadInput = 1,
    kUnsupportedInput = 2,
    kCannotWriteOutput = 3,
    kEncoderRefused = 4,
    // The output rate is outside what the encoder can have, or too far
    // from the WAV's own rate for the resampler.
    kUnsupportedRate = 5,
    // The progress callback answered non-zero: the caller asked to stop.
    // Nothing is left of the Ogg file.
    kStopped = 6,
};

constexpr int kDefaultSampleRate = 44100;
constexpr int kDefaultBitRate = 128000;
// The encoder has no setup for every rate at every bit rate (high rates for
// one channel at a low sample rate); it is retried this much lower.
constexpr int kBitRateRetryStep = 16000;
constexpr int kLowestBitRate = 32000;
constexpr std::size_t kFramesPerChunk = 4096;
// The output rates taken: the range the Vorbis encoder has setups for at
// all. A rate outside is refused (kUnsupportedRate) before anything is
// written. At an average bit rate the encoder itself has setups only from
// 8000 to 50000 Hz and refuses the rest of the range (kEncoderRefused).
constexpr int kLowestSampleRate = 8000;
constexpr int kHighestSampleRate = 192000;

struct TComment {
    const char* Name;
    std::string TTagSideValues::*Field;
};
constexpr std::array<TComment, 8> kComments{{
    {"TRACKNUMBER", &TTagSideValues::TrackNumber},
    {"ARTIST", &TTagSideValues::Artist},
    {"ALBUM", &TTagSideValues::Album},
    {"GENRE", &TTagSideValues::Genre},
    {"DATE", &TTagSideValues::Year},
    {"TITLE", &TTagSideValues::Title},
    {"ALBUMARTIST", &TTagSideValues::AlbumArtist},
    {"DISCNUMBER", &TTagSideValues::DiscNumber},
}};

// The encoder's state, set up and torn down as one: the parts refer to
// each other, so the whole stays where it was made.
class TVorbisEncoder {
public:
    TVorbisEncoder() {
        vorbis_info_init(&Info);
        vorbis_comment_init(&Comment);
    }
    ~TVorbisEncoder() {
        if (m_stream)
            ogg_stream_clear(&Stream);
        if (m_block)
            vorbis_block_clear(&Block);
        if (m_dsp)
            vorbis_dsp_clear(&Dsp);
        vorbis_comment_clear(&Comment);
        vorbis_info_clear(&Info);
    }
    TVorbisEncoder(const TVorbisEncoder&) = delete;
    TVorbisEncoder& operator=(const TVorbisEncoder&) = delete;

    // An average bit rate without hard limits, as encoders do for a
    // nominal rate; false when the encoder has no setup for it.
    bool Setup(int channels, int rate, int bitRate) {
        for (int tried = bitRate; tried >= kLowestBitRate; tried -= kBitRateRetryStep) {
            vorbis_info_clear(&Info);
            vorbis_info_init(&Info);
            if (vorbis_encode_setup_managed(&Info, channels, rate, -1, tried, -1) == 0 &&
                vorbis_encode_ctl(&Info, OV_ECTL_RATEMANAGE2_SET, nullptr) == 0 &&
                vorbis_encode_setup_init(&Info) == 0)
                return Start();
        }
        return false;
    }

    vorbis_info Info{};
    vorbis_comment Comment{};
    vorbis_dsp_state Dsp{};
    vorbis_block Block{};
    ogg_stream_state Stream{};

private:
    bool Start() {
        if (vorbis_analysis_init(&Dsp, &Info) != 0)
            return false;
        m_dsp = true;
        if (vorbis_block_init(&Dsp, &Block) != 0)
            return false;
        m_block = true;
        // Any serial number will do for a file with one stream.
        if (ogg_stream_init(&Stream, static_cast<int>(::getpid())) != 0)
            return false;
        m_stream = true;
        return true;
    }

    bool m_dsp = false;
    bool m_block = false;
    bool m_stream = false;
};

// The output: a temporary file beside the target, renamed over it when
// complete and removed otherwise. Its name is short and of its own (not the
// target's with something added), so it fits wherever the target fits.
class TOutputFile {
public:
    explicit TOutputFile(std::string target) : m_target(std::move(target)) {
        const std::size_t slash = m_target.rfind('/');
        m_temp = (slash == std::string::npos ? std::string() : m_target.substr(0, slash + 1)) +
                 OggVorbisTempPrefix + "XXXXXX";
        const int fd = ::mkstemp(m_temp.data());
        if (fd < 0)
            return;
        m_file = ::fdopen(fd, "wb");
        if (!m_file) {
            ::close(fd);
            ::unlink(m_temp.c_str());
        }
    }
    ~TOutputFile() {
        if (m_file) {
            std::fclose(m_file);
            ::unlink(m_temp.c_str());
        }
    }
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    bool Open() const { return m_file != nullptr; }
    bool Write(const unsigned char* data, long size) {
        m_ok = m_ok && std::fwrite(data, 1, static_cast<std::size_t>(size), m_file) ==
                           static_cast<std::size_t>(size);
        return m_ok;
    }
    bool WritePage(const ogg_page& page) {
        return Write(page.header, page.header_len) && Write(page.body, page.body_len);
    }
    bool Commit() {
        // mkstemp makes the file private; the result gets the permissions
        // of the file it replaces, or those of any new file of the user.
        bool ok = m_ok && ::fchmod(::fileno(m_file), FinalMode()) == 0;
        ok = std::fclose(m_file) == 0 && ok;
        m_file = nullptr;
        ok = ok && ::rename(m_temp.c_str(), m_target.c_str()) == 0;
        if (!ok)
            ::unlink(m_temp.c_str());
        return ok;
    }

private:
    mode_t FinalMode() const {
        struct stat status {};
        if (::stat(m_target.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            return status.st_mode & 07777;
        return 0666 & ~ProcessUmask();
    }
    // The file creation mask, read without changing it (umask() would, for
    // a moment, for every thread of the host).
    static mode_t ProcessUmask() {
        std::FILE* status = std::fopen("/proc/self/status", "re");
        if (!status)
            return 022;
        char line[256];
        unsigned mask = 022;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1)
                break;
        std::fclose(status);
        return static_cast<mode_t>(mask & 0777);
    }

    std::string m_target;
    std::string m_temp;
    std::FILE* m_file = nullptr;
    bool m_ok = true;
};

// Moves every page the stream has ready into the file; `flush` forces out a
// page even when it is not full (the end of the headers).
bool WritePages(TVorbisEncoder& encoder, TOutputFile& out, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&encoder.Stream, &page)
                 : ogg_stream_pageout(&encoder.Stream, &page))
        if (!out.WritePage(page))
            return false;
    return true;
}

// Encodes what the analysis has buffered and writes the pages it makes.
bool Drain(TVorbisEncoder& encoder, TOutputFile& out) {
    while (vorbis_analysis_blockout(&encoder.Dsp, &encoder.Block) == 1) {
        vorbis_analysis(&encoder.Block, nullptr);
        vorbis_bitrate_addblock(&encoder.Block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&encoder.Dsp, &packet) == 1) {
            ogg_stream_packetin(&encoder.Stream, &packet);
            if (!WritePages(encoder, out, false))
                return false;
        }
    }
    return true;
}

// Hands interleaved samples to the analysis, one plane per channel, and
// encodes what it can.
bool Feed(TVorbisEncoder& encoder, TOutputFile& out, const float* interleaved, long frames,
          int channels) {
    if (frames <= 0)
        return true;
    float** buffer = vorbis_analysis_buffer(&encoder.Dsp, static_cast<int>(frames));
    for (long f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            buffer[c][f] = *interleaved++;
    vorbis_analysis_wrote(&encoder.Dsp, static_cast<int>(frames));
    return Drain(encoder, out);
}

// The sample rate converter, fed a chunk at a time: its output goes through
// a buffer of fixed size, so memory stays bounded whatever the ratio and
// the length of the track.
class TResampler {
public:
    // False in Valid() when the converter could not be made.
    TResampler(int channels, double ratio) : m_channels(channels), m_ratio(ratio) {
        int error = 0;
        m_state.reset(src_new(SRC_SINC_MEDIUM_QUALITY, channels, &error));
        if (m_state)
            m_out.resize(kFramesPerChunk * static_cast<std::size_t>(channels));
    }
    bool Valid() const { return m_state != nullptr; }

    // Converts `frames` interleaved frames and hands every block of output
    // to `sink`; with `last` the converter also gives back what it still
    // holds (the end of the track). False when the converter or the sink
    // fails (the caller takes both as a failed write).
    template <class TSink> bool Process(const float* in, long frames, bool last, TSink&& sink) {
        SRC_DATA data{};
        data.data_in = in;
        data.input_frames = frames;
        data.end_of_input = last ? 1 : 0;
        data.src_ratio = m_ratio;
        for (;;) {
            data.data_out = m_out.data();
            data.output_frames = static_cast<long>(kFramesPerChunk);
            if (src_process(m_state.get(), &data) != 0)
                return false;
            if (data.output_frames_gen > 0 && !sink(m_out.data(), data.output_frames_gen))
                return false;
            data.data_in += data.input_frames_used * m_channels;
            data.input_frames -= data.input_frames_used;
            // Every round takes input or gives output; one that does
            // neither means the converter has nothing more.
            if (data.input_frames_used == 0 && data.output_frames_gen == 0)
                return true;
            if (data.input_frames == 0 && !last)
                return true;
        }
    }

private:
    struct TDelete {
        void operator()(SRC_STATE* state) const { src_delete(state); }
    };
    std::unique_ptr<SRC_STATE, TDelete> m_state;
    int m_channels;
    double m_ratio;
    std::vector<float> m_out;
};

int Convert(const char* wavFile, const char* oggFile, const char* tagFile, int sampleRate,
            int bitRate, int (*progress)(int)) {
    if (!wavFile || !oggFile)
        return kCannotReadInput;
    std::optional<TFileStream> in;
    try {
        in.emplace(wavFile, TFileStream::TMode::Read);
    } catch (const EMediaError&) {
        return kCannotReadInput;
    }
    const TWaveLayout layout = ReadWaveLayout(*in);
    // Headerless PCM is stereo at the rate given; a WAV is encoded at the
    // rate given (resampled when its own differs), or at its own rate when
    // none is given.
    int channels = 2;
    if (layout.IsWave) {
        if (!layout.Complete || !layout.Is16BitPcm())
            return kUnsupportedInput;
        channels = layout.Channels;
    }
    const std::int64_t wanted = sampleRate > 0  ? sampleRate
                                : layout.IsWave ? std::int64_t{layout.SampleRate}
                                                : kDefaultSampleRate;
    if (wanted < kLowestSampleRate || wanted > kHighestSampleRate)
        return kUnsupportedRate;
    const auto rate = static_cast<int>(wanted);
    std::optional<TResampler> resampler;
    if (layout.IsWave && layout.SampleRate != static_cast<std::uint32_t>(rate)) {
        const double ratio = static_cast<double>(rate) / static_cast<double>(layout.SampleRate);
        if (!src_is_valid_ratio(ratio))
            return kUnsupportedRate;
        resampler.emplace(channels, ratio);
        if (!resampler->Valid())
            return kEncoderRefused;
    }

    TVorbisEncoder encoder;
    if (!encoder.Setup(channels, rate, bitRate > 0 ? bitRate : kDefaultBitRate))
        return kEncoderRefused;
    TTagSideValues tags;
    if (tagFile && *tagFile)
        ReadTagSideFile(tagFile, tags);
    for (const TComment& comment : kComments)
        if (!(tags.*comment.Field).empty())
            vorbis_comment_add_tag(&encoder.Comment, comment.Name, (tags.*comment.Field).c_str());

    TOutputFile out(oggFile);
    if (!out.Open())
        return kCannotWriteOutput;
    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&encoder.Dsp, &encoder.Comment, &identification, &comments,
                              &codebooks);
    ogg_stream_packetin(&encoder.Stream, &identification);
    ogg_stream_packetin(&encoder.Stream, &comments);
    ogg_stream_packetin(&encoder.Stream, &codebooks);
    if (!WritePages(encoder, out, true))
        return kCannotWriteOutput;

    const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
    const std::int64_t total =
        layout.DataSize - layout.DataSize % static_cast<std::int64_t>(frameBytes);
    std::vector<std::int16_t> pcm(kFramesPerChunk * static_cast<std::size_t>(channels));
    std::vector<float> samples(pcm.size());
    const auto toEncoder = [&](const float* block, long frames) {
        return Feed(encoder, out, block, frames, channels);
    };
    std::int64_t consumed = 0;
    int shown = -1;
    in->Seek(layout.DataOffset);
    while (consumed < total) {
        const auto bytes = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(pcm.size() * 2), total - consumed));
        std::size_t got = 0;
        try {
            got = in->Read({reinterpret_cast<std::uint8_t*>(pcm.data()), bytes});
        } catch (const EMediaError&) {
        }
        if (got != bytes)
            return kCannotReadInput;
        const auto frames = static_cast<long>(bytes / frameBytes);
        const std::size_t count = bytes / 2;
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = static_cast<float>(FromLittleEndian(pcm[i])) / 32768.0f;
        consumed += static_cast<std::int64_t>(bytes);
        const bool fed = resampler ? resampler->Process(samples.data(), frames, false, toEncoder)
                                   : toEncoder(samples.data(), frames);
        if (!fed)
            return kCannotWriteOutput;
        const int percent = static_cast<int>(consumed * 100 / total);
        if (progress && percent != shown) {
            shown = percent;
            if (progress(percent) != 0)
                return kStopped;
        }
    }
    if (resampler && !resampler->Process(samples.data(), 0, true, toEncoder))
        return kCannotWriteOutput;
    vorbis_analysis_wrote(&encoder.Dsp, 0);
    if (!Drain(encoder, out) || !WritePages(encoder, out, true) || !out.Commit())
        return kCannotWriteOutput;
    return kOk;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
convert(const char* wavFile, const char* oggFile, const char* tagFile, int sampleRate, int bitRate,
        int reserved, int (*progress)(int)) {
    (void)reserved;
    try {
        return Convert(wavFile, oggFile, tagFile, sampleRate, bitRate, progress);
    } catch (...) {
        // Nothing may leave a C entry point; a failure is the result.
        return kCannotWriteOutput;
    }
}
