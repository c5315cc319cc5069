// The settings file: what a hand-edited file reads as, and that a write
// changes only the line it means to while every other byte stays.
#include "support/errors.h"
#include "support/inifile.h"

#include "common/testhome.h"
#include "helperprocess.h"

#include <QtTest>

#include <cstdio>

namespace {

// "[name]k=v;k=v" per section, in order: compact enough for table rows.
QString Dump(const QList<TIniSection>& sections) {
    // Entries of one section are joined by ';' and sections by a single space, so a table row such
    // as "[S]k=1;K=2 [s]k=3" shows both duplicate keys and duplicate sections in their file order.
    // An empty list yields the empty string.
    QStringList out;
    for (const TIniSection& s : sections) {
        QStringList entries;
        for (const TIniEntry& e : s.entries)
            entries.append(e.key + '=' + e.value);
        // A section with no entries still prints its bracketed name, and the unnamed section that
        // holds keys before any header prints as "[]".
        out.append('[' + s.name + ']' + entries.join(';'));
    }
    return out.join(' ');
}

} // namespace

// Each slot is one Qt Test case. A slot with a matching _data slot runs once per table row and
// takes that row's columns through QFETCH.
class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void lookups_data();
    void lookups();
    void typedValues();
    void missingFile();
    void write_data();
    void write();
    void deleteAndErase_data();
    void deleteAndErase();
    void writeIntoMissingFolderRaises();
    void unreadableFileIsNotOverwritten();
    void changesAfterAKeptReadAreSeen_data();
    void changesAfterAKeptReadAreSeen();
};

// Each row pairs raw file text with the Dump of what ParseIni makes of it. Both blanks and tabs
// are trimmed around names, keys and values, while spaces inside them are kept.
void TestIniFile::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("dump");
    QTest::newRow("plain") << "[General]\nHints=True\nPlayer=Default\n"
                           << "[General]Hints=True;Player=Default";
    QTest::newRow("blanks trimmed, inner kept") << "  [ Gen eral ]  \n\t Key \t=  a  b \t\r\n"
                                                << "[Gen eral]Key=a  b";
    // A whole line opening with ';' or '#' is a remark and is dropped. A ';' after a value is part
    // of the value.
    QTest::newRow("remarks") << "; top\n[S]\n# k=v\n;k2=v\nk3=v ; not a remark\n"
                             << "[S]k3=v ; not a remark";
    QTest::newRow("keys before any section") << "a=1\n[S]\nb=2"
                                             << "[]a=1 [S]b=2";
    // "junk" has no '=' and "=v" has an empty key, so neither becomes an entry. " b = " gives key
    // b with an empty value.
    QTest::newRow("line without =, empty key") << "[S]\njunk\n=v\n b = \n"
                                               << "[S]b=";
    QTest::newRow("value keeps = and quotes") << "[S]\nk=\"a=b\",c\n"
                                              << "[S]k=\"a=b\",c";
    // A header missing its ']' still names the section by the rest of the line.
    QTest::newRow("unclosed bracket") << "[Open\nk=v"
                                      << "[Open]k=v";
    // The section name may itself hold a ']', as "a]b" here.
    QTest::newRow("name holding ]") << "[a]b]\nk=v"
                                    << "[a]b]k=v";
    // A lone CR ends a line just as LF does. A NUL inside a value is kept as an ordinary
    // character.
    QTest::newRow("cr-only breaks and nul")
        << QString("[S]\rk=a") + QChar(0) + "b\r" << QString("[S]k=a") + QChar(0) + "b";
    // Lookups match names in any case, but the parse keeps every duplicate key and section as its
    // own entry.
    QTest::newRow("duplicates all kept") << "[S]\nk=1\nK=2\n[s]\nk=3"
                                         << "[S]k=1;K=2 [s]k=3";
    QTest::newRow("empty") << ""
                           << "";
}

// QCOMPARE on the two dumps prints both strings when they differ, which is easier to read than a
// structure mismatch.
void TestIniFile::parse() {
    QFETCH(QString, text);
    QFETCH(QString, dump);
    QCOMPARE(Dump(ParseIni(text)), dump);
}

