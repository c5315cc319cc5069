// The desktop file associations: the records, the desktop entry and the
// default handlers they register, and their removal, which gives the user's
// own files back byte for byte. Every test has its own XDG folders.
#include "common/environment.h"
#include "platform/shellcommand.h"
#include "support/errors.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Returns an empty array both for a missing file and for an empty one, so tests that must tell
// these apart check QFile::exists as well.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first because each test starts with empty XDG folders. A failing
// QVERIFY here only returns from this helper, so the test that called it carries on.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The lines of a group of an INI-like file, without their line ends.
QStringList GroupLines(const QByteArray& bytes, const QString& group) {
    // Trims every line, so CR LF line ends and indentation never reach the result. A header line
    // switches collection on only when it matches the group exactly. Blank lines and lines above
    // the first header are never collected, and a group that appears twice contributes the lines
    // of both. Example: "[A]\nx=1\n\n[B]\ny=2" with group A gives {"x=1"}.
    QStringList lines;
    bool inside = false;
    for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')))
            inside = t == QLatin1Char('[') + group + QLatin1Char(']');
        else if (inside && !t.isEmpty())
            lines.append(t);
    }
    return lines;
}

// Asks Qt's MIME database about the made-up name "file.<ext>", so the expected types follow the
// system's database rather than a fixed list. One extension may yield several types.
QStringList TypesOf(const QString& extension) {
    QStringList types;
    for (const QMimeType& t :
         QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + extension))
        types.append(t.name());
    return types;
}

} // namespace

class TestShellCommand : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void records_data();
    void records();
    void registerWritesEntryAndDefaults();
    void execQuotesTheProgram_data();
    void execQuotesTheProgram();
    void userFilesRestoredByteForByte_data();
    void userFilesRestoredByteForByte();
    void unregisterWithNothingRegistered();
    void unreadableRecordIsReplaced_data();
    void unreadableRecordIsReplaced();
    void hostileExtensionsNotWritten_data();
    void hostileExtensionsNotWritten();
    void typeNamesThatBreakTheFileSkipped_data();
    void typeNamesThatBreakTheFileSkipped();
    void unwritableFolderRaisesWithCause_data();
    void unwritableFolderRaisesWithCause();

private:
    // Maps a relative path into the folders that init points XDG_DATA_HOME and XDG_CONFIG_HOME at.
    // An empty path gives the folder itself, which the tests use to check that a folder was never
    // created.
    QString Data(const QString& relative) const { return m_dir->filePath("data/" + relative); }
    QString Config(const QString& relative) const { return m_dir->filePath("config/" + relative); }

    // A fresh temporary folder is made for every test function and removed in cleanup, so no test
    // sees another's files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Built in init with the two variable names before qputenv overrides them, and released in
    // cleanup before the folder is removed.
    std::unique_ptr<TEnvironment> m_env;
};

void TestShellCommand::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // Every other step writes beneath this folder, so a folder that could not be made stops the
    // test here.
    QVERIFY(m_dir->isValid());
    m_env = std::make_unique<TEnvironment>(QList<const char*>{"XDG_DATA_HOME", "XDG_CONFIG_HOME"});
    // encodeName turns the path into the local file-name encoding that the environment expects.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath("config")));
}

void TestShellCommand::cleanup() {
    m_env.reset();
    m_dir.reset();
}

void TestShellCommand::records_data() {
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<QStringList>("expected");
    // The expected text quotes any field holding a blank, comma or quote, and doubles the quotes
    // inside it, as in "cmds=""Open"",""""".
    const QString mp3 =
        QStringLiteral(R"(Name=Lorimel.audio.mp3,"Desc=mp3 audio file",Exts=mp3,Owns=True,Icon=0,)"
                       R"("cmds=""Enqueue in Lorimel"",""""","cmds=""Open"",""""")");
    const QString ogg =
        QStringLiteral(R"(Name=Lorimel.audio.ogg,"Desc=ogg audio file",Exts=ogg,Owns=True,Icon=0,)"
                       R"("cmds=""Enqueue in Lorimel"",""""","cmds=""Open"",""""")");
    QTest::newRow("mp3 and ogg") << QStringList{"mp3", "ogg"} << QStringList{mp3, ogg};
    // An empty extension list builds no records at all.
    QTest::newRow("none") << QStringList{} << QStringList{};
}

