// The single-instance check and the hand-off between two starts. Each test
// gets its own runtime and temp folders, so no test ever meets the user's
// own running player.
#include "platform/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <QElapsedTimer>
#include <QMap>
#include <QScopeGuard>

#include <array>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr int kWaitMs = 15000;

// One start of singleinstance_helper; its output is collected as it comes.
class THelper {
public:
    explicit THelper(const QStringList& args, const QString& folder = {},
                     const QString& gate = {}) {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_output += m_process.readAllStandardOutput(); });
        if (!folder.isEmpty())
            m_process.setWorkingDirectory(folder);
        if (!gate.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("SINGLEINSTANCE_GATE"), gate);
            m_process.setProcessEnvironment(environment);
        }
        m_process.start(QStringLiteral(LORIMEL_SINGLEINSTANCE_HELPER), args);
    }
    ~THelper() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    THelper(const THelper&) = delete;
    THelper& operator=(const THelper&) = delete;

    bool running() const { return m_process.state() != QProcess::NotRunning; }
    int exitCode() const {
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    // Said once it waits at its gate.
    bool ready() {
        m_errors += m_process.readAllStandardError();
        return m_errors.contains("ready\n");
    }
    QStringList lines() {
        m_output += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Waits (bounded, serving events) for the helper to end.
    bool finish() {
        for (int i = 0; i < kWaitMs / 20 && running(); ++i)
            QTest::qWait(20);
        return !running();
    }

private:
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errors;
};

// A frame built by hand, for what a well-behaved sender never sends.
QByteArray RawFrame(std::uint8_t flags, const QByteArray& name, const QByteArray& path,
                    qint64 declaredPathSize = -1) {
    const auto size =
        static_cast<std::uint32_t>(declaredPathSize < 0 ? path.size() : declaredPathSize);
    QByteArray frame;
    frame.append(static_cast<char>(flags));
    frame.append(static_cast<char>(name.size()));
    frame.append(name);
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.append(static_cast<char>((size >> shift) & 0xFF));
    frame.append(path);
    return frame;
}

// A peer that speaks through a bare socket, so that it can do what no
// well-behaved sender does: go silent, or hang up the moment it has sent.
class TRawPeer {
public:
    explicit TRawPeer(const QString& path)
        : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), native.size());
        if (m_fd >= 0 &&
            ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            Close();
    }
    ~TRawPeer() { Close(); }
    TRawPeer(const TRawPeer&) = delete;
    TRawPeer& operator=(const TRawPeer&) = delete;

    bool connected() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    bool send(const QByteArray& bytes) {
        return ::send(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
    }
    // Sends all of bytes, serving events while the socket is full, as the
    // server runs in this very thread.
    bool sendServing(const QByteArray& bytes) {
        qsizetype sent = 0;
        for (int i = 0; i < kWaitMs && sent < bytes.size(); ++i) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, bytes.size() - sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent += n;
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            else
                QTest::qWait(1);
        }
        return sent == bytes.size();
    }
    // What has arrived so far.
    QByteArray receive() {
        QByteArray bytes;
        std::array<char, 4096> buffer{};
        ssize_t n = 0;
        while ((n = ::recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT)) > 0)
            bytes.append(buffer.data(), n);
        return bytes;
    }
    void Close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// Puts back the default action of SIGPIPE for a while: a socket of Qt
// Network, used by an earlier test, has the process ignore it, which would
// hide a server that lets a write to a peer that is gone end the program.
class TDefaultSigPipe {
public:
    TDefaultSigPipe() {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGPIPE, &action, &m_saved);
    }
    ~TDefaultSigPipe() { ::sigaction(SIGPIPE, &m_saved, nullptr); }
    TDefaultSigPipe(const TDefaultSigPipe&) = delete;
    TDefaultSigPipe& operator=(const TDefaultSigPipe&) = delete;

private:
    struct sigaction m_saved {};
};

