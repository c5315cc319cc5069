// TLameCoder on real libmp3lame: the events of a run, the WAVE and raw
// rules, resampling that keeps the play time, VBR limits, the header bits in
// every frame, failures, and WAV files other tools wrote.
#include "common/mediagen.h"
#include "encoders/mp3/lamecoder.h"
#include "media/mpegaudio.h"
#include "mp3frames.h"
#include "wavebytes.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace wavebytes;

namespace {

// Interleaved 16-bit samples: a 440 Hz tone, or noise whose loudness
// changes every tenth of a second when `varied` (so that VBR has something
// to vary over).
Bytes Samples(int frames, int channels, int rate, bool varied = false) {
    Bytes out;
    // The fixed seed makes the noise the same on every run, so the VBR results repeat.
    std::uint32_t seed = 12345;
    for (int i = 0; i < frames; ++i) {
        double v = 8000 * std::sin(2 * M_PI * 440 * i / rate);
        if (varied) {
            // A linear congruential step; the product wraps modulo 2^32 because seed is unsigned.
            seed = seed * 1103515245 + 12345;
            // Fifteen bits from the upper half, shifted down by 16384, give a value from -16384 to
            // 16383.
            const double noise = static_cast<int>((seed >> 16) & 0x7FFF) - 16384;
            // i / (rate / 10) numbers each tenth of a second, and % 3 cycles it through silence,
            // noise and doubled noise. At 44100 Hz frame 9000 is in tenth 2, so it gets noise * 2.
            // That product reaches at most -32768..32766, which still fits a 16-bit sample.
            v = ((i / (rate / 10)) % 3 == 0) ? 0 : noise * ((i / (rate / 10)) % 3);
        }
        // Every channel of a frame carries the same sample.
        for (int c = 0; c < channels; ++c)
            Put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    return out;
}

// Wraps the samples in a 44-byte PCM header (format 1, 16 bits) whose data size is the byte count
// of the samples.
Bytes PcmWave(int frames, int channels, int rate, bool varied = false) {
    const Bytes samples = Samples(frames, channels, rate, varied);
    return Wave(
        Format(1, static_cast<std::uint16_t>(channels), static_cast<std::uint32_t>(rate), 16),
        static_cast<std::uint32_t>(samples.size()), samples);
}

bool WriteBytes(const QString& path, const Bytes& bytes) {
    // True only when the file opens and every byte is written; a short write counts as failure.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
               qint64(bytes.size());
}

QString ReadText(const QString& path) {
    // An unreadable file gives an empty string, so a comparison with "old" fails rather than
    // throwing.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// Runs a tool with a bounded wait; false when it is missing or fails.
bool RunTool(const QString& program, const QStringList& arguments) {
    // A tool missing from the PATH is caught here, before any wait, so the caller can skip the
    // row.
    if (QStandardPaths::findExecutable(program).isEmpty())
        return false;
    QProcess process;
    process.start(program, arguments);
    // Waits at most 60 seconds; a timeout, a crash or a nonzero exit code all give false.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

// Each slot writes its inputs and outputs into one temporary folder that lives as long as the test
// object; Record and Encode are the helpers the slots share.
class TestLameCoder : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Every event of the coder as a line, in order.
    QStringList m_events;
    // Clears the list first so each run's events stand alone. File events keep only the index and
    // the file name, so the expected rows do not depend on the temporary path.
    void Record(TLameCoder& coder) {
        m_events.clear();
        coder.OnBeginProcess = [this] { m_events << "BeginProcess"; };
        coder.OnEndProcess = [this] { m_events << "EndProcess"; };
        coder.OnBeginFile = [this](std::uint16_t i, const QString& name) {
            m_events << QStringLiteral("BeginFile %1 %2").arg(i).arg(QFileInfo(name).fileName());
        };
        coder.OnEndFile = [this](std::uint16_t i, const QString& name) {
            m_events << QStringLiteral("EndFile %1 %2").arg(i).arg(QFileInfo(name).fileName());
        };
        // Progress is recorded as the bare number, which is how the expected rows list it.
        coder.OnProgress = [this](std::uint16_t percent) { m_events << QString::number(percent); };
    }

    // Writes the input as <name>.wav, sets it as the only input with <name>.mp3 as its output, and
    // parses what the coder wrote. If the input cannot be written it returns default frames, so
    // the later checks fail.
    TMp3Frames Encode(TLameCoder& coder, const Bytes& input, const QString& name = "in") {
        const QString in = Path(name + ".wav");
        const QString out = Path(name + ".mp3");
        if (!WriteBytes(in, input))
            return {};
        coder.InputFiles = {in};
        coder.OutputFiles = {out};
        coder.ProcessFiles();
        return TMp3Frames::Read(out);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void defaults() {
        TLameCoder coder;
        QCOMPARE(coder.SampleRate, 44100);
        QCOMPARE(coder.Bitrate, 128);
        QCOMPARE(coder.MaxBitrate, 320);
        QCOMPARE(coder.Quality, MPEG_QUALITY::NORMAL_QUALITY);
        QCOMPARE(coder.Mode, TLameMode::STEREO);
        // CRC is the only header bit on by default.
        QVERIFY(!coder.Private && coder.CRC && !coder.Copyright && !coder.Original);
        QVERIFY(!coder.WriteVBRHeader && !coder.EnableVBR());
        QCOMPARE(coder.VBRQuality, 4);
        QCOMPARE(coder.LameVersion.DLLMajorVersion, 3);
        // SetEnableVBR also switches WriteVBRHeader, in both directions.
        coder.SetEnableVBR(true);
        QVERIFY(coder.WriteVBRHeader);
        coder.SetEnableVBR(false);
        QVERIFY(!coder.WriteVBRHeader);
    }

    void eventsOfARun_data() {
        QTest::addColumn<int>("frames"); // -1: no file at all
        QTest::addColumn<QStringList>("events");
        const QStringList file{"BeginProcess", "BeginFile 0 in.wav"};
        // With no input files the run still reports its begin and end, and nothing in between.
        QTest::newRow("empty list") << -1 << QStringList{"BeginProcess", "EndProcess"};
        // A header with no data is still a file: it begins and ends, but no percentage is
        // reported.
        QTest::newRow("44-byte WAV: no progress")
            << 0 << file + QStringList{"EndFile 0 in.mp3", "EndProcess"};
        // Two whole chunks of 8192 frames and a short one.
        QTest::newRow("short last chunk")
            << 2 * 8192 + 100
            << file + QStringList{"49", "99", "100", "EndFile 0 in.mp3", "EndProcess"};
    }
    void eventsOfARun() {
        QFETCH(int, frames);
        QFETCH(QStringList, events);
        TLameCoder coder;
        Record(coder);
        // -1 runs the coder with empty lists and writes no WAV at all.
        if (frames < 0) {
            coder.ProcessFiles();
            QCOMPARE(m_events, events);
            return;
        }
        const TMp3Frames mp3 = Encode(coder, PcmWave(frames, 2, 44100));
        QCOMPARE(m_events, events);
        // No bytes may follow the last MPEG frame.
        QCOMPARE(mp3.Trailing, 0);
        // The encoder adds its delay and pads to whole frames, never more
        // than three frames; a last chunk encoded at full size would add
        // thousands of samples.
        QVERIFY2(mp3.Samples >= frames && mp3.Samples <= frames + 3 * 1152,
                 qPrintable(QString::number(mp3.Samples)));
    }

    // The MP3's rate is the chosen one; the input's rate comes from its
    // header, so the play time stays.
    void resamplingKeepsThePlayTime_data() {
        QTest::addColumn<int>("inputRate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("outputRate");
        QTest::addColumn<int>("bitRate");
        // Each input is 1.5 seconds long, so at 44100 Hz it has 66150 frames.
        QTest::newRow("44100 -> 22050") << 44100 << 2 << 22050 << 128;
        QTest::newRow("44100 -> 32000") << 44100 << 2 << 32000 << 128;
        QTest::newRow("mono 48000 -> 44100") << 48000 << 1 << 44100 << 128;
        QTest::newRow("22050 kept") << 22050 << 2 << 22050 << 128;
        // Six times the samples out of each chunk, at the highest rate.
        QTest::newRow("8000 -> 48000 at 320") << 8000 << 2 << 48000 << 320;
        // An input rate far below any MP3 rate still has to come out at 44100.
        QTest::newRow("1000 -> 44100") << 1000 << 1 << 44100 << 128;
    }
    void resamplingKeepsThePlayTime() {
        QFETCH(int, inputRate);
        QFETCH(int, channels);
        QFETCH(int, outputRate);
        QFETCH(int, bitRate);
        TLameCoder coder;
        coder.SampleRate = outputRate;
        coder.Bitrate = bitRate;
        // inputRate * 3 / 2 frames is 1.5 seconds at any rate; at 8000 Hz that is 12000 frames.
        const TMp3Frames mp3 = Encode(coder, PcmWave(inputRate * 3 / 2, channels, inputRate));
        QCOMPARE(mp3.SampleRate, outputRate);
        // The 0.1-second margin absorbs the encoder's delay and its padding to whole frames.
        QVERIFY2(std::abs(mp3.Seconds() - 1.5) < 0.1, qPrintable(QString::number(mp3.Seconds())));
    }

    // Without "WAVE" at bytes 8..11 the whole file is CD audio, header
    // bytes included: two channels, or one in mono mode.
    void rawPcm_data() {
        QTest::addColumn<TLameMode>("mode");
        QTest::addColumn<double>("seconds");
        QTest::newRow("stereo") << TLameMode::STEREO << 1.0;
        QTest::newRow("joint stereo") << TLameMode::JSTEREO << 1.0;
        // The same bytes read as one channel give twice the frames, so mono plays for two seconds.
        QTest::newRow("mono") << TLameMode::MONO << 2.0;
    }
    void rawPcm() {
        QFETCH(TLameMode, mode);
        QFETCH(double, seconds);
        TLameCoder coder;
        coder.Mode = mode;
        // One second of stereo tone is 176400 bytes.
        Bytes raw = Samples(44100, 2, 44100);
        // Overwrites the first 12 bytes so that bytes 8..11 read "WAVX" and not "WAVE", which
        // makes the coder treat the file as raw.
        std::copy_n("RIFF....WAVX", 12, raw.begin());
        const TMp3Frames mp3 = Encode(coder, raw);
        QCOMPARE(mp3.SampleRate, 44100);
        QVERIFY2(std::abs(mp3.Seconds() - seconds) < 0.1,
                 qPrintable(QString::number(mp3.Seconds())));
    }

    void headerBitsInEveryFrame_data() {
        QTest::addColumn<bool>("priv");
        QTest::addColumn<bool>("crc");
        QTest::addColumn<bool>("copyright");
        QTest::addColumn<bool>("original");
        QTest::newRow("defaults (CRC only)") << false << true << false << false;
        QTest::newRow("none") << false << false << false << false;
        QTest::newRow("all") << true << true << true << true;
        // Each flag is also set on its own, so that one bit cannot stand in for another.
        QTest::newRow("private") << true << false << false << false;
        QTest::newRow("copyright") << false << false << true << false;
        QTest::newRow("original") << false << false << false << true;
    }
    void headerBitsInEveryFrame() {
        QFETCH(bool, priv);
        QFETCH(bool, crc);
        QFETCH(bool, copyright);
        QFETCH(bool, original);
        TLameCoder coder;
        coder.Private = priv;
        coder.CRC = crc;
        coder.Copyright = copyright;
        coder.Original = original;
        const TMp3Frames mp3 = Encode(coder, PcmWave(44100, 2, 44100));
        // One second at 44100 Hz, with 1152 samples per frame, makes about 38 frames.
        QVERIFY(mp3.Frames > 30);
        // All and Any must both equal the flag, so the bit is either in every frame or in none.
        QCOMPARE(mp3.AllPrivate, priv);
        QCOMPARE(mp3.AnyPrivate, priv);
        QCOMPARE(mp3.AllCrc, crc);
        QCOMPARE(mp3.AnyCrc, crc);
        QCOMPARE(mp3.AllCopyright, copyright);
        QCOMPARE(mp3.AnyCopyright, copyright);
        QCOMPARE(mp3.AllOriginal, original);
        QCOMPARE(mp3.AnyOriginal, original);
        // With VBR off, every frame uses the 128 kbit/s default.
        QCOMPARE(mp3.BitRates, std::set<int>{128});
        // CBR too carries its Info frame (the length for players).
        QVERIFY(mp3.HeaderFrame);
    }

    // Another decoder gives back as many samples as went in: the Info (or
    // Xing) frame tells it the encoder's delay and padding.
    void decodesToTheInputLength_data() {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("vbr");
        // The counts are not multiples of 1152, so the decoder has to trim padding as well as the
        // delay.
        QTest::newRow("CBR stereo") << 44100 + 333 << 2 << false;
        QTest::newRow("CBR mono") << 22050 + 7 << 1 << false;
        QTest::newRow("VBR stereo") << 44100 * 2 + 1 << 2 << true;
    }
    void decodesToTheInputLength() {
        QFETCH(int, frames);
        QFETCH(int, channels);
        QFETCH(bool, vbr);
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is not installed");
        TLameCoder coder;
        coder.SetEnableVBR(vbr);
        Encode(coder, PcmWave(frames, channels, 44100, vbr), "length");
        QProcess ffmpeg;
        // Decodes to raw signed 16-bit little-endian samples on standard output.
        ffmpeg.start("ffmpeg", {"-v", "error", "-i", Path("length.mp3"), "-f", "s16le", "-"});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        // Bytes divided by 2 per sample times the channel count give frames; 44433 stereo frames
        // make 177732 bytes.
        const qint64 decoded = ffmpeg.readAllStandardOutput().size() / (2 * channels);
        QCOMPARE(decoded, qint64(frames));
    }

    void vbrStaysWithinItsLimits() {
        TLameCoder coder;
        coder.SetEnableVBR(true);
        // With VBR on, Bitrate acts as the lowest rate allowed; the checks below hold it to
        // 96..192.
        coder.Bitrate = 96;
        coder.MaxBitrate = 192;
        coder.VBRQuality = 2;
        // Varied input gives VBR loud and silent stretches to choose different rates for.
        const TMp3Frames mp3 = Encode(coder, PcmWave(44100 * 2, 2, 44100, true), "vbr");
        QVERIFY(mp3.HeaderFrame);
        QVERIFY2(mp3.BitRates.size() > 1, "the bit rate never varied");
        QVERIFY(*mp3.BitRates.begin() >= 96);
        QVERIFY(*mp3.BitRates.rbegin() <= 192);
        TAudioInfo info;
        info.ReadFile(Path("vbr.mp3").toStdString());
        QVERIFY(info.IsVBR);
        // The frame count TAudioInfo reads from the header is one less than the frames TMp3Frames
        // counts.
        QCOMPARE(info.VbrFrames, std::uint32_t(mp3.Frames - 1));
    }

    void failuresEndTheRunAndKeepTheOldOutput() {
        const QString good = Path("good.wav");
        QVERIFY(WriteBytes(good, PcmWave(1000, 2, 44100)));
        const QString eightBit = Path("eight.wav");
        // 400 bytes of 8-bit silence (0x80 is the midpoint); the coder refuses this input.
        QVERIFY(WriteBytes(eightBit, Wave(Format(1, 2, 44100, 8), 400, Bytes(400, 0x80))));
        const QString kept = Path("kept.mp3");
        // A file already at the output name, used to show that failures leave it unchanged.
        QVERIFY(WriteBytes(kept, Bytes{'o', 'l', 'd'}));

        struct TCase {
            const char* Name;
            QStringList Inputs, Outputs;
            QStringList Events;
        };
        // Each failing case stops the events right after BeginFile, with no EndFile and no
        // EndProcess. In the last case the first file finishes; 1000 frames fit in one chunk, so
        // its only progress is 100. The second input has no output and throws.
        const QList<TCase> cases{
            {"missing input",
             {Path("none.wav")},
             {Path("none.mp3")},
             {"BeginProcess", "BeginFile 0 none.wav"}},
            {"output folder missing",
             {good},
             {Path("no/such/folder.mp3")},
             {"BeginProcess", "BeginFile 0 good.wav"}},
            {"8-bit input", {eightBit}, {kept}, {"BeginProcess", "BeginFile 0 eight.wav"}},
            {"an input without its output",
             {good, good},
             {Path("first.mp3")},
             {"BeginProcess", "BeginFile 0 good.wav", "100", "EndFile 0 first.mp3"}},
        };
        for (const TCase& c : cases) {
            TLameCoder coder;
            Record(coder);
            coder.InputFiles = c.Inputs;
            coder.OutputFiles = c.Outputs;
            QVERIFY_THROWS_EXCEPTION(ELameError, coder.ProcessFiles());
            QCOMPARE(m_events, c.Events);
        }
        // The 8-bit failure did not touch the older file.
        QCOMPARE(ReadText(kept), QStringLiteral("old"));

        // A stop asked between chunks ends the file in hand: no output, and
        // an older file of that name stays whole.
        TLameCoder stopping;
        stopping.InputFiles = {good};
        stopping.OutputFiles = {kept};
        // The stop comes from the first progress event, that is, after the first chunk.
        stopping.OnProgress = [&stopping](std::uint16_t) { stopping.Stop(); };
        QVERIFY_THROWS_EXCEPTION(ELameError, stopping.ProcessFiles());
        QCOMPARE(ReadText(kept), QStringLiteral("old"));

        // A handler that starts another run while one is going.
        TLameCoder coder;
        coder.InputFiles = {good};
        coder.OutputFiles = {Path("outer.mp3")};
        // Starting a run from inside a handler throws ELameError and ends the outer run.
        coder.OnProgress = [&coder](std::uint16_t) { coder.ProcessFiles(); };
        QVERIFY_THROWS_EXCEPTION(ELameError, coder.ProcessFiles());
        // With the handler cleared, the same coder runs to completion, so the refusal left it
        // usable.
        coder.OnProgress = nullptr;
        coder.ProcessFiles();
        QVERIFY(QFile::exists(Path("outer.mp3")));
        // No file named like *.mp3.* remains in the folder after the failed and stopped runs.
        QCOMPARE(QDir(m_dir.path()).entryList({"*.mp3.*"}, QDir::Files), QStringList());
    }

    // Tools write more than the 44-byte header (a LIST chunk, other rates):
    // none of it is encoded as sound and the play time is the tool's.
    void wavFromOtherTools_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("rate");
        // ffmpeg's lavfi source makes a 1.5-second 440 Hz sine, stereo, 44100 Hz, 16-bit; -y
        // overwrites an older file.
        QTest::newRow("ffmpeg") << "ffmpeg"
                                << QStringList{"-hide_banner", "-loglevel",
                                               "error",        "-y",
                                               "-f",           "lavfi",
                                               "-i",           "sine=frequency=440:duration=1.5",
                                               "-ac",          "2",
                                               "-ar",          "44100",
                                               "-c:a",         "pcm_s16le"}
                                << 44100;
        // -n is sox's null input. The options before the output name set 32000 Hz, one channel and
        // 16 bits.
        QTest::newRow("sox") << "sox" << QStringList{"-n", "-r", "32000", "-c", "1", "-b", "16"}
                             << 32000;
    }
    void wavFromOtherTools() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, rate);
        const QString in = Path(program + ".wav");
        QStringList all = arguments;
        // sox takes its effect after the output file name, so the synth arguments follow the path.
        if (program == "sox")
            all << in << "synth"
                << "1.5"
                << "sine"
                << "440";
        else
            all << in;
        if (!RunTool(program, all))
            QSKIP("the tool is not installed");
        TLameCoder coder;
        // The MP3 rate matches the tool's, so the play time checks the header handling and not
        // resampling.
        coder.SampleRate = rate;
        coder.InputFiles = {in};
        coder.OutputFiles = {Path(program + ".mp3")};
        coder.ProcessFiles();
        const TMp3Frames mp3 = TMp3Frames::Read(Path(program + ".mp3"));
        QCOMPARE(mp3.SampleRate, rate);
        QVERIFY2(std::abs(mp3.Seconds() - 1.5) < 0.1, qPrintable(QString::number(mp3.Seconds())));
    }
};

// No window is needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestLameCoder)
#include "test_lamecoder.moc"
