// Capture from ALSA into WAV files, on a machine without a sound card: the
// default capture device of an ALSA configuration of the test's own is the
// "file" plug-in reading known samples ("infile") over a null device, so a
// recording can be compared byte by byte. Also: a recorder killed in the
// middle, a full destination, refusals at start, and the mixer of a
// machine without a card.
#include "recorder/audiocapture.h"
#include "recorder/audiomixer.h"
#include "recorder/audiorecorder.h"
#include "recorder/soundlibrary.h"
#include "support/systemerrortext.h"

#include "common/environment.h"
#include "wavfile.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Half a second of a known signal in the format: a triangle on the left
// channel peaking at half of full scale and on the right at a quarter, with
// a slow step so that no two periods are alike.
QByteArray KnownSamples(const TPcmFormat& format) {
    const int frames = format.rate / 2;
    QByteArray bytes;
    bytes.reserve(frames * format.channels * format.bits / 8);
    for (int i = 0; i < frames; ++i) {
        const int phase = (i + i / 997) % 64;
        const double tri = (phase < 32 ? phase : 64 - phase) / 16.0 - 1.0; // -1..1
        for (int ch = 0; ch < format.channels; ++ch) {
            const double level = tri * (ch == 0 ? 0.5 : 0.25);
            if (format.bits == 16) {
                const auto s = qint16(qRound(level * 32768.0));
                bytes.append(char(s & 0xFF)).append(char((s >> 8) & 0xFF));
            } else {
                bytes.append(char(quint8(128 + qRound(level * 128.0))));
            }
        }
    }
    return bytes;
}

// Runs the event loop until the file has at least `bytes` (bounded); the
// loudest peaks seen on the way go to `peak`.
bool WaitForFileBytes(IAudioRecorder& recorder, qint64 bytes, std::array<float, 2>& peak) {
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const TRecordingStatus status = recorder.TakeStatus();
        peak = {std::max(peak[0], status.peak[0]), std::max(peak[1], status.peak[1])};
        if (status.fileBytes >= bytes)
            return true;
        QTest::qWait(10);
    }
    return false;
}

} // namespace

class TestCapture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void formats_data();
    void formats();
    void progressEverySecond_data();
    void progressEverySecond();
    void killedRecordingStaysPlayable();
    void fullDestination_data();
    void fullDestination();
    void deviceThatGoesAway();
    void deviceThatStalls_data();
    void deviceThatStalls();
    void refusals();
    void mixerWithoutCard();

private:
    // The test's device that goes away (with `options`, the one that
    // stalls) is the default capture device until the guard goes; null when
    // its configuration could not be written.
    std::unique_ptr<TEnvironment> UseLostDevice(const QString& options) {
        // A file of its own each time: the sound library may keep what it
        // read from a file of the same name.
        const QString config = m_dir.filePath(QStringLiteral("lost%1.conf").arg(++m_lostConfigs));
        if (!WriteFile(config, QStringLiteral("pcm_type.lost { lib \"%1\" }\n"
                                              "pcm.!default { type lost %2 }\n")
                                   .arg(QStringLiteral(LORIMEL_LOST_DEVICE), options)
                                   .toUtf8()))
            return nullptr;
        auto environment = std::make_unique<TEnvironment>();
        environment->Set("ALSA_CONFIG_PATH", QFile::encodeName(config));
        return environment;
    }

    QTemporaryDir m_dir;
    int m_lostConfigs = 0;
    QString m_infile;
};

void TestCapture::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_infile = m_dir.filePath(QStringLiteral("in.raw"));
    const QString config = m_dir.filePath(QStringLiteral("asound.conf"));
    QVERIFY(WriteFile(config, AlsaConfig(m_infile)));
    QVERIFY(WriteFile(m_infile, QByteArray(4096, '\x80')));
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config));
}

void TestCapture::formats_data() {
    QTest::addColumn<int>("index");
    for (int index = 1; index <= PcmFormatCount; ++index) {
        const TPcmFormat f = PcmFormatFromIndex(index);
        QTest::addRow("%d: %s %d-bit %d Hz", index, f.channels == 2 ? "stereo" : "mono", f.bits,
                      f.rate)
            << index;
    }
}

