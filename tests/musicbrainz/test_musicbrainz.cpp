// The MusicBrainz disc id and toc parameter, the answer's mapping, and the
// look-up against a web service on 127.0.0.1 with canned answers: found,
// several releases, not found, busy and retried, stalled, flooded, broken;
// and the GET under it, when its receiver sends the next request at once.
#include "common/discimage.h"
#include "common/httptestserver.h"
#include "common/testhome.h"
#include "mbfixtures.h"
#include "musicbrainz/mbdiscid.h"
#include "musicbrainz/musicbrainz.h"
#include "support/configurazione.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QtTest>

#include <unistd.h>

namespace {

struct TCanned {
    TCanned(int status = 200, QByteArray body = {}, QByteArray headers = {}, bool stall = false)
        : Status(status), Body(std::move(body)), Headers(std::move(headers)), Stall(stall) {}
    // HTTP status written into the status line; the reason phrase after it is always "Canned".
    int Status;
    QByteArray Body;
    QByteArray Headers; // extra header lines, each ending in CRLF
    // When set, the server reads the request but never replies or closes, so only the client's
    // time-out can end the request.
    bool Stall;
};

class TFakeService : public THttpTestServer {
public:
    QList<TCanned> Answers; // one per request; the last one repeats
    // Raw request heads in arrival order, so Heads.size() is the number of requests the server
    // received.
    QList<QByteArray> Heads;
    QList<qint64> Times; // ms since the clock's start, per request
    // Started by each test before its first request; Answer reads elapsed() from it, so Times
    // stays meaningless if a test never starts it.
    QElapsedTimer Clock;

private:
    // Records the head and time before picking the answer, so even a stalled request is counted
    // and timed.
    void Answer(QTcpSocket* socket, const QByteArray& head) override {
        Heads << head;
        Times << Clock.elapsed();
        // An empty queue gives the default TCanned, which is 200 with an empty body. With two or
        // more answers the first is consumed. The last is never removed, so {503} alone answers
        // every request, including a retry, with 503.
        const TCanned a = Answers.isEmpty()    ? TCanned{}
                          : Answers.size() > 1 ? Answers.takeFirst()
                                               : Answers.first();
        if (a.Stall)
            return;
        // Content-Length is computed from the body unless the canned headers bring their own. This
        // lets a row declare a length far larger than the body it sends.
        socket->write("HTTP/1.1 " + QByteArray::number(a.Status) +
                      " Canned\r\nContent-Type: application/json\r\n" + a.Headers +
                      (a.Headers.contains("Content-Length")
                           ? QByteArray()
                           : "Content-Length: " + QByteArray::number(a.Body.size()) + "\r\n") +
                      "Connection: close\r\n\r\n" + a.Body);
        // Closing after each reply matches the "Connection: close" header, so each request arrives
        // on a fresh connection.
        socket->disconnectFromHost();
    }
};

// Tracks are numbered consecutively from first, and each one has its third field set to true, the
// value the rows below set to false for a data track. Example: Layout({150, 900}, 2000, 3) gives
// tracks 3 at 150 and 4 at 900, with the lead-out at 2000.
TDiscLayout Layout(std::vector<int> starts, int leadOut, int first = 1) {
    TDiscLayout l;
    for (std::size_t i = 0; i < starts.size(); ++i)
        l.Tracks.push_back({first + static_cast<int>(i), starts[i], true});
    l.LeadOut = leadOut;
    return l;
}

// Six audio tracks whose toc parameter, checked below, reads first track, last track, lead-out,
// then each start: "1+6+95462+150+…+80489".
TDiscLayout Example() {
    return Layout({150, 15363, 32314, 46592, 63414, 80489}, 95462);
}

} // namespace

// Registers both types with Qt's meta-type system so that addColumn and QFETCH can store and read
// them as test data.
Q_DECLARE_METATYPE(TDiscLayout)
Q_DECLARE_METATYPE(TCanned)