QString LongPath() {
    // Non-ASCII letters make the UTF-8 form longer than the text, so a mix-up
    // of characters and bytes shows. 5000 characters in all.
    const QString file = QStringLiteral("/brano.mp3");
    QString path = QStringLiteral("/musica/Città è già qui");
    for (int i = 0; path.size() < 5000; ++i)
        path += QStringLiteral("/cartella più lunga %1").arg(i);
    path.truncate(5000 - file.size());
    return path + file;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void decideHandOff_data();
    void decideHandOff();
    void secondStartHandsOver_data();
    void secondStartHandsOver();
    void secondStartWithoutArgumentHasNoEffect();
    void startsTogetherLeaveOneServer();
    void staleSocketIsReplaced();
    void socketFolder_data();
    void socketFolder();
    void framesArriveWholeInPieces();
    void malformedFrameIsDropped_data();
    void malformedFrameIsDropped();
    void unrulyPeerLeavesOthersServed_data();
    void unrulyPeerLeavesOthersServed();
    void manyFilesInOneStart();
    void acknowledgementsWaitForASlowReader();
    void foreignFileAtThePath_data();
    void foreignFileAtThePath();
    void heldUntilDelivery();
    void failingReceiverLeavesDeliveryOn();
    void idlePeersKeepNoOneOut();
    void burstOfStartsArrivesOnce();

private:
    QString runtimeFolder() const { return m_base->filePath(QStringLiteral("runtime")); }
    QString tempFolder() const { return m_base->filePath(QStringLiteral("tmp")); }
    QString cacheFolder() const { return m_base->filePath(QStringLiteral("cache")); }
    QString fallbackFolder() const {
        return QDir(cacheFolder())
            .filePath(QStringLiteral("lorimel-") + QSysInfo::machineHostName());
    }
    // Where an earlier version kept its folder: under the temp folder, which
    // every user shares.
    QString sharedTempFolder() const {
        return QDir(tempFolder()).filePath(QStringLiteral("lorimel-%1").arg(::geteuid()));
    }

    std::unique_ptr<QTemporaryDir> m_base;
    QByteArray m_savedRuntime;
    QByteArray m_savedTemp;
    QByteArray m_savedCache;
    bool m_hadRuntime = false;
    bool m_hadTemp = false;
    bool m_hadCache = false;
};

void TestSingleInstance::init() {
    m_hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    m_hadTemp = qEnvironmentVariableIsSet("TMPDIR");
    m_savedTemp = qgetenv("TMPDIR");
    m_hadCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    m_savedCache = qgetenv("XDG_CACHE_HOME");
    m_base = std::make_unique<QTemporaryDir>();
    QVERIFY(m_base->isValid());
    QVERIFY(QDir().mkdir(runtimeFolder()));
    QVERIFY(QDir().mkdir(tempFolder()));
    ::chmod(QFile::encodeName(runtimeFolder()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder()));
    qputenv("TMPDIR", QFile::encodeName(tempFolder()));
    // Not made here: the fallback makes it when it is missing.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheFolder()));
}

void TestSingleInstance::cleanup() {
    if (m_hadRuntime)
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    if (m_hadTemp)
        qputenv("TMPDIR", m_savedTemp);
    else
        qunsetenv("TMPDIR");
    if (m_hadCache)
        qputenv("XDG_CACHE_HOME", m_savedCache);
    else
        qunsetenv("XDG_CACHE_HOME");
    // A folder made read-only by a test must still go away.
    ::chmod(QFile::encodeName(fallbackFolder()).constData(), 0700);
    m_base.reset();
}

void TestSingleInstance::decideHandOff_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected"); // "<message name> <path>" each
    QTest::addColumn<bool>("raise");

    const QString add = QString::fromLatin1(kAddTrackMessageName) + QLatin1Char(' ');
    const QString open = QString::fromLatin1(kOpenPlaylistMessageName) + QLatin1Char(' ');
    const QString enqueue = QString::fromLatin1(kEnqueueTrackMessageName) + QLatin1Char(' ');

    QTest::newRow("no argument") << QStringList{} << QStringList{} << false;
    QTest::newRow("empty argument") << QStringList{QString()} << QStringList{} << false;
    QTest::newRow("media file") << QStringList{"/m/song.mp3"} << QStringList{add + "/m/song.mp3"}
                                << true;
    QTest::newRow(".M3U") << QStringList{"/m/Best.M3U"} << QStringList{open + "/m/Best.M3U"}
                          << true;
    QTest::newRow(".lpl") << QStringList{"/m/lista.lpl"} << QStringList{open + "/m/lista.lpl"}
                          << true;
    QTest::newRow(".m3u8 is media")
        << QStringList{"/m/radio.m3u8"} << QStringList{add + "/m/radio.m3u8"} << true;
    QTest::newRow("dot in a folder only")
        << QStringList{"/m/set.m3u/track"} << QStringList{add + "/m/set.m3u/track"} << true;
    // A file manager opens several chosen files with one start.
    QTest::newRow("several files: the first opened, the others enqueued in order")
        << QStringList{"/m/a.mp3", "b.mp3", "-x", "/m/c.lpl"}
        << QStringList{add + "/m/a.mp3", enqueue + "/home/ada/musica/b.mp3", enqueue + "/m/c.lpl"}
        << true;
    QTest::newRow("several files after a playlist")
        << QStringList{"/m/list.m3u", "/m/x.mp3"}
        << QStringList{open + "/m/list.m3u", enqueue + "/m/x.mp3"} << true;
    QTest::newRow("relative path made absolute")
        << QStringList{"sub/song.ogg"} << QStringList{add + "/home/ada/musica/sub/song.ogg"}
        << true;
    QTest::newRow("--enqueue") << QStringList{"--enqueue", "/m/a.mp3"}
                               << QStringList{enqueue + "/m/a.mp3"} << false;
    QTest::newRow("--enqueue several, a playlist too")
        << QStringList{"--enqueue", "/m/a.mp3", "b.lpl"}
        << QStringList{enqueue + "/m/a.mp3", enqueue + "/home/ada/musica/b.lpl"} << false;
    QTest::newRow("--enqueue without a file") << QStringList{"--enqueue"} << QStringList{} << false;
}

