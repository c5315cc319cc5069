// The playback rules of the main window on the real engine (libmpv without
// sound or picture), on short clips the tests write, and the texts the
// window shows.
#include "app/playercontroller.h"
#include "common/appfakes.h"
#include "common/mediagen.h"
#include "common/soundserver.h"
#include "media/mp3tag.h"
#include "playback/gaplessengine.h"
#include "playback/mmcplayer.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What the controller showed, as the window would show it.
class TRecordingView : public IPlayerView {
public:
    QString title;
    // time and duration start at NoTimeText, the text the controller puts back when nothing plays,
    // so a check against NoTimeText holds before any call as well as after a stop.
    QString time = QLatin1String(NoTimeText);
    QString duration = QLatin1String(NoTimeText);
    QString trayHint;
    // bars is kept within 0..100 by SetPositionBars, and PositionBar hands that value back to the
    // controller.
    int bars = 0;
    // The whole last TTrackInfo is kept; TagArtistText and TagTitleText read its Artist and Title
    // back out of it.
    TTrackInfo info;
    bool paused = false;
    // videoShown and videoClosed count calls and ignore the bool argument;
    // trackPlaysToItsEndAndTheNextStarts expects two closes once two tracks have started.
    int videoShown = 0;
    int videoClosed = 0;

    void ShowTitle(const QString& name) override { title = name; }
    void SetTimeText(const QString& text) override { time = text; }
    void SetDurationText(const QString& text) override { duration = text; }
    QString DurationText() const override { return duration; }
    // Example: a percent of 120 is stored as 100, and -5 as 0.
    void SetPositionBars(int percent) override { bars = std::clamp(percent, 0, 100); }
    int PositionBar() const override { return bars; }
    void ShowTrackInfo(const TTrackInfo& shown) override { info = shown; }
    QString TagArtistText() const override { return info.Artist; }
    QString TagTitleText() const override { return info.Title; }
    void SetTrayHint(const QString& hint) override { trayHint = hint; }
    void ShowPaused(bool state) override { paused = state; }
    void ShowVideoWindow(bool) override { ++videoShown; }
    void CloseVideoWindow(bool) override { ++videoClosed; }
    void RefreshPlaylistWindow() override {}
};

// A controller with the default engine bound to it.
struct TPlayer {
    // view is declared before controller so it is built first: members are initialised in
    // declaration order, and the controller is given a reference to it.
    TRecordingView view;
    TPlayerController controller{view};
    // Each TPlayer binds a TMMCPlayer of its own, passing it the controller's NotifyHandler; the
    // tests that wait for the next track rely on that bound engine.
    TPlayer() {
        controller.SetEngine(
            std::make_unique<TMMCPlayer>(nullptr, nullptr, controller.NotifyHandler()));
    }
    // engine() dereferences Engine() with no check; it assumes an engine is bound, which the
    // constructor ensures.
    TBasePlayer& engine() { return *controller.Engine(); }
    TMPMode mode() { return engine().GetMode(); }
};

// Serves events until the condition holds or the time is up.
} // namespace

// QTest runs each private slot in turn; initTestCase writes the clips once into m_dir, and every
// later slot reads them.
class TestPlayerController : public QObject {
    Q_OBJECT

private:
    // QTemporaryDir removes the folder and its files when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_short1, m_short2; // 0.4 s each
    QString m_twoSeconds;
    QString m_long;             // 4 minutes, MP3
    // m_bad exists and carries a media suffix, but holds text, so it is found yet cannot be
    // played, unlike a missing path.
    QString m_bad;              // text under a media name

