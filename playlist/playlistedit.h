#pragma once
// What the playlist window shows in its columns and how it rearranges the
// playlist: sorting by a column, moving rows, inserting files between rows.
// Every change keeps the current entry: the index follows the entry it
// pointed at, so the track that plays stays the current one.
#include "playlist/playlistfiles.h"

#include <QList>
#include <QString>
#include <QStringList>

// The columns beside the check mark, in their order.
enum class TPlaylistColumn { Title = 0, Artist, Album, Length };
inline constexpr int kPlaylistColumns = 4;

// An entry's columns, from its file's tags; what could not be read stays
// empty (a missing file: its file name as the title, nothing else).
struct TEntryColumns {
    QString Title;
    QString Artist;
    QString Album;
    qint64 LengthMs = -1; // -1: unknown

    friend bool operator==(const TEntryColumns&, const TEntryColumns&) = default;
};

// A play time as "m:ss", from an hour on "h:mm:ss"; empty when unknown.
QString LengthText(qint64 ms);

// The rows in their order sorted by the column: entry k of the result is
// the row that goes to position k. Stable: rows that compare equal keep
// their order, descending too. Texts compare in the order of the user's
// language (numbers as numbers, letters without regard to case or accent
// first), then as names do; unknown lengths come first.
QList<int> SortedOrder(const QList<TEntryColumns>& rows, TPlaylistColumn column, bool descending);

// The order after `rows` (any order, repeats and rows out of range ignored)
// are taken out and put back together, in their order, before the row that
// was at `before` (count: at the end).
QList<int> MovedOrder(int count, const QList<int>& rows, int before);

// Rearranges the entries: entry k becomes the old entry order[k]. The
// order must hold every position once; anything else changes nothing and
// gives false.
bool ApplyOrder(TPlaylist& playlist, const QList<int>& order);

// Inserts the paths before the entry at `before` (clamped to the list); a
// current entry at or after it moves along.
void InsertEntries(TPlaylist& playlist, qsizetype before, const QStringList& paths);
