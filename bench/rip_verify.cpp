// The cost of verifying a rip: extracts every track of a generated
// 10-minute, three-track CUE/BIN image to WAV through TCdRipper with and
// without the AccurateRip checksums and the CRC-32 fed from the extraction,
// in pairs that alternate which goes first.
//
// A single rip of the image takes about 0.3 s of processor time and varies
// by several per cent from one to the next on a virtual machine, more than
// the checksums cost, so the difference of two rips cannot show it. The
// ratio is therefore taken from the time the checksums themselves take
// inside the verified rips (the extraction's callback, timed as it runs, so
// with the caches and vector units as the extraction leaves them), over the
// median rip without them. The end-to-end figures are printed beside it:
// the median and quartiles of the pairs' processor-time ratios, and the
// best times. Last, the checksums alone on a sector in the cache, at each
// vector level the processor has.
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
constexpr int kPasses = 15;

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

// What reading the processor clock twice costs by itself (a system call
// each), taken off every timed callback so that the clock does not count as
// checksum time.
double TimerCost() {
    static const double cost = [] {
        constexpr int kReads = 20000;
        const double start = ProcessorSeconds();
        double last = start;
        for (int i = 0; i < kReads; ++i)
            last = ProcessorSeconds();
        return 2 * (last - start) / kReads;
    }();
    return cost;
}

fs::path TrackFile(const fs::path& dir, int t) {
    return dir / ("track" + std::to_string(t) + ".wav");
}

// The whole disc; with verify, the sums land in *check so that the work
// cannot be left out, and the time spent in them in *inRip.
TTimes Rip(const fs::path& dir, bool verify, std::uint32_t* check, double* inRip = nullptr) {
    TCdRipper ripper(MakeCdExtractor((dir / "disc.cue").string()));
    ripper.ProcessEvents = nullptr;
    const TRipToc toc = ReadBenchToc(ripper);
    const auto start = std::chrono::steady_clock::now();
    const double processorStart = ProcessorSeconds();
    for (int t = 1; t <= toc.TrackCount; ++t) {
        TArChecksum sums(std::uint64_t{kTrackSectors} * 588, t == 1, t == toc.TrackCount);
        TCrc32 crc;
        if (verify)
            ripper.OnSamples = [&](std::span<const std::uint8_t> pcm) {
                // Processor time, as the rip it is set against is measured:
                // a wall clock would count the moments another program had
                // the processor while the sums ran.
                const double from = ProcessorSeconds();
                sums.Feed(pcm);
                crc.Feed(pcm);
                if (inRip)
                    *inRip += ProcessorSeconds() - from - TimerCost();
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
    // In memory when the machine has a memory file system: writing back 100
    // MB of WAV files to a disk at random moments is noise to this measure.
    std::error_code noShm;
    const fs::path base =
        fs::is_directory("/dev/shm", noShm) ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path dir = base / ("lorimel-bench-verify-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    if (!WriteBenchImage(dir, kTrackSectors))
        return 1;
    std::uint32_t check = 0;
    TTimes plain;
    TTimes verified;
    // Alternating which goes first, so that neither gains from the order.
    std::vector<double> ratios;
    std::vector<double> plainTimes;
    std::vector<double> inRipTimes;
    for (int pass = 0; pass < kPasses; ++pass) {
        TTimes without;
        TTimes with;
        double inRip = 0;
        if (pass % 2 == 0) {
            without = Rip(dir, false, &check);
            with = Rip(dir, true, &check, &inRip);
        } else {
            with = Rip(dir, true, &check, &inRip);
            without = Rip(dir, false, &check);
        }
        plain.KeepBest(without);
        verified.KeepBest(with);
        ratios.push_back(with.Processor / without.Processor);
        plainTimes.push_back(without.Processor);
        inRipTimes.push_back(inRip);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::sort(ratios.begin(), ratios.end());
    const double plainMedian = median(plainTimes);
    const double inRipMedian = median(inRipTimes);
    std::printf("BENCH rip-verify without: best %.3f s wall, %.3f s processor; median %.3f s "
                "processor\n",
                plain.Wall, plain.Processor, plainMedian);
    std::printf("BENCH rip-verify with: best %.3f s wall, %.3f s processor\n", verified.Wall,
                verified.Processor);
    std::printf("BENCH rip-verify end to end: pairs' median %.3f x, quartiles %.3f-%.3f x, best "
                "times %.3f x\n",
                ratios[ratios.size() / 2], ratios[ratios.size() / 4], ratios[ratios.size() * 3 / 4],
                verified.Processor / plain.Processor);
    std::printf("BENCH rip-verify checksums inside the rips: median %.4f s = %.2f %% of the rip "
                "(the clock's own %.0f ns a callback taken off)\n",
                inRipMedian, 100.0 * inRipMedian / plainMedian, TimerCost() * 1e9);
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
    std::printf("BENCH rip-verify ratio %.3f x\n", (plainMedian + inRipMedian) / plainMedian);
    fs::remove_all(dir);
    return 0;
}
