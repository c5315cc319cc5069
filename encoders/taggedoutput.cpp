/*
 * Encodes a track into a temporary file held by TSafeFile, then completes and writes the tags
 * there; only Commit puts the file under the target's name.
 */
#include "encoders/taggedoutput.h"

#include "encoders/riptagwriter.h"
#include "support/safefile.h"

#include <optional>

TEncodeStatus
EncodeTagged(const TEncodeJob& job, TRipTagFormat kind,
             const std::function<TEncodeStatus(const TEncodeJob& audio)>& encodeAudio) {
    // Optional, so that a failure to create the temporary file is turned into EEncodeError before
    // the block that uses it.
    std::optional<TSafeFile> staged;
    try {
        staged.emplace(job.TargetFile);
    } catch (const EWriteError& error) {
        throw EEncodeError(error.message());
    }
    // The user knows the file by the target's name.
    const auto named = [&](const QString& text) {
        return QString(text).replace(staged->TempPath(), job.TargetFile);
    };
    try {
        TEncodeJob audio = job;
        // The encoder sees only the temporary path, so nothing it writes lands on the target.
        audio.TargetFile = staged->TempPath();
        if (encodeAudio(audio) == TEncodeStatus::Stopped)
            return TEncodeStatus::Stopped;
        // A copy, because job is const; CompleteTags fills in the copy that is then written.
        TRipTagFields tags = job.Tags;
        if (job.CompleteTags)
            job.CompleteTags(tags);
        // Checked after tag completion; returning here skips Commit, so the target is not
        // replaced.
        if (job.Stop.stop_requested())
            return TEncodeStatus::Stopped;
        WriteRipTags(staged->TempPath(), kind, tags);
        staged->Commit(TReplace::Allowed);
    } catch (const EEncoderMissing&) {
        throw;
    } catch (const EWriteError& error) {
        throw EWriteError(named(error.message()), error.cause());
    } catch (const ELorimelError& error) {
        throw EEncodeError(named(error.message()));
    }
    return TEncodeStatus::Done;
}
