#pragma once
// The CUE sheet written beside the ripped files: the disc's performer and
// title, its CDDB id and year, its catalogue number, and per track one FILE
// with one TRACK, its ISRC and pre-emphasis flag, and its INDEX 01 at the
// file's start.
#include "support/safefile.h"
#include <QList>

#include <QString>

struct TCueTrack {
    int Number = 0;
    QString File; // the name beside the sheet
    QString Title;
    QString Performer; // empty: the disc's
    QString Isrc;      // left out unless it is a valid ISRC
    bool PreEmphasis = false;
};

struct TCueSheet {
    QString Performer;
    QString Title;
    QString DiscId; // 8 hex digits
    QString Date;   // the year
    QString Genre;
    QString DiscNumber; // a disc of several: its number; empty otherwise
    QString Catalog;    // the media catalogue number; left out unless 13 digits
    QList<TCueTrack> Tracks;
};

// The sheet's text (UTF-8 when written, CR LF line ends). Values are
// quoted; a double quote inside a value becomes a single one, and line
// breaks and other control characters become blanks, so no value can end
// its line or its quotes. The file type is MP3 for ".mp3" files, WAVE for
// every other.
QString CueSheetText(const TCueSheet& sheet);

// Writes the sheet, replacing the file whole or not at all; false with the
// reason in error when it cannot be written.
bool WriteCueSheet(const QString& path, const TCueSheet& sheet, QString* error = nullptr,
                   TReplace replace = TReplace::Allowed);
