// The ripper window's plain parts: the track list and its values, the
// preset files, the MP3 tag of a finished track, and the worker's pacing.
#include "cdaccess/cdextractor.h"
#include "cdaccess/cdripper.h"
#include "cddb/cddbparse.h"
#include "cdimagegen.h"
#include "common/formattexts.h"
#include "common/testhome.h"
#include "encoders/formatregistry.h"
#include "encoders/mp3/mp3encoder.h"
#include "forwardingextractor.h"
#include "media/mp3tag.h"
#include "ripper/albumfields.h"
#include "ripper/outputnames.h"
#include "ripper/ripcover.h"
#include "ripper/ripdiscdata.h"
#include "ripper/ripencoders.h"
#include "ripper/ripgains.h"
#include "ripper/rippresets.h"
#include "ripper/riprun.h"
#include "ripper/riptracks.h"
#include "ripper/trackprocesser.h"

#include "support/errors.h"

#include "common/widgets/recordingdialogs.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {


// Records the steps and whether each ran on its thread: a track's on the
// worker, with a piece handed to the window's thread; the others on the
// window's. Can cancel the run during one track's step.
class TRecordingSteps : public ITrackSteps {
public:
    int Tracks = 4;
    int CancelDuring = -1;
    TTrackProcesser* Worker = nullptr;
    QStringList Calls;
    QStringList WrongThread;

    void BeginRun() override { Record("begin", true); }
    int TrackCount() override {
        Note("count", true);
        return Tracks;
    }
    void ProcessTrack(int index) override {
        const QString name = QStringLiteral("track %1").arg(index);
        Record(name, false);
        if (!Worker->OnWindowThread([&] { Note(name + " window piece", true); }))
            WrongThread << name + " window piece dropped";
        if (index == CancelDuring)
            Worker->Cancel();
    }
    void EndRun() override { Record("end", true); }

private:
    void Note(const QString& call, bool onWindowThread) {
        if ((QThread::currentThread() == qApp->thread()) != onWindowThread)
            WrongThread << call;
    }
    void Record(const QString& call, bool onWindowThread) {
        Note(call, onWindowThread);
        Calls << call;
    }
};

// The image's extraction, reporting errors it could not correct; it may
// fail after its first chunk, as a disc taken out does. It counts the
// chunks read.
class TErrorExtractor : public TForwardingExtractor {
public:
    using TForwardingExtractor::TForwardingExtractor;
    bool FailMidway = false;
    int Chunks() const { return m_chunks; }
    int RipChunk(std::uint8_t* buffer, std::int32_t& bytes) override {
        if (m_chunks++ > 0 && FailMidway)
            return 99;
        return TForwardingExtractor::RipChunk(buffer, bytes);
    }
    long JitterErrors() const override { return 2; }
    long ReadErrors() const override { return 5; }

private:
    int m_chunks = 0;
};

class TRecordingView : public IRipRunView {
public:
    QList<bool> Checked;
    QStringList Texts;
    std::function<void(const QString&)> OnText;
    bool TrackChecked(int index) override { return Checked.value(index); }
    void SetRunning(bool running) override { Texts << (running ? "running" : "idle"); }
    void SetProgressText(const QString& text) override {
        Texts << text;
        if (OnText)
            OnText(text);
    }
    void SetCurrentTrack(int) override {}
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

// An Ogg stream with the serial number and checksum of each page zeroed:
// the Opus encoder draws a new serial for every stream.
QByteArray WithoutOggSerials(QByteArray ogg) {
    for (qsizetype page = 0; page + 27 <= ogg.size() && ogg.mid(page, 4) == "OggS";) {
        const int segments = static_cast<unsigned char>(ogg[page + 26]);
        qsizetype size = 27 + segments;
        for (int i = 0; i < segments && page + 27 + i < ogg.size(); ++i)
            size += static_cast<unsigned char>(ogg[page + 27 + i]);
        for (const int at : {14, 15, 16, 17, 22, 23, 24, 25})
            ogg[page + at] = 0;
        page += size;
    }
    return ogg;
}

} // namespace

