// The cost of verifying a rip: extracts every track of a generated
// 10-minute, three-track CUE/BIN image to WAV through TCdRipper with and
// without the AccurateRip checksums and the CRC-32 fed from the extraction,
// alternating, and prints the best times of each and the median of the
// passes' ratios. The rip reads the image from memory, so it is bound by
// the processor: the ratio is taken on the process's processor time, which
// other programs on a busy machine disturb less than the wall-clock time
// (printed too). Last, the
// checksums alone, at each vector level the processor has.
#include "benchimage.h"
#include "cdaccess/cdripper.h"
#include "verify/accuraterip.h"
#include "verify/crc32.h"
#include "verify/vectorlevel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kSectorBytes = kBenchSectorBytes;
constexpr int kTrackSectors = 200 * 75; // 3 x 200 s = 10 minutes
constexpr int kPasses = 9;

struct TTimes {
    double Wall = 1e9;
    double Processor = 1e9;
    void KeepBest(const TTimes& t) {
        Wall = std::min(Wall, t.Wall);
        Processor = std::min(Processor, t.Processor);
    }
};

double ProcessorSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

fs::path TrackFile(const fs::path& dir, int t) {
    return dir / ("track" + std::to_string(t) + ".wav");
}

// The whole disc; with verify, the sums land in *check so that the work
// cannot be left out.
TTimes Rip(const fs::path& dir, bool verify, std::uint32_t* check) {
    TCdRipper ripper(MakeParanoiaExtractor((dir / "disc.cue").string()));
    ripper.ProcessEvents = nullptr;
    const TRipToc toc = ReadBenchToc(ripper);
    const auto start = std::chrono::steady_clock::now();
    const double processorStart = ProcessorSeconds();
    for (int t = 1; t <= toc.TrackCount; ++t) {
        TArChecksum sums(std::uint64_t{kTrackSectors} * 588, t == 1, t == toc.TrackCount);
        TCrc32 crc;
        if (verify)
            ripper.OnSamples = [&](std::span<const std::uint8_t> pcm) {
                sums.Feed(pcm);
                crc.Feed(pcm);
            };
        ripper.RipTrack(toc, static_cast<std::uint8_t>(t), TrackFile(dir, t).string());
        *check += sums.V1() ^ sums.V2() ^ crc.Value();
    }
    TTimes times;
    times.Processor = ProcessorSeconds() - processorStart;
    times.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CheckBenchTracks([&](int t) { return TrackFile(dir, t); },
                     44u + std::uintmax_t{kTrackSectors} * kSectorBytes, "extracted whole");
    return times;
}

// The checksums alone, fed one sector at a time as the extraction feeds
// them, where the sector was just written and so is in the cache: the
// first sector of each ripped track, for every sector of the disc (best of
// several passes), in processor time.
double ChecksumsAlone(const fs::path& dir, std::uint32_t* check) {
    std::vector<std::vector<std::uint8_t>> sectors;
    for (int t = 1; t <= 3; ++t) {
        std::ifstream in(TrackFile(dir, t), std::ios::binary);
        in.seekg(44);
        std::vector<std::uint8_t> sector(kSectorBytes);
        in.read(reinterpret_cast<char*>(sector.data()), kSectorBytes);
        sectors.push_back(std::move(sector));
    }
    double best = 1e9;
    for (int pass = 0; pass < kPasses; ++pass) {
        // Processor time, as the rips' share is taken on.
        const double start = ProcessorSeconds();
        for (std::size_t t = 0; t < sectors.size(); ++t) {
            TArChecksum sums(std::uint64_t{kTrackSectors} * 588, t == 0, t + 1 == sectors.size());
            TCrc32 crc;
            for (int s = 0; s < kTrackSectors; ++s) {
                sums.Feed(sectors[t]);
                crc.Feed(sectors[t]);
            }
            *check += sums.V1() ^ sums.V2() ^ crc.Value();
        }
        best = std::min(best, ProcessorSeconds() - start);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    // An argument lowers the vector level of the rips: plain, wide or widest.
    static constexpr const char* kLevelNames[] = {"plain", "wide", "widest"};
    for (int l = 0; argc > 1 && l < 3; ++l)
        if (std::string(argv[1]) == kLevelNames[l])
            LimitVectorLevel(static_cast<TVectorLevel>(l));
    const fs::path dir =
        fs::temp_directory_path() / ("lorimel-bench-verify-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    if (!WriteBenchImage(dir, kTrackSectors))
        return 1;
    std::uint32_t check = 0;
    TTimes plain;
    TTimes verified;
    // Alternating which goes first, so that neither gains from the order;
    // each pair's ratio is taken on runs close in time, and the median of
    // the pairs' ratios is the result.
    std::vector<double> ratios;
    for (int pass = 0; pass < kPasses; ++pass) {
        TTimes without;
        TTimes with;
        if (pass % 2 == 0) {
            without = Rip(dir, false, &check);
            with = Rip(dir, true, &check);
        } else {
            with = Rip(dir, true, &check);
            without = Rip(dir, false, &check);
        }
        plain.KeepBest(without);
        verified.KeepBest(with);
        ratios.push_back(with.Processor / without.Processor);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("BENCH rip-verify without %.3f s wall, %.3f s processor\n", plain.Wall,
                plain.Processor);
    std::printf("BENCH rip-verify with %.3f s wall, %.3f s processor\n", verified.Wall,
                verified.Processor);
    std::printf("BENCH rip-verify wall ratio %.3f x\n", verified.Wall / plain.Wall);
    const TVectorLevel used = VectorLevel();
    double usedAlone = 0;
    for (int l = 0; l <= static_cast<int>(ProcessorVectorLevel()); ++l) {
        LimitVectorLevel(static_cast<TVectorLevel>(l));
        const double alone = ChecksumsAlone(dir, &check);
        if (static_cast<TVectorLevel>(l) == used)
            usedAlone = alone;
        std::printf("BENCH rip-verify checksums alone (%s) %.4f s = %.1f %% of the rip\n",
                    kLevelNames[l], alone, 100.0 * alone / plain.Processor);
    }
    std::printf("BENCH rip-verify (check %08x, checksums in use: %s, %.4f s)\n", check,
                kLevelNames[static_cast<int>(used)], usedAlone);
    std::printf("BENCH rip-verify ratio %.3f x\n", ratios[ratios.size() / 2]);
    fs::remove_all(dir);
    return 0;
}