// Every row reads the one file that lookups() writes. The expected value "<def>" is the default
// that lookups() passes, so it marks a miss.
void TestIniFile::lookups_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // "<def>" for the default
    QTest::newRow("exact") << "General"
                           << "Player"
                           << "First";
    QTest::newRow("any case") << "GENERAL"
                              << "player"
                              << "First";
    // "repeat" and "REPEAT" both match "Repeat"; the first line in the file wins, giving "one".
    QTest::newRow("first duplicate key") << "General"
                                         << "Repeat"
                                         << "one";
    // "Later" lives in the second section named general (in another case). A lookup searches only
    // the first matching section, so it gets the default.
    QTest::newRow("first duplicate section") << "General"
                                             << "Later"
                                             << "<def>";
    // "Language=" is present with an empty value, so the result is the empty string and not the
    // default.
    QTest::newRow("empty value is a value") << "General"
                                            << "Language"
                                            << "";
    QTest::newRow("missing key") << "General"
                                 << "Nope"
                                 << "<def>";
    QTest::newRow("missing section") << "Nope"
                                     << "Player"
                                     << "<def>";
    // "Lead=1" sits before any header, yet asking for the empty section name does not reach it.
    QTest::newRow("unnamed leading section") << ""
                                             << "Lead"
                                             << "<def>";
    // ";Hidden=x" is a remark line, so the key does not exist.
    QTest::newRow("remarked key") << "General"
                                  << "Hidden"
                                  << "<def>";
    // A 200000-character value comes back whole, so reading puts no cap on line length.
    QTest::newRow("long line") << "Long"
                               << "Big" << QString(200000, 'x');
    // The lone 0xE7 byte makes the file invalid UTF-8, and under Windows-1252 it reads as ç.
    QTest::newRow("windows-1252 value") << "Lang"
                                        << "Name" << QStringLiteral("Fran\u00E7ais");
}

void TestIniFile::lookups() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    // TTestHome supplies a scratch folder whose path() ends in a slash, as the bare + "t.ini"
    // below relies on. Each row gets a fresh one.
    TTestHome home;
    // One file for every row: the rows read different corners of it. Not
    // valid UTF-8 (the 0xE7), so it reads as Windows-1252.
    home.write("t.ini", "Lead=1\n[General]\nPlayer=First\nrepeat=one\nREPEAT=two\n;Hidden=x\n"
                        "Language=\n[general]\nLater=yes\n[Lang]\nName=Fran\xE7"
                        "ais\n[Long]\nBig=" +
                            QByteArray(200000, 'x') + "\n");
    // The TIniFile is built only after the file is on disk.
    const TIniFile ini(home.path() + "t.ini");
    QCOMPARE(ini.ReadString(section, key, "<def>"), value);
}

