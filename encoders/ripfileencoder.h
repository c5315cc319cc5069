#pragma once
// What every encoder of the ripper does with a finished track: it reads the
// track's WAV file (16-bit PCM, as the extraction writes it), writes the
// compressed file with the track's tags, reports its progress and stops when
// asked. The run drives each format through this one interface, on the
// window thread or on a worker of its own.
//
// The output appears at the target only when it is whole: until then the
// bytes go to a temporary file in the target's folder, and a failure or a
// stop leaves no file behind (an existing file at the target stays as it
// was).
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

struct TEncodeJob {
    QString WaveFile;
    QString TargetFile;
    TEncodeTags Tags;
    // Whole percent of the input's samples encoded; called from the
    // encoding thread, at most once per percent.
    std::function<void(int percent)> OnProgress;
    // Looked at between chunks (some 0.2 s of audio): once a stop is
    // requested the encoding ends soon after with TEncodeStatus::Stopped.
    std::stop_token Stop;
};

class TRipFileEncoder {
public:
    virtual ~TRipFileEncoder() = default;
    TRipFileEncoder(const TRipFileEncoder&) = delete;
    TRipFileEncoder& operator=(const TRipFileEncoder&) = delete;

    // The file name extension of the output, without the dot ("flac").
    virtual QString Extension() const = 0;
    // Encodes one track; Done when the target is written, Stopped when a
    // stop came first (no file written). Raises EEncodeError.
    virtual TEncodeStatus Encode(const TEncodeJob& job) = 0;

protected:
    TRipFileEncoder() = default;
};
