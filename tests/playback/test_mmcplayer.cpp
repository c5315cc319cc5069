// The default engine on the real libmpv (no sound, no picture), on files
// the tests write: a WAV, MP3s, a raw-video AVI and, through ffmpeg, H.264
// videos and an MP3 with a cover picture.
#include "common/mediagen.h"
#include "common/pcmcapture.h"
#include "common/testhome.h"
#include "media/runtool.h"
#include "playback/mmcplayer.h"
#include "support/inifile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <functional>
#include <memory>

#include <sys/stat.h>

#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

namespace {

constexpr int kEndTimeoutMs = 15000;
constexpr int kSeekTimeoutMs = 10000;

// Records every end-of-media call and what the engine said at that moment.
struct TNotifyLog {
    TBasePlayer* player = nullptr;
    int calls = 0;
    bool onUiThread = true;
    bool positionWasLength = true;
    std::function<void()> then; // what the handler does next, as the main window would

    static void Record(void* context) {
        auto* log = static_cast<TNotifyLog*>(context);
        ++log->calls;
        log->onUiThread = log->onUiThread && QThread::currentThread() == qApp->thread();
        if (log->player)
            log->positionWasLength =
                log->positionWasLength && log->player->GetPosition() == log->player->GetLength();
        if (log->then)
            log->then();
    }
    TPlayerNotify Handler() { return {&TNotifyLog::Record, this}; }
};

// An engine wired to its own log.
struct TEngine {
    TNotifyLog log;
    std::unique_ptr<TMMCPlayer> player;
    TEngine() : player(std::make_unique<TMMCPlayer>(nullptr, nullptr, log.Handler())) {
        log.player = player.get();
    }
};

// Open that must succeed; reports libmpv's text otherwise.
#define OPEN_OK(engine, path)                                                                      \
    do {                                                                                           \
        const std::optional<TMMFileInfo> opened_ = (engine).player->Open(path);                    \
        QVERIFY(opened_.has_value());                                                              \
        QVERIFY2(opened_->Opened, qPrintable(opened_->ErrorMessage));                              \
    } while (false)

} // namespace

