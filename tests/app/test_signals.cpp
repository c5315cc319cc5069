// The end of the session: the real program, under a real X server, gets
// SIGTERM, SIGINT or SIGHUP while idle, while playing a track, while a
// modal box is open and while playing a video with the real video output.
// Each time it ends in order with status 0, as closing its window does, and
// not through the watchdog that ends a program stuck on its way out: the
// play modes are written, the single-instance socket is gone, and the
// settings and the saved playlist are whole. Under a file-size limit that
// refuses every write, the program still runs and ends in order, and its
// files keep their old contents.
#include "common/appfakes.h"
#include "common/mediagen.h"
#include "common/programstart.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum class TState { Idle, Audio, ModalBox, Video, SizeLimit };

// The X server's windows, one line each.
QString WindowTree() {
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!tree.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(tree.readAllStandardOutput());
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSignals : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void endsInOrder_data();
    void endsInOrder();

private:
    QTemporaryDir m_media;
    QString m_mp3; // 4 minutes
    QString m_avi; // 30 s of colour bars
};

void TestSignals::initTestCase() {
    QVERIFY(m_media.isValid());
    m_mp3 = m_media.filePath(QStringLiteral("long.mp3"));
    QVERIFY(WriteSineMp3(m_mp3, 240.0, 8));
    m_avi = m_media.filePath(QStringLiteral("bars.avi"));
    QVERIFY(WriteMpeg4BarsAvi(m_avi, 30));
}

void TestSignals::endsInOrder_data() {
    QTest::addColumn<TState>("state");
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("idle, SIGTERM") << TState::Idle << SIGTERM;
    QTest::newRow("idle, SIGINT") << TState::Idle << SIGINT;
    QTest::newRow("idle, SIGHUP") << TState::Idle << SIGHUP;
    QTest::newRow("audio, SIGTERM") << TState::Audio << SIGTERM;
    QTest::newRow("modal box, SIGTERM") << TState::ModalBox << SIGTERM;
    QTest::newRow("video, SIGTERM") << TState::Video << SIGTERM;
    QTest::newRow("video, SIGINT") << TState::Video << SIGINT;
    QTest::newRow("file-size limit, SIGTERM") << TState::SizeLimit << SIGTERM;
}

void TestSignals::endsInOrder() {
    QFETCH(TState, state);
    QFETCH(int, signalNumber);

    QTemporaryDir home;
    QTemporaryDir runtime;
    QVERIFY(home.isValid() && runtime.isValid());
    QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner));
    const QString ini = home.filePath(QStringLiteral("Config/Lorimel.ini"));
    const QString playlist = home.filePath(QStringLiteral("Playlist.lpl"));
    const QString mpvLog = runtime.filePath(QStringLiteral("mpv.log"));
    const QString socket =
        runtime.filePath(QStringLiteral("lorimel-%1").arg(static_cast<qulonglong>(::geteuid())));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Config"))));
    {
        QFile settings(ini);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // Repeat off, in another form than the store writes, so that the
        // value written at the end shows.
        settings.write("[General]\nRepeat=0\nShuffle=1\n");
        if (state == TState::ModalBox)
            settings.write("Language=NoSuchLanguage\n"); // a box at start-up
    }
    const QByteArray savedPlaylist = (m_mp3 + QStringLiteral("\r\n") + m_avi + "\r\n").toUtf8();
    {
        QFile list(playlist);
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(savedPlaylist);
    }

    // The picture is drawn for real.
    const QProcessEnvironment environment =
        ProgramStartEnvironment(home.path(), runtime.path(), mpvLog);
    QStringList arguments;
    if (state == TState::Audio)
        arguments << m_mp3;
    else if (state == TState::Video)
        arguments << m_avi;

    QProcess program;
    program.setProcessEnvironment(environment);
    if (state == TState::SizeLimit)
        program.setChildProcessModifier([] {
            const rlimit oneByte{1, 1};
            ::setrlimit(RLIMIT_FSIZE, &oneByte);
        });
    // The program's messages are read (and shown below) to tell an orderly
    // end from the watchdog's.
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(LORIMEL_EXECUTABLE), arguments);
    QVERIFY(program.waitForStarted(10000));
    const auto running = [&] { return program.state() == QProcess::Running; };

    // Wait for the state to be reached.
    const auto playing = [&] { return ReadAll(mpvLog).contains("Set property: pause=false"); };
    switch (state) {
    case TState::Idle:
    case TState::SizeLimit:
        QVERIFY(WaitFor([&] {
            return QFile::exists(socket) && WindowTree().contains(QLatin1String("\"Lorimel\""));
        }));
        break;
    case TState::Audio:
        QVERIFY(WaitFor([&] { return !running() || playing(); }));
        break;
    case TState::ModalBox:
        QVERIFY(WaitFor([&] { return !running() || WindowTree().contains("\"Error!\""); }));
        break;
    case TState::Video:
        QVERIFY(WaitFor([&] {
            return !running() || (playing() && ReadAll(mpvLog).contains("first video frame") &&
                                  WindowTree().contains(QLatin1String("\"Video\"")));
        }));
        break;
    }
    QVERIFY2(running(),
             qPrintable(QStringLiteral("the program ended before the signal, status %1 (%2)\n%3")
                            .arg(program.exitCode())
                            .arg(program.exitStatus() == QProcess::NormalExit
                                     ? QStringLiteral("normal")
                                     : QStringLiteral("crashed"))
                            .arg(QString::fromLocal8Bit(program.readAllStandardError()))));

    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signalNumber), 0);
    const bool ended = program.waitForFinished(10000);
    const qint64 ms = elapsed.elapsed();
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    const QByteArray messages = program.readAllStandardError();
    if (!messages.isEmpty())
        qInfo("the program's messages:\n%s", messages.constData());
    QVERIFY2(ended, "the program did not end");
    qInfo("ended %lld ms after the signal", static_cast<long long>(ms));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The watchdog also ends with status 0, but says so: an end that
    // needed it is no orderly end, however long the machine took.
    QVERIFY2(!messages.contains("did not end in time"), messages.constData());

    QVERIFY(!QFile::exists(socket));
    // The play modes were written as the window's close writes them (in
    // the store's own form, which the file did not hold), and the files
    // are whole.
    const QByteArray settings = ReadAll(ini);
    if (state == TState::SizeLimit) {
        QCOMPARE(settings, QByteArray("[General]\nRepeat=0\nShuffle=1\n"));
        QCOMPARE(ReadAll(playlist), savedPlaylist);
        return;
    }
    QVERIFY2(settings.startsWith("[General]") && settings.contains("\nRepeat=False\n"),
             settings.constData());
    QCOMPARE(ReadAll(playlist), savedPlaylist);
}

QTEST_MAIN(TestSignals)
#include "test_signals.moc"
