#pragma once
// TOpusEncoder writes a track as an Ogg Opus file through libopusenc at a
// chosen bit rate (variable, 160 kbit/s by default), with the tags as the
// stream's comments. Opus runs at 48 kHz: CD audio is resampled by the
// library, and the file's header keeps the input's rate and the encoder's
// delay, so that decoders give back the track's exact length.
#include "encoders/formatsettings.h"
#include "encoders/ripfileencoder.h"

struct OggOpusEnc;
struct OggOpusComments;

// The owner of one libopusenc encoder; move-only.
class TOpusEncoderHandle {
public:
    TOpusEncoderHandle() noexcept = default;
    explicit TOpusEncoderHandle(OggOpusEnc* handle) noexcept : m_handle(handle) {}
    ~TOpusEncoderHandle();
    TOpusEncoderHandle(TOpusEncoderHandle&& other) noexcept;
    TOpusEncoderHandle& operator=(TOpusEncoderHandle&& other) noexcept;
    TOpusEncoderHandle(const TOpusEncoderHandle&) = delete;
    TOpusEncoderHandle& operator=(const TOpusEncoderHandle&) = delete;

    OggOpusEnc* Get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != nullptr; }
    void Reset() noexcept;

private:
    OggOpusEnc* m_handle = nullptr;
};

// The owner of one libopusenc comment set; move-only.
class TOpusCommentsHandle {
public:
    TOpusCommentsHandle() noexcept = default;
    // A new, empty set; an empty owner when out of memory.
    static TOpusCommentsHandle Create();
    ~TOpusCommentsHandle();
    TOpusCommentsHandle(TOpusCommentsHandle&& other) noexcept;
    TOpusCommentsHandle& operator=(TOpusCommentsHandle&& other) noexcept;
    TOpusCommentsHandle(const TOpusCommentsHandle&) = delete;
    TOpusCommentsHandle& operator=(const TOpusCommentsHandle&) = delete;

    OggOpusComments* Get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != nullptr; }
    void Reset() noexcept;

private:
    OggOpusComments* m_handle = nullptr;
};

// What the window chooses for Opus: the bit rate, kbit/s.
struct TOpusSettings {
    int Bitrate = 160;
    // From the window's Opus bit rate text; raises EConvertError.
    static TOpusSettings Read(const TRipFormatTexts& texts) {
        return {ComboNumber(texts.OpusBitRate)};
    }
};

class TOpusEncoder final : public TRipFileEncoder {
public:
    static constexpr int kDefaultBitrate = 160;
    // kbit/s; the library's range is 6 to 256 per channel, values outside
    // are taken as the nearest end.
    int Bitrate = kDefaultBitrate;

    TOpusEncoder() = default;
    explicit TOpusEncoder(const TOpusSettings& settings) : Bitrate(settings.Bitrate) {}
    QString Extension() const override { return QStringLiteral("opus"); }
    TEncodeStatus Encode(const TEncodeJob& job) override;

private:
    // The audio alone, into the job's target.
    TEncodeStatus EncodeAudio(const TEncodeJob& job);
};
