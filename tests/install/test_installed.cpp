// The installed program: the build is installed into a temporary prefix,
// then the installed lorimel is started as a user with an empty home would
// start it, under a real X server. Its first start fills the per-user
// program folder from <prefix>/share/lorimel and plays the demo, the CD
// ripper comes from <prefix>/lib/lorimel, and a second start hands its file
// to the first.
#include "common/appfakes.h"
#include "common/mediagen.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Reads the whole file, or gives an empty array when it cannot be opened, so a file that is not
// there compares equal to an empty one.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a tool to its end (bounded); its standard output.
QString Run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    // Only standard output is captured and returned; the tool's error output goes straight to the
    // test's own error output.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // A tool still running after 60 s is killed and given 5 s to end; it then counts as not having
    // exited normally.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    // A crash or a kill is reported as -1, so callers comparing with 0 see any abnormal end as a
    // failure.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Lists every window under the X root with its name in double quotes; the ripper's window is
// looked for by that quoted name.
QString WindowTree() {
    return Run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
}

QStringList Entries(const QString& folder) {
    // Hidden entries count too, and the sort by name lets two folders' listings be compared as
    // lists.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

// Width and height from a PNG file's header; {0, 0} when it is no PNG.
QSize PngSize(const QString& path) {
    const QByteArray bytes = ReadAll(path);
    // 24 bytes are the 8-byte signature, the 4-byte chunk length, the "IHDR" type and the width
    // and height at offsets 16 and 20; a shorter file or another signature gives an invalid QSize,
    // which no icon size matches.
    if (bytes.size() < 24 || !bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return {};
    // Big-endian: bytes 00 00 00 30 at offset 16 give (((0<<8|0)<<8|0)<<8)|0x30 = 48.
    const auto be32 = [&bytes](int at) {
        int value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return {be32(16), be32(20)};
}

} // namespace

class TestInstalled : public QObject {
    Q_OBJECT

private:
    // The installed tree, shared by every test in the class and removed when the object is
    // destroyed.
    QTemporaryDir m_prefix;
    // Generated media files, kept apart from the prefix so that nothing is added to the installed
    // folders.
    QTemporaryDir m_media;

    QString Prefix(const QString& relative) const { return m_prefix.filePath(relative); }

private slots:
    // Installs the build once, before every other test; all later tests read only from this
    // prefix, and a failed install stops the run.
    void initTestCase() {
        QVERIFY(m_prefix.isValid() && m_media.isValid());
        int status = -1;
        Run(QStringLiteral(LORIMEL_CMAKE_COMMAND),
            {QStringLiteral("--install"), QStringLiteral(LORIMEL_BINARY_DIR),
             QStringLiteral("--prefix"), m_prefix.path()},
            &status);
        QCOMPARE(status, 0);
    }

    void layout_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("iconSize"); // 0: not a PNG icon
        // A path ending in '/' must be a folder; every other path must be a regular file.
        for (const char* path :
             {"bin/lorimel", "lib/lorimel/libSolcaro.so", "lib/lorimel/lorimel-encodercheck",
              "lib/lorimel/libLorimelTags.so", "lib/lorimel/libLorimelVideo.so",
              "lib/lorimel/libLorimelDownload.so", "lib/lorimel/libLorimelSound.so",
              "lib/lorimel/Players/", "share/lorimel/Langs/English.lng",
              "share/lorimel/Colors/Classico.clr", "share/lorimel/CurrentColor.clr",
              "share/lorimel/Demo/Demo.m3u", "share/lorimel/Demo/01-Alba-sul-lago.mp3",
              "share/lorimel/Demo/02-Sera-in-piazza.ogg",
              "share/lorimel/Demo/03-Piccola-marcia.wav", "share/applications/lorimel.desktop",
              "share/icons/hicolor/scalable/apps/lorimel.svg",
              "share/metainfo/lorimel.metainfo.xml", "share/man/man1/lorimel.1"})
            QTest::newRow(path) << QString::fromLatin1(path) << 0;
        // The Ogg Vorbis library is expected only when the build was configured with it.
        if (LORIMEL_HAS_OGGVORBIS)
            QTest::newRow("libOggVorbis.so") << QStringLiteral("lib/lorimel/libOggVorbis.so") << 0;
        // Each hicolor PNG must have the side its folder names, read from its header.
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QString path =
                QStringLiteral("share/icons/hicolor/%1x%1/apps/lorimel.png").arg(size);
            QTest::newRow(qPrintable(path)) << path << size;
        }
    }

    void layout() {
        QFETCH(QString, path);
        QFETCH(int, iconSize);
        const QFileInfo info(Prefix(path));
        QVERIFY2(path.endsWith(QLatin1Char('/')) ? info.isDir() : info.isFile(), qPrintable(path));
        if (iconSize)
            QCOMPARE(PngSize(info.filePath()), QSize(iconSize, iconSize));
    }

    void demoPlaylistNamesTheInstalledFiles() {
        // The playlist's lines are CRLF-separated; empty parts are dropped, so a trailing CRLF
        // adds no line.
        const QStringList lines =
            QString::fromUtf8(ReadAll(Prefix(QStringLiteral("share/lorimel/Demo/Demo.m3u"))))
                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        for (const QString& line : lines) {
            // Each entry must be an absolute path into the installed Demo folder, and that file
            // must exist.
            QVERIFY2(line.startsWith(Prefix(QStringLiteral("share/lorimel/Demo/"))),
                     qPrintable(line));
            QVERIFY2(QFileInfo(line).isFile(), qPrintable(line));
        }
    }

    void startsAsAUserWithAnEmptyHome() {
        QTemporaryDir home;
        QTemporaryDir runtime;
        QVERIFY(home.isValid() && runtime.isValid());
        // The runtime folder is made readable, writable and searchable by its owner only.
        QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner |
                                                          QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner));
        const QString mpvLog = runtime.filePath(QStringLiteral("mpv.log"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // These are removed so that values from the test's own environment cannot reach the
        // started program.
        for (const char* name :
             {"LORIMEL_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
              "DBUS_SESSION_BUS_ADDRESS", "LORIMEL_MPV_LIBRARY"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // The xcb platform needs a running X server; software GL lets it draw without a GPU.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
        // No sound device; libmpv's log tells what plays.
        environment.insert(QStringLiteral("LORIMEL_MPV_OPTIONS"),
                           QStringLiteral("ao=null,log-file=") + mpvLog);
        const QString executable = Prefix(QStringLiteral("bin/lorimel"));
        const QString share = Prefix(QStringLiteral("share/lorimel"));

        // The first start, on the installed demo playlist.
        QProcess first;
        first.setProcessEnvironment(environment);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(executable, {share + QStringLiteral("/Demo/Demo.m3u")});
        QVERIFY(first.waitForStarted(10000));
        // Every wait below also ends once the process has stopped, and the QVERIFY(running())
        // after it turns an early exit into a failure instead of a wait to the limit.
        const auto running = [&] { return first.state() == QProcess::Running; };
        // Kills a still-running first instance whenever the test returns, including through a
        // failed check.
        const auto cleanUp = qScopeGuard([&] {
            if (running()) {
                first.kill();
                first.waitForFinished(5000);
            }
        });
        // Playing is proven by libmpv's log naming the first demo track and unpausing.
        QVERIFY(WaitFor([&] {
            const QByteArray log = ReadAll(mpvLog);
            return !running() || (log.contains("01-Alba-sul-lago.mp3") &&
                                  log.contains("Set property: pause=false"));
        }));
        QVERIFY(running());
        // The playlist's names were read with the installed tag library.
        const QString tagsLibrary =
            QFileInfo(Prefix(QStringLiteral("lib/lorimel/libLorimelTags.so"))).canonicalFilePath();
        QVERIFY2(WaitFor([&] {
                     return !running() ||
                            ReadAll(QStringLiteral("/proc/%1/maps").arg(first.processId()))
                                .contains(QFile::encodeName(tagsLibrary));
                 }),
                 qPrintable(tagsLibrary));
        QVERIFY(running());

        // Its program folder is the per-user data folder, filled from the
        // installed share folder; the program's own folder got nothing.
        const QString data = home.filePath(QStringLiteral(".local/share/lorimel"));
        QCOMPARE(ReadAll(data + QStringLiteral("/Langs/English.lng")),
                 ReadAll(share + QStringLiteral("/Langs/English.lng")));
        QCOMPARE(Entries(data + QStringLiteral("/Colors")),
                 Entries(share + QStringLiteral("/Colors")));
        QCOMPARE(ReadAll(data + QStringLiteral("/CurrentColor.clr")),
                 ReadAll(share + QStringLiteral("/CurrentColor.clr")));
        QCOMPARE(Entries(data + QStringLiteral("/Demo")), Entries(share + QStringLiteral("/Demo")));
        QVERIFY(QFileInfo::exists(data + QStringLiteral("/Config/Lorimel.ini")));
        // bin still holds only the executable: the program wrote nothing beside itself.
        QCOMPARE(Entries(Prefix(QStringLiteral("bin"))), QStringList{QStringLiteral("lorimel")});

        // The CD ripper, from the main window's menu (right button, third
        // item): its library is the installed one.
        const QString window =
            Run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Lorimel$")})
                .section(QLatin1Char('\n'), 0, 0);
        // xdotool prints one window id per line; the first line is the one used.
        QVERIFY(!window.isEmpty());
        int status = -1;
        // Right-clicks at 120,80 in the main window, gives the menu half a second to open, then
        // three Downs and Return pick the third item.
        Run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("120"),
             QStringLiteral("80"), QStringLiteral("click"), QStringLiteral("3"),
             QStringLiteral("sleep"), QStringLiteral("0.5"), QStringLiteral("key"),
             QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
             QStringLiteral("Return")},
            &status);
        QCOMPARE(status, 0);
        const QString maps = QStringLiteral("/proc/%1/maps").arg(first.processId());
        // The ripper counts as opened when its titled window exists and a libSolcaro.so is mapped
        // into the process.
        QVERIFY(WaitFor([&] {
            return !running() || (WindowTree().contains(QLatin1String("\"Cd Ripper\"")) &&
                                  ReadAll(maps).contains("libSolcaro.so"));
        }));
        QVERIFY(running());
        const QString loaded =
            QFileInfo(Prefix(QStringLiteral("lib/lorimel/libSolcaro.so"))).canonicalFilePath();
        // The mapped copy must be the one under the prefix, not a libSolcaro.so from elsewhere.
        QVERIFY2(ReadAll(maps).contains(QFile::encodeName(loaded)), qPrintable(loaded));

        // A second start hands its file over and ends; the first plays it.
        const QString handed = m_media.filePath(QStringLiteral("handed.mp3"));
        QVERIFY(WriteSineMp3(handed, 30.0, 32));
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(executable, {handed});
        // The second instance must end by itself within 15 s with code 0, after handing the file
        // to the first.
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // The handed file shows up in the first instance's mpv log once the first instance plays
        // it.
        QVERIFY(WaitFor([&] { return !running() || ReadAll(mpvLog).contains("handed.mp3"); }));
        QVERIFY(running());

        // Ends in order, the ripper's window open or not.
        QCOMPARE(::kill(static_cast<pid_t>(first.processId()), SIGTERM), 0);
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
    }
};

// QTEST_MAIN builds the GUI application object that this test class uses.
QTEST_MAIN(TestInstalled)
#include "test_installed.moc"
