#include "platform/singleinstance.h"

#include "platform/unixsocket.h"

#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How long a start may take before it gives up on the other side: the lock
// is held only for a connect and a listen; the hand-off is small writes and
// one byte back for each file, but a burst of starts may keep the running
// instance busy for a while.
constexpr int kLockWaitMs = 5000;
constexpr int kProbeMs = 1000;
constexpr int kHandOffMs = 10000;
// A connection refused or reset before every file was taken (the running
// instance was busy with many others) is tried again this many times, a
// little later each time, within the same wait.
constexpr int kHandOffAttempts = 6;
constexpr int kRetryPauseMs = 20;
// A hand-off takes milliseconds: a peer that has not completed its next
// frame this long after its last one (or its connect) is hung up on, so
// that peers that connect and say nothing never keep others out for long.
// At most this many peers are served at once; more wait in the listen
// queue until one goes.
constexpr int kPeerFrameMs = 2000;
constexpr int kMaxPeers = 64;

// The lock under which a start looks for a running player and, finding
// none, listens. An advisory lock (flock) on a file beside the socket: the
// system lets go of it when its holder ends in any way, so a crash never
// leaves a lock behind, and taking it writes nothing to the disk. The file
// itself stays; removing it could let two starts lock two different files.
class TStartLock {
public:
    explicit TStartLock(const QString& path) : m_path(QFile::encodeName(path)) {}
    ~TStartLock() { Release(); }
    TStartLock(const TStartLock&) = delete;
    TStartLock& operator=(const TStartLock&) = delete;

    // Waits at most waitMs for a start that holds it.
    bool Take(int waitMs) {
        Release();
        m_fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            m_error = errno;
            return false;
        }
        const QDeadlineTimer deadline(waitMs);
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR) {
                m_error = errno;
                break;
            }
            if (deadline.hasExpired()) {
                m_error = ETIMEDOUT;
                break;
            }
            const timespec pause{0, 5'000'000};
            ::nanosleep(&pause, nullptr);
        }
        Release();
        return false;
    }
    void Release() {
        if (m_fd >= 0)
            ::close(m_fd); // closing lets go of the lock
        m_fd = -1;
    }
    QString Error() const { return QString::fromLocal8Bit(std::strerror(m_error)); }

private:
    QByteArray m_path;
    int m_fd = -1;
    int m_error = 0;
};

struct TKindName {
    TMessageKind kind;
    const char* name;
};
constexpr std::array kKindNames{
    TKindName{TMessageKind::AddTrack, kAddTrackMessageName},
    TKindName{TMessageKind::OpenPlaylist, kOpenPlaylistMessageName},
    TKindName{TMessageKind::EnqueueTrack, kEnqueueTrackMessageName},
};

// The longest socket path the kernel takes (sun_path less its terminator).
constexpr qsizetype kMaxSocketPathBytes = sizeof(sockaddr_un::sun_path) - 1;

// A bounds-checked reader over the bytes received so far: every read says
// whether the bytes were there instead of reading past the end.
class TFrameCursor {
public:
    explicit TFrameCursor(QByteArrayView data) : m_data(data) {}

    qsizetype Offset() const { return m_offset; }
    bool U8(std::uint8_t& out) {
        if (!Has(1))
            return false;
        out = static_cast<std::uint8_t>(m_data[m_offset++]);
        return true;
    }
    bool U32BE(std::uint32_t& out) {
        if (!Has(4))
            return false;
        out = 0;
        for (int i = 0; i < 4; ++i)
            out = (out << 8) | static_cast<std::uint8_t>(m_data[m_offset++]);
        return true;
    }
    bool Bytes(qsizetype n, QByteArrayView& out) {
        if (!Has(n))
            return false;
        out = m_data.sliced(m_offset, n);
        m_offset += n;
        return true;
    }

private:
    bool Has(qsizetype n) const { return n >= 0 && n <= m_data.size() - m_offset; }

    QByteArrayView m_data;
    qsizetype m_offset = 0;
};

