// The output names of a ripping run: pattern expansion, the output list with
// its folders, and tag values from the network that try to leave the
// destination, add folder levels or exceed the file systems' name length.
#include "cddb/cddbparse.h"
#include "ripper/outputnames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The usual file pattern, one with the artist, and a folder pattern that puts artist and album in
// a single level.
const QString FilePattern = QStringLiteral("[TrackNumber]. [TrackTitle]");
const QString FilePatternArtist = QStringLiteral("[TrackNumber]. [CdArtist] - [TrackTitle]");
const QString FolderPattern = QStringLiteral("[CdArtist] - [CdTitle]");

// Six KEY=value lines: artist and album default to empty, while genre and year are fixed at Rock
// and 1999.
QStringList Values(const QString& number, const QString& title, const QString& artist = {},
                   const QString& album = {}) {
    return {QStringLiteral("TRACKNUMBER=") + number, QStringLiteral("CDARTIST=") + artist,
            QStringLiteral("CDTITLE=") + album,      QStringLiteral("CDGENRE=Rock"),
            QStringLiteral("CDYEAR=1999"),           QStringLiteral("TRACKTITLE=") + title};
}

// Every value of a track set to the same text.
QStringList AllValues(const QString& value) {
    // Number, title, artist and album all take the value; genre and year stay fixed.
    return Values(value, value, value, value);
}

// Each "😀" adds two UTF-16 units and four UTF-8 bytes, and each "é" adds two bytes.
QString Repeat(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

class TestOutputNames : public QObject {
    Q_OBJECT
private slots:
    void expand_data();
    void expand();
    void outputList_data();
    void outputList();
    void hostileValuesStayInside_data();
    void hostileValuesStayInside();
    void hostileCddbEntryStaysInside();
    void longNamesAreCutToWholeCharacters_data();
    void longNamesAreCutToWholeCharacters();
    void insideFolder_data();
    void insideFolder();
    void outputBase_data();
    void outputBase();
    void existingFilesGetFreeNames_data();
    void existingFilesGetFreeNames();
    void homeInDestination();

private:
    QTemporaryDir m_dir;
};

// Each row gives a pattern, the track's values and what ExpandPattern returns. Here no
// placeholders are filled in, and a leading dot is kept, as in ".._.._x".
void TestOutputNames::expand_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    const QStringList none;
    // Missing values expand to nothing and leave the pattern's own text.
    QTest::newRow("no values: file") << FilePattern << none << ". ";
    QTest::newRow("no values: folder") << FolderPattern << none << " - ";
    QTest::newRow("number not padded") << FilePattern << Values("5", "Blue") << "5. Blue";
    // A value of exactly "0" counts as missing, for the number and for the title, while "0 0" is
    // kept.
    QTest::newRow("number 0 left out") << FilePattern << Values("0", "Blue") << ". Blue";
    QTest::newRow("title 0 left out")
        << FilePatternArtist << Values("3", "0", "Ann") << "3. Ann - ";
    QTest::newRow("0 inside a value stays") << FilePattern << Values("10", "0 0") << "10. 0 0";
    // Token names match in any case, and so do the keys stored in the values.
    QTest::newRow("names in any case")
        << "[tracknumber]-[TRACKTITLE]-[cDaRtIsT]" << Values("7", "T", "A") << "7-T-A";
    QTest::newRow("stored names in any case")
        << "[TrackTitle]" << QStringList{"tracktitle=low"} << "low";
    // The first line for a key wins, and a value is split at its first '=' only.
    QTest::newRow("first line wins")
        << "[TrackTitle]" << QStringList{"TRACKTITLE=one", "TRACKTITLE=two"} << "one";
    QTest::newRow("value holding =") << "[TrackTitle]" << QStringList{"TRACKTITLE=a=b"} << "a=b";
    QTest::newRow("genre and year") << "[CdGenre] [CdYear]" << Values("1", "x") << "Rock 1999";
    // Unknown and empty tokens expand to nothing, and an unclosed one reads to the end of the
    // pattern, so "a [TrackTitle" gives "a x".
    QTest::newRow("unknown token gives nothing") << "a[Composer]b" << Values("1", "x") << "ab";
    QTest::newRow("unclosed token takes the rest") << "a [TrackTitle" << Values("1", "x") << "a x";
    QTest::newRow("empty token") << "a[]b" << Values("1", "x") << "ab";
    // Apostrophes, accents, ampersands and repeated or trailing spaces pass through unchanged.
    QTest::newRow("ordinary characters kept")
        << FilePatternArtist << Values("2", "L'été  d'Ève ", "Åsa & Sœur", "x")
        << "2. Åsa & Sœur - L'été  d'Ève ";
    // A slash inside a value becomes an underscore, so a value cannot add a folder level.
    QTest::newRow("slash in a value")
        << FolderPattern << Values("1", "x", "AC/DC", "Back/In") << "AC_DC - Back_In";
    // "../../x" keeps its dots but loses its slashes. A value of exactly "." or ".." becomes as
    // many underscores, while "..." stays as it is.
    QTest::newRow("climbing value") << "[TrackTitle]" << Values("1", "../../x") << ".._.._x";
    QTest::newRow("dot dot value") << "[TrackTitle]" << Values("1", "..") << "__";
    QTest::newRow("dot value") << "[TrackTitle]" << Values("1", ".") << "_";
    QTest::newRow("three dots are a name") << "[TrackTitle]" << Values("1", "...") << "...";
    // Each control character, DEL and the one given as UTF-8 bytes included, becomes a single
    // underscore: a _ b _ c _ d _ e _ f.
    QTest::newRow("control characters") << "[TrackTitle]"
                                        << Values("1", QString::fromUtf8("a\tb\nc\rd\x7f"
                                                                         "e\xc2\x85"
                                                                         "f"))
                                        << "a_b_c_d_e_f";
    QTest::newRow("NUL") << "[TrackTitle]" << Values("1", QString(QChar(0)) + "x") << "_x";
    // Slashes written in the pattern itself are kept as folder separators.
    QTest::newRow("the pattern's own slash stays")
        << "[CdArtist]/[CdTitle]" << Values("1", "x", "A", "B") << "A/B";
    // A compilation's track: the file pattern's artist is the track's own.
    const QStringList guest = Values("2", "Two", "Guest", "Best") << "ALBUMARTIST=Band";
    // [CdArtist] gives the track's own artist and [AlbumArtist] the album artist; with no
    // ALBUMARTIST line, [AlbumArtist] falls back to CDARTIST.
    QTest::newRow("track artist of a compilation")
        << FilePatternArtist << guest << "2. Guest - Two";
    QTest::newRow("album artist of a compilation") << "[albumartist]" << guest << "Band";
    QTest::newRow("album artist without one: the artist")
        << "[AlbumArtist]" << Values("1", "x", "Ann") << "Ann";
    QTest::newRow("album artist made safe")
        << "[AlbumArtist]" << (Values("1", "x", "Ann") << "ALBUMARTIST=AC/DC") << "AC_DC";
}