class TestMusicBrainz : public QObject {
    Q_OBJECT
private slots:
    void discIds_data();
    void discIds();
    void discIdOfAGeneratedImage();
    void answerMapping();
    void lookups_data();
    void lookups();
    void requestAndRateLimit();
    void refusals();
    void requestFromWithinTheEnd_data();
    void requestFromWithinTheEnd();
    void redirectsStayOnTheServer_data();
    void redirectsStayOnTheServer();
    void settings();
    void idsBeforeTheyLeaveTheAnswer_data();
    void idsBeforeTheyLeaveTheAnswer();

private:
    // Pacing is switched off so that retry and time-out tests do not wait a second between
    // requests. Tests that check pacing set the interval back themselves.
    std::unique_ptr<TMusicBrainz> Client(TFakeService& server) {
        auto mb = std::make_unique<TMusicBrainz>();
        mb->ServerUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.Port());
        mb->SetMinIntervalMs(0);
        return mb;
    }
};

// An id of "y" means only a 28-character id is expected. An empty id and toc mean the layout is
// rejected.
void TestMusicBrainz::discIds_data() {
    QTest::addColumn<TDiscLayout>("layout");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("toc");
    QTest::newRow("published example")
        << Example() << kExampleId << "1+6+95462+150+15363+32314+46592+63414+80489";
    // The data track starts 11400 frames after the audio lead-out, at 106862, and the disc
    // lead-out moves to 200000. The expected toc is still the plain example's, so AudioSession
    // must drop track 7 and restore 95462 as the lead-out.
    TDiscLayout enhanced = Example();
    enhanced.Tracks.push_back({7, 95462 + 11400, false});
    enhanced.LeadOut = 200000;
    QTest::newRow("data track at the end: audio session only")
        << enhanced << kExampleId << "1+6+95462+150+15363+32314+46592+63414+80489";
    // Two minutes of audio, then data at once (one session, as an image
    // lays it out): no session gap fits, the audio ends where data starts.
    const TDiscLayout shortAudio{{{1, 150, true}, {2, 150 + 9000, false}}, 20000};
    // Audio at 150 and data at 9150 with no gap give the toc "1+1+9150+150": track 1 is both first
    // and last, and the data start serves as the audio lead-out.
    QTest::newRow("short audio, then data") << shortAudio << "y"
                                            << "1+1+9150+150";
    QTest::newRow("no track") << TDiscLayout{} << ""
                              << "";
    // Each of the next four rows breaks one rule of a table of contents: numbering skips 2, two
    // starts are equal, the lead-out equals the last start, and numbering begins at 0.
    QTest::newRow("numbers not in a row")
        << TDiscLayout{{{1, 150, true}, {3, 900, true}}, 2000} << ""
        << "";
    QTest::newRow("starts not rising") << Layout({150, 150}, 2000) << ""
                                       << "";
    QTest::newRow("lead-out before the last start") << Layout({150, 900}, 900) << ""
                                                    << "";
    QTest::newRow("track 0") << Layout({150}, 900, 0) << ""
                             << "";
    // Numbering need not start at 1: tracks 3 and 4 give the toc "3+4+2000+150+900".
    QTest::newRow("first track 3") << Layout({150, 900}, 2000, 3) << "y"
                                   << "3+4+2000+150+900";
}

// Both functions get the audio session, not the raw layout, so the rows above also test what
// AudioSession keeps.
void TestMusicBrainz::discIds() {
    QFETCH(TDiscLayout, layout);
    QFETCH(QString, id);
    QFETCH(QString, toc);
    const TDiscLayout audio = AudioSession(layout);
    if (id == "y")
        QCOMPARE(MusicBrainzDiscId(audio).size(), 28);
    else
        QCOMPARE(MusicBrainzDiscId(audio), id);
    QCOMPARE(MusicBrainzTocParameter(audio), toc);
}

void TestMusicBrainz::discIdOfAGeneratedImage() {
    // The process id in the directory name keeps concurrent test runs from writing the same image.
    const auto dir =
        std::filesystem::temp_directory_path() / ("lorimel-mbimage-" + std::to_string(::getpid()));
    const TTestDisc disc = WriteTestDisc(dir, {300, 450, 600});
    TCdRipper ripper(MakeCdExtractor(disc.Cue.string()));
    TRipToc toc;
    // The image is read through the same ripper path a real disc takes, and it is removed once the
    // table of contents is in memory.
    QCOMPARE(ripper.ReadToc(toc), int(CdTocRead));
    std::filesystem::remove_all(dir);
    // Tracks at 150, 450 and 900 frames, lead-out at 1500: hashed by hand.
    QCOMPARE(MusicBrainzDiscId(AudioSession(DiscLayoutOf(toc))),
             QString("r76jEjhsNSTmDPF3tXjjEvPmnMk-"));
}

