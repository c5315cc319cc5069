/*
 * Gives TMediaStream a cursor that Read, ReadBuffer and WriteBuffer move while handing the work to
 * the virtual ReadAt and WriteAt. The base WriteAt throws, so a stream without its own WriteAt
 * refuses writes. TViewStream and TMemoryStream read their bytes through CopyOut, and
 * TMemoryStream grows when written past its end. TFileStream reads a POSIX descriptor owned by
 * TFileHandle through one read-ahead buffer and a size taken at opening. WriteAt and Truncate keep
 * that size current and empty the buffer. Two free helpers turn a Unix time into a packed local
 * date and time, and a stat result into attribute bits.
 */
#include "media/mediastream.h"

#include "media/mediaerror.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string ErrorText(int err) {
    return std::strerror(err);
}

// Copies the bytes from position onward into buffer and returns how many were copied. A negative
// position, or one at or past the end, gives 0. With 10 bytes, position 8 and a 5-byte buffer, n
// is min(5, 2) = 2.
std::size_t CopyOut(std::span<const std::uint8_t> bytes, std::int64_t position,
                    std::span<std::uint8_t> buffer) {
    if (position < 0 || static_cast<std::uint64_t>(position) >= bytes.size())
        return 0;
    const auto from = static_cast<std::size_t>(position);
    const std::size_t n = std::min(buffer.size(), bytes.size() - from);
    std::memcpy(buffer.data(), bytes.data() + from, n);
    return n;
}

} // namespace

// Only negative positions are refused. A position past the end is kept, and reads from there
// return 0 bytes.
void TMediaStream::Seek(std::int64_t position) {
    if (position < 0)
        throw EMediaError("Invalid stream position");
    m_position = position;
}

// Moves the position by the count ReadAt returned, which is less than the buffer size when the end
// is reached. An empty buffer skips ReadAt altogether.
std::size_t TMediaStream::Read(std::span<std::uint8_t> buffer) {
    if (buffer.empty())
        return 0;
    const std::size_t n = ReadAt(m_position, buffer);
    m_position += static_cast<std::int64_t>(n);
    return n;
}

// A short read throws, but the position has already moved past the bytes that were read.
void TMediaStream::ReadBuffer(std::span<std::uint8_t> buffer) {
    if (Read(buffer) != buffer.size())
        throw EMediaReadError();
}

// The position moves only after WriteAt returns, so a write that throws leaves it where it was.
void TMediaStream::WriteBuffer(std::span<const std::uint8_t> data) {
    if (data.empty())
        return;
    WriteAt(m_position, data);
    m_position += static_cast<std::int64_t>(data.size());
}

void TMediaStream::WriteAt(std::int64_t, std::span<const std::uint8_t>) {
    throw EMediaError("Stream write error");
}

std::size_t TViewStream::ReadAt(std::int64_t position, std::span<std::uint8_t> buffer) {
    return CopyOut(m_bytes, position, buffer);
}

std::size_t TMemoryStream::ReadAt(std::int64_t position, std::span<std::uint8_t> buffer) {
    return CopyOut(m_bytes, position, buffer);
}

// Grows the storage when the write ends past it: writing 3 bytes at position 6 into 4 bytes leaves
// 9. The position is taken as non-negative, which Seek ensures.
void TMemoryStream::WriteAt(std::int64_t position, std::span<const std::uint8_t> data) {
    const auto from = static_cast<std::size_t>(position);
    if (from + data.size() > m_bytes.size())
        m_bytes.resize(from + data.size());
    std::memcpy(m_bytes.data() + from, data.data(), data.size());
}

TFileHandle::~TFileHandle() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// Closes the descriptor it already holds before taking the other's, and sets the other to -1 so
// its destructor closes nothing. Self-assignment changes nothing.
TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

