// The program's own libraries opened on first use: found beside the
// program (as an installed one is in lib/lorimel), their entry points
// resolved, and a missing library or entry point reported with its name
// instead of failing later.
#include "media/filetagsplugin.h"
#include "playback/programlibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QtTest>

class TestProgramLibrary : public QObject {
    Q_OBJECT

private slots:
    void foldersStartBesideTheProgram() {
        const QStringList folders = TProgramLibrary::Folders();
        QVERIFY(folders.size() >= 2);
        QCOMPARE(folders.first(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
        const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                  QStringLiteral("/../lib/lorimel"));
        QCOMPARE(QDir::cleanPath(folders.at(1)), installed);
    }

    void opensOnce_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("opens");
        QTest::newRow("tag reader") << QString::fromLatin1(kTagsLibraryFileName) << true;
        QTest::newRow("missing") << QStringLiteral("libLorimelNoSuchPart.so") << false;
    }

    void opensOnce() {
        QFETCH(QString, fileName);
        QFETCH(bool, opens);
        const QByteArray name = fileName.toLatin1();
        TProgramLibrary library(name.constData());
        QCOMPARE(library.Load(), opens);
        QCOMPARE(library.Load(), opens); // not tried again, same answer
        TTagsAbiFn abi = nullptr;
        QCOMPARE(library.Resolve(kTagsAbiSymbol, abi), opens);
        if (!opens) {
            QVERIFY(!abi);
            // The cause names the file and where it was looked for.
            QVERIFY2(library.Error().contains(fileName) &&
                         library.Error().contains(QCoreApplication::applicationDirPath()),
                     qPrintable(library.Error()));
            return;
        }
        QVERIFY(library.Error().isEmpty());
        QCOMPARE(abi(), kTagsAbi);
        // A library of another build is refused, and the cause names it.
        QVERIFY(library.CheckBuild(kTagsAbiSymbol, kTagsAbi));
        QVERIFY(!library.CheckBuild(kTagsAbiSymbol, kTagsAbi + 1));
        QVERIFY2(library.Error().contains(fileName), qPrintable(library.Error()));
        void (*missing)() = nullptr;
        QVERIFY(!library.Resolve("LorimelNoSuchEntry", missing));
        QVERIFY2(library.Error().contains(QLatin1String("LorimelNoSuchEntry")),
                 qPrintable(library.Error()));
    }
};

QTEST_GUILESS_MAIN(TestProgramLibrary)
#include "test_programlibrary.moc"
