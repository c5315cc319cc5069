// The sound card's classes when the sound library cannot be found (this
// program sits in a folder of its own, away from the library's copy): the
// recorder refuses every start with the cause, the mixer lists nothing and
// says why, the volume stays inert; nothing crashes or claims success.
#include "app/volumecontrol.h"
#include "recorder/audiomixer.h"
#include "recorder/audiorecorder.h"
#include "recorder/soundlibrary.h"

#include <QTemporaryDir>
#include <QtTest>

class TestNoSoundLibrary : public QObject {
    Q_OBJECT
private slots:
    void recorderRefusesWithTheCause();
    void mixerHasNothing_data();
    void mixerHasNothing();
    void volumeIsInert();
};

void TestNoSoundLibrary::recorderRefusesWithTheCause() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("take.wav"));
    std::unique_ptr<IAudioRecorder> recorder = CreateAlsaRecorder();
    QSignalSpy failed(recorder.get(), &IAudioRecorder::Failed);
    QVERIFY(recorder->SetFormatIndex(16));
    QVERIFY(!recorder->Start(path));
    QVERIFY2(recorder->LastError().contains(QLatin1String(kSoundLibraryFileName)),
             qPrintable(recorder->LastError()));
    QVERIFY(!recorder->IsRecording());
    QVERIFY(!QFile::exists(path));
    QVERIFY(recorder->Stop());
    QCOMPARE(failed.size(), 0);
}

void TestNoSoundLibrary::mixerHasNothing_data() {
    QTest::addColumn<QString>("device"); // empty: every card
    QTest::newRow("every card") << QString();
    QTest::newRow("one device") << QStringLiteral("hw:0");
}

void TestNoSoundLibrary::mixerHasNothing() {
    QFETCH(QString, device);
    std::unique_ptr<IAudioMixer> mixer =
        device.isEmpty() ? CreateAlsaMixer() : CreateAlsaMixer(device);
    QVERIFY(mixer->Destinations().isEmpty());
    QVERIFY(!mixer->SelectDestination(0));
    QCOMPARE(mixer->Destination(), -1);
    QVERIFY(!mixer->SetVolume(50));
    QVERIFY2(mixer->LastError().contains(QLatin1String(kSoundLibraryFileName)),
             qPrintable(mixer->LastError()));
}

void TestNoSoundLibrary::volumeIsInert() {
    std::unique_ptr<IVolumeControl> volume = CreateSystemVolumeControl();
    volume->SetVolume(70);
    QCOMPARE(volume->Volume(), 0);
}

QTEST_MAIN(TestNoSoundLibrary)
#include "test_nosoundlibrary.moc"
