// Tag values come from CDDB servers on the network: whatever a value holds,
// and whatever the naming patterns hold, an output path stays inside the
// destination, every name in it is a plain name that fits the file
// systems, and no value adds a folder level.
//
// Input: up to three fields split at 0xFF bytes (never part of UTF-8): the
// tag value (given to every tag), the folder pattern, the file pattern.
#include "ripper/outputnames.h"

#include <QByteArrayList>

#include <cstddef>
#include <cstdint>

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArrayList fields = bytes.split('\xff');
    const QString value = QString::fromUtf8(fields.value(0));
    TOutputNaming naming{QStringLiteral("/d/e"),
                         fields.size() > 1 ? QString::fromUtf8(fields.at(1))
                                           : QStringLiteral("[CdArtist] - [CdTitle]"),
                         fields.size() > 2 ? QString::fromUtf8(fields.at(2))
                                           : QStringLiteral("[TrackNumber]. [TrackTitle]"),
                         QStringLiteral("Mp3")};
    const QStringList values{
        QStringLiteral("TRACKNUMBER=") + value, QStringLiteral("CDARTIST=") + value,
        QStringLiteral("CDTITLE=") + value,     QStringLiteral("CDGENRE=") + value,
        QStringLiteral("CDYEAR=") + value,      QStringLiteral("TRACKTITLE=") + value,
        QStringLiteral("ALBUMARTIST=") + value};

    // A value never brings a separator or a bare dot name of its own.
    const QString expanded = ExpandPattern(QStringLiteral("[TrackTitle]"), values);
    Check(!expanded.contains(QLatin1Char('/')));
    Check(expanded != QLatin1String(".") && expanded != QLatin1String(".."));

    const QString path = OutputPath(naming, values);
    Check(IsInsideFolder(path, naming.destination));
    Check(path.startsWith(QStringLiteral("/d/e/")));
    for (const QString& part : path.mid(5).split(QLatin1Char('/'))) {
        Check(!part.isEmpty());
        Check(part != QLatin1String(".") && part != QLatin1String(".."));
        Check(part.toUtf8().size() <= MaxNameBytes);
        for (QChar c : part)
            Check(c.category() != QChar::Other_Control);
    }
    const QString base = OutputBase(path);
    Check(base.mid(base.lastIndexOf(QLatin1Char('/')) + 1).toUtf8().size() + 4 <= MaxNameBytes);

    // With the patterns' own text free of "/", there is exactly one folder.
    if (!naming.folderPattern.contains(QLatin1Char('/')) &&
        !naming.filePattern.contains(QLatin1Char('/')))
        Check(path.mid(5).count(QLatin1Char('/')) <= 1);
    return 0;
}
