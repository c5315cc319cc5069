#pragma once
// A local stream socket of this user, with nothing but Qt Core: a blocking
// client that talks to a listener within a deadline, and a listener served
// on the event loop. Only what the single-instance hand-off needs.
#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <sys/types.h>

class QSocketNotifier;

// Why a socket call failed: its errno, and "what failed: cause" for people.
struct TSocketError {
    int code = 0;
    QString text;
};

// The owner of one socket descriptor; closes it when it goes.
class TUnixSocket {
public:
    TUnixSocket() = default;
    explicit TUnixSocket(int fd) : m_fd(fd) {}
    ~TUnixSocket() { Close(); }
    TUnixSocket(TUnixSocket&& other) noexcept : m_fd(other.Release()) {}
    TUnixSocket& operator=(TUnixSocket&& other) noexcept;
    TUnixSocket(const TUnixSocket&) = delete;
    TUnixSocket& operator=(const TUnixSocket&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    int Release();
    void Close();

    // Connects to the listener at path. Waits while the listener's queue of
    // new peers is full, but not past the deadline. The socket it returns
    // does not block; a closed one on failure, with the cause in *error
    // (ENOENT: nobody has the path; ECONNREFUSED: nobody listens on it).
    static TUnixSocket Connect(const QString& path, QDeadlineTimer deadline, TSocketError* error);

    // Blocking talk on a connected socket. Each call hands what arrives to
    // received, which answers whether that was all it waits for.
    using TReceived = std::function<bool(QByteArrayView bytes)>;
    enum class TTalk {
        Done,
        TimedOut, // the deadline passed first
        Failed,   // a socket error, or the other side hung up
    };
    // Sends all of data, taking in what arrives meanwhile.
    TTalk Send(QByteArrayView data, const TReceived& received, QDeadlineTimer deadline,
               TSocketError* error);
    // Reads until received is satisfied.
    TTalk Receive(const TReceived& received, QDeadlineTimer deadline, TSocketError* error);

private:
    // Reads what is there; false once the other side has hung up or failed.
    bool Drain(const TReceived& received, bool& satisfied, TSocketError* error);

    int m_fd = -1;
};

// One accepted peer of a TUnixServer. Its bytes arrive through readyRead()
// and TakeAll(); what it is sent leaves as the peer takes it.
class TUnixPeer : public QObject {
    Q_OBJECT

public:
    explicit TUnixPeer(TUnixSocket socket, QObject* parent = nullptr);
    ~TUnixPeer() override;

    // The bytes received and not yet taken.
    QByteArray TakeAll();
    // Queues data; false when the peer cannot take it (gone, or so far
    // behind that it plainly does not read), after which nothing more is
    // sent.
    bool Write(QByteArrayView data);
    // Hangs up now, dropping whatever is unsent; no closed() follows.
    void Abort();
    bool IsOpen() const { return m_socket.IsOpen(); }

signals:
    void readyRead();
    // The peer hung up or its socket failed.
    void closed();

private:
    void ReadSome();
    void Flush();

    TUnixSocket m_socket;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QByteArray m_in;
    QByteArray m_out;
    bool m_writeFailed = false;
};

// A listening socket at a path, which only its owner may reach (the file is
// made 0600 in a private folder before it appears under its name). Closing
// removes the file, unless another listener has taken the path meanwhile.
class TUnixServer : public QObject {
    Q_OBJECT

public:
    // Listens at path; none, with the cause in *error, when it cannot.
    static std::unique_ptr<TUnixServer> Listen(const QString& path, TSocketError* error);
    ~TUnixServer() override;

    QString Path() const { return m_path; }
    // The next waiting peer; none when nobody waits.
    std::unique_ptr<TUnixPeer> NextPeer();
    // While off, newConnection() is not emitted and peers wait in the
    // listen queue (their connect succeeds; what they send waits there too).
    void SetAccepting(bool on);

signals:
    void newConnection();

private:
    TUnixServer(TUnixSocket socket, const QString& path, dev_t device, ino_t inode);

    TUnixSocket m_socket;
    QString m_path;
    dev_t m_device;
    ino_t m_inode;
    QSocketNotifier* m_notifier = nullptr;
    bool m_accepting = true;
    bool m_resting = false; // out of descriptors: a pause before the next accept
};
