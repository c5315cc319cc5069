#pragma once
// The encoders of the ripper window: the chosen format's, made through the
// format registry from the window's settings before a run, with their
// progress reported to the window. A run hands them its files through
// TRipEncoders, on its finishing threads: they serve no events, they look at
// the run's stop between chunks, and their progress is reported on that
// thread.
#include "encoders/formatregistry.h"
#include "ripper/riprun.h"

#include <memory>
#include <stop_token>

class TRipEncoderSet {
public:
    explicit TRipEncoderSet(TEncoderProgress progress);
    ~TRipEncoderSet();

    // Sets up the format's encoders from the window's choices; raises
    // EConvertError when a combo holds no number, before anything is
    // encoded. Without it the set encodes nothing.
    void Configure(const TRipFormat& format, const TRipFormatTexts& texts);
    TRipEncoders Encoders();

private:
    // An encoder of its own for a track encoded beside another, with the
    // same settings and the run's stop, reporting to `progress`.
    TRipEncoders Another(TEncoderProgress progress);
    // The encoders' functions around one encoder instance.
    TRipEncoders Around(std::shared_ptr<TRipFileEncoder> encoder, TEncoderProgress progress);

    TEncoderProgress m_progress;
    const TRipFormat* m_format = nullptr;
    TRipEncoderMaker m_make;
    std::shared_ptr<TRipFileEncoder> m_encoder;
    // The run's stop, for good: an encode that begins after it ends at once.
    std::stop_source m_stop;
};
