#pragma once
// A disc's track layout in frames (75 a second, counted from the start of
// the disc with its 150 frames of lead-in), as the disc identifications and
// the verification of a rip take it from the ripper's table of contents.
#include "cdaccess/cdripper.h"

#include <algorithm>
#include <cstdint>
#include <vector>

struct TDiscTrack {
    int Number = 0;
    std::int32_t Start = 0; // frames, lead-in included
    bool Audio = true;
};

struct TDiscLayout {
    std::vector<TDiscTrack> Tracks;
    std::int32_t LeadOut = 0; // frames, lead-in included

    bool Empty() const { return Tracks.empty(); }
    int FirstTrack() const { return Tracks.empty() ? 0 : Tracks.front().Number; }
    int LastTrack() const { return Tracks.empty() ? 0 : Tracks.back().Number; }
};

// Frames between the end of a disc's audio session and the start of the
// data session after it (lead-out, lead-in and pre-gap of the second session).
inline constexpr std::int32_t kSessionGapFrames = 11400;

inline TDiscLayout DiscLayoutOf(const TRipToc& toc) {
    TDiscLayout layout;
    const int n = std::min<int>(toc.TrackCount, static_cast<int>(toc.Entries.size()));
    for (int i = 0; i < n; ++i) {
        // A track that starts where the disc's data has already ended (an
        // image shorter than its sheet) is no part of the disc as read.
        if (i > 0 && StartsPastEnd(toc, i))
            break;
        const TRipTocEntry& e = toc.Entries[static_cast<std::size_t>(i)];
        layout.Tracks.push_back({e.Track, MsfToSector(e.Start) + 150, e.Audio != 0});
    }
    layout.LeadOut = MsfToSector(toc.LeadOut) + 150;
    return layout;
}

// The audio part of a disc: data tracks at its end are left out, and the
// audio then ends one session gap before the first of them. Where that gap
// does not fit after the last audio track's start (an image that holds both
// in one session, as its sheet lays them out), the audio ends where the data
// track starts.
inline TDiscLayout AudioSession(const TDiscLayout& disc) {
    TDiscLayout audio = disc;
    while (!audio.Tracks.empty() && !audio.Tracks.back().Audio) {
        const std::int32_t dataStart = audio.Tracks.back().Start;
        audio.Tracks.pop_back();
        const std::int32_t lastStart = audio.Tracks.empty() ? 0 : audio.Tracks.back().Start;
        audio.LeadOut =
            dataStart - kSessionGapFrames > lastStart ? dataStart - kSessionGapFrames : dataStart;
    }
    return audio;
}
