// The Ogg hand-off with the real plug-in (libOggVorbis.so from the build):
// the bit rate table, the Ogg file and its Vorbis comments read back with
// the project's reader, the output rate (resampling), progress, the error for a missing library or
// entry point, a plug-in failure that is reported instead of passing silently, and two encodes
// at once that keep their progress apart.
#include "common/widgets/recordingdialogs.h"
#include "encoders/tagsidefile.h"
#include "encoders/vorbis/ogghandoff.h"
#include "media/oggvorbis.h"
#include "wavebytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/stat.h>

using namespace wavebytes;

namespace {

const QString PluginFolder = QStringLiteral(LORIMEL_BINARY_DIR "/bin/");
const QString NoConvertFolder = QStringLiteral(LORIMEL_BINARY_DIR "/tests/noconvert/");

// The Vorbis comments as vorbiscomment lists them; nothing without the tool.
std::optional<QStringList> ToolComments(const QString& file) {
    if (QStandardPaths::findExecutable("vorbiscomment").isEmpty())
        return std::nullopt;
    QProcess tool;
    tool.start("vorbiscomment", {"-l", file});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return QStringList{};
    return QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

Bytes ToneWave(int frames, int channels, int rate) {
    Bytes samples;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            Put16(samples, static_cast<std::uint16_t>(static_cast<std::int16_t>(
                               8000 * std::sin(2 * M_PI * 440 * i / rate))));
    return Wave(
        Format(1, static_cast<std::uint16_t>(channels), static_cast<std::uint32_t>(rate), 16),
        static_cast<std::uint32_t>(samples.size()), samples);
}

// A WAV made by another tool: a 440 Hz tone of 1.5 s; false without the tool.
bool ToolWave(const QString& tool, const QString& path, int channels, int rate) {
    if (QStandardPaths::findExecutable(tool).isEmpty())
        return false;
    QProcess process;
    if (tool == "sox")
        process.start("sox", {"-n", "-r", QString::number(rate), "-c", QString::number(channels),
                              "-b", "16", path, "synth", "1.5", "sine", "440"});
    else
        process.start("ffmpeg",
                      {"-v", "error", "-y", "-f", "lavfi", "-i",
                       "sine=frequency=440:duration=1.5:sample_rate=" + QString::number(rate),
                       "-ac", QString::number(channels), "-c:a", "pcm_s16le", path});
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

// The pitch of the first channel of an Ogg file as oggdec decodes it
// (crossings of zero upwards per second); nothing without the tool.
std::optional<double> DecodedPitch(const QString& file, int channels, int rate) {
    if (QStandardPaths::findExecutable("oggdec").isEmpty())
        return std::nullopt;
    QProcess tool;
    tool.start("oggdec", {"-Q", "-R", "-o", "-", file});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return 0.0;
    const QByteArray raw = tool.readAllStandardOutput();
    const auto* samples = reinterpret_cast<const std::int16_t*>(raw.constData());
    const qsizetype frames = raw.size() / 2 / channels;
    int rising = 0;
    for (qsizetype f = 1; f < frames; ++f)
        rising += samples[(f - 1) * channels] < 0 && samples[f * channels] >= 0;
    return frames > 0 ? rising * double(rate) / double(frames) : 0.0;
}

bool WriteBytes(const QString& path, const Bytes& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
               qint64(bytes.size());
}

} // namespace

class TestOggHandOff : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(QFile::exists(PluginFolder + TOggHandOff::LibraryFileName));
    }

