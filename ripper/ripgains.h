#pragma once
// The ReplayGain figures of a ripper run: each track's samples are measured
// as the extraction hands them to its file, the track's figures go into its
// tags when they are written, and at the run's end the album's figures,
// from every track measured whole, are added to the tags of the files
// already in place, each rewritten through a copy so that no reader ever
// sees a part.
#include "encoders/loudness.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

class TRipGains {
public:
    // Forgets the last run's measures.
    void BeginRun();
    // The extraction of a track begins: its samples go to a fresh measure
    // (an earlier one of the same track, from a read that did not end,
    // goes).
    void BeginTrack(int index);
    // Samples of the track begun last; any thread, one at a time.
    void Feed(std::span<const std::uint8_t> pcm);
    // The track's figures; none when it was not measured.
    std::optional<TReplayGain> Track(int index) const;
    // The album's figures over the tracks given (those made whole).
    TReplayGain Album(const QList<int>& indices) const;

private:
    mutable std::mutex m_mutex;
    std::map<int, std::unique_ptr<TLoudness>> m_tracks;
    TLoudness* m_current = nullptr;
};

// Rewrites a file in place through a copy: its bytes go to a temporary file
// beside it, `edit` changes the copy, and the copy then takes the file's
// name. A failure (raised as EWriteError or by `edit`) leaves the file as
// it was and removes the copy.
void RewriteThroughCopy(const QString& path, const std::function<void(const QString& copy)>& edit);
