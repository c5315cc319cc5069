#pragma once
// What the FLAC and Opus benchmarks share: our encoder through the common
// interface and the peer tool, in turn on the same generated 10-minute WAV,
// best of a few passes each, in processor time.
#include "encodebench.h"
#include "encoders/ripfileencoder.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include <unistd.h>

namespace encodebench {

// The peer's command line for an input and an output path.
using TPeerCommand = std::function<std::string(const std::string& in, const std::string& out)>;

// Prints "BENCH <name> ours", "... <peerName>" and "... ratio"; 1 when our
// encoder fails. Without the peer tool there is no ratio. A second command
// of the peer (other options), when given, is timed too and printed under
// its label beside the ratio, for information.
inline int CompareEncoders(const char* name, TRipFileEncoder& encoder, const char* peerName,
                           const TPeerCommand& peer, const char* otherLabel = nullptr,
                           const TPeerCommand& other = {}) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() /
                         ("lorimel-bench-" + std::string(name) + "-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    WriteWav(dir / "in.wav");
    const bool havePeer =
        std::system(("command -v " + std::string(peerName) + " >/dev/null 2>&1").c_str()) == 0;
    const std::string in = (dir / "in.wav").string();
    TEncodeJob job;
    job.WaveFile = QString::fromStdString(in);
    job.TargetFile = QString::fromStdString((dir / "ours").string());
    job.Tags.Title = QStringLiteral("Bench");
    double ours = 1e9;
    double theirs = 1e9;
    double others = 1e9;
    int status = 0;
    for (int pass = 0; pass < kPasses && status == 0; ++pass) {
        const double start = OwnSeconds();
        try {
            encoder.Encode(job);
        } catch (const EEncodeError& error) {
            std::fprintf(stderr, "encoding failed: %s\n", error.what());
            status = 1;
        }
        ours = std::min(ours, OwnSeconds() - start);
        if (havePeer)
            theirs = std::min(theirs, TimeCommand(peer(in, (dir / "peer").string())));
        if (havePeer && other)
            others = std::min(others, TimeCommand(other(in, (dir / "other").string())));
    }
    if (status == 0) {
        std::printf("BENCH %s ours %.3f s\n", name, ours);
        if (havePeer && theirs > 0) {
            std::printf("BENCH %s %s %.3f s\n", name, peerName, theirs);
            std::printf("BENCH %s ratio %.2f x\n", name, ours / theirs);
            if (other && others > 0) {
                std::printf("BENCH %s %s %.3f s\n", name, otherLabel, others);
                std::printf("BENCH %s ratio-%s %.2f x\n", name, otherLabel, ours / others);
            }
        } else {
            std::fprintf(stderr, "%s not installed: no ratio\n", peerName);
        }
    }
    fs::remove_all(dir);
    return status;
}

} // namespace encodebench
