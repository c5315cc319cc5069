/*
 * Writes a CUE sheet and one BIN of raw 16-bit little-endian stereo PCM, and returns each track's
 * bytes so that a reader's output can be compared byte for byte. Tracks lie back to back in the
 * BIN, and each track's INDEX 01 is the sum of the sectors of the tracks before it.
 */
#pragma once
// A CUE/BIN disc image of audio tracks for tests: noisy tones of known
// samples (no two sectors alike), one BIN file, one INDEX 01 per track.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct TTestDisc {
    std::filesystem::path Cue;
    std::vector<std::vector<std::uint8_t>> Tracks; // each track's PCM bytes
};

// sectors holds each track's length in sectors, and each sector is 2352 bytes, or 588 four-byte
// frames. The same seed always gives the same bytes.
inline TTestDisc WriteTestDisc(const std::filesystem::path& dir, const std::vector<int>& sectors,
                               std::uint32_t seed = 1) {
    TTestDisc disc;
    std::filesystem::create_directories(dir);
    disc.Cue = dir / "disc.cue";
    std::ofstream bin(dir / "disc.bin", std::ios::binary);
    std::ofstream cue(disc.Cue);
    cue << "FILE \"disc.bin\" BINARY\n";
    std::uint32_t noise = seed;
    int start = 0;
    for (std::size_t t = 0; t < sectors.size(); ++t) {
        std::vector<std::uint8_t> pcm(static_cast<std::size_t>(sectors[t]) * 2352);
        const double step = 0.03 * static_cast<double>(t + 1);
        for (std::size_t i = 0; i < pcm.size() / 4; ++i) {
            // A 32-bit linear congruential step that wraps modulo 2^32. It runs once per frame and
            // carries on across tracks, so later tracks depend on earlier ones.
            noise = noise * 1664525u + 1013904223u;
            const double v = 12000.0 * std::sin(step * static_cast<double>(i));
            // Left adds noise>>22 (0..1023) and right subtracts noise>>24 (0..255). The sum wraps
            // into uint16, and its low byte is stored first.
            const auto left = static_cast<std::uint16_t>(static_cast<std::int16_t>(v) +
                                                         static_cast<int>(noise >> 22));
            const auto right = static_cast<std::uint16_t>(static_cast<std::int16_t>(-v) -
                                                          static_cast<int>(noise >> 24));
            pcm[4 * i] = static_cast<std::uint8_t>(left);
            pcm[4 * i + 1] = static_cast<std::uint8_t>(left >> 8);
            pcm[4 * i + 2] = static_cast<std::uint8_t>(right);
            pcm[4 * i + 3] = static_cast<std::uint8_t>(right >> 8);
        }
        bin.write(reinterpret_cast<const char*>(pcm.data()),
                  static_cast<std::streamsize>(pcm.size()));
        char index[32];
        // Minutes, seconds and frames at 75 sectors a second. For example, start 4600 gives
        // 4600/4500 = 1, (4600/75)%60 = 1 and 4600%75 = 25, which prints as "01:01:25".
        std::snprintf(index, sizeof index, "%02d:%02d:%02d", start / 4500, (start / 75) % 60,
                      start % 75);
        cue << "  TRACK " << (t < 9 ? "0" : "") << t + 1 << " AUDIO\n    INDEX 01 " << index
            << "\n";
        start += sectors[t];
        disc.Tracks.push_back(std::move(pcm));
    }
    return disc;
}
