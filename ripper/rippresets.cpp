/*
 * Saves and loads the ripper's settings as ".cmb" preset files in one folder. A preset name
 * becomes a file path by adding the extension. SavePreset writes every option as text through
 * TIniFile, and LoadPreset reads each key back with a fallback when it is absent. Flags are stored
 * as "True" or "False", and any other stored text reads as false. Whether delete-WAV can be chosen
 * depends on the format registry's Encodes flag.
 */
#include "ripper/rippresets.h"

#include "encoders/formatregistry.h"

#include "support/inifile.h"
#include "support/programfolder.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString Key(const char* name) {
    return QString::fromLatin1(name);
}

// The exact spelling IsTrue tests for, so a saved flag reads back unchanged.
QString Bool(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// A check box is checked exactly when the value is "True".
bool IsTrue(const QString& value) {
    return value == QStringLiteral("True");
}

} // namespace

QString PresetFolder() {
    const QString folder = ProgramSubfolder(QStringLiteral("Presets"));
    QDir().mkpath(folder);
    return folder;
}

QStringList PresetNames(const QString& folder) {
    QStringList names;
    // Hidden files are listed too, sorted by name; each name loses its last four characters, the
    // ".cmb" matched by the filter.
    for (const QString& file :
         QDir(folder).entryList({QStringLiteral("*.cmb")}, QDir::Files | QDir::Hidden, QDir::Name))
        names << file.left(file.size() - 4);
    return names;
}

QString PresetFile(const QString& folder, const QString& name) {
    QString base = folder;
    // A separator is added only when missing, so "P" or "P/" with name "x" both give "P/x.cmb".
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + name + QStringLiteral(".cmb");
}

bool IsPresetName(const QString& name) {
    // Blankness and "0" are judged on the trimmed name, so "  " is refused, while the '/' and null
    // checks and the saved file use the name as typed.
    const QString trimmed = name.trimmed();
    // A name is one file of the Presets folder: a path would save where the
    // list never looks, or outside the folder.
    return !trimmed.isEmpty() && trimmed != QStringLiteral("0") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar::Null);
}

void SavePreset(const QString& folder, const QString& name, const TRipOptions& o) {
    // The folder is created here too, since it may come from elsewhere than PresetFolder.
    QDir().mkpath(folder);
    const QString file = PresetFile(folder, name);
    TIniFile ini(file);
    // The file's own path is passed as the section, the same one LoadPreset reads with.
    ini.WriteStrings(file, {
                               {Key(PresetKey::Formato), o.Formato},
                               {Key(PresetKey::BitRate), o.BitRate},
                               {Key(PresetKey::Frequenza), o.Frequenza},
                               {Key(PresetKey::VBR), Bool(o.VBR)},
                               {Key(PresetKey::BitRateMassimo), o.BitRateMassimo},
                               {Key(PresetKey::Originale), Bool(o.Originale)},
                               {Key(PresetKey::Copyright), Bool(o.Copyright)},
                               {Key(PresetKey::Privato), Bool(o.Privato)},
                               {Key(PresetKey::FormatoFile), o.FormatoFile},
                               {Key(PresetKey::FormatoFolder), o.FormatoFolder},
                               {Key(PresetKey::Directory), o.Directory},
                               {Key(PresetKey::DeleteWav), Bool(o.DeleteWav)},
                               {Key(PresetKey::LivelloFlac), o.LivelloFlac},
                               {Key(PresetKey::BitRateOpus), o.BitRateOpus},
                           });
}

TRipOptions LoadPreset(const QString& folder, const QString& name, const TRipOptions& current) {
    const QString file = PresetFile(folder, name);
    const TIniFile ini(file);
    auto text = [&](const char* key, const QString& def) {
        // A key missing from that section yields def.
        return ini.ReadString(file, Key(key), def);
    };
    // A flag's default goes through Bool and back through IsTrue: a missing key gives def, and
    // stored text other than "True" gives false.
    auto flag = [&](const char* key, bool def) { return IsTrue(text(key, Bool(def))); };
    TRipOptions o;
    o.Formato = text(PresetKey::Formato, QStringLiteral("Mp3"));
    o.BitRate = text(PresetKey::BitRate, QStringLiteral("128"));
    o.Frequenza = text(PresetKey::Frequenza, QStringLiteral("44100"));
    o.VBR = flag(PresetKey::VBR, false);
    o.BitRateMassimo = text(PresetKey::BitRateMassimo, QStringLiteral("320"));
    o.Originale = flag(PresetKey::Originale, false);
    o.Copyright = flag(PresetKey::Copyright, current.Copyright);
    o.Privato = flag(PresetKey::Privato, current.Privato);
    o.FormatoFile = text(PresetKey::FormatoFile, QStringLiteral("[TrackNumber]. [TrackTitle]"));
    o.FormatoFolder = text(PresetKey::FormatoFolder, QStringLiteral("[CdArtist] - [CdTitle]"));
    o.Directory = text(PresetKey::Directory, current.Directory);
    o.DeleteWav = flag(PresetKey::DeleteWav, true);
    // These two fall back to a fresh TRipOptions, so they follow the struct's defaults.
    o.LivelloFlac = text(PresetKey::LivelloFlac, TRipOptions().LivelloFlac);
    o.BitRateOpus = text(PresetKey::BitRateOpus, TRipOptions().BitRateOpus);
    return o;
}

bool IsEncodedFormat(const QString& format) {
    // Looks the format up in the registry and answers with its Encodes flag.
    return RipFormatOf(format).Encodes;
}

bool DeleteWavAllowed(const QString& format) {
    // Answers exactly as IsEncodedFormat does.
    return IsEncodedFormat(format);
}
