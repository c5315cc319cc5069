/*
 * Reads a track's 16-bit PCM from a WAV or headerless file in whole frames, and writes an
 * encoder's output into a TSafeFile through a gathering buffer. Input errors become EEncodeError
 * at once. The output instead keeps its first failure, discards the file and returns false from
 * later calls until Commit or RaiseFailure raises that failure.
 */
#include "encoders/encodefiles.h"

#include "encoders/ripfileencoder.h"
#include "media/mediaerror.h"
#include "support/errors.h"
#include "support/supportlanguage.h"
#include "support/systemerrortext.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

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
        // The stream's own error is raised again as EEncodeError naming the file, so callers catch
        // a single type.
        m_stream.emplace(NativeName(fileName).toStdString(), TFileStream::TMode::Read);
    } catch (const EMediaError& error) {
        throw EEncodeError(Translate(QStringLiteral("MSG_ENC_LETTURA"),
                                     QStringLiteral("Impossibile leggere %1: %2"))
                               .arg(fileName, QString::fromLocal8Bit(error.what())));
    }
    const TWaveLayout layout = ReadWaveLayout(*m_stream);
    // Without a WAVE header the defaults stay, two channels at 44100 Hz, and they size the frames
    // counted below.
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
    // Bounded by the buffer's whole frames and by what is left: a stereo buffer of 16384 samples
    // takes at most 8192 frames, fewer near the end.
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
    // A read the stream raised on leaves got at 0, so it is reported like a short read, with EIO's
    // text as the cause.
    if (got != bytes)
        throw EEncodeError(Translate(QStringLiteral("MSG_ENC_LETTURA"),
                                     QStringLiteral("Impossibile leggere %1: %2"))
                               .arg(m_name, CauseOf(EIO)));
    // Only the samples just read are swapped, and only on big-endian machines; the file holds
    // little-endian samples.
    if constexpr (std::endian::native == std::endian::big)
        for (std::int16_t& sample : buffer.first(bytes / 2))
            sample = FromLittleEndian(sample);
    m_framesRead += frames;
    return frames;
}

namespace {

TSafeFile CreateOutput(const QString& target) {
    try {
        return TSafeFile(target);
    } catch (const EWriteError& error) {
        throw EEncodeError(error.message());
    }
}

} // namespace

TEncodeOutput::TEncodeOutput(const QString& target) : m_file(CreateOutput(target)) {
    // Reserved once so gathering never reallocates: Write flushes before the pending bytes would
    // pass kGatherBytes.
    m_pending.reserve(kGatherBytes);
}

// The first failure is kept: later calls return false without running their action, and the partly
// written file is discarded. A write error keeps its message; anything else is kept whole for
// RaiseFailure to rethrow.
template <typename TAction> bool TEncodeOutput::Guard(TAction&& action) noexcept {
    if (m_failed)
        return false;
    try {
        action();
        return true;
    } catch (const EWriteError& error) {
        m_failure = error.message();
    } catch (...) {
        m_unexpected = std::current_exception();
    }
    m_failed = true;
    m_file.Discard();
    return false;
}

bool TEncodeOutput::Flush() noexcept {
    const bool written = Guard([&] {
        m_file.WriteAt(static_cast<qint64>(m_position),
                       reinterpret_cast<const char*>(m_pending.data()),
                       static_cast<qint64>(m_pending.size()));
        m_position += m_pending.size();
    });
    m_pending.clear();
    return written;
}

bool TEncodeOutput::Write(std::span<const std::uint8_t> bytes) noexcept {
    if (m_failed)
        return false;
    // Gathered bytes go out first so order is kept: with 60 KiB pending, an 8 KiB write flushes
    // the 60 KiB and then gathers its own 8.
    if (m_pending.size() + bytes.size() > kGatherBytes && !Flush())
        return false;
    // A chunk as large as the whole buffer or larger skips gathering and goes straight to the
    // file.
    if (bytes.size() >= kGatherBytes)
        return Guard([&] {
            m_file.WriteAt(static_cast<qint64>(m_position),
                           reinterpret_cast<const char*>(bytes.data()),
                           static_cast<qint64>(bytes.size()));
            m_position += bytes.size();
        });
    return Guard([&] { m_pending.insert(m_pending.end(), bytes.begin(), bytes.end()); });
}

bool TEncodeOutput::Seek(std::uint64_t position) noexcept {
    // The gathered bytes belong at the old position, so they are written before it moves.
    if (!Flush())
        return false;
    m_position = position;
    return true;
}

void TEncodeOutput::RaiseFailure() const {
    if (m_unexpected)
        std::rethrow_exception(m_unexpected);
    throw EEncodeError(
        m_failure.isEmpty() ? WriteErrorMessage(m_file.Target(), SystemErrorText(EIO)) : m_failure);
}

void TEncodeOutput::Commit() {
    // The file is committed only when its last bytes were written; any failure, earlier or now, is
    // then raised.
    if (Flush())
        Guard([&] { m_file.Commit(TReplace::Allowed); });
    if (m_failed)
        RaiseFailure();
}
