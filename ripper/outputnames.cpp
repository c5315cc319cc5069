/*
 * Builds a run's output names from naming patterns and tag values, and checks those names against
 * the disk. TokenValue picks a value and ExpandPattern passes each one through SafeNameValue.
 * OutputPath splits both expanded patterns on "/", makes each part safe with SafeNamePart, joins
 * the parts under the destination and checks the result with IsInsideFolder. BuildOutputPlan sends
 * each path through FreeOutputLine, which asks FreeNumberedStem for numbered stems until no
 * earlier line holds the name and LineFilesExist finds none of its files.
 */
#include "ripper/outputnames.h"

#include "support/freefilename.h"

#include <QDir>
#include <QFileInfo>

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

// The destination without its trailing "/" (the root stays "/").
QString WithoutTrailingSeparator(QString folder) {
    // Stops at one character so the root stays "/"; "/music//" becomes "/music".
    while (folder.size() > 1 && folder.endsWith(Separator))
        folder.chop(1);
    return folder;
}

// An empty folder leaves the rest relative. After WithoutTrailingSeparator, only the root ends in
// "/", and it gets no second separator.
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
    // Lines without "=" are skipped. Only the text before the first "=" is compared, so
    // "TRACKTITLE=A=B" gives "A=B".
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
        // Replacing "/" inside a value is what keeps a tag from adding a folder level.
        if (c == Separator || c.category() == QChar::Other_Control)
            c = Replacement;
    }
    // Checked after the replacements; fill keeps the length, so "." becomes "_" and ".." becomes
    // "__".
    if (IsDotName(safe))
        safe.fill(Replacement);
    return safe;
}

QString SafeNamePart(const QString& name, int maxBytes) {
    // A limit below 2 is raised to 2 before the value is cut.
    return VisibleName(CutToBytes(SafeNameValue(name), std::max(maxBytes, 2)));
}

namespace {

bool IsEmptyValue(const QString& value) {
    // A blank value or "0" counts as missing, so it can take a placeholder.
    return value.trimmed().isEmpty() || value == QLatin1String("0");
}

QString TokenValue(const QStringList& values, const QString& name, TPatternPart part,
                   const TNamePlaceholders* placeholders) {
    const auto is = [&name](const char* token) {
        return name.compare(QLatin1String(token), Qt::CaseInsensitive) == 0;
    };
    const auto value = [&values](const char* key) {
        return TrackValue(values, QString::fromLatin1(key));
    };
    QString result;
    // AlbumArtist anywhere, and CdArtist in a folder pattern, both read ALBUMARTIST first and fall
    // back to CDARTIST.
    if (is(TrackValueNames::AlbumArtist) ||
        (part == TPatternPart::Folder && is(TrackValueNames::CdArtist))) {
        result = value(TrackValueNames::AlbumArtist);
        if (result.isEmpty())
            result = value(TrackValueNames::CdArtist);
    } else {
        result = TrackValue(values, name);
    }
    // Without placeholders the raw value comes back even when it is blank; ExpandPattern then
    // drops only an empty value or "0".
    if (!placeholders || !IsEmptyValue(result))
        return result;
    if (is(TrackValueNames::CdArtist) || is(TrackValueNames::AlbumArtist))
        return placeholders->Artist;
    if (is(TrackValueNames::CdTitle))
        return placeholders->Album;
    // Example: an empty title with TRACKNUMBER=" 3" gives "Traccia 3"; with the number empty or
    // "0" it gives "Traccia" alone.
    if (is(TrackValueNames::TrackTitle)) {
        const QString number = value(TrackValueNames::TrackNumber).trimmed();
        return IsEmptyValue(number) ? placeholders->TrackPrefix
                                    : placeholders->TrackPrefix + QLatin1Char(' ') + number;
    }
    return result;
}

} // namespace

