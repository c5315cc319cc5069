// libLorimelSound.so: the sound card's classes on ALSA, behind the entry
// points of soundlibrary.h.
#include "recorder/outputvolume.h"
#include "recorder/alsasound.h"
#include "recorder/soundlibrary.h"
#include "support/supportlanguage.h"

// Gives the entry points C linkage and default visibility, so the program can look them up by
// their plain names even when the library's other symbols are hidden.
#define LORIMEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The library's own message table follows the language the program names.
void UseLanguage(const char* name) {
    // The first call always loads, even for an empty name; after that the table is reloaded only
    // when the program names a language other than the one in force.
    static bool loaded = false;
    const QString language = name ? QString::fromUtf8(name) : QString();
    if (loaded && language == CurrentLanguage())
        return;
    loaded = true;
    SetCurrentLanguage(language);
    if (language.isEmpty())
        ResetMessageTable();
    else
        LoadMessageTableFrom(LanguageFileName(language));
}

} // namespace

LORIMEL_EXPORT int LorimelSoundAbi() {
    return kSoundAbi;
}

LORIMEL_EXPORT IAudioMixer* LorimelSoundMixer(const char* device, const char* language) {
    try {
        UseLanguage(language);
        // A null device asks for the mixer of every card; release hands ownership to the caller
        // across the C boundary.
        return (device ? NewAlsaMixer(QString::fromLocal8Bit(device)) : NewAlsaMixer()).release();
    } catch (...) {
        return nullptr;
    }
}

LORIMEL_EXPORT IAudioCapture* LorimelSoundCapture(const char* language) {
    try {
        UseLanguage(language);
        return NewAlsaCapture().release();
    } catch (...) {
        return nullptr;
    }
}

LORIMEL_EXPORT IVolumeControl* LorimelSoundVolume() {
    try {
        return new TAlsaVolumeControl();
    } catch (...) {
        return nullptr;
    }
}
