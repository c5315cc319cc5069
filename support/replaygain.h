#pragma once
// The ReplayGain setting of playback: which of a file's loudness tags sets
// its level (none, the track's or the album's), a pre-amplification in dB
// added to the tag's gain, and whether the gain is lowered where it would
// make the file's peak clip. Files without the tags play unchanged. Stored
// in the settings under [ReplayGain]; the default engine applies it, a
// plug-in engine ignores it.
#include <QString>

enum class TReplayGainMode { Off, Track, Album };

struct TReplayGain {
    // Off by default: files play at the level they always did until the
    // user asks for it, whoever wrote the tags and to whichever reference.
    TReplayGainMode Mode = TReplayGainMode::Off;
    double PreampDb = 0;
    bool PreventClipping = true;
    bool operator==(const TReplayGain&) const = default;
};

// The pre-amplification's range in dB, whole steps.
inline constexpr int kReplayGainPreampMinDb = -15;
inline constexpr int kReplayGainPreampMaxDb = 15;

// "off", "track", "album": the stored text of a mode; text that names none
// reads as Off.
QString ReplayGainModeText(TReplayGainMode mode);
TReplayGainMode ReplayGainModeFromText(const QString& text);

// The stored setting; what is missing or unreadable takes the default, a
// pre-amplification out of range is brought to its nearer end.
TReplayGain ReadReplayGainSettings();
// Raises like ConfigWriteString when the settings file refuses it.
void WriteReplayGainSettings(const TReplayGain& gain);