// A folder fit to hold the socket: a real folder (not a link, when
// followLinks is off) of this user that nobody else may write into.
bool IsPrivateFolder(const QString& folder, bool followLinks, QString* why) {
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    const int rc = followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    auto refuse = [&](const QString& reason) {
        if (why)
            *why = QStringLiteral("%1: %2").arg(folder, reason);
        return false;
    };
    if (rc != 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode))
        return refuse(QStringLiteral("not a folder"));
    if (st.st_uid != ::geteuid())
        return refuse(QStringLiteral("belongs to another user"));
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return refuse(QStringLiteral("writable by other users"));
    return true;
}

bool FitsSocketPath(const QString& path) {
    return QFile::encodeName(path).size() <= kMaxSocketPathBytes;
}

bool IsPlaylistName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot).toUpper();
    return extension == QLatin1String(".M3U") || extension == QLatin1String(".LPL");
}

// A listener whose queue of new peers stays full: a blocking connect gives
// up with EAGAIN.
bool IsBusy(int code) {
    return code == EAGAIN || code == ETIMEDOUT;
}

QString Absolute(const QString& path, const QString& currentFolder) {
    if (QDir::isAbsolutePath(path))
        return path;
    return QDir(currentFolder).absoluteFilePath(path);
}

} // namespace

QByteArray MessageName(TMessageKind kind) {
    for (const TKindName& entry : kKindNames) {
        if (entry.kind == kind)
            return QByteArray(entry.name);
    }
    return {};
}

std::optional<TMessageKind> MessageKindOf(QByteArrayView name) {
    for (const TKindName& entry : kKindNames) {
        if (name == QByteArrayView(entry.name))
            return entry.kind;
    }
    return std::nullopt;
}

QByteArray EncodeHandOffFrame(TMessageKind kind, const QString& path, bool raise) {
    const QByteArray name = MessageName(kind);
    const QByteArray bytes = path.toUtf8();
    if (name.isEmpty() || bytes.isEmpty() || bytes.size() > kMaxPathBytes)
        return {};
    const auto size = static_cast<std::uint32_t>(bytes.size());
    QByteArray frame;
    frame.reserve(1 + 1 + name.size() + 4 + bytes.size());
    frame.append(static_cast<char>(raise ? kFrameRaiseFlag : 0));
    frame.append(static_cast<char>(name.size()));
    frame.append(name);
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.append(static_cast<char>((size >> shift) & 0xFF));
    frame.append(bytes);
    return frame;
}

THandOffDecode DecodeHandOffFrame(QByteArrayView data, THandOffFrame& frame) {
    TFrameCursor cursor(data);
    std::uint8_t flags = 0;
    if (!cursor.U8(flags))
        return THandOffDecode::NeedMore;
    if ((flags & ~kFrameRaiseFlag) != 0)
        return THandOffDecode::Malformed;
    std::uint8_t nameSize = 0;
    if (!cursor.U8(nameSize))
        return THandOffDecode::NeedMore;
    if (nameSize == 0 || nameSize > kMaxMessageNameBytes)
        return THandOffDecode::Malformed;
    QByteArrayView name;
    if (!cursor.Bytes(nameSize, name))
        return THandOffDecode::NeedMore;
    const std::optional<TMessageKind> kind = MessageKindOf(name);
    if (!kind)
        return THandOffDecode::Malformed;
    std::uint32_t pathSize = 0;
    if (!cursor.U32BE(pathSize))
        return THandOffDecode::NeedMore;
    if (pathSize == 0 || pathSize > kMaxPathBytes)
        return THandOffDecode::Malformed;
    QByteArrayView pathBytes;
    if (!cursor.Bytes(static_cast<qsizetype>(pathSize), pathBytes))
        return THandOffDecode::NeedMore;
    // Strict: a path that is not clean UTF-8 would reach the playlist as
    // something else than what was sent.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString path = decoder.decode(pathBytes);
    if (decoder.hasError() || path.contains(QChar(0)) || !path.startsWith(QLatin1Char('/')))
        return THandOffDecode::Malformed;
    frame.kind = *kind;
    frame.path = std::move(path);
    frame.raise = (flags & kFrameRaiseFlag) != 0;
    frame.size = cursor.Offset();
    return THandOffDecode::Frame;
}

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent) {}

