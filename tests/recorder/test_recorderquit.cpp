// Closing Lorimel while its recorder records, or waits for the time of a
// scheduled recording: the program asks first (staying on in the tray is
// what Enter chooses), and a recording that ends with it leaves a whole
// file. A termination signal closes without asking, the file whole too.
// The recorder records for real, from ALSA's file plug-in.
#include "app/formlorimel.h"
#include "app/startup.h"
#include "common/appfakes.h"
#include "common/environment.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "recorder/formrecording.h"
#include "toolkit/application.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/terminationsignals.h"

#include "wavfile.h"

#include <QtTest>

#include <csignal>

class TestRecorderQuit : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void closingAsks_data();
    void closingAsks();
    void idleRecorderDoesNotAsk();
    // Last: a session's end stays in force for the rest of the process.
    void terminationSignalClosesWithTheFileWhole();

private:
    // The main window with its recorder open, recording to `m_file` (or,
    // with `scheduled`, waiting for a start an hour away).
    TFormRecording* OpenRecorder(TFormLorimel& main, bool scheduled);
    static bool WholeWav(const QString& path);

    std::unique_ptr<TTestHome> m_home;
    std::unique_ptr<TEnvironment> m_env;
    std::unique_ptr<TRecordingDialogsScope> m_dialogs;
    QString m_file;
};

void TestRecorderQuit::init() {
    m_home = std::make_unique<TTestHome>();
    m_env = std::make_unique<TEnvironment>();
    m_home->write("in.raw", QByteArray(8000, '\x93'));
    m_home->write("asound.conf", AlsaConfig(m_home->file("in.raw")));
    m_env->Set("ALSA_CONFIG_PATH", QFile::encodeName(m_home->file("asound.conf")));
    m_env->Set("LORIMEL_MPV_OPTIONS", "ao=null,vo=null");
    m_dialogs = std::make_unique<TRecordingDialogsScope>();
    m_file = m_home->file("presa.wav");
}

void TestRecorderQuit::cleanup() {
    m_dialogs.reset();
    m_env.reset();
    m_home.reset();
}

TFormRecording* TestRecorderQuit::OpenRecorder(TFormLorimel& main, bool scheduled) {
    main.show();
    main.PopupRegistratore->trigger();
    TFormRecording* w = main.FormRecording;
    if (!w)
        return nullptr;
    w->EditFileDestinazione->setText(m_file);
    if (scheduled) {
        w->TimeSeparator = QLatin1Char(':');
        const QTime later = QTime::currentTime().addSecs(3600);
        w->EditOraInizio->setInputMask(QString());
        w->EditOraFine->setInputMask(QString());
        w->EditOraInizio->setText(later.toString("hh:mm"));
        w->EditOraFine->setText(later.addSecs(600).toString("hh:mm"));
        w->BtnImpostaTimerClick();
        return w->Controller->Scheduled() ? w : nullptr;
    }
    w->RecClick();
    if (!w->Controller->Recording() ||
        !QTest::qWaitFor([&] { return QFileInfo(m_file).size() > 20000; }, 10000))
        return nullptr;
    return w;
}

bool TestRecorderQuit::WholeWav(const QString& path) {
    const QByteArray file = ReadAll(path);
    const std::optional<TWavHeader> h = ReadWavHeader(file);
    return h && h->riffSize == std::uint64_t(file.size() - 8) &&
           h->dataOffset + h->dataSize == std::uint64_t(file.size()) && h->dataSize > 20000;
}

void TestRecorderQuit::closingAsks_data() {
    QTest::addColumn<bool>("scheduled");
    QTest::addColumn<int>("answer"); // mrNone: the box closed by Escape
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("inTray");
    // clang-format off
    QTest::newRow("recording, Escape") << false << int(mrNone) << false << false;
    QTest::newRow("recording, stay on") << false << int(mrYes) << false << true;
    QTest::newRow("recording, close") << false << int(mrNo) << true << false;
    QTest::newRow("scheduled, stay on") << true << int(mrYes) << false << true;
    QTest::newRow("scheduled, close") << true << int(mrNo) << true << false;
    // clang-format on
}

void TestRecorderQuit::closingAsks() {
    QFETCH(bool, scheduled);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(bool, inTray);
    TFormLorimel main(QStringList{}, std::make_unique<TFakeVolume>(50));
    QPointer<TFormRecording> w = OpenRecorder(main, scheduled);
    QVERIFY(w);
    if (answer != mrNone)
        (*m_dialogs)->QueueMessageAnswer(answer);
    QCOMPARE(main.close(), closes);
    QCOMPARE((*m_dialogs)->Messages().size(), 1);
    const TMessageBoxCall& box = (*m_dialogs)->Messages().at(0);
    QCOMPARE(box.buttons, mbYesNoCancel);
    QVERIFY2(box.text.contains(scheduled ? "programmata" : "in corso"), qPrintable(box.text));
    QVERIFY(box.text.contains("area di notifica"));
    if (closes) {
        // The recorder went with the program, its file finalised.
        QTRY_VERIFY(!w);
        if (!scheduled)
            QVERIFY(WholeWav(m_file));
        return;
    }
    // Still on: the recording goes on, or the schedule waits.
    const TFormRecording* still = w.data();
    QVERIFY(still);
    const TRecordingController* controller = still->Controller.get();
    QVERIFY(controller);
    QCOMPARE(controller->Recording(), !scheduled);
    QCOMPARE(controller->Scheduled(), scheduled);
    QCOMPARE(main.isVisible() && !main.isMinimized(), !inTray);
    w->close();
    QTRY_VERIFY(!w);
}

void TestRecorderQuit::idleRecorderDoesNotAsk() {
    TFormLorimel main(QStringList{}, std::make_unique<TFakeVolume>(50));
    main.show();
    main.PopupRegistratore->trigger();
    QPointer<TFormRecording> w = main.FormRecording;
    QVERIFY(w);
    QVERIFY(main.close());
    QVERIFY((*m_dialogs)->Messages().isEmpty());
    QTRY_VERIFY(!w);
}

void TestRecorderQuit::terminationSignalClosesWithTheFileWhole() {
    InstallTerminationSignals();
    TTerminationSignals watch;
    TSessionEnd sessionEnd(watch);
    TFormLorimel main(QStringList{}, std::make_unique<TFakeVolume>(50));
    sessionEnd.SetMainWindow(&main);
    QPointer<TFormRecording> w = OpenRecorder(main, false);
    QVERIFY(w);
    std::raise(SIGTERM);
    QTRY_VERIFY(sessionEnd.Requested());
    QTRY_VERIFY(!main.isVisible());
    QVERIFY((*m_dialogs)->Messages().isEmpty());
    QTRY_VERIFY(!w);
    QVERIFY(WholeWav(m_file));
}

QTEST_MAIN(TestRecorderQuit)
#include "test_recorderquit.moc"
