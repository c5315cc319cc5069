#include "platform/unixsocket.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

// The queue of peers the kernel keeps waiting for accept() (capped by the
// system's somaxconn): deep enough that a burst of starts, as a file
// manager makes opening a thousand files one by one, finds room.
constexpr int kListenBacklog = 4096;
// How much one wake-up of a peer reads, so that a busy peer cannot keep the
// event loop from the rest of the program.
constexpr qsizetype kReadChunk = 16 * 1024;
constexpr int kChunksPerWakeUp = 4;
// A peer that leaves this much of what it is sent untaken does not read.
constexpr qsizetype kMaxUnsentBytes = 64 * 1024;
// Out of descriptors: how long the listener rests before it accepts again.
constexpr int kAcceptRetryMs = 200;

TSocketError Failure(const QString& what, int code) {
    return {code, QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code)))};
}

void SetError(TSocketError* error, const QString& what, int code) {
    if (error)
        *error = Failure(what, code);
}

// The address of a path; false when the path is too long for one.
bool MakeAddress(const QByteArray& native, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (native.isEmpty() || static_cast<std::size_t>(native.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    return true;
}

int ToPollTimeout(const QDeadlineTimer& deadline) {
    const qint64 left = deadline.remainingTime();
    if (left < 0)
        return -1; // never expires
    return static_cast<int>(std::min<qint64>(left, INT_MAX));
}

// poll() of one descriptor until the deadline, through signals: 1 when
// ready, 0 when the deadline passed, -1 on failure (errno set).
int PollUntil(pollfd& entry, const QDeadlineTimer& deadline) {
    for (;;) {
        entry.revents = 0;
        const int rc = ::poll(&entry, 1, ToPollTimeout(deadline));
        if (rc >= 0 || errno != EINTR)
            return rc;
    }
}

// Removes the folder in which a listener is made ready, and whatever is
// left in it, however Listen() ends.
class TStagingFolder {
public:
    explicit TStagingFolder(QByteArray folder) : m_folder(std::move(folder)) {}
    ~TStagingFolder() {
        ::unlink(Socket().constData());
        ::rmdir(m_folder.constData());
    }
    TStagingFolder(const TStagingFolder&) = delete;
    TStagingFolder& operator=(const TStagingFolder&) = delete;

    QByteArray Socket() const { return m_folder + "/s"; }

private:
    QByteArray m_folder;
};

} // namespace

TUnixSocket& TUnixSocket::operator=(TUnixSocket&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.Release();
    }
    return *this;
}

int TUnixSocket::Release() {
    return std::exchange(m_fd, -1);
}

void TUnixSocket::Close() {
    // Not retried on EINTR: on Linux the descriptor is gone either way, and
    // a retry could close one that another thread has just opened.
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

TUnixSocket TUnixSocket::Connect(const QString& path, QDeadlineTimer deadline,
                                 TSocketError* error) {
    sockaddr_un address{};
    if (!MakeAddress(QFile::encodeName(path), address)) {
        SetError(error, QStringLiteral("cannot connect"), ENAMETOOLONG);
        return {};
    }
    TUnixSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.IsOpen()) {
        SetError(error, QStringLiteral("cannot make a socket"), errno);
        return {};
    }
    for (;;) {
        // A blocking connect waits only while the listener's queue is full,
        // and no longer than the send timeout; zero would mean for ever.
        const qint64 left = deadline.remainingTime();
        const qint64 waitMs = left < 0 ? qint64(24) * 3600 * 1000 : std::max<qint64>(left, 1);
        timeval timeout{};
        timeout.tv_sec = static_cast<time_t>(waitMs / 1000);
        timeout.tv_usec = static_cast<suseconds_t>((waitMs % 1000) * 1000);
        ::setsockopt(socket.Fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (::connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                0 ||
            errno == EISCONN)
            break;
        if (errno == EINTR && !deadline.hasExpired())
            continue;
        SetError(error, QStringLiteral("cannot connect"), errno);
        return {};
    }
    const int flags = ::fcntl(socket.Fd(), F_GETFL);
    if (flags < 0 || ::fcntl(socket.Fd(), F_SETFL, flags | O_NONBLOCK) != 0) {
        SetError(error, QStringLiteral("cannot connect"), errno);
        return {};
    }
    return socket;
}

bool TUnixSocket::Drain(const TReceived& received, bool& satisfied, TSocketError* error) {
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            if (received(QByteArrayView(buffer.data(), n))) {
                satisfied = true;
                return true;
            }
            continue;
        }
        if (n == 0) {
            if (error)
                *error = {ECONNRESET, QStringLiteral("the other side hung up")};
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        SetError(error, QStringLiteral("cannot receive"), errno);
        return false;
    }
}

