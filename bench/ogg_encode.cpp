// Encodes a generated 10-minute WAV to Ogg Vorbis at 128 kbit/s through the
// hand-off and the plug-in (libOggVorbis.so beside this program) and, in
// the same run, with oggenc on the same file; prints the processor times and their
// ratio (best of a few passes, taken in turn).
#include "encodebench.h"
#include "encoders/vorbis/ogghandoff.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace encodebench;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TOggHandOff handOff;
    if (!QFile::exists(handOff.LibraryFolders.value(0) + TOggHandOff::LibraryFileName)) {
        std::fprintf(stderr, "libOggVorbis.so is not beside the benchmark\n");
        return 1;
    }
    handOff.LibraryFolders = handOff.LibraryFolders.mid(0, 1);
    const fs::path dir =
        fs::temp_directory_path() / ("lorimel-bench-ogg-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    WriteWav(dir / "in.wav");
    const bool peer = std::system("command -v oggenc >/dev/null 2>&1") == 0;
    const QString in = QString::fromStdString((dir / "in.wav").string());
    const QString out = QString::fromStdString((dir / "ours.ogg").string());
    double ours = 1e9;
    double theirs = 1e9;
    for (int pass = 0; pass < kPasses; ++pass) {
        const double start = OwnSeconds();
        try {
            handOff.Encode(in, out, QString(), QStringLiteral("44100"), QStringLiteral("128"));
        } catch (const ELorimelError& error) {
            std::fprintf(stderr, "encoding failed: %s\n", error.what());
            return 1;
        }
        ours = std::min(ours, OwnSeconds() - start);
        if (peer)
            theirs = std::min(theirs,
                              TimeCommand("oggenc -Q -b 128 -o '" + (dir / "oggenc.ogg").string() +
                                          "' '" + (dir / "in.wav").string() + "'"));
    }
    std::printf("BENCH ogg-encode ours %.3f s\n", ours);
    if (peer && theirs > 0) {
        std::printf("BENCH ogg-encode oggenc %.3f s\n", theirs);
        std::printf("BENCH ogg-encode ratio %.2f x\n", ours / theirs);
    } else {
        std::fprintf(stderr, "oggenc not installed: no ratio\n");
    }
    fs::remove_all(dir);
    return 0;
}
