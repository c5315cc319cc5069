// The CDDB component against a CDDB server on 127.0.0.1 written here: the
// request addresses, the answers of a query and of a read, the dialogue's
// state, and a server that stalls, floods or is busy.
#include "cddb/cddb.h"
#include "cddb/cddbsettings.h"
#include "common/httptestserver.h"
#include "common/testhome.h"
#include "support/configurazione.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QtTest>

namespace {

// Answers "cddb query" and "cddb read" requests with canned bodies; can
// stall (answer nothing) or send a flood without end of body.
class TFakeCddbServer : public THttpTestServer {
public:
    QByteArray QueryBody;
    QByteArray ReadBody;
    bool Stall = false;
    qint64 FloodBytes = 0; // a body of this size instead of the canned one
    bool DeclareFlood = false;
    int HttpStatus = 200;
    QList<QUrl> Requests;

private:
    void Answer(QTcpSocket* socket, const QByteArray& head) override {
        const QByteArray target = head.split(' ').value(1);
        const QUrl url(QString::fromLatin1(target));
        Requests << url;
        if (Stall)
            return;
        if (FloodBytes > 0) {
            Flood(socket);
            return;
        }
        const QString cmd = QUrlQuery(url).queryItemValue("cmd", QUrl::FullyDecoded);
        const QByteArray body = cmd.startsWith("cddb+query") ? QueryBody : ReadBody;
        socket->write("HTTP/1.0 " + QByteArray::number(HttpStatus) +
                      " Canned\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
    // Sends FloodBytes in chunks as the socket takes them; the client is
    // expected to hang up long before the end.
    void Flood(QTcpSocket* socket) {
        QByteArray head = "HTTP/1.0 200 OK\r\n";
        if (DeclareFlood)
            head += "Content-Length: " + QByteArray::number(FloodBytes) + "\r\n";
        socket->write(head + "\r\n");
        auto sent = std::make_shared<qint64>(0);
        const QByteArray chunk(64 * 1024, 'T');
        auto more = [socket, sent, chunk, this] {
            if (*sent >= FloodBytes || socket->state() != QAbstractSocket::ConnectedState)
                return;
            if (socket->bytesToWrite() > 4 * chunk.size())
                return;
            socket->write(chunk);
            *sent += chunk.size();
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, more);
        more();
    }
};

class TFakeDrives : public ICddbTocSource {
public:
    bool Interface = true;
    int Count = 1;
    std::optional<TCddbToc> Toc;
    bool InterfaceInstalled() override { return Interface; }
    int RefreshDriveCount() override { return Count; }
    std::optional<TCddbToc> ReadToc(int) override { return Toc; }
};

TCddbToc OneTrack() {
    TCddbToc toc;
    toc.TrackStarts = {150};
    toc.LeadOut = 200 * 75;
    return toc;
}

// The program's version as the hello carries it (its full stops decoded).
QString Version() {
    return QString::fromLatin1(Contesto::Lorimel::AppVersion);
}

const QByteArray kEntry = "210 rock 0200c601 CD database entry follows\r\n"
                          "# xmcd\r\n# Revision: 2\r\nDISCID=0200c601\r\n"
                          "DTITLE=Artist / Album\r\nDYEAR=2001\r\nTTITLE0=Track one\r\n.\r\n";

} // namespace

class TestCddb : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void requestAddresses();
    void queryAnswers_data();
    void queryAnswers();
    void readAnswers_data();
    void readAnswers();
    void readAfterFailedQueryRefuses();
    void matchesChosenLater_data();
    void matchesChosenLater();
    void largeEntryParsesWhole();
    void readFailingAfterGoodOneShowsEarlierEntry();
    void faults_data();
    void faults();
    void busyAndHttpErrors();
    void cancelDropsTheRequestUnderWay_data();
    void cancelDropsTheRequestUnderWay();
    void wrongServerType();
    void drives();
    void settings();

private:
    // Runs a request to its end; false when it was not started or did not
    // end within 10 s.
    bool Run(int (TCddb::*request)());

