// Memory over a long session: a playlist of 1,000 short WAV files played
// through the real engine (no sound device, no picture: LORIMEL_MPV_OPTIONS
// ao=null,vo=null unless set), each track moving on to the next at its end
// as the window's player does. The process's private memory is read after a
// first round of the list and again after 1,000 more track changes. Prints
//   BENCH track-change-growth <kB per 1000 changes> kB
//   BENCH track-change-first-round <kB the first round added> kB
//   BENCH track-change-private <kB after the first round> kB
// With an argument N, N changes are measured instead (the figure is still
// given per 1000).
#include "app/playercontroller.h"
#include "playback/mmcplayer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFiles = 1000;
// One whole round of the list first: what is remembered per file (display
// names, among others) is bounded by the number of files, not of changes.
constexpr int kWarmUpChanges = kFiles;
// 200 ms of 8 kHz mono silence apart from a few samples, so that files
// differ.
constexpr int kSampleRate = 8000;
constexpr int kSamples = 1600;
// Far beyond what a change takes; only a stuck engine reaches it.
constexpr qint64 kMaxMsPerChange = 10000;

void PutLe(QByteArray& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

QByteArray MakeWav(int index) {
    QByteArray data(kSamples * 2, '\0');
    data[0] = char(index & 0xFF);
    data[1] = char((index >> 8) & 0x7F);
    QByteArray out("RIFF");
    PutLe(out, std::uint32_t(36 + data.size()), 4);
    out.append("WAVEfmt ");
    PutLe(out, 16, 4);
    PutLe(out, 1, 2); // PCM
    PutLe(out, 1, 2); // mono
    PutLe(out, kSampleRate, 4);
    PutLe(out, kSampleRate * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    out.append("data");
    PutLe(out, std::uint32_t(data.size()), 4);
    out.append(data);
    return out;
}

// Private memory (dirty and clean pages of this process alone), in kB.
long PrivateKb() {
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    long total = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            total += std::strtol(line.constData() + line.indexOf(':') + 1, nullptr, 10);
    }
    return total;
}

class TCountingView : public IPlayerView {
public:
    int Started = 0;

    void ShowTitle(const QString&) override {}
    void SetTimeText(const QString&) override {}
    void SetDurationText(const QString&) override {}
    QString DurationText() const override { return {}; }
    void SetPositionBars(int) override {}
    int PositionBar() const override { return 0; }
    void ShowTrackInfo(const TTrackInfo&) override { ++Started; }
    QString TagArtistText() const override { return {}; }
    QString TagTitleText() const override { return {}; }
    void SetTrayHint(const QString&) override {}
    void ShowPaused(bool) override {}
    void ShowVideoWindow(bool) override {}
    void CloseVideoWindow(bool) override {}
    void RefreshPlaylistWindow() override {}
};

// Serves events until `changes` more tracks have started; false when the
// player got stuck.
bool PlayOn(const TCountingView& view, int changes) {
    const int target = view.Started + changes;
    QElapsedTimer sinceLast;
    sinceLast.start();
    int last = view.Started;
    while (view.Started < target) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (view.Started != last) {
            last = view.Started;
            sinceLast.restart();
        } else if (sinceLast.elapsed() > kMaxMsPerChange) {
            return false;
        }
    }
    return true;
}

// Private memory with libmpv's large passing buffers (several MB, taken and
// given back as files come and go) left out: the least of the readings at
// the start of each of the next kReadings tracks. -1 when playback got stuck
// or the figure cannot be read.
constexpr int kReadings = 21;
long SettledPrivateKb(const TCountingView& view) {
    long least = -1;
    for (int i = 0; i < kReadings; ++i) {
        if (!PlayOn(view, 1))
            return -1;
        const long kb = PrivateKb();
        if (kb < 0)
            return -1;
        least = least < 0 ? kb : std::min(least, kb);
    }
    return least;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("LORIMEL_MPV_OPTIONS"))
        qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null");
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "track_change: no temporary folder\n");
        return 1;
    }
    qputenv("LORIMEL_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    const int measured = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (measured <= kReadings) {
        std::fprintf(stderr, "track_change: the number of changes must be above %d\n", kReadings);
        return 1;
    }

    const QString folder = home.path() + QStringLiteral("/Musica/");
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < kFiles; ++i) {
        const QString path =
            folder + QStringLiteral("Breve %1.wav").arg(i, 4, 10, QLatin1Char('0'));
        QFile f(path);
        const QByteArray bytes = MakeWav(i);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "track_change: cannot write %s\n", qPrintable(path));
            return 1;
        }
        paths << path;
    }

    QWidget owner;
    QWidget display;
    TCountingView view;
    TPlayerController controller(view);
    controller.SetEngine(
        std::make_unique<TMMCPlayer>(&owner, &display, controller.NotifyHandler()));
    controller.RepeatMode = true; // the list goes round for as long as it takes
    controller.Playlist.Entries = paths;
    controller.Playlist.CurrentIndex = 0;
    controller.PlayFromCurrent();

    const auto stuck = [&] {
        TBasePlayer* engine = controller.Engine();
        std::fprintf(
            stderr, "track_change: playback got stuck after %d tracks (entry %u, mode %d)\n",
            view.Started, controller.Playlist.CurrentIndex, engine ? int(engine->GetMode()) : -1);
        return 1;
    };
    // Each reading takes kReadings changes, counted in the rounds.
    const long started = SettledPrivateKb(view);
    if (started < 0 || !PlayOn(view, kWarmUpChanges - 2 * kReadings))
        return stuck();
    const long before = SettledPrivateKb(view);
    if (before < 0 || !PlayOn(view, measured - kReadings))
        return stuck();
    const long after = SettledPrivateKb(view);
    controller.StopPlayback();
    if (after < 0)
        return stuck();
    std::printf("BENCH track-change-growth %ld kB\n", (after - before) * 1000 / measured);
    std::printf("BENCH track-change-first-round %ld kB\n", before - started);
    std::printf("BENCH track-change-private %ld kB\n", before);
    return 0;
}
