#pragma once
// The sound card's classes (mixer, capture, the wave-output volume) live in
// libLorimelSound.so with ALSA: the player opens it when one of them is
// first made, after the main window is shown, so that its start never
// loads the sound system's library nor reads its configuration.
//
// The classes cross as they are (the library is built with the program;
// kSoundAbi tells a library of another build apart). The capture crosses as
// IAudioCapture, without signals: the recorder the program uses is made on
// this side around it, so that every Qt class has one copy in the process.
// The library has its own copy of the message table; each call names the
// language in force. No exception crosses.
#include <QString>

class IAudioCapture;
class IAudioMixer;
class IVolumeControl;

inline constexpr const char* kSoundLibraryFileName = "libLorimelSound.so";
// Changes whenever an interface above or an entry point changes.
inline constexpr int kSoundAbi = 2;
inline constexpr const char* kSoundAbiSymbol = "LorimelSoundAbi";
inline constexpr const char* kSoundMixerSymbol = "LorimelSoundMixer";
inline constexpr const char* kSoundCaptureSymbol = "LorimelSoundCapture";
inline constexpr const char* kSoundVolumeSymbol = "LorimelSoundVolume";

extern "C" {
using TSoundAbiFn = int (*)();
// Each makes a new object that the caller owns, or returns null when it
// could not be made. `language` is the language in force (UTF-8, empty for
// the built-in texts).
// The mixer of every card, or of the one control device `device` names.
using TSoundMixerFn = IAudioMixer* (*)(const char* device, const char* language);
using TSoundCaptureFn = IAudioCapture* (*)(const char* language);
// The default card's wave-output volume, opened now.
using TSoundVolumeFn = IVolumeControl* (*)();
}

// The program's side: the entry point of the library, opened at the first
// call; null with the cause in *error when the library cannot be used.
TSoundMixerFn SoundMixerEntry(QString* error);
TSoundCaptureFn SoundCaptureEntry(QString* error);
TSoundVolumeFn SoundVolumeEntry(QString* error);