    std::unique_ptr<TFakeCddbServer> m_server;
    std::unique_ptr<TFakeDrives> m_drives;
    std::unique_ptr<TCddb> m_cddb;
    QStringList m_statuses;
    QStringList m_exchanged;
};

void TestCddb::init() {
    m_server = std::make_unique<TFakeCddbServer>();
    QVERIFY(m_server->Listen());
    m_drives = std::make_unique<TFakeDrives>();
    m_drives->Toc = OneTrack();
    m_cddb = std::make_unique<TCddb>(m_drives.get());
    m_cddb->ServerAddr = "127.0.0.1";
    m_cddb->ServerPort = QString::number(m_server->Port());
    m_cddb->EmailUser = "user@host";
    m_statuses.clear();
    m_exchanged.clear();
    m_cddb->OnStatusMessage = [this](TCddb*, const QString& s) { m_statuses << s; };
    m_cddb->OnDataExchange = [this](TCddb*, const QString& s) { m_exchanged << s; };
}

void TestCddb::cleanup() {
    m_cddb.reset();
    m_drives.reset();
    m_server.reset();
}

bool TestCddb::Run(int (TCddb::*request)()) {
    QSignalSpy done(m_cddb.get(), &TCddb::RequestDone);
    if ((m_cddb.get()->*request)() != 0)
        return false;
    return done.wait(10000);
}

// The fake drives report an interface, so the component reads the disc's TOC itself; the test
// without an interface further down shows the opposite case.
void TestCddb::requestAddresses() {
    QVERIFY(m_cddb->InternalTOCRetrieve);
    m_server->QueryBody = "200 rock 0200c601 Artist / Album\r\n";
    m_server->ReadBody = kEntry;
    QVERIFY(Run(&TCddb::http_query));
    QVERIFY(Run(&TCddb::http_read));
    QCOMPARE(m_server->Requests.size(), 2);
    const QUrl query = m_server->Requests[0];
    QCOMPARE(query.path(), QString("/~cddb/cddb.cgi"));
    // The query carries the disc id, track count, each track's start frame and the disc length in
    // seconds. The hello is the user part and host part of EmailUser split at '@', then program
    // name and version; proto=6 follows.
    const QString expected =
        "cmd=cddb+query+0200c601+1+150+200&hello=user+host+Lorimel+" + Version() + "&proto=6";
    // The version's full stops arrive percent-encoded in the query, so they are turned back before
    // comparing.
    QCOMPARE(query.query(QUrl::FullyEncoded).replace("%2E", "."), expected);
    // The read names the category and disc id taken from the query's match; no TOC values go with
    // it.
    QCOMPARE(m_server->Requests[1].query(QUrl::FullyEncoded),
             "cmd=cddb+read+rock+0200C601&hello=user+host+Lorimel+" + Version() + "&proto=6");
    // The first exchanged text keeps its line end, while the entry's lines are handed over one by
    // one without it.
    QVERIFY(m_exchanged.first().endsWith("\r\n"));
    QVERIFY(m_exchanged.contains("DTITLE=Artist / Album"));
    QVERIFY(m_statuses.contains("Querying CD"));
    QVERIFY(m_statuses.contains("Reading CD info"));
}

void TestCddb::queryAnswers_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("category");
    // Why nothing is read: part of the error text, "unknown" for a disc the
    // server does not have.
    QTest::addColumn<QString>("reason");
    // Only two outcomes are possible for a query here: QueryOK or QueryFailed, never RequestError,
    // because every row is a well-formed HTTP 200 reply.
    const int ok = int(TRequestState::QueryOK);
    const int failed = int(TRequestState::QueryFailed);
    const QByteArray three = "rock 0200c601 Artist / Album\r\nmisc 0200c6aa Other / Two\r\n"
                             "jazz 0200c6bb Third / Three\r\n.\r\n";
    // A 200 reply carries the single match on its own line, so the category is taken from that
    // line and no list end is needed.
    QTest::newRow("200") << QByteArray("200 rock 0200c601 Artist / Album\r\n") << ok
                         << "Found exact match"
                         << "rock"
                         << "";
    QTest::newRow("210") << "210 Found exact matches, list follows\r\n" + three << ok
                         << "Found exact matches"
                         << "rock "
                         << "";
    QTest::newRow("211") << "211 Found inexact matches, list follows\r\n" + three << ok
                         << "Found inexact matches"
                         << "rock "
                         << "";
    // Same list with bare LF line ends, then bare CR at 210: the list must parse whatever the line
    // ends.
    QTest::newRow("211, LF") << QByteArray("211 x\n" + three).replace("\r\n", "\n") << ok
                             << "Received matches"
                             << "rock "
                             << "";
    QTest::newRow("211, CR") << QByteArray("211 x\r" + three).replace("\r\n", "\r") << ok
                             << "Received matches"
                             << "rock "
                             << "";
    // A 202 is a miss: NotFound() holds, the category stays empty and ErrorText is not checked.
    QTest::newRow("202") << QByteArray("202 No match for disc ID 0200c601.\r\n") << failed
                         << "No match found"
                         << ""
                         << "unknown";
    // A 211 whose list holds nothing but the closing "." counts as a miss, just like 202.
    QTest::newRow("211, empty list")
        << QByteArray("211 Found inexact matches\r\n.\r\n") << failed << "Received matches"
        << ""
        << "unknown";
    // For 403 and 409 the error text contains the server's whole status line.
    QTest::newRow("403") << QByteArray("403 Database entry is corrupt.\r\n") << failed
                         << "Database entry is corrupt"
                         << ""
                         << "403 Database entry is corrupt.";
    QTest::newRow("409") << QByteArray("409 No handshake.\r\n") << failed << "No handshake"
                         << ""
                         << "409 No handshake.";
    // Every other reply ends the look-up with the server's own words.
    QTest::newRow("402") << QByteArray("402 Server error.\r\n") << failed << "Server error"
                         << ""
                         << "402 Server error.";
    QTest::newRow("500") << QByteArray("500 Command syntax error.\r\n") << failed
                         << "Command syntax error, command unknown, command unimplemented"
                         << ""
                         << "500 Command syntax error.";
    QTest::newRow("530") << QByteArray("530 Server timeout\r\n") << failed
                         << "Server error, server timeout"
                         << ""
                         << "530 Server timeout";
    QTest::newRow("430") << QByteArray("430 Closing\r\n") << failed
                         << "Command OK, but cannot be performed, connection will close"
                         << ""
                         << "430 Closing";
    // Answers that are no CDDB answer, or not a whole one.
    QTest::newRow("web page") << QByteArray("<html>\r\n<body>200 OK</body>\r\n</html>\r\n")
                              << failed << "Query Parsed"
                              << ""
                              << "non è del protocollo CDDB";
    // A zero-length body fails before any code is looked at, so the last status is still "Query
    // Parsed".
    QTest::newRow("empty body") << QByteArray() << failed << "Query Parsed"
                                << ""
                                << "risposta vuota";
    // A 200 line with nothing after the code has no category or id to take.
    QTest::newRow("200 without a match") << QByteArray("200\r\n") << failed << "Found exact match"
                                         << ""
                                         << "corrispondenza non valida";
    // A 211 list that never reaches its closing "." fails as incomplete rather than yielding the
    // one match it carries.
    QTest::newRow("list without its end")
        << QByteArray("211 Found inexact matches\r\nrock 0200c601 Artist / Album\r\n") << failed
        << "OK, receiving matches"
        << ""
        << "incompleto";
}

