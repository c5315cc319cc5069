#pragma once
// The one way the program writes a file whole: the bytes go to a temporary
// file in the target's own folder, every write is checked as it is made (no
// buffer that could fail later, unseen), the data is flushed to the disk and
// the file closed with its result checked, and only then is it renamed to
// the target. A reader sees the old file or the new one, never a part; a
// failure leaves the target as it was and removes the temporary file.
//
// The temporary name is short and of its own (not the target's name with
// something added), so it fits in every folder where the target fits.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Whether the commit may replace a file already at the target. Never is for
// names the user has not chosen to replace: the commit then fails with
// EEXIST and the existing file stays.
enum class TReplace { Never, Allowed };

class TSafeFile {
public:
    // Creates the temporary file; raises EWriteError with the cause (the
    // folder is missing or refuses, the disk is full...).
    explicit TSafeFile(const QString& target);
    // Removes the temporary file unless it was committed.
    ~TSafeFile();
    TSafeFile(const TSafeFile&) = delete;
    TSafeFile& operator=(const TSafeFile&) = delete;

    const QString& Target() const { return m_target; }
    // Where the bytes are until the commit; another writer (a plug-in) may
    // write this path itself and the commit then puts its file in place.
    const QString& TempPath() const { return m_temp; }

    // Appends the bytes; raises EWriteError when not all of them are written.
    void Write(const char* data, qint64 size);
    void Write(const QByteArray& bytes) { Write(bytes.constData(), bytes.size()); }
    // Writes over the bytes at the offset (a header completed at the end).
    void WriteAt(qint64 offset, const char* data, qint64 size);
    // The file's size now.
    qint64 Size() const;

    // Flushes, closes and renames onto the target; raises EWriteError with
    // the cause, the temporary file removed. With TReplace::Never an
    // existing target is never touched.
    void Commit(TReplace replace);
    // Commits without replacing onto `target`, another name in the same
    // folder, which becomes the target. A name that is taken leaves the
    // file uncommitted and returns false, so that another may be tried;
    // any other failure raises EWriteError as Commit does.
    bool CommitIfFree(const QString& target);
    // Gives up: the temporary file goes, the target stays as it was.
    void Discard();

private:
    void Fail(int error);
    // Flushes and closes the file, once.
    void Finish();
    void CloseHandle();

    QString m_target;
    QString m_temp;
    int m_fd = -1;
    bool m_done = false;
};

// The message of a file that could not be written: "Impossibile scrivere
// <file>: <cause>".
QString WriteErrorMessage(const QString& file, const QString& cause);

// Writes the bytes as the whole file through a TSafeFile; raises EWriteError.
void WriteFileWhole(const QString& path, const QByteArray& bytes,
                    TReplace replace = TReplace::Allowed);

// The start of the temporary names TSafeFile gives (six letters or digits
// follow).
inline constexpr const char* SafeFileTempPrefix = ".lorimel-";

// Removes what writers that never came to their end (a crash, a power cut)
// left in the folder: the files whose name is one of the prefixes followed
// by exactly six letters or digits, as mkstemp makes them, that are regular
// files (not links) of this user and either were not written for a day or
// are this writer's own and held by no live writer (each writer holds a
// lock on its file while it writes). A live writer of another kind writes
// its file on and on, and none writes one for a day, so nothing in use is
// touched. Returns how many went.
int RemoveStaleTempFiles(const QString& folder, const QStringList& prefixes);