class TestMMCPlayer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_wav;     // 1 s
    QString m_mp3;     // 1.5 s
    QString m_longMp3; // 4 minutes, 8 kbit/s
    QString m_avi;     // 64 x 48, 1 s
    QString m_mp4;     // H.264, 160 x 120, 1 s, with sound
    QString m_mkv;     // H.264, 160 x 120, 1 s
    QString m_cover;   // 1 s MP3 with a cover picture

    enum TFixture { Wav, Avi, Mp4, Mkv, Cover };
    QString Fixture(TFixture which) const {
        switch (which) {
        case Wav:
            return m_wav;
        case Avi:
            return m_avi;
        case Mp4:
            return m_mp4;
        case Mkv:
            return m_mkv;
        case Cover:
            break;
        }
        return m_cover;
    }

    QString At(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() {
        qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null");
        QVERIFY(m_dir.isValid());
        m_wav = At(QStringLiteral("tone.wav"));
        m_mp3 = At(QStringLiteral("tone.mp3"));
        m_longMp3 = At(QStringLiteral("long.mp3"));
        m_avi = At(QStringLiteral("clip.avi"));
        QVERIFY(WriteSineWav(m_wav, 1.0, 44100, 2));
        QVERIFY(WriteSineMp3(m_mp3, 1.5, 32));
        QVERIFY(WriteSineMp3(m_longMp3, 240.0, 8));
        QVERIFY(WriteTestAvi(m_avi, 64, 48, 10, 10));
        m_mp4 = At(QStringLiteral("bars.mp4"));
        m_mkv = At(QStringLiteral("bars.mkv"));
        m_cover = At(QStringLiteral("cover.mp3"));
        QVERIFY(WriteH264Bars(m_mp4, 160, 120, true));
        QVERIFY(WriteH264Bars(m_mkv, 160, 120));
        QVERIFY(WriteMp3WithCover(m_cover));
    }

    // Whether a file counts as video follows what libmpv finds in it,
    // whatever its name: a picture track makes it video, an audio file's
    // cover does not.
    void openTellsVideoByContent_data() {
        QTest::addColumn<int>("source"); // a fixture of initTestCase
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("audioOnly");
        QTest::newRow("wav") << int(Wav) << "named.wav" << true;
        QTest::newRow("wav named .avi") << int(Wav) << "named.Avi" << true;
        QTest::newRow("mp3 with a cover") << int(Cover) << "cover.mp3" << true;
        QTest::newRow("avi") << int(Avi) << "named.avi" << false;
        QTest::newRow("avi without extension") << int(Avi) << "named" << false;
        QTest::newRow("mp4, H.264") << int(Mp4) << "bars.mp4" << false;
        QTest::newRow("mkv, H.264") << int(Mkv) << "bars.mkv" << false;
        QTest::newRow("mp4 named .m4v") << int(Mp4) << "bars.M4V" << false;
    }
    void openTellsVideoByContent() {
        QFETCH(int, source);
        QFETCH(QString, name);
        QFETCH(bool, audioOnly);
        const QString path = At(QStringLiteral("named/") + name);
        QVERIFY(QDir().mkpath(At(QStringLiteral("named"))));
        QFile::remove(path);
        QVERIFY(QFile::copy(Fixture(TFixture(source)), path));

        TEngine engine;
        const std::optional<TMMFileInfo> info = engine.player->Open(path);
        QVERIFY(info.has_value());
        QVERIFY2(info->Opened, qPrintable(info->ErrorMessage));
        QVERIFY(info->ErrorMessage.isEmpty());
        QCOMPARE(info->FileName, path);
        QCOMPARE(info->AudioOnly, audioOnly);
        QCOMPARE(engine.player->HasVideo(), !audioOnly);
        QCOMPARE(engine.player->GetFileName(), path);
        QCOMPARE(engine.player->GetMode(), TMPMode::Stopped);
        QCOMPARE(engine.player->GetPosition(), 0);
        // The picture size is known for a video only.
        QCOMPARE(info->VideoWidth > 0, !audioOnly);
    }

    // A file lined up behind the playing one follows it by itself: the
    // advance handler runs instead of the end handler, and the engine then
    // speaks of the new file. One taken back, or one that cannot be read,
    // leaves the end to the end handler, as without one.
    void linedUpFileFollows_data() {
        QTest::addColumn<QString>("next"); // "wav", "corrupt"
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<int>("advances");
        QTest::newRow("plays on") << "wav" << false << 1;
        QTest::newRow("taken back") << "wav" << true << 0;
        QTest::newRow("unreadable") << "corrupt" << false << 0;
    }
    void linedUpFileFollows() {
        QFETCH(QString, next);
        QFETCH(bool, dropped);
        QFETCH(int, advances);
        const QString second = At(QStringLiteral("second-") + next + QStringLiteral(".wav"));
        QFile::remove(second);
        if (next == QLatin1String("wav")) {
            QVERIFY(QFile::copy(m_wav, second));
        } else {
            QFile file(second);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, '\x5a'));
        }
        TEngine engine;
        int advanced = 0;
        auto record = [](void* context) { ++*static_cast<int*>(context); };
        engine.player->SetAdvanceHandler({record, &advanced});
        // Nothing plays yet: nothing to follow.
        QVERIFY(!engine.player->QueueNext(second));
        OPEN_OK(engine, m_wav);
        engine.player->Play();
        QVERIFY(engine.player->QueueNext(second));
        QCOMPARE(engine.player->QueuedFile(), second);
        if (dropped) {
            engine.player->DropQueued();
            QVERIFY(engine.player->QueuedFile().isEmpty());
        }
        QElapsedTimer clock;
        clock.start();
        while (engine.log.calls == 0 && clock.elapsed() < kEndTimeoutMs)
            QTest::qWait(20);
        QCOMPARE(engine.log.calls, 1);
        QVERIFY(engine.log.positionWasLength);
        QCOMPARE(advanced, advances);
        // The unreadable file was taken up, then ended.
        QCOMPARE(engine.player->GetFileName(), dropped ? m_wav : second);
        QCOMPARE(engine.player->GetMode(), TMPMode::Stopped);
        QVERIFY(engine.player->QueuedFile().isEmpty());
    }

    // What cannot follow gaplessly is not lined up: no regular file, or a
    // file with a picture playing (its window is opened by a new Open).
    void queueRefusals() {
        TEngine engine;
        OPEN_OK(engine, m_wav);
        engine.player->Play();
        QVERIFY(!engine.player->QueueNext(At(QStringLiteral("nowhere.wav"))));
        QVERIFY(!engine.player->QueueNext(m_dir.path()));
        QVERIFY(!engine.player->QueueNext(QString()));
        QVERIFY(engine.player->QueuedFile().isEmpty());
        OPEN_OK(engine, m_avi);
        engine.player->Play();
        QVERIFY(!engine.player->QueueNext(m_wav));
        // A new Open forgets what was lined up.
        OPEN_OK(engine, m_longMp3);
        engine.player->Play();
        QVERIFY(engine.player->QueueNext(m_wav));
        OPEN_OK(engine, m_longMp3);
        QVERIFY(engine.player->QueuedFile().isEmpty());
    }

    // A file that cannot be played is reported, not raised, and leaves the
    // engine able to open the next one.
    void openFailureIsReported_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("folder");
        QByteArray garbage;
        for (int i = 0; i < 4096; ++i)
            garbage.append(static_cast<char>((i * 7919 + 13) % 251));
        QTest::newRow("missing") << "missing.mp3" << QByteArray() << false;
        QTest::newRow("empty") << "empty.wav" << QByteArray("") << false;
        QTest::newRow("corrupt") << "corrupt.mp3" << garbage << false;
        QTest::newRow("truncated header")
            << "truncated.wav" << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) << false;
        QTest::newRow("folder") << "folder.mp3" << QByteArray() << true;
        // A play list under a media name: its entries are not this file.
        QTest::newRow("play list")
            << "list.mp3" << QByteArray("#EXTM3U\n" + m_wav.toUtf8() + "\n") << false;
    }
    void openFailureIsReported() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, folder);
        const QString path = At(name);
        if (folder) {
            // libmpv would otherwise play the folder's files as a list.
            QVERIFY(QDir().mkpath(path));
            QFile::remove(path + QStringLiteral("/inside.wav"));
            QVERIFY(QFile::copy(m_wav, path + QStringLiteral("/inside.wav")));
        } else if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }

        TEngine engine;
        std::optional<TMMFileInfo> info;
        try {
            info = engine.player->Open(path);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        QVERIFY(info.has_value());
        QVERIFY(!info->Opened);
        QVERIFY(!info->ErrorMessage.isEmpty());
        QCOMPARE(info->FileName, path);
        QCOMPARE(engine.player->GetMode(), TMPMode::NotReady);
        QCOMPARE(engine.player->GetLength(), 0);
        QVERIFY_THROWS_EXCEPTION(EPlayerError, engine.player->Play());

        OPEN_OK(engine, m_wav);
        QCOMPARE(engine.player->GetMode(), TMPMode::Stopped);
    }

    // What is no regular file is refused before libmpv sees it: a pipe
    // without a writer would hold the open until its time-out, a device
    // would never end. Names that are no local files fail as missing ones.
    void nonRegularAndNonLocalNamesFail_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error"); // empty: any text
        QTest::newRow("pipe") << "pipe"
                              << "Not a regular file";
        QTest::newRow("character device") << "/dev/zero"
                                          << "Not a regular file";
        QTest::newRow("relative path") << "no/such/folder/x.mp3"
                                       << "";
        QTest::newRow("address") << "http://127.0.0.1:9/x.mp3"
                                 << "";
    }
    void nonRegularAndNonLocalNamesFail() {
        QFETCH(QString, name);
        QFETCH(QString, error);
        if (name == QLatin1String("pipe")) {
            name = At(QStringLiteral("pipe.mp3"));
            QFile::remove(name);
            QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
        }
        TEngine engine;
        const std::optional<TMMFileInfo> info = engine.player->Open(name);
        QVERIFY(info.has_value());
        QVERIFY(!info->Opened);
        QVERIFY(!info->ErrorMessage.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(info->ErrorMessage, error);
        QCOMPARE(engine.player->GetMode(), TMPMode::NotReady);
        OPEN_OK(engine, m_wav);
    }

    // The end reaches the handler on the user-interface thread with the
    // position equal to the length; Play then starts from the beginning.
    void playsToEndAndNotifies_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("pauseOnTheWay");
        QTest::newRow("wav") << m_wav << false;
        QTest::newRow("mp3") << m_mp3 << false;
        QTest::newRow("wav, paused and resumed") << m_wav << true;
    }
    void playsToEndAndNotifies() {
        QFETCH(QString, path);
        QFETCH(bool, pauseOnTheWay);
        TEngine engine;
        OPEN_OK(engine, path);
        engine.player->Play();
        QCOMPARE(engine.player->GetMode(), TMPMode::Playing);
        if (pauseOnTheWay) {
            engine.player->Pause();
            QCOMPARE(engine.player->GetMode(), TMPMode::Paused);
            engine.player->Resume();
            QCOMPARE(engine.player->GetMode(), TMPMode::Playing);
        }

        QTRY_COMPARE_WITH_TIMEOUT(engine.log.calls, 1, kEndTimeoutMs);
        QVERIFY(engine.log.onUiThread);
        QVERIFY(engine.log.positionWasLength);
        QVERIFY(engine.player->GetLength() > 0);
        QCOMPARE(engine.player->GetPosition(), engine.player->GetLength());
        QCOMPARE(engine.player->GetMode(), TMPMode::Stopped);

        engine.player->Play();
        QCOMPARE(engine.player->GetMode(), TMPMode::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(engine.player->GetPosition() < engine.player->GetLength(),
                                 kSeekTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(engine.log.calls, 2, kEndTimeoutMs);
        QVERIFY(engine.log.positionWasLength);
    }

    // Playing runs none of libmpv's on-screen scripts: each would keep a
    // script interpreter, and its memory, on a thread of its own.
    void playingRunsNoScriptThread() {
        TEngine engine;
        OPEN_OK(engine, m_longMp3);
        engine.player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(engine.player->GetPosition() > 0, kSeekTimeoutMs);
        QStringList scripts;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
            if (!comm.open(QIODevice::ReadOnly))
                continue; // the thread has ended
            const QString name = QString::fromUtf8(comm.readAll()).trimmed();
            if (name.contains(QLatin1String("script")))
                scripts << name;
        }
        QVERIFY2(scripts.isEmpty(), qPrintable(scripts.join(QLatin1String(", "))));
    }

    // The handler goes straight on to the next file, from inside the
    // engine's own end-of-media call.
    void handlerMayStartTheNextFile() {
        TEngine engine;
        bool nextStarted = false;
        engine.log.then = [&] {
            if (engine.log.calls != 1)
                return;
            const std::optional<TMMFileInfo> next = engine.player->Open(m_mp3);
            if (!next || !next->Opened)
                return;
            engine.player->Play();
            nextStarted = engine.player->GetMode() == TMPMode::Playing;
        };
        OPEN_OK(engine, m_wav);
        engine.player->Play();
        QTRY_COMPARE_WITH_TIMEOUT(engine.log.calls, 1, kEndTimeoutMs);
        QVERIFY(nextStarted);
        QCOMPARE(engine.player->GetFileName(), m_mp3);
        QTRY_COMPARE_WITH_TIMEOUT(engine.log.calls, 2, kEndTimeoutMs);
        QVERIFY(engine.log.positionWasLength);
        QVERIFY(engine.log.onUiThread);
    }

    // A playlist of very short files, each opened and played by the end
    // handler of the one before, as the main window moves on: every file's
    // end must arrive, however quickly libmpv gets there. A missing end
    // leaves the engine "playing" a finished file for ever. The fault was a
    // race that showed once in some tens of files, hence so many.
    void playlistOfVeryShortFilesKeepsMoving() {
        constexpr int kFiles = 300;
        constexpr int kStallMs = 5000;     // far beyond any file's length
        constexpr int kOverallMs = 120000; // only a stuck engine comes near
        QStringList files;
        for (int i = 0; i < kFiles; ++i) {
            // 20 to 50 ms, mono and stereo, two rates.
            const QString path = At(QStringLiteral("short%1.wav").arg(i));
            QVERIFY(
                WriteSineWav(path, (20 + (i * 7) % 31) / 1000.0, i % 3 ? 44100 : 8000, 1 + i % 2));
            files << path;
        }

        TEngine engine;
        int opened = 0;
        QString failure;
        const auto next = [&] {
            if (opened == kFiles)
                return;
            const std::optional<TMMFileInfo> info = engine.player->Open(files[opened]);
            if (!info || !info->Opened) {
                failure = files[opened] + QStringLiteral(": ") + (info ? info->ErrorMessage : "");
                return;
            }
            ++opened;
            engine.player->Play();
        };
        engine.log.then = next;
        next();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QElapsedTimer overall;
        overall.start();
        QElapsedTimer sinceLastEnd;
        sinceLastEnd.start();
        int ends = 0;
        while (engine.log.calls < kFiles && failure.isEmpty() &&
               sinceLastEnd.elapsed() < kStallMs && overall.elapsed() < kOverallMs) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            if (engine.log.calls != ends) {
                ends = engine.log.calls;
                sinceLastEnd.restart();
            }
        }
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(engine.log.calls == kFiles,
                 qPrintable(QStringLiteral("%1 of %2 ends arrived; stuck in mode %3 on %4")
                                .arg(engine.log.calls)
                                .arg(kFiles)
                                .arg(int(engine.player->GetMode()))
                                .arg(engine.player->GetFileName())));
        QCOMPARE(opened, kFiles);
        QVERIFY(engine.log.positionWasLength);
        QVERIFY(engine.log.onUiThread);
        QCOMPARE(engine.player->GetMode(), TMPMode::Stopped);
    }

    // Stop acts only on an active file; neither Stop, a new Open nor Close
    // calls the end-of-media handler.
    void stopOpenAndCloseDoNotNotify() {
        TEngine engine;
        engine.player->Stop(); // nothing open: nothing happens
        QCOMPARE(engine.player->GetMode(), TMPMode::NotReady);

        OPEN_OK(engine, m_longMp3);
        engine.player->Stop();
        QCOMPARE(engine.player->GetMode(), TMPMode::Stopped);
        engine.player->SetPosition(30000);
        QCOMPARE(engine.player->GetMode(), TMPMode::Playing);
        engine.player->Stop();
        QCOMPARE(engine.player->GetMode(), TMPMode::Stopped);
        engine.player->Stop();
        QCOMPARE(engine.player->GetMode(), TMPMode::Stopped);
        // A stop keeps the place.
        QTRY_VERIFY_WITH_TIMEOUT(engine.player->GetPosition() >= 29000, kSeekTimeoutMs);

        // A short file replaced by a new Open just before its end, and
        // another closed while playing.
        OPEN_OK(engine, m_wav);
        engine.player->SetPosition(900);
        OPEN_OK(engine, m_mp3);
        QCOMPARE(engine.player->GetMode(), TMPMode::Stopped);
        engine.player->Play();
        engine.player->Close();
        QCOMPARE(engine.player->GetMode(), TMPMode::NotReady);
        QCOMPARE(engine.player->GetFileName(), m_mp3);
        QVERIFY_THROWS_EXCEPTION(EPlayerError, engine.player->Play());
        engine.player->Stop();

        QTest::qWait(2000); // longer than either file had left to play
        QCOMPARE(engine.log.calls, 0);
    }

    // Pause on a paused file resumes; Pause on a stopped one does nothing;
    // Pause with nothing open raises.
    void pauseTogglesAndResumes() {
        TEngine engine;
        QVERIFY_THROWS_EXCEPTION(EPlayerError, engine.player->Pause());
        QVERIFY_THROWS_EXCEPTION(EPlayerError, engine.player->Resume());

        OPEN_OK(engine, m_longMp3);
        engine.player->Pause();
        QCOMPARE(engine.player->GetMode(), TMPMode::Stopped);

        engine.player->Play();
        engine.player->Pause();
        QCOMPARE(engine.player->GetMode(), TMPMode::Paused);
        QTest::qWait(200);
        const std::int32_t held = engine.player->GetPosition();
        QTest::qWait(300);
        QCOMPARE(engine.player->GetPosition(), held);

        engine.player->Pause();
        QCOMPARE(engine.player->GetMode(), TMPMode::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(engine.player->GetPosition() > held, kSeekTimeoutMs);

        engine.player->Pause();
        engine.player->Resume();
        QCOMPARE(engine.player->GetMode(), TMPMode::Playing);
        engine.player->Resume();
        QCOMPARE(engine.player->GetMode(), TMPMode::Playing);
    }

    void setPositionWhilePausedPlaysFromThere() {
        TEngine engine;
        OPEN_OK(engine, m_longMp3);
        engine.player->Play();
        engine.player->Pause();
        engine.player->SetPosition(60000);
        QCOMPARE(engine.player->GetMode(), TMPMode::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(engine.player->GetPosition() >= 59000, kSeekTimeoutMs);
        QVERIFY(engine.player->GetPosition() < 120000);
    }

    // The position bar's 50 % on a four-minute file.
    void seekToHalfLandsAtTwoMinutes() {
        TEngine engine;
        OPEN_OK(engine, m_longMp3);
        const std::int32_t length = engine.player->GetLength();
        QVERIFY2(qAbs(length - 240000) <= 1000, qPrintable(QString::number(length)));
        engine.player->Play();
        engine.player->SetPosition(static_cast<std::int32_t>(length * 50 * 0.01));
        engine.player->Pause();
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(engine.player->GetPosition() - 120000) <= 1000,
                                 kSeekTimeoutMs);
    }

    void videoSizeComesFromTheFile() {
        TEngine engine;
        QCOMPARE(engine.player->GetVideoWidth(), 0);

        const std::optional<TMMFileInfo> video = engine.player->Open(m_avi);
        QVERIFY(video.has_value());
        QVERIFY2(video->Opened, qPrintable(video->ErrorMessage));
        QVERIFY(!video->AudioOnly);
        QCOMPARE(video->VideoWidth, 64);
        QCOMPARE(video->VideoHeight, 48);
        QCOMPARE(engine.player->GetVideoWidth(), 64);
        QCOMPARE(engine.player->GetVideoHeight(), 48);

        OPEN_OK(engine, m_wav);
        QCOMPARE(engine.player->GetVideoWidth(), 0);
        QCOMPARE(engine.player->GetVideoHeight(), 0);
    }

    void describesItself() {
        TEngine engine;
        QCOMPARE(engine.player->Description(), QStringLiteral("Default Player"));
    }

    void mpvOptionsFromText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected"); // name=value each
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("two") << "ao=null,vo=null" << QStringList{"ao=null", "vo=null"};
        QTest::newRow("list value")
            << "ao=pulse,alsa,null,vo=null" << QStringList{"ao=pulse,alsa,null", "vo=null"};
        QTest::newRow("blanks and empty parts")
            << " ao = null ,, vo= " << QStringList{"ao=null", "vo="};
        QTest::newRow("no name") << "=x,y,vo=null" << QStringList{"vo=null"};
    }
    void mpvOptionsFromText() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QStringList got;
        for (const TMpvOption& option : MpvOptionsFromText(text))
            got << option.name + QLatin1Char('=') + option.value;
        QCOMPARE(got, expected);
    }

    // An option libmpv refuses shows up as the reason of every Open.
    void refusedOptionIsReportedByOpen() {
        const QByteArray saved = qgetenv("LORIMEL_MPV_OPTIONS");
        qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null,no-such-option=1");
        const auto restore = qScopeGuard([&saved] { qputenv("LORIMEL_MPV_OPTIONS", saved); });
        TEngine engine;

        const std::optional<TMMFileInfo> info = engine.player->Open(m_wav);
        QVERIFY(info.has_value());
        QVERIFY(!info->Opened);
        QVERIFY2(info->ErrorMessage.contains(QStringLiteral("no-such-option")),
                 qPrintable(info->ErrorMessage));
        QVERIFY_THROWS_EXCEPTION(EPlayerError, engine.player->Play());
        engine.player->Stop();
    }

    void registerOggWithMpegVideo_data() {
        QTest::addColumn<QByteArray>("before"); // null: no table yet
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("no table") << QByteArray() << true;
        QTest::newRow("no ogg key") << QByteArray("[MCI Extensions]\nmp3=MPEGVideo\n") << true;
        QTest::newRow("empty value") << QByteArray("[MCI Extensions]\nogg=\n") << true;
        QTest::newRow("other device") << QByteArray("[MCI Extensions]\nogg=WaveAudio\n") << true;
        QTest::newRow("lower case") << QByteArray("[MCI Extensions]\nogg=mpegvideo\n") << false;
        QTest::newRow("exact") << QByteArray("[MCI Extensions]\nogg=MPEGVideo\n") << false;
    }
    void registerOggWithMpegVideo() {
        QFETCH(QByteArray, before);
        QFETCH(bool, rewritten);
        const TTestHome home;
        const QString table = QStringLiteral("Config/Extensions.ini");
        if (!before.isNull())
            home.write(table, before);

        RegisterOggWithMpegVideo();

        const QByteArray after = home.read(table);
        if (!rewritten) {
            QCOMPARE(after, before);
            return;
        }
        QCOMPARE(TIniFile(home.path() + table)
                     .ReadString(QStringLiteral("MCI Extensions"), QStringLiteral("ogg"), {}),
                 QStringLiteral("MPEGVideo"));
        if (before.contains("mp3="))
            QVERIFY(after.contains("mp3=MPEGVideo"));
    }

    void registerOggSwallowsErrors() {
        const TTestHome home;
        // A folder where the table should be: it can be neither read nor
        // replaced.
        QVERIFY(QDir().mkpath(home.path() + QStringLiteral("Config/Extensions.ini")));
        try {
            RegisterOggWithMpegVideo();
        } catch (...) {
            QFAIL("RegisterOggWithMpegVideo raised");
        }
        QVERIFY(QFileInfo(home.path() + QStringLiteral("Config/Extensions.ini")).isDir());
    }

    // The level a file's ReplayGain tags ask for, in the engine's output: a
    // -12 dB track gain plays at a quarter of the untagged file's amplitude
    // in track mode and unchanged when off, whichever tag format carries it
    // (Vorbis comments by metaflac and oggenc, an ID3v2 TXXX frame by
    // ffmpeg, an MP4 freeform atom by TagLib); album mode takes the album's
    // gain, or the track's when there is none; the pre-amplification adds
    // to it; with clipping prevented a gain beyond the file's peak is cut
    // to the peak. The source tone's peak is half the full scale but where a
    // row says otherwise.
    void replayGainSetsTheLevel_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("tags"); // NAME=VALUE
        QTest::addColumn<int>("mode");         // TReplayGainMode
        QTest::addColumn<double>("preamp");
        QTest::addColumn<bool>("preventClip");
        QTest::addColumn<bool>("setAtStart"); // before libmpv runs, else on the open file
        QTest::addColumn<double>("low");      // RMS ratio to the untagged file, at least
        QTest::addColumn<double>("high");     // and at most
        QTest::addColumn<double>("tone");     // the tone's peak, a fraction of full scale
        const QStringList minus12{QStringLiteral("REPLAYGAIN_TRACK_GAIN=-12.00 dB")};
        const int off = int(TReplayGainMode::Off);
        const int track = int(TReplayGainMode::Track);
        const int album = int(TReplayGainMode::Album);
        QTest::newRow("flac, track")
            << "flac" << minus12 << track << 0.0 << true << false << 0.2 << 0.3 << 0.5;
        QTest::newRow("flac, track, set at start")
            << "flac" << minus12 << track << 0.0 << true << true << 0.2 << 0.3 << 0.5;
        QTest::newRow("flac, off")
            << "flac" << minus12 << off << 0.0 << true << false << 0.97 << 1.03 << 0.5;
        QTest::newRow("flac, untagged, track")
            << "flac" << QStringList{} << track << 0.0 << true << false << 0.97 << 1.03 << 0.5;
        QTest::newRow("flac, album")
            << "flac" << (minus12 + QStringList{QStringLiteral("REPLAYGAIN_ALBUM_GAIN=-6.02 dB")})
            << album << 0.0 << true << false << 0.45 << 0.55 << 0.5;
        QTest::newRow("flac, album without album gain")
            << "flac" << minus12 << album << 0.0 << true << false << 0.2 << 0.3 << 0.5;
        QTest::newRow("flac, track, +6 dB pre-amplification")
            << "flac" << minus12 << track << 6.0 << true << false << 0.45 << 0.55 << 0.5;
        const QStringList plus12{QStringLiteral("REPLAYGAIN_TRACK_GAIN=+12.00 dB"),
                                 QStringLiteral("REPLAYGAIN_TRACK_PEAK=0.5")};
        QTest::newRow("flac, +12 dB, clipping prevented")
            << "flac" << plus12 << track << 0.0 << true << false << 1.9 << 2.1 << 0.5;
        QTest::newRow("flac, +12 dB, clipping allowed")
            << "flac" << plus12 << track << 0.0 << false << false << 2.3 << 4.1 << 0.5;
        // A garbled gain is held at +24 dB (a quiet tone shows it below
        // libmpv's own ceiling of +36 dB); one that is no number leaves the
        // file as it is.
        QTest::newRow("flac, garbled +60 dB, clipping allowed")
            << "flac" << QStringList{QStringLiteral("REPLAYGAIN_TRACK_GAIN=+60 dB")} << track << 0.0
            << false << false << 14.0 << 18.0 << 0.01;
        QTest::newRow("flac, gain that is no number")
            << "flac" << QStringList{QStringLiteral("REPLAYGAIN_TRACK_GAIN=loud")} << track << 0.0
            << true << false << 0.97 << 1.03 << 0.5;
        QTest::newRow("ogg vorbis, track")
            << "ogg" << minus12 << track << 0.0 << true << false << 0.2 << 0.3 << 0.5;
        QTest::newRow("mp3 TXXX, track")
            << "mp3" << minus12 << track << 0.0 << true << false << 0.2 << 0.3 << 0.5;
        QTest::newRow("m4a atom, track")
            << "m4a" << minus12 << track << 0.0 << true << false << 0.2 << 0.3 << 0.5;
    }
    void replayGainSetsTheLevel() {
        QFETCH(QString, format);
        QFETCH(QStringList, tags);
        QFETCH(int, mode);
        QFETCH(double, preamp);
        QFETCH(bool, preventClip);
        QFETCH(bool, setAtStart);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, tone);
        const std::string missing = fixtures::Missing({{"sox", "sox"},
                                                       {"flac", "flac"},
                                                       {"metaflac", "flac"},
                                                       {"oggenc", "vorbis-tools"},
                                                       {"ffmpeg", "ffmpeg"}});
        if (!missing.empty())
            QSKIP(missing.c_str());
        const QString source = At(QStringLiteral("rg-source-%1.wav").arg(tone));
        if (!QFile::exists(source))
            QCOMPARE(fixtures::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16",
                                        source.toStdString(), "synth", "1", "sine", "440", "vol",
                                        QByteArray::number(tone).toStdString()}),
                     0);
        const QString plain = At(QStringLiteral("rg-plain.") + format);
        const QString tagged = At(QStringLiteral("rg-tagged.") + format);
        QVERIFY(EncodeTagged(source, plain, {}));
        QVERIFY(EncodeTagged(source, tagged, tags));

        TReplayGain gain;
        gain.Mode = TReplayGainMode(mode);
        gain.PreampDb = preamp;
        gain.PreventClipping = preventClip;
        const double reference = PlayedRms(plain, TReplayGain{}, false);
        const double played = PlayedRms(tagged, gain, setAtStart);
        QVERIFY2(reference > 2000 * tone, qPrintable(QString::number(reference)));
        const double ratio = played / reference;
        QVERIFY2(ratio >= low && ratio <= high, qPrintable(QString::number(ratio)));
    }