void TestMusicBrainz::answerMapping() {
    // The track count of 6 passed to the parser is what picks the medium that lists the disc.
    // Per-track artists fall back to the release artist when absent, as track 0 shows.
    const QByteArray tracks = CompilationTracks();
    const TMbParseResult r =
        ParseMusicBrainzAnswer(Answer({Release("Album", "1991-05-13", tracks)}), kExampleId, 6);
    QVERIFY(r.Ok);
    QCOMPARE(r.Releases.size(), 1);
    const TMbRelease& a = r.Releases[0];
    QCOMPARE(a.Title, QString("Album"));
    QCOMPARE(a.Artist, QString("Band & Friend"));
    QCOMPARE(a.Year, QString("1991"));
    QCOMPARE(a.Country, QString("GB"));
    QCOMPARE(a.Genre, QString("rock"));
    QCOMPARE(a.DiscNumber, 2); // the medium that lists the disc, not the first
    QCOMPARE(a.TrackCount, 6);
    QCOMPARE(a.Tracks.size(), 3);
    QCOMPARE(a.Tracks[0].Title, QString("One"));
    QCOMPARE(a.Tracks[0].Artist, QString("Band & Friend"));
    QCOMPARE(a.Tracks[1].Artist, QString("Guest"));
    QCOMPARE(a.Tracks[2].Title, QString("From the recording"));
    QCOMPARE(a.Tracks[2].Artist, QString("Rec Artist"));

    // A look-up by table of contents lists releases without the disc id:
    // the medium with the disc's track count is taken.
    const TMbParseResult fuzzy = ParseMusicBrainzAnswer(FuzzyAnswer(), kExampleId, 12);
    QVERIFY(fuzzy.Ok);
    QCOMPARE(fuzzy.Releases[0].DiscNumber, 2);
    QCOMPARE(fuzzy.Releases[0].Year, QString()); // not four digits
    QCOMPARE(fuzzy.Releases[0].Genre, QString());

    // Fields of the wrong type are absent; the lists are capped.
    const TMbParseResult capped =
        ParseMusicBrainzAnswer(ManyReleases(kMbMaxReleases + 5, 150), kExampleId, 6);
    QVERIFY(capped.Ok);
    QCOMPARE(capped.Releases.size(), kMbMaxReleases);
    QCOMPARE(capped.Releases[0].Title, QString());
    QCOMPARE(capped.Releases[0].Tracks.size(), kMbMaxTracks);

    // Truncated JSON, a top-level array and an empty body must each fail with an error text, not
    // yield an empty success.
    for (const QByteArray& bad : {QByteArray("{\"releases\":["), QByteArray("[]"), QByteArray()}) {
        const TMbParseResult r2 = ParseMusicBrainzAnswer(bad, kExampleId, 6);
        QVERIFY(!r2.Ok);
        QVERIFY(!r2.Error.isEmpty());
    }
}

