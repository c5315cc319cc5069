// Where the program folder lands: LORIMEL_HOME, a writable executable
// folder, or the per-user data folder seeded from the installed files.
#include "support/programfolder.h"

#include "common/testhome.h"
#include "helperprocess.h"

#include <QtTest>

namespace {

// A copy of the helper program at `folder`, which is where it will look for
// its program folder.
QString PlaceHelper(const QString& folder) {
    // The old copy is removed first because QFile::copy fails when the target exists. An empty
    // return tells the caller the copy failed.
    QDir().mkpath(folder);
    const QString copy = folder + "/support_helper";
    QFile::remove(copy);
    if (!QFile::copy(LORIMEL_SUPPORT_HELPER, copy))
        return QString();
    // The owner gets rwx and group and others get r-x, so the unprivileged helper may run the
    // copy.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                    QFile::ExeGroup);
    return copy;
}

// Without LORIMEL_HOME the helper falls back to its other choices. XDG_DATA_HOME points the
// per-user data folder inside the test folder, so nothing touches the real one.
QProcessEnvironment EnvWithoutHome(const QString& xdgDataHome) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("LORIMEL_HOME");
    env.insert("XDG_DATA_HOME", xdgDataHome);
    return env;
}

} // namespace

// Cases that need another process run the helper copied by PlaceHelper. They skip when it reports
// kHelperNoFixture.
class TestProgramFolder : public QObject {
    Q_OBJECT
private slots:
    void fromEnvironment_data();
    void fromEnvironment();
    void subfolder();
    void writableExecutableFolder();
    void installedProgramUsesSeededDataFolder_data();
    void installedProgramUsesSeededDataFolder();
    void givenFolderGetsWhatItLacks_data();
    void givenFolderGetsWhatItLacks();
    void installedLibrariesBesideTheProgram_data();
    void installedLibrariesBesideTheProgram();
};

// The expected folder always ends in exactly one slash.
void TestProgramFolder::fromEnvironment_data() {
    QTest::addColumn<QString>("relative"); // LORIMEL_HOME below the test folder
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "home"
                           << "home/";
    QTest::newRow("trailing slash") << "home/"
                                    << "home/";
    QTest::newRow("created with its parents") << "a/b/c"
                                              << "a/b/c/";
    // "." is dropped, "b/.." cancels out, and "//" collapses, leaving a/c/.
    QTest::newRow("dots cleaned") << "a/./b/../c//"
                                  << "a/c/";
}

void TestProgramFolder::fromEnvironment() {
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    TTestHome temp;
    // The variable is set in this process, where ProgramFolder reads it.
    qputenv("LORIMEL_HOME", (temp.path() + relative).toUtf8());
    QCOMPARE(ProgramFolder(), temp.path() + expected);
    // ProgramFolder also creates the folder, parents included.
    QVERIFY(QFileInfo(temp.path() + expected).isDir());
}

// With TTestHome in place, subfolders resolve under home.path(). ProgramSubfolder creates nested
// folders and leaves files already there untouched.
void TestProgramFolder::subfolder() {
    TTestHome home;
    QCOMPARE(ProgramSubfolder("Config"), home.path() + "Config/");
    QVERIFY(QFileInfo(home.path() + "Config").isDir());
    QCOMPARE(ProgramSubfolder("Presets/Ripper"), home.path() + "Presets/Ripper/");
    QVERIFY(QFileInfo(home.path() + "Presets/Ripper").isDir());
    home.write("Langs/English.lng", "kept");
    QCOMPARE(ProgramSubfolder("Langs"), home.path() + "Langs/");
    QCOMPARE(home.read("Langs/English.lng"), QByteArray("kept"));
}