private:
    // `source` in the format, with the tags (NAME=VALUE) written by the
    // format's usual tool.
    static bool EncodeTagged(const QString& source, const QString& target,
                             const QStringList& tags) {
        QFile::remove(target);
        const std::string in = source.toStdString();
        const std::string out = target.toStdString();
        if (target.endsWith(QLatin1String(".flac"))) {
            if (fixtures::RunTool({"flac", "-s", "-f", "-o", out, in}) != 0)
                return false;
            for (const QString& tag : tags)
                if (fixtures::RunTool({"metaflac", "--set-tag=" + tag.toStdString(), out}) != 0)
                    return false;
            return true;
        }
        if (target.endsWith(QLatin1String(".ogg"))) {
            std::vector<std::string> command{"oggenc", "-Q", "-o", out};
            for (const QString& tag : tags)
                command.insert(command.end(), {"-c", tag.toStdString()});
            command.push_back(in);
            return fixtures::RunTool(command) == 0;
        }
        if (target.endsWith(QLatin1String(".mp3"))) {
            std::vector<std::string> command{"ffmpeg",     "-nostdin",       "-y", "-i", in, "-c:a",
                                             "libmp3lame", "-id3v2_version", "3"};
            for (const QString& tag : tags)
                command.insert(command.end(), {"-metadata", tag.toStdString()});
            command.push_back(out);
            return fixtures::RunTool(command) == 0;
        }
        // M4A: AAC by ffmpeg, the tags as iTunes freeform atoms by TagLib.
        if (fixtures::RunTool({"ffmpeg", "-nostdin", "-y", "-i", in, "-c:a", "aac", out}) != 0)
            return false;
        if (tags.isEmpty())
            return true;
        TagLib::MP4::File file(out.c_str());
        if (!file.isValid() || !file.tag())
            return false;
        for (const QString& tag : tags) {
            const qsizetype eq = tag.indexOf(QLatin1Char('='));
            const std::string name =
                "----:com.apple.iTunes:" + tag.left(eq).toLower().toStdString();
            file.tag()->setItem(name, TagLib::MP4::Item(TagLib::StringList(
                                          TagLib::String(tag.mid(eq + 1).toStdString()))));
        }
        return file.save();
    }

    // The RMS of what the engine played of the file, caught by the pcm
    // output; -1 when it did not play to its end.
    double PlayedRms(const QString& file, const TReplayGain& gain, bool setAtStart) {
        const QString pcm = At(QStringLiteral("rg.pcm"));
        QFile::remove(pcm);
        qputenv("LORIMEL_MPV_OPTIONS", CaptureOptions(pcm));
        const auto restore = qScopeGuard([] { qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null"); });
        {
            TEngine engine;
            if (setAtStart)
                engine.player->SetReplayGain(gain);
            const std::optional<TMMFileInfo> opened = engine.player->Open(file);
            if (!opened || !opened->Opened)
                return -1;
            if (!setAtStart)
                engine.player->SetReplayGain(gain);
            engine.player->Play();
            QElapsedTimer clock;
            clock.start();
            while (engine.log.calls == 0 && clock.elapsed() < kEndTimeoutMs)
                QTest::qWait(20);
            if (engine.log.calls == 0)
                return -1;
        }
        return Rms(ReadCapture(pcm));
    }
};

QTEST_MAIN(TestMMCPlayer)
#include "test_mmcplayer.moc"
