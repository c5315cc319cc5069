#pragma once
// The last steps every encoder of a ripped track shares: its audio is
// written to a temporary file beside the job's target, the job's tags are
// completed and written on that file in the format's kind, and only then is
// the file put in place, whole and tagged.
#include "encoders/ripfileencoder.h"
#include "encoders/riptagfields.h"

#include <functional>

// Runs `encodeAudio` on a job like `job` whose target is the temporary file
// (an encoder writes it as it writes any target: whole or not at all), then
// the tags in `kind`, then puts the file in place of the job's target. A
// stop, during the encoding or while the tags are completed, leaves no
// file. Errors name the job's target, not the temporary file: EWriteError
// with its cause, EEncoderMissing as it came, any other as EEncodeError.
TEncodeStatus
EncodeTagged(const TEncodeJob& job, TRipTagFormat kind,
             const std::function<TEncodeStatus(const TEncodeJob& audio)>& encodeAudio);