// "requests" is the number of requests the server saw. "error" only needs to be contained in
// ErrorText, so rows can name a fragment of a message in the user's language.
void TestMusicBrainz::lookups_data() {
    QTest::addColumn<QList<TCanned>>("answers");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("releases");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("error"); // a part of the reason
    const int found = int(TMbLookupState::Found);
    const int notFound = int(TMbLookupState::NotFound);
    const int failed = int(TMbLookupState::Failed);
    const QByteArray one = Answer({Release("A", "2001", Track("x", ""))});
    const QByteArray three =
        Answer({Release("A", "2001", Track("x", "")), Release("B", "2002", Track("y", "")),
                Release("C", "2003", Track("z", ""))});
    QTest::newRow("one release") << QList<TCanned>{{200, one}} << found << 1 << 1 << "";
    QTest::newRow("three releases") << QList<TCanned>{{200, three}} << found << 3 << 1 << "";
    QTest::newRow("404") << QList<TCanned>{{404, "{\"error\":\"Not Found\"}"}} << notFound << 0 << 1
                         << "";
    QTest::newRow("no release") << QList<TCanned>{{200, "{\"releases\":[]}"}} << notFound << 0 << 1
                                << "";
    // A 503 with Retry-After is retried once; the spacing check in lookups applies only to rows
    // whose tag contains "Retry-After".
    QTest::newRow("503, retried after Retry-After")
        << QList<TCanned>{{503, "", "Retry-After: 1\r\n"}, {200, one}} << found << 1 << 2 << "";
    // The single 503 answer repeats, so the retry also gets 503. The look-up fails after two
    // requests, which shows there is only one retry.
    QTest::newRow("503 twice") << QList<TCanned>{{503, "", "Retry-After: 0\r\n"}} << failed << 0
                               << 2 << "occupato";
    // "Too many requests" is the same request to slow down.
    QTest::newRow("429, retried after Retry-After")
        << QList<TCanned>{{429, "", "Retry-After: 1\r\n"}, {200, one}} << found << 1 << 2 << "";
    QTest::newRow("invalid JSON") << QList<TCanned>{{200, "{\"releases\": [ {\"title\": "}}
                                  << failed << 0 << 1 << "risposta non valida";
    // The cause in the user's language, with the server's status.
    QTest::newRow("500") << QList<TCanned>{{500, "oops"}} << failed << 0 << 1
                         << "il server ha risposto HTTP 500 Canned";
    // With SetTimeoutMs(300) in lookups, the stalled reply fails within the 10-second wait, after
    // one request.
    QTest::newRow("stalled") << QList<TCanned>{{200, "", "", true}} << failed << 0 << 1 << "entro";
    // The body is two bytes, but the declared length is enough for the look-up to fail.
    QTest::newRow("declared flood") << QList<TCanned>{{200, "{}", "Content-Length: 900000000\r\n"}}
                                    << failed << 0 << 1 << "supera";
}

void TestMusicBrainz::lookups() {
    QFETCH(QList<TCanned>, answers);
    QFETCH(int, state);
    QFETCH(int, releases);
    QFETCH(int, requests);
    QFETCH(QString, error);
    TFakeService server;
    QVERIFY(server.Listen());
    server.Answers = answers;
    server.Clock.start();
    auto mb = Client(server);
    // A short time-out keeps the stalled row quick. Rows with Retry-After: 1 still finish, so the
    // time-out does not apply to the wait between attempts.
    mb->SetTimeoutMs(300);
    QStringList statuses;
    mb->OnStatusMessage = [&](TMusicBrainz*, const QString& s) { statuses << s; };
    QSignalSpy done(mb.get(), &TMusicBrainz::LookupDone);
    // Lookup returns 0 and is busy at once, so the result arrives only through LookupDone.
    QCOMPARE(mb->Lookup(Example()), 0);
    QVERIFY(mb->Busy());
    QVERIFY(done.wait(10000));
    QCOMPARE(done.size(), 1);
    QCOMPARE(int(mb->State()), state);
    QCOMPARE(mb->Releases().size(), releases);
    QCOMPARE(server.Heads.size(), requests);
    QVERIFY2(mb->ErrorText().contains(error), qPrintable(mb->ErrorText()));
    // The error text is empty exactly when the state is not Failed; NotFound carries no error.
    QCOMPARE(mb->ErrorText().isEmpty(), state != int(TMbLookupState::Failed));
    QVERIFY(!statuses.isEmpty());
    if (requests == 2 && QByteArray(QTest::currentDataTag()).contains("Retry-After"))
        QVERIFY(server.Times[1] - server.Times[0] >= 900); // the wait the server asked for
    QVERIFY(!mb->Busy());
}

