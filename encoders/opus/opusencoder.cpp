#include "encoders/opus/opusencoder.h"

#include "encoders/encodefiles.h"
#include "encoders/riptagwriter.h"
#include "encoders/taggedoutput.h"
#include "support/supportlanguage.h"

#include <opus/opusenc.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Frames read and encoded at a time (about 0.19 s of CD audio): a stop
// request is seen within that.
constexpr std::int64_t kFramesPerChunk = 8192;
constexpr int kMinBitrate = 6;
// The input rates taken: telephone to studio audio.
constexpr std::uint32_t kMinRate = 8000;
constexpr std::uint32_t kMaxRate = 192000;
constexpr int kMaxBitratePerChannel = 256;

int WritePage(void* data, const unsigned char* bytes, opus_int32 length) {
    auto* out = static_cast<TEncodeOutput*>(data);
    return out->Write({bytes, static_cast<std::size_t>(length)}) ? 0 : 1;
}

// The file is closed by its owner once the stream is whole.
int KeepOpen(void*) {
    return 0;
}

QString FailedText(const QString& target, const QString& cause) {
    return Translate(QStringLiteral("MSG_ENC_OPUS_FALLITA"),
                     QStringLiteral("Compressione Opus di %1 non riuscita: %2"))
        .arg(target, cause);
}

// The output's cause when the disk refused, else the library's.
[[noreturn]] void Fail(const TEncodeOutput& out, int error, const QString& target) {
    if (out.Failed())
        out.RaiseFailure();
    throw EEncodeError(FailedText(target, QString::fromLatin1(ope_strerror(error))));
}

} // namespace

TOpusEncoderHandle::~TOpusEncoderHandle() {
    Reset();
}

TOpusEncoderHandle::TOpusEncoderHandle(TOpusEncoderHandle&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)) {}

TOpusEncoderHandle& TOpusEncoderHandle::operator=(TOpusEncoderHandle&& other) noexcept {
    if (this != &other) {
        Reset();
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

void TOpusEncoderHandle::Reset() noexcept {
    if (m_handle)
        ope_encoder_destroy(m_handle);
    m_handle = nullptr;
}

TOpusCommentsHandle TOpusCommentsHandle::Create() {
    TOpusCommentsHandle handle;
    handle.m_handle = ope_comments_create();
    return handle;
}

TOpusCommentsHandle::~TOpusCommentsHandle() {
    Reset();
}

TOpusCommentsHandle::TOpusCommentsHandle(TOpusCommentsHandle&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)) {}

TOpusCommentsHandle& TOpusCommentsHandle::operator=(TOpusCommentsHandle&& other) noexcept {
    if (this != &other) {
        Reset();
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

void TOpusCommentsHandle::Reset() noexcept {
    if (m_handle)
        ope_comments_destroy(m_handle);
    m_handle = nullptr;
}

TEncodeStatus TOpusEncoder::Encode(const TEncodeJob& job) {
    return EncodeTagged(job, TRipTagFormat::Opus,
                        [this](const TEncodeJob& audio) { return EncodeAudio(audio); });
}

TEncodeStatus TOpusEncoder::EncodeAudio(const TEncodeJob& job) {
    TEncodeInput in(job.WaveFile);
    const QString& target = job.TargetFile;
    // libopusenc cannot end a stream that got no samples: it aborts the
    // program. A track without audio has no Opus file.
    if (in.TotalFrames() == 0)
        throw EEncodeError(FailedText(target, Translate(QStringLiteral("MSG_ENC_VUOTO"),
                                                        QStringLiteral("nessun campione audio"))));

    // The library sizes its resampler by the rate: a header's nonsense would
    // become an allocation of gigabytes.
    if (in.SampleRate() < kMinRate || in.SampleRate() > kMaxRate)
        throw EEncodeError(FailedText(
            target, Translate(QStringLiteral("MSG_ENC_FREQUENZA"),
                              QStringLiteral("frequenza di campionamento non valida: %1"))
                        .arg(in.SampleRate())));

    TOpusCommentsHandle comments = TOpusCommentsHandle::Create();
    if (!comments)
        throw EEncodeError(FailedText(target, QString::fromLatin1(ope_strerror(OPE_ALLOC_FAIL))));
    for (const auto& [name, value] : VorbisCommentPairs(job.Tags)) {
        if (value.isEmpty())
            continue;
        const int added =
            ope_comments_add(comments.Get(), name.toUtf8().constData(), value.toUtf8().constData());
        if (added == OPE_BAD_ARG)
            throw EEncodeError(
                FailedText(target, Translate(QStringLiteral("MSG_ENC_TAG_NONVALIDO"),
                                             QStringLiteral("etichetta non valida: %1"))
                                       .arg(name)));
        if (added != OPE_OK)
            throw EEncodeError(FailedText(target, QString::fromLatin1(ope_strerror(added))));
    }

    TEncodeOutput out(target);
    OpusEncCallbacks callbacks{&WritePage, &KeepOpen};
    int error = OPE_OK;
    // Declared after the output: destroyed first, its last pages still
    // have a file.
    TOpusEncoderHandle encoder(ope_encoder_create_callbacks(
        &callbacks, &out, comments.Get(), static_cast<opus_int32>(in.SampleRate()), in.Channels(),
        0, &error));
    if (!encoder)
        Fail(out, error, target);
    const int bitrate =
        std::clamp(Bitrate, kMinBitrate, kMaxBitratePerChannel * in.Channels()) * 1000;
    error = ope_encoder_ctl(encoder.Get(), OPUS_SET_BITRATE(bitrate));
    // The input has 16 bits: what lies below them is no signal to spend
    // bits on.
    if (error == OPE_OK)
        error = ope_encoder_ctl(encoder.Get(), OPUS_SET_LSB_DEPTH(16));
    if (error != OPE_OK)
        Fail(out, error, target);

    std::vector<std::int16_t> pcm(static_cast<std::size_t>(kFramesPerChunk * in.Channels()));
    int reported = -1;
    for (;;) {
        if (job.Stop.stop_requested())
            return TEncodeStatus::Stopped;
        const std::int64_t frames = in.Read(pcm);
        if (frames == 0)
            break;
        error = ope_encoder_write(encoder.Get(), pcm.data(), static_cast<int>(frames));
        if (error != OPE_OK || out.Failed())
            Fail(out, error, target);
        const int percent = in.Percent();
        if (percent != reported && job.OnProgress) {
            reported = percent;
            job.OnProgress(percent);
        }
    }
    error = ope_encoder_drain(encoder.Get());
    if (error != OPE_OK || out.Failed())
        Fail(out, error, target);
    out.Commit();
    if (reported != 100 && job.OnProgress)
        job.OnProgress(100);
    return TEncodeStatus::Done;
}