void TestCapture::formats() {
    QFETCH(int, index);
    const TPcmFormat format = PcmFormatFromIndex(index);
    QCOMPARE(PcmFormatIndex(format), index);
    const QByteArray samples = KnownSamples(format);
    QVERIFY(WriteFile(m_infile, samples));
    const QString path = m_dir.filePath(QStringLiteral("format%1.wav").arg(index));

    std::unique_ptr<IAudioRecorder> recorder = CreateAlsaRecorder();
    QVERIFY(recorder->SetFormatIndex(index));
    QCOMPARE(recorder->Format(), format);
    QSignalSpy progressed(recorder.get(), &IAudioRecorder::Progressed);
    QVERIFY2(recorder->Start(path), qPrintable(recorder->LastError()));
    QVERIFY(recorder->IsRecording());
    // The plug-in gives samples as fast as they are asked for; past the end
    // of its file it repeats what it read, so only the start is compared.
    std::array<float, 2> peak{};
    QVERIFY(WaitForFileBytes(*recorder, 80 + samples.size(), peak));
    QVERIFY2(recorder->Stop(), qPrintable(recorder->LastError()));
    QVERIFY(!recorder->IsRecording());
    const TRecordingStatus status = recorder->TakeStatus();
    QVERIFY(status.elapsedMs >= 500);
    // The level meter: the loudest sample of each channel.
    QCOMPARE(std::max(peak[0], status.peak[0]), 0.5f);
    QCOMPARE(std::max(peak[1], status.peak[1]), format.channels == 2 ? 0.25f : 0.5f);
    // A progress report for each second written (a period may round it
    // up), none for the rest that the stop wrote.
    QTRY_VERIFY(!progressed.isEmpty());
    QVERIFY(progressed.size() <= status.elapsedMs / 1000);

    const QByteArray file = ReadAll(path);
    QCOMPARE(status.fileBytes, file.size());
    const std::optional<TWavHeader> h = ReadWavHeader(file);
    QVERIFY(h);
    QCOMPARE(h->formatTag, 1);
    QCOMPARE(h->channels, format.channels);
    QCOMPARE(h->bits, format.bits);
    QCOMPARE(h->rate, format.rate);
    QCOMPARE(h->blockAlign, format.channels * format.bits / 8);
    QCOMPARE(h->byteRate, format.rate * h->blockAlign);
    QCOMPARE(h->dataSize % std::uint64_t(h->blockAlign), 0u);
    QCOMPARE(h->riffSize, std::uint64_t(file.size() - 8));
    QVERIFY(h->dataSize >= std::uint64_t(samples.size()));
    QVERIFY(file.mid(qsizetype(h->dataOffset), samples.size()) == samples);
    const std::optional<QByteArray> decoded = DecodeWithFfmpeg(path, format.bits);
    if (!decoded)
        QSKIP("ffmpeg is not installed or refused the file (Debian package ffmpeg)");
    QCOMPARE(std::uint64_t(decoded->size()), h->dataSize);
    QVERIFY(decoded->startsWith(samples));
}

void TestCapture::progressEverySecond_data() {
    QTest::addColumn<int>("index");
    for (int index = 2; index <= PcmFormatCount; index += 4) {
        const TPcmFormat f = PcmFormatFromIndex(index);
        QTest::addRow("%d Hz", f.rate) << index;
    }
}

// Each progress report comes with one more second in the file and in the
// elapsed time, whatever the device's period: none skipped, none twice.
void TestCapture::progressEverySecond() {
    QFETCH(int, index);
    const TPcmFormat format = PcmFormatFromIndex(index);
    QVERIFY(WriteFile(m_infile, KnownSamples(format)));
    QString error;
    const TSoundCaptureFn make = SoundCaptureEntry(&error);
    QVERIFY2(make, qPrintable(error));
    std::unique_ptr<IAudioCapture> capture(make(""));
    QVERIFY(capture);
    // Read on the capture thread, at each report; looked at after the stop.
    std::vector<TRecordingStatus> reports;
    capture->SetProgressHandler([&] { reports.push_back(capture->TakeStatus()); });
    QVERIFY(capture->SetFormat(format));
    QVERIFY2(capture->Start(m_dir.filePath(QStringLiteral("seconds.wav")), true),
             qPrintable(capture->LastError()));
    // The plug-in gives samples as fast as they are asked for.
    QDeadlineTimer deadline(10000);
    while (capture->TakeStatus().elapsedMs < 25000 && !deadline.hasExpired())
        QThread::msleep(5);
    QVERIFY(capture->Stop());
    QVERIFY(reports.size() >= 20);
    const std::int64_t frameBytes = format.channels * format.bits / 8;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        QCOMPARE(reports[i].elapsedMs / 1000, std::int64_t(i + 1));
        if (i > 0)
            QCOMPARE(reports[i].fileBytes - reports[i - 1].fileBytes, format.rate * frameBytes);
    }
}

