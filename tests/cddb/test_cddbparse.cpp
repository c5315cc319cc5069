// The disc id, the request texts and the parsers, line by line, without a
// network.
#include "cddb/cddbparse.h"

#include <QtTest>

// Registers std::vector<int> with the Qt meta-type system so that QTest::addColumn and QFETCH can
// carry the track-start vectors used by the disc id rows.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Builds a table of contents from track start offsets and a lead-out offset, all counted in
// frames, so that each row can describe a disc in a single expression.
TCddbToc Toc(std::vector<int> starts, int leadOut) {
    TCddbToc toc;
    toc.TrackStarts = std::move(starts);
    toc.LeadOut = leadOut;
    return toc;
}

// Converts minutes, seconds and frames to a frame count at 75 frames per second (4500 per minute).
// For example, Msf(0, 2, 0) is 150 and Msf(3, 20, 0) is 15000.
int Msf(int m, int s, int f) {
    return m * 4500 + s * 75 + f;
}

// A state fed line by line, with the status texts it sent.
struct TFeed {
    // One state is shared by every Query and Read call on the feed, so a second call continues
    // from whatever the first one left behind.
    TCddbState state;
    // Collects every OnStatusMessage text in the order the parser sent it; tests compare either
    // the whole list or single members.
    QStringList statuses;
    // The index the OnMatch handler writes back. 0 takes the first match and -1 takes none.
    int choice = 0;
    // Set by the OnMatch handler, so a test can prove the parser asked for a choice even when only
    // one exact match arrived.
    bool matchCalled = false;
    // The lambdas capture this, so the events are only valid while the feed lives. The match
    // handler also checks that the parser offers 0 as the preselected index before it overwrites
    // it with choice.
    TCddbEvents Events() {
        TCddbEvents events;
        events.OnStatusMessage = [this](const QString& s) { statuses << s; };
        events.OnMatch = [this](const TMatchArray&, int& rightOne) {
            matchCalled = true;
            QCOMPARE(rightOne, 0);
            rightOne = choice;
        };
        return events;
    }
    // Passes every line through ParseQuery against the same state and events, in order, the way a
    // response arrives line by line.
    void Query(const QStringList& lines) {
        const TCddbEvents events = Events();
        for (const QString& l : lines)
            ParseQuery(state, events, l);
    }
    // Feeds the lines through ParseRead, then calls ParseCurrentEntry once at the end, so the info
    // fields are filled from all entry lines collected so far, not only from this call's lines.
    void Read(const QStringList& lines) {
        const TCddbEvents events = Events();
        for (const QString& l : lines)
            ParseRead(state, events, l);
        ParseCurrentEntry(state, events);
    }
};

} // namespace

// Each slot with the _data suffix supplies the rows that QtTest runs through the slot of the same
// name without the suffix.
class TestCddbParse : public QObject {
    Q_OBJECT
private slots:
    void discId_data();
    void discId();
    void urlEncode_data();
    void urlEncode();
    void splitResponseLines_data();
    void splitResponseLines();
    void unescape();
    void helloUserHost_data();
    void helloUserHost();
    void queryLines_data();
    void queryLines();
    void matchChoice_data();
    void matchChoice();
    void replyCodes_data();
    void replyCodes();
    void matchCap();
    void entry_data();
    void entry();
    void entryCapAndFiltering();
    void readFailuresKeepEntry();
};

