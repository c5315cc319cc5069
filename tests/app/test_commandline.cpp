// --help and --version of the real program: answered on standard output
// with status 0, with no display to open (any window would make the start
// fail), no program folder made and no word to a player that runs. A
// mistyped option is answered alike, on standard error with status 2.
#include "common/appfakes.h"
#include "common/environment.h"
#include "platform/singleinstance.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void answersWithoutStarting_data();
    void answersWithoutStarting();
};

void TestCommandLine::answersWithoutStarting_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output"); // the start of standard output
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error"); // all of standard error
    const QString usage = QStringLiteral("Usage: lorimel [FILE...]\n");
    const QString version = QStringLiteral("Lorimel " LORIMEL_PROJECT_VERSION "\n");
    const QString none;
    QTest::newRow("--help") << QStringList{"--help"} << usage << false << 0 << none;
    QTest::newRow("-h") << QStringList{"-h"} << usage << false << 0 << none;
    QTest::newRow("--help before a file")
        << QStringList{"--help", "a.mp3"} << usage << false << 0 << none;
    QTest::newRow("--version") << QStringList{"--version"} << version << false << 0 << none;
    QTest::newRow("-V") << QStringList{"-V"} << version << false << 0 << none;
    // Only the first argument is read as a request: here "--help" is a
    // file to enqueue, and the running player gets it.
    QTest::newRow("enqueued --help")
        << QStringList{"--enqueue", "--help"} << none << true << 0 << none;
    // A mistyped option never reaches the player as a file.
    const QString bogus = QStringLiteral(
        "lorimel: unknown option '--bogus'; usage: lorimel [FILE...] | --enqueue FILE... | "
        "--help | --version\n");
    QTest::newRow("--bogus") << QStringList{"--bogus"} << none << false << 2 << bogus;
    QTest::newRow("--bogus after a file")
        << QStringList{"a.mp3", "--bogus"} << none << false << 2 << bogus;
    QTest::newRow("--bogus enqueued")
        << QStringList{"--enqueue", "a.mp3", "--bogus"} << none << false << 2 << bogus;
    QTest::newRow("-x") << QStringList{"-x"} << none << false << 2
                        << QStringLiteral("lorimel: unknown option '-x'; usage: lorimel "
                                          "[FILE...] | --enqueue FILE... | --help | --version\n");
    // A file whose name starts with "-" is a file (the test's working
    // folder holds "-dash.mp3").
    QTest::newRow("existing file named -dash.mp3")
        << QStringList{"-dash.mp3"} << none << true << 0 << none;
}

void TestCommandLine::answersWithoutStarting() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(bool, handedOver);
    QFETCH(int, status);
    QFETCH(QString, error);

    QTemporaryDir runtime;
    QTemporaryDir home;
    QVERIFY(runtime.isValid() && home.isValid());
    QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner));
    TEnvironment saved;
    saved.Set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    TSingleInstance running;
    QCOMPARE(running.Start({}), TStartAction::Run);
    QVERIFY(running.isListening());
    int messages = 0;
    connect(&running, &TSingleInstance::messageReceived, this, [&] { ++messages; });
    running.StartDelivery();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const QString programFolder = home.filePath(QStringLiteral("lorimel"));
    environment.insert(QStringLiteral("LORIMEL_HOME"), programFolder);
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A start that went on to make its application would fail here; the
    // hand-off row needs one that can.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       handedOver ? QStringLiteral("offscreen") : QStringLiteral("xcb"));

    QTemporaryDir work;
    QVERIFY(work.isValid());
    QFile dash(work.filePath(QStringLiteral("-dash.mp3")));
    QVERIFY(dash.open(QIODevice::WriteOnly));
    dash.close();

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(work.path());
    program.start(QStringLiteral(LORIMEL_EXECUTABLE), arguments);
    QVERIFY(program.waitForStarted(10000));
    QVERIFY(WaitFor([&] { return program.state() == QProcess::NotRunning; }));
    const QByteArray errors = program.readAllStandardError();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == status, errors.constData());
    QCOMPARE(QString::fromUtf8(errors), error);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    if (output.isEmpty())
        QCOMPARE(out, QString());
    else
        QVERIFY2(out.startsWith(output), qPrintable(out));

    if (handedOver) {
        QVERIFY(WaitFor([&] { return messages == 1; }));
    } else {
        QTest::qWait(100);
        QCOMPARE(messages, 0);
        QVERIFY(!QFileInfo::exists(programFolder));
    }
}

QTEST_MAIN(TestCommandLine)
#include "test_commandline.moc"