void TestCapture::killedRecordingStaysPlayable() {
    // The capture device reads a pipe that the test fills in real time, so
    // the helper records at the pace of a sound card until it is killed.
    const QString fifo = m_dir.filePath(QStringLiteral("live.raw"));
    const QString config = m_dir.filePath(QStringLiteral("live.conf"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QVERIFY(WriteFile(config, AlsaConfig(fifo)));
    // Held open for reading and writing, the pipe never blocks its opener.
    const int feed = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(feed >= 0);
    const auto closeFeed = qScopeGuard([feed] { ::close(feed); });

    const TPcmFormat format = PcmFormatFromIndex(11); // mono 16-bit 22050 Hz
    const int byteRate = format.rate * 2;
    const QString path = m_dir.filePath(QStringLiteral("killed.wav"));
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ALSA_CONFIG_PATH"), config);
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(LORIMEL_CAPTURE_HELPER), {path, QStringLiteral("11")});
    QVERIFY(helper.waitForStarted(10000));
    QVERIFY(helper.waitForReadyRead(10000));
    QCOMPARE(helper.readLine().trimmed(), QByteArray("recording"));

    // Three seconds of sound in tenths of a second.
    const QByteArray tenth = KnownSamples(format).left(byteRate / 10);
    qint64 fed = 0;
    for (int i = 0; i < 30; ++i) {
        QCOMPARE(::write(feed, tenth.constData(), size_t(tenth.size())), ssize_t(tenth.size()));
        fed += tenth.size();
        QThread::msleep(100);
    }
    QThread::msleep(200);
    ::kill(pid_t(helper.processId()), SIGKILL);
    QVERIFY(helper.waitForFinished(10000));
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

    const QByteArray file = ReadAll(path);
    const std::optional<TWavHeader> h = ReadWavHeader(file);
    QVERIFY2(h, "the killed recording's header does not describe the file");
    QVERIFY2(h->dataSize + std::uint64_t(byteRate) >= std::uint64_t(fed),
             qPrintable(QStringLiteral("%1 of %2 bytes").arg(h->dataSize).arg(fed)));
    const std::optional<QByteArray> decoded = DecodeWithFfmpeg(path, 16);
    if (!decoded)
        QSKIP("ffmpeg is not installed or refused the file (Debian package ffmpeg)");
    QVERIFY2(decoded->size() + byteRate >= fed,
             qPrintable(QStringLiteral("decoded %1 of %2 bytes").arg(decoded->size()).arg(fed)));
}

void TestCapture::fullDestination_data() {
    QTest::addColumn<TFullFolder::TKind>("kind");
    QTest::newRow("small tmpfs") << TFullFolder::TKind::Tmpfs;
    QTest::newRow("file-size limit") << TFullFolder::TKind::FileSizeLimit;
}

void TestCapture::fullDestination() {
    QFETCH(TFullFolder::TKind, kind);
    QVERIFY(WriteFile(m_infile, KnownSamples(PcmFormatFromIndex(20))));
    TFullFolder full(kind, m_dir.path());
    if (!full.Ready())
        QSKIP(qPrintable(full.Why()));
    const QString path = full.Path() + QStringLiteral("/full.wav");
    std::unique_ptr<IAudioRecorder> recorder = CreateAlsaRecorder();
    QSignalSpy failed(recorder.get(), &IAudioRecorder::Failed);
    QVERIFY(recorder->SetFormatIndex(20));
    QVERIFY2(recorder->Start(path), qPrintable(recorder->LastError()));
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.count(), 1);
    const QString error = failed.at(0).at(0).toString();
    // The whole cause, in the program's words.
    QCOMPARE(error, QStringLiteral("Impossibile scrivere il file \"%1\": %2")
                        .arg(path, SystemErrorText(full.ErrorNumber())));
    QCOMPARE(recorder->LastError(), error);
    QVERIFY(!recorder->IsRecording());
    QVERIFY(recorder->Stop()); // nothing left to stop

    const QByteArray file = ReadAll(path);
    const std::optional<TWavHeader> h = ReadWavHeader(file);
    QVERIFY(h);
    QVERIFY(h->dataSize > 0);
    QCOMPARE(std::uint64_t(file.size()), h->dataOffset + h->dataSize);
    QCOMPARE(h->riffSize, std::uint64_t(file.size() - 8));
    const std::optional<QByteArray> decoded = DecodeWithFfmpeg(path, 16);
    if (!decoded)
        QSKIP("ffmpeg is not installed or refused the file (Debian package ffmpeg)");
    QCOMPARE(std::uint64_t(decoded->size()), h->dataSize);
}

