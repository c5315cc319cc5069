// The join of the drive layer and the CDDB look-up: a disc image named in
// the settings is the drive, and its disc id comes out as computed by hand.
#include "cdaccess/cdimage.h"
#include "cddb/cddb.h"
#include "cdimagegen.h"
#include "common/testhome.h"
#include "ripper/cdtocsource.h"
#include "support/configurazione.h"

#include <QtTest>

#include <cstdlib>

class TestCdTocSource : public QObject {
    Q_OBJECT
private slots:
    void imageInTheSettingsGivesItsDiscId();
    void unreadableDrivesGiveNoToc();
};

void TestCdTocSource::imageInTheSettingsGivesItsDiscId() {
    TTestHome home;
    ::unsetenv("LORIMEL_CD_DEVICE");
    // Three audio tracks and a data track, two seconds each: starts at 2, 4,
    // 6 and 8 seconds (digit sum 20 = 0x14), 8 seconds played, 4 tracks.
    const QString cue = WriteCdImage(home.path() + "disc", "disc", {{150, 150, 150}, 150});
    QVERIFY(!cue.isEmpty());
    ConfigInit("Lorimel");
    ConfigWriteString(Settings::Ripper, Settings::Device, cue);
    ApplyRipperDeviceSetting();
    QCOMPARE(QString::fromStdString(ConfiguredCdDevice()), cue);

    TCdTocSource source;
    QVERIFY(source.InterfaceInstalled());
    QVERIFY(source.RefreshDriveCount() >= 1);
    QCOMPARE(source.DevicePath(0), cue);
    QVERIFY(source.DriveNames().value(0).contains(cue));
    const std::optional<TCddbToc> toc = source.ReadToc(0);
    QVERIFY(toc);
    QCOMPARE(toc->TrackStarts, (std::vector<int>{150, 300, 450, 600}));
    QCOMPARE(toc->LeadOut, 750);

    TCddb cddb(&source);
    QVERIFY(cddb.InternalTOCRetrieve);
    QVERIFY(cddb.RefreshDrives());
    QCOMPARE(cddb.GetCDInfo()->DiscID, QStringLiteral("14000804"));

    // A blank setting gives the drive back to the kernel's devices.
    ConfigWriteString(Settings::Ripper, Settings::Device, " ");
    ApplyRipperDeviceSetting();
    QCOMPARE(ConfiguredCdDevice(), std::string());
}

void TestCdTocSource::unreadableDrivesGiveNoToc() {
    TTestHome home;
    ::unsetenv("LORIMEL_CD_DEVICE");
    SetConfiguredCdDevice((home.path() + "missing.cue").toStdString());
    TCdTocSource source;
    QVERIFY(!source.ReadToc(0));
    QVERIFY(!source.ReadToc(-1));
    QVERIFY(!source.ReadToc(40));
    QCOMPARE(source.DevicePath(40), QString());
    SetConfiguredCdDevice("");
}

QTEST_GUILESS_MAIN(TestCdTocSource)
#include "test_cdtocsource.moc"
