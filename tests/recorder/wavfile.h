#pragma once
// What the recorder tests need to look at WAV files: the header read by
// hand (RIFF and RF64), the samples as ffmpeg decodes them, a small full
// file system to record onto, and the ALSA configuration that captures
// from a file.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

struct TWavHeader {
    bool rf64 = false;
    std::uint64_t riffSize = 0; // from ds64 for RF64
    int formatTag = 0;
    int channels = 0;
    int rate = 0;
    int byteRate = 0;
    int blockAlign = 0;
    int bits = 0;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataSize = 0; // from ds64 for RF64
};

// Walks the chunks of a RIFF or RF64 file; nothing when the file is not
// one or a size field points outside it.
inline std::optional<TWavHeader> ReadWavHeader(const QByteArray& bytes) {
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    auto u64 = [&](qsizetype at) { return qFromLittleEndian<quint64>(bytes.constData() + at); };
    if (bytes.size() < 12 || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    TWavHeader h;
    h.rf64 = bytes.left(4) == "RF64";
    if (!h.rf64 && bytes.left(4) != "RIFF")
        return std::nullopt;
    h.riffSize = u32(4);
    bool haveFormat = false;
    std::uint64_t ds64Data = 0;
    qsizetype at = 12;
    for (int chunks = 0; chunks < 16 && at + 8 <= bytes.size(); ++chunks) {
        const QByteArray id = bytes.mid(at, 4);
        std::uint64_t size = u32(at + 4);
        const qsizetype body = at + 8;
        if (id == "ds64" && body + 28 <= bytes.size()) {
            h.riffSize = u64(body);
            ds64Data = u64(body + 8);
        } else if (id == "fmt " && body + 16 <= bytes.size()) {
            h.formatTag = u16(body);
            h.channels = u16(body + 2);
            h.rate = int(u32(body + 4));
            h.byteRate = int(u32(body + 8));
            h.blockAlign = u16(body + 12);
            h.bits = u16(body + 14);
            haveFormat = true;
        } else if (id == "data") {
            if (h.rf64 && size == 0xFFFFFFFFu)
                size = ds64Data;
            h.dataOffset = std::uint64_t(body);
            h.dataSize = size;
            if (!haveFormat || h.dataOffset + h.dataSize > std::uint64_t(bytes.size()))
                return std::nullopt;
            return h;
        }
        at = body + qsizetype(size + (size & 1));
    }
    return std::nullopt;
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The samples as ffmpeg decodes the file, in the file's own sample format;
// nothing when ffmpeg is missing or refuses the file.
inline std::optional<QByteArray> DecodeWithFfmpeg(const QString& path, int bits) {
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
             QStringLiteral("-i"), path, QStringLiteral("-f"),
             bits == 8 ? QStringLiteral("u8") : QStringLiteral("s16le"), QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

// A folder on which files cannot grow past a few hundred KiB: a small
// tmpfs mounted for the test (needs root and a kernel that lets us mount),
// or the process's file-size limit (RLIMIT_FSIZE, always possible) with
// SIGXFSZ ignored so that a write past it fails with EFBIG.
class TFullFolder {
public:
    enum class TKind { Tmpfs, FileSizeLimit };
    static constexpr std::uint64_t Room = 256 * 1024;

    // `room` is the file-size limit of FileSizeLimit.
    TFullFolder(TKind kind, const QString& base, std::uint64_t room = Room)
        : m_kind(kind), m_path(base + "/full") {
        QDir().mkpath(m_path);
        if (kind == TKind::Tmpfs) {
            m_ready = ::geteuid() == 0 && ::mount("tmpfs", QFile::encodeName(m_path).constData(),
                                                  "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") == 0;
            m_mounted = m_ready;
            if (!m_ready)
                m_why = QStringLiteral("cannot mount a tmpfs here (not root, or no mount rights)");
        } else {
            m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &m_oldLimit);
            rlimit limit = m_oldLimit;
            limit.rlim_cur = rlim_t(room);
            m_ready = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
            m_limited = m_ready;
            if (!m_ready)
                m_why = QStringLiteral("cannot lower the file-size limit");
        }
    }
    ~TFullFolder() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
        if (m_kind == TKind::FileSizeLimit) {
            if (m_limited)
                ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
            std::signal(SIGXFSZ, m_oldHandler);
        }
    }
    TFullFolder(const TFullFolder&) = delete;
    TFullFolder& operator=(const TFullFolder&) = delete;

    bool Ready() const { return m_ready; }
    QString Why() const { return m_why; }
    QString Path() const { return m_path; }
    // The system's error number for a write past the room.
    int ErrorNumber() const { return m_kind == TKind::Tmpfs ? ENOSPC : EFBIG; }
    // What the writer's error names: the cause the system gives.
    QString Cause() const {
        return m_kind == TKind::Tmpfs ? QStringLiteral("No space left on device")
                                      : QStringLiteral("File too large");
    }

private:
    TKind m_kind;
    QString m_path;
    bool m_ready = false;
    bool m_mounted = false;
    bool m_limited = false;
    QString m_why;
    rlimit m_oldLimit{};
    void (*m_oldHandler)(int) = SIG_DFL;
};
Q_DECLARE_METATYPE(TFullFolder::TKind)

// The capture device reads `infile`; what it plays is thrown away.
inline QByteArray AlsaConfig(const QString& infile) {
    return QStringLiteral("pcm.!default {\n"
                          "    type file\n"
                          "    slave.pcm \"silence\"\n"
                          "    file \"/dev/null\"\n"
                          "    infile \"%1\"\n"
                          "    format \"raw\"\n"
                          "}\n"
                          "pcm.silence {\n"
                          "    type null\n"
                          "}\n")
        .arg(infile)
        .toUtf8();
}
