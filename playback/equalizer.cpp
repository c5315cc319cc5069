/*
 * Turns equalizer settings into libmpv filter text, per-filter commands and stored settings.
 * BandFilter and PreampFilter build one labelled filter each; EqualizerFilterText joins them for
 * "af", EqualizerCommands gives the same gains as "af-command" arguments for filters already
 * running, and EqualizerFilterLabels names them for removal. Every gain goes through ClampEqGain
 * (via Db) before it is written, so filter text and stored values stay within ±EqMaxGainDb.
 */
#include "playback/equalizer.h"

#include "support/configurazione.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

const QString kLabelPrefix = QStringLiteral("lorimel-eq");
const QString kPreampLabel = QStringLiteral("lorimel-eqpre");

// Bands count from 0 here and from 1 in the label: band 0 gives "lorimel-eq1", band 9
// "lorimel-eq10".
QString BandLabel(int band) {
    return kLabelPrefix + QString::number(band + 1);
}

// Gains in the C locale, without trailing zeros ("5", "-3.5").
QString Db(double db) {
    // Precision 6 in 'g' form keeps 12.25 as "12.25"; a NaN gain is clamped first and written as
    // "0".
    return QString::number(ClampEqGain(db), 'g', 6);
}

// Band 2 at 4 dB gives "@lorimel-eq3:equalizer=f=125:t=o:w=1:g=4".
QString BandFilter(int band, double db) {
    return QLatin1Char('@') + BandLabel(band) + QStringLiteral(":equalizer=f=") +
           QString::number(EqBandFrequencies.at(band)) + QStringLiteral(":t=o:w=1:g=") + Db(db);
}

QString PreampFilter(double db) {
    return QLatin1Char('@') + kPreampLabel + QStringLiteral(":volume=volume=") + Db(db) +
           QStringLiteral("dB");
}

} // namespace

// Gains are compared after clamping, so a NaN or infinite gain counts as 0 dB here.
bool TEqualizer::IsFlat() const {
    return ClampEqGain(PreampDb) == 0.0 &&
           std::all_of(GainsDb.begin(), GainsDb.end(),
                       [](double db) { return ClampEqGain(db) == 0.0; });
}

double ClampEqGain(double db) {
    if (!std::isfinite(db))
        return 0.0;
    const double clamped = std::clamp(db, -EqMaxGainDb, EqMaxGainDb);
    // No "-0" in a filter text.
    return clamped == 0.0 ? 0.0 : clamped;
}

TEqualizer ClampedEqualizer(TEqualizer eq) {
    eq.PreampDb = ClampEqGain(eq.PreampDb);
    for (double& db : eq.GainsDb)
        db = ClampEqGain(db);
    return eq;
}

// Only the band gains are compared, exactly and after clamping; the pre-amplification and Enabled
// are ignored, and the first match wins, so all-zero gains give 0.
int MatchingEqPreset(const TEqualizer& eq) {
    const TEqualizer clamped = ClampedEqualizer(eq);
    for (std::size_t i = 0; i < EqPresets.size(); ++i)
        if (EqPresets.at(i).gainsDb == clamped.GainsDb)
            return static_cast<int>(i);
    return -1;
}

QString EqualizerFilterText(const TEqualizer& eq) {
    if (!eq.Active())
        return {};
    QStringList filters;
    for (int band = 0; band < EqBandCount; ++band)
        filters << BandFilter(band, eq.GainsDb.at(band));
    // The pre-amplification filter comes after every band filter in the chain.
    filters << PreampFilter(eq.PreampDb);
    return filters.join(QLatin1Char(','));
}

QString EqualizerFilterLabels() {
    QStringList labels;
    for (int band = 0; band < EqBandCount; ++band)
        labels << QLatin1Char('@') + BandLabel(band);
    labels << QLatin1Char('@') + kPreampLabel;
    return labels.join(QLatin1Char(','));
}

// Always EqBandCount + 1 commands, bands first, pre-amplification last, with labels lacking the
// "@".
QList<TEqCommand> EqualizerCommands(const TEqualizer& eq) {
    const bool active = eq.Active();
    QList<TEqCommand> commands;
    for (int band = 0; band < EqBandCount; ++band)
        commands.append(
            {BandLabel(band), QStringLiteral("g"), Db(active ? eq.GainsDb.at(band) : 0.0)});
    commands.append({kPreampLabel, QStringLiteral("volume"),
                     Db(active ? eq.PreampDb : 0.0) + QStringLiteral("dB")});
    return commands;
}

TEqualizer ReadEqualizerSettings() {
    const QString section = QString::fromLatin1(Settings::Equalizer);
    TEqualizer eq;
    eq.Enabled = ConfigReadBool(section, QString::fromLatin1(Settings::EqualizerEnabled), false);
    bool ok = false;
    const double preamp =
        ConfigReadString(section, QString::fromLatin1(Settings::EqualizerPreamp), QString())
            .trimmed()
            .toDouble(&ok);
    eq.PreampDb = ok ? ClampEqGain(preamp) : 0.0;
    const QStringList bands =
        ConfigReadString(section, QString::fromLatin1(Settings::EqualizerBands), QString())
            .split(QLatin1Char(','));
    // Fewer than ten entries leave the remaining bands at 0 dB; entries past the tenth are
    // ignored.
    for (int band = 0; band < EqBandCount && band < bands.size(); ++band) {
        const double db = bands.at(band).trimmed().toDouble(&ok);
        eq.GainsDb.at(band) = ok ? ClampEqGain(db) : 0.0;
    }
    return eq;
}

void WriteEqualizerSettings(const TEqualizer& eq) {
    const QString section = QString::fromLatin1(Settings::Equalizer);
    QStringList bands;
    // Written through Db, so stored gains are clamped and in the comma form that
    // ReadEqualizerSettings splits.
    for (double db : eq.GainsDb)
        bands << Db(db);
    ConfigWriteBool(section, QString::fromLatin1(Settings::EqualizerEnabled), eq.Enabled);
    ConfigWriteString(section, QString::fromLatin1(Settings::EqualizerPreamp), Db(eq.PreampDb));
    ConfigWriteString(section, QString::fromLatin1(Settings::EqualizerBands),
                      bands.join(QLatin1Char(',')));
}
