/*
 * Copies the extracted WAV to the job's target in 32 KiB chunks through a TSafeFile, whose Commit
 * is reached only after the last chunk has been read and written. A target with the same absolute
 * path as the source is reported done at once, with no copy. Progress goes out as whole percents,
 * each new value once, and always ends at 100.
 */
#include "encoders/wav/wavencoder.h"

#include "support/safefile.h"
#include "support/supportlanguage.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

// Bytes copied at a time: about 0.2 s of CD audio, as the other encoders
// look at their stop.
constexpr qint64 kChunkBytes = 1 << 15;

} // namespace

TEncodeStatus TWavEncoder::Encode(const TEncodeJob& job) {
    // Both paths are made absolute so that relative and absolute spellings of the same WAV compare
    // equal.
    if (QFileInfo(job.WaveFile).absoluteFilePath() ==
        QFileInfo(job.TargetFile).absoluteFilePath()) {
        if (job.OnProgress)
            job.OnProgress(100);
        return TEncodeStatus::Done;
    }
    QFile in(job.WaveFile);
    if (!in.open(QIODevice::ReadOnly))
        throw EEncodeError(Translate(QStringLiteral("MSG_ENC_LETTURA"),
                                     QStringLiteral("Impossibile leggere %1: %2"))
                               .arg(job.WaveFile, in.errorString()));
    std::optional<TSafeFile> out;
    try {
        out.emplace(job.TargetFile);
        const qint64 total = in.size();
        qint64 copied = 0;
        int reported = -1;
        QByteArray chunk;
        for (;;) {
            if (job.Stop.stop_requested())
                return TEncodeStatus::Stopped;
            chunk = in.read(kChunkBytes);
            if (chunk.isEmpty()) {
                // An empty read means either the end of the file or a failure; only the device's
                // error tells them apart.
                if (in.error() != QFileDevice::NoError)
                    throw EEncodeError(Translate(QStringLiteral("MSG_ENC_LETTURA"),
                                                 QStringLiteral("Impossibile leggere %1: %2"))
                                           .arg(job.WaveFile, in.errorString()));
                break;
            }
            out->Write(chunk);
            copied += chunk.size();
            // A file of 100000 bytes gives 32 after the first 32768-byte chunk; an empty file
            // would divide by zero, so it counts as 100.
            const int percent = total > 0 ? int(copied * 100 / total) : 100;
            // Starting reported at -1 makes the first percent, even 0, always go out.
            if (percent != reported && job.OnProgress) {
                reported = percent;
                job.OnProgress(percent);
            }
        }
        out->Commit(TReplace::Allowed);
        // An empty source never enters the report above, so its only report is this 100.
        if (reported != 100 && job.OnProgress)
            job.OnProgress(100);
    } catch (const EWriteError& error) {
        // Errors from opening, writing or committing the target leave as the encoder's own error
        // type.
        throw EEncodeError(error.message());
    }
    return TEncodeStatus::Done;
}
