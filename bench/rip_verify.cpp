// The cost of verifying a rip: extracts every track of a generated
// 10-minute, three-track CUE/BIN image to WAV through TCdRipper with and
// without the AccurateRip checksums and the CRC-32 fed from the extraction,
// alternating, and prints the best times, their ratio and the time spent in
// the checksums themselves.
#include "benchimage.h"
#include "cdaccess/cdripper.h"
#include "verify/accuraterip.h"
#include "verify/crc32.h"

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
constexpr int kPasses = 5;

// Seconds for the whole disc; with verify, the sums land in *check so that
// the work cannot be left out.
double Rip(const fs::path& dir, bool verify, std::uint32_t* check, double* inObserver) {
    TCdRipper ripper(MakeParanoiaExtractor((dir / "disc.cue").string()));
    ripper.ProcessEvents = nullptr;
    TRipToc toc;
    if (ripper.ReadToc(toc) != CdTocRead) {
        std::fprintf(stderr, "cannot read the image's table of contents\n");
        std::exit(1);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int t = 1; t <= toc.TrackCount; ++t) {
        TArChecksum sums(std::uint64_t{kTrackSectors} * 588, t == 1, t == toc.TrackCount);
        TCrc32 crc;
        if (verify)
            ripper.OnSamples = [&](std::span<const std::uint8_t> pcm) {
                const auto from = std::chrono::steady_clock::now();
                sums.Feed(pcm);
                crc.Feed(pcm);
                *inObserver +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
            };
        ripper.RipTrack(toc, static_cast<std::uint8_t>(t),
                        (dir / ("track" + std::to_string(t) + ".wav")).string());
        *check += sums.V1() ^ sums.V2() ^ crc.Value();
    }
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int t = 1; t <= 3; ++t)
        if (fs::file_size(dir / ("track" + std::to_string(t) + ".wav")) !=
            44u + std::uintmax_t{kTrackSectors} * kSectorBytes) {
            std::fprintf(stderr, "track %d was not extracted whole\n", t);
            std::exit(1);
        }
    return s;
}

} // namespace

int main() {
    const fs::path dir =
        fs::temp_directory_path() / ("lorimel-bench-verify-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    if (!WriteBenchImage(dir, kTrackSectors))
        return 1;
    std::uint32_t check = 0;
    double plain = 1e9;
    double verified = 1e9;
    double observer = 1e9;
    for (int pass = 0; pass < kPasses; ++pass) {
        double inObserver = 0;
        plain = std::min(plain, Rip(dir, false, &check, &inObserver));
        verified = std::min(verified, Rip(dir, true, &check, &inObserver));
        observer = std::min(observer, inObserver);
    }
    std::printf("BENCH rip-verify without %.3f s\n", plain);
    std::printf("BENCH rip-verify with %.3f s (check %08x)\n", verified, check);
    // The checksums' own time inside the run: steadier than the difference
    // of two runs on a busy machine.
    std::printf("BENCH rip-verify checksums %.3f s\n", observer);
    std::printf("BENCH rip-verify ratio %.3f x\n", verified / plain);
    fs::remove_all(dir);
    return 0;
}
