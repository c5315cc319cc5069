// The libraries that only some uses need are loaded by those uses alone:
// the program links none of them (nor the sound system's library, which the
// volume bar's first reading loads after the window shows, from the sound
// library); the real program, under a real X server, started idle maps
// neither the tag reader (TagLib), the video surface (Qt's OpenGL) nor the
// encoder download (Qt's network module); playing an MP3 opens the tag reader, from
// the program's own folder, and still no video library; playing a video
// opens the video library from there too. The download window, opened here
// as the ripper's hand-off opens it, brings its library and the network
// module; a library that cannot serve is reported in a box instead.
#include "app/ripperhost.h"
#include "common/appfakes.h"
#include "common/mediagen.h"
#include "common/programstart.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "download/downloadlibrary.h"
#include "playback/programlibrary.h"
#include "support/supportlanguage.h"
#include "toolkit/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace {

enum class TUse { Idle, Audio, Video };

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString WindowTree() {
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!tree.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(tree.readAllStandardOutput());
}

// The files of the mapped libraries whose names start with `prefix`.
QStringList Mapped(const QByteArray& maps, const char* prefix) {
    QStringList found;
    for (const QByteArray& line : maps.split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(slash));
        if (QFileInfo(path).fileName().startsWith(QLatin1String(prefix)) && !found.contains(path))
            found << path;
    }
    return found;
}

// The libraries of this process whose names start with `prefix`.
QStringList MappedHere(const char* prefix) {
    return Mapped(ReadAll(QStringLiteral("/proc/self/maps")), prefix);
}

// A fixture for a library file of another build (otherbuild.c).
enum class TDownloadLibrary { Missing, OtherBuild, Player };

} // namespace

class TestOnDemandLibraries : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void notLinked_data();
    void notLinked();
    void loadedByTheirUse_data();
    void loadedByTheirUse();
    void downloadWindow_data();
    void downloadWindow();

private:
    QTemporaryDir m_media;
    QString m_mp3;
    QString m_avi;
};

void TestOnDemandLibraries::initTestCase() {
    QVERIFY(m_media.isValid());
    m_mp3 = m_media.filePath(QStringLiteral("tone.mp3"));
    QVERIFY(WriteSineMp3(m_mp3, 60.0, 32));
    m_avi = m_media.filePath(QStringLiteral("bars.avi"));
    QVERIFY(WriteMpeg4BarsAvi(m_avi, 30));
}

void TestOnDemandLibraries::notLinked_data() {
    QTest::addColumn<QString>("library");
    // What only the libraries opened on demand link: none of it is loaded
    // before the program's first window shows.
    for (const char* name : {"libasound", "libQt6Network", "libgssapi_krb5", "libkrb5", "libproxy",
                             "libtag", "libQt6OpenGL", "libmpv"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestOnDemandLibraries::notLinked() {
    QFETCH(QString, library);
    static const QString linked = [] {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {QStringLiteral(LORIMEL_EXECUTABLE)});
        return ldd.waitForFinished(30000) ? QString::fromLocal8Bit(ldd.readAllStandardOutput())
                                          : QString();
    }();
    QVERIFY(linked.contains(QLatin1String("libQt6Widgets")));
    QVERIFY2(!linked.contains(library + QLatin1Char('.')), qPrintable(linked));
}

void TestOnDemandLibraries::loadedByTheirUse_data() {
    QTest::addColumn<TUse>("use");
    QTest::addColumn<QStringList>("present"); // from the program's folder
    QTest::addColumn<QStringList>("absent");
    const QStringList tags{QStringLiteral("libLorimelTags.so"), QStringLiteral("libtag.so")};
    const QStringList video{QStringLiteral("libLorimelVideo.so"), QStringLiteral("libQt6OpenGL")};
    // Not Kerberos: libmpv links it too.
    const QStringList download{QStringLiteral("libLorimelDownload.so"),
                               QStringLiteral("libQt6Network")};
    // The volume bar's first reading, after the window shows, opens the
    // sound library.
    QTest::newRow("idle") << TUse::Idle << QStringList{QStringLiteral("libLorimelSound.so")}
                          << tags + video + download;
    QTest::newRow("mp3") << TUse::Audio << QStringList{QStringLiteral("libLorimelTags.so")}
                         << video + download;
    QTest::newRow("video") << TUse::Video << QStringList{QStringLiteral("libLorimelVideo.so")}
                           << QStringList();
}

void TestOnDemandLibraries::loadedByTheirUse() {
    QFETCH(TUse, use);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    QTemporaryDir home;
    QTemporaryDir runtime;
    QVERIFY(home.isValid() && runtime.isValid());
    QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner));
    const QString mpvLog = runtime.filePath(QStringLiteral("mpv.log"));
    QProcessEnvironment environment = ProgramStartEnvironment(home.path(), runtime.path(), mpvLog);
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QStringList arguments;
    if (use == TUse::Audio)
        arguments << m_mp3;
    else if (use == TUse::Video)
        arguments << m_avi;

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(LORIMEL_EXECUTABLE), arguments);
    QVERIFY(program.waitForStarted(10000));
    const auto running = [&] { return program.state() == QProcess::Running; };
    const auto cleanUp = qScopeGuard([&] {
        if (running()) {
            program.terminate();
            if (!program.waitForFinished(10000)) {
                program.kill();
                program.waitForFinished(5000);
            }
        }
    });
    const QString maps = QStringLiteral("/proc/%1/maps").arg(program.processId());
    const QString folder = QFileInfo(QStringLiteral(LORIMEL_EXECUTABLE)).canonicalPath();
    const auto presentFromFolder = [&] {
        const QByteArray mapped = ReadAll(maps);
        for (const QString& name : present)
            if (!Mapped(mapped, qPrintable(name)).contains(folder + QLatin1Char('/') + name))
                return false;
        return true;
    };
    const auto playing = [&] { return ReadAll(mpvLog).contains("Set property: pause=false"); };
    switch (use) {
    case TUse::Idle:
        QVERIFY(WaitFor([&] {
            return !running() ||
                   (WindowTree().contains(QLatin1String("\"Lorimel\"")) && presentFromFolder());
        }));
        break;
    case TUse::Audio:
        QVERIFY(WaitFor([&] { return !running() || (playing() && presentFromFolder()); }));
        break;
    case TUse::Video:
        QVERIFY(WaitFor([&] {
            return !running() ||
                   (ReadAll(mpvLog).contains("first video frame") &&
                    WindowTree().contains(QLatin1String("\"Video\"")) && presentFromFolder());
        }));
        break;
    }
    QVERIFY(running());
    const QByteArray mapped = ReadAll(maps);
    QVERIFY(!mapped.isEmpty());
    QVERIFY2(presentFromFolder(), mapped.constData());
    for (const QString& name : absent)
        QVERIFY2(Mapped(mapped, qPrintable(name)).isEmpty(),
                 qPrintable(Mapped(mapped, qPrintable(name)).join(QLatin1Char(' '))));
}

