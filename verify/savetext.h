#pragma once
// Writes a text file as UTF-8 through the program's safe writer: a reader
// sees the old file or the new, never a part, and a write the disk refuses
// (a full disk) is a failure, never an empty or cut file in place.
#include "support/errors.h"
#include "support/safefile.h"

#include <QString>

inline bool SaveTextFile(const QString& path, const QString& text, QString* error,
                         TReplace replace = TReplace::Allowed) {
    try {
        WriteFileWhole(path, text.toUtf8(), replace);
        return true;
    } catch (const EWriteError& e) {
        if (error)
            *error = e.cause();
        return false;
    }
}
