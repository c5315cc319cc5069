// Folders turned into the media files they hold: which names count as
// media, the natural order, subfolders after a folder's own files, hidden
// entries, the depth and count bounds, and links that lead back into a
// folder being walked.
#include "playlist/mediafiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

// The paths relative to the root, for comparing.
QStringList Relative(const QString& root, const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths)
        out << QDir(root).relativeFilePath(p);
    return out;
}

} // namespace

class TestMediaFiles : public QObject {
    Q_OBJECT
private slots:
    void mediaNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("media");
        QTest::newRow("mp3") << "a.mp3" << true;
        QTest::newRow("FLAC upper") << "b.FLAC" << true;
        QTest::newRow("opus") << "c.opus" << true;
        QTest::newRow("m4a") << "d.m4a" << true;
        QTest::newRow("aac") << "e.aac" << true;
        QTest::newRow("avi") << "f.Avi" << true;
        QTest::newRow("mkv") << "g.MKV" << true;
        QTest::newRow("webm") << "h.webm" << true;
        QTest::newRow("m4v") << "i.m4v" << true;
        QTest::newRow("ogv") << "j.ogv" << true;
        QTest::newRow("text") << "notes.txt" << false;
        QTest::newRow("playlist") << "list.m3u" << false;
        QTest::newRow("no extension") << "mp3" << false;
        QTest::newRow("dot in folder") << "dir.mp3/readme" << false;
    }
    void mediaNames() {
        QFETCH(QString, name);
        QFETCH(bool, media);
        QCOMPARE(IsMediaFileName(name), media);
    }

    void naturalOrder() {
        QStringList names{"Track 10.mp3", "track 2.mp3", "Track 1.mp3",
                          "b.mp3",        "A.mp3",       "track 02.mp3"};
        std::sort(names.begin(), names.end(), NaturalLess);
        QCOMPARE(names, (QStringList{"A.mp3", "b.mp3", "Track 1.mp3", "track 02.mp3", "track 2.mp3",
                                     "Track 10.mp3"}));
        QVERIFY(!NaturalLess("x.mp3", "x.mp3"));
    }

    void folderGivesItsMediaSortedWithSubfolders() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        for (const char* name :
             {"10 ten.mp3", "2 two.ogg", "cover.jpg", "CD 2/b.flac", "CD 2/a.opus", "CD 1/x.m4a",
              ".hidden.mp3", ".git/z.mp3", "CD 1/deeper/y.wav"})
            QVERIFY(Touch(root + u'/' + QLatin1String(name)));
        QCOMPARE(Relative(root, MediaFilesInFolder(root)),
                 (QStringList{"2 two.ogg", "10 ten.mp3", "CD 1/x.m4a", "CD 1/deeper/y.wav",
                              "CD 2/a.opus", "CD 2/b.flac"}));
        // Paths that are no folders stay as they are, in place.
        const QStringList mixed =
            ExpandMediaPaths({QStringLiteral("/no/such.mp3"), root + QStringLiteral("/CD 2"),
                              QStringLiteral("http://example/x.mp3")});
        QCOMPARE(mixed, (QStringList{"/no/such.mp3", root + "/CD 2/a.opus", root + "/CD 2/b.flac",
                                     "http://example/x.mp3"}));
        QVERIFY(MediaFilesInFolder(root + QStringLiteral("/2 two.ogg")).isEmpty());
    }

    void walkIsBounded() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        QString deep = root;
        for (int level = 0; level < 5; ++level) {
            QVERIFY(Touch(deep + QStringLiteral("/f%1.mp3").arg(level)));
            deep += QStringLiteral("/d");
        }
        TFolderLimits limits;
        limits.MaxDepth = 2;
        QCOMPARE(Relative(root, MediaFilesInFolder(root, limits)),
                 (QStringList{"f0.mp3", "d/f1.mp3", "d/d/f2.mp3"}));
        limits = {};
        limits.MaxFiles = 4;
        QCOMPARE(MediaFilesInFolder(root, limits).size(), 4);
    }

    // A large tree with little media in it ends the walk once the names
    // looked at reach the bound, however few files were found.
    void namesLookedAtAreBounded() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        for (int i = 0; i < 20; ++i)
            QVERIFY(Touch(root + QStringLiteral("/d%1/notes.txt").arg(i, 2, 10, QLatin1Char('0'))));
        QVERIFY(Touch(root + QStringLiteral("/zz/song.mp3")));
        // The root's 21 names, one in each of the 20 folders, then the song.
        TFolderLimits limits;
        limits.MaxEntries = 42;
        QCOMPARE(Relative(root, MediaFilesInFolder(root, limits)), QStringList{"zz/song.mp3"});
        limits.MaxEntries = 41;
        QVERIFY(MediaFilesInFolder(root, limits).isEmpty());
        // One folder of many names stops inside it.
        for (int i = 0; i < 50; ++i)
            QVERIFY(Touch(root + QStringLiteral("/many/%1.mp3").arg(i)));
        limits.MaxEntries = 10;
        QCOMPARE(MediaFilesInFolder(root + QStringLiteral("/many"), limits).size(), 10);
    }

    void linksBackIntoTheWalkAreNotFollowed() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        QVERIFY(Touch(root + QStringLiteral("/a/song.mp3")));
        QVERIFY(QFile::link(root, root + QStringLiteral("/a/loop")));
        QVERIFY(QFile::link(root + QStringLiteral("/a"), root + QStringLiteral("/b")));
        // "b" leads into "a", which the walk has seen: its files come once.
        QCOMPARE(Relative(root, MediaFilesInFolder(root)), QStringList{"a/song.mp3"});
    }
};

QTEST_GUILESS_MAIN(TestMediaFiles)
#include "test_mediafiles.moc"
