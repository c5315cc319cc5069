#pragma once
// Writes the ID3v1.1 block at the end of a finished MP3 file: in place of
// the block already there, else appended. A write that fails leaves the
// file at its former size.
#include <QString>

struct TId3v1Values {
    QString Title;
    QString Artist;
    QString Album;
    QString Year;
    QString Genre; // by name, compared without regard to case
    int Track = 0;
};

// The genre number of a name of the table; 255 (none) for any other.
int Id3v1GenreNumber(const QString& name);
// Raises EWriteError with the cause when the file cannot be tagged.
void WriteId3v1(const QString& path, const TId3v1Values& values);
