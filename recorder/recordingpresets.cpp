#include "recorder/recordingpresets.h"

#include "support/inifile.h"
#include "support/programfolder.h"

#include <QDir>
#include <QFileInfo>

QString PresetsFolder() {
    return ProgramSubfolder(QLatin1String(PresetsFolderName));
}

QString PresetFileName(const QString& name) {
    return PresetsFolder() + name + QLatin1String(PresetExtension);
}

bool IsValidPresetName(const QString& name) {
    if (name.trimmed().isEmpty())
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            return false;
    return name != QLatin1String(".") && name != QLatin1String("..");
}

QStringList PresetNames() {
    const QString extension = QLatin1String(PresetExtension);
    QStringList names;
    // Only the files the preset list can open again by name count; a name
    // that begins with a dot is a preset like any other, so hidden files
    // are listed too.
    const QDir folder(PresetsFolder());
    const QStringList files =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (QString name : files) {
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
    TIniFile(file).WriteStrings(file, {entry(PresetKeys::Sorgente, preset.sorgente),
                                       entry(PresetKeys::Destinazione, preset.destinazione),
                                       entry(PresetKeys::Canali, preset.canali),
                                       entry(PresetKeys::Bits, preset.bits),
                                       entry(PresetKeys::Frequenza, preset.frequenza),
                                       entry(PresetKeys::FileDestinazione, preset.fileDestinazione),
                                       entry(PresetKeys::OraInizio, preset.oraInizio),
                                       entry(PresetKeys::OraFine, preset.oraFine)});
}
