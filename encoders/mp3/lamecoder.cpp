#include "encoders/mp3/lamecoder.h"

#include "media/mediaerror.h"
#include "media/wavefile.h"
#include "support/errors.h"
#include "support/safefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QThread>

#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Frames read and encoded at a time (about 0.19 s of CD audio): large enough
// that the per-chunk work (events, progress) costs nothing, small enough
// that the window stays responsive.
constexpr int kFramesPerChunk = 8192;
// How many times the samples of a whole chunk may grow by resampling.
constexpr std::int64_t kMaxGrowth = 6;
// What a file without a WAVE header is taken to be: CD audio.
constexpr std::uint32_t kRawSampleRate = 44100;

constexpr int kQualityDefault = -1;
// libmp3lame's algorithm quality (0 best .. 9 fastest) for each preset;
// the normal preset keeps the library's own default.
constexpr std::array<int, 4> kQualityOf{kQualityDefault, 7, 2, 5};
// The library's channel mode for each of ours.
constexpr std::array<MPEG_mode, 4> kModeOf{STEREO, JOINT_STEREO, DUAL_CHANNEL, MONO};

} // namespace

TLameVersion TLameVersion::Read() {
    lame_version_t version{};
    get_lame_version_numerical(&version);
    TLameVersion out;
    // libmp3lame has a single version; it stands for the library and for
    // its engine alike.
    out.DLLMajorVersion = static_cast<std::uint8_t>(version.major);
    out.DLLMinorVersion = static_cast<std::uint8_t>(version.minor);
    out.MajorVersion = static_cast<std::uint8_t>(version.major);
    out.MinorVersion = static_cast<std::uint8_t>(version.minor);
    return out;
}

TLameHandle TLameHandle::Create() {
    TLameHandle handle;
    handle.m_handle = lame_init();
    return handle;
}

TLameHandle::~TLameHandle() {
    Reset();
}

TLameHandle::TLameHandle(TLameHandle&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)) {}