void TestSingleInstance::decideHandOff() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    QFETCH(bool, raise);

    const THandOff handOff =
        TSingleInstance::DecideHandOff(args, QStringLiteral("/home/ada/musica"));
    QStringList got;
    for (const THandOffMessage& message : handOff.messages)
        got << QString::fromLatin1(MessageName(message.kind)) + QLatin1Char(' ') + message.path;
    QCOMPARE(got, expected);
    if (!expected.isEmpty())
        QCOMPARE(handOff.raise, raise);
}

void TestSingleInstance::secondStartHandsOver_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("inFolder"); // start the helper in a folder of its own
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("path"); // relative to that folder when inFolder
    QTest::addColumn<bool>("raise");

    QTest::newRow("media file") << QStringList{"/m/song.mp3"} << false
                                << QByteArray(kAddTrackMessageName) << "/m/song.mp3" << true;
    QTest::newRow("playlist") << QStringList{"/m/Lista.LPL"} << false
                              << QByteArray(kOpenPlaylistMessageName) << "/m/Lista.LPL" << true;
    QTest::newRow("--enqueue") << QStringList{"--enqueue", "/m/a b.wav"} << false
                               << QByteArray(kEnqueueTrackMessageName) << "/m/a b.wav" << false;
    QTest::newRow("5000-character path") << QStringList{LongPath()} << false
                                         << QByteArray(kAddTrackMessageName) << LongPath() << true;
    QTest::newRow("relative path") << QStringList{"song.mp3"} << true
                                   << QByteArray(kAddTrackMessageName) << "song.mp3" << true;
}

void TestSingleInstance::secondStartHandsOver() {
    QFETCH(QStringList, args);
    QFETCH(bool, inFolder);
    QFETCH(QByteArray, kind);
    QFETCH(QString, path);
    QFETCH(bool, raise);

    TSingleInstance first;
    QCOMPARE(first.Start({}), TStartAction::Run);
    first.StartDelivery();
    QVERIFY2(first.isListening(), qPrintable(first.errorString()));
    QSignalSpy messages(&first, &TSingleInstance::messageReceived);
    QSignalSpy raises(&first, &TSingleInstance::raiseRequested);

    // The second start's own folder differs from this process's.
    QString folder;
    if (inFolder) {
        folder = m_base->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkdir(folder));
        path = QDir(QDir(folder).canonicalPath()).filePath(path);
    }
    THelper second(args, folder);
    QVERIFY(second.finish());
    QCOMPARE(second.lines(), QStringList{"handed-off"});
    QCOMPARE(second.exitCode(), 0);

    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0][0].value<TMessageKind>(), *MessageKindOf(kind));
    QCOMPARE(messages[0][1].toString(), path);
    QCOMPARE(raises.size(), raise ? 1 : 0);
}

void TestSingleInstance::secondStartWithoutArgumentHasNoEffect() {
    TSingleInstance first;
    QCOMPARE(first.Start({}), TStartAction::Run);
    first.StartDelivery();
    QVERIFY(first.isListening());
    QSignalSpy messages(&first, &TSingleInstance::messageReceived);
    QSignalSpy raises(&first, &TSingleInstance::raiseRequested);

    THelper second({});
    QVERIFY(second.finish());
    QCOMPARE(second.lines(), QStringList{"end-quietly"});
    QCOMPARE(second.exitCode(), 0);

    // A start that does hand something over afterwards is the only thing
    // that arrives.
    THelper third({QStringLiteral("/m/after.mp3")});
    QVERIFY(third.finish());
    QCOMPARE(third.exitCode(), 0);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0][1].toString(), QStringLiteral("/m/after.mp3"));
    QCOMPARE(raises.size(), 1);
    QVERIFY(first.isListening());
}

