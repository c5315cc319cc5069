#pragma once
// A CUE/BIN disc image the ripper tests write for themselves: audio tracks
// of known samples (a tone per track with a little noise, so that no two
// sectors are alike) and, when asked, a data track at the end.
#include <QByteArray>
#include <QString>

#include <vector>

inline constexpr int kCdSectorBytes = 2352;

struct TCdImageSpec {
    std::vector<int> AudioSectors; // one entry per audio track
    int DataSectors = 0;           // a data track after the audio ones; 0 for none
};

// The samples of audio track `track` (0-based), `sectors` sectors long.
QByteArray CdTrackSamples(int track, int sectors);

// Writes <folder>/<name>.bin and <folder>/<name>.cue; returns the cue path,
// or an empty text when a file could not be written.
QString WriteCdImage(const QString& folder, const QString& name, const TCdImageSpec& spec);