class TestRipControllers : public QObject {
    Q_OBJECT
private slots:
    void scanAndCddbFillTheList_data();
    void scanAndCddbFillTheList();
    void tagsArePerTrack();
    void compilationStaysInOneFolder_data();
    void compilationStaysInOneFolder();
    void albumFieldsGoToEveryTrack();
    void releaseListShowsAndPicks_data();
    void releaseListShowsAndPicks();
    void presetsRoundTrip();
    void presetFromAnotherFolderGivesDefaults();
    void presetNames_data();
    void presetNames();
    void mp3TagReplacesAnEarlierOne();
    void trackStepsPerFormat_data();
    void trackStepsPerFormat();
    void stopAsALoopBeginsIsKept_data();
    void stopAsALoopBeginsIsKept();
    void workerRunsStepsInOrderOnTheirThreads_data();
    void workerRunsStepsInOrderOnTheirThreads();
    void tracksEncodedSideBySideEndAsOneByOne_data();
    void tracksEncodedSideBySideEndAsOneByOne();
    void stopWhileTheWindowShowsAFinishedTrack();
    void rewriteThroughCopy();
    void coverSavedBesideTheTracks();
};

void TestRipControllers::scanAndCddbFillTheList_data() {
    QTest::addColumn<int>("scanned");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("as many as scanned")
        << 3 << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"};
    QTest::newRow("more titles than tracks")
        << 2 << QStringList{"a", "b", "c"} << QStringList{"a", "b"};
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
        // The number is known without a look-up.
        QCOMPARE(tracks.Values(0).Lines(), QStringList{"TRACKNUMBER=1"});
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

void TestRipControllers::compilationStaysInOneFolder_data() {
    // The release's artist, each track's own credit (empty: the release's),
    // the file pattern; the files the default folder pattern gives them.
    QTest::addColumn<QString>("albumArtist");
    QTest::addColumn<QStringList>("credits");
    QTest::addColumn<QString>("filePattern");
    QTest::addColumn<QStringList>("files");
    const QString withArtist = "[TrackNumber]. [CdArtist] - [TrackTitle]";
    QTest::newRow("a guest on one track")
        << "Band" << QStringList{"", "Guest"} << withArtist
        << QStringList{"out/Band - Best/1. Band - One.Ogg", "out/Band - Best/2. Guest - Two.Ogg"};
    QTest::newRow("two artists, none the release's")
        << "Various Artists" << QStringList{"Ann", "Bob"} << withArtist
        << QStringList{"out/Various Artists - Best/1. Ann - One.Ogg",
                       "out/Various Artists - Best/2. Bob - Two.Ogg"};
    QTest::newRow("the album's artist in the file name")
        << "Various Artists" << QStringList{"Ann", "Bob"} << "[AlbumArtist] [TrackNumber]"
        << QStringList{"out/Various Artists - Best/Various Artists 1.Ogg",
                       "out/Various Artists - Best/Various Artists 2.Ogg"};
}

void TestRipControllers::compilationStaysInOneFolder() {
    QFETCH(QString, albumArtist);
    QFETCH(QStringList, credits);
    QFETCH(QString, filePattern);
    QFETCH(QStringList, files);
    TMbRelease release;
    release.Title = "Best";
    release.Artist = albumArtist;
    release.Tracks = {{"One", credits[0]}, {"Two", credits[1]}};
    TRipTracks tracks;
    tracks.FillFromScan(1, 2, "Traccia");
    FillFromRelease(tracks, release);
    QList<TOutputTrack> list;
    for (int i = 0; i < tracks.Count(); ++i) {
        // The tag panel and the tags show the track's own artist.
        const QString own = credits[i].isEmpty() ? albumArtist : credits[i];
        QCOMPARE(tracks.Tags(i)->Artist, own);
        QCOMPARE(tracks.Values(i).Value("ALBUMARTIST"), albumArtist);
        list << TOutputTrack{true, tracks.Values(i).Lines()};
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = dir.path() + "/";
    const TOutputNaming naming{base + "out", "[CdArtist] - [CdTitle]", filePattern, "Ogg"};
    QStringList made = BuildOutputList(naming, list);
    made.replaceInStrings(base, QString());
    QCOMPARE(made, files);

    // An edited artist: the album's own track takes the album artist with
    // it, a guest's track keeps the album's.
    for (int i = 0; i < tracks.Count(); ++i) {
        TTagFields fields = *tracks.Tags(i);
        fields.Artist = "Edited";
        tracks.SetTags(i, fields);
        QCOMPARE(tracks.Values(i).Value("CDARTIST"), QStringLiteral("Edited"));
        QCOMPARE(tracks.Values(i).Value("ALBUMARTIST"),
                 credits[i].isEmpty() ? QStringLiteral("Edited") : albumArtist);
    }
    // The edits come letter by letter: a guest's name typed through the
    // album's artist does not take the album artist along, and the album's
    // own track keeps it in step even through an empty field.
    FillFromRelease(tracks, release);
    const QString typed = albumArtist + " & Co";
    for (int i = 0; i < tracks.Count(); ++i) {
        TTagFields fields = *tracks.Tags(i);
        for (qsizetype n = 0; n <= typed.size(); ++n) {
            fields.Artist = typed.left(n);
            tracks.SetTags(i, fields);
        }
        QCOMPARE(tracks.Values(i).Value("CDARTIST"), typed);
        QCOMPARE(tracks.Values(i).Value("ALBUMARTIST"), credits[i].isEmpty() ? typed : albumArtist);
    }
    // A CDDB answer has no album artist of its own.
    tracks.FillFromDisc(Disc({"a", "b"}));
    QCOMPARE(tracks.Values(1).Value("ALBUMARTIST"), QString());
}

void TestRipControllers::albumFieldsGoToEveryTrack() {
    // A release with a guest on its second track: the album artist typed
    // letter by letter through the guest's name takes the band's tracks
    // with it and leaves the guest's.
    TMbRelease release;
    release.Title = "Best";
    release.Artist = "Band";
    release.Tracks = {{"One", ""}, {"Two", "Guest"}, {"Three", ""}};
    TRipTracks tracks;
    tracks.FillFromScan(1, 3, "Traccia");
    FillFromRelease(tracks, release);
    TAlbumFields album(tracks);
    QCOMPARE(album.Reset(), (TAlbumValues{"Band", "Best", "", ""}));
    const QString typed = "Guests";
    for (qsizetype n = 0; n <= typed.size(); ++n)
        album.Set({typed.left(n), "Il Meglio", "2001", "Pop"});
    const QStringList artists{"Guests", "Guest", "Guests"};
    for (int i = 0; i < 3; ++i) {
        const TTrackValues& v = tracks.Values(i);
        QCOMPARE(v.Value("CDARTIST"), artists[i]);
        QCOMPARE(v.Value("ALBUMARTIST"), typed);
        QCOMPARE(v.Value("CDTITLE"), QStringLiteral("Il Meglio"));
        QCOMPARE(v.Value("CDYEAR"), QStringLiteral("2001"));
        QCOMPARE(v.Value("CDGENRE"), QStringLiteral("Pop"));
    }

    // A CDDB answer names no album artist: a track given its own artist
    // still goes into the album's folder, and no longer follows the album.
    tracks.FillFromDisc(Disc({"a", "b", "c"}));
    QCOMPARE(album.Reset(), (TAlbumValues{"Ann", "Best", "1999", "Rock"}));
    album.SetTrack(1, "b", "Bob", "2");
    QCOMPARE(tracks.Tags(1)->Artist, QStringLiteral("Bob"));
    const TOutputNaming naming{"/out", "[CdArtist] - [CdTitle]", "[CdArtist] - [TrackTitle]",
                               "Mp3"};
    QCOMPARE(OutputPath(naming, tracks.Values(1).Lines()),
             QStringLiteral("/out/Ann - Best/Bob - b.Mp3"));
    album.Set({"Anna", "Best", "1999", "Rock"});
    QCOMPARE(tracks.Tags(0)->Artist, QStringLiteral("Anna"));
    QCOMPARE(tracks.Tags(1)->Artist, QStringLiteral("Bob"));
    QCOMPARE(OutputPath(naming, tracks.Values(1).Lines()),
             QStringLiteral("/out/Anna - Best/Bob - b.Mp3"));
}

void TestRipControllers::releaseListShowsAndPicks_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("result");
    QTest::newRow("second row taken") << 1 << true << 1;
    QTest::newRow("first row by default") << -1 << true << 0;
    QTest::newRow("cancelled") << 1 << false << -1;
}

void TestRipControllers::releaseListShowsAndPicks() {
    QFETCH(int, row);
    QFETCH(bool, accept);
    QFETCH(int, result);
    QList<TMbRelease> releases(2);
    releases[0].Title = "Best";
    releases[1] = {"id", "Best (remaster)", "Ann", "2004", "DE", "rock", 1, 1, 12, {}};
    QStringList shown;
    int ticks = 0;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (++ticks > 500) {
            poll.stop();
            if (dialog)
                dialog->reject();
        }
        if (!dialog)
            return;
        poll.stop();
        auto* list = dialog->findChild<QTreeWidget*>();
        for (int c = 0; c < list->columnCount(); ++c)
            shown << list->topLevelItem(1)->text(c);
        // A row without a track count (a CDDB match) shows none.
        shown << list->topLevelItem(0)->text(4);
        if (row >= 0)
            list->setCurrentItem(list->topLevelItem(row));
        accept ? dialog->accept() : dialog->reject();
    });
    poll.start();
    QCOMPARE(ChooseReleaseDialog(releases, nullptr), result);
    QCOMPARE(shown, (QStringList{"Best (remaster)", "Ann", "2004", "DE", "12", "rock", ""}));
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
    QVERIFY(
        QString::fromUtf8(home.read("Presets/Mine.cmb")).startsWith("[" + folder + "Mine.cmb]"));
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
    // The blank entry makes the WAV alone: deleting it would leave nothing.
    QVERIFY(!DeleteWavAllowed(""));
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
    // A name is a file in the Presets folder, never a path out of it.
    QTest::newRow("dots") << ".." << true;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("up and out") << "../Lorimel" << false;
}

