// A whole MP3 run of the ripper (extraction, MP3 at 128 kbit/s, ID3v1 tag,
// removal of the WAV) over a generated 10-minute, three-track CUE/BIN image,
// against cd-paranoia followed by lame -b 128 on each track of the same
// image; prints the times and their ratio (best of a few passes).
#include "benchimage.h"
#include "cdaccess/cdripper.h"
#include "encoders/lamecoder.h"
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

constexpr int kSectorBytes = kBenchSectorBytes;
constexpr int kTrackSectors = 200 * 75; // 3 x 200 s = 10 minutes
constexpr int kPasses = 2;

double Seconds(const std::chrono::steady_clock::time_point& since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

class TQuietView : public IRipRunView {
public:
    bool TrackChecked(int) override { return true; }
    void SetRunning(bool) override {}
    void SetProgressText(const QString&) override {}
    void SetCurrentTrack(int) override {}
};

double RipOurs(const QString& dir) {
    TCdRipper ripper(MakeParanoiaExtractor((dir + "/disc.cue").toStdString()));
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
    encoders.Lame().ProcessMessages = nullptr;
    encoders.ConfigureMp3({"128", "320", "44100", false, false, false, false});
    TQuietView view;
    TRipRun run(view, tracks, outputs, ripper, encoders.Encoders(), "Mp3", true);
    const auto start = std::chrono::steady_clock::now();
    run.BeginRun();
    for (int i = 0; i < run.TrackCount(); ++i)
        run.ProcessTrack(i);
    run.EndRun();
    const double s = Seconds(start);
    for (int t = 1; t <= 3; ++t)
        if (QFile(QStringLiteral("%1/ours%2.mp3").arg(dir).arg(t)).size() < 1000000) {
            std::fprintf(stderr, "track %d was not encoded\n", t);
            std::exit(1);
        }
    return s;
}

double RipPeer(const QString& dir) {
    const std::string cmd = "cd '" + dir.toStdString() +
                            "' && cd-paranoia -q -d disc.cue -B 1-3 >/dev/null 2>&1 && "
                            "for t in 01 02 03; do lame --quiet -b 128 track$t.cdda.wav "
                            "peer$t.mp3 || exit 1; rm -f track$t.cdda.wav; done";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0)
        return -1;
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString dir =
        QDir::tempPath() + QStringLiteral("/lorimel-bench-ripmp3-%1").arg(::getpid());
    QDir().mkpath(dir);
    if (!WriteBenchImage(dir.toStdString(), kTrackSectors))
        return 1;
    const bool peer =
        std::system("command -v cd-paranoia >/dev/null 2>&1 && command -v lame >/dev/null 2>&1") ==
        0;
    double ours = 1e9;
    double theirs = 1e9;
    for (int pass = 0; pass < kPasses; ++pass) {
        ours = std::min(ours, RipOurs(dir));
        if (peer)
            theirs = std::min(theirs, RipPeer(dir));
    }
    std::printf("BENCH rip-mp3 ours %.3f s\n", ours);
    if (peer && theirs > 0) {
        std::printf("BENCH rip-mp3 cd-paranoia+lame %.3f s\n", theirs);
        std::printf("BENCH rip-mp3 ratio %.2f x\n", ours / theirs);
    } else {
        std::fprintf(stderr, "cd-paranoia or lame not installed: no ratio\n");
    }
    QDir(dir).removeRecursively();
    return 0;
}
