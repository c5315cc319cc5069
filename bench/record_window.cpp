// The whole player process while the recorder window records: the main
// window shown, the recorder opened from it and started with its record
// button on the default ALSA device in stereo 16-bit 44100 Hz, stopped with
// the same button once the given seconds of audio have been fed (checked in
// the finished file). Prints the process's CPU time (every thread) over the
// recording and over the whole run, and the window thread's share of the
// recording, in seconds:
//     <recording CPU> <whole run CPU> <window thread CPU>
// Arguments: seconds of audio, the WAV file to record to, and a time-out
// in seconds for the whole run.
#include "app/formlorimel.h"
#include "recorder/formrecording.h"
#include "toolkit/application.h"
#include "toolkit/flatwidgets.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <sys/resource.h>

namespace {

constexpr qint64 kBytesPerSecond = 44100 * 4;
constexpr qint64 kWavHeader = 80;

// RUSAGE_SELF: every thread of the process; RUSAGE_THREAD: the caller's.
double CpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    ::getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Every thread's name and run time in nanoseconds (the scheduler's own
// account, finer than the clock ticks of getrusage), by thread id.
std::map<QString, std::pair<QString, qint64>> ThreadTimes() {
    std::map<QString, std::pair<QString, qint64>> times;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        QFile sched(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (!comm.open(QIODevice::ReadOnly) || !sched.open(QIODevice::ReadOnly))
            continue;
        times[tid] = {QString::fromUtf8(comm.readAll()).trimmed(),
                      sched.readAll().split(' ').value(0).toLongLong()};
    }
    return times;
}

// Each thread's share of the span since `before`, to standard error, so
// that a run shows where the process's time went.
void PrintThreadShares(const std::map<QString, std::pair<QString, qint64>>& before) {
    for (const auto& [tid, now] : ThreadTimes()) {
        const auto was = before.find(tid);
        const qint64 ns = now.second - (was != before.end() ? was->second.second : 0);
        std::fprintf(stderr, "thread %s %s %.3f s\n", qPrintable(tid), qPrintable(now.first),
                     double(ns) / 1e9);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: record_window SECONDS FILE.wav [TIMEOUT]\n");
        return 2;
    }
    const qint64 seconds = std::atoll(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const qint64 timeoutMs = (argc > 3 ? std::atoll(argv[3]) : seconds + 60) * 1000;
    TApplication app(argc, argv);
    TFormLorimel form;
    form.show();
    form.PopupRegistratoreClick();
    TFormRecording* recorder = form.FormRecording.data();
    if (!recorder) {
        std::fprintf(stderr, "record_window: the recorder window did not open\n");
        return 1;
    }
    recorder->EditFileDestinazione->setText(path);
    // Let the windows show and settle before the measured span.
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();

    const double before = CpuSeconds();
    const double windowBefore = CpuSeconds(RUSAGE_THREAD);
    const auto threadsBefore = ThreadTimes();
    recorder->ButtonRec->click();
    if (!recorder->Controller->Recording()) {
        std::fprintf(stderr, "record_window: %s\n", qPrintable(recorder->LblErrore->Hint()));
        return 1;
    }
    // The device opens a little after the click (its configuration is read
    // then), and the feed starts with it, so the file holds the span less
    // that delay: a busy machine has taken over half a second. A second short
    // of the span still shows a recording that ran to the end.
    const qint64 wanted = kWavHeader + std::max<qint64>(seconds - 1, 1) * kBytesPerSecond;
    // A loop of its own: quitting the application would close the windows.
    // One look, a little after the audio wanted has been fed (the feed runs
    // at the real rate from the moment the device is opened): the recorder
    // writes its file a second at a time, so watching the file's size would
    // wake this process up to ten times more, and those wake-ups would count
    // as the player's. The file's size is checked once it is finalised.
    QEventLoop loop;
    QTimer::singleShot(int(std::min<qint64>(seconds * 1000 + 400, timeoutMs)), &loop,
                       &QEventLoop::quit);
    loop.exec();
    const bool recorded = recorder->Controller->Recording();
    PrintThreadShares(threadsBefore);
    recorder->ButtonRec->click();
    const double during = CpuSeconds() - before;
    const double window = CpuSeconds(RUSAGE_THREAD) - windowBefore;
    if (!recorded || QFileInfo(path).size() < wanted) {
        std::fprintf(stderr,
                     "record_window: the recording ended early (%s, %lld of %lld bytes): %s\n",
                     recorded ? "still recording at the end" : "stopped before the end",
                     static_cast<long long>(QFileInfo(path).size()), static_cast<long long>(wanted),
                     qPrintable(recorder->LblErrore->Caption()));
        return 1;
    }
    std::printf("%.3f %.3f %.3f\n", during, CpuSeconds(), window);
    return 0;
}
