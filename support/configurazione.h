#pragma once
// The program's settings store: "Config/<app>.ini" in the program folder,
// with defaults taken first from "Config/Settings.tpl" and then from the
// caller. One per process; ConfigInit is called once, before anything else.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Settings sections and keys, named once.
namespace Settings {
inline constexpr const char* General = "General";
inline constexpr const char* HotKeys = "HotKeys";
inline constexpr const char* Hints = "Hints";
inline constexpr const char* HideOnVideo = "HideOnVideo";
inline constexpr const char* Repeat = "Repeat";
inline constexpr const char* Shuffle = "Shuffle";
inline constexpr const char* Language = "Language";
inline constexpr const char* Player = "Player";
// The encoder download: its address, when set the file's SHA-256, and the
// time limit of the whole download in seconds.
inline constexpr const char* Download = "Download";
inline constexpr const char* LameUrl = "LameUrl";
inline constexpr const char* LameSha256 = "LameSha256";
inline constexpr const char* DownloadTimeout = "TimeoutSeconds";
// The CD ripper: the device or disc image (.cue, .toc, .nrg) that stands for
// the drive; LORIMEL_CD_DEVICE in the environment takes precedence.
inline constexpr const char* Ripper = "Ripper";
inline constexpr const char* Device = "Device";
// The CDDB look-up: server, port and program path, the e-mail address whose
// user and host parts introduce us, and the client name and version.
inline constexpr const char* Cddb = "Cddb";
inline constexpr const char* CddbServer = "Server";
inline constexpr const char* CddbPort = "Port";
inline constexpr const char* CddbPath = "Path";
inline constexpr const char* CddbEmail = "Email";
inline constexpr const char* CddbClientName = "ClientName";
inline constexpr const char* CddbClientVersion = "ClientVersion";
// The disc look-up at MusicBrainz: the web service's address (scheme, host
// and port) and whether it is asked before CDDB.
inline constexpr const char* MusicBrainz = "MusicBrainz";
inline constexpr const char* MusicBrainzServer = "Server";
inline constexpr const char* MusicBrainzFirst = "First";
// The verification of a rip: the AccurateRip database's address (scheme,
// host and port) and the drive's read offset in samples (in [Ripper]).
inline constexpr const char* AccurateRip = "AccurateRip";
inline constexpr const char* AccurateRipServer = "Server";
inline constexpr const char* ReadOffset = "ReadOffset";
// The ripper window's choices, kept between sessions (in [Ripper]): the
// format and its encoder settings, the naming patterns, the destination
// folder, whether the WAV goes after encoding, and what is done once a run
// has made every track (open the album's folder, eject the disc).
inline constexpr const char* RipFormat = "Format";
inline constexpr const char* RipBitRate = "BitRate";
inline constexpr const char* RipSampleRate = "SampleRate";
inline constexpr const char* RipVbr = "VBR";
inline constexpr const char* RipMaxBitRate = "MaxBitRate";
inline constexpr const char* RipOriginal = "Original";
inline constexpr const char* RipPrivate = "Private";
inline constexpr const char* RipCopyright = "Copyright";
inline constexpr const char* RipFilePattern = "FilePattern";
inline constexpr const char* RipFolderPattern = "FolderPattern";
inline constexpr const char* RipDestination = "Destination";
inline constexpr const char* RipDeleteWav = "DeleteWav";
inline constexpr const char* RipFlacLevel = "FlacLevel";
inline constexpr const char* RipOpusBitRate = "OpusBitRate";
inline constexpr const char* RipOpenFolder = "OpenFolder";
inline constexpr const char* RipEject = "Eject";
// The front image of a disc found on MusicBrainz: the Cover Art Archive's
// address (scheme, host and port).
inline constexpr const char* CoverArt = "CoverArt";
inline constexpr const char* CoverArtServer = "Server";
// ReplayGain in playback: off, track or album, the pre-amplification in dB
// and whether clipping is prevented (support/replaygain.h).
inline constexpr const char* ReplayGain = "ReplayGain";
inline constexpr const char* ReplayGainMode = "Mode";
inline constexpr const char* ReplayGainPreampDb = "PreampDb";
inline constexpr const char* ReplayGainPreventClip = "PreventClipping";
// The equalizer: on or off, the pre-amplification and the ten band gains
// in dB (comma-separated, lowest band first).
inline constexpr const char* Equalizer = "Equalizer";
inline constexpr const char* EqualizerEnabled = "Enabled";
inline constexpr const char* EqualizerPreamp = "Preamp";
inline constexpr const char* EqualizerBands = "Bands";
} // namespace Settings

// Opens the store: creates "Config", seeds the generator from the time in
// seconds, writes "Support.dat" when it is missing and takes up the template
// when it exists. Calling it again opens the store afresh for the program
// folder then in force (the tests do so). Before it, reads give the caller's
// default and writes raise.
void ConfigInit(const QString& appName);
// Reads give the file's value, else the template's default, else def; a
// present but empty value counts as missing. A yes/no value is true only
// for "TRUE" in any case. Writes raise EWriteError("Unable to write to
// <ConfigFileName()>") when the file system refuses them.
QString ConfigReadString(const QString& section, const QString& key, const QString& def);
void ConfigWriteString(const QString& section, const QString& key, const QString& value);
bool ConfigReadBool(const QString& section, const QString& key, bool def);
void ConfigWriteBool(const QString& section, const QString& key, bool value);
// Several keys of one section in one write: all of them or none. Yes/no
// values are given as "True" or "False".
void ConfigWriteStrings(const QString& section, const QList<QPair<QString, QString>>& values);
// The section's key names in file order; empty when it or the file is missing.
QStringList ConfigReadSection(const QString& section);
QString ConfigFileName();

// The "DefaultValue" item of a template value in comma-text form; empty when
// it has none.
QString TemplateDefault(const QString& commaText);
// Items of a comma text: separated by commas or runs of blanks and control
// characters; an item starting with '"' runs to the matching quote, "" inside
// standing for one quote.
QStringList CommaTextItems(const QString& commaText);

// The process's pseudo-random generator, seeded by ConfigInit from the time
// in seconds: a value in 0..n-1, 0 when n is 0.
int ConfigRandom(int n);