// Each row runs one query against a fresh server and component. It then checks the state, the
// status messages, the category and NotFound, and for failures also the error text and the refused
// read.
void TestCddb::queryAnswers() {
    QFETCH(QByteArray, body);
    QFETCH(int, state);
    QFETCH(QString, status);
    QFETCH(QString, category);
    QFETCH(QString, reason);
    m_server->QueryBody = body;
    QVERIFY(Run(&TCddb::http_query));
    QCOMPARE(int(m_cddb->RequestState()), state);
    QVERIFY2(m_statuses.contains(status), qPrintable(m_statuses.join('|')));
    // Whatever the answer, "Query Parsed" is the last status reported, so the status matched above
    // comes earlier in the list.
    QCOMPARE(m_statuses.last(), QString("Query Parsed"));
    QCOMPARE(m_cddb->GetCDInfo()->Category, category);
    QCOMPARE(m_cddb->NotFound(), reason == "unknown");
    if (state == int(TRequestState::QueryOK)) {
        // Lower-cased because the id's case may differ from the query line's.
        QCOMPARE(m_cddb->GetCDInfo()->DiscID.toLower(), QString("0200c601"));
        QCOMPARE(m_cddb->ErrorText(), QString());
        return;
    }
    // For a miss the error text is not checked; for other failures the expected text need only
    // appear inside it.
    if (reason != "unknown")
        QVERIFY2(m_cddb->ErrorText().contains(reason), qPrintable(m_cddb->ErrorText()));
    // No read follows, with an empty category or one of another disc.
    QCOMPARE(m_cddb->http_read(), -1);
    // The refused read sent nothing: the server still has just the query.
    QCOMPARE(m_server->Requests.size(), 1);
}