// The server answers every request with 404 so that each look-up ends quickly as NotFound and only
// its timing matters.
void TestMusicBrainz::requestAndRateLimit() {
    TFakeService server;
    QVERIFY(server.Listen());
    server.Answers = {{404, "{}"}};
    server.Clock.start();
    auto mb = Client(server);
    mb->SetMinIntervalMs(TMusicBrainz::kMinIntervalMs);
    QSignalSpy done(mb.get(), &TMusicBrainz::LookupDone);
    QCOMPARE(mb->Lookup(Example()), 0);
    QVERIFY(done.wait(10000));
    QCOMPARE(mb->Lookup(Example()), 0);
    QVERIFY(done.wait(10000));
    QCOMPARE(server.Heads.size(), 2);
    QVERIFY(server.Times[1] - server.Times[0] >= 900); // at most one request a second
    // Two look-ups that wait for their turn together still go a second apart.
    auto other = Client(server);
    other->SetMinIntervalMs(TMusicBrainz::kMinIntervalMs);
    QSignalSpy otherDone(other.get(), &TMusicBrainz::LookupDone);
    QCOMPARE(mb->Lookup(Example()), 0);
    QCOMPARE(other->Lookup(Example()), 0);
    QVERIFY(done.wait(10000));
    // The other look-up may already have ended while done.wait was running, so it waits only if it
    // has not.
    QVERIFY(otherDone.size() == 1 || otherDone.wait(10000));
    QCOMPARE(server.Heads.size(), 4);
    QVERIFY2(server.Times[3] - server.Times[2] >= 900,
             qPrintable(QString::number(server.Times[3] - server.Times[2])));

    // The head's first line is "GET <target> HTTP/1.1"; value(1) takes the target without failing
    // if the line has fewer parts.
    const QList<QByteArray> lines = server.Heads[0].split('\n');
    const QUrl url(QString::fromLatin1(lines[0].split(' ').value(1)));
    // ServerUrl has no trailing slash in Client, so the client itself adds the /ws/2/discid/ path
    // after the server root.
    QCOMPARE(url.path(), QString("/ws/2/discid/") + kExampleId);
    QCOMPARE(url.query(QUrl::FullyEncoded),
             QString("toc=1+6+95462+150+15363+32314+46592+63414+80489"
                     "&inc=artists+recordings&fmt=json"));
    QByteArray agent;
    for (const QByteArray& line : lines)
        if (line.toLower().startsWith("user-agent:"))
            agent = line.mid(11).trimmed();
    QCOMPARE(agent, QByteArray("Lorimel/0.7.1 ( http://www.lorimel.org/ )"));
}

void TestMusicBrainz::refusals() {
    TFakeService server;
    QVERIFY(server.Listen());
    // The stalled answer keeps the accepted look-up under way, so the refusal while busy can be
    // checked.
    server.Answers = {{200, "", "", true}};
    auto mb = Client(server);
    QSignalSpy done(mb.get(), &TMusicBrainz::LookupDone);
    // An empty layout fails synchronously: -1, state Failed and an error text, with no request
    // sent.
    QCOMPARE(mb->Lookup(TDiscLayout{}), -1);
    QCOMPARE(int(mb->State()), int(TMbLookupState::Failed));
    QVERIFY(!mb->ErrorText().isEmpty());
    mb->ServerUrl = "ftp://127.0.0.1/";
    QCOMPARE(mb->Lookup(Example()), -1);
    // A trailing slash on the server URL is accepted.
    mb->ServerUrl = QStringLiteral("http://127.0.0.1:%1/").arg(server.Port());
    QCOMPARE(mb->Lookup(Example()), 0);
    // A second look-up while one is under way is refused; the first goes on.
    QCOMPARE(mb->Lookup(Example()), -1);
    QVERIFY(mb->Busy());
    mb->Cancel();
    QVERIFY(!mb->Busy());
    // Checked right after Cancel: the cancelled look-up has not emitted LookupDone.
    QCOMPARE(done.size(), 0);
}

