// Sorting the playlist by a column, moving rows and inserting files between
// rows: the new order, and the current entry that follows its track.
#include "playlist/playlistedit.h"

#include <QtTest>

namespace {

// Rows named by their title; artist, album and length as the table gives.
QList<TEntryColumns> Rows() {
    // Row indices 0 to 4 are what SortedOrder returns and Titles maps back. The data holds each
    // kind of tie: rows 2 and 4 share the artist Abba while row 1 has abba, rows 0 and 4 share the
    // album Blue, rows 0 and 2 share the length 3000, and row 3 has a null artist and album with
    // length -1, while row 2's album is empty rather than null.
    return {
        {QStringLiteral("Canzone 10"), QStringLiteral("Zucchero"), QStringLiteral("Blue"), 3000},
        {QStringLiteral("canzone 9"), QStringLiteral("abba"), QStringLiteral("Arrival"), 61000},
        {QStringLiteral("Aria"), QStringLiteral("Abba"), QStringLiteral(""), 3000},
        {QStringLiteral("zz.mp3"), QString(), QString(), -1},
        {QStringLiteral("Bolero"), QStringLiteral("Abba"), QStringLiteral("Blue"), 59999},
    };
}

// Maps a list of row indices, as SortedOrder returns it, to the titles of those rows in Rows(), so
// an expected order reads as titles; QList::at asserts that each index is in range.
QStringList Titles(const QList<int>& order) {
    const QList<TEntryColumns> rows = Rows();
    QStringList titles;
    for (int row : order)
        titles << rows.at(row).Title;
    return titles;
}

} // namespace

