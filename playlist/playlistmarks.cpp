/*
 * Keeps per-path failure reasons with oldest-first eviction and a version counter that views
 * compare, finds the first name containing typed text, and joins keys typed close together into
 * one search text.
 */
#include "playlist/playlistmarks.h"

void TEntryFailures::Mark(const QString& path, const QString& reason) {
    if (m_capacity <= 0)
        return;
    // Marking a path again moves it to the newest end, so with capacity 2, marking a, b, a, c
    // evicts b.
    if (m_reasons.contains(path))
        m_order.removeOne(path);
    while (m_order.size() >= m_capacity)
        m_reasons.remove(m_order.takeFirst());
    m_reasons.insert(path, reason);
    m_order.append(path);
    ++m_version;
}

void TEntryFailures::Forget(const QString& path) {
    if (m_reasons.remove(path) > 0) {
        m_order.removeOne(path);
        ++m_version;
    }
}

void TEntryFailures::Clear() {
    if (m_reasons.isEmpty())
        return;
    m_reasons.clear();
    m_order.clear();
    ++m_version;
}

int FindNameContaining(const QStringList& names, const QString& text) {
    if (text.isEmpty())
        return -1;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names.at(i).contains(text, Qt::CaseInsensitive))
            return int(i);
    return -1;
}

QString TTypeAhead::Add(const QString& typed, qint64 nowMs) {
    // Interval 1000: "r" at 0 and "o" at 800 give "ro"; "x" at 2000 gives "x"; a clock that went
    // back also starts over.
    if (m_text.isEmpty() || nowMs - m_last > m_interval || nowMs < m_last)
        m_text.clear();
    m_text += typed;
    m_last = nowMs;
    return m_text;
}
