/*
 * Finds a name for a new file that no existing file or link already holds, by adding " (2)", "
 * (3)" and so on before the extension. FreeFileName splits the path into folder, base and
 * extension. It then hands FreeNumberedStem a test that asks Taken about each candidate with the
 * extension put back. FreeNumberedStem cuts the base with CutToBytes so that each numbered name
 * still fits MaxFileNameBytes. VisibleName stands apart: it keeps a name from starting with a dot.
 */
#include "support/freefilename.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace {

qsizetype Utf8Size(QStringView text) {
    return text.toUtf8().size();
}

bool Taken(const QString& path) {
    // A dangling link is taken too: writing through it would create its
    // target somewhere else.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString VisibleName(const QString& name) {
    QString visible = name;
    if (visible == QLatin1String(".") || visible == QLatin1String(".."))
        visible.fill(QLatin1Char('_'));
    else if (visible.startsWith(QLatin1Char('.')))
        visible[0] = QLatin1Char('_');
    return visible;
}

QString CutToBytes(const QString& text, int maxBytes) {
    if (Utf8Size(text) <= maxBytes)
        return text;
    qsizetype best = 0;
    qsizetype bytes = 0;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // The loop stops when toNextBoundary finds no further boundary. best ends at the last grapheme
    // boundary whose prefix still fits.
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
        bytes += Utf8Size(QStringView(text).mid(best, at - best));
        if (bytes > maxBytes)
            break;
        best = at;
    }
    // When not even the first grapheme fits, the cut falls between code points instead, counting a
    // surrogate pair as one. best stays 0, giving an empty string, when not even the first code
    // point fits.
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

QString FreeNumberedStem(const QString& stem, int extensionBytes,
                         const std::function<bool(const QString& stem)>& taken, int lastNumber) {
    if (!taken(stem))
        return stem;
    // With no slash, lastIndexOf gives -1, so folder is empty and name is the whole stem.
    const qsizetype slash = stem.lastIndexOf(QLatin1Char('/'));
    const QString folder = stem.left(slash + 1);
    const QString name = stem.mid(slash + 1);
    for (int n = 2; n <= lastNumber; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        // Example: " (2)" is 4 bytes, so with ".flac" (5 bytes) the name is cut to 255 - 5 - 4 =
        // 246 bytes.
        const QString candidate =
            folder + CutToBytes(name, MaxFileNameBytes - extensionBytes - int(Utf8Size(suffix))) +
            suffix;
        if (!taken(candidate))
            return candidate;
    }
    return {};
}

QString FreeFileName(const QString& path) {
    if (!Taken(path))
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    const QString stem = FreeNumberedStem(
        info.path() + QLatin1Char('/') + base, int(Utf8Size(extension)),
        [&](const QString& candidate) { return Taken(candidate + extension); }, 1000);
    return stem.isEmpty() ? QString() : stem + extension;
}