void TestOutputNames::expand() {
    QFETCH(QString, pattern);
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    QCOMPARE(ExpandPattern(pattern, values), expected);
}

void TestOutputNames::outputList_data() {
    // The folder patterns, file pattern, format, destination (relative to
    // a fresh folder; "." is the folder itself) and the tracks (checked,
    // values); the expected lines, relative to the same folder, "-" for a
    // track not selected.
    QTest::addColumn<QString>("folderPattern");
    QTest::addColumn<QString>("filePattern");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QList<bool>>("checked");
    QTest::addColumn<QList<QStringList>>("values");
    QTest::addColumn<QStringList>("expected");

    // Track 5, "Blue", on "Best", used by most rows.
    const QStringList blue = Values("5", "Blue", "Ann", "Best");
    // The format is appended as written, so "Mp3" gives ".Mp3".
    QTest::newRow("the usual case") << FolderPattern << FilePattern << "Mp3"
                                    << "Rip" << QList<bool>{true} << QList<QStringList>{blue}
                                    << QStringList{"Rip/Ann - Best/5. Blue.Mp3"};
    QTest::newRow("artist in the file name")
        << FolderPattern << FilePatternArtist << "Ogg"
        << "Rip" << QList<bool>{true} << QList<QStringList>{blue}
        << QStringList{"Rip/Ann - Best/5. Ann - Blue.Ogg"};
    // Unchecked tracks keep their place in the list as the unchecked mark.
    QTest::newRow("unchecked tracks")
        << FolderPattern << FilePattern << "Wav"
        << "Rip" << QList<bool>{false, true, false}
        << QList<QStringList>{Values("1", "One", "X", "Y"), Values("2", "Two", "Ann", "Best"),
                              Values("3", "Three", "Z", "W")}
        << QStringList{"-", "Rip/Ann - Best/2. Two.Wav", "-"};
    // A compilation: one folder for the album, the artists in the names.
    QTest::newRow("compilation")
        << FolderPattern << FilePatternArtist << "Ogg"
        << "Rip" << QList<bool>{true, true}
        << QList<QStringList>{Values("1", "One", "Band", "Best") << "ALBUMARTIST=Band",
                              Values("2", "Two", "Guest", "Best") << "ALBUMARTIST=Band"}
        << QStringList{"Rip/Band - Best/1. Band - One.Ogg", "Rip/Band - Best/2. Guest - Two.Ogg"};
    // In folder patterns [CdArtist] takes the album artist, so the tracks of a compilation share
    // one folder while the file names keep each track's artist.
    QTest::newRow("compilation, artist folders")
        << "[CdArtist]/[CdTitle]"
        << "[CdArtist] - [TrackTitle]"
        << "Mp3"
        << "Rip" << QList<bool>{true, true}
        << QList<QStringList>{Values("1", "One", "Ann", "Hits") << "ALBUMARTIST=Various",
                              Values("2", "Two", "Bob", "Hits") << "ALBUMARTIST=Various"}
        << QStringList{"Rip/Various/Hits/Ann - One.Mp3", "Rip/Various/Hits/Bob - Two.Mp3"};
    QTest::newRow("nothing checked") << FolderPattern << FilePattern << "Mp3"
                                     << "Rip" << QList<bool>{false, false}
                                     << QList<QStringList>{blue, blue} << QStringList{"-", "-"};
    // With no values, artist, album and title take the Italian placeholders, and the name ".
    // Traccia" has its leading dot turned into "_".
    QTest::newRow("no values") << FolderPattern << FilePattern << "Mp3"
                               << "Rip" << QList<bool>{true} << QList<QStringList>{QStringList()}
                               << QStringList{
                                      "Rip/Artista sconosciuto - Album sconosciuto/_ Traccia.Mp3"};
    // One file per track: a name an earlier track of the run already has is
    // numbered, instead of every track overwriting the one before. Empty
    // values take the placeholders, and no name starts with a dot.
    QTest::newRow("tracks without values")
        << FolderPattern << FilePattern << "Mp3"
        << "Rip" << QList<bool>{true, false, true, true} << QList<QStringList>{{}, {}, {}, {}}
        << QStringList{"Rip/Artista sconosciuto - Album sconosciuto/_ Traccia.Mp3", "-",
                       "Rip/Artista sconosciuto - Album sconosciuto/_ Traccia (2).Mp3",
                       "Rip/Artista sconosciuto - Album sconosciuto/_ Traccia (3).Mp3"};
    // With no folder pattern the file sits in the destination, and with no format it is a ".Wav";
    // the second "Intro" becomes "Intro (2)".
    QTest::newRow("the same title twice, no format")
        << ""
        << "[TrackTitle]"
        << ""
        << "Rip" << QList<bool>{true, true}
        << QList<QStringList>{Values("1", "Intro"), Values("2", "Intro")}
        << QStringList{"Rip/Intro.Wav", "Rip/Intro (2).Wav"};
    // Number 0 is dropped as missing, so the name would start with ". " and gets "_" instead;
    // artist and album are empty, hence the placeholders.
    QTest::newRow("number 0") << FolderPattern << FilePattern << "Mp3"
                              << "Rip" << QList<bool>{true}
                              << QList<QStringList>{Values("0", "Blue")}
                              << QStringList{
                                     "Rip/Artista sconosciuto - Album sconosciuto/_ Blue.Mp3"};
    // No format makes the WAV alone, and says so.
    QTest::newRow("empty format is a WAV") << FolderPattern << FilePattern << ""
                                           << "Rip" << QList<bool>{true} << QList<QStringList>{blue}
                                           << QStringList{"Rip/Ann - Best/5. Blue.Wav"};
    // A trailing slash is not doubled.
    QTest::newRow("destination with a trailing slash")
        << FolderPattern << FilePattern << "Mp3"
        << "Rip/" << QList<bool>{true} << QList<QStringList>{blue}
        << QStringList{"Rip/Ann - Best/5. Blue.Mp3"};
    // Dots in the destination, the album and the title stay when they do not lead a name, and the
    // format still follows "a.b".
    QTest::newRow("dotted destination and folder")
        << "[CdTitle]" << FilePattern << "Mp3"
        << "My.Rips" << QList<bool>{true} << QList<QStringList>{Values("1", "a.b", "A", "Vol. 2")}
        << QStringList{"My.Rips/Vol. 2/1. a.b.Mp3"};
    // The pattern's slash makes two levels, the artist and "1999 Best".
    QTest::newRow("folder levels from the pattern")
        << "[CdArtist]/[CdYear] [CdTitle]" << FilePattern << "Mp3"
        << "Rip" << QList<bool>{true} << QList<QStringList>{blue}
        << QStringList{"Rip/Ann/1999 Best/5. Blue.Mp3"};
    QTest::newRow("empty artist level takes its placeholder")
        << "[CdArtist]/[CdTitle]" << FilePattern << "Mp3"
        << "Rip" << QList<bool>{true} << QList<QStringList>{Values("5", "Blue", "", "Best")}
        << QStringList{"Rip/Artista sconosciuto/Best/5. Blue.Mp3"};
    // "[Nothing]" expands to an empty level, which is dropped, whereas an empty artist level takes
    // its placeholder.
    QTest::newRow("empty folder level dropped")
        << "[Nothing]/[CdTitle]" << FilePattern << "Mp3"
        << "Rip" << QList<bool>{true} << QList<QStringList>{Values("5", "Blue", "", "Best")}
        << QStringList{"Rip/Best/5. Blue.Mp3"};
    QTest::newRow("no folder pattern")
        << "" << FilePattern << "Mp3"
        << "Rip" << QList<bool>{true} << QList<QStringList>{blue} << QStringList{"Rip/5. Blue.Mp3"};
    // A pattern of "." gives the name ".", which becomes "_" both as folder level and as file.
    QTest::newRow("a dot pattern with no format is no folder")
        << "."
        << "."
        << ""
        << "Rip" << QList<bool>{true} << QList<QStringList>{blue} << QStringList{"Rip/_/_.Wav"};
    // The user's own "../.." keeps its slash as a level separator, but each ".." becomes "__".
    QTest::newRow("climbing pattern of the user's own")
        << "../.." << FilePattern << "Mp3"
        << "Rip" << QList<bool>{true} << QList<QStringList>{blue}
        << QStringList{"Rip/__/__/5. Blue.Mp3"};
}