// The integer reads accept decimal, "0x" hex and "$" hex. Text that is not a number gives the
// default. The bool reads accept "true" in any case and "1".
void TestIniFile::typedValues() {
    TTestHome home;
    home.write("t.ini", "[S]\na=12\nb=0x1F\nc=$10\nd=twelve\ne=True\nf=tRUE\ng=1\nh=0\ni=no\nj=\n");
    const TIniFile ini(home.path() + "t.ini");
    QCOMPARE(ini.ReadInteger("S", "a", -1), 12);
    // "0x1F" is 1×16 + 15 = 31.
    QCOMPARE(ini.ReadInteger("S", "b", -1), 31);
    // "$10" is hex as well, 1×16 = 16, not ten.
    QCOMPARE(ini.ReadInteger("S", "c", -1), 16);
    QCOMPARE(ini.ReadInteger("S", "d", -1), -1);
    QCOMPARE(ini.ReadInteger("S", "missing", -1), -1);
    QVERIFY(ini.ReadBool("S", "e", false));
    QVERIFY(ini.ReadBool("S", "f", false));
    QVERIFY(ini.ReadBool("S", "g", false));
    // "0" and "no" both read as false even though the default is true.
    QVERIFY(!ini.ReadBool("S", "h", true));
    QVERIFY(!ini.ReadBool("S", "i", true));
    // An empty value is no bool, so the default true comes back.
    QVERIFY(ini.ReadBool("S", "j", true));
    // The lowercase "s" finds "[S]", and the keys come back in file order.
    QCOMPARE(ini.ReadSection("s"), (QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
    QVERIFY(ini.SectionExists("s"));
    QVERIFY(!ini.SectionExists("t"));
}

// With no file, reads give defaults and empty results, and none of the deletes or refused writes
// below brings the file into being.
void TestIniFile::missingFile() {
    TTestHome home;
    const TIniFile ini(home.path() + "none.ini");
    QCOMPARE(ini.ReadString("S", "k", "def"), QStringLiteral("def"));
    QVERIFY(ini.ReadSection("S").isEmpty());
    QVERIFY(!ini.SectionExists("S"));
    // Deleting a key or erasing a section of a missing file is quietly a no-op.
    TIniFile(home.path() + "none.ini").DeleteKey("S", "k");
    TIniFile(home.path() + "none.ini").EraseSection("S");
    // Settings that could never be read back are not written at all.
    TIniFile(home.path() + "none.ini").WriteString(" ", "k", "v");
    TIniFile(home.path() + "none.ini").WriteString("S", "", "v");
    // The check covers all four calls above: none of them created the file.
    QVERIFY(!QFile::exists(home.path() + "none.ini"));
}

void TestIniFile::write_data() {
    QTest::addColumn<QByteArray>("before"); // "<none>" for no file
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("no file") << QByteArray("<none>") << "General"
                             << "Hints"
                             << "True" << QByteArray("[General]\nHints=True\n");
    // An empty file is treated just like a missing one: the section is appended with LF line ends.
    QTest::newRow("empty file") << QByteArray() << "General"
                                << "Hints"
                                << "True" << QByteArray("[General]\nHints=True\n");
    // Section and key match in any case. Only the matched line is rewritten, and it keeps the
    // file's spelling "Hints" while losing its blanks and trailing "; old". The remark, the CRLF
    // ends and the blank line stay byte for byte.
    QTest::newRow("replace keeps every other byte")
        << QByteArray("; mine\r\n[General]\r\n  Hints = False ; old\r\nPlayer=x\r\n\r\n[B]\r\nk=v")
        << "general"
        << "HINTS"
        << "True" << QByteArray("; mine\r\n[General]\r\nHints=True\r\nPlayer=x\r\n\r\n[B]\r\nk=v");
    // The new line goes right after A's last setting. The blank line and the remark above [B] stay
    // with [B].
    QTest::newRow("append after last setting, before blank and remark")
        << QByteArray("[A]\na=1\n\n; about B\n[B]\nb=2\n") << "A"
        << "n"
        << "v" << QByteArray("[A]\na=1\nn=v\n\n; about B\n[B]\nb=2\n");
    // An empty section takes the new line directly under its header.
    QTest::newRow("append to empty section") << QByteArray("[A]\n[B]\n") << "A"
                                             << "n"
                                             << "v" << QByteArray("[A]\nn=v\n[B]\n");
    // A last line with no line end gets one before the new line is appended.
    QTest::newRow("append after unterminated last line") << QByteArray("[A]\na=1") << "A"
                                                         << "n"
                                                         << "v" << QByteArray("[A]\na=1\nn=v\n");
    // A missing section is appended at the end of the file as a blank line, then the header, then
    // the entry. The unterminated line is closed first.
    QTest::newRow("new section after unterminated line")
        << QByteArray("[A]\na=1") << "B"
        << "n"
        << "v" << QByteArray("[A]\na=1\n\n[B]\nn=v\n");
    // The file uses CRLF, so the blank line, the header and the entry all get CRLF too.
    QTest::newRow("new section uses the file's line ends")
        << QByteArray("[A]\r\na=1\r\n") << "B"
        << "n"
        << "v" << QByteArray("[A]\r\na=1\r\n\r\n[B]\r\nn=v\r\n");
    // Only the first k in the first section named A changes. The second k and the k in [a] are
    // left alone.
    QTest::newRow("only the first duplicate is replaced")
        << QByteArray("[A]\nk=1\nk=2\n[a]\nk=3\n") << "A"
        << "K"
        << "9" << QByteArray("[A]\nk=9\nk=2\n[a]\nk=3\n");
    // The UTF-8 byte-order mark at the start survives the rewrite.
    QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF[A]\nk=1\n") << "A"
                                          << "k"
                                          << "2" << QByteArray("\xEF\xBB\xBF[A]\nk=2\n");
    // Writing re-encodes the whole file as UTF-8. The existing 0xE7 becomes C3 A7 (ç), and the new
    // é is written as C3 A9.
    QTest::newRow("windows-1252 file becomes utf-8") << QByteArray("[A]\nn=Fran\xE7"
                                                                   "ais\n")
                                                     << "A"
                                                     << "k" << QStringLiteral("\u00E9")
                                                     << QByteArray("[A]\nn=Fran\xC3\xA7"
                                                                   "ais\nk=\xC3\xA9\n");
    // CR and LF in a value each become a space, and the result is trimmed. "x\n[B]\r\nevil=1"
    // turns into "x [B]  evil=1", with two spaces for the CRLF, so it stays one line of [A].
    QTest::newRow("line break in a value cannot open a section")
        << QByteArray("[A]\n") << "A"
        << "k"
        << "x\n[B]\r\nevil=1" << QByteArray("[A]\nk=x [B]  evil=1\n");
    // The leading "k=1" belongs to no section, so writing k into A appends a new line under [A]
    // and does not replace it.
    QTest::newRow("keys before any section untouched") << QByteArray("k=1\n[A]\n") << "A"
                                                       << "k"
                                                       << "2" << QByteArray("k=1\n[A]\nk=2\n");
    // A key that is blank, holds '=', or opens with '[', ';' or '#' could not be read back as that
    // key, so the file must stay unchanged.
    for (const char* key : {" ", "a=b", "[B", ";k", "#k"})
        QTest::addRow("key '%s' writes nothing", key)
            << QByteArray("[A]\na=1\n") << "A" << key << "v" << QByteArray("[A]\na=1\n");
}

// The same TIniFile object is read after its own write, so the read must see the new content.
void TestIniFile::write() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    TTestHome home;
    if (before != "<none>")
        home.write("t.ini", before);
    TIniFile ini(home.path() + "t.ini");
    ini.WriteString(section, key, value);
    QCOMPARE(home.read("t.ini"), after);
    // A refused write leaves the bytes unchanged, so there is nothing to read back. Otherwise the
    // read returns the value with CR and LF turned to spaces and trimmed, as it was stored.
    if (after != before)
        QCOMPARE(ini.ReadString(section, key, "<def>"),
                 QString(value).replace('\n', ' ').replace('\r', ' ').trimmed());
}

// When "erase" is set the row calls EraseSection(section); otherwise it calls DeleteKey(section,
// "k").
void TestIniFile::deleteAndErase_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("erase"); // else delete key "k"
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("after");
    // In the first section named a, every line whose key is k in any case goes (k=1 and K=2). The
    // k in [B] stays.
    QTest::newRow("delete every line of the key")
        << QByteArray("[A]\nk=1\nj=0\nK=2\n[B]\nk=3\n") << false << "a"
        << QByteArray("[A]\nj=0\n[B]\nk=3\n");
    QTest::newRow("delete missing key")
        << QByteArray("[A]\nj=0\n") << false << "A" << QByteArray("[A]\nj=0\n");
    // Each section named a in any case goes, header and lines, up to the next header. The remark
    // before the first section stays.
    QTest::newRow("erase every occurrence") << QByteArray("; top\n[A]\nk=1\n[B]\nb=1\n[a]\nk=2\n")
                                            << true << "A" << QByteArray("; top\n[B]\nb=1\n");
    QTest::newRow("erase missing section")
        << QByteArray("[B]\n") << true << "A" << QByteArray("[B]\n");
}