void TestRipControllers::presetNames() {
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(IsPresetName(name), valid);
    if (!valid)
        return;
    // What is saved under a name is listed under it.
    TTestHome home;
    const QString folder = home.path() + "Presets/";
    SavePreset(folder, name, TRipOptions{});
    QCOMPARE(PresetNames(folder), QStringList{name});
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
    WriteId3v1Tag(path, RipTagFields(values, 0));
    QCOMPARE(QFileInfo(path).size(), 1128);
    values.SetValue("TRACKTITLE", "Green");
    values.SetValue("TRACKNUMBER", "x");
    WriteId3v1Tag(path, RipTagFields(values, 0));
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

void TestRipControllers::trackStepsPerFormat_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("deleteWav");
    // What goes wrong: nothing, "encoder" (raises), "no plug-in" (the
    // window's own Ogg encoder finds none), "rip" (the extraction stops
    // after its first chunk).
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("files");
    // The encoder gets temporary files ("tmp") and the track's tags, which
    // it completes before it writes them; only whole results take the
    // final names.
    QTest::newRow("mp3") << "Mp3" << true << ""
                         << QStringList{"encode tmp tmp Two 2/3", "complete 1"}
                         << QStringList{"2.mp3"};
    QTest::newRow("ogg") << "Ogg" << true << ""
                         << QStringList{"encode tmp tmp Two 2/3", "complete 1"}
                         << QStringList{"2.ogg"};
    // The WAV kept beside the encoded file.
    QTest::newRow("flac") << "Flac" << false << ""
                          << QStringList{"encode tmp tmp Two 2/3", "complete 1"}
                          << QStringList{"2.flac", "2.wav"};
    // The failure is told; nothing half made stays.
    QTest::newRow("ogg failing") << "Ogg" << true << "encoder"
                                 << QStringList{"encode tmp tmp Two 2/3"} << QStringList{};
    // The box says so, and the WAV that was not converted stays.
    QTest::newRow("ogg without its plug-in keeps the wav")
        << "Ogg" << true << "no plug-in" << QStringList{} << QStringList{"2.wav"};
    // Reported; nothing of the track stands under a final name.
    QTest::newRow("mp3 of a track cut short")
        << "Mp3" << true << "rip" << QStringList{} << QStringList{};
    // The WAV's own format is given the WAV itself.
    QTest::newRow("wav kept") << "Wav" << false << ""
                              << QStringList{"encode tmp itself Two 2/3", "complete 1"}
                              << QStringList{"2.wav"};
}

