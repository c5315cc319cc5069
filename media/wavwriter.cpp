#include "media/wavwriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The RIFF size counts everything after its own field: the header less 8
// bytes, the data and the pad byte of an odd data size.
constexpr std::uint64_t RiffOverhead = WavHeaderSize - 8;
constexpr std::uint32_t JunkBodySize = 28; // the size of a ds64 body without a table

void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
void Put64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
void PutId(std::uint8_t* p, const char* id) {
    std::memcpy(p, id, 4);
}

std::string Cause(int code) {
    return std::strerror(code);
}

} // namespace

bool TWavFormat::Valid() const {
    return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) &&
           sampleRate >= 1000 && sampleRate <= 384000;
}

TWavWriter::~TWavWriter() {
    if (IsOpen())
        Close();
}

TWavWriter::TWavWriter(TWavWriter&& other) noexcept {
    *this = std::move(other);
}

TWavWriter& TWavWriter::operator=(TWavWriter&& other) noexcept {
    if (this != &other) {
        if (IsOpen())
            Close();
        m_file = std::move(other.m_file);
        m_path = std::move(other.m_path);
        m_format = other.m_format;
        m_options = other.m_options;
        m_dataBytes = std::exchange(other.m_dataBytes, 0);
        m_dataAtUpdate = std::exchange(other.m_dataAtUpdate, 0);
        m_carry = other.m_carry;
        m_carryLength = std::exchange(other.m_carryLength, 0);
        m_rf64 = std::exchange(other.m_rf64, false);
        m_padded = std::exchange(other.m_padded, false);
        m_lastUpdate = other.m_lastUpdate;
        m_lastSync = other.m_lastSync;
        m_error = std::move(other.m_error);
        m_errorNumber = std::exchange(other.m_errorNumber, 0);
    }
    return *this;
}

bool TWavWriter::Open(const std::string& path, const TWavFormat& format,
                      TWavWriterOptions options) {
    if (IsOpen())
        Close();
    m_error.clear();
    m_errorNumber = 0;
    if (!format.Valid()) {
        m_error = "Not a PCM format this writer records: " + std::to_string(format.channels) +
                  " channels, " + std::to_string(format.bitsPerSample) + " bits, " +
                  std::to_string(format.sampleRate) + " Hz";
        return false;
    }
    // Only a regular file is recorded to: a pipe would hold the open (and
    // the caller) until something reads it, and a device is no WAV file.
    // O_NONBLOCK keeps the open from waiting; it changes nothing for a
    // regular file.
    const std::string notRegular = "Cannot create " + path + ": not a regular file";
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        m_error = notRegular;
        return false;
    }
    const int replace = options.exclusive ? O_EXCL : O_TRUNC;
    TFileHandle file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | replace | O_CLOEXEC | O_NONBLOCK, 0644));
    if (!file) {
        m_errorNumber = errno;
        m_error = "Cannot create " + path + ": " + Cause(errno);
        return false;
    }
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        m_error = notRegular;
        return false;
    }
    m_file = std::move(file);
    m_path = path;
    m_format = format;
    m_options = options;
    m_dataBytes = 0;
    m_dataAtUpdate = 0;
    m_carryLength = 0;
    m_rf64 = false;
    m_padded = false;
    if (!WriteHeader(false)) {
        const std::string error = m_error;
        CloseQuietly();
        ::unlink(path.c_str());
        m_error = error;
        return false;
    }
    return true;
}

bool TWavWriter::WriteHeader(bool final) {
    const bool pad = final && (m_dataBytes & 1u) != 0;
    const std::uint64_t riffSize = RiffOverhead + m_dataBytes + (pad ? 1 : 0);
    // Once RF64, always RF64: a reader must never see the sizes shrink back.
    m_rf64 = m_rf64 || riffSize > m_options.riffLimit;
    std::array<std::uint8_t, WavHeaderSize> h{};
    std::uint8_t* p = h.data();
    PutId(p, m_rf64 ? "RF64" : "RIFF");
    Put32(p + 4, m_rf64 ? 0xFFFFFFFFu : std::uint32_t(riffSize));
    PutId(p + 8, "WAVE");
    PutId(p + 12, m_rf64 ? "ds64" : "JUNK");
    Put32(p + 16, JunkBodySize);
    if (m_rf64) {
        Put64(p + 20, riffSize);
        Put64(p + 28, m_dataBytes);
        Put64(p + 36, m_dataBytes / m_format.BlockAlign());
        Put32(p + 44, 0); // no table of other chunk sizes
    }
    PutId(p + 48, "fmt ");
    Put32(p + 52, 16);
    Put16(p + 56, 1); // PCM
    Put16(p + 58, m_format.channels);
    Put32(p + 60, m_format.sampleRate);
    Put32(p + 64, m_format.ByteRate());
    Put16(p + 68, m_format.BlockAlign());
    Put16(p + 70, m_format.bitsPerSample);
    PutId(p + 72, "data");
    Put32(p + 76, m_rf64 ? 0xFFFFFFFFu : std::uint32_t(m_dataBytes));

    // One write for the whole header, so that no moment shows a mix of the
    // RIFF and the RF64 form.
    const ssize_t n = ::pwrite(m_file.Get(), h.data(), h.size(), 0);
    if (n != ssize_t(h.size())) {
        m_errorNumber = n < 0 ? errno : ENOSPC;
        m_error = "Cannot write the header of " + m_path + ": " +
                  (n < 0 ? Cause(errno) : std::string("short write"));
        return false;
    }
    if (pad) {
        const std::uint8_t zero = 0;
        const off_t at = off_t(WavHeaderSize + m_dataBytes);
        m_padded = ::pwrite(m_file.Get(), &zero, 1, at) == 1;
        if (!m_padded) {
            // No room for the pad byte: the header then describes the file
            // without it, which readers accept.
            std::uint8_t field[8];
            if (m_rf64) {
                Put64(field, riffSize - 1);
                (void)::pwrite(m_file.Get(), field, 8, 20);
            } else {
                Put32(field, std::uint32_t(riffSize - 1));
                (void)::pwrite(m_file.Get(), field, 4, 4);
            }
        }
    }
    // Flushing costs the device a journal commit; the header write above
    // already protects against a crash of the program, so the flush against
    // a power cut comes only at its own, longer interval and at the end.
    const auto now = std::chrono::steady_clock::now();
    if (final || now - m_lastSync >= m_options.syncInterval) {
        if (::fdatasync(m_file.Get()) < 0 && errno != EINVAL && errno != EROFS) {
            m_errorNumber = errno;
            m_error = "Cannot write " + m_path + ": " + Cause(errno);
            return false;
        }
        m_lastSync = now;
    }
    m_dataAtUpdate = m_dataBytes;
    m_lastUpdate = now;
    return true;
}

