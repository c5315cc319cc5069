// Extracts every track of a generated 10-minute, three-track CUE/BIN image to
// WAV through TCdRipper and, in the same run, with cd-paranoia on the same
// image, and prints the times and their ratio (best of a few passes).
#include "benchimage.h"
#include "cdaccess/cdripper.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kTrackSectors = 200 * 75; // 3 x 200 s = 10 minutes
constexpr int kPasses = 3;

double RipOurs(const fs::path& dir) {
    TCdRipper ripper(MakeCdExtractor((dir / "disc.cue").string()));
    ripper.ProcessEvents = nullptr;
    const TRipToc toc = ReadBenchToc(ripper);
    const auto name = [&](int t) { return dir / ("ours" + std::to_string(t) + ".wav"); };
    const auto start = std::chrono::steady_clock::now();
    for (int t = 1; t <= toc.TrackCount; ++t)
        ripper.RipTrack(toc, static_cast<std::uint8_t>(t), name(t).string());
    const double s = SecondsSince(start);
    CheckBenchTracks(name, 44u + std::uintmax_t{kTrackSectors} * kBenchSectorBytes,
                     "extracted whole");
    return s;
}

} // namespace

int main() {
    const fs::path dir =
        fs::temp_directory_path() / ("lorimel-bench-rip-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    if (!WriteBenchImage(dir, kTrackSectors))
        return 1;
    CompareWithPeer(
        "rip-image", "cd-paranoia", kPasses,
        std::system("command -v cd-paranoia >/dev/null 2>&1") == 0, [&] { return RipOurs(dir); },
        "cd '" + dir.string() + "' && cd-paranoia -q -d disc.cue -B 1-3 >/dev/null 2>&1");
    fs::remove_all(dir);
    return 0;
}