void TestShellCommand::records() {
    QFETCH(QStringList, extensions);
    QFETCH(QStringList, expected);
    QCOMPARE(BuildAssociationRecords(extensions), expected);
    // Until a list is given, the component holds the built-in mp3 record.
    TShellCommand shell;
    // The built-in record writes "Mp3" with a capital, while the built one writes "mp3". This lets
    // the comparison tell the default apart from a built record.
    QCOMPARE(shell.Records(),
             QStringList{QStringLiteral(R"(Name=Lorimel.audio.mp3,"Desc=Mp3 audio file",Exts=mp3,)"
                                        R"(Owns=True,Icon=0,"cmds=""Enqueue in Lorimel"",""""",)"
                                        R"("cmds=""Open"",""""")")});
    // SetRecords replaces the built-in record. In the "none" row the component ends up with an
    // empty list instead of falling back to the default.
    shell.SetRecords(BuildAssociationRecords(extensions));
    QCOMPARE(shell.Records(), expected);
}

void TestShellCommand::registerWritesEntryAndDefaults() {
    TShellCommand shell;
    shell.SetProgram(QStringLiteral("/opt/lorimel/bin/lorimel"));
    shell.SetRecords(BuildAssociationRecords({QStringLiteral("mp3"), QStringLiteral("ogg")}));
    shell.RegisterAll();

    // The MimeType line must list the mp3 types before the ogg types, in database order, each
    // followed by ";".
    const QStringList types = TypesOf(QStringLiteral("mp3")) + TypesOf(QStringLiteral("ogg"));
    QVERIFY(types.contains(QStringLiteral("audio/mpeg")));
    QCOMPARE(AssociationDesktopEntryPath(), Data("applications/lorimel.desktop"));
    const QByteArray entry = Read(AssociationDesktopEntryPath());
    const QStringList main = GroupLines(entry, QStringLiteral("Desktop Entry"));
    QVERIFY2(main.contains(QStringLiteral("Name=Lorimel")), entry);
    QVERIFY2(main.contains(QStringLiteral("Exec=/opt/lorimel/bin/lorimel %F")), entry);
    // The record's "Enqueue in Lorimel" command shows up as an action named Enqueue, whose group
    // is checked at 140.
    QVERIFY2(main.contains(QStringLiteral("Actions=Enqueue;")), entry);
    QVERIFY2(main.contains(QStringLiteral("MimeType=") + types.join(';') + ';'), entry);
    QCOMPARE(GroupLines(entry, QStringLiteral("Desktop Action Enqueue")),
             (QStringList{QStringLiteral("Name=Enqueue in Lorimel"),
                          QStringLiteral("Exec=/opt/lorimel/bin/lorimel --enqueue %F")}));

    QCOMPARE(AssociationMimeAppsPath(), Config("mimeapps.list"));
    const QByteArray mimeApps = Read(AssociationMimeAppsPath());
    // Each type needs a default line holding one desktop name without a trailing ";", and an added
    // line that ends in ";". Comparing whole groups also rules out extra or reordered lines.
    QStringList defaults, added;
    for (const QString& type : types) {
        defaults.append(type + QStringLiteral("=lorimel.desktop"));
        added.append(type + QStringLiteral("=lorimel.desktop;"));
    }
    QCOMPARE(GroupLines(mimeApps, QStringLiteral("Default Applications")), defaults);
    QCOMPARE(GroupLines(mimeApps, QStringLiteral("Added Associations")), added);

    // Nothing of ours is left once unregistered: the files were all ours.
    shell.UnregisterAll();
    // The folders started empty, so unregistering removes whole files rather than leaving empty
    // ones behind. This includes the state record.
    QVERIFY(!QFile::exists(AssociationDesktopEntryPath()));
    QVERIFY(!QFile::exists(AssociationMimeAppsPath()));
    QVERIFY(!QFile::exists(AssociationStatePath()));
}

void TestShellCommand::execQuotesTheProgram_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec"); // as the desktop entry's line has it
    // A plain path is written as it stands.
    QTest::newRow("plain") << "/usr/bin/lorimel"
                           << "/usr/bin/lorimel";
    // A path containing a blank is wrapped in double quotes.
    QTest::newRow("blank") << "/home/me/My Apps/lorimel"
                           << R"("/home/me/My Apps/lorimel")";
    QTest::newRow("quote, dollar, backslash, percent") << R"(/opt/a"b$c\d/50%/lorimel)"
                                                       << R"("/opt/a\\"b\\$c\\\\d/50%%/lorimel")";
}