// The GET the look-up is made of: a receiver of its end that sends the next
// request at once gets that request's own end, and only that; one that
// destroys the GET leaves nothing behind that uses it (the sanitizer build
// tells).
void TestMusicBrainz::requestFromWithinTheEnd_data() {
    QTest::addColumn<QList<TCanned>>("answers");
    QTest::addColumn<QStringList>("ends");
    QTest::addColumn<bool>("destroy"); // at the first end, instead of the next request
    // "ok" is the answer the follow-up request should get after each kind of first end.
    const TCanned ok{200, "ok"};
    // The server declares a body over the cap and closes before sending any:
    // the cap is seen only as the reply finishes.
    const TCanned flood{200, "", "Content-Length: 900000000\r\n"};
    const TCanned stall{200, "", "", true};
    for (const bool destroy : {false, true}) {
        // newRow returns a reference, so the lambda returns its address and each row is filled
        // through *row(...). The suffix keeps the tags unique across the two passes.
        const auto row = [&](const char* name) {
            return &QTest::newRow(
                qPrintable(QString::fromLatin1(name) + (destroy ? ", destroyed" : ", next")));
        };
        // When the GET is destroyed at its first end there is no second request, so only the first
        // expected end remains.
        const auto ends = [&](QStringList all) { return destroy ? all.mid(0, 1) : all; };
        *row("after an answer") << QList<TCanned>{{404, "{}"}, ok} << ends({"404 {}", "200 ok"})
                                << destroy;
        *row("after a declared flood without a body")
            << QList<TCanned>{flood, ok} << ends({"failed", "200 ok"}) << destroy;
        *row("after a flood") << QList<TCanned>{{200, QByteArray(5000, 'x')}, ok}
                              << ends({"failed", "200 ok"}) << destroy;
        *row("after a time-out") << QList<TCanned>{stall, ok} << ends({"failed", "200 ok"})
                                 << destroy;
    }
    // A redirect's own body is no part of the answer.
    QTest::newRow("redirected") << QList<TCanned>{{302, "moved", "Location: /there\r\n"}, ok}
                                << QStringList{"200 ok"} << false;
}

void TestMusicBrainz::requestFromWithinTheEnd() {
    QFETCH(QList<TCanned>, answers);
    QFETCH(QStringList, ends);
    QFETCH(bool, destroy);
    TFakeService server;
    QVERIFY(server.Listen());
    server.Answers = answers;
    server.Clock.start();
    auto get = std::make_unique<THttpGet>(1000, 1500);
    const QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.Port())));
    QStringList seen;
    // Called from inside the end's own handler: it either destroys the emitting GET or restarts
    // it, which is the re-entry under test.
    const auto next = [&] {
        if (destroy)
            get.reset();
        else if (seen.size() < ends.size())
            get->Start(request);
    };
    connect(get.get(), &THttpGet::Answered, this, [&](const THttpAnswer& a) {
        seen << QString::number(a.Status) + ' ' + QString::fromUtf8(a.Body);
        next();
    });
    connect(get.get(), &THttpGet::Failed, this, [&](const QString&) {
        seen << QStringLiteral("failed");
        next();
    });
    get->Start(request);
    // Polls up to 200 × 50 ms, or 10 s, until every expected end is seen and no GET is still busy.
    for (int i = 0; i < 200 && (seen.size() < ends.size() || (get && get->Busy())); ++i)
        QTest::qWait(50);
    // The extra wait lets queued work from the last end run, so a stray second end would show up
    // in seen.
    QTest::qWait(100); // what the end left to run
    QCOMPARE(seen, ends);
    // A destroyed GET must stay null, and a surviving one must be idle.
    QCOMPARE(get == nullptr, destroy);
    QVERIFY(!get || !get->Busy());
}

void TestMusicBrainz::redirectsStayOnTheServer_data() {
    // Where the server sends the request: "port" stands for another port of
    // this machine, where a second server listens.
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("followed");
    QTest::newRow("another path") << "/there" << true;
    QTest::newRow("same server, spelled out") << "http://127.0.0.1:SELF/there" << true;
    QTest::newRow("another port") << "http://127.0.0.1:OTHER/there" << false;
    // "localhost" is refused even on the same port, so redirects are compared by host text, not by
    // where the name resolves.
    QTest::newRow("another host name, same port") << "http://localhost:SELF/there" << false;
    QTest::newRow("another scheme") << "https://127.0.0.1:SELF/there" << false;
}