// One run's track steps on a real image with a stand-in encoder: an
// unchecked track and a "Not selected" line are skipped, the files each
// format leaves, and the read errors the extraction counted on the label.
void TestRipControllers::trackStepsPerFormat() {
    QFETCH(QString, format);
    QFETCH(bool, deleteWav);
    QFETCH(QString, fault);
    const bool failEncoder = fault == "encoder";
    const bool noOggPlugin = fault == "no plug-in";
    const bool ripFails = fault == "rip";
    QFETCH(QStringList, calls);
    QFETCH(QStringList, files);
    TTestHome home;
    const QString cue = WriteCdImage(home.path() + "disc", "disc", {{75, 75, 75}});
    QVERIFY(!cue.isEmpty());
    auto extractor = std::make_unique<TErrorExtractor>(MakeCdExtractor(cue.toStdString()));
    extractor->FailMidway = ripFails;
    TCdRipper ripper(std::move(extractor));
    TRipTracks tracks;
    tracks.FillFromScan(1, 3, "Traccia");
    tracks.FillFromDisc(Disc({"One", "Two", "Three"}));
    const QString out = home.path() + "out/";
    QDir().mkpath(out);
    const QStringList outputList{out + "1.x", out + "2." + format, "XXX - Not selected"};
    TRecordingView view;
    view.Checked = {false, true, true};
    QStringList done;
    auto name = [](const QString& path) {
        const QString file = QFileInfo(path).fileName();
        return file.startsWith(".lorimel-") ? QStringLiteral("tmp") : file;
    };
    TRipEncoders encoders;
    encoders.Encode = [&](TEncodeJob job) {
        done << QStringLiteral("encode %1 %2 %3 %4/%5")
                    .arg(name(job.WaveFile),
                         job.TargetFile == job.WaveFile ? QStringLiteral("itself")
                                                        : name(job.TargetFile),
                         job.Tags.Title)
                    .arg(job.Tags.TrackNumber)
                    .arg(job.Tags.TrackTotal);
        if (failEncoder)
            throw std::runtime_error("no");
        if (job.TargetFile != job.WaveFile) {
            QFile f(job.TargetFile);
            if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(500, 'E')) != 500)
                return TEncodeStatus::Stopped;
        }
        job.CompleteTags(job.Tags);
        return TEncodeStatus::Done;
    };
    TRipEncoderSet windowEncoders({});
    TRipFormatTexts texts;
    texts.PluginFolders = {home.path() + "nothing/"};
    windowEncoders.Configure(RipFormatOf("Ogg"), texts);
    if (noOggPlugin)
        encoders.Encode = windowEncoders.Encoders().Encode;
    TRecordingDialogsScope dialogs;
    TRipRun run(view, tracks, outputList, ripper, encoders, format, deleteWav);
    run.CompleteTags = [&](int index, TRipTagFields&) {
        done << QStringLiteral("complete %1").arg(index);
    };
    for (int i = 0; i < run.TrackCount(); ++i)
        run.ProcessTrack(i);
    QCOMPARE(done, calls);
    // No temporary file is left either (they are hidden).
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), files);
    QCOMPARE(dialogs->Exceptions().size(), failEncoder ? 1 : 0);
    QCOMPARE(dialogs->Messages().size(), noOggPlugin || ripFails ? 1 : 0);
    if (noOggPlugin) {
        QCOMPARE(dialogs->Messages().first().text, QStringLiteral("libOggVorbis.so mancante"));
        QCOMPARE(dialogs->Messages().first().title, QStringLiteral("Errore DLL"));
    }
    QVERIFY(view.Texts.contains("Estrazione traccia 2"));
    QCOMPARE(
        view.Texts.contains(
            "Estrazione traccia 2 completata - errori di lettura: 5, correzioni di sincronia: 2"),
        !ripFails);
    if (ripFails) {
        // The box names the file the track did not get, and the label
        // shows the same instead of "Estrazione traccia 2".
        QVERIFY2(dialogs->Messages().first().text.contains("2.wav"),
                 qPrintable(dialogs->Messages().first().text));
        QCOMPARE(view.Texts.last(), dialogs->Messages().first().text);
    }
    // What the encoder wrote is what stands: the run adds nothing.
    if (!files.isEmpty() && files.first() != "2.wav")
        QCOMPARE(QFileInfo(out + files.first()).size(), 500);
}

