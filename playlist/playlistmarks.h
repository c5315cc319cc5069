#pragma once
// What the playlist window shows beside the names: which entries could not
// be played the last time they were tried, and why; and where typing a few
// letters in the list takes the selection.
#include <QHash>
#include <QString>
#include <QStringList>

// Entries that failed, by path, with the reason. A path is forgotten when
// it plays; the oldest reasons go first once the capacity is reached.
class TEntryFailures {
public:
    static constexpr qsizetype DefaultCapacity = 4096;
    explicit TEntryFailures(qsizetype capacity = DefaultCapacity) : m_capacity(capacity) {}

    void Mark(const QString& path, const QString& reason);
    void Forget(const QString& path);
    void Clear();
    // Empty when the path did not fail (or was never tried).
    QString ReasonOf(const QString& path) const { return m_reasons.value(path); }
    bool Failed(const QString& path) const { return m_reasons.contains(path); }
    qsizetype Size() const { return m_reasons.size(); }
    // Changes whenever a reason is marked, forgotten or cleared, so that a
    // view can tell at once that it has nothing to redo.
    quint64 Version() const { return m_version; }

private:
    qsizetype m_capacity;
    quint64 m_version = 0;
    QHash<QString, QString> m_reasons;
    QStringList m_order; // oldest first
};

// The row of the first name (from the top) that contains the text, without
// regard to case; -1 when none does or the text is empty.
int FindNameContaining(const QStringList& names, const QString& text);

// The letters typed in a row: a key typed within IntervalMs of the previous
// one extends the text, a later one starts it again.
class TTypeAhead {
public:
    static constexpr qint64 DefaultIntervalMs = 1000;
    explicit TTypeAhead(qint64 intervalMs = DefaultIntervalMs) : m_interval(intervalMs) {}
    // The text to look for after `typed` arrived at `nowMs`.
    QString Add(const QString& typed, qint64 nowMs);
    void Reset() { m_text.clear(); }

private:
    qint64 m_interval;
    qint64 m_last = 0;
    QString m_text;
};