void TestCddb::readAnswers_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("title");
    const int read = int(TRequestState::EntryRead);
    const int failed = int(TRequestState::ReadFailed);
    // kEntry read whole: artist and title come from DTITLE split at " / ".
    QTest::newRow("entry") << kEntry << read << "Entry read"
                           << "Artist"
                           << "Album";
    // The second DTITLE line continues the first, so "Al" and "bum" join into one title; LF-only
    // line ends.
    QTest::newRow("continued and escaped")
        << QByteArray("210 rock 0200c601\nDTITLE=Art / Al\nDTITLE=bum\\tTwo\nTTITLE0=a\\nb\n.\n")
        << read << "Entry read"
        << "Art"
        << "Album\\tTwo";
    // Bytes that are not valid UTF-8 are read as Windows-1252: 0xF6 gives ö and 0xE9 gives é. Line
    // ends here are bare CR.
    QTest::newRow("windows-1252") << QByteArray("210 rock 0200c601\rDTITLE=Bj\xf6rk / Caf\xe9\r.\r")
                                  << read << "Entry read" << QString::fromUtf8("Björk")
                                  << QString::fromUtf8("Café");
    // Valid UTF-8 multi-byte sequences are decoded as UTF-8.
    QTest::newRow("utf-8") << QByteArray(
                                  "210 rock 0200c601\r\nDTITLE=\xd0\x9a\xd0\xb8\xd0\xbd\xd0\xbe / "
                                  "\xe6\x98\x9f\r\n.\r\n")
                           << read << "Entry read" << QString::fromUtf8("Кино")
                           << QString::fromUtf8("星");
    // 401 is the only read failure that sets NotFound (checked below).
    QTest::newRow("401") << QByteArray("401 rock 0200c601 No such CD entry in database.\r\n")
                         << failed << "Specified CDDB entry not found"
                         << ""
                         << "";
    QTest::newRow("402") << QByteArray("402 Server error.\r\n") << failed << "Server error"
                         << ""
                         << "";
    QTest::newRow("403") << QByteArray("403 Database entry is corrupt.\r\n") << failed
                         << "Database entry is corrupt"
                         << ""
                         << "";
    QTest::newRow("409") << QByteArray("409 No handshake.\r\n") << failed << "No handshake"
                         << ""
                         << "";
    // The fields and the closing "." are there, but without a 210 line nothing is taken, so artist
    // and title stay empty.
    QTest::newRow("web page") << QByteArray("<html>\r\nDTITLE=Web / Page\r\n.\r\n</html>\r\n")
                              << failed << "Read Parsed"
                              << ""
                              << "";
    // The entry fails without its ".", yet the DTITLE already received is kept in the info.
    QTest::newRow("entry without its end")
        << QByteArray("210 rock 0200c601\r\nDTITLE=Cut / Short\r\n") << failed << "Read Parsed"
        << "Cut"
        << "Short";
}

void TestCddb::readAnswers() {
    QFETCH(QByteArray, body);
    QFETCH(int, state);
    QFETCH(QString, status);
    QFETCH(QString, artist);
    QFETCH(QString, title);
    // A read needs a successful query first, so each row queries with a 200 match before reading.
    m_server->QueryBody = "200 rock 0200c601 Artist / Album\r\n";
    m_server->ReadBody = body;
    QVERIFY(Run(&TCddb::http_query));
    QVERIFY(Run(&TCddb::http_read));
    QCOMPARE(int(m_cddb->RequestState()), state);
    QVERIFY2(m_statuses.contains(status), qPrintable(m_statuses.join('|')));
    QCOMPARE(m_statuses.last(), QString("Read Parsed"));
    // A failed read says why; only 401 says the entry is not there.
    QCOMPARE(m_cddb->ErrorText().isEmpty(), state == int(TRequestState::EntryRead));
    QCOMPARE(m_cddb->NotFound(), body.startsWith("401"));
    const TCDInfo* info = m_cddb->GetCDInfo();
    QCOMPARE(info->Artist, artist);
    QCOMPARE(info->Title, title);
    // Disc id and category keep the query's values even when the read fails.
    QCOMPARE(info->DiscID, QString("0200c601"));
    QCOMPARE(info->Category, QString("rock"));
}

void TestCddb::readAfterFailedQueryRefuses() {
    m_server->QueryBody = "202 No match for disc ID 0200c601.\r\n";
    QVERIFY(Run(&TCddb::http_query));
    QVERIFY(m_cddb->NotFound());
    // A copy taken before the refused read, to show the read leaves the info as it was.
    const TCDInfo before = *m_cddb->GetCDInfo();
    m_statuses.clear();
    QCOMPARE(m_cddb->http_read(), -1);
    // The refusal is reported as exactly one status message, and no request goes out.
    QCOMPARE(m_statuses, QStringList{"Can't perform a CDDB READ without a successful CDDB QUERY!"});
    QCOMPARE(m_server->Requests.size(), 1);
    QCOMPARE(m_cddb->GetCDInfo()->DiscID, before.DiscID);
    QCOMPARE(m_cddb->GetCDInfo()->Category, before.Category);
}

void TestCddb::matchesChosenLater_data() {
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("read"); // the read's command, or empty for none
    // Indices are 0-based into the three-match list; -1 and 3 fall outside it and are refused.
    QTest::newRow("the second") << 1 << "cddb read misc 0200c6aa";
    QTest::newRow("the third") << 2 << "cddb read jazz 0200c6bb";
    QTest::newRow("none") << -1 << "";
    QTest::newRow("past the list") << 3 << "";
}