void TestShellCommand::execQuotesTheProgram() {
    QFETCH(QString, program);
    QFETCH(QString, exec);
    TShellCommand shell;
    shell.SetProgram(program);
    // No records are set, so registration uses the built-in mp3 record. The entry is still written
    // with the program's Exec.
    shell.RegisterAll();
    const QByteArray entry = Read(AssociationDesktopEntryPath());
    QVERIFY2(GroupLines(entry, QStringLiteral("Desktop Entry"))
                 .contains(QStringLiteral("Exec=") + exec + QStringLiteral(" %F")),
             entry);
    // The action's Exec quotes the program the same way and puts --enqueue before %F.
    QVERIFY2(GroupLines(entry, QStringLiteral("Desktop Action Enqueue"))
                 .contains(QStringLiteral("Exec=") + exec + QStringLiteral(" --enqueue %F")),
             entry);
}

void TestShellCommand::userFilesRestoredByteForByte_data() {
    QTest::addColumn<QByteArray>("mimeApps");
    QTest::addColumn<QStringList>("defaults"); // some lines the registered file's group holds
    QTest::addColumn<QString>("added");        // audio/mpeg's line among the added associations
    // Our default for audio/mpeg replaces the old one in place while other apps' lines stay. In
    // the added line ours goes first, ahead of the earlier desktop names.
    QTest::newRow("another app's defaults and a comment")
        << QByteArray("# my own choices\n"
                      "[Default Applications]\n"
                      "audio/flac=other.desktop\n"
                      "audio/mpeg=previous.desktop\n"
                      "\n"
                      "[Added Associations]\n"
                      "audio/mpeg=previous.desktop;other.desktop;\n")
        << QStringList{"audio/flac=other.desktop", "audio/mpeg=lorimel.desktop"}
        << "audio/mpeg=lorimel.desktop;previous.desktop;other.desktop;";
    // With no final line end and none of our groups present, registration adds the groups itself.
    // Unregistering must still restore the missing final line end exactly.
    QTest::newRow("no final line end, no groups of ours")
        << QByteArray("[Removed Associations]\naudio/flac=lorimel.desktop")
        << QStringList{"audio/mpeg=lorimel.desktop"} << "audio/mpeg=lorimel.desktop;";
    QTest::newRow("CR LF lines") << QByteArray("[Default Applications]\r\n"
                                               "audio/mpeg=previous.desktop\r\n"
                                               "audio/flac=other.desktop\r\n")
                                 << QStringList{"audio/flac=other.desktop",
                                                "audio/mpeg=lorimel.desktop"}
                                 << "audio/mpeg=lorimel.desktop;";
}