void TestSingleInstance::startsTogetherLeaveOneServer() {
    // Three starts released at the same moment, a few rounds over; each later
    // round also starts over the socket that the killed server of the round
    // before left behind.
    constexpr int kStarts = 3;
    for (int round = 0; round < 4; ++round) {
        const QString gate = m_base->filePath(QStringLiteral("gate-%1").arg(round));
        std::array<std::unique_ptr<THelper>, kStarts> starts;
        QStringList paths;
        for (int i = 0; i < kStarts; ++i) {
            paths << QStringLiteral("/m/%1-%2.mp3").arg(round).arg(i);
            starts[i] = std::make_unique<THelper>(
                QStringList{QStringLiteral("--enqueue"), paths[i]}, QString(), gate);
        }
        for (auto& start : starts)
            QTRY_VERIFY_WITH_TIMEOUT(start->ready(), kWaitMs);
        QVERIFY(QFile(gate).open(QIODevice::WriteOnly));

        auto runningCount = [&] {
            int n = 0;
            for (const auto& start : starts)
                n += start->running() ? 1 : 0;
            return n;
        };
        for (int i = 0; i < kWaitMs / 20 && runningCount() > 1; ++i)
            QTest::qWait(20);

        QStringList report;
        for (const auto& start : starts)
            report << start->lines().join(QLatin1Char('|'));
        QVERIFY2(runningCount() == 1, qPrintable(report.join(QLatin1String(" / "))));
        QStringList expected{QStringLiteral("run")};
        THelper* server = nullptr;
        for (int i = 0; i < kStarts; ++i) {
            if (starts[i]->running()) {
                server = starts[i].get();
                continue;
            }
            QCOMPARE(starts[i]->lines(), QStringList{"handed-off"});
            QCOMPARE(starts[i]->exitCode(), 0);
            expected << QStringLiteral("message %1 %2")
                            .arg(QLatin1String(kEnqueueTrackMessageName), paths[i]);
        }
        // The order of the hand-offs is the order in which they won the lock.
        QTRY_COMPARE_WITH_TIMEOUT(server->lines().size(), expected.size(), kWaitMs);
        QStringList got = server->lines();
        QCOMPARE(got.takeFirst(), expected.takeFirst());
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
        QVERIFY(server->running());
    }
}

void TestSingleInstance::staleSocketIsReplaced() {
    // A socket file whose owner is gone, as a crash leaves it.
    const QString path = TSingleInstance::SocketPath();
    QVERIFY(!path.isEmpty());
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), native.size());
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    QVERIFY(QFileInfo::exists(path));

    TSingleInstance first;
    QCOMPARE(first.Start({}), TStartAction::Run);
    first.StartDelivery();
    QVERIFY2(first.isListening(), qPrintable(first.errorString()));
    QCOMPARE(first.serverPath(), path);

    QSignalSpy messages(&first, &TSingleInstance::messageReceived);
    THelper second({QStringLiteral("/m/song.mp3")});
    QVERIFY(second.finish());
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(messages.size(), 1);
}

void TestSingleInstance::socketFolder_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("where"); // "runtime", "fallback" or "" (refused)

    QTest::newRow("runtime folder") << ""
                                    << "runtime";
    QTest::newRow("no runtime folder") << "unset runtime"
                                       << "fallback";
    QTest::newRow("runtime folder open to others") << "open runtime"
                                                   << "fallback";
    QTest::newRow("fallback open to others") << "unset runtime, open fallback"
                                             << "";
    QTest::newRow("fallback is a link") << "unset runtime, linked fallback"
                                        << "";
    QTest::newRow("fallback of another user") << "unset runtime, foreign fallback"
                                              << "";
    // Another user can take a name under the shared temp folder first, but
    // nothing in this user's cache folder.
    QTest::newRow("temp folder name taken by another user") << "unset runtime, foreign temp"
                                                            << "fallback";
}