void TestCddb::matchesChosenLater() {
    // The owner puts the choice off: nothing is read until it takes a match.
    QFETCH(int, chosen);
    QFETCH(QString, read);
    // Setting rightOne to kCddbChooseLater leaves the query in MatchesReceived instead of picking
    // a match.
    m_cddb->OnMatch = [](TCddb*, const TMatchArray&, int& rightOne) {
        rightOne = kCddbChooseLater;
    };
    m_server->QueryBody = "211 Found inexact matches, list follows\r\n"
                          "rock 0200c601 Artist / Album\r\nmisc 0200c6aa Other / Two\r\n"
                          "jazz 0200c6bb Third / Three\r\n.\r\n";
    m_server->ReadBody = kEntry;
    QVERIFY(Run(&TCddb::http_query));
    QCOMPARE(m_cddb->RequestState(), TRequestState::MatchesReceived);
    // While the choice is pending a read is refused.
    QCOMPARE(m_cddb->http_read(), -1);
    // TakeMatch returns true only for an index inside the list.
    QCOMPARE(m_cddb->TakeMatch(chosen), !read.isEmpty());
    if (read.isEmpty()) {
        // A refused choice turns the pending query into a failed one, and reads stay refused after
        // it.
        QCOMPARE(m_cddb->RequestState(), TRequestState::QueryFailed);
        QCOMPARE(m_cddb->http_read(), -1);
        QCOMPARE(m_server->Requests.size(), 1);
        return;
    }
    QVERIFY(Run(&TCddb::http_read));
    QCOMPARE(m_server->Requests.size(), 2);
    // QUrlQuery leaves '+' as it is even fully decoded, so the pluses are turned into blanks
    // before comparing with the expected command.
    QCOMPARE(QUrlQuery(m_server->Requests[1])
                 .queryItemValue("cmd", QUrl::FullyDecoded)
                 .replace('+', ' '),
             read);
    QCOMPARE(m_cddb->RequestState(), TRequestState::EntryRead);
}

void TestCddb::largeEntryParsesWhole() {
    // A read near the body's cap: titles continued over hundreds of lines,
    // an escape split between two of them. Each continued line is joined
    // once, not unescaped again with all before it (which took seconds).
    QByteArray body = "210 rock 0200c601 CD database entry follows\r\nDTITLE=Big / Entry\r\n";
    QString title0, extd;
    const QByteArray piece(1990, 'a');
    for (int i = 0; i < 300; ++i) {
        body += "TTITLE0=" + piece + "\\t\r\n";
        // Each "\t" escape decodes to a tab, and continued lines join with nothing between, so
        // title0 grows by 1991 characters a line: 597300 in all.
        title0 += QString::fromLatin1(piece) + '\t';
    }
    for (int i = 0; i < 204; ++i) {
        // "...\" then "n...": one escape over two lines.
        body += (i % 2 == 0 ? "EXTD=" + piece + "\\" : "EXTD=n" + piece) + "\r\n";
        // An even line's trailing backslash and the next line's leading "n" form one "\n" escape,
        // which decodes to CR LF. Pair 0 and 1 thus gives piece, CR LF, piece; all 204 lines give
        // 204 × 1990 + 102 × 2 = 406164 characters.
        extd += (i % 2 == 0 ? QString() : QStringLiteral("\r\n")) + QString::fromLatin1(piece);
    }
    body += ".\r\n";
    // Both checks together keep the body between 90 % of the cap and the cap itself, whatever
    // kMaxBodyBytes is.
    QVERIFY(body.size() < TCddb::kMaxBodyBytes);
    QVERIFY(body.size() > TCddb::kMaxBodyBytes * 9 / 10);
    m_server->QueryBody = "200 rock 0200c601 Big / Entry\r\n";
    m_server->ReadBody = body;
    QVERIFY(Run(&TCddb::http_query));
    QVERIFY(Run(&TCddb::http_read));
    QCOMPARE(m_cddb->RequestState(), TRequestState::EntryRead);
    const TCDInfo* info = m_cddb->GetCDInfo();
    QCOMPARE(info->Artist, QString("Big"));
    QCOMPARE(info->Title, QString("Entry"));
    // Sizes are compared first so a failure shows the lengths; the full comparison then uses
    // QVERIFY, which does not print the megabyte strings.
    QCOMPARE(info->TrackTitles[0].size(), title0.size());
    QVERIFY(info->TrackTitles[0] == title0);
    QCOMPARE(info->ExtendedData.size(), extd.size());
    QVERIFY(info->ExtendedData == extd);
}

