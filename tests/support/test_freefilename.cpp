// The free " (n)" name of a new file: existing files and dangling links are
// left alone, and a numbered name never passes the longest name a file
// system takes.
#include "support/freefilename.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A name of 251 bytes: with ".txt" the longest a file may have.
QString LongBase() {
    return QString(125, QChar(0x00E8)) + QLatin1Char('a');
}

} // namespace

class TestFreeFileName : public QObject {
    Q_OBJECT
private slots:
    void freeName_data();
    void freeName();
};

void TestFreeFileName::freeName_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QStringList none;
    QTest::newRow("free") << none << none << "a.txt"
                          << "a.txt";
    QTest::newRow("taken") << QStringList{"a.txt"} << none << "a.txt"
                           << "a (2).txt";
    QTest::newRow("two taken") << QStringList{"a.txt", "a (2).txt"} << none << "a.txt"
                               << "a (3).txt";
    QTest::newRow("no extension") << QStringList{"a"} << none << "a"
                                  << "a (2)";
    QTest::newRow("only the last suffix is the extension")
        << QStringList{"a.tar.gz"} << none << "a.tar.gz"
        << "a.tar (2).gz";
    QTest::newRow("dangling link") << none << QStringList{"a.txt"} << "a.txt"
                                   << "a (2).txt";
    // Cut between whole characters so that the number fits too.
    QTest::newRow("longest name") << QStringList{LongBase() + ".txt"} << none << LongBase() + ".txt"
                                  << QString(123, QChar(0x00E8)) + " (2).txt";
}

void TestFreeFileName::freeName() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, links);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& file : files) {
        QFile made(dir.filePath(file));
        QVERIFY2(made.open(QIODevice::WriteOnly), qPrintable(made.errorString()));
    }
    for (const QString& link : links)
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(link)));

    const QString free = FreeFileName(dir.filePath(name));
    QCOMPARE(free, dir.filePath(expected));
    QVERIFY(free.section(QLatin1Char('/'), -1).toUtf8().size() <= MaxFileNameBytes);
    // The name is one the folder takes.
    QFile made(free);
    QVERIFY2(made.open(QIODevice::NewOnly), qPrintable(made.errorString()));
}

QTEST_GUILESS_MAIN(TestFreeFileName)
#include "test_freefilename.moc"
