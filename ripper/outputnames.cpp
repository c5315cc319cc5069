#include "ripper/outputnames.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

constexpr QChar Separator = QLatin1Char('/');
constexpr QChar Replacement = QLatin1Char('_');

bool IsDotName(const QString& name) {
    return name == QLatin1String(".") || name == QLatin1String("..");
}

qsizetype Utf8Size(QStringView text) {
    return text.toUtf8().size();
}

// The longest start of the text that fits in maxBytes of UTF-8, cut between
// two characters as the user sees them (an accent stays on its letter), or
// between two code points when not even one such character fits.
QString CutToBytes(const QString& text, int maxBytes) {
    if (Utf8Size(text) <= maxBytes)
        return text;
    qsizetype best = 0;
    qsizetype bytes = 0;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
        bytes += Utf8Size(QStringView(text).mid(best, at - best));
        if (bytes > maxBytes)
            break;
        best = at;
    }
    if (best == 0) {
        bytes = 0;
        for (qsizetype at = 0; at < text.size();) {
            const qsizetype next = at + (text.at(at).isHighSurrogate() ? 2 : 1);
            bytes += Utf8Size(QStringView(text).mid(at, next - at));
            if (bytes > maxBytes)
                break;
            best = at = next;
        }
    }
    return text.left(best);
}

// The destination without its trailing "/" (the root stays "/").
QString WithoutTrailingSeparator(QString folder) {
    while (folder.size() > 1 && folder.endsWith(Separator))
        folder.chop(1);
    return folder;
}

QString Join(const QString& folder, const QString& rest) {
    if (folder.isEmpty())
        return rest;
    if (folder.endsWith(Separator))
        return folder + rest;
    return folder + Separator + rest;
}

QString FileName(const QString& stem, const QString& format) {
    // The base keeps room for the worker's own extensions, and the list's
    // name for the format as shown.
    const int room = int(std::max<qsizetype>(ExtensionRoomBytes, 1 + Utf8Size(format)));
    return SafeNamePart(SafeNamePart(stem, MaxNameBytes - room) + QLatin1Char('.') + format);
}

} // namespace

QString TrackValue(const QStringList& values, const QString& name) {
    for (const QString& line : values) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

QString SafeNameValue(const QString& value) {
    QString safe = value;
    for (QChar& c : safe) {
        if (c == Separator || c.category() == QChar::Other_Control)
            c = Replacement;
    }
    if (IsDotName(safe))
        safe.fill(Replacement);
    return safe;
}

QString SafeNamePart(const QString& name, int maxBytes) {
    QString safe = CutToBytes(SafeNameValue(name), std::max(maxBytes, 2));
    if (IsDotName(safe))
        safe.fill(Replacement);
    return safe;
}

namespace {

QString TokenValue(const QStringList& values, const QString& name, TPatternPart part) {
    const auto is = [&name](const char* token) {
        return name.compare(QLatin1String(token), Qt::CaseInsensitive) == 0;
    };
    if (is(TrackValueNames::AlbumArtist) ||
        (part == TPatternPart::Folder && is(TrackValueNames::CdArtist))) {
        const QString album = TrackValue(values, QString::fromLatin1(TrackValueNames::AlbumArtist));
        return album.isEmpty() ? TrackValue(values, QString::fromLatin1(TrackValueNames::CdArtist))
                               : album;
    }
    return TrackValue(values, name);
}

} // namespace

QString ExpandPattern(const QString& pattern, const QStringList& values, TPatternPart part) {
    QString result;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) != QLatin1Char('[')) {
            result += pattern.at(i);
            continue;
        }
        qsizetype close = pattern.indexOf(QLatin1Char(']'), i + 1);
        if (close < 0)
            close = pattern.size();
        const QString value = TokenValue(values, pattern.mid(i + 1, close - i - 1), part);
        if (!value.isEmpty() && value != QLatin1String("0"))
            result += SafeNameValue(value);
        i = close;
    }
    return result;
}

QString OutputPath(const TOutputNaming& naming, const QStringList& values) {
    const QString destination = WithoutTrailingSeparator(naming.destination);
    // The patterns' own "/" make folder levels; empty levels are dropped.
    QStringList parts =
        ExpandPattern(naming.folderPattern, values, TPatternPart::Folder).split(Separator);
    parts += ExpandPattern(naming.filePattern, values).split(Separator);
    const QString stem = parts.takeLast();
    QStringList folders;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            folders << SafeNamePart(part);
    }
    folders << FileName(stem, naming.format);
    const QString path = Join(destination, folders.join(Separator));
    if (IsInsideFolder(path, destination))
        return path;
    // Not reached with the parts made safe above; should it ever be, the file
    // goes straight into the destination rather than somewhere else.
    return Join(destination, FileName(stem, naming.format));
}

namespace {

// A path no earlier line of the list has: " (2)", " (3)"... before the
// extension, so that no track of a run overwrites another one's files.
QString UnusedPath(const QString& path, const QStringList& taken) {
    if (!taken.contains(path))
        return path;
    const QString base = OutputBase(path);
    const QString extension = path.mid(base.size());
    for (int n = 2;; ++n) {
        const QString candidate = base + QStringLiteral(" (%1)").arg(n) + extension;
        if (!taken.contains(candidate))
            return candidate;
    }
}

} // namespace

QStringList BuildOutputList(const TOutputNaming& naming, const QList<TOutputTrack>& tracks) {
    QStringList list;
    list.reserve(tracks.size());
    for (const TOutputTrack& track : tracks) {
        if (!track.checked) {
            list << QString::fromLatin1(NotSelectedLine);
            continue;
        }
        const QString path = UnusedPath(OutputPath(naming, track.values), list);
        QDir().mkpath(QFileInfo(path).path());
        list << path;
    }
    return list;
}

bool IsInsideFolder(const QString& path, const QString& folder) {
    const QString cleanPath = QDir::cleanPath(path);
    const QString cleanFolder = folder.isEmpty() ? QStringLiteral(".") : QDir::cleanPath(folder);
    if (cleanFolder == QLatin1String(".")) {
        return !cleanPath.isEmpty() && !QDir::isAbsolutePath(cleanPath) &&
               cleanPath != QLatin1String(".") && cleanPath != QLatin1String("..") &&
               !cleanPath.startsWith(QLatin1String("../"));
    }
    if (cleanFolder == QLatin1String("/"))
        return cleanPath.size() > 1 && cleanPath.startsWith(Separator);
    return cleanPath.startsWith(cleanFolder + Separator);
}

QString OutputBase(const QString& outputLine) {
    const qsizetype slash = outputLine.lastIndexOf(Separator);
    const qsizetype dot = outputLine.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? outputLine.left(dot) : outputLine;
}