TSingleInstance::~TSingleInstance() {
    // Closing removes the socket file, so the next start finds no leftover.
    delete m_server;
    m_server = nullptr;
}

THandOff TSingleInstance::DecideHandOff(const QStringList& arguments,
                                        const QString& currentFolder) {
    THandOff handOff;
    if (arguments.isEmpty())
        return handOff;
    if (arguments.first() == QLatin1String("--enqueue")) {
        // The shell's enqueue command may name several files at once.
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            if (!arguments[i].isEmpty())
                handOff.messages.append(
                    {TMessageKind::EnqueueTrack, Absolute(arguments[i], currentFolder)});
        }
        return handOff;
    }
    const QString& file = arguments.first();
    if (file.isEmpty())
        return handOff;
    handOff.messages.append(
        {IsPlaylistName(file) ? TMessageKind::OpenPlaylist : TMessageKind::AddTrack,
         Absolute(file, currentFolder)});
    // A file manager opens several chosen files with one start: the first
    // is opened, the others follow it as enqueued files do.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].isEmpty() && !arguments[i].startsWith(QLatin1Char('-')))
            handOff.messages.append(
                {TMessageKind::EnqueueTrack, Absolute(arguments[i], currentFolder)});
    }
    handOff.raise = true;
    return handOff;
}

QString TSingleInstance::SocketPath(QString* error) {
    const QString name = QStringLiteral("lorimel-%1").arg(::geteuid());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && IsPrivateFolder(runtime, true, nullptr)) {
        const QString path = QDir(runtime).filePath(name);
        if (FitsSocketPath(path))
            return path;
    }
    // The user's own cache folder: nobody else can create anything in it, so
    // nobody can take the folder's name first. It is made private still,
    // and anything already there under its name must prove to be ours.
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const auto fail = [error](const QString& what, int code) {
        if (error)
            *error =
                QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code)));
        return QString();
    };
    if (!QFileInfo(cache).isDir() && !QDir().mkpath(cache)) {
        if (error)
            *error = QStringLiteral("%1: cannot create the folder").arg(cache);
        return {};
    }
    QString host = QSysInfo::machineHostName();
    host.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString folder = QDir(cache).filePath(host.isEmpty() ? QStringLiteral("lorimel")
                                                               : QStringLiteral("lorimel-") + host);
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return fail(folder, errno);
    if (!IsPrivateFolder(folder, false, error))
        return {};
    const QString path = QDir(folder).filePath(name);
    if (!FitsSocketPath(path)) {
        if (error)
            *error = QStringLiteral("%1: path too long for a local socket").arg(path);
        return {};
    }
    return path;
}

bool TSingleInstance::isListening() const {
    return m_server != nullptr;
}

QString TSingleInstance::serverPath() const {
    return m_server ? m_server->Path() : QString();
}

TStartAction TSingleInstance::Start(const QStringList& arguments) {
    m_error.clear();
    if (isListening())
        return TStartAction::Run;
    const THandOff handOff = DecideHandOff(arguments, QDir::currentPath());

    // Without a usable socket this instance runs on its own rather than not
    // at all.
    const QString path = SocketPath(&m_error);
    if (path.isEmpty())
        return TStartAction::Run;

    // The check and the listen happen under one lock, so of two starts at
    // the same moment exactly one listens and the other finds it.
    TStartLock lock(path + QStringLiteral(".lock"));
    if (!lock.Take(kLockWaitMs)) {
        m_error = QStringLiteral("%1.lock: cannot take the start lock: %2").arg(path, lock.Error());
        return TStartAction::Run;
    }
    TSocketError probeError;
    TUnixSocket socket = TUnixSocket::Connect(path, QDeadlineTimer(kProbeMs), &probeError);
    // A full listen queue is a running instance busy with other starts: the
    // hand-off waits for room, without the lock.
    if (socket.IsOpen() || IsBusy(probeError.code)) {
        lock.Release();
        return HandOver(std::move(socket), path, handOff);
    }
    if (probeError.code != ENOENT && probeError.code != ECONNREFUSED) {
        // Something is there but neither answers nor is plainly dead: leave
        // it alone.
        m_error = QStringLiteral("%1: %2").arg(path, probeError.text);
        return TStartAction::Run;
    }
    if (probeError.code == ECONNREFUSED && !RemoveStaleSocket(path))
        return TStartAction::Run;
    Listen(path);
    return TStartAction::Run;
}