void TestOutputNames::outputList() {
    QFETCH(QString, folderPattern);
    QFETCH(QString, filePattern);
    QFETCH(QString, format);
    QFETCH(QString, destination);
    QFETCH(QList<bool>, checked);
    QFETCH(QList<QStringList>, values);
    QFETCH(QStringList, expected);

    // A fresh folder per row, so the emptiness check below sees only what building the list made.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString base = root.path() + QLatin1Char('/');
    QList<TOutputTrack> tracks;
    // checked and values are paired by index and must have the same length.
    for (qsizetype i = 0; i < checked.size(); ++i)
        tracks.append({checked.at(i), values.at(i)});
    // Destination, folder pattern, file pattern and format, in that order.
    const TOutputNaming naming{base + destination, folderPattern, filePattern, format};
    const QStringList list = BuildOutputList(naming, tracks);

    QStringList relative;
    for (const QString& line : list) {
        // The mark is compared as text; every other line must be an absolute path below the fresh
        // folder.
        if (line == QLatin1String(NotSelectedLine)) {
            relative << QStringLiteral("-");
            continue;
        }
        QVERIFY2(line.startsWith(base), qPrintable(line));
        relative << line.mid(base.size());
    }
    QCOMPARE(relative, expected);
    // Nothing is made before the run is confirmed.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

// One hostile value fills number, title, artist and album, and the expected path is relative to
// the destination.
void TestOutputNames::hostileValuesStayInside_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("folderPattern");
    QTest::addColumn<QString>("filePattern");
    QTest::addColumn<QString>("expected"); // relative to the destination; empty: not checked
    // Within a path, each name that starts with a dot has that dot replaced, so ".._.._x" becomes
    // "_._.._x" as folder and as file.
    QTest::newRow("climb out") << "../../x"
                               << "[CdArtist]"
                               << "[TrackTitle]"
                               << "_._.._x/_._.._x.Mp3";
    // In the file name the number comes first, so only its leading dot changes: "_._.._x.
    // .._.._x".
    QTest::newRow("climb out through both")
        << "../../x" << FolderPattern << FilePattern << "_._.._x - .._.._x/_._.._x. .._.._x.Mp3";
    QTest::newRow("folder level") << "AC/DC" << FolderPattern << FilePattern
                                  << "AC_DC - AC_DC/AC_DC. AC_DC.Mp3";
    QTest::newRow("dot dot alone") << ".."
                                   << "[CdArtist]"
                                   << "[TrackTitle]"
                                   << "__/__.Mp3";
    QTest::newRow("dot alone") << "."
                               << "[CdArtist]"
                               << "[TrackTitle]"
                               << "_/_.Mp3";
    // "../" becomes ".._", and then "_._".
    QTest::newRow("dot dot and a slash") << "../"
                                         << "[CdArtist]"
                                         << "[TrackTitle]"
                                         << "_._/_._.Mp3";
    // An absolute value loses its slashes and stays inside.
    QTest::newRow("absolute") << "/etc/passwd"
                              << "[CdArtist]"
                              << "[TrackTitle]"
                              << "_etc_passwd/_etc_passwd.Mp3";
    QTest::newRow("slashes only") << "//"
                                  << "[CdArtist]"
                                  << "[TrackTitle]"
                                  << "__/__.Mp3";
    // Each of LF, CR and LF gives one underscore.
    QTest::newRow("line breaks") << "a\nb\r\n"
                                 << "[CdArtist]"
                                 << "[TrackTitle]"
                                 << "a_b__/a_b__.Mp3";
    QTest::newRow("NUL") << QString(QChar(0)) << "[CdArtist]"
                         << "[TrackTitle]"
                         << "_/_.Mp3";
    // The pattern's own slash makes three parts, and the value becomes "__" in each.
    QTest::newRow("under the user's own slash") << ".."
                                                << "[CdArtist]/[CdTitle]"
                                                << "[TrackTitle]"
                                                << "__/__/__.Mp3";
    // The long rows have no expected path; they are checked only for staying inside, for the level
    // count and for name length.
    QTest::newRow("long latin") << Repeat("a", 600) << FolderPattern << FilePatternArtist << "";
    QTest::newRow("long two-byte") << Repeat("é", 300) << FolderPattern << FilePattern << "";
    QTest::newRow("long four-byte") << Repeat("😀", 300) << FolderPattern << FilePattern << "";
    QTest::newRow("long climbing") << Repeat("../", 200) << FolderPattern << FilePattern << "";
}

