// The capture thread's cost: records 60 s of 48000 Hz stereo 16-bit audio
// through the recorder from the ALSA "file" plug-in, which hands over
// samples as fast as they are asked for, while this program reads the
// status every 50 ms. Prints the process's CPU time over the 60 s of audio
// recorded:
//     BENCH record-cpu ratio <CPU seconds / 60 s> x
#include "recorder/audiorecorder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

// The input file, the recorder's format and the ratio's divisor all follow from these two
// constants.
constexpr int kRate = 48000;
constexpr int kSeconds = 60;

// User plus system time of every thread of the process, so the recorder's capture thread counts as
// well as this one.
double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool WriteInput(const QString& path) {
    // Interleaved left/right samples: 48000 × 60 × 2 = 5,760,000 values, 11,520,000 bytes of raw
    // input.
    std::vector<std::int16_t> samples(std::size_t(kRate) * kSeconds * 2);
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        // i / 2 is the frame index; i = 96000 gives t = 1.0 s.
        const double t = double(i / 2) / kRate;
        samples[i] = std::int16_t(12000.0 * std::sin(2 * M_PI * 440.0 * t));
        samples[i + 1] = std::int16_t(9000.0 * std::sin(2 * M_PI * 660.0 * t));
    }
    QFile f(path);
    const auto bytes = qint64(samples.size() * sizeof(std::int16_t));
    return f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char*>(samples.data()), bytes) == bytes;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString infile = dir.filePath(QStringLiteral("in.raw"));
    const QString config = dir.filePath(QStringLiteral("asound.conf"));
    QFile conf(config);
    if (!dir.isValid() || !WriteInput(infile) || !conf.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "record_cpu: cannot write the input in %s\n", qPrintable(dir.path()));
        return 1;
    }
    // The default PCM captures from the raw input file and sends any playback to a null device.
    conf.write(QStringLiteral("pcm.!default { type file slave.pcm \"silence\" file \"/dev/null\" "
                              "infile \"%1\" format \"raw\" }\npcm.silence { type null }\n")
                   .arg(infile)
                   .toUtf8());
    conf.close();
    // Set before the recorder is created, so that its default device resolves through this
    // configuration.
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config));

    std::unique_ptr<IAudioRecorder> recorder = CreateAlsaRecorder();
    // Taken before Start, so opening the device and starting the capture count in the measured
    // time.
    const double before = CpuSeconds();
    if (!recorder->SetFormat({2, 16, kRate}) ||
        !recorder->Start(dir.filePath(QStringLiteral("out.wav")))) {
        std::fprintf(stderr, "record_cpu: %s\n", qPrintable(recorder->LastError()));
        return 1;
    }
    // A ten-minute guard, in case the reported elapsed time never reaches 60 s.
    QDeadlineTimer deadline(10 * 60 * 1000);
    float loudest = 0;
    std::int64_t elapsed = 0;
    while (elapsed < kSeconds * 1000 && recorder->IsRecording() && !deadline.hasExpired()) {
        QThread::msleep(50);
        const TRecordingStatus status = recorder->TakeStatus();
        // The loudest peak seen; if it stays 0 the run exits with 1, so a silent capture fails.
        loudest = std::max({loudest, status.peak[0], status.peak[1]});
        elapsed = status.elapsedMs;
    }
    if (!recorder->Stop() || elapsed < kSeconds * 1000) {
        std::fprintf(stderr, "record_cpu: recorded %lld ms: %s\n", static_cast<long long>(elapsed),
                     qPrintable(recorder->LastError()));
        return 1;
    }
    const double cpu = CpuSeconds() - before;
    // Divides by the audio the recorder reports, not by wall time; e.g. 1.2 s of CPU over 60.0 s
    // prints 0.0200 x.
    const double audio = double(elapsed) / 1000.0;
    std::printf("BENCH record-cpu seconds %.3f s\n", cpu);
    std::printf("BENCH record-cpu ratio %.4f x\n", cpu / audio);
    return loudest > 0 ? 0 : 1;
}