void TestShellCommand::userFilesRestoredByteForByte() {
    QFETCH(QByteArray, mimeApps);
    QFETCH(QStringList, defaults);
    QFETCH(QString, added);
    // Both user files exist before registering, so registration has to overwrite them and keep
    // enough to give them back.
    Write(Config("mimeapps.list"), mimeApps);
    // A desktop entry of the user's own under our name comes back too.
    const QByteArray ownEntry = "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine %F\n";
    Write(Data("applications/lorimel.desktop"), ownEntry);

    TShellCommand shell;
    shell.SetRecords(BuildAssociationRecords({QStringLiteral("mp3"), QStringLiteral("ogg")}));
    // The options window registers afresh on every confirmation.
    shell.RegisterAll();
    // The second RegisterAll must not treat the first one's output as the user's content. This is
    // checked by the single audio/mpeg default at 230 and by the exact restore at 239.
    shell.RegisterAll();
    const QByteArray registered = Read(Config("mimeapps.list"));
    const QStringList group = GroupLines(registered, QStringLiteral("Default Applications"));
    for (const QString& line : defaults)
        QVERIFY2(group.contains(line), registered);
    QCOMPARE(group.filter(QStringLiteral("audio/mpeg=")).size(), 1);
    QVERIFY2(GroupLines(registered, QStringLiteral("Added Associations")).contains(added),
             registered);
    // The user's first line, whether a comment or a header, stays at the top of the file.
    QVERIFY(registered.startsWith(mimeApps.left(mimeApps.indexOf('\n'))));
    // A file of CR LF lines gets no lines of another kind.
    QCOMPARE(registered.count("\r\n"), mimeApps.contains('\r') ? registered.count('\n') : 0);
    // While registered, the user's entry under our name is replaced by ours.
    QVERIFY(Read(Data("applications/lorimel.desktop")) != ownEntry);

    shell.UnregisterAll();
    QCOMPARE(Read(Config("mimeapps.list")), mimeApps);
    QCOMPARE(Read(Data("applications/lorimel.desktop")), ownEntry);
    QVERIFY(!QFile::exists(AssociationStatePath()));
}

void TestShellCommand::unregisterWithNothingRegistered() {
    const QByteArray mimeApps = "[Default Applications]\naudio/mpeg=lorimel.desktop\n";
    Write(Config("mimeapps.list"), mimeApps);
    TShellCommand shell;
    shell.UnregisterAll();
    QCOMPARE(Read(Config("mimeapps.list")), mimeApps);
    // The config folder holds only the user's file afterwards, and the data folder is never
    // created.
    QCOMPARE(QDir(Config({})).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("mimeapps.list")});
    QVERIFY(!QFile::exists(Data({})));
}

void TestShellCommand::unreadableRecordIsReplaced_data() {
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not JSON") << QByteArray("\x00\xff garbage") << "not a record";
    QTest::newRow("another version") << QByteArray(R"({"version": 99})") << "not a record";
    QTest::newRow("relative paths")
        << QByteArray(R"({"version": 1, "desktopEntryPath": "x", "mimeAppsPath": "y"})")
        << "not a record";
    QTest::newRow("empty") << QByteArray() << "not a record";
    // A folder under the record's name cannot be removed as a file, nor a
    // link to nothing, which does not count as an existing file.
    QTest::newRow("folder") << QByteArray() << "directory";
    QTest::newRow("link to nothing") << QByteArray() << "No such file";
}