void TestRipControllers::stopAsALoopBeginsIsKept_data() {
    QTest::addColumn<QString>("loop");
    QTest::newRow("extraction") << "extraction";
    QTest::newRow("MP3 encoding") << "mp3";
}

// The run's stop comes from the window's thread at any moment, also just
// before the extraction begins or the encoder clears its own flag for the
// track: the extraction then reads nothing, the encoder ends after its
// first chunk, and nothing stays.
void TestRipControllers::stopAsALoopBeginsIsKept() {
    QFETCH(QString, loop);
    TTestHome home;
    const QString cue = WriteCdImage(home.path() + "disc", "disc", {{750}}); // 12 chunks
    QVERIFY(!cue.isEmpty());
    const QString out = home.path() + "out/";
    QDir().mkpath(out);
    if (loop == "extraction") {
        auto extractor = std::make_unique<TErrorExtractor>(MakeCdExtractor(cue.toStdString()));
        TErrorExtractor* drive = extractor.get();
        TCdRipper ripper(std::move(extractor));
        TRipTracks tracks;
        tracks.FillFromScan(1, 1, "Traccia");
        const QStringList outputList{out + "1.wav"};
        TRecordingView view;
        view.Checked = {true};
        TRecordingDialogsScope dialogs;
        TRipRun run(view, tracks, outputList, ripper, TRipEncoders{}, "Wav", false);
        // The label is set as the track's extraction is about to begin.
        view.OnText = [&run](const QString& text) {
            if (text == QStringLiteral("Estrazione traccia 1"))
                run.Stop();
        };
        run.ProcessTrack(0);
        // The stop came before the read: nothing of the track is read.
        QCOMPARE(drive->Chunks(), 0);
        QVERIFY(run.CompletedTracks().isEmpty());
        QVERIFY(dialogs->Calls().isEmpty());
    } else {
        TCdRipper ripper(MakeCdExtractor(cue.toStdString()));
        TRipToc toc;
        QCOMPARE(ripper.ReadToc(toc), int(CdTocRead));
        ripper.ProcessEvents = nullptr;
        ripper.RipTrack(toc, 1, (out + "in.wav").toStdString());
        QVERIFY(ripper.LastRipComplete());
        int chunks = 0;
        TEncoderProgress progress;
        progress.Progress = [&chunks](int) { ++chunks; };
        TRipEncoderSet set(progress);
        set.Configure(RipFormatOf("Mp3"), WindowFormatTexts());
        const TRipEncoders encoders = set.Encoders();
        encoders.Stop();
        TEncodeJob job;
        job.WaveFile = out + "in.wav";
        job.TargetFile = out + "1.mp3";
        QCOMPARE(encoders.Encode(job), TEncodeStatus::Stopped);
        QCOMPARE(chunks, 1);
    }
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden),
             loop == "mp3" ? QStringList{"in.wav"} : QStringList{});
}

