#pragma once
// The ten-band equalizer: its settings, the built-in presets, and the
// audio filters that carry it out in libmpv.
//
// Each band is a peaking filter one octave wide (libavfilter's
// "equalizer") at its centre frequency, and the pre-amplification a
// "volume" filter after them. Every filter carries a label of its own
// ("@lorimel-eq1" ... "@lorimel-eq10", "@lorimel-eqpre"), so that the
// engine can change one gain of a running filter chain with "af-command"
// instead of rebuilding the chain, which libmpv cannot do without a jump
// in the sound. An equalizer that is switched off, or flat, is no filter
// at all.
//
// A band above half the sample rate of a file (16 kHz in a file sampled at
// 22.05 kHz) is refused by libavfilter for that file and left out by
// libmpv; the other bands still apply.
#include <QList>
#include <QString>
#include <array>

inline constexpr int EqBandCount = 10;
// The bands' centre frequencies in Hz.
inline constexpr std::array<int, EqBandCount> EqBandFrequencies = {31,   62,   125,  250,  500,
                                                                   1000, 2000, 4000, 8000, 16000};
// Gains and the pre-amplification stay within this many dB either way.
inline constexpr double EqMaxGainDb = 12.0;

struct TEqualizer {
    bool Enabled = false;
    double PreampDb = 0.0;
    std::array<double, EqBandCount> GainsDb{};

    bool operator==(const TEqualizer&) const = default;
    // Every gain and the pre-amplification are 0 dB.
    bool IsFlat() const;
    // Switched on and not flat: the filters are needed.
    bool Active() const { return Enabled && !IsFlat(); }
};

// A gain brought into ±EqMaxGainDb; what is no number becomes 0 dB.
double ClampEqGain(double db);
// Every gain and the pre-amplification clamped.
TEqualizer ClampedEqualizer(TEqualizer eq);

// A built-in preset: the message key and built-in (Italian) text of its
// name, and its band gains in dB.
struct TEqPreset {
    const char* key;
    const char* name;
    std::array<double, EqBandCount> gainsDb;
};
inline constexpr std::array<TEqPreset, 8> EqPresets{{
    {"EQ_PRESET_FLAT", "Lineare", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"EQ_PRESET_ROCK", "Rock", {5, 4, 3, 1, -1, -1, 1, 3, 4, 5}},
    {"EQ_PRESET_POP", "Pop", {-1, 1, 3, 4, 4, 2, 0, -1, -1, -1}},
    {"EQ_PRESET_JAZZ", "Jazz", {3, 2, 1, 2, -1, -1, 0, 1, 2, 3}},
    {"EQ_PRESET_CLASSICAL", "Classica", {4, 3, 2, 1, -1, -1, 0, 2, 3, 4}},
    {"EQ_PRESET_BASS", "Bassi", {7, 6, 5, 3, 1, 0, 0, 0, 0, 0}},
    {"EQ_PRESET_TREBLE", "Acuti", {0, 0, 0, 0, 0, 1, 3, 5, 6, 7}},
    {"EQ_PRESET_VOCAL", "Voce", {-2, -3, -3, 1, 4, 4, 3, 1, 0, -2}},
}};
// The preset whose gains the equalizer has, else -1.
int MatchingEqPreset(const TEqualizer& eq);

// The filter list for libmpv's "af" ("@lorimel-eq1:equalizer=f=31:t=o:w=1:
// g=5,...,@lorimel-eqpre:volume=volume=-3dB"); empty when the equalizer is
// not active. Gains are written in the C locale, clamped.
QString EqualizerFilterText(const TEqualizer& eq);
// The labels of every equalizer filter, as "af remove" takes them.
QString EqualizerFilterLabels();

// One "af-command": the filter's label (without "@"), the command and its
// argument.
struct TEqCommand {
    QString label;
    QString command;
    QString argument;
    bool operator==(const TEqCommand&) const = default;
};
// The commands that give running filters the equalizer's gains: all of
// them 0 dB when it is not active, so the filters then pass the sound on
// unchanged.
QList<TEqCommand> EqualizerCommands(const TEqualizer& eq);

// The equalizer in the settings (section "Equalizer"); what is missing or
// unreadable there reads as off and 0 dB, gains out of range are clamped.
TEqualizer ReadEqualizerSettings();
// Raises as ConfigWriteString does when the settings cannot be written.
void WriteEqualizerSettings(const TEqualizer& eq);
