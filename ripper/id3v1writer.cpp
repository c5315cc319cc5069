/*
 * Turns the tag values into a fixed-size block through FormatId3v1Block, then opens the file for
 * reading and writing and checks whether its last kId3v1Size bytes begin with "TAG". If they do,
 * the block is written over them; otherwise it goes after the file's end. When the seek, write or
 * flush fails, the file is cut back to the size it had when opened, and the error is raised.
 */
#include "ripper/id3v1writer.h"

#include "media/id3v1.h"
#include "support/errors.h"

#include <QFile>

#include <array>

// Searches the genre table in order, comparing the trimmed name without regard to case; the table
// index is the genre number, and 255 means no match.
int Id3v1GenreNumber(const QString& name) {
    const QString wanted = name.trimmed();
    for (std::size_t i = 0; i < kGenreNames.size(); ++i)
        if (wanted.compare(QString::fromUtf8(kGenreNames[i].data(), qsizetype(kGenreNames[i].size())),
                           Qt::CaseInsensitive) == 0)
            return int(i);
    return 255;
}

void WriteId3v1(const QString& path, const TId3v1Values& values) {
    TId3v1Fields fields;
    fields.Title = values.Title.toStdString();
    fields.Artist = values.Artist.toStdString();
    fields.Album = values.Album.toStdString();
    fields.Year = values.Year.toStdString();
    fields.Track = values.Track;
    fields.GenreID = Id3v1GenreNumber(values.Genre);
    std::array<std::uint8_t, kId3v1Size> block{};
    FormatId3v1Block(fields, block);

    QFile file(path);
    auto fail = [&path, &file] {
        throw EWriteError(QStringLiteral("Unable to write the tag to %1: %2")
                              .arg(path, file.errorString()));
    };
    if (!file.open(QIODevice::ReadWrite) || file.size() < 0)
        fail();
    const qint64 size = file.size();
    qint64 at = size;
    if (size >= qint64(kId3v1Size)) {
        if (!file.seek(size - qint64(kId3v1Size)))
            fail();
        if (file.read(3) == "TAG")
            at = size - qint64(kId3v1Size);
    }
    const bool written = file.seek(at) &&
                         file.write(reinterpret_cast<const char*>(block.data()), qint64(block.size())) ==
                             qint64(block.size()) &&
                         file.flush();
    if (!written) {
        const QString cause = file.errorString();
        // Cutting back to the old size removes a partly appended block; a block written over an
        // old one leaves the size unchanged.
        file.resize(size);
        throw EWriteError(QStringLiteral("Unable to write the tag to %1: %2").arg(path, cause));
    }
}