// Worked example for the first row: the start at 150 frames is 2 s (digit sum 2), and the lead-out
// at 15000 frames is 200 s. The span is 200 - 2 = 198 = 0xc6, and there is 1 track, which gives 02
// 00c6 01. The query lists the frame offsets and then the lead-out in seconds.
void TestCddbParse::discId_data() {
    QTest::addColumn<std::vector<int>>("starts");
    QTest::addColumn<int>("leadOut");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("query");
    QTest::newRow("one track") << std::vector<int>{Msf(0, 2, 0)} << Msf(3, 20, 0) << "0200c601"
                               << "cddb query 0200c601 1 150 200";
    // The second start, 10000 frames, is 133 s (digit sum 7), so 2 + 7 = 9. The lead-out is 21600
    // frames = 288 s, so the span is 288 - 2 = 286 = 0x11e.
    QTest::newRow("two tracks") << std::vector<int>{Msf(0, 2, 0), Msf(2, 13, 25)} << Msf(4, 48, 0)
                                << "09011e02"
                                << "cddb query 09011e02 2 150 10000 288";
    // 4499 seconds give the digit sum 26; frames never enter the id.
    QTest::newRow("74:59:74") << std::vector<int>{Msf(0, 2, 0), Msf(74, 59, 74)} << Msf(75, 0, 0)
                              << "1c119202"
                              << "cddb query 1c119202 2 150 337499 4500";
    // 224 frames still count as 2 s, and 15074 frames as 200 s, so the id matches the one-track
    // row while the query keeps the exact 224.
    QTest::newRow("frames ignored")
        << std::vector<int>{Msf(0, 2, 74)} << Msf(3, 20, 74) << "0200c601"
        << "cddb query 0200c601 1 224 200";
    // The span runs from the first track, not from zero: 180 - 60 = 120 = 0x78, and the digit sums
    // are 6 (60 s) + 3 (120 s) = 9.
    QTest::newRow("first track not at the start")
        << std::vector<int>{Msf(1, 0, 0), Msf(2, 0, 0)} << Msf(3, 0, 0) << "09007802"
        << "cddb query 09007802 2 4500 9000 180";
    // With no tracks there is no digit sum and the span is the whole 10 s lead-out (0x0a), with a
    // track count of 00.
    QTest::newRow("no tracks") << std::vector<int>{} << Msf(0, 10, 0) << "00000a00"
                               << "cddb query 00000a00 0 10";
}

void TestCddbParse::discId() {
    QFETCH(std::vector<int>, starts);
    QFETCH(int, leadOut);
    QFETCH(QString, id);
    QFETCH(QString, query);
    const TCddbToc toc = Toc(starts, leadOut);
    // The boolean picks the case of the hex text, so both calls must agree apart from letter case.
    QCOMPARE(DiscIdText(ComputeDiscId(toc), false), id);
    QCOMPARE(DiscIdText(ComputeDiscId(toc), true), id.toUpper());
    QCOMPARE(QueryCommand(toc), query);
}

// Blanks become '+', and every other byte except letters and digits is percent-encoded in
// upper-case hex, including '.', '-', '_' and '~'. Text outside ASCII is encoded by its UTF-8
// bytes.
void TestCddbParse::urlEncode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("query") << "cddb query 0200c601 1 150 200"
                           << "cddb+query+0200c601+1+150+200";
    QTest::newRow("punctuation") << "a.b-c_d~e/f?g&h=i+j%"
                                 << "a%2Eb%2Dc%5Fd%7Ee%2Ff%3Fg%26h%3Di%2Bj%25";
    QTest::newRow("utf-8 bytes") << QString::fromUtf8("é✓") << "%C3%A9%E2%9C%93";
    QTest::newRow("empty") << ""
                           << "";
}

void TestCddbParse::urlEncode() {
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(UrlEncode(text), encoded);
}

// CR, LF and CR LF each end a line, empty lines are dropped, and a last line without an ending is
// kept.
void TestCddbParse::splitResponseLines_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("lines");
    const QStringList abc{"a", "b c", "d"};
    QTest::newRow("CR LF") << QByteArray("a\r\nb c\r\nd\r\n") << abc;
    QTest::newRow("LF") << QByteArray("a\nb c\nd\n") << abc;
    QTest::newRow("CR") << QByteArray("a\rb c\rd\r") << abc;
    QTest::newRow("mixed, empty lines, last without end")
        << QByteArray("\r\na\n\n\rb c\r\r\nd") << abc;
    // "\n\r" ends a line and then an empty one, which is dropped, so the result equals the plain
    // rows.
    QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb c\n\rd") << abc;
    QTest::newRow("empty") << QByteArray() << QStringList();
    // A body that is valid UTF-8 is decoded as UTF-8.
    QTest::newRow("utf-8") << QByteArray("DTITLE=\xc3\x9c / \xe2\x9c\x93\n")
                           << QStringList{QString::fromUtf8("DTITLE=Ü / ✓")};
    // This body is not valid UTF-8 and comes out as Windows-1252 text, where 0xE9 reads as 'é' and
    // 0x80 as '€'.
    QTest::newRow("windows-1252") << QByteArray("DTITLE=Caf\xe9 \x80\n")
                                  << QStringList{QString::fromUtf8("DTITLE=Café €")};
}