void TestOutputNames::hostileValuesStayInside() {
    QFETCH(QString, value);
    QFETCH(QString, folderPattern);
    QFETCH(QString, filePattern);
    QFETCH(QString, expected);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The destination is not created, since the list must be built without it.
    const QString destination = root.path() + QStringLiteral("/dest");
    const TOutputNaming naming{destination, folderPattern, filePattern, QStringLiteral("Mp3")};
    const QStringList list = BuildOutputList(naming, {{true, AllValues(value)}});
    QCOMPARE(list.size(), 1);
    const QString path = list.first();
    QVERIFY2(IsInsideFolder(path, destination), qPrintable(path));
    QVERIFY(path.startsWith(destination + QLatin1Char('/')));
    if (!expected.isEmpty())
        QCOMPARE(path.mid(destination.size() + 1), expected);
    // The folder levels are the patterns' own; every name fits.
    const QStringList parts = path.mid(destination.size() + 1).split(QLatin1Char('/'));
    // One part per folder level the pattern makes, plus the file. FolderPattern has no slash, so
    // there are two parts; "[CdArtist]/[CdTitle]" gives three.
    QCOMPARE(parts.size(), folderPattern.count(QLatin1Char('/')) + 2);
    for (const QString& part : parts) {
        QVERIFY(part != QLatin1String(".") && part != QLatin1String(".."));
        // No part exceeds MaxNameBytes in UTF-8, the four-byte emoji rows included.
        QVERIFY2(part.toUtf8().size() <= MaxNameBytes, qPrintable(part));
        for (QChar c : part)
            QVERIFY(c.category() != QChar::Other_Control);
    }
    // Nothing was created; once the folders are made, the worker's files
    // can be written where the list says.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    // Only now are the folders made, as the run does after confirmation.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // The worker's files beside the listed one, named from OutputBase with each extension, must
    // all open, so the cut base leaves room for any of these extensions.
    for (const char* extension : {".wav", ".mp3", ".ogg", ".tag"}) {
        QFile file(OutputBase(path) + QLatin1String(extension));
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    }
    QFile listed(path);
    QVERIFY2(listed.open(QIODevice::WriteOnly), qPrintable(listed.errorString()));
}

