/*
 * Configure keeps the format's encoder maker and makes one shared encoder. Encoders wraps that
 * encoder with the window's progress, and Another makes a fresh encoder for each track encoded
 * beside it. Every wrapper shares one stop_source.
 */
#include "ripper/ripencoders.h"

TRipEncoderSet::TRipEncoderSet(TEncoderProgress progress) : m_progress(std::move(progress)) {}

TRipEncoderSet::~TRipEncoderSet() = default;

void TRipEncoderSet::Configure(const TRipFormat& format, const TRipFormatTexts& texts) {
    // If Configure throws, m_format and m_encoder keep their earlier values.
    m_make = format.Configure(texts);
    m_format = &format;
    m_encoder = m_make();
}

TRipEncoders TRipEncoderSet::Encoders() {
    return Around(m_encoder, m_progress);
}

TRipEncoders TRipEncoderSet::Around(std::shared_ptr<TRipFileEncoder> encoder,
                                    TEncoderProgress progress) {
    TRipEncoders e;
    e.Progress = progress;
    // The stop_source is never reset, so every later encode receives an already-stopped token.
    e.Stop = [this] { m_stop.request_stop(); };
    // Without Configure the encoder is null, which leaves Encode and Another empty.
    if (!encoder)
        return e;
    // The WAV's own format has nothing to encode: the window hears of no
    // encoding.
    const bool tells = m_format->Encodes;
    e.Encode = [this, encoder, progress, tells](TEncodeJob job) {
        // The run's token replaces whatever stop the job came with.
        job.Stop = m_stop.get_token();
        if (tells)
            job.OnProgress = progress.Progress;
        if (tells && progress.FileBegins)
            progress.FileBegins();
        const TEncodeStatus status = encoder->Encode(job);
        // FileEnds is reported only when the encoder returns Done.
        if (tells && status == TEncodeStatus::Done && progress.FileEnds)
            progress.FileEnds();
        return status;
    };
    e.Another = [this](TEncoderProgress other) { return Another(std::move(other)); };
    return e;
}

TRipEncoders TRipEncoderSet::Another(TEncoderProgress progress) {
    return Around(m_make ? std::shared_ptr<TRipFileEncoder>(m_make()) : nullptr,
                  std::move(progress));
}