void TestCddbParse::splitResponseLines() {
    QFETCH(QByteArray, body);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitResponseLines(body), lines);
}

void TestCddbParse::unescape() {
    // Only \n and \t are expanded: \n becomes CR LF and \t a tab, while a doubled backslash and \r
    // stay exactly as written.
    QCOMPARE(UnescapeEntryText("Song\\nLive\\tx\\\\y\\r"), QString("Song\r\nLive\tx\\\\y\\r"));
}

// The address is split at its last '@'. User and host are URL-encoded separately and joined by
// '+', and blanks and tabs inside them turn into '_' (%5F) first.
void TestCddbParse::helloUserHost_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("hello");
    QTest::newRow("plain") << "user@host"
                           << "user+host";
    // The user part keeps its own '@', encoded as %40, because only the last '@' separates user
    // from host.
    QTest::newRow("split at the last @") << "first.last@mail@example.org"
                                         << "first%2Elast%40mail+example%2Eorg";
    // Without an '@' the whole text is the user, and the host stays empty after the '+'.
    QTest::newRow("no host") << "nobody"
                             << "nobody+";
    // A blank inside a field would make the server read the wrong user and
    // host; a '&' or '=' must not end the hello either.
    QTest::newRow("blank in the user") << "mario rossi@casa&x=1"
                                       << "mario%5Frossi+casa%26x%3D1";
    QTest::newRow("tab and blank in the host") << "u@my\thost name"
                                               << "u+my%5Fhost%5Fname";
}

void TestCddbParse::helloUserHost() {
    QFETCH(QString, email);
    QFETCH(QString, hello);
    QCOMPARE(HelloUserHost(email), hello);
}

// Each row lists the lines fed, the expected request state, category and disc id, and one status
// text that must appear among those sent.
void TestCddbParse::queryLines_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("discId");
    QTest::addColumn<QString>("status");
    const int ok = int(TRequestState::QueryOK);
    const int failed = int(TRequestState::QueryFailed);
    // Three match lines, with "." closing the list; the default choice 0 picks the first of them.
    const QStringList three{"rock 0200c601 Artist / Album", "misc 1234abcd Other / Two",
                            "jazz 0200c6ff Third / Three", "."};
    // A single exact match fills the fields from its own line, and the id comes out in upper case.
    QTest::newRow("200") << QStringList{"200 rock 0200c601 Artist / Album"} << ok << "rock"
                         << "0200C601"
                         << "Found exact match";
    // List replies take the chosen match, here the first one, and the expected category keeps a
    // trailing blank while the id stays in lower case.
    QTest::newRow("210") << QStringList{"210 Found exact matches, list follows"} + three << ok
                         << "rock "
                         << "0200c601"
                         << "Found exact matches";
    QTest::newRow("211") << QStringList{"211 Found inexact matches, list follows"} + three << ok
                         << "rock "
                         << "0200c601"
                         << "Found inexact matches";
    // Failure codes leave the category and id that were set before the request untouched.
    QTest::newRow("202") << QStringList{"202 No match for disc ID 0200c601."} << failed << "old"
                         << "old-id"
                         << "No match found";
    QTest::newRow("403") << QStringList{"403 Database entry is corrupt"} << failed << "old"
                         << "old-id"
                         << "Database entry is corrupt";
    QTest::newRow("409") << QStringList{"409 No handshake"} << failed << "old"
                         << "old-id"
                         << "No handshake";
}

void TestCddbParse::queryLines() {
    QFETCH(QStringList, lines);
    QFETCH(int, state);
    QFETCH(QString, category);
    QFETCH(QString, discId);
    QFETCH(QString, status);
    TFeed feed;
    feed.state.RequestState = TRequestState::QuerySent;
    // Start 150 and lead-out 15000 are the table of contents whose id is 0200c601, the same id the
    // replies carry.
    feed.state.Info.Toc = Toc({150}, Msf(3, 20, 0));
    feed.state.Info.Category = "old";
    feed.state.Info.DiscID = "old-id";
    feed.Query(lines);
    QCOMPARE(int(feed.state.RequestState), state);
    QCOMPARE(feed.state.Info.Category, category);
    QCOMPARE(feed.state.Info.DiscID, discId);
    QVERIFY2(feed.statuses.contains(status), qPrintable(feed.statuses.join('|')));
    // Every fed line, list lines and the closing "." included, reports "QueryLine Parsed" exactly
    // once.
    QCOMPARE(feed.statuses.count("QueryLine Parsed"), lines.size());
}

