#pragma once
// The two files of one encoding: the track's WAV file read in chunks of
// frames, and the output written under a temporary name in the target's
// folder and put in place when whole. The output's calls return a result
// instead of raising, so that the encoder libraries' callbacks can use them
// directly; the cause of the first failure is kept for the error message.
#include "encoders/wavefile.h"
#include "media/mediastream.h"

#include <QString>

#include <cstdint>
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
    // Removes the temporary file unless it was committed.
    ~TEncodeOutput();
    TEncodeOutput(const TEncodeOutput&) = delete;
    TEncodeOutput& operator=(const TEncodeOutput&) = delete;

    const QString& TempPath() const { return m_temp; }

    // Writes every byte at the position; false when the disk refused some
    // (the cause is kept). Small writes are gathered and go to the file
    // together, at the latest on a seek or the commit; a refusal then is
    // seen by the next call.
    bool Write(std::span<const std::uint8_t> bytes) noexcept;
    bool Seek(std::uint64_t position) noexcept;
    std::uint64_t Position() const noexcept { return m_position + m_pending.size(); }
    // Whether a call has failed, and its message naming the target.
    bool Failed() const noexcept { return m_error != 0; }
    QString FailureText() const;

    // Flushes the file to the disk, closes it and renames it onto the
    // target; raises EEncodeError with the cause (the temporary file is
    // then removed).
    void Commit();

private:
    void Fail(int error) noexcept;
    bool WriteOut(std::span<const std::uint8_t> bytes) noexcept;
    bool Flush() noexcept;

    QString m_target;
    QString m_temp;
    int m_fd = -1;
    // Where the gathered bytes go.
    std::uint64_t m_position = 0;
    std::vector<std::uint8_t> m_pending;
    int m_error = 0;
    bool m_committed = false;
};
