#pragma once
// The disc image the extraction benchmarks share: three audio tracks of
// `trackSectors` sectors each (a tone with a little noise, so that the
// encoders have real work), as disc.bin and disc.cue in `dir`.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

inline constexpr int kBenchSectorBytes = 2352;

inline bool WriteBenchImage(const std::filesystem::path& dir, int trackSectors) {
    std::ofstream bin(dir / "disc.bin", std::ios::binary);
    std::vector<std::int16_t> sector(kBenchSectorBytes / 2);
    std::uint32_t noise = 1;
    std::int64_t n = 0;
    for (int t = 0; t < 3; ++t)
        for (int s = 0; s < trackSectors; ++s) {
            for (std::size_t i = 0; i < sector.size(); i += 2, ++n) {
                noise = noise * 1664525u + 1013904223u;
                const double v = 8000.0 * std::sin(0.0314 * (t + 1) * static_cast<double>(n));
                sector[i] = static_cast<std::int16_t>(v + static_cast<int>(noise >> 26));
                sector[i + 1] = static_cast<std::int16_t>(-v);
            }
            bin.write(reinterpret_cast<const char*>(sector.data()), kBenchSectorBytes);
        }
    std::ofstream cue(dir / "disc.cue");
    cue << "FILE \"disc.bin\" BINARY\n";
    for (int t = 0; t < 3; ++t) {
        const int start = t * trackSectors;
        char index[32];
        std::snprintf(index, sizeof index, "%02d:%02d:%02d", start / 4500, (start / 75) % 60,
                      start % 75);
        cue << "  TRACK 0" << t + 1 << " AUDIO\n    INDEX 01 " << index << "\n";
    }
    return bool(bin) && bool(cue);
}