// The choice is the index the match handler writes back. Only an index that names a received match
// succeeds; every other value leaves the state QueryFailed with an empty category.
void TestCddbParse::matchChoice_data() {
    QTest::addColumn<bool>("exact");
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("category");
    const int ok = int(TRequestState::QueryOK);
    const int failed = int(TRequestState::QueryFailed);
    QTest::newRow("list, second") << false << 1 << ok << "misc ";
    QTest::newRow("list, none") << false << -1 << failed << "";
    // A choice past the table takes none instead of reading beyond it.
    QTest::newRow("list, past the table") << false << 100 << failed << "";
    QTest::newRow("list, below -1") << false << -7 << failed << "";
    // An empty slot (past the matches received) is no match to read.
    QTest::newRow("list, empty slot") << false << 2 << failed << "";
    QTest::newRow("exact, none") << true << -1 << failed << "";
    // With a single exact match, any non-negative index other than 0 still takes that match.
    QTest::newRow("exact, other index takes the only one") << true << 3 << ok << "rock";
}

// Without the exact flag the feed gets a 211 list of two matches closed by "."; with it, the feed
// gets a single 200 line.
void TestCddbParse::matchChoice() {
    QFETCH(bool, exact);
    QFETCH(int, choice);
    QFETCH(int, state);
    QFETCH(QString, category);
    TFeed feed;
    feed.choice = choice;
    if (exact)
        feed.Query({"200 rock 0200c601 Artist / Album"});
    else
        feed.Query({"211 close", "rock 0200c601 A / B", "misc 99999999 C / D", "."});
    // The handler is asked for a choice even for one exact match.
    QVERIFY(feed.matchCalled);
    QCOMPARE(int(feed.state.RequestState), state);
    QCOMPARE(feed.state.Info.Category, category);
}

// The status text follows from the two leading digits of the code, and a few codes such as 402,
// 403, 408 and 409 have texts of their own. A second digit of 3 means the connection closes, and
// the state drops to Idle.
void TestCddbParse::replyCodes_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("idle");
    QTest::newRow("402") << "402 Server error."
                         << "Server error" << false;
    QTest::newRow("408") << "408 CGI"
                         << "CGI environment error" << false;
    QTest::newRow("500") << "500 Command unknown"
                         << "Command syntax error, command unknown, command unimplemented" << false;
    QTest::newRow("530") << "530 Server error, server timeout."
                         << "Server error, server timeout" << true;
    QTest::newRow("230") << "230 Bye"
                         << "Command OK, connection will close" << true;
    QTest::newRow("100") << "100 hi"
                         << "Informative message, ready for further commands" << false;
    QTest::newRow("310") << "310 more"
                         << "Command OK so far, more server-to-client output follows" << false;
    QTest::newRow("420")
        << "420 x"
        << "Command OK, but cannot be performed, more client-to-server input follows" << false;
    QTest::newRow("401") << "401 x"
                         << "Command OK, but cannot be performed" << false;
    QTest::newRow("599") << "599 x"
                         << "Command unimplemented, incorrect, or program error" << false;
    // A first digit of 7 adds no text, yet its 3 still appends the closing note and sets the state
    // to Idle.
    QTest::newRow("730") << "730 x"
                         << ", connection will close" << true;
    // When neither digit is known, an empty status is still sent.
    QTest::newRow("612") << "612 x"
                         << "" << false;
}

void TestCddbParse::replyCodes() {
    QFETCH(QString, line);
    QFETCH(QString, status);
    QFETCH(bool, idle);
    TFeed feed;
    feed.state.RequestState = TRequestState::QuerySent;
    feed.Query({line});
    // Each reply code gives exactly its own status followed by the per-line status, and nothing
    // else.
    QCOMPARE(feed.statuses, (QStringList{status, "QueryLine Parsed"}));
    QCOMPARE(feed.state.RequestState, idle ? TRequestState::Idle : TRequestState::QuerySent);
    // A numbered line whose code is no number says nothing.
    TFeed odd;
    odd.Query({"4x2 odd"});
    QCOMPARE(odd.statuses, QStringList{"QueryLine Parsed"});
}

