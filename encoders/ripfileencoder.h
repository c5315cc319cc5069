#pragma once
// What every encoder of the ripper does with a finished track: it reads the
// track's WAV file (16-bit PCM, as the extraction writes it), writes the
// file of its format with the track's tags, reports its progress and stops
// when asked. Every format has one (encoders/<format>/), made through the
// format registry (formatregistry.h); the run drives them all through this
// one interface, each encode on a thread of its own.
//
// The output appears at the target only when it is whole, its tags written:
// until then the bytes go to a temporary file in the target's folder, and a
// failure or a stop leaves no file behind (an existing file at the target
// stays as it was).
#include "encoders/riptagfields.h"
#include "support/errors.h"

#include <QString>

#include <functional>
#include <stop_token>
#include <utility>
#include <vector>

// The track's tags as name/value pairs in the order they are written, the
// names as the Vorbis comment fields have them (TITLE, ARTIST, ALBUM,
// ALBUMARTIST, TRACKNUMBER, TRACKTOTAL, DISCNUMBER, DATE, GENRE...). A name
// may come more than once (two artists); an empty value is left out.
using TEncodeTags = std::vector<std::pair<QString, QString>>;

// How an encoding ended when it did not fail.
enum class TEncodeStatus { Done, Stopped };

// An encoding failed; the text names the file and the cause (the input is
// no 16-bit PCM, the disk is full, the folder refuses...).
class EEncodeError : public ELorimelError {
public:
    using ELorimelError::ELorimelError;
};

// The format's encoder cannot be had on this system (its plug-in library is
// missing or lacks its entry point): nothing was encoded, and the track
// keeps its WAV. The text says what is missing; the title is the one the
// window's box shows it under.
class EEncoderMissing : public EEncodeError {
public:
    EEncoderMissing(const QString& message, QString title)
        : EEncodeError(message), m_title(std::move(title)) {}
    const QString& Title() const noexcept { return m_title; }

private:
    QString m_title;
};

struct TEncodeJob {
    QString WaveFile;
    QString TargetFile;
    // The track's tags, written on the file in its format's kind.
    TRipTagFields Tags;
    // Whole percent of the input's samples encoded; called from the
    // encoding thread, at most once per percent.
    std::function<void(int percent)> OnProgress;
    // Looked at between chunks (some 0.2 s of audio): once a stop is
    // requested the encoding ends soon after with TEncodeStatus::Stopped.
    std::stop_token Stop;
    // Adds what is known only once the audio is encoded (the gains, a
    // cover still on its way) to the tags before they are written; on the
    // encoding thread. Unset, the tags are written as they came.
    std::function<void(TRipTagFields& tags)> CompleteTags;
};

class TRipFileEncoder {
public:
    virtual ~TRipFileEncoder() = default;
    TRipFileEncoder(const TRipFileEncoder&) = delete;
    TRipFileEncoder& operator=(const TRipFileEncoder&) = delete;

    // The file name extension of the output, without the dot ("flac").
    virtual QString Extension() const = 0;
    // Encodes one track; Done when the target is written, Stopped when a
    // stop came first (no file written). Raises EEncodeError (or
    // EEncoderMissing), or the error of the format's own encoder library.
    virtual TEncodeStatus Encode(const TEncodeJob& job) = 0;

protected:
    TRipFileEncoder() = default;
};