void TestSingleInstance::socketFolder() {
    QFETCH(QString, setup);
    QFETCH(QString, where);
    const QByteArray fallback = QFile::encodeName(fallbackFolder());

    if (setup.contains(QLatin1String("unset runtime")))
        qunsetenv("XDG_RUNTIME_DIR");
    if (setup.contains(QLatin1String("fallback")))
        QVERIFY(QDir().mkpath(cacheFolder()));
    if (setup.contains(QLatin1String("open runtime")))
        ::chmod(QFile::encodeName(runtimeFolder()).constData(), 0777);
    if (setup.contains(QLatin1String("open fallback"))) {
        QVERIFY(QDir().mkdir(fallbackFolder()));
        ::chmod(fallback.constData(), 0777);
    }
    if (setup.contains(QLatin1String("linked fallback"))) {
        const QString target = m_base->filePath(QStringLiteral("mine"));
        QVERIFY(QDir().mkdir(target));
        QVERIFY(QFile::link(target, fallbackFolder()));
    }
    if (setup.contains(QLatin1String("foreign fallback"))) {
        if (::geteuid() != 0)
            QSKIP("needs root to give a folder to another user");
        QVERIFY(QDir().mkdir(fallbackFolder()));
        ::chmod(fallback.constData(), 0700);
        QCOMPARE(::chown(fallback.constData(), 65534, 65534), 0);
    }
    if (setup.contains(QLatin1String("foreign temp"))) {
        if (::geteuid() != 0)
            QSKIP("needs root to give a folder to another user");
        const QByteArray taken = QFile::encodeName(sharedTempFolder());
        QVERIFY(QDir().mkdir(sharedTempFolder()));
        ::chmod(taken.constData(), 0700);
        QCOMPARE(::chown(taken.constData(), 65534, 65534), 0);
    }

    TSingleInstance instance;
    QCOMPARE(instance.Start({}), TStartAction::Run);
    instance.StartDelivery();
    if (where.isEmpty()) {
        // This instance still runs, on its own.
        QVERIFY(!instance.isListening());
        QVERIFY(instance.errorString().contains(fallbackFolder()));
        return;
    }
    QVERIFY2(instance.isListening(), qPrintable(instance.errorString()));
    const QString folder = where == QLatin1String("runtime") ? runtimeFolder() : fallbackFolder();
    QCOMPARE(QFileInfo(instance.serverPath()).absolutePath(), folder);

    struct stat st {};
    if (where == QLatin1String("fallback")) {
        QCOMPARE(::lstat(fallback.constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 0777, 0700u);
    }
    // Only the owner may reach the socket.
    QCOMPARE(::lstat(QFile::encodeName(instance.serverPath()).constData(), &st), 0);
    QVERIFY(S_ISSOCK(st.st_mode));
    QCOMPARE(st.st_uid, ::geteuid());
    QCOMPARE(st.st_mode & 077, 0u);
}

void TestSingleInstance::framesArriveWholeInPieces() {
    TSingleInstance first;
    QCOMPARE(first.Start({}), TStartAction::Run);
    first.StartDelivery();
    QSignalSpy messages(&first, &TSingleInstance::messageReceived);
    QSignalSpy raises(&first, &TSingleInstance::raiseRequested);

    // Two frames back to back, written in pieces that cut through headers
    // and bodies alike.
    const QString longPath = LongPath();
    const QByteArray bytes =
        EncodeHandOffFrame(TMessageKind::EnqueueTrack, QStringLiteral("/m/one.mp3"), false) +
        EncodeHandOffFrame(TMessageKind::OpenPlaylist, longPath, true);
    QLocalSocket peer;
    peer.connectToServer(first.serverPath());
    QVERIFY(peer.waitForConnected(kWaitMs));
    qsizetype piece = 3;
    for (qsizetype offset = 0; offset < bytes.size(); offset += piece, piece = 997) {
        peer.write(bytes.mid(offset, piece));
        peer.flush();
        QTest::qWait(5);
    }
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, kWaitMs);
    QCOMPARE(messages[0][0].value<TMessageKind>(), TMessageKind::EnqueueTrack);
    QCOMPARE(messages[0][1].toString(), QStringLiteral("/m/one.mp3"));
    QCOMPARE(messages[1][0].value<TMessageKind>(), TMessageKind::OpenPlaylist);
    QCOMPARE(messages[1][1].toString(), longPath);
    QCOMPARE(raises.size(), 1);
    // One acknowledgement per message.
    QTRY_COMPARE_WITH_TIMEOUT(peer.bytesAvailable(), qint64(2), kWaitMs);
    QCOMPARE(peer.readAll(), QByteArray(2, kFrameAcknowledge));
}

void TestSingleInstance::malformedFrameIsDropped_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("peerCloses"); // the frame is only cut short: the peer hangs up

    const QByteArray add(kAddTrackMessageName);
    QTest::newRow("unknown flags") << RawFrame(0x82, add, "/m/a.mp3") << false;
    QTest::newRow("empty name") << RawFrame(0, {}, "/m/a.mp3") << false;
    QTest::newRow("name too long") << RawFrame(0, QByteArray(200, 'A'), "/m/a.mp3") << false;
    QTest::newRow("unknown name") << RawFrame(1, "LORIMEL_PLAY_MESSAGE_ID", "/m/a.mp3") << false;
    QTest::newRow("empty path") << RawFrame(1, add, {}) << false;
    QTest::newRow("path size beyond the limit") << RawFrame(1, add, "/m", 0xFFFFFFFF) << false;
    QTest::newRow("not UTF-8") << RawFrame(1, add, "/m/\xff\xfe.mp3") << false;
    QTest::newRow("relative path") << RawFrame(1, add, "m/a.mp3") << false;
    QTest::newRow("NUL in path") << RawFrame(1, add, QByteArray("/m/a\0b.mp3", 10)) << false;
    QTest::newRow("text") << QByteArray("GET / HTTP/1.0\r\n\r\n") << false;
    QTest::newRow("cut short") << RawFrame(1, add, "/m/a.mp3").chopped(3) << true;
}

void TestSingleInstance::malformedFrameIsDropped() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, peerCloses);

    TSingleInstance first;
    QCOMPARE(first.Start({}), TStartAction::Run);
    first.StartDelivery();
    QSignalSpy messages(&first, &TSingleInstance::messageReceived);
    QSignalSpy raises(&first, &TSingleInstance::raiseRequested);

    {
        QLocalSocket peer;
        peer.connectToServer(first.serverPath());
        QVERIFY(peer.waitForConnected(kWaitMs));
        peer.write(bytes);
        peer.flush();
        if (peerCloses) {
            QTest::qWait(50);
            peer.disconnectFromServer();
        } else {
            // The server hangs up on a peer that talks nonsense.
            QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, kWaitMs);
            QCOMPARE(peer.readAll(), QByteArray());
        }
    }

    // The server goes on serving.
    QLocalSocket next;
    next.connectToServer(first.serverPath());
    QVERIFY(next.waitForConnected(kWaitMs));
    next.write(EncodeHandOffFrame(TMessageKind::AddTrack, QStringLiteral("/m/ok.mp3"), true));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, kWaitMs);
    QCOMPARE(messages[0][1].toString(), QStringLiteral("/m/ok.mp3"));
    QCOMPARE(raises.size(), 1);
}

