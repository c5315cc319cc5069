// SIGTERM, SIGINT and SIGHUP reach the event loop as a signal of ours, even
// after a library has put its own handler in place; a signal the program
// was started with ignored (nohup) stays ignored.
#include "toolkit/terminationsignals.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {

extern "C" void ForeignHandler(int) {}

bool HandlerIs(int signalNumber, void (*handler)(int)) {
    struct sigaction current {};
    return ::sigaction(signalNumber, nullptr, &current) == 0 &&
           (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == handler;
}

} // namespace

class TestTerminationSignals : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void signalsReachTheEventLoop_data();
    void signalsReachTheEventLoop();
    void ignoredAtStartStaysIgnored();
};

void TestTerminationSignals::initTestCase() {
    // As under nohup: SIGHUP ignored before the program installs anything.
    std::signal(SIGHUP, SIG_IGN);
    InstallTerminationSignals();
}

void TestTerminationSignals::signalsReachTheEventLoop_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("libraryTookIt");
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGTERM, taken by a library") << int(SIGTERM) << true;
    QTest::newRow("SIGINT, taken by a library") << int(SIGINT) << true;
}

void TestTerminationSignals::signalsReachTheEventLoop() {
    QFETCH(int, signalNumber);
    QFETCH(bool, libraryTookIt);
    TTerminationSignals watch;
    QSignalSpy received(&watch, &TTerminationSignals::received);
    if (libraryTookIt) {
        std::signal(signalNumber, &ForeignHandler);
        ReclaimTerminationSignals();
    }
    QVERIFY(!HandlerIs(signalNumber, &ForeignHandler));
    // Nothing happens inside the handler: the program goes on, and the
    // signal arrives once the event loop runs.
    QCOMPARE(std::raise(signalNumber), 0);
    QCOMPARE(received.count(), 0);
    QVERIFY(received.wait(5000));
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toInt(), signalNumber);
}

void TestTerminationSignals::ignoredAtStartStaysIgnored() {
    QVERIFY(HandlerIs(SIGHUP, SIG_IGN));
    ReclaimTerminationSignals();
    QVERIFY(HandlerIs(SIGHUP, SIG_IGN));
    TTerminationSignals watch;
    QSignalSpy received(&watch, &TTerminationSignals::received);
    // Signals arrive in order: the SIGTERM after it is the only one.
    QCOMPARE(std::raise(SIGHUP), 0);
    QCOMPARE(std::raise(SIGTERM), 0);
    QVERIFY(received.wait(5000));
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toInt(), int(SIGTERM));
}

QTEST_MAIN(TestTerminationSignals)
#include "test_terminationsignals.moc"