// A disc entry as a hostile server would send it, read by the CDDB parser,
// turned into track values as the ripper window does, and named.
void TestOutputNames::hostileCddbEntryStaysInside() {
    // A full read response, from the status line to the closing dot, with CR LF line ends.
    const QByteArray answer = "210 rock 0a0b0c03 CD database entry follows\r\n"
                              "# xmcd\r\n"
                              "DISCID=0a0b0c03\r\n"
                              "DTITLE=AC/DC / ../../../tmp/evil\r\n"
                              "DYEAR=..\r\n"
                              "DGENRE=/\r\n"
                              "TTITLE0=../../x\r\n"
                              "TTITLE1=Line\\nbreak\\tand tab\r\n"
                              "TTITLE2=.\r\n"
                              "EXTD=\r\nEXTT0=\r\nEXTT1=\r\nEXTT2=\r\nPLAYORDER=\r\n"
                              ".\r\n";
    TCddbState state;
    const TCddbEvents events;
    for (const QString& line : SplitResponseLines(answer))
        ParseRead(state, events, line);
    // The lines are fed one at a time, and then the collected entry is parsed.
    ParseCurrentEntry(state, events);
    // DTITLE is split into artist and title at " / ", so the artist keeps its own slash.
    QCOMPARE(state.Info.Artist, QStringLiteral("AC/DC"));
    // The parser turns the \n escape into CR LF and the \t escape into a tab.
    QCOMPARE(state.Info.TrackTitles[1], QStringLiteral("Line\r\nbreak\tand tab"));

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString destination = root.path() + QStringLiteral("/Rip");
    QList<TOutputTrack> tracks;
    // Values are built the way the ripper window builds them, one track per title.
    for (int i = 0; i < 3; ++i) {
        const TCDInfo& info = state.Info;
        tracks.append(
            {true,
             {QStringLiteral("TRACKNUMBER=%1").arg(i + 1),
              QStringLiteral("CDARTIST=") + info.Artist, QStringLiteral("CDTITLE=") + info.Title,
              QStringLiteral("CDGENRE=") + info.Genre, QStringLiteral("CDYEAR=") + info.Year,
              QStringLiteral("TRACKTITLE=") + info.TrackTitles[std::size_t(i)]}});
    }
    // Year and genre are added to the folder level, so their values land in the folder name.
    const QStringList list =
        BuildOutputList({destination, FolderPattern + QStringLiteral(" [CdYear] [CdGenre]"),
                         FilePattern, QStringLiteral("Mp3")},
                        tracks);
    // The title's slashes, the year ".." and the genre "/" all become underscores within one
    // folder name.
    const QString folder = destination + QStringLiteral("/AC_DC - .._.._.._tmp_evil __ _/");
    // CR LF gives two underscores and the tab one, and the title "." becomes "_".
    QCOMPARE(list, (QStringList{folder + QStringLiteral("1. .._.._x.Mp3"),
                                folder + QStringLiteral("2. Line__break_and tab.Mp3"),
                                folder + QStringLiteral("3. _.Mp3")}));
    // Nothing is made before the run is confirmed.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

void TestOutputNames::longNamesAreCutToWholeCharacters_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expectedName");
    // 251 bytes of base leave room for ".wav" and the others.
    QTest::newRow("ascii") << Repeat("a", 300) << "Mp3" << Repeat("a", 251) + ".Mp3";
    QTest::newRow("ascii, no format") << Repeat("a", 300) << "" << Repeat("a", 251) + ".Wav";
    QTest::newRow("ascii that fits") << Repeat("a", 251) << "Ogg" << Repeat("a", 251) + ".Ogg";
    // "é" is two bytes, so 125 of them fill 250 bytes and a 126th would make 252.
    QTest::newRow("two-byte") << Repeat("é", 200) << "Mp3" << Repeat("é", 125) + ".Mp3";
    // 62 emoji take 248 bytes, and a 63rd would make 252.
    QTest::newRow("four-byte") << Repeat("😀", 100) << "Mp3" << Repeat("😀", 62) + ".Mp3";
    // A letter with a combining accent (3 bytes) is not split from it.
    QTest::newRow("combining") << Repeat(QStringLiteral("e\u0301"), 100) << "Mp3"
                               << Repeat(QStringLiteral("e\u0301"), 83) + ".Mp3";
    // Cut, and not hidden.
    QTest::newRow("dots cut down to dots") << Repeat(".", 300) << ""
                                           << "_" + Repeat(".", 250) + ".Wav";
}