TLameHandle& TLameHandle::operator=(TLameHandle&& other) noexcept {
    if (this != &other) {
        Reset();
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

void TLameHandle::Reset() noexcept {
    if (m_handle)
        lame_close(m_handle);
    m_handle = nullptr;
}

TLameCoder::TLameCoder() : LameVersion(TLameVersion::Read()) {
    ProcessMessages = [] {
        const QCoreApplication* app = QCoreApplication::instance();
        if (app && app->thread() == QThread::currentThread())
            QCoreApplication::processEvents();
    };
}

TLameCoder::~TLameCoder() = default;

void TLameCoder::SetEnableVBR(bool enable) {
    m_enableVBR = enable;
    WriteVBRHeader = enable;
}

int TLameCoder::PrepareCoder(std::uint32_t inputSampleRate, int inputChannels) {
    CloseCoder();
    m_lame = TLameHandle::Create();
    lame_t lame = m_lame.Get();
    if (!lame)
        return -1;
    lame_set_in_samplerate(lame, static_cast<int>(inputSampleRate));
    lame_set_num_channels(lame, inputChannels);
    lame_set_out_samplerate(lame, SampleRate > 0 ? SampleRate : static_cast<int>(inputSampleRate));
    const auto mode = static_cast<std::size_t>(Mode);
    lame_set_mode(lame, inputChannels == 1 ? MONO : kModeOf[mode < kModeOf.size() ? mode : 0]);
    lame_set_brate(lame, Bitrate);
    const auto quality = static_cast<std::size_t>(Quality);
    if (quality < kQualityOf.size() && kQualityOf[quality] != kQualityDefault)
        lame_set_quality(lame, kQualityOf[quality]);
    lame_set_emphasis(lame, 0);
    lame_set_extension(lame, Private ? 1 : 0);
    lame_set_error_protection(lame, CRC ? 1 : 0);
    lame_set_copyright(lame, Copyright ? 1 : 0);
    lame_set_original(lame, Original ? 1 : 0);
    // The first frame is held free for the Info (CBR) or Xing (VBR) frame:
    // it carries the encoder's delay and padding, without which every
    // decoder plays the track some 50 ms longer than its audio.
    lame_set_bWriteVbrTag(lame, 1);
    lame_set_write_id3tag_automatic(lame, 0);
    if (m_enableVBR) {
        lame_set_VBR(lame, vbr_default);
        lame_set_VBR_q(lame, std::clamp(VBRQuality, 0, 9));
        lame_set_VBR_min_bitrate_kbps(lame, Bitrate);
        lame_set_VBR_max_bitrate_kbps(lame, MaxBitrate);
        lame_set_VBR_hard_min(lame, 1);
    } else {
        lame_set_VBR(lame, vbr_off);
    }
    const int result = lame_init_params(lame);
    if (result < 0) {
        m_lame.Reset();
        return result;
    }
    // The library's own bound for one call is 1.25 × samples + 7200 bytes,
    // counted at the MP3's rate. Upsampling makes more samples of a chunk:
    // up to six times as many (8 kHz to 48 kHz) a chunk is read whole;
    // beyond that (a header claiming some hundred Hz) fewer frames are read
    // at a time, so that the buffer stays small whatever the header says.
    const std::int64_t outRate = std::max(lame_get_out_samplerate(lame), 1);
    const std::int64_t inRate = std::max<std::int64_t>(inputSampleRate, 1);
    m_framesPerChunk = static_cast<int>(std::clamp<std::int64_t>(
        kFramesPerChunk * kMaxGrowth * inRate / outRate, 1, kFramesPerChunk));
    const std::int64_t samples = std::max<std::int64_t>(
        m_framesPerChunk, (m_framesPerChunk * outRate + inRate - 1) / inRate);
    m_output.resize(static_cast<qsizetype>(samples + samples / 4 + 7200));
    return 0;
}

int TLameCoder::UnPrepareCoder(std::size_t& byteCount) {
    byteCount = 0;
    if (!m_lame)
        return -1;
    const int result =
        lame_encode_flush(m_lame.Get(), reinterpret_cast<unsigned char*>(m_output.data()),
                          static_cast<int>(m_output.size()));
    if (result < 0)
        return result;
    byteCount = static_cast<std::size_t>(result);
    return 0;
}

void TLameCoder::CloseCoder() {
    m_output = QByteArray();
    m_lame.Reset();
}

void TLameCoder::ProcessFiles() {
    // Events run between chunks; a run started from one of them would
    // close the encoder and free the buffers under the running one.
    if (m_running)
        throw ELameError(QStringLiteral("The encoder is already running"));
    m_running = true;
    m_stopRequested = false;
    const auto done = qScopeGuard([this] { m_running = false; });
    if (OnBeginProcess)
        OnBeginProcess();
    // The lists may change while events run between chunks: each round
    // looks at them afresh.
    for (int i = 0; i < InputFiles.size(); ++i) {
        try {
            ProcessFile(i);
        } catch (...) {
            CloseCoder();
            throw;
        }
    }
    if (OnEndProcess)
        OnEndProcess();
}

void TLameCoder::ProcessFile(int index) {
    const QString input = InputFiles.at(index);
    const auto eventIndex = static_cast<std::uint16_t>(index);
    if (index >= OutputFiles.size())
        throw ELameError(QStringLiteral("No output file for \"%1\"").arg(input));
    const QString output = OutputFiles.at(index);
    if (OnBeginFile)
        OnBeginFile(eventIndex, input);

    std::optional<TFileStream> in;
    try {
        in.emplace(QFile::encodeName(input).toStdString(), TFileStream::TMode::Read);
    } catch (const EMediaError& error) {
        throw ELameError(QStringLiteral("Cannot open file \"%1\". %2")
                             .arg(input, QString::fromLocal8Bit(error.what())));
    }
    // The output replaces an existing file only once it is complete; every
    // write is checked as it is made.
    std::optional<TSafeFile> out;
    try {
        out.emplace(output);
    } catch (const EWriteError& error) {
        throw ELameError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(output, error.cause()));
    }
    const auto write = [&out](const char* data, qint64 size, const char* what) {
        try {
            out->Write(data, size);
        } catch (const EWriteError& error) {
            throw ELameError(QString::fromLatin1(what) + QStringLiteral(": ") + error.cause());
        }
    };

    TWaveLayout layout = ReadWaveLayout(*in);
    int channels = 0;
    std::uint32_t rate = 0;
    if (layout.IsWave) {
        if (!layout.Complete || !layout.Is16BitPcm())
            throw ELameError(
                QStringLiteral("\"%1\" is not 16-bit PCM with one or two channels").arg(input));
        channels = layout.Channels;
        rate = layout.SampleRate;
    } else {
        channels = Mode == TLameMode::MONO ? 1 : 2;
        rate = kRawSampleRate;
    }

    const int prepared = PrepareCoder(rate, channels);
    if (prepared != 0)
        throw ELameError(QStringLiteral("beEncodeChunk failed %1").arg(prepared));

    const std::int64_t frameBytes = std::int64_t{2} * channels;
    const std::int64_t total = layout.DataSize;
    const std::int64_t chunkBytes = frameBytes * m_framesPerChunk;
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(chunkBytes / 2));
    auto* outBytes = reinterpret_cast<unsigned char*>(m_output.data());
    const int outSize = static_cast<int>(m_output.size());
    in->Seek(layout.DataOffset);
    std::int64_t consumed = 0;
    while (consumed < total) {
        const auto bytes = static_cast<std::size_t>(std::min(chunkBytes, total - consumed));
        std::size_t got = 0;
        try {
            got = in->Read({reinterpret_cast<std::uint8_t*>(pcm.data()), bytes});
        } catch (const EMediaError&) {
        }
        if (got != bytes)
            throw ELameError(QStringLiteral("Read Error"));
        const int frames = static_cast<int>(static_cast<std::int64_t>(bytes) / frameBytes);
        if constexpr (std::endian::native == std::endian::big)
            for (std::int16_t& sample : pcm)
                sample = FromLittleEndian(sample);
        const int encoded = channels == 2 ? lame_encode_buffer_interleaved(
                                                m_lame.Get(), pcm.data(), frames, outBytes, outSize)
                                          : lame_encode_buffer(m_lame.Get(), pcm.data(), pcm.data(),
                                                               frames, outBytes, outSize);
        if (encoded < 0)
            throw ELameError(QStringLiteral("beEncodeChunk failed %1").arg(encoded));
        write(m_output.constData(), encoded, "Write Error");
        consumed += static_cast<std::int64_t>(bytes);
        if (OnProgress)
            OnProgress(static_cast<std::uint16_t>(consumed * 100 / total));
        if (ProcessMessages)
            ProcessMessages();
        if (m_stopRequested)
            throw ELameError(QStringLiteral("Encoding stopped"));
    }

    std::size_t last = 0;
    const int flushed = UnPrepareCoder(last);
    if (flushed != 0)
        throw ELameError(QStringLiteral("beEncodeChunk failed %1").arg(flushed));
    write(m_output.constData(), static_cast<qint64>(last), "Write error");
    {
        // The frame held free at the start is known now.
        const std::size_t size = lame_get_lametag_frame(m_lame.Get(), outBytes,
                                                        static_cast<std::size_t>(m_output.size()));
        if (size > 0 && size <= static_cast<std::size_t>(m_output.size())) {
            try {
                out->WriteAt(0, m_output.constData(), static_cast<qint64>(size));
            } catch (const EWriteError& error) {
                throw ELameError(QStringLiteral("Write error: ") + error.cause());
            }
        }
    }
    try {
        out->Commit(TReplace::Allowed);
    } catch (const EWriteError& error) {
        throw ELameError(QStringLiteral("Write Error: ") + error.cause());
    }
    CloseCoder();
    if (OnEndFile)
        OnEndFile(eventIndex, output);
}
