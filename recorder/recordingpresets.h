#pragma once
// The recorder's presets: one ".rcf" file per preset in the program
// folder's "Presets" folder, an INI file with a single section named by the
// file's own full path, holding the texts of the window's lists and fields.
// Because of that section name a preset reads back only while the program
// folder stays where it was when the preset was saved; after a move every
// key reads its default. Plain C++ over the INI file, no widgets.
#include <QString>
#include <QStringList>

#include <array>

// The texts a preset keeps.
struct TRecordingPreset {
    QString sorgente;
    QString destinazione;
    QString canali = QStringLiteral("Stereo");
    QString bits = QStringLiteral("16");
    QString frequenza = QStringLiteral("44100");
    QString fileDestinazione;
    QString oraInizio;
    QString oraFine;
    bool operator==(const TRecordingPreset&) const = default;
};

namespace PresetKeys {
inline constexpr const char* Sorgente = "Sorgente";
inline constexpr const char* Destinazione = "Destinazione";
inline constexpr const char* Canali = "Canali";
inline constexpr const char* Bits = "Bits";
inline constexpr const char* Frequenza = "Frequenza";
inline constexpr const char* FileDestinazione = "FileDestinazione";
inline constexpr const char* OraInizio = "OraInizio";
inline constexpr const char* OraFine = "OraFine";
} // namespace PresetKeys

inline constexpr const char* PresetsFolderName = "Presets";
inline constexpr const char* PresetExtension = ".rcf";

// The "Presets" folder of the program folder (created when missing).
QString PresetsFolder();
// PresetsFolder() + name + ".rcf"; the name as given, blanks included.
QString PresetFileName(const QString& name);
// A name the user may save under: not empty after trimming, and no folder
// part ("/", "." or ".."), no control characters, and short enough for a
// file name, so the file stays in the folder.
bool IsValidPresetName(const QString& name);
// Why a name cannot be saved under, as a message in the language in
// force (one for each rule above); empty for a valid name.
QString PresetNameProblem(const QString& name);
// Removes the preset's file; empty when done, else the cause.
QString DeletePreset(const QString& name);
// The stored presets: the names of the ".rcf" files of the folder, sorted.
QStringList PresetNames();
// The preset of that name; defaults for every key the file, or its
// section, lacks.
TRecordingPreset ReadPreset(const QString& name);
// Writes the eight keys (replacing their values) in one atomic rewrite;
// raises EWriteError when the file system refuses it. The caller checks
// the name first (IsValidPresetName).
void WritePreset(const QString& name, const TRecordingPreset& preset);
