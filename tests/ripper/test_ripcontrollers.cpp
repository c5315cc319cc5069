// The ripper window's plain parts: the track list and its values, the
// preset files, the MP3 tag of a finished track, and the worker's pacing.
#include "cddb/cddbparse.h"
#include "common/testhome.h"
#include "media/mp3tag.h"
#include "ripper/riprun.h"
#include "ripper/rippresets.h"
#include "ripper/riptracks.h"
#include "ripper/trackprocesser.h"

#include <QFile>
#include <QtTest>

#include <mutex>

namespace {

// Records the steps and the thread each ran on; can cancel the run during
// one track's step.
class TRecordingSteps : public ITrackSteps {
public:
    int Tracks = 4;
    int CancelDuring = -1;
    TTrackProcesser* Worker = nullptr;
    QStringList Calls;
    bool OffWindowThread = false;

    void BeginRun() override { Record("begin"); }
    int TrackCount() override {
        Note();
        return Tracks;
    }
    void ProcessTrack(int index) override {
        Record(QStringLiteral("track %1").arg(index));
        if (index == CancelDuring)
            Worker->Cancel();
    }
    void EndRun() override { Record("end"); }

private:
    void Note() {
        if (QThread::currentThread() != qApp->thread())
            OffWindowThread = true;
    }
    void Record(const QString& call) {
        Note();
        Calls << call;
    }
};

TCDInfo Disc(const QStringList& titles) {
    TCDInfo info;
    info.Artist = "Ann";
    info.Title = "Best";
    info.Genre = "Rock";
    info.Year = "1999";
    for (int i = 0; i < titles.size(); ++i)
        info.TrackTitles[std::size_t(i)] = titles[i];
    return info;
}

} // namespace

class TestRipControllers : public QObject {
    Q_OBJECT
private slots:
    void scanAndCddbFillTheList_data();
    void scanAndCddbFillTheList();
    void tagsArePerTrack();
    void presetsRoundTrip();
    void presetFromAnotherFolderGivesDefaults();
    void presetNames_data();
    void presetNames();
    void mp3TagReplacesAnEarlierOne();
    void workerRunsStepsInOrderOnTheWindowThread_data();
    void workerRunsStepsInOrderOnTheWindowThread();
};

void TestRipControllers::scanAndCddbFillTheList_data() {
    QTest::addColumn<int>("scanned");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("as many as scanned") << 3 << QStringList{"a", "b", "c"}
                                        << QStringList{"a", "b", "c"};
    QTest::newRow("more titles than tracks") << 2 << QStringList{"a", "b", "c"}
                                             << QStringList{"a", "b"};
    QTest::newRow("stops at 0") << 3 << QStringList{"a", "0", "c"} << QStringList{"a"};
    QTest::newRow("before any scan") << 0 << QStringList{"a"} << QStringList{};
}

void TestRipControllers::scanAndCddbFillTheList() {
    QFETCH(int, scanned);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, lines);
    TRipTracks tracks;
    if (scanned > 0) {
        tracks.FillFromScan(1, scanned, "Traccia");
        QCOMPARE(tracks.Lines().first(), QStringLiteral("Traccia 1"));
        QCOMPARE(tracks.Values(0).Lines(), QStringList{});
    }
    tracks.FillFromDisc(Disc(titles));
    QCOMPARE(tracks.Lines(), lines);
    for (int i = 0; i < tracks.Count(); ++i) {
        QCOMPARE(tracks.Values(i).Value("TrackNumber"), QString::number(i + 1));
        QCOMPARE(tracks.Values(i).Value("CDARTIST"), QStringLiteral("Ann"));
        QCOMPARE(tracks.Values(i).Value("CDYEAR"), QStringLiteral("1999"));
        QCOMPARE(tracks.Values(i).Value("TRACKTITLE"), lines[i]);
    }
}

void TestRipControllers::tagsArePerTrack() {
    TRipTracks tracks;
    tracks.FillFromScan(1, 3, "Traccia");
    tracks.FillFromDisc(Disc({"a", "b", "c"}));
    TTagFields edited = *tracks.Tags(1);
    edited.Album = "Other";
    edited.Title = "New b";
    tracks.SetTags(1, edited);
    QCOMPARE(tracks.Tags(1)->Album, QStringLiteral("Other"));
    QCOMPARE(tracks.Values(1).Value("TRACKTITLE"), QStringLiteral("New b"));
    QCOMPARE(tracks.Tags(0)->Album, QStringLiteral("Best"));
    QCOMPARE(tracks.Tags(2)->Album, QStringLiteral("Best"));
    QVERIFY(!tracks.Tags(3));
    QVERIFY(!tracks.Tags(-1));
    tracks.SetTags(7, edited); // out of the list: nothing
    QCOMPARE(tracks.Count(), 3);
}