void TestProgramFolder::writableExecutableFolder() {
    TTestHome temp;
    OpenFolderToAll(temp.path());
    const QString helper = PlaceHelper(temp.path() + "portable");
    QVERIFY(!helper.isEmpty());
    // The folder is writable by all, so the helper may take its own folder as the program folder.
    OpenFolderToAll(temp.path() + "portable", 0777);
    const THelperResult r = RunHelper({"folder"}, EnvWithoutHome(temp.path() + "xdg"), helper);
    if (r.exitCode == kHelperNoFixture)
        QSKIP("the unprivileged helper cannot reach the temporary folder");
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.output, temp.path() + "portable/");
    // The per-user data folder is not even created when the executable folder is used.
    QVERIFY(!QFileInfo::exists(temp.path() + "xdg/lorimel"));
}

// The helper's bin folder is tried read-only (0555) and writable by all (0777); both rows must
// pick the data folder.
void TestProgramFolder::installedProgramUsesSeededDataFolder_data() {
    QTest::addColumn<int>("binMode");
    QTest::newRow("read-only bin") << 0555;
    // A prefix its user may write (root's /usr/local, a user's own prefix)
    // is still no place for settings.
    QTest::newRow("writable bin") << 0777;
}

void TestProgramFolder::installedProgramUsesSeededDataFolder() {
    QFETCH(int, binMode);
    TTestHome temp;
    OpenFolderToAll(temp.path());
    temp.write("prefix/share/lorimel/Langs/English.lng", "*MSG_X=x\n");
    temp.write("prefix/share/lorimel/Colors/Blue.clr", "blue");
    temp.write("prefix/share/lorimel/Colors/Red.clr", "red");
    const QString helper = PlaceHelper(temp.path() + "prefix/bin");
    QVERIFY(!helper.isEmpty());
    // Default-mode opening lets the helper read the shipped files it seeds from.
    for (const char* folder : {"prefix", "prefix/share", "prefix/share/lorimel",
                               "prefix/share/lorimel/Langs", "prefix/share/lorimel/Colors"})
        OpenFolderToAll(temp.path() + folder);
    OpenFolderToAll(temp.path() + "prefix/bin", binMode);
    QDir().mkpath(temp.path() + "xdg");
    OpenFolderToAll(temp.path() + "xdg", 0777);
    const QProcessEnvironment env = EnvWithoutHome(temp.path() + "xdg");

    THelperResult r = RunHelper({"folder"}, env, helper);
    if (r.exitCode == kHelperNoFixture)
        QSKIP("the unprivileged helper cannot reach the temporary folder");
    QCOMPARE(r.exitCode, 0);
    // The data folder is XDG_DATA_HOME/lorimel/, filled with copies of the shipped files.
    QCOMPARE(r.output, temp.path() + "xdg/lorimel/");
    QCOMPARE(temp.read("xdg/lorimel/Langs/English.lng"), QByteArray("*MSG_X=x\n"));
    QCOMPARE(temp.read("xdg/lorimel/Colors/Blue.clr"), QByteArray("blue"));
    // The only entry made in XDG_DATA_HOME, hidden ones included, is lorimel.
    QCOMPARE(
        QDir(temp.path() + "xdg").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{"lorimel"});

    // Seeding happens once: what the user removed stays removed.
    QVERIFY(QFile::remove(temp.path() + "xdg/lorimel/Colors/Blue.clr"));
    r = RunHelper({"folder"}, env, helper);
    QCOMPARE(r.output, temp.path() + "xdg/lorimel/");
    QVERIFY(!QFile::exists(temp.path() + "xdg/lorimel/Colors/Blue.clr"));
    // Even a writable bin gets nothing beside the program.
    QCOMPARE(QDir(temp.path() + "prefix/bin").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"support_helper"});
    // Under 0555 the owner could not remove support_helper from the folder; 0755 gives write back.
    OpenFolderToAll(temp.path() + "prefix/bin", 0755);
}

