// The ALSA mixer on a control device of the test's own (an ALSA plug-in
// loaded from the test's configuration): its capture lines, their volume
// and mute, and a line whose controls go away while the mixer is open, as
// a USB microphone's do when it is pulled out.
#include "recorder/audiomixer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr char GoneVariable[] = "LORIMEL_TEST_CTL_GONE";

} // namespace

class TestMixer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void linesVolumeAndMute_data();
    void linesVolumeAndMute();
    void lineThatGoesAway();

private:
    std::unique_ptr<IAudioMixer> OpenMixer();
    QTemporaryDir m_dir;
};

void TestMixer::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString config = m_dir.filePath(QStringLiteral("asound.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("ctl_type.vanish { lib \"%1\" }\n"
                              "ctl.vanish { type vanish }\n")
                   .arg(QStringLiteral(LORIMEL_VANISHING_CTL))
                   .toUtf8());
    file.close();
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config));
}

void TestMixer::cleanup() {
    qunsetenv(GoneVariable);
}

std::unique_ptr<IAudioMixer> TestMixer::OpenMixer() {
    std::unique_ptr<IAudioMixer> mixer = CreateAlsaMixer(QStringLiteral("vanish"));
    if (!mixer->SelectDestination(0))
        qWarning("%s", qPrintable(mixer->LastError()));
    return mixer;
}

void TestMixer::linesVolumeAndMute_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("reads"); // the nearest step of the control
    QTest::newRow("Capture, 0") << 1 << 0 << 0;
    QTest::newRow("Capture, 50") << 1 << 50 << 52; // 16 of 31
    QTest::newRow("Capture, 100") << 1 << 100 << 100;
    QTest::newRow("Capture, above") << 1 << 150 << 100;
    QTest::newRow("Mic, 30") << 0 << 30 << 33; // 5 of 15
    QTest::newRow("Mic, below") << 0 << -5 << 0;
}

void TestMixer::linesVolumeAndMute() {
    QFETCH(int, line);
    QFETCH(int, percent);
    QFETCH(int, reads);
    std::unique_ptr<IAudioMixer> mixer = OpenMixer();
    QCOMPARE(mixer->Destinations(), QStringList{QStringLiteral("vanish")});
    QCOMPARE(mixer->DestinationDevice(0), QStringLiteral("vanish"));
    // In the simple mixer's order.
    QCOMPARE(mixer->Lines(), (QStringList{QStringLiteral("Mic"), QStringLiteral("Capture")}));
    QCOMPARE(mixer->Line(), 0);
    QVERIFY(mixer->SelectLine(line));
    QVERIFY(!mixer->Mute());
    QVERIFY2(mixer->SetVolume(percent), qPrintable(mixer->LastError()));
    QCOMPARE(mixer->Volume(), reads);
    QVERIFY2(mixer->SetMute(true), qPrintable(mixer->LastError()));
    QVERIFY(mixer->Mute());
    QVERIFY(mixer->SetMute(false));
    QVERIFY(!mixer->Mute());
    QVERIFY(mixer->LastError().isEmpty());
}

// The controls of the selected line are removed while the mixer is open:
// the line reads as one without controls and refuses changes with a reason;
// the other line keeps working.
void TestMixer::lineThatGoesAway() {
    std::unique_ptr<IAudioMixer> mixer = OpenMixer();
    QVERIFY(mixer->SelectLine(0));
    QVERIFY(mixer->SetVolume(100));
    QCOMPARE(mixer->Volume(), 100);

    qputenv(GoneVariable, "Mic");
    QCOMPARE(mixer->Volume(), 0);
    QVERIFY(!mixer->Mute());
    QVERIFY(!mixer->SetVolume(40));
    QVERIFY2(mixer->LastError().contains(QStringLiteral("Mic")), qPrintable(mixer->LastError()));
    QVERIFY(!mixer->SetMute(true));
    QVERIFY(!mixer->LastError().isEmpty());
    QCOMPARE(mixer->Volume(), 0);
    QCOMPARE(mixer->Line(), 0);

    QVERIFY(mixer->SelectLine(1));
    QVERIFY2(mixer->SetVolume(100), qPrintable(mixer->LastError()));
    QCOMPARE(mixer->Volume(), 100);
    QVERIFY(mixer->SetMute(true));
    QVERIFY(mixer->Mute());

    // Choosing the destination again lists what is left.
    QVERIFY(mixer->SelectDestination(0));
    QCOMPARE(mixer->Lines(), QStringList{QStringLiteral("Capture")});
}

QTEST_GUILESS_MAIN(TestMixer)
#include "test_mixer.moc"
