#pragma once
// The ripper's settings as a whole, and the ".cmb" preset files that keep
// them: INI text with one section named by the file's own full path when it
// was written, so a preset copied from another program folder reads as all
// defaults.
#include <QString>
#include <QStringList>

struct TRipOptions {
    QString Formato = QStringLiteral("Mp3");
    QString BitRate = QStringLiteral("128");
    QString Frequenza = QStringLiteral("44100");
    bool VBR = false;
    QString BitRateMassimo = QStringLiteral("256");
    bool Originale = false;
    bool Copyright = false;
    bool Privato = false;
    QString FormatoFile = QStringLiteral("[TrackNumber]. [TrackTitle]");
    QString FormatoFolder = QStringLiteral("[CdArtist] - [CdTitle]");
    QString Directory;
    bool DeleteWav = true;
    // The FLAC compression level (0-8) and the Opus bit rate (kbit/s).
    QString LivelloFlac = QStringLiteral("5");
    QString BitRateOpus = QStringLiteral("160");
    bool operator==(const TRipOptions&) const = default;
};

namespace PresetKey {
inline constexpr const char* Formato = "Formato";
inline constexpr const char* BitRate = "BitRate";
inline constexpr const char* Frequenza = "Frequenza";
inline constexpr const char* VBR = "VBR";
inline constexpr const char* BitRateMassimo = "BitRateMassimo";
inline constexpr const char* Originale = "Originale";
inline constexpr const char* Copyright = "Copyright";
inline constexpr const char* Privato = "Privato";
inline constexpr const char* FormatoFile = "FormatoFile";
inline constexpr const char* FormatoFolder = "FormatoFolder";
inline constexpr const char* Directory = "Directory";
inline constexpr const char* DeleteWav = "DeleteWav";
// Added with the FLAC and Opus formats: a preset written before has none
// and takes the defaults.
inline constexpr const char* LivelloFlac = "LivelloFlac";
inline constexpr const char* BitRateOpus = "BitRateOpus";
} // namespace PresetKey

// The program's "Presets" folder, created when missing; with a trailing "/".
QString PresetFolder();
// The preset names in a folder: the "*.cmb" files without their extension.
QStringList PresetNames(const QString& folder);
// The file of a preset name.
QString PresetFile(const QString& folder, const QString& name);

// Whether a name typed for saving names a preset: not blank, not "0", and
// no path (no "/").
bool IsPresetName(const QString& name);
// Writes every key to the named preset (the name untrimmed); raises the
// store's write error when the file system refuses.
void SavePreset(const QString& folder, const QString& name, const TRipOptions& options);
// Reads the named preset. Missing keys take the defaults of the file
// format; Copyright, Privato and Directory default to the current values.
TRipOptions LoadPreset(const QString& folder, const QString& name, const TRipOptions& current);

// Whether the format makes a file of its own from the WAV (MP3, Ogg, FLAC,
// Opus).
bool IsEncodedFormat(const QString& format);
// The format rule: delete-WAV can be chosen only for a format that encodes
// the WAV into another file; for "Wav" and the empty entry, whose result is
// the WAV itself, it is off.
bool DeleteWavAllowed(const QString& format);
