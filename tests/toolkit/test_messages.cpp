// The standard error box: what reaches the dialog service, in the language
// in force or in the built-in texts.
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "support/supportlanguage.h"
#include "toolkit/application.h"
#include "toolkit/messages.h"

#include <QtTest>

#include <atomic>
#include <stdexcept>
#include <thread>

class TestMessages : public QObject {
    Q_OBJECT
private slots:
    // Resetting the message table both before and after each test function keeps a table loaded by
    // one test from reaching another.
    void init() { ResetMessageTable(); }
    void cleanup() { ResetMessageTable(); }
    void showErrorIsOneOkBoxWithTheErrorIcon();
    void showErrorByKeys_data();
    void showErrorByKeys();
    void showMessageBoxPassesTheAnswerBack();
    void boxesOfAWorkerShowOnTheWindowThread_data();
    void boxesOfAWorkerShowOnTheWindowThread();
};

void TestMessages::showErrorIsOneOkBoxWithTheErrorIcon() {
    TRecordingDialogsScope dialogs;
    // ShowError returns the button code of the box, here mrOk.
    QCOMPARE(ShowError("File non trovato", "Errore"), int(mrOk));
    QCOMPARE(dialogs->Messages().size(), 1);
    const TMessageBoxCall& box = dialogs->Messages().at(0);
    QCOMPARE(box.kind, TMsgKind::Error);
    QCOMPARE(box.text, QString("File non trovato"));
    QCOMPARE(box.title, QString("Errore"));
    // An error box offers only the OK button.
    QCOMPARE(box.buttons, TMsgButtons(mbOK));
}

void TestMessages::showErrorByKeys_data() {
    // An empty language leaves no table loaded. The rows show that message keys carry a leading
    // '*' in the file and match in any case. An empty value or an absent key falls back to the
    // built-in text.
    QTest::addColumn<QByteArray>("language"); // empty: no table loaded
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("no table") << QByteArray() << "Colore non valido"
                              << "Errore";
    QTest::newRow("translated") << QByteArray(
                                       "*MSG_WRONGCOLOR=Wrong colour\r\n*TTL_ERRORE=Error\r\n")
                                << "Wrong colour"
                                << "Error";
    QTest::newRow("keys in another case")
        << QByteArray("*msg_wrongcolor=Wrong colour\n*ttl_Errore=Error\n") << "Wrong colour"
        << "Error";
    QTest::newRow("empty value keeps the built-in text")
        << QByteArray("*MSG_WRONGCOLOR=\n*TTL_ERRORE=Error\n") << "Colore non valido"
        << "Error";
    QTest::newRow("key absent") << QByteArray("*TTL_ERRORE=Error\n") << "Colore non valido"
                                << "Error";
}

void TestMessages::showErrorByKeys() {
    QFETCH(QByteArray, language);
    QFETCH(QString, text);
    QFETCH(QString, title);
    TTestHome home;
    if (!language.isEmpty()) {
        home.write("Langs/Test.lng", language);
        // The load is checked so that a failed load cannot pass for one of the fallback rows.
        QVERIFY(LoadMessageTableFrom(home.path() + "Langs/Test.lng"));
    }
    TRecordingDialogsScope dialogs;
    // Each key comes paired with its built-in text, first for the text and then for the title.
    QCOMPARE(ShowErrorByKeys("MSG_WRONGCOLOR", "Colore non valido", "TTL_ERRORE", "Errore"),
             int(mrOk));
    QCOMPARE(dialogs->Messages().size(), 1);
    QCOMPARE(dialogs->Messages().at(0).kind, TMsgKind::Error);
    QCOMPARE(dialogs->Messages().at(0).text, text);
    QCOMPARE(dialogs->Messages().at(0).title, title);
}

void TestMessages::showMessageBoxPassesTheAnswerBack() {
    TRecordingDialogsScope dialogs;
    // The recording service hands this answer to the next box it is asked to show.
    dialogs->QueueMessageAnswer(mrYes);
    QCOMPARE(ShowMessageBox(TMsgKind::Confirmation, "Cancellare?", "Conferma", mbYesNo),
             int(mrYes));
    QCOMPARE(dialogs->Messages().at(0).kind, TMsgKind::Confirmation);
    QCOMPARE(dialogs->Messages().at(0).buttons, TMsgButtons(mbYesNo));
}

void TestMessages::boxesOfAWorkerShowOnTheWindowThread_data() {
    QTest::addColumn<QString>("what"); // "box" or "error"
    QTest::addColumn<bool>("dropped"); // the window went: the call never ran
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("box") << "box" << false << int(mrYes) << QStringList{"MessageBox"};
    QTest::newRow("box dropped") << "box" << true << int(mrNo) << QStringList{};
    QTest::newRow("error dialog") << "error" << false << 0 << QStringList{"Exception"};
    QTest::newRow("error dialog dropped") << "error" << true << 0 << QStringList{};
}

void TestMessages::boxesOfAWorkerShowOnTheWindowThread() {
    // A worker inside a window-call scope asks for a box or shows an error:
    // the service sees it on the window's thread, and the worker gets the
    // answer (the escape button's when the call was dropped).
    QFETCH(QString, what);
    QFETCH(bool, dropped);
    QFETCH(int, answer);
    QFETCH(QStringList, calls);
    TRecordingDialogsScope dialogs;
    dialogs->QueueMessageAnswer(mrYes);
    // This object lives on the test thread, so calls queued to it run on this thread's event loop.
    QObject window;
    std::atomic<bool> finished{false};
    int got = 0;
    // The worker captures by reference. It is joined before the locals go out of scope.
    std::thread worker([&] {
        // The scope passes each window call to this callback, and returning false drops the call.
        // BlockingQueuedConnection keeps the worker waiting until the test thread has run the
        // call.
        const TWindowCallScope scope([&](const std::function<void()>& call) {
            if (dropped)
                return false;
            QMetaObject::invokeMethod(&window, call, Qt::BlockingQueuedConnection);
            return true;
        });
        if (what == "box") {
            got = ShowMessageBox(TMsgKind::Confirmation, "Sostituire?", "Conferma", mbYesNo);
        } else {
            try {
                throw std::runtime_error("disco pieno");
            } catch (...) {
                TApplication::ShowCurrentException();
            }
        }
        finished = true;
    });
    // This macro spins the event loop while it waits, which is what runs the worker's blocking
    // queued call. A plain join at this point would never return.
    QTRY_VERIFY_WITH_TIMEOUT(finished, 5000);
    worker.join();
    // A dropped box answers mrNo, the escape button of mbYesNo. For error rows got is never
    // assigned, so it stays 0.
    QCOMPARE(got, answer);
    QCOMPARE(dialogs->Calls(), calls);
    // An empty list here means no dialog call ran on any thread other than the window's.
    QCOMPARE(dialogs->OffWindowThread(), QStringList());
    if (what == "error" && !dropped)
        QCOMPARE(dialogs->Exceptions(), QStringList{"disco pieno"});
}

QTEST_MAIN(TestMessages)
#include "test_messages.moc"