// Feeds 101 matches, numbered with 8 hex digits; only 100 fit, so the last one kept is number 99
// (hex 63). The trailing blank of each generated line is gone in the stored match.
void TestCddbParse::matchCap() {
    TFeed feed;
    QStringList lines{"211 list"};
    for (int i = 0; i < 101; ++i)
        lines << QStringLiteral("rock %1 Title %2 ").arg(i, 8, 16, QLatin1Char('0')).arg(i);
    feed.Query(lines);
    QCOMPARE(feed.state.Matches.back(), QString("rock 00000063 Title 99"));
    QVERIFY(!feed.state.Matches.front().isEmpty());
    // The closing "." triggers the choice, and index 0 takes the first match, whose id is
    // 00000000.
    feed.Query({"."});
    QCOMPARE(feed.state.Info.DiscID, QString("00000000"));
    QCOMPARE(feed.state.RequestState, TRequestState::QueryOK);
}

// Repeated keys are joined after trimming, so "First " and "half" give "Firsthalf". DTITLE splits
// at " / " into artist and title. DISCID and PLAYORDER lines change nothing, and the revision
// comes from the "# Revision:" comment.
void TestCddbParse::entry_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected"); // artist, title, year, genre, extd, revision
    QTest::addColumn<QStringList>("tracks");   // "index=title" (titles and EXTT "x<n>")
    QTest::newRow("full entry") << QStringList{"210 rock 0200c601 entry follows",
                                               "# xmcd",
                                               "# Revision: 7",
                                               "DISCID=ffffffff",
                                               "DTITLE=Artist / Album",
                                               "DTITLE=, part two",
                                               "DYEAR=1999",
                                               "DGENRE=Hard\\tRock",
                                               "EXTD=Line one\\n",
                                               "EXTD=Line two",
                                               "TTITLE0=First ",
                                               "TTITLE0=half",
                                               "TTITLE12=Song\\nLive",
                                               "EXTT1=note",
                                               "PLAYORDER=1,2",
                                               "."}
                                << QStringList{"Artist",     "Album, part two",      "1999",
                                               "Hard\tRock", "Line one\r\nLine two", "7"}
                                << QStringList{"0=Firsthalf", "12=Song\r\nLive", "x1=note"};
    // After the first letter, key case does not matter. The join happens before the split, so a "
    // / " that arrives on a later line still separates artist from title.
    QTest::newRow("artist split over lines, keys in any case")
        << QStringList{"210 x", "DTITLE=Long Art", "Dtitle=ist Name / The Title", "TTitle99=Last",
                       "."}
        << QStringList{"Long Artist Name", "The Title", "", "", "", "0"} << QStringList{"99=Last"};
    // Without " / " the whole DTITLE is the artist and the title stays empty.
    QTest::newRow("artist only") << QStringList{"210 x", "DTITLE=Solo", "."}
                                 << QStringList{"Solo", "", "", "", "", "0"} << QStringList{};
    // A revision that is not a number gives 0. Track indexes must be numbers from 0 to 99 for
    // TTITLE and EXTT, and a line without '=' is skipped.
    QTest::newRow("malformed lines ignored")
        << QStringList{"210 x",         "# Revision: many", "TTITLEx=bad",
                       "TTITLE100=bad", "TTITLE=bad",       "EXTT123=bad",
                       "DTITLE",        "Tnothing",         "."}
        << QStringList{"", "", "", "", "", "0"} << QStringList{};
}