void TestCddb::readFailingAfterGoodOneShowsEarlierEntry() {
    m_server->QueryBody = "200 rock 0200c601 Artist / Album\r\n";
    m_server->ReadBody = kEntry;
    QVERIFY(Run(&TCddb::http_query));
    QVERIFY(Run(&TCddb::http_read));
    QCOMPARE(m_cddb->GetCDInfo()->TrackTitles[0], QString("Track one"));
    // Another disc in the drive; the server no longer has the entry.
    TCddbToc other = OneTrack();
    // A 300 s lead-out changes the disc id. By the CDDB formula, 300 − 2 = 298 s gives 0x12A, so
    // the id becomes 02012a01 instead of 0200c601.
    other.LeadOut = 300 * 75;
    m_drives->Toc = other;
    m_server->ReadBody = "401 rock 0200c601 No such CD entry in database.\r\n";
    // The read still goes out because the earlier query succeeded; no new query is made for the
    // other disc.
    QVERIFY(Run(&TCddb::http_read));
    QCOMPARE(m_cddb->RequestState(), TRequestState::ReadFailed);
    // The failed read leaves the earlier entry's titles and revision in place, while the disc id
    // follows the TOC now in the drive.
    QCOMPARE(m_cddb->GetCDInfo()->TrackTitles[0], QString("Track one"));
    QCOMPARE(m_cddb->GetCDInfo()->Revision, 2);
    QCOMPARE(m_cddb->GetCDInfo()->DiscID, DiscIdText(ComputeDiscId(other), false));
}

void TestCddb::faults_data() {
    QTest::addColumn<bool>("stall");
    QTest::addColumn<qint64>("flood");
    QTest::addColumn<bool>("declared");
    QTest::addColumn<QString>("reason");
    QTest::newRow("stalled server")
        << true << qint64(0) << false << "nessuna risposta completa entro";
    QTest::newRow("50 MB body") << false << qint64(50) * 1000 * 1000 << false
                                << "la risposta supera";
    QTest::newRow("50 MB body, declared")
        << false << qint64(50) * 1000 * 1000 << true << "la risposta supera";
}

void TestCddb::faults() {
    QFETCH(bool, stall);
    QFETCH(qint64, flood);
    QFETCH(bool, declared);
    QFETCH(QString, reason);
    // 15000 ms is the component's default time-out.
    QCOMPARE(m_cddb->Timeout(), 15000);
    // 300 ms lets the stall case end quickly. 8000 ms for the floods is long enough that the size
    // cap, not the time-out, ends them.
    m_cddb->SetTimeoutMs(stall ? 300 : 8000);
    m_server->Stall = stall;
    m_server->FloodBytes = flood;
    m_server->DeclareFlood = declared;
    QVERIFY(Run(&TCddb::http_query));
    QCOMPARE(m_cddb->RequestState(), TRequestState::RequestError);
    // After the error the component is no longer busy, which the follow-up query below needs.
    QVERIFY(!m_cddb->Busy());
    // The status text keeps the quote after "error", so the reason comes right after the prefix.
    const QString prefix =
        "CDDB Component Internal Error: THttpCli.GetAsync failed because of error \"";
    QVERIFY2(m_statuses.last().startsWith(prefix) && m_statuses.last().contains(reason),
             qPrintable(m_statuses.last()));
    // The component stays usable.
    m_server->Stall = false;
    m_server->FloodBytes = 0;
    m_server->QueryBody = "200 rock 0200c601 Artist / Album\r\n";
    QVERIFY(Run(&TCddb::http_query));
    QCOMPARE(m_cddb->RequestState(), TRequestState::QueryOK);
}

void TestCddb::busyAndHttpErrors() {
    m_server->Stall = true;
    m_cddb->SetTimeoutMs(300);
    QSignalSpy done(m_cddb.get(), &TCddb::RequestDone);
    QCOMPARE(m_cddb->http_query(), 0);
    // A second query while the first one stalls is refused with -1 and sets RequestError, though
    // the first keeps running.
    QCOMPARE(m_cddb->http_query(), -1);
    QCOMPARE(m_cddb->RequestState(), TRequestState::RequestError);
    QVERIFY(m_statuses.last().contains("already under way"));
    // The first query still ends, here by its 300 ms time-out.
    QVERIFY(done.wait(10000));
    // The refused request does not cost the running one its answer.
    m_server->Stall = false;
    m_server->QueryBody = "200 rock 0200c601 Artist / Album\r\n";
    m_cddb->SetTimeoutMs(8000);
    QCOMPARE(m_cddb->http_query(), 0);
    // A read while the query is under way is refused too.
    QCOMPARE(m_cddb->http_read(), -1);
    QVERIFY(done.wait(10000));
    // Although the refused read came in between, the running query's answer is still taken.
    QCOMPARE(m_cddb->RequestState(), TRequestState::QueryOK);
    QCOMPARE(m_cddb->GetCDInfo()->Category, QString("rock"));
    // An HTTP error is an error with the reason, whatever the body says.
    m_server->Stall = false;
    // HttpStatus applies to canned answers only, so the 500 comes with a body that would otherwise
    // be a good match.
    m_server->HttpStatus = 500;
    m_server->QueryBody = "200 rock 0200c601 Artist / Album\r\n";
    QVERIFY(Run(&TCddb::http_query));
    QCOMPARE(m_cddb->RequestState(), TRequestState::RequestError);
    QVERIFY(m_statuses.last().startsWith("CDDB Component Internal Error"));
    // A server that refuses the connection is an error with the reason.
    m_server.reset();
    m_statuses.clear();
    QVERIFY(Run(&TCddb::http_query));
    QCOMPARE(m_cddb->RequestState(), TRequestState::RequestError);
    QVERIFY(m_statuses.last().startsWith("CDDB Component Internal Error"));
}

