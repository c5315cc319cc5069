// The failed entries the playlist window greys, and the type-ahead search
// over the shown names.
#include "playlist/playlistmarks.h"

#include <QtTest>

class TestPlaylistMarks : public QObject {
    Q_OBJECT
private slots:
    void failuresAreKeptUntilPlayedAndBounded() {
        // With room for two failures, marking a third distinct path drops the least recently
        // marked one. Marking a path again replaces its reason and makes it the newest.
        TEntryFailures failures(2);
        failures.Mark("/a.mp3", "missing");
        failures.Mark("/b.mp3", "corrupt");
        QCOMPARE(failures.ReasonOf("/a.mp3"), QStringLiteral("missing"));
        failures.Mark("/a.mp3", "still missing"); // refreshed: now the newest
        // Trace: the marks go a, b, then a again, so from oldest to newest the order is b, a.
        // Adding c makes three, so b is evicted while a stays.
        failures.Mark("/c.mp3", "pipe");          // the oldest, b, goes
        QVERIFY(!failures.Failed("/b.mp3"));
        QCOMPARE(failures.ReasonOf("/a.mp3"), QStringLiteral("still missing"));
        QCOMPARE(failures.Size(), 2);
        // Every change moves the version a view compares; a look does not.
        quint64 version = failures.Version();
        failures.Forget("/a.mp3");
        QVERIFY(!failures.Failed("/a.mp3"));
        QVERIFY(failures.ReasonOf("/a.mp3").isEmpty());
        QVERIFY(failures.Version() != version);
        version = failures.Version();
        // Forgetting a path that is no longer marked changes nothing, so the version must not
        // move.
        failures.Forget("/a.mp3");
        QCOMPARE(failures.Version(), version);
        // c is already marked, yet giving it a new reason still counts as a change.
        failures.Mark("/c.mp3", "gone");
        QVERIFY(failures.Version() != version);
        version = failures.Version();
        failures.Clear();
        QCOMPARE(failures.Size(), 0);
        QVERIFY(failures.Version() != version);
    }

    void findNameContaining_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::newRow("start of a name") << "bea" << 1;
        // The match is case-insensitive and may fall anywhere in the name: "LUE" is found inside
        // "Blue Monday".
        QTest::newRow("inside, any case") << "LUE" << 2;
        // "Hello" and "Blue Monday" both contain "o", and the lower row wins.
        QTest::newRow("first of several") << "o" << 0;
        QTest::newRow("none") << "zz" << -1;
        // An empty text matches no row, even though every name trivially contains it.
        QTest::newRow("empty") << "" << -1;
    }
    void findNameContaining() {
        QFETCH(QString, text);
        QFETCH(int, row);
        const QStringList names{"Hello", "Beatles - Help", "Blue Monday"};
        QCOMPARE(FindNameContaining(names, text), row);
    }

    void typedLettersJoinWithinTheInterval() {
        // The interval is in the same units as the timestamps passed to Add.
        TTypeAhead typed(1000);
        QCOMPARE(typed.Add("b", 0), QStringLiteral("b"));
        QCOMPARE(typed.Add("l", 400), QStringLiteral("bl"));
        // The gap is measured from the previous letter, not the first: 1400 - 400 = 1000 is not
        // over the interval, so "u" still joins, although 1400 after "b".
        QCOMPARE(typed.Add("u", 1400), QStringLiteral("blu"));
        // 2401 - 1400 = 1001 exceeds the interval, so the text restarts from this letter.
        QCOMPARE(typed.Add("x", 2401), QStringLiteral("x")); // a pause starts again
        typed.Reset();
        // Only 99 after "x", yet Reset has dropped the text, so "m" starts a new search.
        QCOMPARE(typed.Add("m", 2500), QStringLiteral("m"));
    }
};

QTEST_GUILESS_MAIN(TestPlaylistMarks)
#include "test_playlistmarks.moc"
