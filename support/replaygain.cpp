/*
 * Converts the ReplayGain setting to and from the settings file, with the kModeNames table serving
 * both directions of the mode's text. Reading falls back field by field to the TReplayGain
 * defaults, so a missing or garbled entry affects only itself.
 */
#include "support/replaygain.h"

#include "support/configurazione.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct TModeName {
    TReplayGainMode mode;
    const char* text;
};
constexpr std::array<TModeName, 3> kModeNames = {{
    {TReplayGainMode::Off, "off"},
    {TReplayGainMode::Track, "track"},
    {TReplayGainMode::Album, "album"},
}};

QString Section() {
    return QLatin1String(Settings::ReplayGain);
}

} // namespace

QString ReplayGainModeText(TReplayGainMode mode) {
    for (const TModeName& name : kModeNames)
        if (name.mode == mode)
            return QLatin1String(name.text);
    // Reached only for a value outside the table; it is then stored as "off" and reads back as
    // Off.
    return QLatin1String(kModeNames.front().text);
}

TReplayGainMode ReplayGainModeFromText(const QString& text) {
    // Trimmed and compared without case, so " Track " reads as Track; empty text, as from a
    // missing key, gives Off.
    const QString wanted = text.trimmed();
    for (const TModeName& name : kModeNames)
        if (wanted.compare(QLatin1String(name.text), Qt::CaseInsensitive) == 0)
            return name.mode;
    return TReplayGainMode::Off;
}

TReplayGain ReadReplayGainSettings() {
    TReplayGain gain;
    gain.Mode = ReplayGainModeFromText(
        ConfigReadString(Section(), QLatin1String(Settings::ReplayGainMode), QString()));
    bool ok = false;
    const double preamp =
        ConfigReadString(Section(), QLatin1String(Settings::ReplayGainPreampDb), QString())
            .trimmed()
            .toDouble(&ok);
    // A value that does not parse or is not finite keeps the default 0; a finite one is clamped,
    // so -20 becomes -15.
    if (ok && std::isfinite(preamp))
        gain.PreampDb =
            std::clamp(preamp, double(kReplayGainPreampMinDb), double(kReplayGainPreampMaxDb));
    gain.PreventClipping = ConfigReadBool(Section(), QLatin1String(Settings::ReplayGainPreventClip),
                                          gain.PreventClipping);
    return gain;
}

void WriteReplayGainSettings(const TReplayGain& gain) {
    ConfigWriteString(Section(), QLatin1String(Settings::ReplayGainMode),
                      ReplayGainModeText(gain.Mode));
    ConfigWriteString(Section(), QLatin1String(Settings::ReplayGainPreampDb),
                      QString::number(gain.PreampDb, 'g', 4));
    ConfigWriteBool(Section(), QLatin1String(Settings::ReplayGainPreventClip),
                    gain.PreventClipping);
}