    void bitRateTable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bitsPerSecond");
        const QList<std::pair<const char*, int>> rows{
            {"64", 80000},   {"95", 80000},   {"96", 96000},   {"111", 96000},  {"112", 112000},
            {"127", 112000}, {"128", 128000}, {"159", 128000}, {"160", 160000}, {"191", 160000},
            {"192", 192000}, {"224", 224000}, {"255", 224000}, {"256", 256000}, {"319", 256000},
            {"320", 320000}, {"500", 320000}, {"", 128000},    {"abc", 128000}, {" 192 ", 192000}};
        for (const auto& [text, bps] : rows)
            QTest::newRow(text) << QString::fromLatin1(text) << bps;
    }
    void bitRateTable() {
        QFETCH(QString, text);
        QFETCH(int, bitsPerSecond);
        QCOMPARE(TOggHandOff::BitRateFor(text), bitsPerSecond);
    }

    void sampleRateText() {
        QCOMPARE(TOggHandOff::SampleRateFor(""), 44100);
        QCOMPARE(TOggHandOff::SampleRateFor("Auto"), 44100);
        QCOMPARE(TOggHandOff::SampleRateFor("22050"), 22050);
    }

    // The file decodes at the WAV's own rate and length, carries the
    // side file's values as comments and the nominal rate of the table.
    void encodesWithTags_data() {
        QTest::addColumn<QString>("bitRateText");
        QTest::addColumn<int>("nominal");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("fromSox");
        QTest::newRow("128 stereo") << "128" << 128 << 2 << 44100 << false;
        QTest::newRow("64 passes 80") << "64" << 80 << 2 << 44100 << false;
        QTest::newRow("320") << "320" << 320 << 2 << 44100 << false;
        QTest::newRow("sox, mono 22050") << "64" << 80 << 1 << 22050 << true;
    }
    void encodesWithTags() {
        QFETCH(QString, bitRateText);
        QFETCH(int, nominal);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(bool, fromSox);
        const QString base = Path(QStringLiteral("track %1").arg(QTest::currentDataTag()));
        if (fromSox) {
            if (!ToolWave("sox", base + ".wav", channels, rate))
                QSKIP("sox is not installed");
        } else {
            QVERIFY(WriteBytes(base + ".wav", ToneWave(rate * 3 / 2, channels, rate)));
        }
        TTagSideValues tags{"7", "Artista", "Città", "Jazz", "1987", "Titolo = con uguale"};
        tags.AlbumArtist = "Vari";
        WriteTagSideFile((base + ".tag").toStdString(), tags);

        TOggHandOff handOff;
        handOff.LibraryFolders = {PluginFolder};
        QList<int> progress;
        QString done;
        handOff.OnProgress = [&](int percent) { progress << percent; };
        handOff.OnFinished = [&](const QString& text) { done = text; };
        TRecordingDialogsScope dialogs;
        handOff.Encode(base + ".wav", base + ".ogg", base + ".tag", QString::number(rate),
                       bitRateText);
        QVERIFY(dialogs->Calls().isEmpty());
        QCOMPARE(done, QStringLiteral("Compressione traccia completata"));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 100);
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));

        TOggVorbis ogg;
        QVERIFY(ogg.ReadFile((base + ".ogg").toStdString()));
        QVERIFY(ogg.Valid);
        QCOMPARE(int(ogg.Channels), channels);
        QCOMPARE(int(ogg.SampleRate), rate);
        QCOMPARE(int(ogg.BitRateNominal), nominal);
        QVERIFY2(std::abs(ogg.Duration() - 1.5) < 0.01,
                 qPrintable(QString::number(ogg.Duration())));
        QCOMPARE(ogg.Track, 7);
        QCOMPARE(ogg.Artist, tags.Artist);
        QCOMPARE(ogg.Album, tags.Album);
        QCOMPARE(ogg.Genre, tags.Genre);
        QCOMPARE(ogg.Date, tags.Year);
        QCOMPARE(ogg.Title, tags.Title);
        // The album's artist, read by another tool (our reader has no use for it).
        if (const std::optional<QStringList> comments = ToolComments(base + ".ogg")) {
            QVERIFY2(comments->contains("ALBUMARTIST=Vari"), qPrintable(comments->join('|')));
            QVERIFY(comments->contains("ARTIST=Artista"));
        }
    }

    // The Ogg file has the rate of the combo whatever the WAV's own (0 keeps
    // the WAV's), the same length and the same tone.
    void resamplesToTheRateAsked_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("inRate");
        QTest::addColumn<QString>("rateText");
        QTest::addColumn<int>("outRate");
        QTest::newRow("44100 to 22050") << "ours" << 2 << 44100 << "22050" << 22050;
        QTest::newRow("44100 to 48000") << "ours" << 2 << 44100 << "48000" << 48000;
        QTest::newRow("44100 to 8000") << "ours" << 2 << 44100 << "8000" << 8000;
        QTest::newRow("ffmpeg 48000 to 44100") << "ffmpeg" << 2 << 48000 << "44100" << 44100;
        QTest::newRow("mono 22050 to 44100") << "ours" << 1 << 22050 << "44100" << 44100;
        QTest::newRow("sox 32000, 0 keeps it") << "sox" << 2 << 32000 << "0" << 32000;
    }
    void resamplesToTheRateAsked() {
        QFETCH(QString, source);
        QFETCH(int, channels);
        QFETCH(int, inRate);
        QFETCH(QString, rateText);
        QFETCH(int, outRate);
        const QString base = Path(QStringLiteral("rate %1").arg(QTest::currentDataTag()));
        if (source == "ours")
            QVERIFY(WriteBytes(base + ".wav", ToneWave(inRate * 3 / 2, channels, inRate)));
        else if (!ToolWave(source, base + ".wav", channels, inRate))
            QSKIP("the tool is not installed");
        TOggHandOff handOff;
        handOff.LibraryFolders = {PluginFolder};
        QList<int> progress;
        handOff.OnProgress = [&](int percent) { progress << percent; };
        handOff.Encode(base + ".wav", base + ".ogg", QString(), rateText, "128");
        QCOMPARE(progress.value(progress.size() - 1), 100);
        TOggVorbis ogg;
        QVERIFY(ogg.ReadFile((base + ".ogg").toStdString()));
        QVERIFY(ogg.Valid);
        QCOMPARE(int(ogg.Channels), channels);
        QCOMPARE(int(ogg.SampleRate), outRate);
        QVERIFY2(std::abs(ogg.Duration() - 1.5) < 0.01,
                 qPrintable(QString::number(ogg.Duration())));
        if (const std::optional<double> pitch = DecodedPitch(base + ".ogg", channels, outRate))
            QVERIFY2(std::abs(*pitch - 440) < 5, qPrintable(QString::number(*pitch)));
    }

    // A rate the encoder cannot have, asked for or read from the WAV, is an
    // error before anything is written; so is one the resampler cannot
    // reach from the WAV's. The encoder has no average bit rate setup above
    // 50 kHz and refuses those itself.
    void refusesRatesOutOfReach_data() {
        QTest::addColumn<uint>("wavRate");
        QTest::addColumn<QString>("rateText");
        QTest::newRow("7999 asked") << 44100u << "7999";
        QTest::newRow("192001 asked") << 44100u << "192001";
        QTest::newRow("int max asked") << 44100u << "2147483647";
        QTest::newRow("96000 asked") << 44100u << "96000";
        QTest::newRow("WAV at 4 GHz, 0 keeps it") << 4294967295u << "0";
        QTest::newRow("WAV at 4 GHz to 44100") << 4294967295u << "44100";
        QTest::newRow("WAV at 100 Hz to 44100") << 100u << "44100";
    }
    void refusesRatesOutOfReach() {
        QFETCH(uint, wavRate);
        QFETCH(QString, rateText);
        const QString base = Path(QStringLiteral("far %1").arg(QTest::currentDataTag()));
        QVERIFY(WriteBytes(base + ".wav", Wave(Format(1, 2, wavRate, 16), 4000, Bytes(4000, 0))));
        TOggHandOff handOff;
        handOff.LibraryFolders = {PluginFolder};
        QVERIFY_THROWS_EXCEPTION(EOggEncodeError, handOff.Encode(base + ".wav", base + ".ogg",
                                                                 QString(), rateText, "128"));
        QCOMPARE(QDir(m_dir.path()).entryList({"far*.ogg*"}, QDir::Files), QStringList());
    }

    void missingSideFileGivesNoComments() {
        QVERIFY(WriteBytes(Path("bare.wav"), ToneWave(4410, 2, 44100)));
        TOggHandOff handOff;
        handOff.LibraryFolders = {PluginFolder};
        handOff.Encode(Path("bare.wav"), Path("bare.ogg"), Path("none.tag"), "", "");
        TOggVorbis ogg;
        QVERIFY(ogg.ReadFile(Path("bare.ogg").toStdString()));
        QVERIFY(ogg.Valid);
        QVERIFY(ogg.Title.empty() && ogg.Artist.empty() && ogg.Track == 0);
    }

    // A rip of no samples (the WAV header alone) still gives a valid,
    // empty Ogg file, also through the resampler.
    void headerOnlyWav_data() {
        QTest::addColumn<QString>("rateText");
        QTest::newRow("same rate") << "";
        QTest::newRow("resampled") << "22050";
    }
    void headerOnlyWav() {
        QFETCH(QString, rateText);
        QVERIFY(WriteBytes(Path("empty.wav"), ToneWave(0, 2, 44100)));
        TOggHandOff handOff;
        handOff.LibraryFolders = {PluginFolder};
        handOff.Encode(Path("empty.wav"), Path("empty.ogg"), Path("empty.tag"), rateText, "");
        TOggVorbis ogg;
        QVERIFY(ogg.ReadFile(Path("empty.ogg").toStdString()));
        QVERIFY(ogg.Valid);
        QCOMPARE(int(ogg.Channels), 2);
        QCOMPARE(ogg.Samples, std::int64_t{0});
    }

    // The Ogg file is an ordinary file of the user's: a new one follows the
    // creation mask, a replaced one keeps its permissions.
    void outputPermissions() {
        QVERIFY(WriteBytes(Path("perm.wav"), ToneWave(4410, 2, 44100)));
        TOggHandOff handOff;
        handOff.LibraryFolders = {PluginFolder};
        const mode_t saved = ::umask(077);
        const auto restore = qScopeGuard([saved] { ::umask(saved); });
        handOff.Encode(Path("perm.wav"), Path("perm.ogg"), Path("perm.tag"), "", "");
        ::umask(saved);
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(Path("perm.ogg")).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0600));
        QVERIFY(::chmod(QFile::encodeName(Path("perm.ogg")).constData(), 0640) == 0);
        handOff.Encode(Path("perm.wav"), Path("perm.ogg"), Path("perm.tag"), "", "");
        QCOMPARE(::stat(QFile::encodeName(Path("perm.ogg")).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0640));
    }

    // Beside the executable first, then lib/lorimel beside its bin folder
    // wherever the tree was put: the Debian package installs under /usr
    // whatever prefix the build was configured with.
    void defaultFoldersFollowTheExecutable() {
        const QString exe = QDir(QCoreApplication::applicationDirPath()).absolutePath();
        const QStringList folders = TOggHandOff::DefaultLibraryFolders();
        QVERIFY2(folders.size() >= 2, qPrintable(folders.join(' ')));
        QCOMPARE(folders.at(0), exe + '/');
        QCOMPARE(folders.at(1), QDir::cleanPath(exe + "/../lib/lorimel") + '/');
    }

    void missingLibraryOrEntryPoint_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("text");
        QTest::newRow("no library") << Path("empty/") << "libOggVorbis.so mancante";
        QTest::newRow("no convert")
            << NoConvertFolder << "Errore in libOggVorbis.so. Funzione mancante.";
    }
    void missingLibraryOrEntryPoint() {
        QFETCH(QString, folder);
        QFETCH(QString, text);
        QVERIFY(QDir().mkpath(Path("empty")));
        QVERIFY(WriteBytes(Path("m.wav"), ToneWave(4410, 2, 44100)));
        TOggHandOff handOff;
        handOff.LibraryFolders = {folder};
        bool finished = false;
        handOff.OnFinished = [&](const QString&) { finished = true; };
        // Told to the caller, who shows it; no box of its own.
        TRecordingDialogsScope dialogs;
        try {
            handOff.Encode(Path("m.wav"), Path("m.ogg"), Path("m.tag"), "44100", "128");
            QFAIL("no error for a missing plug-in");
        } catch (const EEncoderMissing& missing) {
            QCOMPARE(missing.message(), text);
            QCOMPARE(missing.Title(), QStringLiteral("Errore DLL"));
        }
        QVERIFY(dialogs->Calls().isEmpty());
        QVERIFY(!finished);
        QVERIFY(!QFile::exists(Path("m.ogg")));
    }

    // A WAV the plug-in cannot take ends in an error the worker shows, not
    // in a track that silently has no Ogg file; an older file stays whole.
    void pluginFailureIsReported() {
        QVERIFY(WriteBytes(Path("eight.wav"), Wave(Format(1, 2, 44100, 8), 400, Bytes(400, 0x80))));
        QVERIFY(WriteBytes(Path("eight.ogg"), Bytes{'o', 'l', 'd'}));
        TOggHandOff handOff;
        handOff.LibraryFolders = {PluginFolder};
        QVERIFY_THROWS_EXCEPTION(
            EOggEncodeError,
            handOff.Encode(Path("eight.wav"), Path("eight.ogg"), Path("eight.tag"), "", "128"));
        QFile old(Path("eight.ogg"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        QCOMPARE(QDir(m_dir.path()).entryList({"*.ogg.*"}, QDir::Files), QStringList());
    }

    // The plug-in works off the calling thread, whose events are served
    // meanwhile (a timer of that thread fires during the encode); a stop
    // asked from one of them ends the encode with its error and leaves no
    // Ogg file (an older one stays whole).
    void servesEventsAndStops_data() {
        QTest::addColumn<bool>("stop");
        QTest::newRow("to the end") << false;
        QTest::newRow("stopped") << true;
    }
    void servesEventsAndStops() {
        QFETCH(bool, stop);
        const QString base = Path(QStringLiteral("long %1").arg(QTest::currentDataTag()));
        QVERIFY(WriteBytes(base + ".wav", ToneWave(44100 * 10, 2, 44100)));
        QVERIFY(WriteBytes(base + ".ogg", Bytes{'o', 'l', 'd'}));
        TOggHandOff handOff;
        handOff.LibraryFolders = {PluginFolder};
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            if (stop)
                handOff.Stop();
        });
        ticker.start();
        if (stop) {
            QVERIFY_THROWS_EXCEPTION(EOggEncodeError, handOff.Encode(base + ".wav", base + ".ogg",
                                                                     QString(), "44100", "128"));
            QFile old(base + ".ogg");
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("old"));
        } else {
            handOff.Encode(base + ".wav", base + ".ogg", QString(), "44100", "128");
            TOggVorbis ogg;
            QVERIFY(ogg.ReadFile((base + ".ogg").toStdString()));
            QVERIFY(std::abs(ogg.Duration() - 10.0) < 0.01);
        }
        const int during = ticks;
        ticker.stop();
        QVERIFY2(during > 0, "no event was served during the encode");
        QCOMPARE(QDir(m_dir.path()).entryList({"*.ogg.*"}, QDir::Files), QStringList());
    }

    // Two tracks encoded at once, each from a thread of its own as the
    // ripper's finishers do: each hears its own plug-in call's progress and
    // its own stop. The first waits at its first report until the second
    // has reported too, so that both calls are under way together.
    void twoEncodesAtOnceKeepTheirProgress_data() {
        QTest::addColumn<bool>("stopSecond");
        QTest::newRow("both to the end") << false;
        QTest::newRow("the second stopped") << true;
    }
    void twoEncodesAtOnceKeepTheirProgress() {
        QFETCH(bool, stopSecond);
        const QString tag = QTest::currentDataTag();
        const QString a = Path("a " + tag);
        const QString b = Path("b " + tag);
        QVERIFY(WriteBytes(a + ".wav", ToneWave(44100 * 8, 2, 44100)));
        QVERIFY(WriteBytes(b + ".wav", ToneWave(44100 * 4, 1, 44100)));
        struct TSide {
            TOggHandOff HandOff;
            QList<int> Progress;
            QString Error;
        } sides[2];
        std::mutex mutex;
        std::condition_variable changed;
        bool secondReported = false;
        for (TSide& side : sides)
            side.HandOff.LibraryFolders = {PluginFolder};
        sides[0].HandOff.OnProgress = [&](int percent) {
            sides[0].Progress << percent;
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return secondReported; });
        };
        sides[1].HandOff.OnProgress = [&](int percent) {
            sides[1].Progress << percent;
            if (stopSecond)
                sides[1].HandOff.Stop();
            {
                const std::lock_guard lock(mutex);
                secondReported = true;
            }
            changed.notify_all();
        };
        const auto encode = [](TSide& side, const QString& base) {
            try {
                side.HandOff.Encode(base + ".wav", base + ".ogg", QString(), "44100", "128");
            } catch (const ELorimelError& error) {
                side.Error = error.message();
            }
        };
        std::thread first(encode, std::ref(sides[0]), a);
        std::thread second(encode, std::ref(sides[1]), b);
        first.join();
        second.join();
        QCOMPARE(sides[0].Error, QString());
        QVERIFY(sides[0].Progress.size() > 2);
        QCOMPARE(sides[0].Progress.last(), 100);
        QVERIFY(std::is_sorted(sides[0].Progress.begin(), sides[0].Progress.end()));
        TOggVorbis ogg;
        QVERIFY(ogg.ReadFile((a + ".ogg").toStdString()));
        QVERIFY2(std::abs(ogg.Duration() - 8.0) < 0.01,
                 qPrintable(QString::number(ogg.Duration())));
        QCOMPARE(int(ogg.Channels), 2);
        QVERIFY(std::is_sorted(sides[1].Progress.begin(), sides[1].Progress.end()));
        if (stopSecond) {
            QVERIFY2(sides[1].Error.contains(b + ".ogg"), qPrintable(sides[1].Error));
            QVERIFY(!QFile::exists(b + ".ogg"));
            QVERIFY(sides[1].Progress.last() < 100);
        } else {
            QCOMPARE(sides[1].Error, QString());
            QCOMPARE(sides[1].Progress.last(), 100);
            TOggVorbis other;
            QVERIFY(other.ReadFile((b + ".ogg").toStdString()));
            QVERIFY(std::abs(other.Duration() - 4.0) < 0.01);
            QCOMPARE(int(other.Channels), 1);
        }
    }
};

QTEST_MAIN(TestOggHandOff)
#include "test_ogghandoff.moc"