void TestProgramFolder::givenFolderGetsWhatItLacks_data() {
    // The shipped files lie in "prefix/share/lorimel" beside an installed
    // program's "prefix/bin", or in the program's own folder ("build/bin")
    // for a build tree. "home", given by LORIMEL_HOME, holds `before`
    // (path=content; a path ending in "/" is an empty folder) and must
    // hold `after` (path=content; "path=" for a file that must be missing).
    QTest::addColumn<QString>("shipped");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("unreadable"); // a shipped file the copy cannot read
    // These are the entries a fully seeded home holds.
    const QStringList all{"Langs/English.lng=english", "Colors/Blue.clr=blue",
                          "CurrentColor.clr=scheme"};
    QTest::newRow("empty folder, installed")
        << "prefix/share/lorimel" << QStringList{} << all << QString();
    QTest::newRow("empty folder, build tree") << "build/bin" << QStringList{} << all << QString();
    // Empty subfolders do not count as seeded, so they are still filled.
    QTest::newRow("empty subfolders an older start made")
        << "prefix/share/lorimel" << QStringList{"Langs/", "Colors/"} << all << QString();
    // Langs already holds a user file, so none of the shipped language files go in and English.lng
    // stays missing. Colors is absent and is copied, and the existing CurrentColor.clr is kept.
    QTest::newRow("the user's files stay as they are")
        << "prefix/share/lorimel"
        << QStringList{"Langs/Mine.lng=mine", "CurrentColor.clr=my scheme"}
        << QStringList{"Langs/Mine.lng=mine", "Langs/English.lng=", "Colors/Blue.clr=blue",
                       "CurrentColor.clr=my scheme"}
        << QString();
    // A folder whose copy fails is not put in place half filled: a later
    // start tries again.
    QTest::newRow("a failed copy leaves the folder for the next start")
        << "prefix/share/lorimel" << QStringList{}
        << QStringList{"Langs/English.lng=", "Colors/Blue.clr=blue", "CurrentColor.clr=scheme"}
        << QStringLiteral("Langs/Secret.lng");
}

void TestProgramFolder::givenFolderGetsWhatItLacks() {
    QFETCH(QString, shipped);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, unreadable);
    TTestHome temp;
    OpenFolderToAll(temp.path());
    temp.write(shipped + "/Langs/English.lng", "english");
    // The unreadable file lies in Langs, so only that subfolder's copy fails. Colors and
    // CurrentColor.clr still arrive.
    if (!unreadable.isEmpty()) {
        temp.write(shipped + "/" + unreadable, "secret");
        QFile::setPermissions(temp.path() + shipped + "/" + unreadable, QFileDevice::Permissions{});
    }
    temp.write(shipped + "/Colors/Blue.clr", "blue");
    temp.write(shipped + "/CurrentColor.clr", "scheme");
    // In a build tree the helper sits inside the shipped folder itself. Otherwise it goes to
    // prefix/bin beside prefix/share.
    const QString bin = shipped.startsWith("build") ? shipped : QStringLiteral("prefix/bin");
    const QString helper = PlaceHelper(temp.path() + bin);
    QVERIFY(!helper.isEmpty());
    for (const char* folder : {"prefix", "prefix/bin", "prefix/share", "build"})
        OpenFolderToAll(temp.path() + folder);
    for (const char* folder : {"", "/Langs", "/Colors"})
        OpenFolderToAll(temp.path() + shipped + QLatin1String(folder));
    QDir().mkpath(temp.path() + "home");
    // An entry ending in '/' makes an empty folder. Otherwise the text before the first '=' is the
    // path and the rest is the content.
    for (const QString& entry : before) {
        if (entry.endsWith('/'))
            QDir().mkpath(temp.path() + "home/" + entry);
        else
            temp.write("home/" + entry.section('=', 0, 0), entry.section('=', 1).toUtf8());
    }
    for (const char* folder : {"home", "home/Langs", "home/Colors"})
        OpenFolderToAll(temp.path() + folder, 0777);
    QProcessEnvironment env = EnvWithoutHome(temp.path() + "xdg");
    // LORIMEL_HOME names home directly, while XDG_DATA_HOME is still redirected so nothing reaches
    // the user's own data folder.
    env.insert("LORIMEL_HOME", temp.path() + "home");

    const THelperResult r = RunHelper({"folder"}, env, helper);
    if (r.exitCode == kHelperNoFixture)
        QSKIP("the unprivileged helper cannot reach the temporary folder");
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.output, temp.path() + "home/");
    for (const QString& entry : after) {
        const QString file = entry.section('=', 0, 0);
        const QByteArray content = entry.section('=', 1).toUtf8();
        // Empty content marks a path that must not exist.
        if (content.isEmpty())
            QVERIFY2(!QFileInfo::exists(temp.path() + "home/" + file), qPrintable(file));
        else
            QCOMPARE(temp.read("home/" + file), content);
    }
    // Nothing half-filled is left behind.
    const QStringList left = QDir(temp.path() + "home").entryList({"*.seeding"}, QDir::AllEntries);
    // Comparing with an empty list makes a failure print the names of the stray folders.
    QCOMPARE(left, QStringList{});
}