class TestPlaylistEdit : public QObject {
    Q_OBJECT
private slots:
    // Seconds are cut, not rounded: 59999 ms is 59 s, so 0:59. Below an hour the minutes get no
    // padding (61000 gives 1:01). From 3600000 on, the hours lead and the minutes are padded:
    // 36061000 is 10 h, 1 min and 1 s, so 10:01:01. A negative length gives an empty text.
    void lengthText_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown") << qint64(-1) << "";
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("seconds cut, not rounded") << qint64(59999) << "0:59";
        QTest::newRow("minutes") << qint64(61000) << "1:01";
        QTest::newRow("under an hour") << qint64(3599000) << "59:59";
        QTest::newRow("an hour") << qint64(3600000) << "1:00:00";
        QTest::newRow("long") << qint64(36061000) << "10:01:01";
    }
    void lengthText() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(LengthText(ms), text);
    }

    // Columns 0 to 3 are title, artist, album and length, cast to TPlaylistColumn in the test.
    // Where keys tie, descending is not the reverse of ascending. Under artist, rows 2 and 4
    // (Aria, Bolero) come out in that order both ways, as do rows 0 and 4 under album and rows 0
    // and 2 under length. Under title, canzone 9 precedes Canzone 10 because 9 is less than 10.
    void sortedOrder_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("titles");
        // Numbers in names compare as numbers, letters without regard to
        // case; equal keys keep their rows' order both ways.
        QTest::newRow("title") << 0 << false
                               << QStringList{"Aria", "Bolero", "canzone 9", "Canzone 10",
                                              "zz.mp3"};
        QTest::newRow("title, descending")
            << 0 << true << QStringList{"zz.mp3", "Canzone 10", "canzone 9", "Bolero", "Aria"};
        QTest::newRow("artist: the empty first, Abba before abba, ties in row order")
            << 1 << false << QStringList{"zz.mp3", "Aria", "Bolero", "canzone 9", "Canzone 10"};
        QTest::newRow("artist, descending")
            << 1 << true << QStringList{"Canzone 10", "canzone 9", "Aria", "Bolero", "zz.mp3"};
        // The empty album of Aria and the null album of zz.mp3 tie, so row 2 stays ahead of row 3
        // in both directions.
        QTest::newRow("album: equal albums keep their order")
            << 2 << false << QStringList{"Aria", "zz.mp3", "canzone 9", "Canzone 10", "Bolero"};
        QTest::newRow("album, descending")
            << 2 << true << QStringList{"Canzone 10", "Bolero", "canzone 9", "Aria", "zz.mp3"};
        // Length -1 sorts below every known length, so zz.mp3 leads ascending and trails
        // descending.
        QTest::newRow("length: unknown first, equal lengths in row order")
            << 3 << false << QStringList{"zz.mp3", "Canzone 10", "Aria", "Bolero", "canzone 9"};
        QTest::newRow("length, descending")
            << 3 << true << QStringList{"canzone 9", "Bolero", "Canzone 10", "Aria", "zz.mp3"};
    }
    void sortedOrder() {
        QFETCH(int, column);
        QFETCH(bool, descending);
        QFETCH(QStringList, titles);
        QCOMPARE(Titles(SortedOrder(Rows(), TPlaylistColumn(column), descending)), titles);
    }

    // Accented letters sort beside their plain ones, not after "z", in any
    // text column; numbers still as numbers, case aside.
    void sortedOrderFollowsTheLanguage_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("names");
        // All six names differ, so nothing ties and the descending expectation is exactly the
        // ascending list reversed.
        const QStringList ascending{"Ártista", "artista 2", "Artista 10", "Éclair", "WMA Artist",
                                    "Zoë"};
        QStringList reversed = ascending;
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow("title") << 0 << false << ascending;
        QTest::newRow("artist") << 1 << false << ascending;
        QTest::newRow("album, descending") << 2 << true << reversed;
    }
    void sortedOrderFollowsTheLanguage() {
        QFETCH(int, column);
        QFETCH(bool, descending);
        QFETCH(QStringList, names);
        // Each name fills title, artist and album, with one shared length, so the chosen column
        // alone decides. The given order is scrambled so that an order which merely kept the input
        // would fail.
        const QStringList given{"Zoë", "WMA Artist", "Artista 10", "Éclair", "artista 2",
                                "Ártista"};
        QList<TEntryColumns> rows;
        for (const QString& name : given)
            rows << TEntryColumns{name, name, name, 1000};
        QStringList sorted;
        // SortedOrder yields indices into rows, which match indices into given.
        for (int row : SortedOrder(rows, TPlaylistColumn(column), descending))
            sorted << given.at(row);
        QCOMPARE(sorted, names);
    }

    // MovedOrder(5, rows, before) gives the new order as old indices, and before names a position
    // in the old list. Moving row 1 before 4 puts it after old row 3: 0, 2, 3, 1, 4. Moving a row
    // before itself or before its successor leaves the order unchanged, as does moving the block 1
    // to 3 before 2.
    void movedOrder_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("before");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("one row down") << QList<int>{1} << 4 << QList<int>{0, 2, 3, 1, 4};
        QTest::newRow("one row up to the top") << QList<int>{3} << 0 << QList<int>{3, 0, 1, 2, 4};
        QTest::newRow("to the end") << QList<int>{0} << 5 << QList<int>{1, 2, 3, 4, 0};
        QTest::newRow("onto itself") << QList<int>{2} << 2 << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("just after itself") << QList<int>{2} << 3 << QList<int>{0, 1, 2, 3, 4};
        // Rows 4 and 0 land before row 2 in the order given, 4 then 0, not sorted.
        QTest::newRow("apart rows gather, in the given order")
            << QList<int>{4, 0} << 2 << QList<int>{1, 4, 0, 2, 3};
        QTest::newRow("a block into its own middle")
            << QList<int>{1, 2, 3} << 2 << QList<int>{0, 1, 2, 3, 4};
        // The repeated 3 counts once, and 9 and -1 are dropped, leaving a move of row 3 to the
        // top.
        QTest::newRow("repeats and rows out of range ignored")
            << QList<int>{3, 3, 9, -1} << 0 << QList<int>{3, 0, 1, 2, 4};
        QTest::newRow("before out of range: the end")
            << QList<int>{1} << 99 << QList<int>{0, 2, 3, 4, 1};
    }
    void movedOrder() {
        QFETCH(QList<int>, rows);
        QFETCH(int, before);
        QFETCH(QList<int>, order);
        QCOMPARE(MovedOrder(5, rows, before), order);
    }

    // order[i] is the old index of the entry placed at position i. Reversing four entries moves
    // old entry 1 to position 2, so the current index becomes 2. With current 2 and order 2, 0, 1,
    // 3, the current entry goes to position 0 although another b now sits at 2.
    void applyOrderKeepsTheCurrentEntry_data() {
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<quint32>("current");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<quint32>("after");
        QTest::newRow("reversed") << QList<int>{3, 2, 1, 0} << 1u << true
                                  << QStringList{"d", "b", "b", "a"} << 2u;
        // The same path twice: the entry itself is followed, not its name.
        QTest::newRow("duplicate path")
            << QList<int>{2, 0, 1, 3} << 2u << true << QStringList{"b", "a", "b", "d"} << 0u;
        // Current index 7 lies past the four entries and is left as it is.
        QTest::newRow("no current entry stays none")
            << QList<int>{1, 0, 2, 3} << 7u << true << QStringList{"b", "a", "b", "d"} << 7u;
        // An order that is not a permutation of 0 to 3, through a repeat, a wrong length or an
        // index of 4, makes ApplyOrder return false and leaves both the entries and the current
        // index untouched.
        QTest::newRow("a position twice: refused")
            << QList<int>{0, 0, 1, 2} << 1u << false << QStringList{"a", "b", "b", "d"} << 1u;
        QTest::newRow("too short: refused")
            << QList<int>{1, 0} << 1u << false << QStringList{"a", "b", "b", "d"} << 1u;
        QTest::newRow("out of range: refused")
            << QList<int>{0, 1, 2, 4} << 1u << false << QStringList{"a", "b", "b", "d"} << 1u;
    }
    void applyOrderKeepsTheCurrentEntry() {
        QFETCH(QList<int>, order);
        QFETCH(quint32, current);
        QFETCH(bool, applied);
        QFETCH(QStringList, entries);
        QFETCH(quint32, after);
        // Each row starts from the entries a, b, b, d with the row's current index.
        TPlaylist playlist{{"a", "b", "b", "d"}, current};
        QCOMPARE(ApplyOrder(playlist, order), applied);
        QCOMPARE(playlist.Entries, entries);
        QCOMPARE(playlist.CurrentIndex, after);
    }

    // x and y go in before position before. The current index moves up by the two inserted entries
    // only when the insertion point is at or before it: before 1 with current 1 gives 3, while
    // before 2 with current 1 stays 1. A position past the end appends.
    void insertEntries_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<quint32>("current");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<quint32>("after");
        QTest::newRow("before the current entry")
            << 1 << 1u << QStringList{"a", "x", "y", "b", "c"} << 3u;
        QTest::newRow("after the current entry")
            << 2 << 1u << QStringList{"a", "b", "x", "y", "c"} << 1u;
        QTest::newRow("at the end") << 3 << 2u << QStringList{"a", "b", "c", "x", "y"} << 2u;
        QTest::newRow("beyond the end: appended")
            << 9 << 0u << QStringList{"a", "b", "c", "x", "y"} << 0u;
        // Current 5 was past the three entries. After two are inserted it equals the new size of
        // 5, still no valid index, and it is not shifted to 7.
        QTest::newRow("no current entry stays none")
            << 0 << 5u << QStringList{"x", "y", "a", "b", "c"} << 5u;
    }
    void insertEntries() {
        QFETCH(int, before);
        QFETCH(quint32, current);
        QFETCH(QStringList, entries);
        QFETCH(quint32, after);
        TPlaylist playlist{{"a", "b", "c"}, current};
        InsertEntries(playlist, before, {"x", "y"});
        QCOMPARE(playlist.Entries, entries);
        QCOMPARE(playlist.CurrentIndex, after);
    }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application. The moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestPlaylistEdit)
#include "test_playlistedit.moc"