void TestRipControllers::presetsRoundTrip() {
    TTestHome home;
    const QString folder = home.path() + "Presets/";
    TRipOptions o;
    o.Formato = "Ogg";
    o.BitRate = "192";
    o.Frequenza = "22050";
    o.VBR = true;
    o.BitRateMassimo = "320";
    o.Originale = true;
    o.Copyright = true;
    o.Privato = false;
    o.FormatoFile = "[TrackNumber]. [CdArtist] - [TrackTitle]";
    o.FormatoFolder = "[CdYear]";
    o.Directory = home.path() + "out";
    o.DeleteWav = false;
    SavePreset(folder, "Mine", o);
    QCOMPARE(PresetNames(folder), QStringList{"Mine"});
    QCOMPARE(LoadPreset(folder, "Mine", TRipOptions{}), o);
    // The section is the file's own path.
    QVERIFY(QString::fromUtf8(home.read("Presets/Mine.cmb")).startsWith("[" + folder + "Mine.cmb]"));
}

void TestRipControllers::presetFromAnotherFolderGivesDefaults() {
    TTestHome home;
    TRipOptions o;
    o.Formato = "Wav";
    o.BitRate = "64";
    o.Copyright = true;
    SavePreset(home.path() + "A/", "Moved", o);
    QVERIFY(QDir().mkpath(home.path() + "B"));
    QVERIFY(QFile::copy(home.path() + "A/Moved.cmb", home.path() + "B/Moved.cmb"));
    TRipOptions current;
    current.Privato = true;
    current.Directory = "/keep";
    const TRipOptions loaded = LoadPreset(home.path() + "B/", "Moved", current);
    TRipOptions expected;
    expected.BitRateMassimo = "320"; // the file format's default
    expected.Privato = true;         // the current state
    expected.Directory = "/keep";
    QCOMPARE(loaded, expected);
    QVERIFY(DeleteWavAllowed("Mp3"));
    QVERIFY(!DeleteWavAllowed("wav"));
}

void TestRipControllers::presetNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("name") << "Mine" << true;
    QTest::newRow("padded") << " Mine " << true;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("padded zero") << " 0 " << false;
    QTest::newRow("blank") << "   " << false;
    QTest::newRow("empty") << "" << false;
}

void TestRipControllers::presetNames() {
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(IsPresetName(name), valid);
}

void TestRipControllers::mp3TagReplacesAnEarlierOne() {
    TTestHome home;
    const QString path = home.file("t.mp3");
    const QByteArray audio(1000, '\x55');
    home.write("t.mp3", audio);
    TTrackValues values;
    values.SetValue("TRACKNUMBER", "7");
    values.SetValue("TRACKTITLE", "Blue");
    values.SetValue("CDARTIST", "Ann");
    values.SetValue("CDTITLE", "Best");
    values.SetValue("CDYEAR", "1999");
    values.SetValue("CDGENRE", "jazz");
    TagFromValues(path, values);
    QCOMPARE(QFileInfo(path).size(), 1128);
    values.SetValue("TRACKTITLE", "Green");
    values.SetValue("TRACKNUMBER", "x");
    TagFromValues(path, values);
    QCOMPARE(QFileInfo(path).size(), 1128); // replaced, not appended again
    QCOMPARE(home.read("t.mp3").left(1000), audio);
    Tmp3Tag tag;
    tag.LoadFromFile(path.toStdString());
    QVERIFY(tag.TagPresent());
    QCOMPARE(tag.Title(), std::string("Green"));
    QCOMPARE(tag.Artist(), std::string("Ann"));
    QCOMPARE(tag.Album(), std::string("Best"));
    QCOMPARE(tag.Year(), std::string("1999"));
    QCOMPARE(tag.Track(), 0); // not a number
    QCOMPARE(tag.Genre(), std::string("Jazz"));
}

void TestRipControllers::workerRunsStepsInOrderOnTheWindowThread_data() {
    QTest::addColumn<int>("tracks");
    QTest::addColumn<int>("cancelDuring");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("all") << 3 << -1 << QStringList{"begin", "track 0", "track 1", "track 2", "end"};
    QTest::newRow("cancel during the second") << 4 << 1
                                              << QStringList{"begin", "track 0", "track 1", "end"};
    QTest::newRow("no tracks") << 0 << -1 << QStringList{"begin", "end"};
}

void TestRipControllers::workerRunsStepsInOrderOnTheWindowThread() {
    QFETCH(int, tracks);
    QFETCH(int, cancelDuring);
    QFETCH(QStringList, calls);
    QObject context;
    TRecordingSteps steps;
    steps.Tracks = tracks;
    steps.CancelDuring = cancelDuring;
    TTrackProcesser worker(steps, &context);
    steps.Worker = &worker;
    QElapsedTimer clock;
    clock.start();
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), 10000);
    QCOMPARE(steps.Calls, calls);
    QVERIFY(!steps.OffWindowThread);
    // A pause after every track processed.
    const int processed = int(calls.size()) - 2;
    QVERIFY(clock.elapsed() >= processed * TTrackProcesser::PauseMs - 20);
}

QTEST_MAIN(TestRipControllers)
#include "test_ripcontrollers.moc"
