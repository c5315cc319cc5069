/*
 * SIGTERM, SIGINT and SIGHUP are handled through a self-pipe. InstallTerminationSignals opens a
 * pipe that lives as long as the process and records which signals were not ignored at start. It
 * points those signals at a handler that writes each signal number as one byte.
 * TTerminationSignals watches the read end with a QSocketNotifier and emits received for every
 * byte. ReclaimTerminationSignals reinstalls the handler over any replacement and unblocks the
 * signals in the calling thread.
 */
#include "toolkit/terminationsignals.h"

#include "support/errors.h"

#include <QSocketNotifier>
#include <QString>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe between the handlers and the event loop. It lives as long as
// the process: a handler may write into it at any moment, even while the
// program ends.
class TSignalPipe {
public:
    TSignalPipe() = default;
    ~TSignalPipe() {
        // Handlers that find no pipe write nothing.
        const int write = m_write.exchange(-1);
        if (write >= 0)
            ::close(write);
        if (m_read >= 0)
            ::close(m_read);
    }
    TSignalPipe(const TSignalPipe&) = delete;
    TSignalPipe& operator=(const TSignalPipe&) = delete;

    bool Open(QString& error) {
        int fds[2] = {-1, -1};
        // With O_NONBLOCK, the handler never blocks on a full pipe and ReadPending stops at an
        // empty one. O_CLOEXEC keeps the descriptors out of programs started later.
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        m_read = fds[0];
        m_write.store(fds[1]);
        return true;
    }
    bool IsOpen() const noexcept { return m_read >= 0; }
    int ReadEnd() const noexcept { return m_read; }
    int WriteEnd() const noexcept { return m_write.load(); }

private:
    int m_read = -1;
    std::atomic<int> m_write{-1};
};

TSignalPipe& Pipe() {
    // InstallTerminationSignals calls Pipe() before any handler is set, so the handler finds the
    // object already constructed.
    static TSignalPipe pipe;
    return pipe;
}

// Which signals are ours: those not ignored when the program started.
std::array<bool, kSignals.size()> g_handled{};
std::mutex g_installGuard;
std::atomic<bool> g_installed{false};

extern "C" void OnTerminationSignal(int signalNumber) {
    // The handler may interrupt code between a call and its errno check. Restoring errno lets that
    // code see its own value.
    const int savedErrno = errno;
    const int fd = Pipe().WriteEnd();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds an unread signal: nothing is lost.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void SetOurHandlers() noexcept {
    struct sigaction ours {};
    ours.sa_handler = &OnTerminationSignal;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    sigset_t ourSignals;
    sigemptyset(&ourSignals);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (!g_handled[i])
            continue;
        sigaddset(&ourSignals, kSignals[i]);
        struct sigaction current {};
        // A handler that is already ours is left alone. SA_SIGINFO is tested first because, when
        // it is set, sa_handler is not the field in use.
        const bool isOurs = ::sigaction(kSignals[i], nullptr, &current) == 0 &&
                            (current.sa_flags & SA_SIGINFO) == 0 &&
                            current.sa_handler == &OnTerminationSignal;
        if (!isOurs)
            ::sigaction(kSignals[i], &ours, nullptr);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &ourSignals, nullptr);
}

} // namespace

void InstallTerminationSignals() {
    const std::lock_guard<std::mutex> lock(g_installGuard);
    if (!g_installed.load()) {
        QString error;
        // If this throws, g_installed stays false, so a later call tries again.
        if (!Pipe().IsOpen() && !Pipe().Open(error))
            throw ELorimelError(
                QStringLiteral("Cannot watch for the end of the session: %1").arg(error));
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            struct sigaction current {};
            // A signal counts as handled unless its disposition reads as SIG_IGN. A failed query
            // counts as handled too.
            g_handled[i] = ::sigaction(kSignals[i], nullptr, &current) != 0 ||
                           (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_IGN;
        }
        g_installed.store(true);
    }
    SetOurHandlers();
}

void ReclaimTerminationSignals() noexcept {
    if (!g_installed.load())
        return;
    const std::lock_guard<std::mutex> lock(g_installGuard);
    SetOurHandlers();
}

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {
    // Without an open pipe no notifier is made, and received never fires.
    if (!Pipe().IsOpen())
        return;
    m_notifier = std::make_unique<QSocketNotifier>(Pipe().ReadEnd(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TTerminationSignals::ReadPending);
}

TTerminationSignals::~TTerminationSignals() = default;

void TTerminationSignals::ReadPending() {
    std::array<unsigned char, 16> buffer{};
    for (;;) {
        const ssize_t got = ::read(Pipe().ReadEnd(), buffer.data(), buffer.size());
        // EINTR retries the read. EAGAIN from the empty non-blocking pipe, or end of file, ends
        // the drain.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        for (ssize_t i = 0; i < got; ++i)
            emit received(buffer[static_cast<std::size_t>(i)]);
    }
}