void TestMusicBrainz::redirectsStayOnTheServer() {
    QFETCH(QString, location);
    QFETCH(bool, followed);
    TFakeService server, other;
    QVERIFY(server.Listen() && other.Listen());
    // SELF and OTHER are replaced with the two servers' ports.
    location.replace("SELF", QString::number(server.Port()))
        .replace("OTHER", QString::number(other.Port()));
    // The server answers a 302 to the substituted location, then "here"; the other server would
    // answer "elsewhere".
    server.Answers = {{302, "moved", "Location: " + location.toLatin1() + "\r\n"}, {200, "here"}};
    other.Answers = {{200, "elsewhere"}};
    THttpGet get(1000, 5000);
    QList<QByteArray> answered;
    QSignalSpy failed(&get, &THttpGet::Failed);
    connect(&get, &THttpGet::Answered, this, [&](const THttpAnswer& a) { answered << a.Body; });
    get.Start(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.Port()))));
    // Waits for exactly one end, whichever it is: an answer or a failure.
    QTRY_VERIFY_WITH_TIMEOUT(answered.count() + failed.count() == 1, 10000);
    QCOMPARE(answered.count(), followed ? 1 : 0);
    if (followed) {
        QCOMPARE(answered[0], QByteArray("here"));
        QCOMPARE(server.Heads.size(), 2);
    } else {
        // A refused redirect fails with a message containing the expected fragment, and no request
        // follows it.
        QVERIFY2(failed[0][0].toString().contains("reindirizzamento"),
                 qPrintable(failed[0][0].toString()));
        QCOMPARE(server.Heads.size(), 1);
    }
    // The short wait gives any request to the other port time to arrive before its count is
    // checked.
    QTest::qWait(50);
    QCOMPARE(other.Heads.size(), 0);
}

void TestMusicBrainz::settings() {
    // Defaults come first: the default server and First unset. Then a write is read back
    // unchanged.
    TTestHome home;
    ConfigInit("Lorimel");
    TMusicBrainzSettings s = ReadMusicBrainzSettings();
    QCOMPARE(s.Server, QString(TMusicBrainz::kDefaultServer));
    QVERIFY(!s.First);
    WriteMusicBrainzSettings({"http://127.0.0.1:9", true});
    s = ReadMusicBrainzSettings();
    QCOMPARE(s.Server, QString("http://127.0.0.1:9"));
    QVERIFY(s.First);
}

void TestMusicBrainz::idsBeforeTheyLeaveTheAnswer_data() {
    // The ids go into the ripped files' tags: only the form MusicBrainz
    // gives them passes.
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("valid");
    // Accepted ids have hex groups of 8, 4, 4, 4 and 12 characters in either case. Each failing
    // row breaks the form in one way, including a trailing newline and a path prefix.
    QTest::newRow("lower case") << "5b7c3a1e-2d4f-4a6b-8c9d-0e1f2a3b4c5d" << true;
    QTest::newRow("upper case") << "5B7C3A1E-2D4F-4A6B-8C9D-0E1F2A3B4C5D" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("short group") << "5b7c3a1e-2d4f-4a6b-8c9d-0e1f2a3b4c5" << false;
    QTest::newRow("not hex") << "5b7c3a1e-2d4f-4a6b-8c9d-0e1f2a3b4c5g" << false;
    QTest::newRow("second line") << "5b7c3a1e-2d4f-4a6b-8c9d-0e1f2a3b4c5d\nX" << false;
    QTest::newRow("line end") << "5b7c3a1e-2d4f-4a6b-8c9d-0e1f2a3b4c5d\n" << false;
    QTest::newRow("path") << "../../5b7c3a1e-2d4f-4a6b-8c9d-0e1f2a3b4c5d" << false;
}

void TestMusicBrainz::idsBeforeTheyLeaveTheAnswer() {
    QFETCH(QString, id);
    QFETCH(bool, valid);
    QCOMPARE(IsMbId(id), valid);
    // The recording's id is read with the track.
    const QByteArray tracks =
        QJsonDocument(
            QJsonObject{{"title", "One"}, {"recording", QJsonObject{{"id", id}, {"title", "rec"}}}})
            .toJson(QJsonDocument::Compact);
    const TMbParseResult r =
        ParseMusicBrainzAnswer(Answer({Release("Album", "1991", tracks)}), kExampleId, 6);
    QVERIFY(r.Ok);
    // The parsed id is compared with the trimmed input, so a trailing newline in the JSON value
    // does not survive into RecordingId.
    QCOMPARE(r.Releases[0].Tracks[0].RecordingId, id.trimmed());
}

QTEST_MAIN(TestMusicBrainz)
#include "test_musicbrainz.moc"