void TestOnDemandLibraries::downloadWindow_data() {
    QTest::addColumn<TDownloadLibrary>("library");
    QTest::addColumn<QString>("error"); // in the problem reported, empty for none
    // In this order: the player's library, once open, stays.
    QTest::newRow("missing") << TDownloadLibrary::Missing
                             << QStringLiteral("libLorimelNoSuchDownload.so");
    QTest::newRow("other build") << TDownloadLibrary::OtherBuild
                                 << QStringLiteral("another version of the program");
    QTest::newRow("player's") << TDownloadLibrary::Player << QString();
}

void TestOnDemandLibraries::downloadWindow() {
    QFETCH(TDownloadLibrary, library);
    QFETCH(QString, error);

    TTestHome home;
    TRecordingDialogsScope dialogs;
    // The window speaks the program's language, which the library is told.
    home.write(QStringLiteral("Langs/English.lng"),
               ReadAll(QStringLiteral(LORIMEL_SOURCE_DIR "/data/Langs/English.lng")));
    SetCurrentLanguage(QStringLiteral("English"));
    QVERIFY(LoadMessageTableFrom(LanguageFileName(CurrentLanguage())));
    const auto builtIn = qScopeGuard([] {
        SetCurrentLanguage({});
        ResetMessageTable();
    });
    QString explanation;
    // Nothing of this process has loaded the network module so far.
    QVERIFY2(MappedHere("libQt6Network").isEmpty(),
             qPrintable(MappedHere("libQt6Network").join(QLatin1Char(' '))));
    QVERIFY(MappedHere(kDownloadLibraryFileName).isEmpty());

    // The window, once shown, is closed as the user would close it.
    bool shown = false;
    int ticks = 0;
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->objectName() == QLatin1String("FormDownloadLame")) {
                shown = true;
                if (const auto* label =
                        window->findChild<QLabel*>(QStringLiteral("LblSpiegazione")))
                    explanation = label->text();
                window->close();
                return;
            }
        // Bounded: whatever else keeps the loop running goes.
        if (++ticks > 600)
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
    });
    closer.start();

    TDownloadRun result{-1, {}};
    switch (library) {
    case TDownloadLibrary::Missing: {
        TProgramLibrary missing("libLorimelNoSuchDownload.so");
        result = RunEncoderDownload(missing);
        break;
    }
    case TDownloadLibrary::OtherBuild: {
        TProgramLibrary other("libLorimelOtherBuild.so");
        result = RunEncoderDownload(other);
        break;
    }
    case TDownloadLibrary::Player:
        result = TRipperHost::DefaultEnvironment().RunDownload();
        break;
    }
    closer.stop();

    QCOMPARE(result.Result, int(mrNone));
    // The player's side shows nothing itself: its caller tells the user.
    QCOMPARE(dialogs->Messages().size(), 0);
    if (error.isEmpty()) {
        QVERIFY(shown);
        QVERIFY2(explanation.startsWith(QLatin1String("To convert to mp3")),
                 qPrintable(explanation));
        QVERIFY(result.Problem.isEmpty());
        const QString folder = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
        QCOMPARE(MappedHere(kDownloadLibraryFileName),
                 QStringList{folder + QLatin1Char('/') + QLatin1String(kDownloadLibraryFileName)});
        QVERIFY(!MappedHere("libQt6Network").isEmpty());
    } else {
        QVERIFY(!shown);
        QVERIFY2(result.Problem.contains(error), qPrintable(result.Problem));
        QVERIFY(MappedHere("libQt6Network").isEmpty());
    }
}

QTEST_MAIN(TestOnDemandLibraries)
#include "test_ondemandlibraries.moc"