void TestOutputNames::longNamesAreCutToWholeCharacters() {
    QFETCH(QString, title);
    QFETCH(QString, format);
    QFETCH(QString, expectedName);
    const TOutputNaming naming{QStringLiteral("/rip"), QString(), QStringLiteral("[TrackTitle]"),
                               format};
    // An empty folder pattern puts the file straight in "/rip".
    const QString path = OutputPath(naming, Values("1", title));
    QCOMPARE(path, QStringLiteral("/rip/") + expectedName);
    // Even the longest base leaves room for ".wav".
    QVERIFY(QFileInfo(OutputBase(path) + ".wav").fileName().toUtf8().size() <= MaxNameBytes);
    // A folder name has the full length.
    QCOMPARE(SafeNamePart(Repeat("a", 300)), Repeat("a", 255));
    QCOMPARE(SafeNamePart(Repeat("é", 200)).toUtf8().size(), 254);
}

// Paths are judged after "." and ".." are resolved: "/d/a/../../e" is "/e", outside, and
// "/d/a/../b" is "/d/b", inside.
void TestOutputNames::insideFolder_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("inside");
    QTest::newRow("child") << "/d/x"
                           << "/d" << true;
    QTest::newRow("trailing slash") << "/d/x"
                                    << "/d/" << true;
    QTest::newRow("deep") << "/d/a/b/c"
                          << "/d" << true;
    // The folder itself, with or without a trailing "/.", does not count as inside.
    QTest::newRow("the folder itself") << "/d"
                                       << "/d" << false;
    QTest::newRow("the folder with a dot") << "/d/."
                                           << "/d" << false;
    QTest::newRow("climbs out") << "/d/a/../../e"
                                << "/d" << false;
    QTest::newRow("climbs back in") << "/d/a/../b"
                                    << "/d" << true;
    // "/dx" shares the text "/d" but not the path component.
    QTest::newRow("same prefix") << "/dx/y"
                                 << "/d" << false;
    // Every absolute path is inside "/".
    QTest::newRow("root") << "/x"
                          << "/" << true;
    QTest::newRow("relative folder") << "rip/x"
                                     << "rip" << true;
    QTest::newRow("relative out") << "rip/../x"
                                  << "rip" << false;
    // An empty folder accepts relative paths that stay down and rejects climbing or absolute ones.
    QTest::newRow("empty folder, relative") << "x/y"
                                            << "" << true;
    QTest::newRow("empty folder, climbing") << "../y"
                                            << "" << false;
    QTest::newRow("empty folder, absolute") << "/y"
                                            << "" << false;
}

