#pragma once
// Writes a text file as UTF-8 through a temporary file renamed over the
// old one: a reader sees the old file or the new, never a part.
#include <QSaveFile>
#include <QString>

inline bool SaveTextFile(const QString& path, const QString& text, QString* error) {
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}