    // At only joins a name to the temporary folder; the file need not exist, as with missing.wav.
    QString At(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() {
        // The engine options must be set before any TPlayer creates an engine, so that no sound
        // device or window is used.
        qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null");
        QVERIFY(m_dir.isValid());
        m_short1 = At(QStringLiteral("first.wav"));
        m_short2 = At(QStringLiteral("second.wav"));
        m_long = At(QStringLiteral("long.mp3"));
        m_bad = At(QStringLiteral("broken.wav"));
        QVERIFY(WriteSineWav(m_short1, 0.4, 8000, 1));
        QVERIFY(WriteSineWav(m_short2, 0.4, 8000, 1));
        m_twoSeconds = At(QStringLiteral("two.wav"));
        QVERIFY(WriteSineWav(m_twoSeconds, 2.0, 8000, 1));
        QVERIFY(WriteSineMp3(m_long, 240.0, 8));
        QFile bad(m_bad);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The file is left holding one line of text and no sound.
        bad.write("this is no sound at all\n");
    }

    void formatDuration_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // 3725000 ms is 3725 s, which is 1 h 2 min 5 s: the hours stay unpadded, while minutes and
        // seconds take two digits each.
        QTest::newRow("1 h 2 min 5 s") << qint64(3725000) << "1.02.05";
        QTest::newRow("59 s") << qint64(59000) << "0.00.59";
        QTest::newRow("zero") << qint64(0) << "0.00.00";
        // 61999 ms is 61.999 s; the fraction is dropped, not rounded, which gives 0.01.01.
        QTest::newRow("fraction cut off") << qint64(61999) << "0.01.01";
        // Hours do not wrap at 24 and grow past two digits: 61 h gives 61.00.00.
        QTest::newRow("over 60 hours") << qint64(61) * 3600000 << "61.00.00";
    }
    void formatDuration() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(FormatDuration(ms), text);
    }

    void volumeItemForBar_data() {
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("item");
        // The rows set the boundaries side by side: 91 gives 100% but 90 gives 80%, and 11 gives
        // 20% but 10 gives 0%.
        QTest::newRow("91") << 91 << "100%";
        QTest::newRow("90") << 90 << "80%";
        QTest::newRow("71") << 71 << "80%";
        QTest::newRow("51") << 51 << "60%";
        QTest::newRow("31") << 31 << "40%";
        QTest::newRow("11") << 11 << "20%";
        QTest::newRow("10") << 10 << "0%";
        QTest::newRow("0") << 0 << "0%";
    }
    void volumeItemForBar() {
        QFETCH(int, bar);
        QFETCH(QString, item);
        QCOMPARE(VolumeItemCaptionFor(bar), item);
        // The caption must also read back as its number: chopped(1) drops the "%", so "80%" must
        // give 80.
        QCOMPARE(VolumeOfItemCaption(item), item.chopped(1).toInt());
    }

    void displayName_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title"); // tag title written first; empty for none
        QTest::addColumn<bool>("fileNames");
        QTest::addColumn<QString>("shown");
        // The tag title is trimmed: "  Song  " is shown as "Song".
        QTest::newRow("mp3 title, trimmed") << "tagged.mp3"
                                            << "  Song  " << false << "Song";
        QTest::newRow("file names asked") << "tagged2.mp3"
                                          << "Song" << true << "tagged2.mp3";
        QTest::newRow("mp3 without title") << "untitled.mp3"
                                           << "" << false << "untitled.mp3";
        QTest::newRow("wav") << "plain.wav"
                             << "" << false << "plain.wav";
        // A path that does not exist falls back to its file name, with no error.
        QTest::newRow("missing file") << "gone.mp3"
                                      << "" << false << "gone.mp3";
    }
    void displayName() {
        QFETCH(QString, file);
        QFETCH(QString, title);
        QFETCH(bool, fileNames);
        QFETCH(QString, shown);
        const QString path = At(QStringLiteral("names/") + file);
        // mkpath also succeeds when the folder already exists, as it does from the second row on.
        QDir().mkpath(At(QStringLiteral("names")));
        // "gone" rows write nothing, so DisplayNameOf gets a path that does not exist.
        if (!file.startsWith(QLatin1String("gone"))) {
            // MP3 rows copy the long MP3 and the others the short WAV, so the tag writer works on
            // a real file.
            QVERIFY(QFile::copy(file.endsWith(QLatin1String(".mp3")) ? m_long : m_short1, path));
            // An empty title writes no tag, so that MP3 has no title to show.
            if (!title.isEmpty()) {
                Tmp3Tag tag;
                tag.SetTitle(title.toStdString());
                tag.SaveToFile(QFile::encodeName(path).toStdString());
            }
        }
        QCOMPARE(DisplayNameOf(path, fileNames), shown);
    }

    void trayHint_data() {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hint");
        QTest::newRow("both") << "Artist"
                              << "Title"
                              << "Artist - Title (0.03.00)";
        // The hint joins the texts as given, so outer spaces stay: " Artist - Title  (0.03.00)".
        QTest::newRow("kept untrimmed") << " Artist"
                                        << "Title "
                                        << " Artist - Title  (0.03.00)";
        // Without an artist, or with a title of only spaces, the hint falls back to the file name
        // followed by the duration.
        QTest::newRow("no artist") << ""
                                   << "Title"
                                   << "song.mp3 (0.03.00)";
        QTest::newRow("blank title") << "Artist"
                                     << "   "
                                     << "song.mp3 (0.03.00)";
    }
    void trayHint() {
        QFETCH(QString, artist);
        QFETCH(QString, title);
        QFETCH(QString, hint);
        QCOMPARE(TrayHintText(artist, title, QStringLiteral("song.mp3"), QStringLiteral("0.03.00")),
                 hint);
        // BalloonText joins even empty artist and title with " - ", which gives " -  (0.03.00)".
        QCOMPARE(BalloonText(QString(), QString(), QStringLiteral("0.03.00")),
                 QStringLiteral(" -  (0.03.00)"));
    }

    void trackPlaysToItsEndAndTheNextStarts() {
        TPlayer p;
        p.controller.RepeatMode = false;
        p.controller.Playlist.Entries = {m_short1, m_long};
        int changes = 0;
        // StateChanged counts the notices: one for the start, one for each later track.
        p.controller.StateChanged = [&changes] { ++changes; };
        p.controller.PlayFromCurrent();
        QCOMPARE(changes, 1);
        QCOMPARE(p.controller.Playlist.CurrentIndex, 0u);
        QCOMPARE(p.view.title, QStringLiteral("first.wav"));
        // The first clip lasts 0.4 s, so the move to entry 1 happens with no click; WaitFor keeps
        // serving events until then.
        QVERIFY(WaitFor([&] { return p.controller.Playlist.CurrentIndex == 1; }));
        QCOMPARE(p.mode(), TMPMode::Playing);
        QCOMPARE(p.engine().GetFileName(), m_long);
        QCOMPARE(p.view.title, QStringLiteral("long.mp3"));
        // The 240 s MP3 formats as 0.04.00.
        QCOMPARE(p.view.duration, QStringLiteral("0.04.00"));
        // The copied MP3 has no tags, so the hint falls back to the file name.
        QCOMPARE(p.view.trayHint, QStringLiteral("long.mp3 (0.04.00)"));
        QCOMPARE(p.view.videoClosed, 2);
        QCOMPARE(p.controller.PlayingEntry(), 1);
        // The media controls heard of the second track.
        QCOMPARE(changes, 2);
    }

    // What follows a track that plays to its end when the entry after it is
    // missing, when the list changed while it played, and when it is the
    // only entry and repeats.
    void entryAfterTheEnd_data() {
        // s1, s2, s2s (2 s), long, missing, bad; gone: there when the first
        // starts (and lined up to follow it), deleted straight after
        QTest::addColumn<QStringList>("entries");
        // edited replaces the list after the first entry starts, and the timer call then looks at
        // it.
        QTest::addColumn<QStringList>("edited");  // the list once the first plays; empty: kept
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<uint>("index"); // the entry that then plays
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("failed");
        // The missing entry is reached and tried, marked in Failures, and passed over to index 2.
        QTest::newRow("missing next is tried, marked and passed")
            << QStringList{"s1", "missing", "long"} << QStringList{} << false << 2u << "long"
            << QStringList{"missing"};
        QTest::newRow("unreadable next is tried, marked and passed")
            << QStringList{"s1", "bad", "long"} << QStringList{} << false << 2u << "long"
            << QStringList{"bad"};
        // gone is lined up behind the 2 s clip and deleted while it plays, so its failure only
        // shows at the join.
        QTest::newRow("lined-up next deleted before the join")
            << QStringList{"s2s", "gone", "long"} << QStringList{} << false << 2u << "long"
            << QStringList{"gone"};
        // With repeat on, the deleted last entry is passed over and the list wraps to the first.
        QTest::newRow("lined-up last deleted, repeating")
            << QStringList{"s2s", "gone"} << QStringList{} << true << 0u << "s2s"
            << QStringList{"gone"};
        // After the replacement, the once-a-second look makes long the entry that follows.
        QTest::newRow("next replaced while playing")
            << QStringList{"s1", "s2"} << QStringList{"s1", "long"} << false << 1u << "long"
            << QStringList{};
        // Once the next entry is removed, s1 is the only entry, and with repeat on it plays again.
        QTest::newRow("next removed while playing")
            << QStringList{"s1", "long"} << QStringList{"s1"} << true << 0u << "s1"
            << QStringList{};
        QTest::newRow("only entry repeats")
            << QStringList{"s1"} << QStringList{} << true << 0u << "s1" << QStringList{};
    }
    void entryAfterTheEnd() {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, edited);
        QFETCH(bool, repeat);
        QFETCH(uint, index);
        QFETCH(QString, file);
        QFETCH(QStringList, failed);
        // Every short name maps to a path in m_dir; missing.wav is never written.
        const QMap<QString, QString> paths{{"s1", m_short1},
                                           {"s2", m_short2},
                                           {"long", m_long},
                                           {"missing", At(QStringLiteral("missing.wav"))},
                                           {"bad", m_bad},
                                           {"s2s", m_twoSeconds},
                                           {"gone", At(QStringLiteral("gone.wav"))}};
        // An earlier row deleted gone.wav, so it is written again; it is removed first because
        // QFile::copy does not overwrite an existing file.
        if (entries.contains(QStringLiteral("gone"))) {
            QFile::remove(paths.value("gone"));
            QVERIFY(QFile::copy(m_short2, paths.value("gone")));
        }
        const auto pathsOf = [&](const QStringList& names) {
            QStringList out;
            for (const QString& name : names)
                out << paths.value(name);
            return out;
        };
        TPlayer p;
        p.controller.RepeatMode = repeat;
        p.controller.Playlist.Entries = pathsOf(entries);
        int changes = 0;
        p.controller.StateChanged = [&changes] { ++changes; };
        p.controller.PlayFromCurrent();
        // The first entry of every row can be played, so the engine always holds it here.
        QCOMPARE(p.engine().GetFileName(), paths.value(entries.first()));
        if (entries.contains(QStringLiteral("gone"))) {
            // Lined up to follow the first, then gone from the disc.
            auto* gapless = dynamic_cast<IGaplessEngine*>(&p.engine());
            QVERIFY(gapless);
            // The 2 s first clip leaves time for this call before the track ends.
            p.controller.PlayerTimerTimer(); // lines up what follows, if not done yet
            QCOMPARE(gapless->QueuedFile(), paths.value("gone"));
            // The file is deleted only after it is queued, so the join, not the lining up, meets
            // the missing file.
            QVERIFY(QFile::remove(paths.value("gone")));
        }
        if (!edited.isEmpty()) {
            p.controller.Playlist.Entries = pathsOf(edited);
            p.controller.PlayerTimerTimer(); // the once-a-second look at the list
        }
        // Started again (repeat) or moved on: the media controls heard of it.
        QVERIFY(WaitFor([&] { return changes >= 2 && p.controller.PlayingEntry() == int(index); }));
        QCOMPARE(p.controller.Playlist.CurrentIndex, index);
        QCOMPARE(p.engine().GetFileName(), paths.value(file));
        QCOMPARE(p.mode(), TMPMode::Playing);
        // Every path in the map is checked, so Failures must mark exactly the names listed in
        // failed and none of the others.
        for (const QString& name : paths.keys())
            QCOMPARE(p.controller.Failures.Failed(paths.value(name)), failed.contains(name));
    }

    // Entries that follow each other join without silence: what a sound
    // server (keeping time like a sound card) received from the engine holds
    // both tones whole and no silent run longer than 2 ms from the first
    // tone's start to the second's end.
    void consecutiveEntriesJoinWithoutSilence() {
        TSoundServer server;
        // Without a usable sound server the test is skipped, not failed.
        if (!server.Why().isEmpty())
            QSKIP(qPrintable(server.Why()));
        const QString first = At(QStringLiteral("join1.wav"));
        const QString second = At(QStringLiteral("join2.wav"));
        QVERIFY(WriteSineWav(first, 0.5, kCaptureRate, 2));
        QVERIFY(WriteSineWav(second, 0.5, kCaptureRate, 2));
        // PULSE_SERVER is read before server.Use() so that the guard can put it back.
        const QByteArray pulse = qgetenv("PULSE_SERVER");
        server.Use();
        qputenv("LORIMEL_MPV_OPTIONS", "ao=pulse,vo=null");
        // The guard restores both variables when the function returns, including on an early
        // return from a failed QVERIFY.
        const auto restore = qScopeGuard([pulse] {
            qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null");
            qputenv("PULSE_SERVER", pulse);
        });
        QVERIFY(server.StartRecording());
        {
            TPlayer p;
            p.controller.RepeatMode = false;
            p.controller.Playlist.Entries = {first, second};
            p.controller.PlayFromCurrent();
            // The wait ends once entry 1 is current and the engine is no longer active, that is,
            // when the second tone has ended.
            QVERIFY(WaitFor([&] {
                return p.controller.Playlist.CurrentIndex == 1 && !p.controller.EngineActive();
            }));
            QCOMPARE(p.engine().GetFileName(), second);
            QCOMPARE(p.view.title, QStringLiteral("join2.wav"));
            // The engine stays while the server plays out what it holds.
            server.StopRecording();
        }
        const std::vector<std::int16_t> samples = ReadCapture(server.RecordingPath());
        const TSoundSpan span = SoundSpan(samples);
        // played counts frames from the first sound to the last; two 0.5 s tones make one second's
        // worth, and at least 95% of it must be there.
        const std::int64_t played = span.end - span.first;
        QVERIFY2(played >= kCaptureRate * 95 / 100, qPrintable(QString::number(played)));
        // The limit kCaptureRate * 2 / 1000 is 2 ms of frames; a rate of 44100, for instance,
        // would allow 88 frames.
        const std::int64_t silence = LongestSilentRun(samples, span.first, span.end);
        QVERIFY2(silence <= kCaptureRate * 2 / 1000,
                 qPrintable(QStringLiteral("%1 silent frames").arg(silence)));
    }

    void playLoopSkipsUnplayableEntries() {
        TPlayer p;
        const QString missing = At(QStringLiteral("missing.wav"));
        // Starting at 0, the loop passes the missing entry and the unreadable one, and stops at
        // index 2.
        p.controller.Playlist.Entries = {missing, m_bad, m_long, missing};
        p.controller.PlayFromCurrent();
        QCOMPARE(p.controller.Playlist.CurrentIndex, 2u);
        QCOMPARE(p.mode(), TMPMode::Playing);
        QCOMPARE(p.engine().GetFileName(), m_long);
    }

    void playLoopGivesUpAfterOnePass() {
        TPlayer p;
        const QString missing = At(QStringLiteral("missing.wav"));
        // Every entry fails: from 1 it tries 2, then 0, and stops back at 1.
        p.controller.Playlist.Entries = {missing, m_bad, missing};
        p.controller.Playlist.CurrentIndex = 1;
        p.controller.PlayFromCurrent();
        // Each entry was tried once: the index went round to where it began.
        QCOMPARE(p.controller.Playlist.CurrentIndex, 1u);
        QVERIFY(!p.controller.EngineActive());
        // Out of range or empty: nothing is tried, nothing is shown.
        p.view.title.clear();
        // Index 7 lies past the three entries.
        p.controller.Playlist.CurrentIndex = 7;
        p.controller.PlayFromCurrent();
        QCOMPARE(p.controller.Playlist.CurrentIndex, 7u);
        QVERIFY(p.view.title.isEmpty());
    }

    void repeatOffStopsAfterTheLastEntry() {
        TPlayer p;
        p.controller.RepeatMode = false;
        p.controller.Playlist.Entries = {m_short2, m_short1};
        p.controller.Playlist.CurrentIndex = 1;
        p.controller.PlayFromCurrent();
        QCOMPARE(p.engine().GetFileName(), m_short1);
        QVERIFY(WaitFor([&] { return !p.controller.EngineActive(); }));
        // The wait gives a late end notification time to arrive and move the index.
        QTest::qWait(100); // an end notification would have been served by now
        QCOMPARE(p.controller.Playlist.CurrentIndex, 1u);
        QVERIFY(!p.controller.EngineActive());
        // The view is set to other values first, so the timer call has to put them back.
        p.view.time = QStringLiteral("0.00.01");
        p.view.bars = 40;
        p.controller.PlayerTimerTimer();
        QCOMPARE(p.view.time, QLatin1String(NoTimeText));
        QCOMPARE(p.view.bars, 0);
        QCOMPARE(p.controller.LastTimerPosition, 0);
    }

    void repeatOnWrapsToTheFirstEntry() {
        TPlayer p;
        p.controller.RepeatMode = true;
        p.controller.Playlist.Entries = {m_long, m_short1};
        p.controller.Playlist.CurrentIndex = 1;
        p.controller.PlayFromCurrent();
        // Entry 1 is last and short, so with repeat on the index wraps to 0.
        QVERIFY(WaitFor([&] { return p.controller.Playlist.CurrentIndex == 0; }));
        QCOMPARE(p.engine().GetFileName(), m_long);
        QCOMPARE(p.mode(), TMPMode::Playing);
    }

    void seekingAndTheTimer() {
        TPlayer p;
        p.controller.Playlist.Entries = {m_long};
        p.controller.PlayFromCurrent();
        QCOMPARE(p.mode(), TMPMode::Playing);
        // Right after the start, the time reads 0.00.0x and the bar position is 0.
        p.controller.PlayerTimerTimer();
        QVERIFY(p.view.time.startsWith(QLatin1String("0.00.0")));
        QCOMPARE(p.controller.LastTimerPosition, 0);

        // A click that leaves the bar where the timer put it does not seek.
        p.controller.PosizioneScroll(0);
        // The position stays under 60 s, so no seek was made.
        QVERIFY(p.engine().GetPosition() < 60000);

        // 50 percent of the 240 s track is 120 s, so the position is expected between 120000 and
        // 130000 ms.
        p.controller.PosizioneScroll(50);
        // libmpv reports the new place once it has carried the seek out.
        std::int32_t position = 0;
        QVERIFY2(WaitFor([&] {
                     position = p.engine().GetPosition();
                     return position >= 120000 && position < 130000;
                 }),
                 qPrintable(QString::number(position)));
        p.controller.PlayerTimerTimer();
        // 120 s formats as 0.02.xx.
        QVERIFY2(p.view.time.startsWith(QLatin1String("0.02.")), qPrintable(p.view.time));
        QCOMPARE(p.view.bars, 50);
        QCOMPARE(p.controller.LastTimerPosition, 50);
    }

    void pauseAndResume() {
        TPlayer p;
        p.controller.Playlist.Entries = {m_long};
        // Nothing open: the toggle stays off.
        p.controller.PauseClick();
        QVERIFY(!p.controller.Paused);
        QVERIFY(!p.view.paused);

        p.controller.PlayFromCurrent();
        p.controller.PauseClick();
        QVERIFY(p.controller.Paused);
        QVERIFY(p.view.paused);
        QCOMPARE(p.mode(), TMPMode::Paused);
        // The timer still shows a paused track.
        p.controller.PlayerTimerTimer();
        QVERIFY(p.view.time != QLatin1String(NoTimeText));
        p.controller.PauseClick();
        QVERIFY(!p.controller.Paused);
        QCOMPARE(p.mode(), TMPMode::Playing);

        // Moving the position bar resumes a paused track, and the toggle
        // follows: the next press pauses again.
        p.controller.PauseClick();
        QCOMPARE(p.mode(), TMPMode::Paused);
        // Moving the bar resumes a paused track and clears Paused.
        p.controller.PosizioneScroll(50);
        QCOMPARE(p.mode(), TMPMode::Playing);
        QVERIFY(!p.controller.Paused);
        QVERIFY(!p.view.paused);
        p.controller.PauseClick();
        QCOMPARE(p.mode(), TMPMode::Paused);

        // A new start clears the toggle.
        p.controller.PlayFromCurrent();
        QVERIFY(!p.controller.Paused);
        QVERIFY(!p.view.paused);
    }

    void stopEndsTheTrackWithoutGoingOn() {
        TPlayer p;
        p.controller.RepeatMode = true;
        p.controller.Playlist.Entries = {m_long, m_short1};
        p.controller.PlayFromCurrent();
        // With repeat on and two entries, the stop still keeps the index at 0: after 100 ms
        // nothing has moved on.
        p.controller.StopClick();
        QVERIFY(p.controller.StopRequested);
        QVERIFY(!p.controller.EngineActive());
        QTest::qWait(100);
        QCOMPARE(p.controller.Playlist.CurrentIndex, 0u);
    }

    void nextPreviousAndShuffleSource() {
        TPlayer p;
        p.controller.Playlist.Entries = {m_long, m_bad, m_short1, m_long};
        // Starting from index 0, entry 1 is the unreadable file, so entry 2 plays.
        p.controller.NextClick(); // 1 cannot be played: 2 plays
        QCOMPARE(p.controller.Playlist.CurrentIndex, 2u);
        // Entry 1 fails, and the loop then steps forward to 2, not back to 0.
        p.controller.PrevClick(); // 1 fails, the loop steps forward to 2 again
        QCOMPARE(p.controller.Playlist.CurrentIndex, 2u);
        p.controller.Playlist.CurrentIndex = 0;
        // Going back from 0 wraps to the last entry, 3.
        p.controller.PrevClick();
        QCOMPARE(p.controller.Playlist.CurrentIndex, 3u);

        int draws = 0;
        p.controller.ShuffleMode = true;
        // With four entries the stub returns 3; a shuffled Next adds it to the index and a
        // shuffled Prev subtracts it.
        p.controller.Random = [&draws](int n) {
            ++draws;
            return n - 1;
        };
        p.controller.Playlist.CurrentIndex = 0;
        p.controller.NextClick(); // 0 + 3
        QCOMPARE(p.controller.Playlist.CurrentIndex, 3u);
        QCOMPARE(draws, 1);
        p.controller.PrevClick(); // 3 - 3
        QCOMPARE(p.controller.Playlist.CurrentIndex, 0u);
        QCOMPARE(p.mode(), TMPMode::Playing);
    }

    void trackMenuChoice() {
        TPlayer p;
        p.controller.Playlist.Entries = {m_long, m_short1};
        p.controller.PlayFromCurrent();
        // Choosing the entry that is playing toggles pause instead of restarting it.
        p.controller.PlaylistPopupSelect(0); // the current one: pause
        QVERIFY(p.controller.Paused);
        p.controller.PlaylistPopupSelect(2); // 2 mod 2 is the current one again: resume
        QVERIFY(!p.controller.Paused);
        QCOMPARE(p.mode(), TMPMode::Playing);
        p.controller.PlaylistPopupSelect(1);
        QCOMPARE(p.controller.Playlist.CurrentIndex, 1u);
        QCOMPARE(p.engine().GetFileName(), m_short1);
        // After the list is emptied, the choice does nothing and the index stays 1.
        p.controller.Playlist.Entries.clear(); // emptied since the menu opened
        p.controller.PlaylistPopupSelect(0);
        QCOMPARE(p.controller.Playlist.CurrentIndex, 1u);
    }

    void replacedEngineIsReleased() {
        TPlayer p;
        p.controller.Playlist.Entries = {m_long};
        p.controller.PlayFromCurrent();
        QCOMPARE(p.mode(), TMPMode::Playing);
        // The new engine starts out NotReady; the next PlayFromCurrent plays on it.
        p.controller.SetEngine(
            std::make_unique<TMMCPlayer>(nullptr, nullptr, p.controller.NotifyHandler()));
        QCOMPARE(p.mode(), TMPMode::NotReady);
        p.controller.PlayFromCurrent();
        QCOMPARE(p.mode(), TMPMode::Playing);
    }
};

// QTEST_MAIN builds the application object and runs every private slot in order.
QTEST_MAIN(TestPlayerController)
#include "test_playercontroller.moc"