// Each row places Vendor.so in the user's Players folder, the installed one, both, or neither, and
// names the path the helper must pick.
void TestProgramFolder::installedLibrariesBesideTheProgram_data() {
    QTest::addColumn<bool>("userHas");      // xdg/lorimel/Players/Vendor.so
    QTest::addColumn<bool>("installedHas"); // prefix/lib/lorimel/Players/Vendor.so
    QTest::addColumn<QString>("expected");  // the plug-in loaded
    QTest::newRow("installed only") << false << true << "prefix/lib/lorimel/Players/Vendor.so";
    QTest::newRow("the user's first") << true << true << "xdg/lorimel/Players/Vendor.so";
    // Where the load then fails with its cause.
    QTest::newRow("nowhere") << false << false << "xdg/lorimel/Players/Vendor.so";
}

void TestProgramFolder::installedLibrariesBesideTheProgram() {
    QFETCH(bool, userHas);
    QFETCH(bool, installedHas);
    QFETCH(QString, expected);
    TTestHome temp;
    OpenFolderToAll(temp.path());
    temp.write("prefix/share/lorimel/Langs/English.lng", "*MSG_X=x\n");
    // The Players folders exist in every row, so only the presence of the file decides.
    QDir().mkpath(temp.path() + "prefix/lib/lorimel/Players");
    if (installedHas)
        temp.write("prefix/lib/lorimel/Players/Vendor.so", "installed");
    QDir().mkpath(temp.path() + "xdg/lorimel/Players");
    if (userHas)
        temp.write("xdg/lorimel/Players/Vendor.so", "user");
    const QString helper = PlaceHelper(temp.path() + "prefix/bin");
    QVERIFY(!helper.isEmpty());
    for (const char* folder :
         {"prefix", "prefix/share", "prefix/share/lorimel", "prefix/share/lorimel/Langs",
          "prefix/lib", "prefix/lib/lorimel", "prefix/lib/lorimel/Players", "prefix/bin"})
        OpenFolderToAll(temp.path() + folder);
    for (const char* folder : {"xdg", "xdg/lorimel", "xdg/lorimel/Players"})
        OpenFolderToAll(temp.path() + folder, 0777);

    // The helper prints two lines: the library search folders joined by '|' (prefix/bin/ then
    // prefix/lib/lorimel/), and the path of the plug-in it chose.
    const THelperResult r =
        RunHelper({"libraries", "Vendor"}, EnvWithoutHome(temp.path() + "xdg"), helper);
    if (r.exitCode == kHelperNoFixture)
        QSKIP("the unprivileged helper cannot reach the temporary folder");
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.output.split(QLatin1Char('\n')),
             (QStringList{temp.path() + "prefix/bin/|" + temp.path() + "prefix/lib/lorimel/",
                          temp.path() + expected}));
}

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "test_programfolder.moc"
