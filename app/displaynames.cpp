/*
 * Reads file stamps with stat and keeps display names in a mutex-guarded cache of two generations
 * keyed by path. A lookup succeeds only while the stored stamp equals the caller's current one. A
 * hit in the old table moves the entry to the young table. Stores go to the young table; when it
 * reaches half the capacity it becomes the old table and the previous old table is dropped. A name
 * whose file times lie within SettleNs of Now is not stored, and any earlier name for that path is
 * removed.
 */
#include "app/displaynames.h"

#include <QFile>

#include <chrono>
#include <sys/stat.h>
#include <utility>

namespace {

// Seconds and nanoseconds as one count: 3 s and 5 ns give 3000000005.
std::int64_t Nanoseconds(const timespec& t) {
    return std::int64_t(t.tv_sec) * 1'000'000'000 + std::int64_t(t.tv_nsec);
}

std::int64_t WallClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::optional<TFileStamp> FileStampOf(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    struct stat st {};
    // stat follows symbolic links; QFile::encodeName gives the path in the file system's local
    // encoding.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    TFileStamp stamp;
    stamp.Device = std::uint64_t(st.st_dev);
    stamp.Inode = std::uint64_t(st.st_ino);
    stamp.Size = std::int64_t(st.st_size);
    stamp.ModifiedNs = Nanoseconds(st.st_mtim);
    stamp.ChangedNs = Nanoseconds(st.st_ctim);
    return stamp;
}

TDisplayNameCache::TDisplayNameCache(qsizetype capacity)
    : Now(WallClockNs), m_capacity(qMax<qsizetype>(capacity, 2)) {}

const TDisplayNameCache::TEntry* TDisplayNameCache::FindLocked(const QString& path,
                                                               const TFileStamp& stamp) {
    auto young = m_young.constFind(path);
    if (young != m_young.constEnd()) {
        // The file changed since its name was stored, so it is a miss.
        if (young->Stamp != stamp)
            return nullptr;
        ++m_hits;
        return &*young;
    }
    auto old = m_old.find(path);
    if (old == m_old.end() || old->Stamp != stamp)
        return nullptr;
    ++m_hits;
    // Still in use: it moves to the young generation.
    TEntry entry = std::move(*old);
    m_old.erase(old);
    // With capacity 8, a young table already holding 4 becomes the old table, and the promoted
    // entry starts the fresh young one.
    if (m_young.size() >= m_capacity / 2)
        m_old = std::exchange(m_young, TTable());
    // The pointer stays valid only while the mutex is held and the table unchanged; Find and
    // FindEntry copy from it before unlocking.
    return &*m_young.insert(path, std::move(entry));
}

std::optional<QString> TDisplayNameCache::Find(const QString& path, const TFileStamp& stamp) {
    const std::lock_guard lock(m_mutex);
    if (const TEntry* entry = FindLocked(path, stamp))
        return entry->Name;
    return std::nullopt;
}

std::optional<TRememberedName> TDisplayNameCache::FindEntry(const QString& path,
                                                            const TFileStamp& stamp) {
    const std::lock_guard lock(m_mutex);
    if (const TEntry* entry = FindLocked(path, stamp))
        return TRememberedName{entry->Name, entry->Details};
    return std::nullopt;
}

void TDisplayNameCache::StoreEntry(const QString& path, TEntry entry) {
    // Read before locking, so the clock callback runs outside the mutex. With Now at 10 s, settled
    // is 8 s, and a file modified at 9 s is too fresh.
    const std::int64_t settled = Now() - SettleNs;
    const std::lock_guard lock(m_mutex);
    if (entry.Stamp.ModifiedNs > settled || entry.Stamp.ChangedNs > settled) {
        // Too fresh to trust; an older name must not stand in for it either.
        m_young.remove(path);
        m_old.remove(path);
        return;
    }
    // Details read at this very stamp survive a later store of the name.
    if (!entry.Details) {
        const TTable* tables[] = {&m_young, &m_old};
        for (const TTable* table : tables) {
            const auto known = table->constFind(path);
            if (known != table->constEnd() && known->Stamp == entry.Stamp)
                entry.Details = known->Details;
        }
    }
    m_old.remove(path);
    // A path already in the young table is replaced in place and causes no rotation.
    if (!m_young.contains(path) && m_young.size() >= m_capacity / 2)
        m_old = std::exchange(m_young, TTable());
    m_young.insert(path, std::move(entry));
}

void TDisplayNameCache::Store(const QString& path, const TFileStamp& stamp, const QString& name) {
    StoreEntry(path, TEntry{stamp, name, std::nullopt});
}

void TDisplayNameCache::StoreDetails(const QString& path, const TFileStamp& stamp,
                                     const QString& name, const TNameDetails& details) {
    StoreEntry(path, TEntry{stamp, name, details});
}

void TDisplayNameCache::Clear() {
    const std::lock_guard lock(m_mutex);
    m_young.clear();
    m_old.clear();
    m_hits = 0;
}

qsizetype TDisplayNameCache::Count() const {
    const std::lock_guard lock(m_mutex);
    return m_young.size() + m_old.size();
}

qsizetype TDisplayNameCache::Hits() const {
    const std::lock_guard lock(m_mutex);
    return m_hits;
}

TDisplayNameCache& DisplayNameCache() {
    // Built on first use; initialising a local static is thread-safe in C++11 and later.
    static TDisplayNameCache cache;
    return cache;
}