void TestSingleInstance::unrulyPeerLeavesOthersServed_data() {
    QTest::addColumn<QByteArrayList>("pieces"); // written one by one, events served between
    QTest::addColumn<bool>("hangUp");           // before the next start hands over
    QTest::addColumn<int>("delivered");         // messages of the unruly peer

    const QByteArray frame =
        EncodeHandOffFrame(TMessageKind::AddTrack, QStringLiteral("/m/raw.mp3"), false);
    QByteArrayList bytes;
    for (const char byte : frame)
        bytes << QByteArray(1, byte);

    QTest::newRow("connects and stays silent") << QByteArrayList{} << false << 0;
    QTest::newRow("connects and hangs up") << QByteArrayList{} << true << 0;
    // The acknowledgement goes to a peer that is gone: the server must
    // neither die of it nor lose the message.
    QTest::newRow("hangs up without its acknowledgement") << QByteArrayList{frame} << true << 1;
    QTest::newRow("one byte per write, then silent") << bytes << false << 1;
    QTest::newRow("half a frame, then silent") << QByteArrayList{frame.left(20)} << false << 0;
}

void TestSingleInstance::unrulyPeerLeavesOthersServed() {
    QFETCH(QByteArrayList, pieces);
    QFETCH(bool, hangUp);
    QFETCH(int, delivered);

    const TDefaultSigPipe sigPipe;
    TSingleInstance first;
    QCOMPARE(first.Start({}), TStartAction::Run);
    first.StartDelivery();
    QSignalSpy messages(&first, &TSingleInstance::messageReceived);

    TRawPeer peer(first.serverPath());
    QVERIFY(peer.connected());
    for (const QByteArray& piece : pieces) {
        QVERIFY(peer.send(piece));
        if (!hangUp)
            QTest::qWait(2);
    }
    if (hangUp)
        peer.Close();
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), delivered, kWaitMs);

    THelper second({QStringLiteral("/m/next.mp3")});
    QVERIFY(second.finish());
    QCOMPARE(second.lines(), QStringList{"handed-off"});
    QCOMPARE(messages.size(), delivered + 1);
    QCOMPARE(messages.last()[1].toString(), QStringLiteral("/m/next.mp3"));
}

void TestSingleInstance::manyFilesInOneStart() {
    // More than the socket holds at once each way: the frames and the
    // acknowledgements must flow both ways together.
    TSingleInstance first;
    QCOMPARE(first.Start({}), TStartAction::Run);
    first.StartDelivery();
    QSignalSpy messages(&first, &TSingleInstance::messageReceived);

    QStringList args{QStringLiteral("--enqueue")};
    for (int i = 0; i < 2000; ++i)
        args << QStringLiteral("/musica/una cartella dal nome piuttosto lungo/%1.mp3").arg(i);
    THelper second(args);
    QVERIFY(second.finish());
    QCOMPARE(second.lines(), QStringList{"handed-off"});
    QCOMPARE(messages.size(), 2000);
    QCOMPARE(messages.first()[1].toString(), args[1]);
    QCOMPARE(messages.last()[1].toString(), args.last());
}

void TestSingleInstance::acknowledgementsWaitForASlowReader() {
    // A sender that reads nothing until it has sent everything: far more
    // acknowledgements than the socket holds wait on the server's side, and
    // the server keeps reading meanwhile.
    TSingleInstance first;
    QCOMPARE(first.Start({}), TStartAction::Run);
    first.StartDelivery();
    QSignalSpy messages(&first, &TSingleInstance::messageReceived);

    constexpr int kFrames = 3000;
    QByteArray frames;
    for (int i = 0; i < kFrames; ++i)
        frames +=
            EncodeHandOffFrame(TMessageKind::EnqueueTrack, QStringLiteral("/m/%1").arg(i), false);
    TRawPeer peer(first.serverPath());
    QVERIFY(peer.connected());
    QVERIFY(peer.sendServing(frames));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), kFrames, kWaitMs);

    QByteArray acknowledgements;
    for (int i = 0; i < kWaitMs / 5 && acknowledgements.size() < kFrames; ++i) {
        acknowledgements += peer.receive();
        QTest::qWait(5);
    }
    QCOMPARE(acknowledgements.size(), qsizetype(kFrames));
    QCOMPARE(acknowledgements, QByteArray(kFrames, kFrameAcknowledge));
}

void TestSingleInstance::foreignFileAtThePath_data() {
    QTest::addColumn<bool>("regularFile");
    // A plain file under the socket's name is not a crashed instance's
    // leftover: it stays, and this instance runs on its own.
    QTest::newRow("plain file") << true;
    // The socket of an instance that took the path over after this one's
    // file went: closing this one leaves it.
    QTest::newRow("another listener's socket") << false;
}