void TestCddb::cancelDropsTheRequestUnderWay_data() {
    QTest::addColumn<bool>("read");
    QTest::newRow("query") << false;
    QTest::newRow("read") << true;
}

void TestCddb::cancelDropsTheRequestUnderWay() {
    QFETCH(bool, read);
    m_server->QueryBody = "200 rock 0200c601 Artist / Album\r\n";
    m_server->ReadBody = kEntry;
    if (read)
        QVERIFY(Run(&TCddb::http_query));
    m_server->Stall = true;
    // The 200 ms time-out is shorter than the 500 ms wait below, so a request not truly dropped
    // would report within it.
    m_cddb->SetTimeoutMs(200);
    QSignalSpy done(m_cddb.get(), &TCddb::RequestDone);
    QCOMPARE(read ? m_cddb->http_read() : m_cddb->http_query(), 0);
    // The server has the request and keeps it.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->Requests.size(), read ? 2 : 1, 10000);
    QVERIFY(m_cddb->Busy());
    m_statuses.clear();
    m_cddb->Cancel();
    // Cancel takes effect at once: not busy and Idle without waiting on the event loop.
    QVERIFY(!m_cddb->Busy());
    QCOMPARE(m_cddb->RequestState(), TRequestState::Idle);
    // Past the time-out the dropped request would have had: nothing of it.
    QTest::qWait(500);
    QCOMPARE(done.count(), 0);
    QCOMPARE(m_statuses, QStringList{});
    // The next request goes out at once and its answer is read as such.
    m_server->Stall = false;
    m_cddb->SetTimeoutMs(8000);
    // Run's own spy sees this request's RequestDone; the outer spy's count of 1 shows the dropped
    // request added none.
    QVERIFY(Run(read ? &TCddb::http_read : &TCddb::http_query));
    QCOMPARE(done.count(), 1);
    QCOMPARE(m_cddb->RequestState(), read ? TRequestState::EntryRead : TRequestState::QueryOK);
    QCOMPARE(m_server->Requests.size(), read ? 3 : 2);
    // Nothing under way: nothing changes.
    m_cddb->Cancel();
    QCOMPARE(m_cddb->RequestState(), read ? TRequestState::EntryRead : TRequestState::QueryOK);
}

void TestCddb::wrongServerType() {
    // With a CDDBP server type both requests are refused before any connection: one status each,
    // and nothing reaches the server.
    m_cddb->ServerType = TServerType::CDDBP;
    QCOMPARE(m_cddb->http_query(), -1);
    QCOMPARE(m_cddb->http_read(), -1);
    QCOMPARE(m_statuses, (QStringList{"Selected server not an HTTP server",
                                      "Selected server not an HTTP server"}));
    QVERIFY(m_server->Requests.isEmpty());
}

