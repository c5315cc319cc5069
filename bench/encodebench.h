#pragma once
// What the encoder benchmarks share: a 10-minute CD-audio WAV of changing
// tones with noise (so that neither encoder gets an easy signal), and the
// processor time (user + system) of our encoder and of a peer tool run
// through the shell. Both encoders run on one thread; processor time, unlike
// the time on the clock, does not count what other programs on a busy
// machine take from them.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace encodebench {

constexpr int kRate = 44100;
constexpr int kSeconds = 600;
constexpr int kPasses = 3;

inline void Put32(std::ofstream& out, std::uint32_t v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.write(b, 4);
}
inline void Put16(std::ofstream& out, std::uint16_t v) {
    const char b[2] = {char(v), char(v >> 8)};
    out.write(b, 2);
}

inline void WriteWav(const std::filesystem::path& path) {
    const std::uint32_t frames = std::uint32_t{kRate} * kSeconds;
    const std::uint32_t dataBytes = frames * 4;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    Put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 2);
    Put32(out, kRate);
    Put32(out, kRate * 4);
    Put16(out, 4);
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, dataBytes);
    std::vector<std::int16_t> block(2 * kRate);
    std::uint32_t noise = 1;
    for (std::uint32_t second = 0; second < kSeconds; ++second) {
        const double pitch = 110.0 * (1 + second % 7);
        for (int i = 0; i < kRate; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double t = double(second) + double(i) / kRate;
            const double v = 6000 * std::sin(2 * M_PI * pitch * t) +
                             3000 * std::sin(2 * M_PI * pitch * 2.5 * t) +
                             static_cast<int>(noise >> 21) - 1024;
            block[2 * i] = static_cast<std::int16_t>(v);
            block[2 * i + 1] = static_cast<std::int16_t>(0.8 * v);
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * 2));
    }
}

// Processor seconds this process has used so far.
inline double OwnSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Processor seconds of the finished children (and theirs) so far.
inline double ChildSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Processor seconds the command took, or -1 when it failed.
inline double TimeCommand(const std::string& command) {
    const double start = ChildSeconds();
    if (std::system(command.c_str()) != 0)
        return -1;
    return ChildSeconds() - start;
}

} // namespace encodebench
