// The one safe writer: a file is put in place whole or not at all, an
// existing file is replaced only when that is allowed, the temporary name
// fits wherever the file's name fits, and a disk that fills up mid-way is a
// failure with its cause, never a cut or empty file in place.
#include "common/testhome.h"
#include "support/errors.h"
#include "support/safefile.h"

#include <optional>

#include <QDir>
#include <QProcess>
#include <QStorageInfo>
#include <QtTest>

#include <unistd.h>

namespace {

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestSafeFile : public QObject {
    Q_OBJECT
private slots:
    void writes_data();
    void writes();
    void fullDiskKeepsTheOldFile();
    void leftTemporaryFilesGo_data();
    void leftTemporaryFilesGo();
    void takenNameLeavesTheFileToCommit();
};

void TestSafeFile::writes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("cause"); // empty: written
    QTest::newRow("new file") << "a.txt" << false << false << "";
    QTest::newRow("replaced where allowed") << "a.txt" << true << true << "";
    QTest::newRow("kept where not") << "a.txt" << true << false << "esiste già";
    // The temporary name is not the file's with something added.
    QTest::newRow("longest name") << QString(255, 'n') << false << false << "";
    QTest::newRow("name too long") << QString(256, 'n') << false << false << "nome troppo lungo";
    QTest::newRow("missing folder") << "no/a.txt" << false << false << "cartella inesistente";
}

void TestSafeFile::writes() {
    QFETCH(QString, name);
    QFETCH(bool, existing);
    QFETCH(bool, replace);
    QFETCH(QString, cause);
    TTestHome home;
    const QString path = home.path() + "out/" + name;
    QVERIFY(QDir().mkpath(home.path() + "out"));
    if (existing)
        home.write("out/" + name, "old");
    try {
        WriteFileWhole(path, "new", replace ? TReplace::Allowed : TReplace::Never);
        QVERIFY2(cause.isEmpty(), "written against the rule");
        QCOMPARE(home.read("out/" + name), QByteArray("new"));
    } catch (const EWriteError& error) {
        QVERIFY2(!cause.isEmpty() && error.cause().contains(cause), qPrintable(error.message()));
        QVERIFY(error.message().contains(path));
        if (existing)
            QCOMPARE(home.read("out/" + name), QByteArray("old"));
    }
    // Never a temporary file left beside it.
    for (const QString& entry : Entries(home.path() + "out"))
        QVERIFY2(!entry.startsWith('.'), qPrintable(entry));
}

void TestSafeFile::fullDiskKeepsTheOldFile() {
    if (::geteuid() != 0)
        QSKIP("a full disk needs a tmpfs of its own, which only root can mount");
    TTestHome home;
    const QString disk = home.path() + "disk";
    QVERIFY(QDir().mkpath(disk));
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", disk}) != 0)
        QSKIP("tmpfs could not be mounted here");
    const auto unmount = qScopeGuard([&disk] { QProcess::execute("umount", {"-l", disk}); });
    home.write("disk/sheet.cue", "old sheet");
    // More than the disk holds: the write fails as it is made, with the
    // disk's reason, and the old file stays as it was.
    try {
        WriteFileWhole(disk + "/sheet.cue", QByteArray(512 * 1024, 's'));
        QFAIL("a write larger than the disk succeeded");
    } catch (const EWriteError& error) {
        QVERIFY2(error.cause().contains("spazio su disco esaurito"), qPrintable(error.cause()));
    }
    QCOMPARE(home.read("disk/sheet.cue"), QByteArray("old sheet"));
    QCOMPARE(Entries(disk), QStringList{"sheet.cue"});
    // A file written piece by piece fails at the piece that does not fit.
    {
        TSafeFile file(disk + "/track.mp3");
        const QByteArray piece(64 * 1024, 'm');
        bool failed = false;
        for (int i = 0; i < 8 && !failed; ++i) {
            try {
                file.Write(piece);
            } catch (const EWriteError&) {
                failed = true;
            }
        }
        QVERIFY(failed);
    }
    QCOMPARE(Entries(disk), QStringList{"sheet.cue"});
}

void TestSafeFile::leftTemporaryFilesGo_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // "file", "link" or "folder"
    QTest::addColumn<int>("ageDays");
    QTest::addColumn<bool>("removed");
    QTest::newRow("left by a crash") << ".lorimel-Ab12Cd"
                                     << "file" << 2 << true;
    QTest::newRow("another prefix of ours") << ".oggvorbis-Ab12Cd"
                                            << "file" << 2 << true;
    // A crash a moment ago: our writer's file, held by no one.
    QTest::newRow("just left by a crash") << ".lorimel-Ab12Cd"
                                          << "file" << 0 << true;
    QTest::newRow("a writer at work") << ""
                                      << "writer" << 0 << false;
    QTest::newRow("the plug-in at work") << ".oggvorbis-Ab12Cd"
                                         << "file" << 0 << false;
    QTest::newRow("a link") << ".lorimel-Ab12Cd"
                            << "link" << 2 << false;
    QTest::newRow("a folder") << ".lorimel-Ab12Cd"
                              << "folder" << 2 << false;
    QTest::newRow("the user's file") << "lorimel-Ab12Cd"
                                     << "file" << 2 << false;
    QTest::newRow("a longer name") << ".lorimel-Ab12Cde"
                                   << "file" << 2 << false;
    QTest::newRow("a shorter name") << ".lorimel-Ab12C"
                                    << "file" << 2 << false;
    QTest::newRow("not letters or digits") << ".lorimel-Ab12C."
                                           << "file" << 2 << false;
}

void TestSafeFile::leftTemporaryFilesGo() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(int, ageDays);
    QFETCH(bool, removed);
    TTestHome home;
    const QString folder = home.path() + "out/";
    QVERIFY(QDir().mkpath(folder));
    home.write("elsewhere", "the user's");
    std::optional<TSafeFile> writer;
    if (kind == "writer") {
        writer.emplace(folder + "track.wav");
        writer->Write("half");
        name = QFileInfo(writer->TempPath()).fileName();
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(folder + name));
    } else if (kind == "link") {
        QVERIFY(QFile::link(home.path() + "elsewhere", folder + name));
    } else {
        home.write("out/" + name, "left");
        QFile file(folder + name);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-ageDays),
                                 QFileDevice::FileModificationTime));
    }
    QCOMPARE(RemoveStaleTempFiles(folder, {".lorimel-", ".oggvorbis-"}), removed ? 1 : 0);
    QCOMPARE(QFileInfo::exists(folder + name) || QFileInfo(folder + name).isSymLink(), !removed);
    QCOMPARE(home.read("elsewhere"), QByteArray("the user's"));
}

void TestSafeFile::takenNameLeavesTheFileToCommit() {
    // A name taken leaves the file whole for another name; the taken one
    // keeps what it had.
    TTestHome home;
    QVERIFY(QDir().mkpath(home.path() + "out"));
    home.write("out/a.wav", "old");
    TSafeFile file(home.path() + "out/a.wav");
    file.Write("new");
    QVERIFY(!file.CommitIfFree(home.path() + "out/a.wav"));
    QVERIFY(file.CommitIfFree(home.path() + "out/a (2).wav"));
    QCOMPARE(home.read("out/a.wav"), QByteArray("old"));
    QCOMPARE(home.read("out/a (2).wav"), QByteArray("new"));
    QCOMPARE(Entries(home.path() + "out"), (QStringList{"a (2).wav", "a.wav"}));
}

QTEST_MAIN(TestSafeFile)
#include "test_safefile.moc"
