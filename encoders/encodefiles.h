#pragma once
// The two files of one encoding: the track's WAV file read in chunks of
// frames, and the output written through the program's safe writer
// (TSafeFile) and put in place when whole. The output's calls return a
// result instead of raising, so that the encoder libraries' callbacks can
// use them directly; the first failure is kept and raised afterwards.
#include "media/mediastream.h"
#include "media/wavefile.h"
#include "support/safefile.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <vector>

class TEncodeInput {
public:
    // Opens the file and reads its layout; raises EEncodeError when it
    // cannot be opened or holds no 16-bit PCM of one or two channels. A
    // file without a WAVE header is taken whole as CD audio.
    explicit TEncodeInput(const QString& fileName);

    int Channels() const { return m_channels; }
    std::uint32_t SampleRate() const { return m_rate; }
    std::int64_t TotalFrames() const { return m_totalFrames; }
    std::int64_t FramesRead() const { return m_framesRead; }
    // Whole percent of the frames read so far (100 for an empty file).
    int Percent() const;

    // Reads up to buffer.size() / Channels() frames as interleaved samples
    // in the machine's order; the count of frames, 0 at the end. Raises
    // EEncodeError when the file ends before its declared samples do.
    std::int64_t Read(std::span<std::int16_t> buffer);

private:
    QString m_name;
    std::optional<TFileStream> m_stream;
    int m_channels = 2;
    std::uint32_t m_rate = 44100;
    std::int64_t m_totalFrames = 0;
    std::int64_t m_framesRead = 0;
};

class TEncodeOutput {
public:
    // Creates the temporary file beside the target; raises EEncodeError
    // with the cause when the folder is missing or refuses it.
    explicit TEncodeOutput(const QString& target);

    // Writes every byte at the position; false when the disk refused some
    // (the error is kept). Small writes are gathered and go to the file
    // together, at the latest on a seek or the commit; a refusal then is
    // seen by the next call. Nothing is raised: the encoder libraries'
    // callbacks call these.
    bool Write(std::span<const std::uint8_t> bytes) noexcept;
    bool Seek(std::uint64_t position) noexcept;
    std::uint64_t Position() const noexcept { return m_position + m_pending.size(); }
    // Whether a call has failed.
    bool Failed() const noexcept { return m_failed; }
    // Raises the kept failure: EEncodeError naming the target and the cause.
    [[noreturn]] void RaiseFailure() const;

    // Flushes the file to the disk and puts it in place of the target (one
    // already there is replaced); raises EEncodeError with the cause, the
    // temporary file removed.
    void Commit();

private:
    bool Flush() noexcept;
    // Runs a write of the file, keeping what it raises.
    template <typename TAction> bool Guard(TAction&& action) noexcept;

    // Removes the temporary file unless it was committed.
    TSafeFile m_file;
    // Where the gathered bytes go.
    std::uint64_t m_position = 0;
    std::vector<std::uint8_t> m_pending;
    bool m_failed = false;
    QString m_failure;
    std::exception_ptr m_unexpected;
};
