/*
 * Decides which names are media by extension, orders names naturally and walks a folder tree into
 * a sorted list of media files. TWalk::Enter lists each folder once, sorts its files and
 * subfolders with NaturalLess, takes the files and then recurses into the subfolders; the visited
 * set and the counters live in one TWalk shared by the whole recursion, so the bounds hold for the
 * tree, not per folder.
 */
#include "playlist/mediafiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// Compares the digit runs at a[i...] and b[j...] as numbers; moves i and j
// past them. Leading zeros do not count; equal values compare equal.
int CompareNumbers(const QString& a, qsizetype& i, const QString& b, qsizetype& j) {
    // Zeros are skipped only while a digit follows, so a run of zeros keeps its last one: "007" is
    // read from its "7", "000" as "0".
    while (i < a.size() && a[i] == u'0' && i + 1 < a.size() && a[i + 1].isDigit())
        ++i;
    while (j < b.size() && b[j] == u'0' && j + 1 < b.size() && b[j + 1].isDigit())
        ++j;
    qsizetype ei = i, ej = j;
    while (ei < a.size() && a[ei].isDigit())
        ++ei;
    while (ej < b.size() && b[ej].isDigit())
        ++ej;
    int result = 0;
    // A longer run without leading zeros is the larger number ("10" after "9"); runs of equal
    // length compare digit by digit.
    if (ei - i != ej - j) {
        result = ei - i < ej - j ? -1 : 1;
    } else {
        for (qsizetype k = 0; k < ei - i && result == 0; ++k)
            if (a[i + k] != b[j + k])
                result = a[i + k] < b[j + k] ? -1 : 1;
    }
    i = ei;
    j = ej;
    return result;
}

struct TWalk {
    const TFolderLimits& limits;
    QStringList files;
    QSet<QString> visited; // canonical paths of the folders entered
    qint64 looked = 0;     // names looked at so far

    bool Full() const { return files.size() >= limits.MaxFiles || looked >= limits.MaxEntries; }

    void Enter(const QString& folder, int depth) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || visited.contains(canonical))
            return; // gone, or a link back into a folder being walked
        visited.insert(canonical);
        const QDir dir(folder);
        // Listed one by one, so that a folder of a million names stops at
        // the bound as well.
        QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable);
        QStringList names, folders;
        // looked counts for the whole walk, so the listing stops mid-folder once the bound is
        // reached anywhere in the tree.
        while (looked < limits.MaxEntries && it.hasNext()) {
            ++looked;
            const QFileInfo entry = it.nextFileInfo();
            if (entry.isDir())
                folders << entry.fileName();
            else if (entry.isFile() && IsMediaFileName(entry.fileName()))
                names << entry.fileName();
        }
        std::sort(names.begin(), names.end(), NaturalLess);
        std::sort(folders.begin(), folders.end(), NaturalLess);
        for (const QString& name : std::as_const(names)) {
            if (files.size() >= limits.MaxFiles)
                return;
            files << dir.filePath(name);
        }
        // A folder at MaxDepth still gives its files; only its subfolders are skipped.
        if (depth >= limits.MaxDepth)
            return;
        for (const QString& name : std::as_const(folders)) {
            if (Full())
                return;
            Enter(dir.filePath(name), depth + 1);
        }
    }
};

} // namespace

bool IsMediaFileName(const QString& name) {
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder name: "a.b/c" has no extension.
    if (dot < 0 || dot < slash)
        return false;
    const QStringView ext = QStringView(name).mid(dot + 1);
    return std::any_of(kMediaExtensions.begin(), kMediaExtensions.end(), [&](const char* known) {
        return ext.compare(QLatin1StringView(known), Qt::CaseInsensitive) == 0;
    });
}

bool NaturalLess(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const int c = CompareNumbers(a, i, b, j);
            if (c != 0)
                return c < 0;
            // Equal numbers ("07" and "7") move on without deciding; the exact comparison at the
            // end separates them.
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return j < b.size(); // the shorter one first
    // Reached only when the folded texts and numbers match to the end: exact code-unit order
    // decides, so "A" comes before "a".
    return a < b;
}

QStringList MediaFilesInFolder(const QString& folder, const TFolderLimits& limits) {
    // Zero or negative file or entry bounds give nothing at all.
    if (limits.MaxFiles <= 0 || limits.MaxEntries <= 0 || !QFileInfo(folder).isDir())
        return {};
    TWalk walk{limits, {}, {}};
    walk.Enter(folder, 0);
    return walk.files;
}

QStringList ExpandMediaPaths(const QStringList& paths, const TFolderLimits& limits) {
    QStringList out;
    for (const QString& path : paths) {
        if (!path.isEmpty() && QFileInfo(path).isDir())
            out += MediaFilesInFolder(path, limits);
        else
            out << path;
    }
    return out;
}
