#pragma once
// TFlacEncoder writes a track as a FLAC file through libFLAC: lossless, at
// a compression level from 0 (fastest) to 8 (smallest), with the encoder's
// own verification on (every frame is decoded again and compared with the
// input while encoding), the MD5 of the audio, a seek table (a point every
// ten seconds), the tags as a Vorbis comment block and some padding, so
// that the tags can be edited later without writing the file anew.
#include "encoders/formatsettings.h"
#include "encoders/ripfileencoder.h"

// What the window chooses for FLAC: the compression level.
struct TFlacSettings {
    int Level = 5;
    // From the window's level text; raises EConvertError.
    static TFlacSettings Read(const TRipFormatTexts& texts) {
        return {ComboNumber(texts.FlacLevel)};
    }
};

class TFlacEncoder final : public TRipFileEncoder {
public:
    static constexpr int kDefaultLevel = 5;
    // 0 to 8; values outside are taken as the nearest end.
    int CompressionLevel = kDefaultLevel;

    TFlacEncoder() = default;
    explicit TFlacEncoder(const TFlacSettings& settings) : CompressionLevel(settings.Level) {}
    QString Extension() const override { return QStringLiteral("flac"); }
    TEncodeStatus Encode(const TEncodeJob& job) override;

private:
    // The audio alone, into the job's target.
    TEncodeStatus EncodeAudio(const TEncodeJob& job);
};
