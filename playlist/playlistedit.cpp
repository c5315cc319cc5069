/*
 * Sorts playlist rows by column and edits the playlist's order and contents. SortedOrder and
 * MovedOrder return a permutation where order[k] is the old row placed at k; ApplyOrder checks and
 * applies one, keeping CurrentIndex on its entry.
 */
#include "playlist/playlistedit.h"

#include "playlist/mediafiles.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <vector>

QString LengthText(qint64 ms) {
    if (ms < 0)
        return {};
    // Hours appear only when nonzero and then pad minutes to two digits: 3725000 ms gives
    // "1:02:05", 65000 ms gives "1:05".
    const qint64 seconds = ms / 1000;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const QLatin1Char zero('0');
    if (hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, zero)
            .arg(seconds % 60, 2, 10, zero);
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds % 60, 2, 10, zero);
}

namespace {

// Texts as names compare, case and all; only exact equals are equal.
int CompareText(const QString& a, const QString& b) {
    // NaturalLess is a total order, so 0 comes only for identical strings.
    if (NaturalLess(a, b))
        return -1;
    return NaturalLess(b, a) ? 1 : 0;
}

int Compare(const TEntryColumns& a, const TEntryColumns& b, TPlaylistColumn column) {
    switch (column) {
    case TPlaylistColumn::Title:
        return CompareText(a.Title, b.Title);
    case TPlaylistColumn::Artist:
        return CompareText(a.Artist, b.Artist);
    case TPlaylistColumn::Album:
        return CompareText(a.Album, b.Album);
    case TPlaylistColumn::Length:
        return a.LengthMs < b.LengthMs ? -1 : a.LengthMs > b.LengthMs ? 1 : 0;
    }
    return 0;
}

} // namespace

QList<int> SortedOrder(const QList<TEntryColumns>& rows, TPlaylistColumn column, bool descending) {
    QList<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Lengths compare as plain numbers; the stable sort keeps equal lengths in their current order
    // either way.
    if (column == TPlaylistColumn::Length) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = Compare(rows.at(a), rows.at(b), column);
            return descending ? c > 0 : c < 0;
        });
        return order;
    }
    // Texts in the order of the user's language (accented letters beside
    // their plain ones, numbers as numbers, case aside), each keyed once for
    // the whole sort; texts the language holds equal go by the names' order.
    QLocale locale;
    // The C locale orders by code points: "Á" after every plain letter.
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto text = [column](const TEntryColumns& row) -> const QString& {
        return column == TPlaylistColumn::Artist  ? row.Artist
               : column == TPlaylistColumn::Album ? row.Album
                                                  : row.Title;
    };
    // One key per row, built before sorting, so each text is collated once rather than in every
    // comparison.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(std::size_t(rows.size()));
    for (const TEntryColumns& row : rows)
        keys.push_back(collator.sortKey(text(row)));
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        int c = keys[std::size_t(a)].compare(keys[std::size_t(b)]);
        // Texts the collator calls equal, such as "abc" and "ABC", are ordered by CompareText,
        // which is case-sensitive.
        if (c == 0)
            c = Compare(rows.at(a), rows.at(b), column);
        return descending ? c > 0 : c < 0;
    });
    return order;
}

// Example: count 5, rows {3, 1}, before 1 gives [0, 3, 1, 2, 4]: moved rows in the order given,
// ahead of old row before, the others in order.
QList<int> MovedOrder(int count, const QList<int>& rows, int before) {
    count = std::max(count, 0);
    before = std::clamp(before, 0, count);
    QList<bool> moving(count, false);
    QList<int> moved;
    for (int row : rows) {
        // Out-of-range and repeated rows are dropped.
        if (row < 0 || row >= count || moving.at(row))
            continue;
        moving[row] = true;
        moved << row;
    }
    QList<int> order;
    order.reserve(count);
    // The loop runs to count inclusive so that before == count appends the moved rows at the end.
    for (int row = 0; row <= count; ++row) {
        if (row == before)
            order << moved;
        if (row < count && !moving.at(row))
            order << row;
    }
    return order;
}

bool ApplyOrder(TPlaylist& playlist, const QList<int>& order) {
    const qsizetype n = playlist.Entries.size();
    // Any order that is not a permutation of 0..n-1 is refused and the playlist is left untouched.
    if (order.size() != n)
        return false;
    QList<bool> seen(n, false);
    for (int old : order) {
        if (old < 0 || old >= n || seen.at(old))
            return false;
        seen[old] = true;
    }
    QStringList entries;
    entries.reserve(n);
    for (int old : order)
        entries << playlist.Entries.at(old);
    // A CurrentIndex at or past the end is kept as it is.
    if (playlist.CurrentIndex < quint64(n))
        playlist.CurrentIndex = quint32(order.indexOf(int(playlist.CurrentIndex)));
    playlist.Entries = std::move(entries);
    return true;
}

void InsertEntries(TPlaylist& playlist, qsizetype before, const QStringList& paths) {
    const qsizetype n = playlist.Entries.size();
    before = std::clamp<qsizetype>(before, 0, n);
    QStringList entries = playlist.Entries.mid(0, before);
    entries.reserve(n + paths.size());
    entries << paths << playlist.Entries.mid(before);
    playlist.Entries = std::move(entries);
    // Only a current entry at or after the insertion point moves: with current 2, three paths
    // inserted before 2 make it 5.
    if (playlist.CurrentIndex < quint64(n) && playlist.CurrentIndex >= quint64(before))
        playlist.CurrentIndex += quint32(paths.size());
}