void TestCddb::drives() {
    // The component already holds the one-track TOC from when init constructed it.
    QCOMPARE(m_cddb->GetCDInfo()->Toc.TrackCount(), 1);
    m_drives->Count = 2;
    TCddbToc two = OneTrack();
    // A second track starting at frame 10000.
    two.TrackStarts.push_back(10000);
    m_drives->Toc = two;
    // Changing the active drive reads its TOC again, so the disc id follows the two-track TOC.
    QVERIFY(m_cddb->ChangeActiveDrive(1));
    QCOMPARE(m_cddb->GetActiveDrive(), 1);
    QCOMPARE(m_cddb->GetCDInfo()->DiscID, DiscIdText(ComputeDiscId(two), false));
    // With Count 2 the valid drives are 0 and 1; 2 is refused and drive 1 stays active.
    QVERIFY(!m_cddb->ChangeActiveDrive(2));
    QCOMPARE(m_cddb->GetActiveDrive(), 1);
    // With no disc, RefreshDrives fails with a status message and the earlier two-track TOC is
    // kept.
    m_drives->Toc.reset();
    QVERIFY(!m_cddb->RefreshDrives());
    QCOMPARE(m_statuses.last(), QString("No CD in CD/DVD drive!"));
    QCOMPARE(m_cddb->GetCDInfo()->Toc.TrackCount(), 2);

    TFakeDrives none;
    // Without an interface the component does not read TOCs itself, and a drive change fails with
    // one status message.
    none.Interface = false;
    TCddb without(&none);
    QStringList statuses;
    without.OnStatusMessage = [&](TCddb*, const QString& s) { statuses << s; };
    QVERIFY(!without.InternalTOCRetrieve);
    QVERIFY(!without.ChangeActiveDrive(0));
    QCOMPARE(statuses, QStringList{"No CD-ROM interface detected!"});
}

void TestCddb::settings() {
    TTestHome home;
    // ConfigInit loads the program's settings, so ReadCddbSettings returns the defaults here.
    ConfigInit(QStringLiteral("Lorimel"));
    TCddbSettings s = ReadCddbSettings();
    QCOMPARE(s.Server, QString("gnudb.gnudb.org"));
    QCOMPARE(s.Port, QString("80"));
    QCOMPARE(s.Path, QString("/~cddb/cddb.cgi"));
    QVERIFY(s.Email.contains('@'));
    QCOMPARE(s.Email, DefaultCddbEmail());
    // The hello names the program and its version.
    QCOMPARE(s.ClientName, QString("Lorimel"));
    QCOMPARE(s.ClientVersion, QString::fromLatin1(Contesto::Lorimel::AppVersion));
    s.Server = "127.0.0.1";
    s.Port = QString::number(m_server->Port());
    s.Email = "ripper@example.org";
    WriteCddbSettings(s);
    // Defaults are not stored: the version sent follows the program's.
    QCOMPARE(ConfigReadString(Settings::Cddb, Settings::CddbClientVersion, "none"), "none");
    // Loading again reads back what WriteCddbSettings stored.
    ConfigInit(QStringLiteral("Lorimel"));
    TCddb cddb(m_drives.get());
    ApplyCddbSettings(ReadCddbSettings(), cddb);
    QCOMPARE(cddb.EmailUser, QString("ripper@example.org"));
    // Any reply will do here, since only the request's hello is checked.
    m_server->QueryBody = "202 none\r\n";
    QSignalSpy done(&cddb, &TCddb::RequestDone);
    QCOMPARE(cddb.http_query(), 0);
    QVERIFY(done.wait(10000));
    // Decoded, '@' has turned into the '+' between user and host, and '&' ends the hello field.
    QVERIFY2(m_server->Requests.last()
                 .query(QUrl::FullyDecoded)
                 .contains("hello=ripper+example.org+Lorimel+" + Version() + "&"),
             qPrintable(m_server->Requests.last().query()));
    // A blank in the address reaches the server inside its field, not as
    // a field of its own.
    cddb.EmailUser = "mario rossi@casa&x=1";
    QCOMPARE(cddb.http_query(), 0);
    QVERIFY(done.wait(10000));
    // The blank becomes '_', while '&' and '=' are percent-encoded. The hello thus keeps its four
    // '+'-separated parts and adds no field to the query.
    QVERIFY2(m_server->Requests.last()
                 .query(QUrl::FullyEncoded)
                 .contains("&hello=mario_rossi+casa%26x%3D1+Lorimel+"),
             qPrintable(m_server->Requests.last().query(QUrl::FullyEncoded)));

    // The values earlier versions stored with the address stand for the
    // default; a name of the user's own stays.
    ConfigWriteString(Settings::Cddb, Settings::CddbClientName, "MyClient");
    ConfigWriteString(Settings::Cddb, Settings::CddbClientVersion, "CdRip1");
    // Values written straight into the configuration under these keys still read back as the
    // defaults.
    QCOMPARE(ReadCddbSettings().ClientName, QString("Lorimel"));
    QCOMPARE(ReadCddbSettings().ClientVersion, QString::fromLatin1(Contesto::Lorimel::AppVersion));
    s = ReadCddbSettings();
    s.ClientName = "Mine";
    s.ClientVersion = "2";
    WriteCddbSettings(s);
    // Values written through WriteCddbSettings are kept as written.
    QCOMPARE(ReadCddbSettings().ClientName, QString("Mine"));
    QCOMPARE(ReadCddbSettings().ClientVersion, QString("2"));
}

QTEST_GUILESS_MAIN(TestCddb)
#include "test_cddb.moc"