QString ExpandPattern(const QString& pattern, const QStringList& values, TPatternPart part,
                      const TNamePlaceholders* placeholders) {
    QString result;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) != QLatin1Char('[')) {
            result += pattern.at(i);
            continue;
        }
        // A "[" with no "]" takes the rest as the name: "[TrackNumber. x" looks up "TrackNumber.
        // x". Moving i to close then ends the loop.
        qsizetype close = pattern.indexOf(QLatin1Char(']'), i + 1);
        if (close < 0)
            close = pattern.size();
        const QString value =
            TokenValue(values, pattern.mid(i + 1, close - i - 1), part, placeholders);
        // A value joins the literal text only after SafeNameValue. A "/" from a tag is therefore
        // never split on below, while a "/" written in the pattern is.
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
        ExpandPattern(naming.folderPattern, values, TPatternPart::Folder, &naming.placeholders)
            .split(Separator);
    parts += ExpandPattern(naming.filePattern, values, TPatternPart::File, &naming.placeholders)
                 .split(Separator);
    // The last piece of the file pattern is the stem. Any "/" earlier in the file pattern adds
    // folders after those of the folder pattern.
    QString stem = parts.takeLast();
    const QString disc = TrackValue(values, QString::fromLatin1(TrackValueNames::DiscNumber));
    const QString discs = TrackValue(values, QString::fromLatin1(TrackValueNames::DiscTotal));
    const QString token = QStringLiteral("[DiscNumber]");
    // Example: DISCTOTAL=2 and DISCNUMBER=1 with patterns that lack the token turn the stem "3.
    // Intro" into "1-3. Intro". A single disc or a missing number leaves the stem as it is.
    if (discs.toInt() > 1 && !disc.isEmpty() &&
        !naming.folderPattern.contains(token, Qt::CaseInsensitive) &&
        !naming.filePattern.contains(token, Qt::CaseInsensitive))
        stem = SafeNameValue(disc) + QLatin1Char('-') + stem;
    QStringList folders;
    // Empty parts, from an empty folder pattern or "//" in a pattern, are dropped rather than
    // becoming empty folder levels.
    for (const QString& part : parts) {
        if (!part.isEmpty())
            folders << SafeNamePart(part);
    }
    // No format makes the WAV alone, and is named so.
    const QString format = naming.format.isEmpty() ? QStringLiteral("Wav") : naming.format;
    folders << FileName(stem, format);
    const QString path = Join(destination, folders.join(Separator));
    if (IsInsideFolder(path, destination))
        return path;
    // Not reached with the parts made safe above; should it ever be, the file
    // goes straight into the destination rather than somewhere else.
    return Join(destination, FileName(stem, format));
}

namespace {

// The extension of the file a format makes: the format itself, lower case;
// no format makes the WAV alone.
QString FormatExtension(const QString& format) {
    return format.isEmpty() ? QStringLiteral("wav") : format.toLower();
}

} // namespace

// Example: "/m/a.mp3" with format "Mp3" and keepWav gives "/m/a.mp3" and "/m/a.wav". With "Wav" or
// no format, the one ".wav" file is listed once.
QStringList LineFiles(const QString& outputLine, const QString& format, bool keepWav) {
    const QString base = OutputBase(outputLine);
    const QString extension = FormatExtension(format);
    QStringList files{base + QLatin1Char('.') + extension};
    if (keepWav && extension != QLatin1String("wav"))
        files << base + QStringLiteral(".wav");
    return files;
}

QStringList ExistingLineFiles(const QString& outputLine, const QString& format, bool keepWav) {
    QStringList existing;
    for (const QString& file : LineFiles(outputLine, format, keepWav))
        if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
            existing << file;
    return existing;
}

bool LineFilesExist(const QString& outputLine, const QString& format, bool keepWav) {
    return !ExistingLineFiles(outputLine, format, keepWav).isEmpty();
}