void TestOutputNames::insideFolder() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(bool, inside);
    QCOMPARE(IsInsideFolder(path, folder), inside);
}

// OutputBase drops the extension only when its dot follows the last slash, and it also drops a
// bare trailing dot.
void TestOutputNames::outputBase_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("base");
    QTest::newRow("format") << "/rip/A - B/5. Blue.Mp3"
                            << "/rip/A - B/5. Blue";
    QTest::newRow("renamed") << "/x/My song.MP3"
                             << "/x/My song";
    QTest::newRow("empty format") << "/rip/A/5. Blue."
                                  << "/rip/A/5. Blue";
    QTest::newRow("dotted folder, no extension") << "/x/my.dir/song"
                                                 << "/x/my.dir/song";
    QTest::newRow("dotted folder") << "/x/my.dir/song.mp3"
                                   << "/x/my.dir/song";
}

void TestOutputNames::outputBase() {
    QFETCH(QString, line);
    QFETCH(QString, base);
    QCOMPARE(OutputBase(line), base);
}

// QTEST_GUILESS_MAIN runs these functions under a QCoreApplication, since none of them needs
// widgets.
QTEST_GUILESS_MAIN(TestOutputNames)
#include "test_outputnames.moc"

void TestOutputNames::existingFilesGetFreeNames_data() {
    // Each row gives the format, whether the WAV is kept, one title per track and the files
    // already in the folder. It then gives the expected lines and, per line, the name that line
    // moved away from, or "" when none.
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("keepWav");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("onDisk"); // files there before the run
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("existing"); // the names avoided, per line
    // The file on disk has a lowercase ".mp3" yet still blocks "1. Blue.Mp3", so the line takes "
    // (2)" and records the name it avoided.
    QTest::newRow("an earlier rip's file")
        << "Mp3" << false << QStringList{"Blue"} << QStringList{"1. Blue.mp3"}
        << QStringList{"1. Blue (2).Mp3"} << QStringList{"1. Blue.Mp3"};
    // The WAV of an MP3 run is never written under its name when it is
    // not kept: a file of that name is not in the way.
    QTest::newRow("a WAV the run does not keep")
        << "Mp3" << false << QStringList{"Blue"} << QStringList{"1. Blue.wav"}
        << QStringList{"1. Blue.Mp3"} << QStringList{""};
    // When the WAV is kept, an existing WAV of that name is in the way too.
    QTest::newRow("a WAV the run keeps")
        << "Ogg" << true << QStringList{"Blue"} << QStringList{"1. Blue.wav"}
        << QStringList{"1. Blue (2).Ogg"} << QStringList{"1. Blue.Ogg"};
    // " (2)" is taken as well, so the line moves on to " (3)".
    QTest::newRow("the free name taken too")
        << "Wav" << true << QStringList{"Blue"} << QStringList{"1. Blue.wav", "1. Blue (2).wav"}
        << QStringList{"1. Blue (3).Wav"} << QStringList{"1. Blue.Wav"};
    // A name another line has is numbered, but is no file to replace.
    QTest::newRow("two tracks, one name on the disk")
        << "Wav" << true << QStringList{"Blue", "Blue"} << QStringList{"1. Blue.wav"}
        << QStringList{"1. Blue (2).Wav", "1. Blue (3).Wav"} << QStringList{"1. Blue.Wav", ""};
    // The number goes in after the name is cut: every file still fits.
    QTest::newRow("two long titles")
        << "Ogg" << true << QStringList{Repeat("a", 300), Repeat("a", 300)} << QStringList{}
        << QStringList{"1. " + Repeat("a", 248) + ".Ogg", "1. " + Repeat("a", 244) + " (2).Ogg"}
        << QStringList{"", ""};
}