TUnixSocket::TTalk TUnixSocket::Send(QByteArrayView data, const TReceived& received,
                                     QDeadlineTimer deadline, TSocketError* error) {
    qsizetype sent = 0;
    bool satisfied = false;
    while (sent < data.size()) {
        // Whatever comes back is taken in meanwhile, so that a listener that
        // answers each piece never waits on us while we wait on it.
        pollfd entry{m_fd, static_cast<short>(POLLIN | POLLOUT), 0};
        const int rc = PollUntil(entry, deadline);
        if (rc < 0) {
            SetError(error, QStringLiteral("cannot send"), errno);
            return TTalk::Failed;
        }
        if (rc == 0) {
            SetError(error, QStringLiteral("cannot send"), ETIMEDOUT);
            return TTalk::TimedOut;
        }
        if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
            !Drain(received, satisfied, error))
            return TTalk::Failed;
        if ((entry.revents & POLLOUT) == 0)
            continue;
        const ssize_t n = ::send(m_fd, data.data() + sent,
                                 static_cast<std::size_t>(data.size() - sent), MSG_NOSIGNAL);
        if (n >= 0)
            sent += n;
        else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            SetError(error, QStringLiteral("cannot send"), errno);
            return TTalk::Failed;
        }
    }
    return TTalk::Done;
}

TUnixSocket::TTalk TUnixSocket::Receive(const TReceived& received, QDeadlineTimer deadline,
                                        TSocketError* error) {
    bool satisfied = false;
    while (!satisfied) {
        pollfd entry{m_fd, POLLIN, 0};
        const int rc = PollUntil(entry, deadline);
        if (rc < 0) {
            SetError(error, QStringLiteral("cannot receive"), errno);
            return TTalk::Failed;
        }
        if (rc == 0) {
            SetError(error, QStringLiteral("cannot receive"), ETIMEDOUT);
            return TTalk::TimedOut;
        }
        if (!Drain(received, satisfied, error))
            return TTalk::Failed;
    }
    return TTalk::Done;
}

TUnixPeer::TUnixPeer(TUnixSocket socket, QObject* parent)
    : QObject(parent), m_socket(std::move(socket)) {
    m_readNotifier = new QSocketNotifier(m_socket.Fd(), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &TUnixPeer::ReadSome);
    m_writeNotifier = new QSocketNotifier(m_socket.Fd(), QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &TUnixPeer::Flush);
}

TUnixPeer::~TUnixPeer() {
    Abort();
}

QByteArray TUnixPeer::TakeAll() {
    return std::exchange(m_in, QByteArray());
}

bool TUnixPeer::Write(QByteArrayView data) {
    // A peer that is gone takes nothing; closed() tells of it.
    if (!m_socket.IsOpen() || m_writeFailed)
        return true;
    if (m_out.size() + data.size() > kMaxUnsentBytes)
        return false;
    m_out.append(data);
    Flush();
    return true;
}

void TUnixPeer::Abort() {
    // The notifiers let go of the descriptor before it is closed, so that the
    // event loop never watches a number that may soon be reused.
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    m_socket.Close();
    m_in.clear();
    m_out.clear();
}

void TUnixPeer::ReadSome() {
    bool hungUp = false;
    for (int chunk = 0; chunk < kChunksPerWakeUp && !hungUp; ++chunk) {
        const qsizetype before = m_in.size();
        m_in.resize(before + kReadChunk);
        const ssize_t n = ::recv(m_socket.Fd(), m_in.data() + before, kReadChunk, 0);
        m_in.resize(before + std::max<qsizetype>(n, 0));
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        hungUp = true; // the end of the stream, or a failed socket
    }
    // While the reader works (it may run a nested event loop) this peer
    // waits; the end of the stream would otherwise wake the loop for ever.
    m_readNotifier->setEnabled(false);
    if (!m_in.isEmpty()) {
        const QPointer<TUnixPeer> alive(this);
        emit readyRead();
        if (!alive)
            return;
    }
    if (!m_socket.IsOpen())
        return; // aborted by the reader
    if (!hungUp) {
        m_readNotifier->setEnabled(true);
        return;
    }
    Abort();
    emit closed();
}