void TestSingleInstance::foreignFileAtThePath() {
    QFETCH(bool, regularFile);
    const QString path = TSingleInstance::SocketPath();
    QVERIFY(!path.isEmpty());

    if (regularFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();
        TSingleInstance instance;
        QCOMPARE(instance.Start({}), TStartAction::Run);
        instance.StartDelivery();
        QVERIFY(!instance.isListening());
        QVERIFY(instance.errorString().contains(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
        return;
    }

    auto gone = std::make_unique<TSingleInstance>();
    QCOMPARE(gone->Start({}), TStartAction::Run);
    gone->StartDelivery();
    QVERIFY(QFile::remove(path));
    TSingleInstance taker;
    QCOMPARE(taker.Start({}), TStartAction::Run);
    taker.StartDelivery();
    QVERIFY2(taker.isListening(), qPrintable(taker.errorString()));
    gone.reset();
    QVERIFY(QFileInfo::exists(path));

    QSignalSpy messages(&taker, &TSingleInstance::messageReceived);
    THelper second({QStringLiteral("/m/song.mp3")});
    QVERIFY(second.finish());
    QCOMPARE(second.lines(), QStringList{"handed-off"});
    QCOMPARE(messages.size(), 1);
}

void TestSingleInstance::heldUntilDelivery() {
    // The window is not there yet (a box shown at start-up keeps it from
    // being built, while the socket serves): the later starts are answered
    // and what they hand over waits, in order, for the window.
    TSingleInstance first;
    QCOMPARE(first.Start({}), TStartAction::Run);
    QSignalSpy messages(&first, &TSingleInstance::messageReceived);
    QSignalSpy raises(&first, &TSingleInstance::raiseRequested);
    QStringList order;
    QObject::connect(&first, &TSingleInstance::messageReceived,
                     [&](TMessageKind, const QString& path) { order << path; });
    QObject::connect(&first, &TSingleInstance::raiseRequested,
                     [&] { order << QStringLiteral("raise"); });

    for (const QStringList& args :
         {QStringList{"/m/one.mp3"}, QStringList{"--enqueue", "/m/two.mp3", "/m/three.mp3"}}) {
        THelper later(args);
        QVERIFY(later.finish());
        QCOMPARE(later.lines(), QStringList{"handed-off"});
    }
    QTest::qWait(50);
    QCOMPARE(messages.size(), 0);
    QCOMPARE(raises.size(), 0);

    first.StartDelivery();
    QCOMPARE(order, (QStringList{"/m/one.mp3", "raise", "/m/two.mp3", "/m/three.mp3"}));
    // From now on each message goes out as it comes.
    THelper after({QStringLiteral("--enqueue"), QStringLiteral("/m/four.mp3")});
    QVERIFY(after.finish());
    QCOMPARE(after.lines(), QStringList{"handed-off"});
    QCOMPARE(messages.size(), 4);
    QCOMPARE(order.last(), QStringLiteral("/m/four.mp3"));
}

void TestSingleInstance::failingReceiverLeavesDeliveryOn() {
    // The window's reaction to a file fails with an exception (the event
    // loop reports it and goes on): the files after it, held or still to
    // come, are delivered all the same, each once.
    TSingleInstance first;
    QCOMPARE(first.Start({}), TStartAction::Run);
    QStringList order;
    QObject::connect(&first, &TSingleInstance::messageReceived,
                     [&](TMessageKind, const QString& path) {
                         order << path;
                         if (order.size() == 1)
                             throw std::runtime_error("the reaction failed");
                     });
    THelper held(
        {QStringLiteral("--enqueue"), QStringLiteral("/m/one.mp3"), QStringLiteral("/m/two.mp3")});
    QVERIFY(held.finish());
    QCOMPARE(held.lines(), QStringList{"handed-off"});

    bool failed = false;
    try {
        first.StartDelivery();
    } catch (const std::runtime_error&) {
        failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(order, QStringList{"/m/one.mp3"});

    THelper after({QStringLiteral("--enqueue"), QStringLiteral("/m/three.mp3")});
    QVERIFY(after.finish());
    QCOMPARE(after.lines(), QStringList{"handed-off"});
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, kWaitMs);
    QCOMPARE(order, (QStringList{"/m/one.mp3", "/m/two.mp3", "/m/three.mp3"}));
}

void TestSingleInstance::idlePeersKeepNoOneOut() {
    // Local programs that connect and say nothing: a real start is still
    // served beside them, and they are hung up on in time.
    TSingleInstance first;
    QCOMPARE(first.Start({}), TStartAction::Run);
    first.StartDelivery();
    QSignalSpy messages(&first, &TSingleInstance::messageReceived);

    constexpr int kIdle = 32;
    std::array<std::unique_ptr<TRawPeer>, kIdle> idle;
    for (auto& peer : idle) {
        peer = std::make_unique<TRawPeer>(first.serverPath());
        QVERIFY(peer->connected());
    }
    QTest::qWait(20); // the server takes them all in

    THelper second({QStringLiteral("/m/next.mp3")});
    QVERIFY(second.finish());
    QCOMPARE(second.lines(), QStringList{"handed-off"});
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0][1].toString(), QStringLiteral("/m/next.mp3"));

    // Every idle peer finds itself hung up on: its socket reads the end.
    for (auto& peer : idle) {
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                char byte = 0;
                return ::recv(peer->fd(), &byte, 1, MSG_DONTWAIT) == 0;
            }(),
            kWaitMs);
    }
}