void TestRipControllers::workerRunsStepsInOrderOnTheirThreads_data() {
    QTest::addColumn<int>("tracks");
    QTest::addColumn<int>("cancelDuring");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("all") << 3 << -1 << QStringList{"begin", "track 0", "track 1", "track 2", "end"};
    QTest::newRow("cancel during the second")
        << 4 << 1 << QStringList{"begin", "track 0", "track 1", "end"};
    QTest::newRow("no tracks") << 0 << -1 << QStringList{"begin", "end"};
    // A cancel (or a close) right after the start, before the first step
    // has run on the window's thread, is not lost.
    QTest::newRow("cancel before the start step")
        << 4 << -2 << QStringList{"begin", "track 0", "end"};
}

void TestRipControllers::workerRunsStepsInOrderOnTheirThreads() {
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
    if (cancelDuring == -2)
        worker.Cancel();
    QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), 10000);
    QCOMPARE(steps.Calls, calls);
    QCOMPARE(steps.WrongThread, QStringList());
    // A pause after every track processed, but none after a cancel.
    const int processed = int(calls.size()) - 2;
    const int paused = cancelDuring == -1 ? processed : processed - 1;
    QVERIFY(clock.elapsed() >= paused * TTrackProcesser::PauseMs - 20);
}

void TestRipControllers::tracksEncodedSideBySideEndAsOneByOne_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("files");
    // The first two lines share a name: the second track takes " (2)"
    // whichever of them is encoded first.
    QTest::newRow("mp3") << "Mp3" << QStringList{"a (2).mp3", "a.mp3", "c.mp3"};
    QTest::newRow("flac") << "Flac" << QStringList{"a (2).flac", "a.flac", "c.flac"};
    QTest::newRow("opus") << "Opus" << QStringList{"a (2).opus", "a.opus", "c.opus"};
    QTest::newRow("ogg") << "Ogg" << QStringList{"a (2).ogg", "a.ogg", "c.ogg"};
    QTest::newRow("wav") << "Wav" << QStringList{"a (2).wav", "a.wav", "c.wav"};
}

