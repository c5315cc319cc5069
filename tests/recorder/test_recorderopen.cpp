// The recorder window opened from the main window, as a user opens it, on
// a real display (an X server, or a Wayland compositor): the record button
// and the "Registratore" menu entry open one window on the machine's own
// sound back end, which shows whether a sound card was found instead of
// failing; the close button destroys it. With LORIMEL_SHOT set, the
// window's picture is saved there.
#include "app/formlorimel.h"
#include "common/appfakes.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "recorder/formrecording.h"
#include "toolkit/flatwidgets.h"

#include <QtTest>

class TestRecorderOpen : public QObject {
    Q_OBJECT
private slots:
    void opensFromTheMainWindow();
};

void TestRecorderOpen::opensFromTheMainWindow() {
    qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null");
    TTestHome home;
    TRecordingDialogsScope dialogs;
    TFormLorimel main(QStringList{}, std::make_unique<TFakeVolume>(50));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    QTest::mouseClick(main.ButtonRec, Qt::LeftButton);
    QPointer<TFormRecording> window = main.FormRecording;
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->objectName(), QStringLiteral("FormRecording"));
    // No sound card is no failure: the status line says so, or the first
    // destination and its lines are listed.
    if (window->ComboDestinazione->count() == 0)
        QCOMPARE(window->LblErrore->Caption(), QStringLiteral("Nessuna scheda audio trovata"));
    else
        QCOMPARE(window->ComboDestinazione->currentIndex(), 0);
    QCOMPARE(window->ComboCanali->currentText(), QStringLiteral("Stereo"));
    QCOMPARE(window->ComboBits->currentText(), QStringLiteral("16"));
    QCOMPARE(window->ComboFrequenza->currentText(), QStringLiteral("44100"));

    const QByteArray shot = qgetenv("LORIMEL_SHOT");
    if (!shot.isEmpty()) {
        QTest::qWait(200);
        QVERIFY(window->grab().save(QString::fromLocal8Bit(shot)));
    }

    // The menu entry brings the same window forward.
    main.PopupRegistratore->trigger();
    QCOMPARE(main.FormRecording.data(), window.data());

    QTest::mouseClick(window->ButtonClose, Qt::LeftButton);
    QTRY_VERIFY(!window);
    QVERIFY(!main.FormRecording);
    QVERIFY(dialogs->Messages().isEmpty());
}

QTEST_MAIN(TestRecorderOpen)
#include "test_recorderopen.moc"
