// A whole run of the ripper to one format (extraction, encoding, tags,
// removal of the WAV; tracks encoded side by side, as many as the cores,
// while the next is extracted) over a generated 12-track, 49-minute CUE/BIN
// image of an album's shape, against cd-paranoia reading the same image
// followed by the format's own command-line encoder on each track; prints
// the times and their ratio.
//   rip_album mp3|ogg|flac
#include "benchimage.h"
#include "cdaccess/cdripper.h"
#include "encoders/formatregistry.h"
#include "ripper/ripencoders.h"
#include "ripper/riprun.h"
#include "ripper/riptracks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// One pass each: a run of 49 minutes of audio is long enough to be steady.
constexpr int kPasses = 1;

struct TBenchFormat {
    const char* Arg;       // the program's argument
    const char* Name;      // as the window shows it
    const char* Extension; // of the files made
    const char* Peer;      // the encoder the peer runs
    // The peer's command for one track: %s is the track's two digits.
    const char* Encode;
};

constexpr TBenchFormat kFormats[] = {
    {"mp3", "Mp3", "mp3", "lame", "lame --quiet -b 128 track%s.cdda.wav peer%s.mp3"},
    {"ogg", "Ogg", "ogg", "oggenc", "oggenc -Q -b 128 -o peer%s.ogg track%s.cdda.wav"},
    {"flac", "Flac", "flac", "flac", "flac -s -5 -o peer%s.flac track%s.cdda.wav"},
};

class TQuietView : public IRipRunView {
public:
    bool TrackChecked(int) override { return true; }
    void SetRunning(bool) override {}
    void SetProgressText(const QString&) override {}
    void SetCurrentTrack(int) override {}
};

double RipOurs(const QString& dir, const TBenchFormat& format) {
    const int count = static_cast<int>(kBenchAlbum.size());
    TCdRipper ripper(MakeCdExtractor((dir + "/disc.cue").toStdString()));
    ripper.ProcessEvents = nullptr;
    TRipTracks tracks;
    tracks.FillFromScan(1, count, "Traccia");
    QStringList outputs;
    for (int t = 1; t <= count; ++t) {
        tracks.Values(t - 1).SetValue("TRACKNUMBER", QString::number(t));
        tracks.Values(t - 1).SetValue("TRACKTITLE", QStringLiteral("Track %1").arg(t));
        outputs << QStringLiteral("%1/ours%2.%3").arg(dir).arg(t).arg(format.Name);
    }
    TRipEncoderSet encoders({});
    TRipFormatTexts texts;
    texts.BitRate = "128";
    texts.MaxBitRate = "320";
    texts.SampleRate = "44100";
    texts.FlacLevel = "5";
    encoders.Configure(RipFormatOf(QString::fromLatin1(format.Name)), texts);
    TQuietView view;
    TRipRun run(view, tracks, outputs, ripper, encoders.Encoders(),
                QString::fromLatin1(format.Name), true);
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
        [&](int t) {
            return QStringLiteral("%1/ours%2.%3").arg(dir).arg(t).arg(format.Extension).toStdString();
        },
        100000, "encoded", count);
    return s;
}

// cd-paranoia reads every track, then the encoder encodes each in turn.
std::string PeerCommand(const QString& dir, const TBenchFormat& format) {
    const int count = static_cast<int>(kBenchAlbum.size());
    std::string command = "cd '" + dir.toStdString() + "' && cd-paranoia -q -d disc.cue -B 1-" +
                          std::to_string(count) + " >/dev/null 2>&1";
    for (int t = 1; t <= count; ++t) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%02d", t);
        char encode[256];
        std::snprintf(encode, sizeof encode, format.Encode, digits, digits);
        command += std::string(" && ") + encode + " && rm -f track" + digits + ".cdda.wav";
    }
    return command;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const TBenchFormat* format = nullptr;
    for (const TBenchFormat& f : kFormats)
        if (argc > 1 && std::strcmp(argv[1], f.Arg) == 0)
            format = &f;
    if (!format) {
        std::fprintf(stderr, "usage: rip_album mp3|ogg|flac\n");
        return 2;
    }
    const QString dir = QDir::tempPath() + QStringLiteral("/lorimel-bench-rip%1-%2")
                                               .arg(QString::fromLatin1(format->Arg))
                                               .arg(::getpid());
    QDir().mkpath(dir);
    if (!WriteBenchImage(dir.toStdString(), kBenchAlbum))
        return 1;
    const std::string available = std::string("command -v cd-paranoia >/dev/null 2>&1 && command -v ") +
                                  format->Peer + " >/dev/null 2>&1";
    const std::string name = std::string("rip-") + format->Arg;
    const std::string peer = std::string("cd-paranoia+") + format->Peer;
    CompareWithPeer(name.c_str(), peer.c_str(), kPasses, std::system(available.c_str()) == 0,
                    [&] { return RipOurs(dir, *format); }, PeerCommand(dir, *format));
    QDir(dir).removeRecursively();
    return 0;
}