bool TSingleInstance::RemoveStaleSocket(const QString& path) {
    // Nothing answers: a socket left behind by a crash. Whatever else has
    // the name is not ours to delete.
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        m_error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISSOCK(st.st_mode)) {
        m_error = QStringLiteral("%1: not a socket, left as it is").arg(path);
        return false;
    }
    ::unlink(native.constData());
    return true;
}

bool TSingleInstance::Listen(const QString& path) {
    TSocketError error;
    std::unique_ptr<TUnixServer> server = TUnixServer::Listen(path, &error);
    if (!server) {
        m_error = QStringLiteral("%1: %2").arg(path, error.text);
        return false;
    }
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        m_error = QStringLiteral("%1: the socket is open to other users").arg(path);
        return false;
    }
    m_server = server.release();
    m_server->setParent(this);
    connect(m_server, &TUnixServer::newConnection, this, &TSingleInstance::AcceptPeers);
    return true;
}

TStartAction TSingleInstance::HandOver(TUnixSocket socket, const QString& path,
                                       const THandOff& handOff) {
    if (handOff.messages.isEmpty())
        return TStartAction::EndQuietly;
    QByteArrayList frames;
    for (qsizetype i = 0; i < handOff.messages.size(); ++i) {
        const THandOffMessage& message = handOff.messages[i];
        const bool last = i + 1 == handOff.messages.size();
        QByteArray frame = EncodeHandOffFrame(message.kind, message.path, handOff.raise && last);
        if (frame.isEmpty()) {
            m_error = QStringLiteral("%1: path too long to hand over").arg(message.path);
            return TStartAction::HandOffFailed;
        }
        frames.append(std::move(frame));
    }

    const QDeadlineTimer deadline(kHandOffMs);
    // The frames are acknowledged one by one in order, and a frame is
    // acknowledged before it is acted on: after a failure the ones
    // acknowledged are taken, and only the rest are sent again.
    qsizetype acknowledged = 0;
    const auto countAcknowledgements = [&](QByteArrayView bytes) {
        acknowledged += std::count(bytes.begin(), bytes.end(), kFrameAcknowledge);
        return acknowledged >= frames.size();
    };
    TSocketError error;
    auto fail = [&](const QString& what) {
        m_error = QStringLiteral("%1: %2 (%3)").arg(path, what, error.text);
        return TStartAction::HandOffFailed;
    };
    for (int attempt = 1;; ++attempt) {
        const bool lastAttempt = attempt >= kHandOffAttempts;
        if (attempt > 1) {
            // The running instance had too much at once: a short pause
            // lets it catch up.
            const qint64 pauseMs =
                std::min<qint64>(qint64(kRetryPauseMs) * attempt, deadline.remainingTime());
            if (pauseMs > 0) {
                const timespec pause{0, static_cast<long>(pauseMs) * 1'000'000};
                ::nanosleep(&pause, nullptr);
            }
        }
        if (!socket.IsOpen()) {
            socket = TUnixSocket::Connect(path, deadline, &error);
            if (!socket.IsOpen()) {
                if (!lastAttempt && !deadline.hasExpired() &&
                    (IsBusy(error.code) || error.code == ECONNREFUSED))
                    continue;
                return fail(QStringLiteral("cannot connect"));
            }
        }
        QByteArray rest;
        for (qsizetype i = acknowledged; i < frames.size(); ++i)
            rest.append(frames[i]);
        TUnixSocket::TTalk talk = socket.Send(rest, countAcknowledgements, deadline, &error);
        if (talk == TUnixSocket::TTalk::Done && acknowledged < frames.size())
            talk = socket.Receive(countAcknowledgements, deadline, &error);
        if (talk == TUnixSocket::TTalk::Done)
            return TStartAction::HandedOff;
        if (talk == TUnixSocket::TTalk::TimedOut)
            return fail(QStringLiteral("the running instance did not take the file"));
        socket.Close();
        const bool reset = error.code == ECONNRESET || error.code == EPIPE;
        if (!reset || lastAttempt || deadline.hasExpired())
            return fail(QStringLiteral("the running instance did not take the file"));
    }
}