QString FreeOutputLine(const QString& outputLine, const QString& format, bool keepWav,
                       const std::function<bool(const QString& line)>& taken) {
    const QString base = OutputBase(outputLine);
    // The extension is kept exactly as the line has it, so "/m/a.MP3" keeps ".MP3". The room is
    // widened when that extension is longer than ExtensionRoomBytes.
    const QString extension = outputLine.mid(base.size());
    const int room = int(std::max<qsizetype>(ExtensionRoomBytes, Utf8Size(extension)));
    const QString stem = FreeNumberedStem(base, room, [&](const QString& candidate) {
        const QString line = candidate + extension;
        // A candidate is refused when an earlier line holds it or when any of its files, the kept
        // WAV included, is on the disk.
        return taken(line) || LineFilesExist(line, format, keepWav);
    });
    // When FreeNumberedStem gives an empty stem, the line is empty too.
    return stem.isEmpty() ? QString() : stem + extension;
}

TOutputPlan BuildOutputPlan(const TOutputNaming& naming, const QList<TOutputTrack>& tracks) {
    TOutputPlan plan;
    plan.Lines.reserve(tracks.size());
    for (const TOutputTrack& track : tracks) {
        if (!track.checked) {
            // An unchecked track still takes a line in both lists, so that Lines and Existing stay
            // aligned with the track list.
            plan.Lines << QString::fromLatin1(NotSelectedLine);
            plan.Existing << QString();
            continue;
        }
        const QString wanted = OutputPath(naming, track.values);
        // No track overwrites another one's files, nor a file already there.
        const QString path =
            FreeOutputLine(wanted, naming.format, naming.keepWav,
                           [&plan](const QString& line) { return plan.Lines.contains(line); });
        // Only a name taken by a file on the disk may be chosen back, and
        // by one line only.
        const bool onDisk = path != wanted && !plan.Lines.contains(wanted) &&
                            !plan.Existing.contains(wanted) &&
                            LineFilesExist(wanted, naming.format, naming.keepWav);
        plan.Lines << path;
        plan.Existing << (onDisk ? wanted : QString());
    }
    return plan;
}

QStringList BuildOutputList(const TOutputNaming& naming, const QList<TOutputTrack>& tracks) {
    return BuildOutputPlan(naming, tracks).Lines;
}

QString ExpandDestination(const QString& destination) {
    // Only "~" alone or "~/..." is expanded; any other form is returned as typed.
    if (destination == QLatin1String("~"))
        return QDir::homePath();
    if (destination.startsWith(QLatin1String("~/")))
        return QDir::homePath() + destination.mid(1);
    return destination;
}

bool IsInsideFolder(const QString& path, const QString& folder) {
    const QString cleanPath = QDir::cleanPath(path);
    const QString cleanFolder = folder.isEmpty() ? QStringLiteral(".") : QDir::cleanPath(folder);
    // For an empty or "." folder, any relative path inside it counts, unless it climbs out.
    if (cleanFolder == QLatin1String(".")) {
        return !cleanPath.isEmpty() && !QDir::isAbsolutePath(cleanPath) &&
               cleanPath != QLatin1String(".") && cleanPath != QLatin1String("..") &&
               !cleanPath.startsWith(QLatin1String("../"));
    }
    // For the root, any absolute path counts except "/" itself.
    if (cleanFolder == QLatin1String("/"))
        return cleanPath.size() > 1 && cleanPath.startsWith(Separator);
    // The trailing separator keeps "/m2/x" from counting as inside "/m".
    return cleanPath.startsWith(cleanFolder + Separator);
}

QString OutputBase(const QString& outputLine) {
    const qsizetype slash = outputLine.lastIndexOf(Separator);
    const qsizetype dot = outputLine.lastIndexOf(QLatin1Char('.'));
    // Example: "/a.b/c" has its last dot before its last slash, so the whole line is returned;
    // "/m/x.mp3" gives "/m/x".
    return dot > slash ? outputLine.left(dot) : outputLine;
}
