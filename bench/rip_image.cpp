// Extracts every track of a generated 10-minute, three-track CUE/BIN image to
// WAV through TCdRipper and, in the same run, with cd-paranoia on the same
// image, and prints the times and their ratio (best of a few passes).
#include "benchimage.h"
#include "cdaccess/cdripper.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kSectorBytes = kBenchSectorBytes;
constexpr int kTrackSectors = 200 * 75; // 3 x 200 s = 10 minutes
constexpr int kPasses = 3;

double Seconds(const std::chrono::steady_clock::time_point& since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double RipOurs(const fs::path& dir) {
    TCdRipper ripper(MakeParanoiaExtractor((dir / "disc.cue").string()));
    ripper.ProcessEvents = nullptr;
    TRipToc toc;
    if (ripper.ReadToc(toc) != CdTocRead) {
        std::fprintf(stderr, "cannot read the image's table of contents\n");
        std::exit(1);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int t = 1; t <= toc.TrackCount; ++t)
        ripper.RipTrack(toc, static_cast<std::uint8_t>(t),
                        (dir / ("ours" + std::to_string(t) + ".wav")).string());
    const double s = Seconds(start);
    for (int t = 1; t <= 3; ++t)
        if (fs::file_size(dir / ("ours" + std::to_string(t) + ".wav")) !=
            44u + std::uintmax_t{kTrackSectors} * kSectorBytes) {
            std::fprintf(stderr, "track %d was not extracted whole\n", t);
            std::exit(1);
        }
    return s;
}

double RipPeer(const fs::path& dir) {
    const std::string cmd =
        "cd '" + dir.string() + "' && cd-paranoia -q -d disc.cue -B 1-3 >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0)
        return -1;
    return Seconds(start);
}

} // namespace

int main() {
    const fs::path dir =
        fs::temp_directory_path() / ("lorimel-bench-rip-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    if (!WriteBenchImage(dir, kTrackSectors))
        return 1;
    const bool peer = std::system("command -v cd-paranoia >/dev/null 2>&1") == 0;
    double ours = 1e9;
    double theirs = 1e9;
    for (int pass = 0; pass < kPasses; ++pass) {
        ours = std::min(ours, RipOurs(dir));
        if (peer)
            theirs = std::min(theirs, RipPeer(dir));
    }
    std::printf("BENCH rip-image ours %.3f s\n", ours);
    if (peer && theirs > 0) {
        std::printf("BENCH rip-image cd-paranoia %.3f s\n", theirs);
        std::printf("BENCH rip-image ratio %.2f x\n", ours / theirs);
    } else {
        std::fprintf(stderr, "cd-paranoia not installed: no ratio\n");
    }
    fs::remove_all(dir);
    return 0;
}