void TestShellCommand::unreadableRecordIsReplaced() {
    // A record of the last registration that cannot be read says nothing
    // about what to take out: it counts as none, goes (with the reason for
    // the user, once), and the next registration writes a new one, so it
    // never refuses the changes that follow.
    QFETCH(QByteArray, state);
    QFETCH(QString, reason);
    // The data tag picks how the unreadable record is made, because the byte column cannot express
    // a folder or a link.
    const bool folder = QTest::currentDataTag() == QLatin1String("folder");
    const bool link = QTest::currentDataTag() == QLatin1String("link to nothing");
    const QString target = Config("gone");
    // Used twice: once before the first unregistering and again after the earlier record has been
    // set aside. The folder is made non-empty through "/inside". The link points at
    // Config("gone"), which is never created.
    auto writeState = [&] {
        if (folder) {
            QVERIFY(QDir().mkpath(AssociationStatePath() + QStringLiteral("/inside")));
        } else if (link) {
            QVERIFY(QDir().mkpath(QFileInfo(AssociationStatePath()).absolutePath()));
            QVERIFY(QFile::link(target, AssociationStatePath()));
        } else {
            Write(AssociationStatePath(), state);
        }
    };
    const QByteArray mimeApps = "[Default Applications]\naudio/flac=other.desktop\n";
    Write(Config("mimeapps.list"), mimeApps);
    writeState();
    TShellCommand shell;
    // UnregisterAll returns a note for the user. It must start with "Unable to read " and the
    // path, then contain the reason and the place the record was moved to.
    const QString note = shell.UnregisterAll();
    QVERIFY2(note.startsWith(QStringLiteral("Unable to read ") + AssociationStatePath()),
             qPrintable(note));
    QVERIFY2(note.contains(reason), qPrintable(note));
    QVERIFY(!QFileInfo::exists(AssociationStatePath()));
    // QFileInfo::exists is false for a link to nothing, so the link itself is checked too, to
    // prove it was moved and not merely left dangling.
    QVERIFY(!QFileInfo(AssociationStatePath()).isSymLink());
    // Set aside, not destroyed: it may hold the handlers the user had before
    // (a record of a later version, one made unreadable by its permissions).
    const QString aside = AssociationStatePath() + QStringLiteral(".unreadable");
    QVERIFY2(note.contains(aside), qPrintable(note));
    if (folder)
        QVERIFY(QFileInfo(aside + QStringLiteral("/inside")).isDir());
    else if (link)
        QCOMPARE(QFileInfo(aside).symLinkTarget(), target);
    else
        QCOMPARE(Read(aside), state);
    // No readable record means nothing to undo, so the user's file is left as written.
    QCOMPARE(Read(Config("mimeapps.list")), mimeApps);
    // The bad record was moved away, so a second unregistering reports nothing.
    QCOMPARE(shell.UnregisterAll(), QString());

    // A second unreadable record takes the place of the one set aside before.
    if (folder)
        QVERIFY(QDir(aside).removeRecursively());
    else if (link)
        QVERIFY(QFile::remove(aside));
    else
        Write(aside, "older");
    writeState();
    // Registering reports the unreadable record in its note, yet still registers, as 324 and 325
    // show.
    QVERIFY(!shell.RegisterAll().isEmpty());
    if (!folder && !link)
        QCOMPARE(Read(aside), state);
    QVERIFY(QFile::exists(AssociationDesktopEntryPath()));
    QVERIFY(GroupLines(Read(Config("mimeapps.list")), QStringLiteral("Default Applications"))
                .contains(QStringLiteral("audio/mpeg=lorimel.desktop")));
    // The new record is readable and undoes the registration exactly.
    QCOMPARE(shell.UnregisterAll(), QString());
    QCOMPARE(Read(Config("mimeapps.list")), mimeApps);
    QVERIFY(!QFile::exists(AssociationDesktopEntryPath()));
    QVERIFY(!QFile::exists(AssociationStatePath()));
}

void TestShellCommand::hostileExtensionsNotWritten_data() {
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<bool>("withMp3");
    // Each of these carries a line break, path climbing, a list or field separator, a bracket, a
    // blank, or nothing at all.
    const QStringList hostile{QStringLiteral("mp3\nExec=rm -rf ~"),
                              QStringLiteral("../x"),
                              QStringLiteral("mp3;x"),
                              QStringLiteral("mp3,Exec=rm"),
                              QStringLiteral("[x]"),
                              QStringLiteral("m p3"),
                              QString()};
    QTest::newRow("only hostile") << hostile << false;
    QTest::newRow("beside mp3") << (hostile + QStringList{QStringLiteral("mp3")}) << true;
}

void TestShellCommand::hostileExtensionsNotWritten() {
    QFETCH(QStringList, extensions);
    QFETCH(bool, withMp3);
    TShellCommand shell;
    shell.SetRecords(BuildAssociationRecords(extensions));
    shell.RegisterAll();
    // Nothing valid is left to claim, so neither XDG folder is created.
    if (!withMp3) {
        // Nothing to claim: nothing is written.
        QVERIFY(!QFile::exists(Data({})));
        QVERIFY(!QFile::exists(Config({})));
        return;
    }
    const QByteArray entry = Read(AssociationDesktopEntryPath());
    // Only mp3 survives, giving a single audio/mpeg type in the entry.
    QVERIFY2(GroupLines(entry, QStringLiteral("Desktop Entry"))
                 .contains(QStringLiteral("MimeType=audio/mpeg;")),
             entry);
    // The bytes are searched across the whole entry, not per group, so injected text cannot hide
    // in a group of its own.
    QVERIFY2(!entry.contains("rm -rf") && !entry.contains("Exec=rm") && !entry.contains("../x"),
             entry);
    QCOMPARE(GroupLines(Read(AssociationMimeAppsPath()), QStringLiteral("Default Applications")),
             QStringList{QStringLiteral("audio/mpeg=lorimel.desktop")});
}

