// --help and --version of the real program: answered on standard output
// with status 0, with no display to open (any window would make the start
// fail), no program folder made and no word to a player that runs.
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
    const QString usage = QStringLiteral("Usage: lorimel [FILE...]\n");
    const QString version = QStringLiteral("Lorimel " LORIMEL_PROJECT_VERSION "\n");
    QTest::newRow("--help") << QStringList{"--help"} << usage << false;
    QTest::newRow("-h") << QStringList{"-h"} << usage << false;
    QTest::newRow("--help before a file") << QStringList{"--help", "a.mp3"} << usage << false;
    QTest::newRow("--version") << QStringList{"--version"} << version << false;
    QTest::newRow("-V") << QStringList{"-V"} << version << false;
    // Only the first argument is read as a request: here "--help" is a
    // file to enqueue, and the running player gets it.
    QTest::newRow("enqueued --help") << QStringList{"--enqueue", "--help"} << QString() << true;
}

void TestCommandLine::answersWithoutStarting() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(bool, handedOver);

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

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(LORIMEL_EXECUTABLE), arguments);
    QVERIFY(program.waitForStarted(10000));
    QVERIFY(WaitFor([&] { return program.state() == QProcess::NotRunning; }));
    const QByteArray errors = program.readAllStandardError();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, errors.constData());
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
        QVERIFY(errors.isEmpty());
        QVERIFY(!QFileInfo::exists(programFolder));
    }
}

QTEST_MAIN(TestCommandLine)
#include "test_commandline.moc"
