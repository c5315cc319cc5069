// A whole MP3 run of the ripper (extraction, MP3 at 128 kbit/s, its tags,
// removal of the WAV; tracks encoded side by side, as many as the cores,
// while the next is extracted) over
// a generated 10-minute, three-track CUE/BIN image, against cd-paranoia
// followed by lame -b 128 on each track of the same image; prints the times
// and their ratio (best of a few passes).
#include "benchimage.h"
#include "cdaccess/cdripper.h"
#include "encoders/formatregistry.h"
#include "ripper/ripencoders.h"
#include "ripper/riprun.h"
#include "ripper/riptracks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kTrackSectors = 200 * 75; // 3 x 200 s = 10 minutes
constexpr int kPasses = 2;

class TQuietView : public IRipRunView {
public:
    bool TrackChecked(int) override { return true; }
    void SetRunning(bool) override {}
    void SetProgressText(const QString&) override {}
    void SetCurrentTrack(int) override {}
};

double RipOurs(const QString& dir) {
    TCdRipper ripper(MakeCdExtractor((dir + "/disc.cue").toStdString()));
    ripper.ProcessEvents = nullptr;
    TRipTracks tracks;
    tracks.FillFromScan(1, 3, "Traccia");
    QStringList outputs;
    for (int t = 1; t <= 3; ++t) {
        tracks.Values(t - 1).SetValue("TRACKNUMBER", QString::number(t));
        tracks.Values(t - 1).SetValue("TRACKTITLE", QStringLiteral("Track %1").arg(t));
        outputs << QStringLiteral("%1/ours%2.Mp3").arg(dir).arg(t);
    }
    TRipEncoderSet encoders({});
    TRipFormatTexts texts;
    texts.BitRate = "128";
    texts.MaxBitRate = "320";
    texts.SampleRate = "44100";
    encoders.Configure(RipFormatOf("Mp3"), texts);
    TQuietView view;
    TRipRun run(view, tracks, outputs, ripper, encoders.Encoders(), "Mp3", true);
    // As the window runs it: tracks are encoded on every core while the
    // next is read.
    run.Overlap = true;
    const auto start = std::chrono::steady_clock::now();
    run.BeginRun();
    for (int i = 0; i < run.TrackCount(); ++i)
        run.ProcessTrack(i);
    run.FinishRun(false);
    run.EndRun();
    const double s = SecondsSince(start);
    CheckBenchTracks(
        [&](int t) { return QStringLiteral("%1/ours%2.mp3").arg(dir).arg(t).toStdString(); },
        1000000, "encoded");
    return s;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString dir =
        QDir::tempPath() + QStringLiteral("/lorimel-bench-ripmp3-%1").arg(::getpid());
    QDir().mkpath(dir);
    if (!WriteBenchImage(dir.toStdString(), kTrackSectors))
        return 1;
    CompareWithPeer(
        "rip-mp3", "cd-paranoia+lame", kPasses,
        std::system("command -v cd-paranoia >/dev/null 2>&1 && command -v lame >/dev/null 2>&1") ==
            0,
        [&] { return RipOurs(dir); },
        "cd '" + dir.toStdString() +
            "' && cd-paranoia -q -d disc.cue -B 1-3 >/dev/null 2>&1 && "
            "for t in 01 02 03; do lame --quiet -b 128 track$t.cdda.wav "
            "peer$t.mp3 || exit 1; rm -f track$t.cdda.wav; done");
    QDir(dir).removeRecursively();
    return 0;
}
