#pragma once
// The rip log written beside the ripped files: the drive, its read offset,
// the settings of the rip, and per track its file, the CRC-32 of its audio,
// the read errors the extraction counted and the AccurateRip result, its
// ISRC and pre-emphasis; a disc image's sheet and files with their SHA-256;
// the
// tracks that failed with their causes, whether the run was stopped and
// what it then left unmade; a summary line at the end.
#include "verify/accuraterip.h"

#include "support/safefile.h"
#include <QDateTime>
#include <QList>
#include <QPair>

#include <QString>

#include <cstdint>

// A track AccurateRip cannot vouch for is read a second time; the CRC-32
// of its samples then.
struct TRipSecondRead {
    bool Done = false;
    std::uint32_t Crc32 = 0;
};

struct TRipLogTrack {
    int Number = 0;
    QString File;
    std::uint32_t Crc32 = 0; // of the audio samples, without the file's header
    long ReadErrors = 0;
    TArTrackResult Accurate;
    TRipSecondRead SecondRead;
    // The track was due a second read that a stop of the run left unmade.
    bool SecondReadStopped = false;
    // As the disc gives them: its ISRC (left out unless valid) and whether
    // its audio is recorded with pre-emphasis (the files keep it as it is).
    QString Isrc;
    bool PreEmphasis = false;
};

// A file of the disc image a rip was read from, with the SHA-256 of its
// bytes (hex), or why the log has none.
struct TRipLogImageFile {
    QString Path;
    QString Sha256;
    QString Error;
};

// "copia verificata" when the second read's CRC-32 is the first's, "letture
// diverse" when not.
QString SecondReadText(const TRipSecondRead& second, std::uint32_t firstCrc);

struct TRipLog {
    QDateTime When;
    QString Device;
    int ReadOffset = 0; // samples
    QString Artist;
    QString Album;
    QString DiscId;
    // The disc's media catalogue number; left out unless 13 digits.
    QString Catalog;
    // A rip read from a disc image: its sheet and the files it reads. The
    // log says once that no track was read a second time.
    bool Image = false;
    QString ImageSheet;
    QList<TRipLogImageFile> ImageFiles;
    // The settings of the rip as label and value (format, bit rate...).
    QList<QPair<QString, QString>> Settings;
    QList<TRipLogTrack> Tracks;
    QString AccurateRipError; // why the database could not be asked, if so
    // Tracks the run tried and failed, each with its cause.
    QList<QPair<int, QString>> Failed;
    // The run was stopped before its end; the tracks it then did not make.
    bool Stopped = false;
    QList<int> NotMade;
};

// "1-3, 5": track numbers in order, runs joined.
QString TrackRuns(QList<int> numbers);

// The log's text; labels and the summary under message keys.
QString RipLogText(const TRipLog& log);

// Writes the log, replacing the file whole or not at all; false with the
// reason in error when it cannot be written.
bool WriteRipLog(const QString& path, const TRipLog& log, QString* error = nullptr,
                 TReplace replace = TReplace::Allowed);