void TUnixPeer::Flush() {
    while (!m_out.isEmpty() && m_socket.IsOpen()) {
        const ssize_t n = ::send(m_socket.Fd(), m_out.constData(),
                                 static_cast<std::size_t>(m_out.size()), MSG_NOSIGNAL);
        if (n >= 0) {
            m_out.remove(0, n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            m_writeNotifier->setEnabled(true);
            return;
        }
        // The peer has gone: what it did not take is of no use any more;
        // its end of stream reaches the reader.
        m_writeFailed = true;
        m_out.clear();
    }
    m_writeNotifier->setEnabled(false);
}

TUnixServer::TUnixServer(TUnixSocket socket, const QString& path, dev_t device, ino_t inode)
    : m_socket(std::move(socket)), m_path(path), m_device(device), m_inode(inode) {
    m_notifier = new QSocketNotifier(m_socket.Fd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TUnixServer::newConnection);
}

TUnixServer::~TUnixServer() {
    m_notifier->setEnabled(false);
    m_socket.Close();
    // The file goes only while it is still ours: a later listener that took
    // the path over keeps its own.
    const QByteArray native = QFile::encodeName(m_path);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
        ::unlink(native.constData());
}

std::unique_ptr<TUnixServer> TUnixServer::Listen(const QString& path, TSocketError* error) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    const qsizetype slash = native.lastIndexOf('/');
    if (slash < 0 || !MakeAddress(native, address)) {
        SetError(error, QStringLiteral("cannot listen"), ENAMETOOLONG);
        return nullptr;
    }
    // The socket is made in a private folder beside its final place, closed
    // to others, and only then given its name: nobody else can reach it in
    // between. The folder's name is no longer than the socket's own, so the
    // staging path fits wherever the final one does.
    QByteArray staging = native.left(slash) + "/.XXXXXX";
    if (::mkdtemp(staging.data()) == nullptr) {
        SetError(error, QStringLiteral("cannot make a private folder"), errno);
        return nullptr;
    }
    const TStagingFolder folder(staging);
    const QByteArray temporary = folder.Socket();
    sockaddr_un temporaryAddress{};
    if (!MakeAddress(temporary, temporaryAddress)) {
        SetError(error, QStringLiteral("cannot listen"), ENAMETOOLONG);
        return nullptr;
    }

    TUnixSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.IsOpen()) {
        SetError(error, QStringLiteral("cannot make a socket"), errno);
        return nullptr;
    }
    if (::bind(socket.Fd(), reinterpret_cast<const sockaddr*>(&temporaryAddress),
               sizeof temporaryAddress) != 0 ||
        ::chmod(temporary.constData(), S_IRUSR | S_IWUSR) != 0 ||
        ::listen(socket.Fd(), kListenBacklog) != 0) {
        SetError(error, QStringLiteral("cannot listen"), errno);
        return nullptr;
    }
    // Never over a file that is already there: that may be another
    // listener's.
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, native.constData(),
                    RENAME_NOREPLACE) != 0) {
        // A file system without that kind of rename: a hard link does not
        // replace either; without hard links too, the start lock is all
        // that keeps two listeners apart.
        const bool unsupported = errno == EINVAL || errno == ENOSYS;
        const bool placed =
            unsupported &&
            (::link(temporary.constData(), native.constData()) == 0 ||
             (errno != EEXIST && ::rename(temporary.constData(), native.constData()) == 0));
        if (!placed) {
            SetError(error, QStringLiteral("cannot listen"), errno);
            return nullptr;
        }
    }
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        SetError(error, QStringLiteral("cannot listen"), errno);
        return nullptr;
    }
    return std::unique_ptr<TUnixServer>(
        new TUnixServer(std::move(socket), path, st.st_dev, st.st_ino));
}

std::unique_ptr<TUnixPeer> TUnixServer::NextPeer() {
    for (;;) {
        const int fd = ::accept4(m_socket.Fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0)
            return std::make_unique<TUnixPeer>(TUnixSocket(fd));
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // Out of descriptors or memory: the peer stays queued and would
            // wake the loop again at once, so the listener rests a little.
            m_resting = true;
            m_notifier->setEnabled(false);
            QTimer::singleShot(kAcceptRetryMs, this, [this] {
                m_resting = false;
                m_notifier->setEnabled(m_accepting);
            });
        }
        return nullptr;
    }
}

void TUnixServer::SetAccepting(bool on) {
    m_accepting = on;
    m_notifier->setEnabled(on && !m_resting);
}
