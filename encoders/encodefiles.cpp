#include "encoders/encodefiles.h"

#include "encoders/ripfileencoder.h"
#include "media/mediaerror.h"
#include "support/supportlanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Temporary names taken by other files before one is free.
constexpr int kNameAttempts = 100;
// Bytes gathered before they go to the file: the encoders hand over a frame
// or a page (a few KiB) at a time.
constexpr std::size_t kGatherBytes = 64 * 1024;

QString CauseOf(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray NativeName(const QString& name) {
    return QFile::encodeName(name);
}

} // namespace

TEncodeInput::TEncodeInput(const QString& fileName) : m_name(fileName) {
    try {
        m_stream.emplace(NativeName(fileName).toStdString(), TFileStream::TMode::Read);
    } catch (const EMediaError& error) {
        throw EEncodeError(Translate(QStringLiteral("MSG_ENC_LETTURA"),
                                     QStringLiteral("Impossibile leggere %1: %2"))
                               .arg(fileName, QString::fromLocal8Bit(error.what())));
    }
    const TWaveLayout layout = ReadWaveLayout(*m_stream);
    if (layout.IsWave) {
        if (!layout.Complete || !layout.Is16BitPcm() || layout.SampleRate == 0)
            throw EEncodeError(
                Translate(QStringLiteral("MSG_ENC_NONPCM"),
                          QStringLiteral("%1 non è PCM a 16 bit con uno o due canali"))
                    .arg(fileName));
        m_channels = layout.Channels;
        m_rate = layout.SampleRate;
    }
    // A last partial frame (a file cut short) is left out.
    m_totalFrames = layout.DataSize / (2 * m_channels);
    m_stream->Seek(layout.DataOffset);
}

int TEncodeInput::Percent() const {
    if (m_totalFrames <= 0)
        return 100;
    return static_cast<int>(m_framesRead * 100 / m_totalFrames);
}

std::int64_t TEncodeInput::Read(std::span<std::int16_t> buffer) {
    const std::int64_t frames = std::min<std::int64_t>(
        static_cast<std::int64_t>(buffer.size()) / m_channels, m_totalFrames - m_framesRead);
    if (frames <= 0)
        return 0;
    const auto bytes = static_cast<std::size_t>(frames * 2 * m_channels);
    std::size_t got = 0;
    try {
        got = m_stream->Read({reinterpret_cast<std::uint8_t*>(buffer.data()), bytes});
    } catch (const EMediaError&) {
    }
    if (got != bytes)
        throw EEncodeError(Translate(QStringLiteral("MSG_ENC_LETTURA"),
                                     QStringLiteral("Impossibile leggere %1: %2"))
                               .arg(m_name, CauseOf(EIO)));
    if constexpr (std::endian::native == std::endian::big)
        for (std::int16_t& sample : buffer.first(bytes / 2))
            sample = FromLittleEndian(sample);
    m_framesRead += frames;
    return frames;
}

TEncodeOutput::TEncodeOutput(const QString& target) : m_target(target) {
    m_pending.reserve(kGatherBytes);
    // A short name of its own: it fits in every folder where the target
    // fits, whatever the length of the target's name. Made with the usual
    // mode (0666 less the umask), so that the finished file can be read by
    // whoever may read the user's other files.
    const QString folder = QFileInfo(target).absolutePath();
    int error = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
        const QString temp =
            folder + QStringLiteral("/.lorimel-%1.part")
                         .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        m_fd = ::open(NativeName(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_temp = temp;
            return;
        }
        error = errno;
    }
    throw EEncodeError(
        Translate(QStringLiteral("MSG_ENC_CREAZIONE"), QStringLiteral("Impossibile creare %1: %2"))
            .arg(target, CauseOf(error)));
}

TEncodeOutput::~TEncodeOutput() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed)
        ::unlink(NativeName(m_temp).constData());
}

void TEncodeOutput::Fail(int error) noexcept {
    if (m_error == 0)
        m_error = error != 0 ? error : EIO;
}

bool TEncodeOutput::WriteOut(std::span<const std::uint8_t> bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t done =
            ::pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(m_position));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            // A write of nothing without an error is a full disk.
            Fail(done < 0 ? errno : ENOSPC);
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(done));
        m_position += static_cast<std::uint64_t>(done);
    }
    return true;
}

bool TEncodeOutput::Flush() noexcept {
    if (m_error != 0)
        return false;
    const bool written = WriteOut(m_pending);
    m_pending.clear();
    return written;
}

bool TEncodeOutput::Write(std::span<const std::uint8_t> bytes) noexcept {
    if (m_error != 0)
        return false;
    if (m_pending.size() + bytes.size() > kGatherBytes && !Flush())
        return false;
    if (bytes.size() >= kGatherBytes)
        return WriteOut(bytes);
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    return true;
}

bool TEncodeOutput::Seek(std::uint64_t position) noexcept {
    if (!Flush())
        return false;
    m_position = position;
    return true;
}

QString TEncodeOutput::FailureText() const {
    return Translate(QStringLiteral("MSG_ENC_SCRITTURA"),
                     QStringLiteral("Impossibile scrivere %1: %2"))
        .arg(m_target, CauseOf(m_error != 0 ? m_error : EIO));
}

void TEncodeOutput::Commit() {
    Flush();
    if (m_error == 0 && ::fsync(m_fd) != 0)
        Fail(errno);
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0 && m_error == 0)
        Fail(errno);
    if (m_error == 0 &&
        ::rename(NativeName(m_temp).constData(), NativeName(m_target).constData()) != 0)
        Fail(errno);
    if (m_error != 0)
        throw EEncodeError(FailureText());
    m_committed = true;
}