// m_size is the size seen at opening. Only WriteAt and Truncate change it afterwards, so ReadAt
// stops at that size even if the file grows.
TFileStream::TFileStream(const std::string& fileName, TMode mode) {
    // O_NONBLOCK keeps the open itself from waiting on a pipe without writer;
    // such files are refused below. It has no effect on regular files.
    const int flags = (mode == TMode::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK;
    m_file = TFileHandle(::open(fileName.c_str(), flags));
    if (!m_file)
        throw EMediaError("Cannot open file \"" + fileName + "\". " + ErrorText(errno));
    if (::fstat(m_file.Get(), &m_status) != 0)
        throw EMediaError("Cannot open file \"" + fileName + "\". " + ErrorText(errno));
    if (!S_ISREG(m_status.st_mode))
        throw EMediaError("Cannot open file \"" + fileName + "\". Not a regular file");
    m_size = static_cast<std::int64_t>(m_status.st_size);
}

// Loops because pread may return fewer bytes than asked. An interrupted call is retried, an error
// throws, and a zero return ends the loop at end of file, which is the only case where the result
// is short.
std::size_t TFileStream::ReadDirect(std::int64_t position, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::pread(m_file.Get(), buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(position + static_cast<std::int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EMediaReadError();
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// A request that lies wholly inside the buffered range is copied from the buffer. A request of
// kBufferSize or more goes straight to the file. Any other request refills the buffer from
// position and returns what fits.
std::size_t TFileStream::ReadAt(std::int64_t position, std::span<std::uint8_t> buffer) {
    if (position >= m_size)
        return 0;
    const std::int64_t bufferEnd = m_bufferPos + static_cast<std::int64_t>(m_bufferLen);
    if (position >= m_bufferPos &&
        position + static_cast<std::int64_t>(buffer.size()) <= bufferEnd) {
        std::memcpy(buffer.data(), m_buffer.data() + (position - m_bufferPos), buffer.size());
        return buffer.size();
    }
    // Nothing is asked beyond the size seen at opening: a read that stops
    // at the end costs one system call, not a second one finding nothing.
    const auto left = static_cast<std::uint64_t>(m_size - position);
    if (buffer.size() >= kBufferSize)
        return ReadDirect(position,
                          buffer.first(std::size_t(std::min<std::uint64_t>(buffer.size(), left))));
    // Emptied first, so that if ReadDirect throws, the buffer does not claim its old bytes for the
    // new position.
    m_bufferLen = 0;
    m_bufferPos = position;
    m_bufferLen = ReadDirect(position, std::span(m_buffer).first(std::size_t(
                                           std::min<std::uint64_t>(kBufferSize, left))));
    const std::size_t n = std::min(buffer.size(), m_bufferLen);
    std::memcpy(buffer.data(), m_buffer.data(), n);
    return n;
}

// The read buffer is dropped first, since it may hold bytes this write replaces. A pwrite that
// returns 0 is reported as ENOSPC rather than retried, because retrying would make no progress.
void TFileStream::WriteAt(std::int64_t position, std::span<const std::uint8_t> data) {
    m_bufferLen = 0;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(m_file.Get(), data.data() + done, data.size() - done,
                                   static_cast<off_t>(position + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EMediaError("Stream write error: " + ErrorText(n < 0 ? errno : ENOSPC));
        done += static_cast<std::size_t>(n);
    }
    m_size = std::max(m_size, position + static_cast<std::int64_t>(data.size()));
}

void TFileStream::Truncate(std::int64_t size) {
    m_bufferLen = 0;
    if (::ftruncate(m_file.Get(), static_cast<off_t>(size)) != 0)
        throw EMediaError("Stream write error: " + ErrorText(errno));
    m_size = size;
}

// Packs local time into 32 bits: year minus 1980 in bits 25 to 31, month in 21 to 24, day in 16 to
// 20, hour in 11 to 15, minute in 5 to 10 and halved seconds in 0 to 4. A leap second of 60 is
// taken as 59. A failed conversion or a year outside 1980 to 2107 gives -1. Years from 2044 on set
// bit 31, so other results can be negative too.
std::int32_t PackedFileTime(std::int64_t unixSeconds) {
    const auto t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (!::localtime_r(&t, &local))
        return -1;
    const int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107)
        return -1;
    const auto packed = (static_cast<std::uint32_t>(year - 1980) << 25) |
                        (static_cast<std::uint32_t>(local.tm_mon + 1) << 21) |
                        (static_cast<std::uint32_t>(local.tm_mday) << 16) |
                        (static_cast<std::uint32_t>(local.tm_hour) << 11) |
                        (static_cast<std::uint32_t>(local.tm_min) << 5) |
                        static_cast<std::uint32_t>(std::min(local.tm_sec, 59) / 2);
    return static_cast<std::int32_t>(packed);
}

// Sets bit 0x01 when the owner may not write, 0x02 when the part after the last slash begins with
// a dot, 0x10 for a directory and 0x04 for anything that is neither a directory nor a regular
// file. A name ending in a slash has an empty last part and is not marked hidden.
std::int32_t FileAttributes(const std::string& fileName, const struct stat& status) {
    std::int32_t attr = 0;
    if ((status.st_mode & S_IWUSR) == 0)
        attr |= 0x01;
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (nameStart < fileName.size() && fileName[nameStart] == '.')
        attr |= 0x02;
    if (S_ISDIR(status.st_mode))
        attr |= 0x10;
    else if (!S_ISREG(status.st_mode))
        attr |= 0x04;
    return attr;
}
