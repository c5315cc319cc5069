#include "support/safefile.h"

#include "support/systemerrortext.h"

#include "support/errors.h"
#include "support/supportlanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file creation mask, read without changing it (umask() would, for a
// moment, for every thread of the process).
mode_t ProcessUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 022;
    while (!status.atEnd()) {
        const QByteArray line = status.readLine();
        if (line.startsWith("Umask:")) {
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            return ok ? static_cast<mode_t>(mask & 0777) : 022;
        }
    }
    return 022;
}

// A new file gets the permissions any new file of the user gets; a file
// that replaces another keeps the other's.
mode_t FinalMode(const QByteArray& target) {
    struct stat status {};
    if (::stat(target.constData(), &status) == 0 && S_ISREG(status.st_mode))
        return status.st_mode & 07777;
    return 0666 & ~ProcessUmask();
}

QString FolderOf(const QString& target) {
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : target.left(slash);
}

// Renames without replacing: atomically where the file system can, else by
// a hard link (which fails on an existing name), else after a look.
int RenameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    struct stat status {};
    if (::lstat(to.constData(), &status) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace

QString WriteErrorMessage(const QString& file, const QString& cause) {
    return Translate("MSG_SCRITTURA_FALLITA", "Impossibile scrivere %1: %2").arg(file, cause);
}

TSafeFile::TSafeFile(const QString& target) : m_target(target) {
    // A link is followed: the file it points to is the one replaced.
    if (const QFileInfo info(target); info.isSymLink() && !info.symLinkTarget().isEmpty())
        m_target = info.symLinkTarget();
    QByteArray temp = QFile::encodeName(FolderOf(m_target)) + '/' + SafeFileTempPrefix + "XXXXXX";
    m_fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (m_fd < 0) {
        const int error = errno;
        m_done = true;
        throw EWriteError(WriteErrorMessage(target, SystemErrorText(error)),
                          SystemErrorText(error));
    }
    m_temp = QFile::decodeName(temp);
    // Held while the file is written: a clean-up of files left by a crash
    // passes over one that a live writer holds (the lock goes with the
    // process). A file system without locks leaves that to the file's age.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
}

TSafeFile::~TSafeFile() {
    if (!m_done)
        Discard();
}

void TSafeFile::CloseHandle() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void TSafeFile::Discard() {
    CloseHandle();
    if (!m_done)
        ::unlink(QFile::encodeName(m_temp).constData());
    m_done = true;
}

void TSafeFile::Fail(int error) {
    Discard();
    throw EWriteError(WriteErrorMessage(m_target, SystemErrorText(error)), SystemErrorText(error));
}

void TSafeFile::Write(const char* data, qint64 size) {
    if (m_done)
        Fail(EBADF);
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, static_cast<std::size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            Fail(written < 0 ? errno : ENOSPC);
        data += written;
        size -= written;
    }
}

void TSafeFile::WriteAt(qint64 offset, const char* data, qint64 size) {
    if (m_done)
        Fail(EBADF);
    while (size > 0) {
        const ssize_t written = ::pwrite(m_fd, data, static_cast<std::size_t>(size), offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            Fail(written < 0 ? errno : ENOSPC);
        data += written;
        size -= written;
        offset += written;
    }
}

qint64 TSafeFile::Size() const {
    struct stat status {};
    if (m_fd >= 0 && ::fstat(m_fd, &status) == 0)
        return status.st_size;
    return QFileInfo(m_temp).size();
}

void TSafeFile::Finish() {
    if (m_done)
        Fail(EBADF);
    if (m_fd < 0)
        return; // flushed and closed by a commit that found its name taken
    const QByteArray target = QFile::encodeName(m_target);
    const QByteArray temp = QFile::encodeName(m_temp);
    // Another writer may have put its own file at the temporary name: the
    // one to flush is whatever is there now.
    const int fd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail(errno);
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    const int syncError = errno;
    ::close(fd);
    if (!synced)
        Fail(syncError);
    // The temporary file is private; the result is not (a failure here is
    // not worth losing the file for).
    (void)::chmod(temp.constData(), FinalMode(target));
    const int fdToClose = m_fd;
    m_fd = -1;
    if (::close(fdToClose) != 0 && errno != EINTR)
        Fail(errno);
}

void TSafeFile::Commit(TReplace replace) {
    Finish();
    const QByteArray target = QFile::encodeName(m_target);
    const QByteArray temp = QFile::encodeName(m_temp);
    if (replace == TReplace::Allowed) {
        if (::rename(temp.constData(), target.constData()) != 0)
            Fail(errno);
    } else if (const int error = RenameNoReplace(temp, target); error != 0) {
        Fail(error);
    }
    m_done = true;
}

bool TSafeFile::CommitIfFree(const QString& target) {
    m_target = target;
    Finish();
    const int error = RenameNoReplace(QFile::encodeName(m_temp), QFile::encodeName(m_target));
    if (error == EEXIST)
        return false;
    if (error != 0)
        Fail(error);
    m_done = true;
    return true;
}

void WriteFileWhole(const QString& path, const QByteArray& bytes, TReplace replace) {
    TSafeFile file(path);
    file.Write(bytes);
    file.Commit(replace);
}

namespace {

// How long a temporary file lies unwritten before it counts as left behind.
constexpr std::time_t StaleSeconds = 24 * 60 * 60;

bool IsTempName(const QString& name, const QStringList& prefixes) {
    for (const QString& prefix : prefixes) {
        if (!name.startsWith(prefix) || name.size() != prefix.size() + 6)
            continue;
        const QStringView tail = QStringView(name).mid(prefix.size());
        if (std::all_of(tail.begin(), tail.end(), [](QChar c) {
                return c.unicode() < 0x80 && std::isalnum(static_cast<unsigned char>(c.unicode()));
            }))
            return true;
    }
    return false;
}

// Whether a file of our writer's own is held by no one: its writer locks
// it for as long as it writes, so an unlocked one was left by a writer that
// ended without its end (a crash, a kill). Other writers' files, and a file
// system that refuses the lock, say nothing.
bool LeftByItsWriter(const QByteArray& path, const struct stat& seen) {
    if (!QFile::decodeName(path)
             .section(QLatin1Char('/'), -1)
             .startsWith(QLatin1String(SafeFileTempPrefix)))
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    const bool same =
        ::fstat(fd, &status) == 0 && status.st_dev == seen.st_dev && status.st_ino == seen.st_ino;
    const bool unheld = same && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return unheld;
}

} // namespace

int RemoveStaleTempFiles(const QString& folder, const QStringList& prefixes) {
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    for (const QString& name : names) {
        if (!IsTempName(name, prefixes))
            continue;
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        struct stat status {};
        if (::lstat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != ::geteuid())
            continue;
        if (now - status.st_mtime < StaleSeconds && !LeftByItsWriter(path, status))
            continue;
        if (::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}