void TSingleInstance::StartDelivery() {
    m_delivering = true;
    Deliver();
}

void TSingleInstance::Deliver() {
    if (!m_delivering || m_emitting)
        return;
    const QPointer<TSingleInstance> alive(this);
    m_emitting = true;
    // A receiver that fails lets its exception go on to the event loop,
    // which reports it; delivery stays on, and what is still held goes out
    // from the event loop.
    const auto done = qScopeGuard([this, alive] {
        if (!alive)
            return;
        m_emitting = false;
        if (!m_held.isEmpty())
            QMetaObject::invokeMethod(this, &TSingleInstance::Deliver, Qt::QueuedConnection);
    });
    while (!m_held.isEmpty()) {
        const THeld next = m_held.takeFirst();
        emit messageReceived(next.kind, next.path);
        if (!alive)
            return;
        if (next.raise) {
            emit raiseRequested();
            if (!alive)
                return;
        }
    }
}

void TSingleInstance::PeerGone() {
    --m_peers;
    if (m_server)
        m_server->SetAccepting(true);
}

void TSingleInstance::AcceptPeers() {
    while (m_peers < kMaxPeers) {
        std::unique_ptr<TUnixPeer> accepted = m_server->NextPeer();
        if (!accepted)
            return;
        TUnixPeer* peer = accepted.release();
        peer->setParent(this);
        ++m_peers;
        connect(peer, &QObject::destroyed, this, &TSingleInstance::PeerGone);
        connect(peer, &TUnixPeer::closed, peer, &QObject::deleteLater);
        auto* deadline = new QTimer(peer);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, peer, [peer] {
            peer->Abort();
            peer->deleteLater();
        });
        deadline->start(kPeerFrameMs);
        // The unfinished frame of this peer; shared so that it outlives a
        // slot that runs while the peer goes away.
        auto buffer = std::make_shared<QByteArray>();
        connect(peer, &TUnixPeer::readyRead, this,
                [this, peer, buffer, deadline] { ReadPeer(peer, buffer, deadline); });
    }
    // The others wait in the listen queue until a peer goes.
    m_server->SetAccepting(false);
}

void TSingleInstance::ReadPeer(TUnixPeer* peer, std::shared_ptr<QByteArray> pending,
                               QTimer* deadline) {
    const QPointer<TUnixPeer> guard(peer);
    QByteArray& buffer = *pending;
    buffer.append(peer->TakeAll());
    for (;;) {
        THandOffFrame frame;
        const THandOffDecode result = DecodeHandOffFrame(buffer, frame);
        if (result == THandOffDecode::NeedMore)
            return;
        // Acknowledged before the window reacts, so that a slow reaction
        // (a dialog, a long playlist) never makes the sender give up. A peer
        // that sends on and on without taking its acknowledgements is
        // hung up on like one that talks nonsense.
        const char ack = kFrameAcknowledge;
        if (result == THandOffDecode::Malformed || !peer->Write(QByteArrayView(&ack, 1))) {
            buffer.clear();
            peer->Abort();
            peer->deleteLater();
            return;
        }
        buffer.remove(0, frame.size);
        deadline->start(kPeerFrameMs);
        m_held.append({frame.kind, std::move(frame.path), frame.raise});
        Deliver();
        if (!guard)
            return;
    }
}
