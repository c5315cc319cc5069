/*
 * Reads and writes the ripper window's choices under one settings section, one key per option.
 * Reading starts from a default-constructed TRipOptions and passes each of its values to the store
 * as the fallback for its key; the destination alone is read without a fallback, so the music
 * folder is looked up only when the stored value is missing. Writing sends every key in a single
 * call, with flags stored as the text "True" or "False".
 */
#include "ripper/ripsettings.h"

#include "support/configurazione.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// The section that every read and write here uses; the constant is taken as Latin-1 text.
QString Section() {
    return QString::fromLatin1(Settings::Ripper);
}

// The stored text for the key, or def when the store has none.
QString Text(const char* key, const QString& def) {
    return ConfigReadString(Section(), QString::fromLatin1(key), def);
}

// The stored flag for the key, or def when the store has none.
bool Flag(const char* key, bool def) {
    return ConfigReadBool(Section(), QString::fromLatin1(key), def);
}

} // namespace

// QStandardPaths returns an empty string when it cannot find a music location. The code then falls
// back to the home folder, so a home of /home/u gives "/home/u/Music".
QString DefaultMusicFolder() {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty())
        return music;
    return QDir::homePath() + QStringLiteral("/Music");
}

// Every option's fallback comes from d, so the defaults stay in one place (TRipOptions).
// OpenFolder and Eject are not options and fall back to false.
TRipWindowSettings ReadRipWindowSettings() {
    const TRipOptions d;
    TRipWindowSettings s;
    TRipOptions& o = s.Options;
    o.Formato = Text(Settings::RipFormat, d.Formato);
    o.BitRate = Text(Settings::RipBitRate, d.BitRate);
    o.Frequenza = Text(Settings::RipSampleRate, d.Frequenza);
    o.VBR = Flag(Settings::RipVbr, d.VBR);
    o.BitRateMassimo = Text(Settings::RipMaxBitRate, d.BitRateMassimo);
    o.Originale = Flag(Settings::RipOriginal, d.Originale);
    o.Privato = Flag(Settings::RipPrivate, d.Privato);
    o.Copyright = Flag(Settings::RipCopyright, d.Copyright);
    o.FormatoFile = Text(Settings::RipFilePattern, d.FormatoFile);
    o.FormatoFolder = Text(Settings::RipFolderPattern, d.FormatoFolder);
    // Read only when missing: finding the music folder may read a file.
    o.Directory = Text(Settings::RipDestination, QString());
    if (o.Directory.isEmpty())
        o.Directory = DefaultMusicFolder();
    o.DeleteWav = Flag(Settings::RipDeleteWav, d.DeleteWav);
    o.LivelloFlac = Text(Settings::RipFlacLevel, d.LivelloFlac);
    o.BitRateOpus = Text(Settings::RipOpusBitRate, d.BitRateOpus);
    s.OpenFolder = Flag(Settings::RipOpenFolder, false);
    s.Eject = Flag(Settings::RipEject, false);
    return s;
}

// All keys are written at once, including those equal to their defaults. Flags go in as "True" or
// "False" through the lambda.
void WriteRipWindowSettings(const TRipWindowSettings& s) {
    const TRipOptions& o = s.Options;
    const auto key = [](const char* name) { return QString::fromLatin1(name); };
    const auto flag = [](bool value) {
        return value ? QStringLiteral("True") : QStringLiteral("False");
    };
    ConfigWriteStrings(Section(), {
                                      {key(Settings::RipFormat), o.Formato},
                                      {key(Settings::RipBitRate), o.BitRate},
                                      {key(Settings::RipSampleRate), o.Frequenza},
                                      {key(Settings::RipVbr), flag(o.VBR)},
                                      {key(Settings::RipMaxBitRate), o.BitRateMassimo},
                                      {key(Settings::RipOriginal), flag(o.Originale)},
                                      {key(Settings::RipPrivate), flag(o.Privato)},
                                      {key(Settings::RipCopyright), flag(o.Copyright)},
                                      {key(Settings::RipFilePattern), o.FormatoFile},
                                      {key(Settings::RipFolderPattern), o.FormatoFolder},
                                      {key(Settings::RipDestination), o.Directory},
                                      {key(Settings::RipDeleteWav), flag(o.DeleteWav)},
                                      {key(Settings::RipFlacLevel), o.LivelloFlac},
                                      {key(Settings::RipOpusBitRate), o.BitRateOpus},
                                      {key(Settings::RipOpenFolder), flag(s.OpenFolder)},
                                      {key(Settings::RipEject), flag(s.Eject)},
                                  });
}
