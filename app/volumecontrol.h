#pragma once
// The wave-output volume that the main window's volume bar drives.
//
//     std::unique_ptr<IVolumeControl> volume = CreateSystemVolumeControl();
//     volumeBar->setPosition(volume->Volume());            // at start-up
//     connect(volumeBar, &TFlatScrollbar::scroll, [&](int p) { volume->SetVolume(p); });
//
// The system control is the ALSA simple mixer of the default card: its "PCM"
// element, else "Master". The bar's 0-100 covers the element's whole playback
// range. On a machine without a sound card (no mixer, no such element) the
// control is inert: Volume() is 0 and SetVolume does nothing; no message is
// shown, because a missing card is no reason to bother the user. The system
// control opens the mixer at its first use.
#include "recorder/outputvolume.h"

#include <memory>

// The program's volume control: the ALSA default card's, made in the sound
// library at its first use (inert when the library cannot serve).
std::unique_ptr<IVolumeControl> CreateSystemVolumeControl();