void TestCapture::deviceThatGoesAway() {
    // A capture device that hands over one second of a byte ramp and then
    // fails as a sound card pulled out does.
    const auto device = UseLostDevice({});
    QVERIFY(device);

    const QString path = m_dir.filePath(QStringLiteral("lost.wav"));
    std::unique_ptr<IAudioRecorder> recorder = CreateAlsaRecorder();
    QSignalSpy failed(recorder.get(), &IAudioRecorder::Failed);
    QVERIFY(recorder->SetFormatIndex(16));
    QVERIFY2(recorder->Start(path), qPrintable(recorder->LastError()));
    QVERIFY(failed.wait(10000));
    const QString error = failed.at(0).at(0).toString();
    QCOMPARE(error, QStringLiteral("Il dispositivo di acquisizione non è più disponibile: ") +
                        SystemErrorText(ENODEV));
    QVERIFY(!recorder->IsRecording());

    QByteArray ramp(44100 * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < ramp.size(); ++i)
        ramp[i] = char((i * 13 + i / 509) & 0xFF);
    const QByteArray file = ReadAll(path);
    const std::optional<TWavHeader> h = ReadWavHeader(file);
    QVERIFY(h);
    QCOMPARE(h->riffSize, std::uint64_t(file.size() - 8));
    QVERIFY(file.mid(qsizetype(h->dataOffset)) == ramp);
}

void TestCapture::deviceThatStalls_data() {
    QTest::addColumn<QString>("options");
    QTest::newRow("quiet") << "stall true";
    QTest::newRow("ready with nothing") << "stall true spin true";
}

// A device that stops delivering without an error: the recording goes on,
// and the recorder still reports once a second (however often the device
// wakes it), with the time standing and no level, so that the window's
// meter falls.
void TestCapture::deviceThatStalls() {
    QFETCH(QString, options);
    const auto device = UseLostDevice(options);
    QVERIFY(device);
    QElapsedTimer clock;
    clock.start();

    std::unique_ptr<IAudioRecorder> recorder = CreateAlsaRecorder();
    QSignalSpy progressed(recorder.get(), &IAudioRecorder::Progressed);
    QVERIFY(recorder->SetFormatIndex(16));
    QVERIFY2(recorder->Start(m_dir.filePath(QStringLiteral("stall.wav"))),
             qPrintable(recorder->LastError()));
    // The second delivered, then a second of nothing, and another.
    QTRY_VERIFY_WITH_TIMEOUT(progressed.size() >= 2, 10000);
    recorder->TakeStatus();
    QTRY_VERIFY_WITH_TIMEOUT(progressed.size() >= 3, 10000);
    QVERIFY(recorder->IsRecording());
    const TRecordingStatus status = recorder->TakeStatus();
    QCOMPARE(status.elapsedMs, 1000);
    QCOMPARE(status.fileBytes, 80 + 44100 * 4);
    QCOMPARE(status.peak[0], 0.0f);
    QVERIFY(recorder->Stop());
    // The second of audio, then one for each whole second of nothing.
    QVERIFY2(progressed.size() <= 1 + clock.elapsed() / 1000,
             qPrintable(QStringLiteral("%1 reports in %2 ms").arg(progressed.size()).arg(clock.elapsed())));
}

