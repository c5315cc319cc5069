#pragma once
// The encoders of the ripper window: the MP3 encoder configured from the
// window's settings before a run, and the Ogg hand-off, with their progress
// reported to the window. A run hands them its files through TRipEncoders,
// on its worker's thread: they serve no events, they look at the run's stop
// between chunks, and their progress is reported on that thread.
#include "ripper/riprun.h"
#include "support/errors.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

class TLameCoder;
class TOggHandOff;
class TRipFileEncoder;

// The MP3 settings as the window's combos and boxes hold them.
struct TMp3Settings {
    QString BitRate;
    QString MaxBitRate;
    QString SampleRate;
    bool VBR = false;
    bool Original = false;
    bool Private = false;
    bool Copyright = false;
};

class TRipEncoderSet {
public:
    explicit TRipEncoderSet(TEncoderProgress progress);
    ~TRipEncoderSet();

    // Sets up the MP3 encoder; raises the number-conversion error when a
    // combo holds no number, before anything is encoded.
    void ConfigureMp3(const TMp3Settings& settings);
    // The Ogg encoder reads the window's rate and bit rate texts.
    void ConfigureOgg(const QString& sampleRateText, const QString& bitRateText);
    // The FLAC encoder at the level's text (0-8), the Opus encoder at the
    // bit rate's (kbit/s); raise the number-conversion error as above.
    void ConfigureFlac(const QString& levelText);
    void ConfigureOpus(const QString& bitRateText);
    TRipEncoders Encoders();

    TLameCoder& Lame() { return *m_lame; }
    TOggHandOff& Ogg() { return *m_ogg; }

private:
    // Encoders of their own for a track encoded beside another, with the
    // same settings and the run's stop, reporting to `progress`.
    TRipEncoders Another(TEncoderProgress progress);

    TEncoderProgress m_progress;
    std::unique_ptr<TLameCoder> m_lame;
    std::unique_ptr<TOggHandOff> m_ogg;
    // The encoder of FLAC or Opus, when one of them is chosen.
    std::unique_ptr<TRipFileEncoder> m_file;
    TRipTagFormat m_fileTags = TRipTagFormat::Flac;
    std::stop_source m_fileStop;
    QString m_oggRate;
    QString m_oggBitRate;
    // The run's stop, for good: an encode that begins after it ends at once.
    std::atomic<bool> m_stop{false};
    // The Ogg plug-in finds its call through one global: one hand-off at a
    // time, whichever encoders make it.
    std::shared_ptr<std::mutex> m_oggTurn = std::make_shared<std::mutex>();
};

// A text that should have been a number.
class EConvertError : public ELorimelError {
public:
    using ELorimelError::ELorimelError;
};

// A combo's text as a whole number; raises EConvertError ("'x' is not a
// valid integer value") when it holds none.
int ComboNumber(const QString& text);