// The same image ripped with one and with two tracks encoded at once, with
// the real encoders: a long track before two short ones, so that with two
// the second is encoded before the first. The files, their names, the
// order in which the tracks are done and what the window is told of their
// encoding are those of the run that encodes one track at a time.
void TestRipControllers::tracksEncodedSideBySideEndAsOneByOne() {
    QFETCH(QString, format);
    QFETCH(QStringList, files);
    TTestHome home;
    const QString cue = WriteCdImage(home.path() + "disc", "disc", {{1500, 150, 300}});
    QVERIFY(!cue.isEmpty());
    struct TOutcome {
        QMap<QString, QByteArray> Files;
        QList<int> Completed;
        QStringList Told;
    };
    const auto rip = [&](int finishers) {
        TOutcome outcome;
        const QString out = home.path() + QStringLiteral("out%1/").arg(finishers);
        QDir().mkpath(out);
        TCdRipper ripper(MakeCdExtractor(cue.toStdString()));
        TRipTracks tracks;
        tracks.FillFromScan(1, 3, "Traccia");
        tracks.FillFromDisc(Disc({"One", "Two", "Three"}));
        // What the window shows, and what it is told, in order.
        class TView : public TRecordingView {
        public:
            std::atomic<int> Current{-1};
            void SetCurrentTrack(int index) override { Current = index; }
        } view;
        view.Checked = {true, true, true};
        std::mutex toldMutex;
        const auto tell = [&](const QString& what) {
            const std::lock_guard lock(toldMutex);
            outcome.Told << QStringLiteral("%1 %2").arg(what).arg(view.Current + 1);
        };
        TEncoderProgress progress;
        progress.FileBegins = [&] { tell("begins"); };
        progress.FileEnds = [&] { tell("ends"); };
        TRipEncoderSet set(progress);
        set.Configure(RipFormatOf(format), WindowFormatTexts());
        const QStringList outputList{out + "a." + format, out + "a." + format, out + "c." + format};
        TRecordingDialogsScope dialogs;
        TRipRun run(view, tracks, outputList, ripper, set.Encoders(), format, true);
        run.Overlap = true;
        run.Finishers = finishers;
        run.AfterTrack = [&](int index, const QString&, long) {
            tell(QString("done %1 at").arg(index + 1));
        };
        run.BeginRun();
        for (int i = 0; i < run.TrackCount(); ++i)
            run.ProcessTrack(i);
        run.FinishRun(false);
        run.EndRun();
        outcome.Completed = run.CompletedTracks();
        for (const QString& name : QDir(out).entryList(QDir::Files | QDir::Hidden)) {
            QFile f(out + name);
            if (f.open(QIODevice::ReadOnly))
                outcome.Files[name] =
                    format == "Opus" ? WithoutOggSerials(f.readAll()) : f.readAll();
        }
        if (!dialogs->Calls().isEmpty())
            outcome.Told << "dialogs";
        return outcome;
    };
    const TOutcome one = rip(1);
    QCOMPARE(one.Files.keys(), files);
    QCOMPARE(one.Completed, (QList<int>{1, 2, 3}));
    const TOutcome two = rip(2);
    QCOMPARE(two.Files.keys(), files);
    for (const QString& name : files)
        QVERIFY2(two.Files[name] == one.Files[name], qPrintable(name));
    QCOMPARE(two.Completed, one.Completed);
    QCOMPARE(two.Told, one.Told);
}

