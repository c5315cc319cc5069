#include "support/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

#include <array>

#include <unistd.h>

namespace {

QString WithSlash(const QString& folder) {
    QString f = QDir::cleanPath(QDir(folder).absolutePath());
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

// The folder of the running executable; in the ripper library that is the
// host program's, which is what both deliverables share their files with.
QString ExecutableFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}

bool IsWritableFolder(const QString& folder) {
    return !folder.isEmpty() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// <prefix>/share/lorimel for an executable in <prefix>/bin.
QString InstalledShareFolder(const QString& exeFolder) {
    return QDir::cleanPath(exeFolder + QStringLiteral("/../share/lorimel"));
}

// An executable with the shipped files installed beside it, in
// <prefix>/share/lorimel, is an installed program: its folder is a system
// folder (/usr/bin, /usr/local/bin) even where it can be written, by root
// or by a user who owns the prefix, and never holds anyone's settings.
bool IsInstalledProgram(const QString& exeFolder) {
    return !exeFolder.isEmpty() && QFileInfo(InstalledShareFolder(exeFolder)).isDir();
}

// Copies the shipped tree; a broken or looping share folder must not stop
// the program, so symbolic links to folders are not followed and the depth
// is bounded. False when any file or folder could not be copied (a full
// disk, an unreadable file).
bool CopyTree(const QString& from, const QString& to, int depth) {
    if (depth > 16)
        return true;
    bool complete = QDir().mkpath(to);
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& e : entries) {
        const QString target = to + QLatin1Char('/') + e.fileName();
        if (e.isDir()) {
            if (!e.isSymLink() && !CopyTree(e.absoluteFilePath(), target, depth + 1))
                complete = false;
        } else if (!QFile::copy(e.absoluteFilePath(), target)) {
            complete = false;
        }
    }
    return complete;
}

// The shipped files the program reads from its folder. (The demo media are
// reached through their playlist's own paths, so they need no copy.)
constexpr std::array<const char*, 3> kShippedEntries{"Langs", "Colors", "CurrentColor.clr"};

// Where the shipped files are: the installed share folder beside the
// executable's folder, else the executable's own folder when it holds them
// (a build tree, a portable copy). Empty when neither does.
QString ShippedFolder(const QString& exeFolder) {
    if (exeFolder.isEmpty())
        return {};
    if (IsInstalledProgram(exeFolder))
        return InstalledShareFolder(exeFolder);
    for (const char* entry : kShippedEntries)
        if (QFileInfo::exists(exeFolder + QLatin1Char('/') + QLatin1String(entry)))
            return QDir::cleanPath(exeFolder);
    return {};
}

// A folder that is missing, or that holds nothing (as a folder the program
// made for itself before any file came), lacks its shipped files.
bool LacksShippedFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.exists())
        return true;
    return info.isDir() && !info.isSymLink() &&
           QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Gives the program folder each shipped entry it lacks. An entry the
// folder has is never touched, so no file of the user's is overwritten; a
// shipped folder is filled beside its place and then renamed into it, so
// that an interrupted start never leaves it half filled.
void SeedLackingEntries(const QString& shipped, const QString& target) {
    for (const char* entry : kShippedEntries) {
        const QString from = shipped + QLatin1Char('/') + QLatin1String(entry);
        const QString to = target + QLatin1String(entry);
        const QFileInfo source(from);
        if (source.isDir()) {
            if (!LacksShippedFolder(to))
                continue;
            QDir().rmdir(to); // an empty folder makes way for the filled one
            const QString side = to + QStringLiteral(".seeding");
            QDir(side).removeRecursively();
            // Only a whole copy takes the folder's place; a later start
            // tries again.
            if (!CopyTree(from, side, 0) || !QDir().rename(side, to))
                QDir(side).removeRecursively();
        } else if (source.isFile() && !QFileInfo::exists(to)) {
            QFile::copy(from, to);
        }
    }
}

// Seeds a program folder once per process and folder, when the program
// runs from elsewhere than the shipped files.
void SeedOnce(const QString& folder, const QString& exeFolder) {
    static QMutex mutex;
    static QSet<QString> seeded;
    const QMutexLocker lock(&mutex);
    if (seeded.contains(folder))
        return;
    seeded.insert(folder);
    const QString shipped = ShippedFolder(exeFolder);
    if (shipped.isEmpty() || WithSlash(shipped) == folder)
        return;
    SeedLackingEntries(shipped, folder);
}

// The per-user data folder of an installed program. When it is new it is
// filled from <prefix>/share/lorimel in a side folder first and then renamed
// into place, so that an interrupted first start never leaves a half-seeded
// folder that later starts would take for complete.
QString UserDataFolder(const QString& exeFolder) {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString target = QDir::cleanPath(base + QStringLiteral("/lorimel"));
    if (!QFileInfo::exists(target)) {
        if (IsInstalledProgram(exeFolder)) {
            const QString shipped = InstalledShareFolder(exeFolder);
            const QString side = target + QStringLiteral(".seeding");
            QDir(side).removeRecursively();
            CopyTree(shipped, side, 0);
            if (!QDir().rename(side, target))
                QDir(side).removeRecursively();
        }
        QDir().mkpath(target);
    }
    return WithSlash(target);
}

} // namespace

QString ProgramFolder() {
    const QString exeFolder = ExecutableFolder();
    QString folder;
    const QString home = qEnvironmentVariable("LORIMEL_HOME");
    if (!home.isEmpty()) {
        QDir().mkpath(home);
        folder = WithSlash(home);
    } else if (IsWritableFolder(exeFolder) && !IsInstalledProgram(exeFolder)) {
        folder = WithSlash(exeFolder);
    } else {
        folder = UserDataFolder(exeFolder);
    }
    SeedOnce(folder, exeFolder);
    return folder;
}

QString ProgramSubfolder(const QString& name) {
    const QString folder = ProgramFolder() + name + QLatin1Char('/');
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    return folder;
}

QStringList LibraryFolders() {
    const QString exeFolder = ExecutableFolder();
    if (exeFolder.isEmpty())
        return {};
    return {WithSlash(exeFolder), WithSlash(exeFolder + QStringLiteral("/../lib/lorimel"))};
}

QStringList LibraryFoldersAnd(const QString& installedFolder) {
    QStringList folders = LibraryFolders();
    const QString installed = WithSlash(installedFolder);
    if (!folders.contains(installed))
        folders.append(installed);
    return folders;
}

QStringList PlayerFolders() {
    QStringList folders{ProgramSubfolder(QStringLiteral("Players"))};
    const QString exeFolder = ExecutableFolder();
    if (IsInstalledProgram(exeFolder)) {
        const QString installed = WithSlash(exeFolder + QStringLiteral("/../lib/lorimel/Players"));
        if (QFileInfo(installed).isDir() && !folders.contains(installed))
            folders.append(installed);
    }
    return folders;
}

QString PlayerLibraryPath(const QString& name) {
    const QString file = name + QStringLiteral(".so");
    const QStringList folders = PlayerFolders();
    for (const QString& folder : folders)
        if (QFileInfo::exists(folder + file))
            return folder + file;
    return folders.first() + file;
}