void TestCapture::refusals() {
    QVERIFY(WriteFile(m_infile, KnownSamples(PcmFormatFromIndex(16))));
    std::unique_ptr<IAudioRecorder> recorder = CreateAlsaRecorder();
    QCOMPARE(recorder->Format(), PcmFormatFromIndex(16));
    QCOMPARE(recorder->Device(), QStringLiteral("default"));

    QVERIFY(!recorder->SetFormatIndex(0));
    QVERIFY(!recorder->LastError().isEmpty());
    QVERIFY(!recorder->SetFormat({2, 24, 44100}));
    QCOMPARE(recorder->Format(), PcmFormatFromIndex(16));

    const QString existing = m_dir.filePath(QStringLiteral("keep.wav"));
    QVERIFY(WriteFile(existing, "keep"));
    recorder->SetDevice(QStringLiteral("no_such_device"));
    QVERIFY(!recorder->Start(existing));
    QVERIFY2(recorder->LastError().contains(QStringLiteral("no_such_device")),
             qPrintable(recorder->LastError()));
    QVERIFY(!recorder->IsRecording());
    QCOMPARE(ReadAll(existing), QByteArray("keep")); // a refused start replaces nothing

    recorder->SetDevice(QStringLiteral("default"));
    QVERIFY(!recorder->Start(m_dir.filePath(QStringLiteral("no/folder/x.wav"))));
    QCOMPARE(recorder->LastError(),
             QStringLiteral("Impossibile creare il file \"%1\": file o cartella inesistente")
                 .arg(m_dir.filePath(QStringLiteral("no/folder/x.wav"))));
    QVERIFY(!recorder->IsRecording());

    // Not asked to replace, an existing file stays as it is.
    QVERIFY(!recorder->Start(existing, false));
    QCOMPARE(recorder->LastError(),
             QStringLiteral("Impossibile creare il file \"%1\": il file esiste già").arg(existing));
    QCOMPARE(ReadAll(existing), QByteArray("keep"));

    const QString path = m_dir.filePath(QStringLiteral("twice.wav"));
    QVERIFY(recorder->Start(path));
    QVERIFY(!recorder->Start(path));
    QVERIFY(!recorder->SetFormatIndex(20));
    QVERIFY(recorder->IsRecording());
    QVERIFY(recorder->Stop());
    QVERIFY(recorder->Stop());
    QVERIFY(ReadWavHeader(ReadAll(path)));
}

void TestCapture::mixerWithoutCard() {
    if (!QDir(QStringLiteral("/dev/snd"))
             .entryList({QStringLiteral("controlC*")}, QDir::System)
             .isEmpty())
        QSKIP("this machine has a sound card");
    std::unique_ptr<IAudioMixer> mixer = CreateAlsaMixer();
    // The default device is listed all the same: a sound server records
    // through it where the kernel lists no card.
    QCOMPARE(mixer->Destinations(), QStringList{QStringLiteral("default")});
    QCOMPARE(mixer->DestinationDevice(0), QStringLiteral("default"));
    QCOMPARE(mixer->Destination(), -1);
    QVERIFY(mixer->DestinationDevice(1).isEmpty());
    // The test's configuration gives it no control device: no mixer.
    QVERIFY(!mixer->SelectDestination(0));
    QVERIFY(!mixer->LastError().isEmpty());
    QVERIFY(mixer->Lines().isEmpty());
    QCOMPARE(mixer->LineCount(), 0);
    QCOMPARE(mixer->Line(), -1);
    QVERIFY(!mixer->SelectLine(0));
    QCOMPARE(mixer->Volume(), 0);
    QVERIFY(!mixer->Mute());
    QVERIFY(!mixer->SetVolume(50));
    QVERIFY(!mixer->SetMute(true));
}

QTEST_GUILESS_MAIN(TestCapture)
#include "test_capture.moc"