// The cancel comes on the window's thread while a finishing thread waits for
// the window to show the next track's turn and the extraction, woken by that
// same finishing, hands over its track: the stop returns and the run ends,
// with nothing put in place after it. A run that froze ends the test
// program (a watchdog), as waiting on would never end.
void TestRipControllers::stopWhileTheWindowShowsAFinishedTrack() {
    TTestHome home;
    const QString cue = WriteCdImage(home.path() + "disc", "disc", {{75, 75, 75, 75}});
    QVERIFY(!cue.isEmpty());
    const QString out = home.path() + "out/";
    QDir().mkpath(out);
    TCdRipper ripper(MakeCdExtractor(cue.toStdString()));
    TRipTracks tracks;
    tracks.FillFromScan(1, 4, "Traccia");
    tracks.FillFromDisc(Disc({"One", "Two", "Three", "Four"}));
    const QStringList outputList{out + "1.flac", out + "2.flac", out + "3.flac", out + "4.flac"};
    // The first track's encoding waits until the extraction has gone on
    // to the last; the third's until the stop.
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool firstMayEnd = false;
    bool stopped = false;
    const auto waitFor = [&](const bool& flag) {
        std::unique_lock lock(gateMutex);
        return gateChanged.wait_for(lock, std::chrono::seconds(30), [&] { return flag; });
    };
    const auto open = [&](bool& flag) {
        {
            const std::lock_guard lock(gateMutex);
            flag = true;
        }
        gateChanged.notify_all();
    };
    TRipEncoders encoders;
    encoders.Encode = [&](TEncodeJob job) {
        if (job.Tags.Title == "One")
            waitFor(firstMayEnd);
        else if (job.Tags.Title == "Three")
            waitFor(stopped);
        {
            const std::lock_guard lock(gateMutex);
            if (stopped)
                return TEncodeStatus::Stopped;
        }
        QFile f(job.TargetFile);
        return f.open(QIODevice::WriteOnly) && f.write(QByteArray(100, 'F')) == 100
                   ? TEncodeStatus::Done
                   : TEncodeStatus::Stopped;
    };
    encoders.Stop = [&] { open(stopped); };
    encoders.Another = [encoders](TEncoderProgress) {
        TRipEncoders own = encoders;
        own.Another = nullptr;
        return own;
    };
    class TView : public TRecordingView {
    public:
        std::function<void(int)> OnTrack;
        void SetCurrentTrack(int index) override {
            if (OnTrack)
                OnTrack(index);
        }
    } view;
    view.Checked = {true, true, true, true};
    TRecordingDialogsScope dialogs;
    QObject window;
    TRipRun run(view, tracks, outputList, ripper, encoders, "Flac", true);
    run.Overlap = true;
    run.Finishers = 2;
    TTrackProcesser worker(run, &window);
    run.WindowCall = [&worker](const std::function<void()>& piece) {
        return worker.OnWindowThread(piece);
    };
    run.BeforeExtract = [&](const TRipToc&, int index) {
        if (index == 3)
            open(firstMayEnd);
    };
    bool cancelled = false;
    view.OnTrack = [&](int index) {
        // The second track's turn, once the first is finished.
        if (index != 1 || cancelled)
            return;
        cancelled = true;
        // Lets the extraction, woken by the first track's finishing, reach
        // its hand-over of the last track.
        QThread::msleep(300);
        run.Stop();
        worker.Cancel();
    };
    // A frozen run cannot be waited for: the program ends with its cause.
    std::mutex watchMutex;
    std::condition_variable watchChanged;
    bool ended = false;
    std::thread watchdog([&] {
        std::unique_lock lock(watchMutex);
        if (!watchChanged.wait_for(lock, std::chrono::seconds(60), [&] { return ended; }))
            qFatal("The ripper's run froze on its stop");
    });
    worker.start();
    const bool finished = QTest::qWaitFor([&] { return worker.isFinished(); }, 50000);
    {
        const std::lock_guard lock(watchMutex);
        ended = true;
    }
    watchChanged.notify_all();
    watchdog.join();
    QVERIFY(finished);
    QVERIFY(cancelled);
    QVERIFY(run.Stopped());
    // Only the first track was done; the others' files are gone.
    QCOMPARE(run.CompletedTracks(), QList<int>{1});
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"1.flac"});
    QVERIFY(dialogs->Calls().isEmpty());
}

void TestRipControllers::rewriteThroughCopy() {
    // The album's gains are added to files already in place: a reader sees
    // the old file or the new, and a failed edit leaves the old one.
    QTemporaryDir dir;
    const QString path = dir.filePath("1. One.flac");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(3 << 20, 'a')) == 3 << 20);
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const auto files = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };
    QString copyName;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, RewriteThroughCopy(path, [&](const QString& copy) {
                                 copyName = copy;
                                 QCOMPARE(QFileInfo(copy).size(), 3 << 20);
                                 throw std::runtime_error("tag refused");
                             }));
    QCOMPARE(files(), QStringList{"1. One.flac"});
    RewriteThroughCopy(path, [](const QString& copy) {
        QFile c(copy);
        QVERIFY(c.open(QIODevice::ReadWrite) && c.seek(5) && c.write("bb") == 2);
    });
    QCOMPARE(files(), QStringList{"1. One.flac"});
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray now = f.readAll();
    QCOMPARE(now.size(), 3 << 20);
    QCOMPARE(now.left(8), QByteArray("aaaaabba"));
    QVERIFY_THROWS_EXCEPTION(EWriteError,
                             RewriteThroughCopy(dir.filePath("gone.flac"), [](const QString&) {}));
}

void TestRipControllers::coverSavedBesideTheTracks() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
    TRipCover cover;
    // No release id: the run has no cover, at once.
    cover.Start(QString());
    QVERIFY(cover.Ended());
    QVERIFY(cover.WaitForImage({}).Data.isEmpty());
    QVERIFY(cover.Reason().isEmpty());
    QCOMPARE(cover.SaveInto({dir.filePath("a")}, TReplace::Allowed), QStringList());
    QCOMPARE(QDir(dir.filePath("a")).entryList(QDir::Files), QStringList());
    // An id that is no MusicBrainz id: no cover, with the reason.
    cover.Start("not-an-id");
    QVERIFY(cover.Ended());
    QVERIFY(!cover.Reason().isEmpty());
}

QTEST_MAIN(TestRipControllers)
#include "test_ripcontrollers.moc"