void TestIniFile::deleteAndErase() {
    QFETCH(QByteArray, before);
    QFETCH(bool, erase);
    QFETCH(QString, section);
    QFETCH(QByteArray, after);
    TTestHome home;
    home.write("t.ini", before);
    TIniFile ini(home.path() + "t.ini");
    if (erase)
        ini.EraseSection(section);
    else
        ini.DeleteKey(section, "k");
    QCOMPARE(home.read("t.ini"), after);
}

// The file's parent folder does not exist, so no write can land.
void TestIniFile::writeIntoMissingFolderRaises() {
    TTestHome home;
    const QString file = home.path() + "missing/t.ini";
    TIniFile ini(file);
    QVERIFY_THROWS_EXCEPTION(EWriteError, ini.WriteString("A", "k", "v"));
    // QVERIFY_THROWS_EXCEPTION checks only the exception type; this block also checks the message,
    // which carries the full path.
    try {
        ini.WriteBool("A", "k", true);
        QFAIL("the write succeeded");
    } catch (const EWriteError& e) {
        QCOMPARE(e.message(), "Unable to write to " + file);
    }
    // The failed writes left no trace that a later read could see.
    QCOMPARE(ini.ReadString("A", "k", "def"), QStringLiteral("def"));
}

void TestIniFile::unreadableFileIsNotOverwritten() {
    TTestHome home;
    // The folder is opened to everyone so that the unprivileged helper can reach it.
    OpenFolderToAll(home.path(), 0777);
    // chopped(1) drops the trailing slash from the folder handed to the helper.
    const THelperResult r = RunHelper({"unreadable", home.path().chopped(1)});
    // kHelperNoFixture means the helper could not reach the folder, so the case is skipped rather
    // than failed.
    if (r.exitCode == kHelperNoFixture)
        QSKIP("the unprivileged helper cannot reach the temporary folder");
    // The helper must report refusal with the same message an EWriteError carries, and the file
    // must keep its earlier bytes.
    QCOMPARE(r.exitCode, kHelperRefused);
    QCOMPARE(r.output, "Unable to write to " + home.path() + "Lorimel.ini");
    QCOMPARE(home.read("Lorimel.ini"), QByteArray("[General]\nPlayer=Old\n"));
}

