// Encodes a generated 10-minute WAV to MP3 at 128 kbit/s through TLameCoder
// and, in the same run, with the lame command on the same file; prints the
// processor times and their ratio (best of a few passes, taken in turn).
#include "encodebench.h"
#include "encoders/mp3/lamecoder.h"

#include <QString>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace encodebench;

int main() {
    const fs::path dir =
        fs::temp_directory_path() / ("lorimel-bench-mp3-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    WriteWav(dir / "in.wav");
    const bool peer = std::system("command -v lame >/dev/null 2>&1") == 0;
    double ours = 1e9;
    double theirs = 1e9;
    for (int pass = 0; pass < kPasses; ++pass) {
        TLameCoder coder;
        coder.Bitrate = 128;
        coder.ProcessMessages = nullptr; // no application here
        coder.InputFiles = {QString::fromStdString((dir / "in.wav").string())};
        coder.OutputFiles = {QString::fromStdString((dir / "ours.mp3").string())};
        const double start = OwnSeconds();
        try {
            coder.ProcessFiles();
        } catch (const ELameError& error) {
            std::fprintf(stderr, "encoding failed: %s\n", error.what());
            return 1;
        }
        ours = std::min(ours, OwnSeconds() - start);
        if (peer)
            theirs =
                std::min(theirs, TimeCommand("lame --quiet -b 128 '" + (dir / "in.wav").string() +
                                             "' '" + (dir / "lame.mp3").string() + "'"));
    }
    std::printf("BENCH mp3-encode ours %.3f s\n", ours);
    if (peer && theirs > 0) {
        std::printf("BENCH mp3-encode lame %.3f s\n", theirs);
        std::printf("BENCH mp3-encode ratio %.2f x\n", ours / theirs);
    } else {
        std::fprintf(stderr, "lame not installed: no ratio\n");
    }
    fs::remove_all(dir);
    return 0;
}