bool TWavWriter::UpdateHeader() {
    if (!IsOpen()) {
        m_error = "No file is open";
        return false;
    }
    m_error.clear();
    return WriteHeader(false);
}

bool TWavWriter::WriteAll(std::span<const std::uint8_t> bytes) {
    std::uint64_t written = 0;
    while (written < bytes.size()) {
        const off_t at = off_t(WavHeaderSize + m_dataBytes + written);
        const ssize_t n =
            ::pwrite(m_file.Get(), bytes.data() + written, bytes.size() - std::size_t(written), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_errorNumber = n < 0 ? errno : ENOSPC;
            return FailWrite("Cannot write " + m_path + ": " + Cause(n < 0 ? errno : ENOSPC),
                             written);
        }
        written += std::uint64_t(n);
    }
    m_dataBytes += written;
    return true;
}

bool TWavWriter::FailWrite(std::string error, std::uint64_t bytesWritten) {
    // Keep the whole frames that reached the file, describe them in the
    // header and close: the file plays up to the failure.
    const std::uint32_t align = m_format.BlockAlign();
    const std::uint64_t total = m_dataBytes + bytesWritten;
    m_dataBytes = total - total % align;
    if (::ftruncate(m_file.Get(), off_t(WavHeaderSize + m_dataBytes)) < 0 && m_dataBytes != total)
        error += "; the last partial frame could not be cut off: " + Cause(errno);
    if (!WriteHeader(true))
        error += "; " + m_error;
    CloseQuietly();
    m_error = error;
    return false;
}

bool TWavWriter::Write(std::span<const std::uint8_t> bytes) {
    if (!IsOpen()) {
        m_error = "No file is open";
        return false;
    }
    m_error.clear();
    m_errorNumber = 0;
    const std::size_t align = m_format.BlockAlign();
    if (m_carryLength > 0) {
        const std::size_t take = std::min(align - m_carryLength, bytes.size());
        std::copy_n(bytes.begin(), take, m_carry.begin() + std::ptrdiff_t(m_carryLength));
        m_carryLength += take;
        bytes = bytes.subspan(take);
        if (m_carryLength < align)
            return true;
        m_carryLength = 0;
        if (!WriteAll(std::span(m_carry.data(), align)))
            return false;
    }
    const std::size_t whole = bytes.size() - bytes.size() % align;
    if (whole > 0 && !WriteAll(bytes.first(whole)))
        return false;
    m_carryLength = bytes.size() - whole;
    std::copy_n(bytes.begin() + std::ptrdiff_t(whole), m_carryLength, m_carry.begin());

    // Keep the header current by the clock and by the amount of audio, so
    // that a capture faster than real time is covered as well.
    const auto interval = m_options.headerInterval;
    const std::uint64_t audioBytes =
        std::uint64_t(m_format.ByteRate()) * std::uint64_t(interval.count()) / 1000u;
    // Crossing the RIFF limit turns the file into RF64 at once.
    const bool crossing = !m_rf64 && RiffOverhead + m_dataBytes > m_options.riffLimit;
    if (crossing || m_dataBytes - m_dataAtUpdate >= audioBytes ||
        std::chrono::steady_clock::now() - m_lastUpdate >= interval) {
        if (!WriteHeader(false))
            return FailWrite(m_error, 0);
    }
    return true;
}

bool TWavWriter::Close() {
    if (!IsOpen())
        return true;
    m_error.clear();
    m_errorNumber = 0;
    m_carryLength = 0;
    const bool ok = WriteHeader(true);
    const std::string error = m_error;
    CloseQuietly();
    m_error = error;
    return ok;
}

void TWavWriter::CloseQuietly() {
    m_file = TFileHandle();
}
