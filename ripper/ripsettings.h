#pragma once
// The ripper window's choices kept between sessions in the program's
// settings ([Ripper]): the format with its encoder settings, the naming
// patterns, the destination, and what follows a run that made every track.
// A first start takes the defaults of the presets, with the user's music
// folder as the destination.
#include "ripper/rippresets.h"

#include <QString>

struct TRipWindowSettings {
    TRipOptions Options;
    // Once a run has made every ticked track: show the album's folder,
    // open the drive's tray.
    bool OpenFolder = false;
    bool Eject = false;
    bool operator==(const TRipWindowSettings&) const = default;
};

// The user's music folder (XDG_MUSIC_DIR), else "Music" in the home folder.
QString DefaultMusicFolder();

// What the settings hold, each missing value taking its default. An empty
// value counts as missing (the store's rule): the blank format entry comes
// back as the default format.
TRipWindowSettings ReadRipWindowSettings();
// Raises the store's write error when the file system refuses.
void WriteRipWindowSettings(const TRipWindowSettings& settings);