void TestCddbParse::entry() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, tracks);
    TFeed feed;
    // The stale title in slot 5 must be cleared by the parse, since no expected row has a title
    // there.
    feed.state.RequestState = TRequestState::ReadSent;
    feed.state.Info.Category = "rock";
    feed.state.Info.Toc = Toc({150}, Msf(3, 20, 0));
    feed.state.Info.TrackTitles[5] = "stale";
    feed.Read(lines);
    const TCDInfo& info = feed.state.Info;
    QCOMPARE(feed.state.RequestState, TRequestState::EntryRead);
    QCOMPARE(info.Artist, expected[0]);
    QCOMPARE(info.Title, expected[1]);
    QCOMPARE(info.Year, expected[2]);
    QCOMPARE(info.Genre, expected[3]);
    QCOMPARE(info.ExtendedData, expected[4]);
    QCOMPARE(info.Revision, expected[5].toInt());
    QCOMPARE(info.Category, QString("rock"));
    // Even the "210 x" rows expect 0200c601, which comes from the table of contents and not from
    // the reply or from a DISCID line.
    QCOMPARE(info.DiscID, QString("0200c601"));
    QCOMPARE(info.Toc.TrackCount(), 1);
    // Expected titles and extended track data are laid out in 100 slots, with keys "x<n>" going to
    // the extended data.
    std::array<QString, 100> titles, extt;
    for (const QString& t : tracks) {
        const QString key = t.section('=', 0, 0);
        if (key.startsWith('x'))
            extt[key.mid(1).toUInt()] = t.section('=', 1);
        else
            titles[key.toUInt()] = t.section('=', 1);
    }
    // All 100 slots are compared, so any stray or leftover title fails the test.
    for (std::size_t i = 0; i < titles.size(); ++i) {
        QCOMPARE(info.TrackTitles[i], titles[i]);
        QCOMPARE(info.TrackExtendedData[i], extt[i]);
    }
}

// Feeds 513 TTITLE lines cycling through indexes 0 to 99, followed by lines that are not entry
// lines: a lower-case first letter, no '=', and only blanks.
void TestCddbParse::entryCapAndFiltering() {
    TFeed feed;
    QStringList lines{"210 rock 0200c601"};
    for (int i = 0; i < 513; ++i)
        lines << QStringLiteral("TTITLE%1=t").arg(i % 100);
    lines << "dtitle=lower-case first letters are not entry lines"
          << "xyz"
          << "  "
          << ".";
    feed.Read(lines);
    // Only 512 entry lines are stored, and all of them are TTITLE lines, so the lines after the
    // cap never reach the entry.
    QVERIFY(!feed.state.EntryLines.back().isEmpty());
    QCOMPARE(std::count_if(feed.state.EntryLines.begin(), feed.state.EntryLines.end(),
                           [](const QString& l) { return l.startsWith("TTITLE"); }),
             512);
    // 512 lines reach TTITLE11 six times and the others five.
    QCOMPARE(feed.state.Info.TrackTitles[11], QString("tttttt"));
    QCOMPARE(feed.state.Info.TrackTitles[12], QString("ttttt"));
    // The lower-case dtitle line is never stored, so the artist stays empty.
    QCOMPARE(feed.state.Info.Artist, QString());
}

// Each failure reply to a second read must set ReadFailed while the entry from an earlier
// successful read survives.
void TestCddbParse::readFailuresKeepEntry() {
    struct TCase {
        const char* line;
        const char* status;
    };
    const std::array cases{
        TCase{"401 rock 0200c601 No such CD entry in database", "Specified CDDB entry not found"},
        TCase{"402 Server error", "Server error"},
        TCase{"403 Database entry is corrupt", "Database entry is corrupt"},
        TCase{"409 No handshake", "No handshake"},
        TCase{"500 Unknown", "Command syntax error, command unknown, command unimplemented"}};
    for (const TCase& c : cases) {
        TFeed feed;
        feed.Read({"210 rock 0200c601", "DTITLE=Earlier / Entry", "."});
        QCOMPARE(feed.state.Info.Title, QString("Entry"));
        feed.statuses.clear();
        // After the first read the state is EntryRead, so it is set back to ReadSent, as it would
        // be after sending the next request.
        feed.state.RequestState = TRequestState::ReadSent;
        feed.Read({c.line});
        QCOMPARE(feed.state.RequestState, TRequestState::ReadFailed);
        // A failure gives its own text and one per-line status, and nothing else.
        QCOMPARE(feed.statuses, (QStringList{c.status, "ReadLine Parsed"}));
        // The earlier entry is parsed again.
        QCOMPARE(feed.state.Info.Artist, QString("Earlier"));
        QCOMPARE(feed.state.Info.Title, QString("Entry"));
    }
}

// Runs the test class with a QCoreApplication and no GUI. The moc include below is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestCddbParse)
#include "test_cddbparse.moc"