void TestShellCommand::typeNamesThatBreakTheFileSkipped_data() {
    QTest::addColumn<QByteArray>("type");
    // Each would write a line that reads back as a comment, a group, another
    // key or nothing at all, which unregistering could then not take out.
    QTest::newRow("opens with #") << QByteArray("#udio/mpeg");
    QTest::newRow("subtype opens with #") << QByteArray("audio/#mpeg");
    QTest::newRow("opens with [") << QByteArray("[audio/mpeg");
    QTest::newRow("no subtype") << QByteArray("audio/");
    QTest::newRow("no type") << QByteArray("/mpeg");
    QTest::newRow("two slashes") << QByteArray("audio/x/mpeg");
    QTest::newRow("blank") << QByteArray("audio/mp eg");
    QTest::newRow("equals sign") << QByteArray("audio/mpeg=x");
    QTest::newRow("line break") << QByteArray("audio/mpeg\n[Default Applications]");
    QTest::newRow("empty") << QByteArray();
}

void TestShellCommand::typeNamesThatBreakTheFileSkipped() {
    QFETCH(QByteArray, type);
    const QByteArray text("[Added Associations]\naudio/flac=c.desktop;\n");
    // Works on text alone. The bad type is skipped, audio/ogg joins the existing added group after
    // audio/flac, and a new default group is appended after a blank line.
    const TMimeAppsEdit edit = RegisterInMimeApps(text, {type, QByteArray("audio/ogg")});
    QCOMPARE(edit.text, QByteArray("[Added Associations]\naudio/flac=c.desktop;\n"
                                   "audio/ogg=lorimel.desktop;\n\n"
                                   "[Default Applications]\naudio/ogg=lorimel.desktop\n"));
    // The changes recorded by RegisterInMimeApps let the unregistering give the original bytes
    // back exactly.
    QCOMPARE(UnregisterFromMimeApps(edit.text, edit.changes), text);
}

void TestShellCommand::unwritableFolderRaisesWithCause_data() {
    QTest::addColumn<QString>("blocked"); // a plain file where a folder must be
    QTest::addColumn<QString>("named");   // the file the error names
    QTest::newRow("applications folder") << "data/applications"
                                         << "data/applications";
    // An empty blocked column means mimeapps.list itself is made a folder, built at 409.
    QTest::newRow("mimeapps.list is a folder") << ""
                                               << "config/mimeapps.list";
}

void TestShellCommand::unwritableFolderRaisesWithCause() {
    QFETCH(QString, blocked);
    QFETCH(QString, named);
    if (blocked.isEmpty())
        QVERIFY(QDir().mkpath(Config("mimeapps.list")));
    else
        Write(m_dir->filePath(blocked), "not a folder");
    TShellCommand shell;
    try {
        shell.RegisterAll();
        // Reached only if RegisterAll returns without throwing.
        QFAIL("registering raised nothing");
    } catch (const EWriteError& e) {
        // A write error must name the blocked path and carry a non-empty cause.
        QVERIFY2(e.message().contains(m_dir->filePath(named)), qPrintable(e.message()));
        QVERIFY(!e.cause().isEmpty());
    } catch (const ELorimelError& e) {
        // Any other error of the project must name the path and give its cause after ": ".
        QVERIFY2(e.message().contains(m_dir->filePath(named)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral(": ")), qPrintable(e.message()));
    }
    // Nothing half registered stays behind.
    QVERIFY(!QFile::exists(AssociationStatePath()));
    QVERIFY(!QFile::exists(AssociationDesktopEntryPath()));
}

// The tests need no windows, so a main without a GUI application is enough. The moc include at the
// end is required because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestShellCommand)
#include "test_shellcommand.moc"