namespace {

// Builds with AddressSanitizer give each process far more private memory:
// there the starts are released a quarter at a time, still hundreds at once.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kBurstWave = 250;
#else
constexpr int kBurstWave = 1000;
#endif
constexpr int kBurstWaitMs = 120000;

// Starts the helper once per file (enqueueing it), holds every start at a
// FIFO gate until all wait there, opens the gate and serves events until
// each has ended. Counts the starts by exit status.
void RunBurst(const QString& folder, const QStringList& files, QMap<int, int>& endings) {
    const QByteArray gate = QFile::encodeName(QDir(folder).filePath(QStringLiteral("gate")));
    ::unlink(gate.constData());
    QCOMPARE(::mkfifo(gate.constData(), 0600), 0);
    int gateWriter = ::open(gate.constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(gateWriter >= 0);
    // All their error output ("ready") comes through one pipe; their own
    // output is of no interest: the exit status says how each ended.
    std::array<int, 2> readyPipe{};
    QCOMPARE(::pipe2(readyPipe.data(), O_CLOEXEC | O_NONBLOCK), 0);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    QVERIFY(devNull >= 0);

    QByteArrayList environment;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "SINGLEINSTANCE_GATE=", 20) != 0)
            environment << QByteArray(*entry);
    }
    environment << "SINGLEINSTANCE_GATE=" + gate;
    std::vector<char*> envp;
    for (QByteArray& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, devNull, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, readyPipe[1], STDERR_FILENO);
    QByteArray program(LORIMEL_SINGLEINSTANCE_HELPER);
    QByteArray enqueue("--enqueue");
    std::vector<pid_t> children;
    for (const QString& path : files) {
        QByteArray file = path.toUtf8();
        std::array<char*, 4> argv{program.data(), enqueue.data(), file.data(), nullptr};
        pid_t pid = 0;
        if (::posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), envp.data()) ==
            0)
            children.push_back(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(devNull);
    ::close(readyPipe[1]);
    const auto endAll = qScopeGuard([&] {
        for (const pid_t pid : children) {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        ::close(readyPipe[0]);
        if (gateWriter >= 0)
            ::close(gateWriter);
    });
    QCOMPARE(qsizetype(children.size()), files.size());

    // Every helper waits at the gate before it is opened.
    QByteArray ready;
    QElapsedTimer clock;
    clock.start();
    while (ready.count("ready\n") < files.size() && clock.elapsed() < kBurstWaitMs) {
        std::array<char, 4096> buffer{};
        const ssize_t n = ::read(readyPipe[0], buffer.data(), buffer.size());
        if (n > 0)
            ready.append(buffer.data(), n);
        else
            QTest::qWait(10);
    }
    QCOMPARE(ready.count("ready\n"), files.size());
    ::close(std::exchange(gateWriter, -1));

    // The server runs in this thread: events are served while they end.
    qsizetype ended = 0;
    clock.restart();
    while (ended < files.size() && clock.elapsed() < kBurstWaitMs) {
        bool any = false;
        for (pid_t& pid : children) {
            int status = 0;
            if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
                ++endings[WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status)];
                pid = 0;
                ++ended;
                any = true;
            }
        }
        if (!any)
            QTest::qWait(5);
    }
    QCOMPARE(ended, files.size());
}

} // namespace

void TestSingleInstance::burstOfStartsArrivesOnce() {
    // A thousand starts, each enqueueing one file, released at one moment:
    // the listen queue overflows unless it is deep, and a start that finds
    // the running instance busy must wait its turn, not give up.
    constexpr int kStarts = 1000;
    TSingleInstance first;
    QCOMPARE(first.Start({}), TStartAction::Run);
    first.StartDelivery();
    QStringList received;
    QObject::connect(&first, &TSingleInstance::messageReceived,
                     [&](TMessageKind, const QString& path) { received << path; });

    QStringList expected;
    for (int i = 0; i < kStarts; ++i)
        expected << QStringLiteral("/m/burst/%1.mp3").arg(i);
    QMap<int, int> endings; // exit status: how many
    for (qsizetype from = 0; from < kStarts; from += kBurstWave) {
        RunBurst(m_base->path(), expected.mid(from, kBurstWave), endings);
        if (QTest::currentTestFailed())
            return;
    }
    QTest::qWait(50);
    QCOMPARE(endings, (QMap<int, int>{{0, kStarts}}));
    // Each file exactly once.
    QCOMPARE(received.size(), kStarts);
    received.sort();
    expected.sort();
    QCOMPARE(received, expected);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