// A read of a file left alone keeps its parse for the next read; whatever
// then happens to the file, the next read sees it.
void TestIniFile::changesAfterAKeptReadAreSeen_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    // The window a file must have been left alone for: 50 ms, or the
    // program's own (a tenth of a second where stamps keep fractions).
    QTest::addColumn<int>("settleMs");
    // Each change runs twice: once with a 50 ms window set explicitly, and once with 0, which
    // leaves the program's own window in place.
    for (const int settleMs : {50, 0}) {
        const char* window = settleMs ? "50 ms" : "own window";
        // The expected values follow from the change: the in-place edits write 2, the program
        // writes 3, the replacement file holds 4, and removal gives "def".
        QTest::addRow("rewritten in place, same size, %s", window) << "inPlace" << "2" << settleMs;
        QTest::addRow("rewritten in place, times set back, %s", window)
            << "inPlaceOldTimes" << "2" << settleMs;
        QTest::addRow("written by the program, %s", window) << "written" << "3" << settleMs;
        QTest::addRow("replaced by another file, %s", window) << "renamed" << "4" << settleMs;
        QTest::addRow("removed, %s", window) << "removed" << "def" << settleMs;
    }
}

void TestIniFile::changesAfterAKeptReadAreSeen() {
    QFETCH(QString, change);
    QFETCH(QString, expected);
    QFETCH(int, settleMs);
    TTestHome home;
    const QString file = home.path() + "Lorimel.ini";
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    // The lambda sets the modification time three days back so the file looks long settled. The
    // file must be opened for setFileTime to work.
    const auto oldTimes = [&file, &old] {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    };
    // SetSettledAfter is static, so it changes the window for every TIniFile, not just this one.
    if (settleMs)
        TIniFile::SetSettledAfter(std::chrono::milliseconds(settleMs));
    // The guard sets the window back to two seconds however the slot ends, even on a failed check,
    // so a short window never carries into the next row.
    const auto restore = qScopeGuard([] { TIniFile::SetSettledAfter(std::chrono::seconds(2)); });
    // Waits a little longer than the window, whichever it is.
    const int wait = settleMs ? settleMs + 30 : 150;
    home.write("Lorimel.ini", "[S]\nk=1\n");
    oldTimes();
    // Backdating the file and waiting let the first read count as settled, so its parse is kept.
    QTest::qWait(wait);
    const TIniFile ini(file);
    QCOMPARE(ini.ReadString("S", "k", "def"), QStringLiteral("1"));
    // The second read is served from the kept parse; "1" must come back either way.
    QCOMPARE(ini.ReadString("S", "k", "def"), QStringLiteral("1")); // from the kept parse

    if (change == "inPlace" || change == "inPlaceOldTimes") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite)); // the same file, not a new one
        // In "[S]\nk=1\n" the '1' is at offset 6 ('[' 0, 'S' 1, ']' 2, '\n' 3, 'k' 4, '=' 5).
        // Overwriting it keeps the size at eight bytes.
        QVERIFY(f.seek(6));
        QCOMPARE(f.write("2"), 1);
        f.close();
        // This sets the modification time back to the very value the kept read saw, so the change
        // cannot be told from that stamp alone.
        if (change == "inPlaceOldTimes")
            oldTimes();
    } else if (change == "written") {
        // A second TIniFile writes the file, and the first must notice.
        TIniFile(file).WriteString("S", "k", "3");
    } else if (change == "renamed") {
        home.write("other.ini", "[S]\nk=4\n");
        // The replacement holds eight bytes like the old file, so size alone cannot reveal the
        // swap.
        QVERIFY(::rename(QFile::encodeName(home.path() + "other.ini").constData(),
                         QFile::encodeName(file).constData()) == 0);
    } else {
        QVERIFY(QFile::remove(file));
    }
    // At once, while the change is recent; and once it has settled too, when
    // only the file's stamp can tell.
    QCOMPARE(ini.ReadString("S", "k", "def"), expected);
    // After another wait the change has settled, and the result must still hold.
    QTest::qWait(wait);
    QCOMPARE(ini.ReadString("S", "k", "def"), expected);
    // A fresh TIniFile finds section S empty exactly when the file was removed.
    QCOMPARE(TIniFile(file).ReadSectionValues("S").isEmpty(), expected == "def");
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "test_inifile.moc"
