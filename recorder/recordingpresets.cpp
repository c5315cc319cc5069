/*
 * Stores recording presets as one ini file each in a subfolder of the program's folder, named
 * after the preset plus PresetExtension. PresetNameProblem checks a name before it becomes a file
 * name. PresetNames lists the files back as names, ReadPreset fills a TRecordingPreset key by key
 * with the default preset's values as fallbacks, and WritePreset writes all eight keys in one
 * call.
 */
#include "recorder/recordingpresets.h"

#include "support/inifile.h"
#include "support/programfolder.h"
#include "support/supportlanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString PresetsFolder() {
    return ProgramSubfolder(QLatin1String(PresetsFolderName));
}

// The name is joined unchanged; PresetNameProblem is what keeps it to a single file name.
QString PresetFileName(const QString& name) {
    return PresetsFolder() + name + QLatin1String(PresetExtension);
}

namespace {

// The longest file name the file systems take, in bytes.
constexpr qsizetype MaxFileNameBytes = 255;

} // namespace

// A blank or all-space name is refused here, though PresetNameProblem alone accepts it.
bool IsValidPresetName(const QString& name) {
    return !name.trimmed().isEmpty() && PresetNameProblem(name).isEmpty();
}

QString PresetNameProblem(const QString& name) {
    if (name.contains(QLatin1Char('/')))
        return Translate(QStringLiteral("MSG_PRESETNAME"),
                         QStringLiteral("Il nome della combinazione non può contenere \"/\"."));
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return Translate(QStringLiteral("MSG_PRESETNAMECONTROL"),
                             QStringLiteral("Il nome della combinazione non può contenere "
                                            "caratteri di controllo."));
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return Translate(QStringLiteral("MSG_PRESETNAMEDOTS"),
                         QStringLiteral("Il nome della combinazione non può essere \".\" o "
                                        "\"..\"."));
    // The limit leaves room for the extension and counts bytes of the local file-name encoding, so
    // a name of multi-byte characters reaches it sooner than its character count suggests.
    const qsizetype limit = MaxFileNameBytes - qsizetype(qstrlen(PresetExtension));
    if (QFile::encodeName(name).size() > limit)
        return Translate(QStringLiteral("MSG_PRESETNAMELONG"),
                         QStringLiteral("Il nome della combinazione è troppo lungo (al massimo "
                                        "%1 byte)."))
            .arg(limit);
    return {};
}

// Empty on success, else Qt's text for why the removal failed.
QString DeletePreset(const QString& name) {
    QFile file(PresetFileName(name));
    if (file.remove())
        return {};
    return file.errorString();
}

QStringList PresetNames() {
    const QString extension = QLatin1String(PresetExtension);
    QStringList names;
    // Only the files the preset list can open again by name count; a name
    // that begins with a dot is a preset like any other, so hidden files
    // are listed too.
    const QDir folder(PresetsFolder());
    // System also admits entries such as broken links; the isFile test below drops anything that
    // is not a file. Sorted by name, ignoring case.
    const QStringList files =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (QString name : files) {
        // A file named only the extension would give an empty preset name and is skipped; the
        // extension must match in case exactly.
        if (!name.endsWith(extension, Qt::CaseSensitive) || name.size() == extension.size() ||
            !QFileInfo(folder.filePath(name)).isFile())
            continue;
        name.chop(extension.size());
        names << name;
    }
    return names;
}

TRecordingPreset ReadPreset(const QString& name) {
    const QString file = PresetFileName(name);
    const TIniFile ini(file);
    const TRecordingPreset defaults;
    // Each key's fallback is the matching field of a default-constructed TRecordingPreset.
    auto read = [&](const char* key, const QString& def) {
        return ini.ReadString(file, QLatin1String(key), def);
    };
    TRecordingPreset p;
    p.sorgente = read(PresetKeys::Sorgente, defaults.sorgente);
    p.destinazione = read(PresetKeys::Destinazione, defaults.destinazione);
    p.canali = read(PresetKeys::Canali, defaults.canali);
    p.bits = read(PresetKeys::Bits, defaults.bits);
    p.frequenza = read(PresetKeys::Frequenza, defaults.frequenza);
    p.fileDestinazione = read(PresetKeys::FileDestinazione, defaults.fileDestinazione);
    p.oraInizio = read(PresetKeys::OraInizio, defaults.oraInizio);
    p.oraFine = read(PresetKeys::OraFine, defaults.oraFine);
    return p;
}

void WritePreset(const QString& name, const TRecordingPreset& preset) {
    const QString file = PresetFileName(name);
    auto entry = [](const char* key, const QString& value) {
        return TIniEntry{QLatin1String(key), value};
    };
    // All eight keys go to the file in a single WriteStrings call.
    TIniFile(file).WriteStrings(file, {entry(PresetKeys::Sorgente, preset.sorgente),
                                       entry(PresetKeys::Destinazione, preset.destinazione),
                                       entry(PresetKeys::Canali, preset.canali),
                                       entry(PresetKeys::Bits, preset.bits),
                                       entry(PresetKeys::Frequenza, preset.frequenza),
                                       entry(PresetKeys::FileDestinazione, preset.fileDestinazione),
                                       entry(PresetKeys::OraInizio, preset.oraInizio),
                                       entry(PresetKeys::OraFine, preset.oraFine)});
}