void TestOutputNames::existingFilesGetFreeNames() {
    QFETCH(QString, format);
    QFETCH(bool, keepWav);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, onDisk);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, existing);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Ends in a slash, so cutting its length leaves bare file names.
    const QString folder = root.path() + QLatin1Char('/');
    // Empty files, since only their names matter.
    for (const QString& file : onDisk) {
        QFile f(folder + file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QList<TOutputTrack> tracks;
    // Every track is number 1, so equal titles give equal names.
    for (const QString& title : titles)
        tracks.append({true, Values("1", title)});
    const TOutputPlan plan =
        BuildOutputPlan({root.path(), QString(), FilePattern, format, keepWav}, tracks);
    QStringList names;
    for (const QString& line : plan.Lines) {
        names << line.mid(folder.size());
        // Every file a line implies fits MaxNameBytes, and none of them exists yet.
        for (const QString& file : LineFiles(line, format, keepWav))
            QVERIFY2(QFileInfo(file).fileName().toUtf8().size() <= MaxNameBytes, qPrintable(file));
        QVERIFY(!LineFilesExist(line, format, keepWav));
    }
    QCOMPARE(names, expected);
    QStringList avoided;
    for (const QString& name : plan.Existing)
        avoided << (name.isEmpty() ? QString() : name.mid(folder.size()));
    QCOMPARE(avoided, existing);
}

// Only a leading "~", alone or followed by "/", becomes the home path; a "~" elsewhere, or
// followed by a name, is left as it is.
void TestOutputNames::homeInDestination() {
    QCOMPARE(ExpandDestination("~"), QDir::homePath());
    QCOMPARE(ExpandDestination("~/Music"), QDir::homePath() + "/Music");
    QCOMPARE(ExpandDestination("/srv/~x"), QStringLiteral("/srv/~x"));
    QCOMPARE(ExpandDestination("~other"), QStringLiteral("~other"));
}
