#pragma once
// What the extraction benchmarks share: the disc image, three audio tracks
// of `trackSectors` sectors each (a tone with a little noise, so that the
// encoders have real work), as disc.bin and disc.cue in `dir`; its table of
// contents; the check that each track came out whole; and the comparison
// with a peer tool, best of a few passes.
#include "cdaccess/cdripper.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

inline constexpr int kBenchSectorBytes = 2352;

// An album's shape: twelve tracks between 2 and 7 minutes (49 minutes in
// all), so that a run's tracks of unequal length keep both cores busy as a
// real disc does.
inline const std::vector<int> kBenchAlbum = {
    210 * 75, 135 * 75, 300 * 75, 240 * 75, 405 * 75, 150 * 75,
    180 * 75, 420 * 75, 270 * 75, 120 * 75, 330 * 75, 195 * 75};

// Writes disc.bin and disc.cue in `dir`: one audio track per entry of
// `trackSectors`.
inline bool WriteBenchImage(const std::filesystem::path& dir, const std::vector<int>& trackSectors) {
    std::ofstream bin(dir / "disc.bin", std::ios::binary);
    std::vector<std::int16_t> sector(kBenchSectorBytes / 2);
    std::uint32_t noise = 1;
    std::int64_t n = 0;
    for (std::size_t t = 0; t < trackSectors.size(); ++t)
        for (int s = 0; s < trackSectors[t]; ++s) {
            for (std::size_t i = 0; i < sector.size(); i += 2, ++n) {
                noise = noise * 1664525u + 1013904223u;
                const double v =
                    8000.0 * std::sin(0.0314 * static_cast<double>(t % 3 + 1) * static_cast<double>(n));
                sector[i] = static_cast<std::int16_t>(v + static_cast<int>(noise >> 26));
                sector[i + 1] = static_cast<std::int16_t>(-v);
            }
            bin.write(reinterpret_cast<const char*>(sector.data()), kBenchSectorBytes);
        }
    std::ofstream cue(dir / "disc.cue");
    cue << "FILE \"disc.bin\" BINARY\n";
    int start = 0;
    for (std::size_t t = 0; t < trackSectors.size(); ++t) {
        char index[32];
        std::snprintf(index, sizeof index, "%02d:%02d:%02d", start / 4500, (start / 75) % 60,
                      start % 75);
        cue << "  TRACK " << (t < 9 ? "0" : "") << t + 1 << " AUDIO\n    INDEX 01 " << index
            << "\n";
        start += trackSectors[t];
    }
    return bool(bin) && bool(cue);
}

// Three tracks of `trackSectors` sectors each.
inline bool WriteBenchImage(const std::filesystem::path& dir, int trackSectors) {
    return WriteBenchImage(dir, std::vector<int>(3, trackSectors));
}

inline double SecondsSince(const std::chrono::steady_clock::time_point& since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The image's table of contents; ends the benchmark when it cannot be read.
inline TRipToc ReadBenchToc(TCdRipper& ripper) {
    TRipToc toc;
    if (ripper.ReadToc(toc) != CdTocRead) {
        std::fprintf(stderr, "cannot read the image's table of contents\n");
        std::exit(1);
    }
    return toc;
}

// Ends the benchmark unless the file of each of the `tracks` tracks, named
// by `name(track)`, holds at least `bytes`.
inline void CheckBenchTracks(const std::function<std::filesystem::path(int)>& name,
                             std::uintmax_t bytes, const char* what, int tracks = 3) {
    for (int t = 1; t <= tracks; ++t) {
        std::error_code error;
        if (std::filesystem::file_size(name(t), error) < bytes || error) {
            std::fprintf(stderr, "track %d was not %s\n", t, what);
            std::exit(1);
        }
    }
}

// Runs ours and the peer's commands (when `peerAvailable`) in turn for
// `passes` passes and prints the best times and their ratio as
// "BENCH <name> ours", "BENCH <name> <peerName>" and "BENCH <name> ratio".
inline void CompareWithPeer(const char* name, const char* peerName, int passes, bool peerAvailable,
                            const std::function<double()>& ours, const std::string& peerCommand) {
    double best = 1e9;
    double peer = 1e9;
    for (int pass = 0; pass < passes; ++pass) {
        best = std::min(best, ours());
        if (!peerAvailable)
            continue;
        const auto start = std::chrono::steady_clock::now();
        if (std::system(peerCommand.c_str()) != 0) {
            peer = -1;
            break;
        }
        peer = std::min(peer, SecondsSince(start));
    }
    std::printf("BENCH %s ours %.3f s\n", name, best);
    if (peerAvailable && peer > 0) {
        std::printf("BENCH %s %s %.3f s\n", name, peerName, peer);
        std::printf("BENCH %s ratio %.2f x\n", name, best / peer);
    } else {
        std::fprintf(stderr, "%s not installed or failed: no ratio\n", peerName);
    }
}
