#pragma once
// A RIFF WAVE writer for PCM captured as it arrives.
//
//     TWavWriter writer;
//     if (!writer.Open(path, {2, 16, 44100}))
//         return Fail(writer.Error());
//     while (capturing)
//         if (!writer.Write(block))          // whole frames
//             return Fail(writer.Error());   // the file is already finalised
//     if (!writer.Close())
//         return Fail(writer.Error());
//
// The header's sizes are kept current while writing (at least once a
// second, see TWavWriterOptions), so a file cut short by a crash or a kill
// still plays up to its last update, and one cut short by a power cut up to
// its last flush to the device (every 10 s). The header starts with a
// "JUNK" chunk big enough for a "ds64" chunk: when the file grows past what
// 32-bit RIFF sizes can describe, the writer turns it into RF64 (EBU Tech
// 3306) in place instead of writing sizes that wrap.
//
// A write the file system refuses (a full disk, a file-size limit, a device
// that went away) ends the recording: the writer cuts the data back to the
// last whole frame, writes the header for what is there, closes the file and
// reports the cause in Error(). No Qt; errors are texts with their cause.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "media/mediastream.h"

struct TWavFormat {
    std::uint16_t channels = 2;
    std::uint16_t bitsPerSample = 16;
    std::uint32_t sampleRate = 44100;

    std::uint32_t BlockAlign() const { return channels * ((bitsPerSample + 7u) / 8u); }
    std::uint32_t ByteRate() const { return sampleRate * BlockAlign(); }
    // 1 or 2 channels, 8 or 16 bits, 1000 to 384000 Hz.
    bool Valid() const;
};

struct TWavWriterOptions {
    // The largest RIFF size (file size less 8) the file keeps as plain RIFF;
    // past it the file becomes RF64. Tests lower it to reach RF64 quickly.
    std::uint64_t riffLimit = 0xFFFFFFFFull;
    // The longest time the header's sizes may lag behind the data. An
    // update is one small write into the page cache, so a crash or a kill
    // of the program loses at most this much.
    std::chrono::milliseconds headerInterval{1000};
    // The longest time between flushes of the data and the header to the
    // device (fdatasync at a header update), so that a power cut loses at
    // most this much; zero flushes at every header update. Closing always
    // flushes.
    std::chrono::milliseconds syncInterval{10000};
    // Create the file only when nothing is at the path yet (Open fails with
    // EEXIST otherwise), so that no existing file is ever replaced.
    bool exclusive = false;
};

// The fixed layout this writer produces: RIFF/RF64 header, JUNK or ds64,
// "fmt " (16 bytes of PCM format), "data".
inline constexpr std::uint32_t WavHeaderSize = 80;

class TWavWriter {
public:
    TWavWriter() = default;
    ~TWavWriter(); // closes (finalises) an open file, ignoring errors
    TWavWriter(TWavWriter&& other) noexcept;
    TWavWriter& operator=(TWavWriter&& other) noexcept;
    TWavWriter(const TWavWriter&) = delete;
    TWavWriter& operator=(const TWavWriter&) = delete;

    // Creates or truncates the file (or, with options.exclusive, creates a
    // new one only) and writes the header of an empty recording. False with
    // Error() when the format is not valid PCM or the file cannot be
    // created.
    bool Open(const std::string& path, const TWavFormat& format, TWavWriterOptions options = {});
    // Appends sample bytes; a trailing partial frame is kept back until a
    // later Write completes it (and dropped if none does). On a
    // failed write the file is finalised with the whole frames written so
    // far, closed, and false is returned with Error().
    bool Write(std::span<const std::uint8_t> bytes);
    // Writes the header's sizes for the data written so far (Write does
    // this by itself when headerInterval has passed).
    bool UpdateHeader();
    // Finalises the header (pad byte for an odd data size) and closes.
    // True when nothing was open.
    bool Close();

    bool IsOpen() const { return static_cast<bool>(m_file); }
    bool IsRf64() const { return m_rf64; }
    const TWavFormat& Format() const { return m_format; }
    // Bytes of sample data in the file (whole frames).
    std::uint64_t DataBytes() const { return m_dataBytes; }
    // The file's size as the header describes it: after closing, with the
    // pad byte that follows odd-sized data.
    std::uint64_t FileBytes() const { return WavHeaderSize + m_dataBytes + (m_padded ? 1 : 0); }
    // Why the last call failed; empty after success.
    const std::string& Error() const { return m_error; }
    // The system's error number behind the last failure (errno); 0 when the
    // failure was not the system's or after success.
    int ErrorNumber() const { return m_errorNumber; }

private:
    bool WriteAll(std::span<const std::uint8_t> bytes);
    bool WriteHeader(bool final);
    bool FailWrite(std::string error, std::uint64_t bytesWritten);
    void CloseQuietly();

    TFileHandle m_file;
    std::string m_path;
    TWavFormat m_format;
    TWavWriterOptions m_options;
    std::uint64_t m_dataBytes = 0;
    std::uint64_t m_dataAtUpdate = 0;
    // The start of a frame that the last Write left incomplete.
    std::array<std::uint8_t, 4> m_carry{};
    std::size_t m_carryLength = 0;
    bool m_rf64 = false;
    bool m_padded = false; // the final header went out with a pad byte
    std::chrono::steady_clock::time_point m_lastUpdate{};
    std::chrono::steady_clock::time_point m_lastSync{};
    std::string m_error;
    int m_errorNumber = 0;
};
