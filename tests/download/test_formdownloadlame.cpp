// The encoder download window against an HTTP server on 127.0.0.1 written
// here: success through a redirection, HTTP errors, a refused connection, a
// redirection loop, bodies that are no encoder library or cannot serve the
// ripper, a cut body, a wrong digest, a body that never ends, a target that
// cannot be written, the question before an unverified file is tried; the
// temporary files in every case.
#include "common/httptestserver.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "download/formdownloadlame.h"
#include "encoderfile.h"
#include "support/configurazione.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

// One canned answer.
struct TAnswer {
    // The defaults describe a 200 answer with an empty body, no redirection and a Content-Length
    // equal to the body's size.
    int status = 200;
    QByteArray body;
    QByteArray location;  // a redirection's target
    qint64 declared = -1; // Content-Length when not the body's size
    bool trickle = false; // the body comes one byte at a time, slowly
};

// Answers GET requests by path and remembers the requests' heads.
class TFakeHttpServer : public THttpTestServer {
public:
    // Absolute URLs on this server, used both as the window's address and as the Location target
    // of redirections.
    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(path);
    }
    // Keyed by the path exactly as the request line carries it. A path with no entry gets a 404
    // whose body is "not here".
    QHash<QByteArray, TAnswer> Answers;
    QList<QByteArray> Requests;

private:
    void Answer(QTcpSocket* socket, const QByteArray& head) override {
        Requests << head;
        // The path is the second space-separated word of the request line: "GET
        // /moved/libmp3lame.so.0 HTTP/1.1" gives "/moved/libmp3lame.so.0". A head with no space
        // gives an empty path, which gets the 404.
        const QByteArray path = head.split(' ').value(1);
        const TAnswer answer = Answers.value(path, TAnswer{404, "not here", {}, -1});
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Canned\r\n";
        if (!answer.location.isEmpty())
            response += "Location: " + answer.location + "\r\n";
        // A declared length larger than the body, followed by the disconnect below, makes the
        // connection close before the promised bytes arrive. The cut-body row sends half the
        // library this way.
        const qint64 length = answer.declared >= 0 ? answer.declared : answer.body.size();
        response += "Content-Length: " + QByteArray::number(length) + "\r\n";
        response += "Connection: close\r\n\r\n";
        if (answer.trickle) {
            // One byte each 200 ms, for at most two minutes.
            socket->write(response);
            auto* timer = new QTimer(socket);
            // The timer is a child of the socket, so it is deleted with the connection. After 600
            // ticks it stops but the socket stays open, and only the client's own deadline ends
            // the request.
            connect(timer, &QTimer::timeout, socket, [socket, timer, sent = 0]() mutable {
                if (++sent > 600)
                    timer->stop();
                else
                    socket->write("x");
            });
            timer->start(200);
            return;
        }
        response += answer.body;
        socket->write(response);
        // Closing after the body, together with "Connection: close", tells the client where the
        // answer ends.
        socket->disconnectFromHost();
    }
};

} // namespace

class TestFormDownloadLame : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void successThroughRedirection();
    void failures_data();
    void failures();
    void unverifiedFileIsAskedAboutFirst();
    void slowBodyEndsAtTheDeadline();
    void reasonsInTheUserLanguage();
    void secondPressListsTheFileOnce();
    void retryWithoutBodyUsesNoEarlierFile();
    void closingWhileBusyLeavesNothing();
    void translated();

private:
    // A window on the address, its download run to its end.
    bool RunDownload(TFormDownloadLame& window);
    // Lists only plain files in the home's Temp folder, where downloads are written first. A
    // missing folder gives an empty list, the same as a clean one.
    QStringList TempEntries() const {
        return QDir(m_home->path() + "Temp").entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
    // The whole ini is rewritten, so a TimeoutSeconds line written earlier is dropped; ConfigInit
    // then reloads it. An empty sha leaves the download without a digest, which leads to the
    // confirmation box.
    void SetUrl(const QString& url, const QString& sha = {}) {
        m_home->write("Config/Lorimel.ini",
                      ("[Download]\nLameUrl=" + url + "\nLameSha256=" + sha + "\n").toUtf8());
        ConfigInit(QStringLiteral("Lorimel"));
    }

    // The stand-in for a bad download (tests/badlame/<variant>).
    static QByteArray BadLibrary(const QString& variant) {
        return ReadAll(QStringLiteral(LORIMEL_BINARY_DIR "/tests/badlame/") + variant +
                       QStringLiteral("/libbadlame.so"));
    }
    // The processes the stand-ins' code ran in.
    QList<QByteArray> Loads() const {
        // The mark file holds one process id per line. The final newline leaves an empty item,
        // removed here; a missing file reads as empty, meaning nothing was loaded.
        QList<QByteArray> pids = m_home->read("loads").split('\n');
        pids.removeAll(QByteArray());
        return pids;
    }
    static QByteArray OwnPid() { return QByteArray::number(QCoreApplication::applicationPid()); }
    QString Mark() const { return m_home->path() + "loads"; }

    std::unique_ptr<TTestHome> m_home;
    std::unique_ptr<TFakeHttpServer> m_server;
    // Not owned here: the dialog service owns the recorder from init until cleanup replaces it.
    TRecordingDialogs* m_dialogs = nullptr;
    QByteArray m_lame;
};

void TestFormDownloadLame::initTestCase() {
    m_lame = ReadAll(SystemEncoderPath());
    QVERIFY(!m_lame.isEmpty());
}

void TestFormDownloadLame::init() {
    // Each test row gets a fresh home, server and recorder, so files, routes and recorded calls
    // never carry over between rows.
    m_home = std::make_unique<TTestHome>();
    m_server = std::make_unique<TFakeHttpServer>();
    QVERIFY(m_server->Listen());
    // Two routes by default: the real library, and a 302 whose Location is the absolute URL of
    // that library on the same server.
    m_server->Answers.insert("/download/libmp3lame.so.0", {200, m_lame, {}, -1});
    m_server->Answers.insert("/moved/libmp3lame.so.0",
                             {302, {}, m_server->Url("/download/libmp3lame.so.0").toUtf8(), -1});
    auto dialogs = std::make_unique<TRecordingDialogs>();
    m_dialogs = dialogs.get();
    SetDialogs(std::move(dialogs));
    // Language and message table are reset for every test, so a test that loaded English cannot
    // leak into the next one; most expected texts below are Italian.
    SetCurrentLanguage(QString());
    ResetMessageTable();
    qputenv("LORIMEL_TEST_LOAD_MARK", QFile::encodeName(Mark()));
}

void TestFormDownloadLame::cleanup() {
    qunsetenv("LORIMEL_TEST_LOAD_MARK");
    SetDialogs(nullptr);
    m_server.reset();
    m_home.reset();
}

bool TestFormDownloadLame::RunDownload(TFormDownloadLame& window) {
    // The checker program and the ripper library of this build.
    window.LibraryFolders = {QStringLiteral(LORIMEL_BINARY_DIR "/bin/")};
    QSignalSpy finished(&window, &TFormDownloadLame::downloadFinished);
    window.BtnDownload->click();
    // The window waits for the answer without blocking: the button stays
    // off until the request ends.
    if (!window.Busy() || window.BtnDownload->isEnabled())
        return false;
    // Runs the event loop for up to 15 seconds until downloadFinished comes; false means it did
    // not come in time.
    return finished.wait(15000);
}

void TestFormDownloadLame::successThroughRedirection() {
    // With the digest configured nothing is asked.
    SetUrl(
        m_server->Url("/moved/libmp3lame.so.0"),
        QString::fromLatin1(QCryptographicHash::hash(m_lame, QCryptographicHash::Sha256).toHex()));
    auto* window = new TFormDownloadLame;
    QSignalSpy closing(window, &TFormDownloadLame::closing);
    window->show();
    QVERIFY(RunDownload(*window));
    // Success closes the window with result 1 and leaves the library in the home folder, with
    // nothing left in Temp.
    QCOMPARE(closing.size(), 1);
    QCOMPARE(closing.at(0).at(0).toInt(), 1);
    QCOMPARE(window->ModalResult(), 1);
    QCOMPARE(ReadAll(m_home->file("libmp3lame.so.0")), m_lame);
    QVERIFY(TempEntries().isEmpty());
    QVERIFY2(m_dialogs->Calls().isEmpty(), qPrintable(m_dialogs->Exceptions().join('|')));
    // The request as sent.
    QCOMPARE(m_server->Requests.size(), 2);
    const QByteArray& head = m_server->Requests.first();
    QVERIFY(head.startsWith("GET /moved/libmp3lame.so.0 HTTP/1."));
    // The window sends a fixed User-Agent and Accept header and no If-Modified-Since header.
    QVERIFY(head.contains("User-Agent: Mozilla/5.0 (Windows; U; Windows NT 6.0; it;rv:1.8.1.12)"));
    QVERIFY(head.contains("Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"));
    QVERIFY(!head.toLower().contains("if-modified-since"));
    delete window;
}

void TestFormDownloadLame::failures_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("declared");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("triedElsewhere"); // the file's code ran, in another process
    QTest::newRow("404") << "/download/missing.so" << 404 << QByteArray("gone") << qint64(-1)
                         << "404" << false;
    QTest::newRow("500") << "/download/libmp3lame.so.0" << 500 << QByteArray("<html>oops</html>")
                         << qint64(-1) << "500" << false;
    // "REFUSED" is no route: failures() replaces the whole URL with a port where nothing is
    // listening.
    QTest::newRow("refused") << "REFUSED" << 0 << QByteArray() << qint64(-1) << "rifiuta" << false;
    QTest::newRow("redirect loop") << "/loop/libmp3lame.so.0" << 302 << QByteArray() << qint64(-1)
                                   << "troppi reindirizzamenti" << false;
    QTest::newRow("text body") << "/download/libmp3lame.so.0" << 200
                               << QByteArray("<html>Welcome</html>\n").repeated(20) << qint64(-1)
                               << "non è una libreria" << false;
    QTest::newRow("cut body") << "/download/libmp3lame.so.0" << 200 << QByteArray("CUT")
                              << qint64(-1) << "prima della fine del file" << false;
    // The real library against a configured digest that it does not match.
    QTest::newRow("wrong digest") << "/download/libmp3lame.so.0" << 200 << QByteArray("LAME")
                                  << qint64(-1) << "SHA-256" << false;
    // The real library again; here the failure comes from a folder created where the temporary
    // file has to go.
    QTest::newRow("temporary file not writable")
        << "/download/libmp3lame.so.0" << 200 << QByteArray("LAME") << qint64(-1)
        << "Temp/libmp3lame.so.0" << false;
    // The real library again; here the target path is taken by a folder, so the final install
    // cannot write there.
    QTest::newRow("target not writable") << "/download/libmp3lame.so.0" << 200 << QByteArray("LAME")
                                         << qint64(-1) << "Impossibile scrivere" << false;
    // Libraries named like the encoder that cannot serve the ripper.
    QTest::newRow("two entry points only")
        << "/download/libmp3lame.so.0" << 200 << QByteArray("BAD two") << qint64(-1)
        << "manca la funzione 'get_lame_version_numerical'" << false;
    QTest::newRow("unresolved reference")
        << "/download/libmp3lame.so.0" << 200 << QByteArray("BAD unresolved") << qint64(-1)
        << "lorimel_test_nowhere" << false;
    QTest::newRow("constructor ends the process")
        << "/download/libmp3lame.so.0" << 200 << QByteArray("BAD crash") << qint64(-1) << "anomalo"
        << true;
}

void TestFormDownloadLame::failures() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, declared);
    QFETCH(QString, reason);
    QFETCH(bool, triedElsewhere);
    const QByteArray old = "the library that was there before";
    // Except when the target is blocked by a folder, an older library is put in place first, so
    // the test can show that a failure leaves it untouched.
    const bool targetBlocked = QTest::currentDataTag() == QStringLiteral("target not writable");
    if (targetBlocked)
        QVERIFY(QDir().mkpath(m_home->file("libmp3lame.so.0")));
    else
        m_home->write("libmp3lame.so.0", old);
    if (QTest::currentDataTag() == QStringLiteral("temporary file not writable"))
        QVERIFY(QDir().mkpath(m_home->file("Temp/libmp3lame.so.0")));
    if (body == "LAME")
        body = m_lame;
    if (body.startsWith("BAD ")) {
        body = BadLibrary(QString::fromLatin1(body.mid(4)));
        QVERIFY(!body.isEmpty());
    }
    // This route redirects to itself, so the window has to give up instead of following it
    // forever.
    if (path == QStringLiteral("/loop/libmp3lame.so.0"))
        m_server->Answers.insert("/loop/libmp3lame.so.0",
                                 {302, {}, m_server->Url("/loop/libmp3lame.so.0").toUtf8(), -1});
    if (body == "CUT") {
        body = m_lame.left(m_lame.size() / 2);
        declared = m_lame.size();
    }
    QString url = m_server->Url(path);
    if (path == QStringLiteral("REFUSED")) {
        // This server is destroyed when the block ends, before the window connects, so its port
        // refuses the connection.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        url = QStringLiteral("http://127.0.0.1:%1/libmp3lame.so.0").arg(closed.serverPort());
    } else if (status != 302) {
        m_server->Answers.insert(path.toUtf8(), {status, body, {}, declared});
    }
    // An unverified file that passes the reading is tried when the user agrees.
    m_dialogs->QueueMessageAnswer(mrYes);
    SetUrl(url, QTest::currentDataTag() == QStringLiteral("wrong digest")
                    ? QString(64, QLatin1Char('0'))
                    : QString());
    auto* window = new TFormDownloadLame;
    QSignalSpy closing(window, &TFormDownloadLame::closing);
    window->show();
    QVERIFY(RunDownload(*window));
    // Failed: the window stays open for another try.
    QVERIFY(window->isVisible());
    QVERIFY(window->BtnDownload->isEnabled());
    QCOMPARE(closing.size(), 0);
    // Exactly one exception carries the technical reason. The last message box carries the fixed
    // error text, and the reason never mentions a followed 302.
    QCOMPARE(m_dialogs->Exceptions().size(), 1);
    const QString shown = m_dialogs->Exceptions().first();
    QVERIFY2(shown.contains(reason, Qt::CaseInsensitive), qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("HTTP 302")), qPrintable(shown));
    // In rows that get as far as the confirmation, Messages also holds that mrYes question, so
    // only the last box is checked.
    QVERIFY(!m_dialogs->Messages().isEmpty());
    QCOMPARE(m_dialogs->Messages().last().kind, TMsgKind::Error);
    QCOMPARE(m_dialogs->Messages().last().text,
             QStringLiteral("Impossibile scaricare il file indicato"));
    QCOMPARE(m_dialogs->Messages().last().title, QStringLiteral("Errore download"));
    // No code of the file ran in the player; only the checker ran it.
    QVERIFY(!Loads().contains(OwnPid()));
    // Compared as a bool: any load at all must happen in the crash row and in no other row.
    QCOMPARE(!Loads().isEmpty(), triedElsewhere);
    // Nothing replaced the target.
    if (!targetBlocked)
        QCOMPARE(ReadAll(m_home->file("libmp3lame.so.0")), old);
    // Closing after a failure ends with a result other than 1 and empties Temp. Before the close,
    // Temp may still hold the download.
    window->close();
    QCOMPARE(closing.size(), 1);
    QVERIFY(closing.at(0).at(0).toInt() != 1);
    QVERIFY(TempEntries().isEmpty());
    delete window;
}

void TestFormDownloadLame::unverifiedFileIsAskedAboutFirst() {
    // No digest configured: the user is asked before anything of the file
    // runs. Declined, nothing is tried or installed, and nothing is an error.
    m_server->Answers.insert("/download/libmp3lame.so.0", {200, BadLibrary("crash"), {}, -1});
    SetUrl(m_server->Url("/download/libmp3lame.so.0"));
    TFormDownloadLame window;
    window.show();
    // The answer is queued before the click because the question is asked during the download
    // itself.
    m_dialogs->QueueMessageAnswer(mrNo);
    QVERIFY(RunDownload(window));
    QCOMPARE(m_dialogs->Messages().size(), 1);
    const TMessageBoxCall asked = m_dialogs->Messages().first();
    QCOMPARE(asked.kind, TMsgKind::Confirmation);
    QCOMPARE(asked.buttons, TMsgButtons(mbYesNo));
    QCOMPARE(asked.title, QStringLiteral("File non verificato"));
    QVERIFY2(asked.text.contains(QStringLiteral("SHA-256")), qPrintable(asked.text));
    QVERIFY(m_dialogs->Exceptions().isEmpty());
    QVERIFY(Loads().isEmpty());
    QVERIFY(!QFile::exists(m_home->file("libmp3lame.so.0")));
    QVERIFY(TempEntries().isEmpty());
    QVERIFY(window.isVisible());
    QVERIFY(window.BtnDownload->isEnabled());
    // Declining is not a failure: there is no exception, the modal result stays 0, and the window
    // can be used again.
    QCOMPARE(window.ModalResult(), 0);

    // The real encoder, agreed to: installed.
    m_server->Answers.insert("/download/libmp3lame.so.0", {200, m_lame, {}, -1});
    m_dialogs->QueueMessageAnswer(mrYes);
    QVERIFY(RunDownload(window));
    QCOMPARE(m_dialogs->Messages().size(), 2);
    QCOMPARE(m_dialogs->Messages().last().kind, TMsgKind::Confirmation);
    QVERIFY2(m_dialogs->Exceptions().isEmpty(), qPrintable(m_dialogs->Exceptions().join('|')));
    QCOMPARE(window.ModalResult(), 1);
    QCOMPARE(ReadAll(m_home->file("libmp3lame.so.0")), m_lame);
}

void TestFormDownloadLame::slowBodyEndsAtTheDeadline() {
    // A byte every 200 ms never stalls the transfer, but the whole
    // download has a time limit (here a second, from the setting).
    m_server->Answers.insert("/download/libmp3lame.so.0", {200, {}, {}, 1000000, true});
    // The ini is written directly because SetUrl writes no TimeoutSeconds line.
    m_home->write("Config/Lorimel.ini",
                  ("[Download]\nLameUrl=" + m_server->Url("/download/libmp3lame.so.0") +
                   "\nTimeoutSeconds=1\n")
                      .toUtf8());
    ConfigInit(QStringLiteral("Lorimel"));
    TFormDownloadLame window;
    // The window already has the setting right after it is built, so ConfigInit has to come before
    // construction.
    QCOMPARE(window.TimeoutSeconds, 1);
    window.show();
    QVERIFY(RunDownload(window));
    QCOMPARE(m_dialogs->Exceptions().size(), 1);
    QVERIFY2(m_dialogs->Exceptions().first().contains(QStringLiteral("entro 1 secondi")),
             qPrintable(m_dialogs->Exceptions().first()));
    QVERIFY(!QFile::exists(m_home->file("libmp3lame.so.0")));
    // Closing removes the partial temporary file that the timed-out download left behind.
    window.close();
    QVERIFY(TempEntries().isEmpty());

    // Without the setting, the default limit holds.
    SetUrl(m_server->Url("/download/libmp3lame.so.0"));
    TFormDownloadLame defaulted;
    QCOMPARE(defaulted.TimeoutSeconds, TFormDownloadLame::DefaultTimeoutSeconds);
}

void TestFormDownloadLame::reasonsInTheUserLanguage() {
    // A redirection loop, in English: the cause, in the language in force.
    QFile shipped(QStringLiteral(LORIMEL_SOURCE_DIR "/data/Langs/English.lng"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    m_home->write("Langs/English.lng", shipped.readAll());
    SetCurrentLanguage(QStringLiteral("English"));
    // The shipped English file is copied into the home and loaded as the message table, so the
    // technical reason comes out in English too.
    QVERIFY(LoadMessageTableFrom(m_home->file("Langs/English.lng")));
    m_server->Answers.insert("/loop/libmp3lame.so.0",
                             {302, {}, m_server->Url("/loop/libmp3lame.so.0").toUtf8(), -1});
    SetUrl(m_server->Url("/loop/libmp3lame.so.0"));
    TFormDownloadLame window;
    window.show();
    QVERIFY(RunDownload(window));
    QCOMPARE(m_dialogs->Exceptions().size(), 1);
    QVERIFY2(m_dialogs->Exceptions().first().contains(QStringLiteral("too many redirections")),
             qPrintable(m_dialogs->Exceptions().first()));
    QCOMPARE(m_dialogs->Messages().last().text, QStringLiteral("Unable to download the file"));
    // The status label shows the same translated reason as the exception.
    QVERIFY(window.LblStato->Caption().contains(QStringLiteral("too many redirections")));
    // English is switched off at the end so that the test leaves the default language in force.
    SetCurrentLanguage(QString());
    ResetMessageTable();
}

void TestFormDownloadLame::secondPressListsTheFileOnce() {
    // A text body fails the check, but its file stays in Temp while the window is open.
    m_server->Answers.insert("/download/libmp3lame.so.0", {200, "plain text, no library", {}, -1});
    SetUrl(m_server->Url("/download/libmp3lame.so.0"));
    TFormDownloadLame window;
    window.show();
    QVERIFY(RunDownload(window));
    QVERIFY(RunDownload(window));
    // After two failed tries the single temporary path is listed once, and only one file exists on
    // disk.
    QCOMPARE(window.TempFiles(), QStringList{m_home->path() + "Temp/libmp3lame.so.0"});
    QCOMPARE(TempEntries(), QStringList{"libmp3lame.so.0"});
    window.close();
    QVERIFY(TempEntries().isEmpty());
}

void TestFormDownloadLame::retryWithoutBodyUsesNoEarlierFile() {
    // The first try brings the library but fails on its digest; the retry
    // gets an empty success answer. The file the first try left in Temp is
    // not this answer's body.
    SetUrl(m_server->Url("/download/libmp3lame.so.0"), QString(64, QLatin1Char('0')));
    TFormDownloadLame window;
    window.show();
    QVERIFY(RunDownload(window));
    QCOMPARE(TempEntries(), QStringList{"libmp3lame.so.0"});
    // The digest is set on the window directly so that the retry would pass verification if it
    // reused the real library still left in Temp from the first try.
    window.ExpectedSha256 =
        QString::fromLatin1(QCryptographicHash::hash(m_lame, QCryptographicHash::Sha256).toHex());
    // A 200 answer with an empty body and Content-Length 0.
    m_server->Answers.insert("/download/libmp3lame.so.0", {200, {}, {}, -1});
    QVERIFY(RunDownload(window));
    QCOMPARE(window.ModalResult(), 0);
    QVERIFY(window.isVisible());
    QCOMPARE(m_dialogs->Exceptions().size(), 2);
    // The window reports that the server sent no file instead of installing the bytes left over
    // from the first try.
    QVERIFY2(m_dialogs->Exceptions().last().contains("non ha inviato alcun file"),
             qPrintable(m_dialogs->Exceptions().last()));
    QVERIFY(!QFile::exists(m_home->file("libmp3lame.so.0")));
    window.close();
    QVERIFY(TempEntries().isEmpty());
}

void TestFormDownloadLame::closingWhileBusyLeavesNothing() {
    // A server that never answers: closing the window ends the request.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    SetUrl(QStringLiteral("http://127.0.0.1:%1/libmp3lame.so.0").arg(silent.serverPort()));
    TFormDownloadLame window;
    QSignalSpy closing(&window, &TFormDownloadLame::closing);
    window.show();
    window.BtnDownload->click();
    QVERIFY(window.Busy());
    // Gives the request time to connect before the close interrupts it.
    QTest::qWait(100);
    window.close();
    QCOMPARE(closing.size(), 1);
    // Closing mid-download gives result 0 with nothing installed and nothing left in Temp.
    QCOMPARE(window.ModalResult(), 0);
    QVERIFY(!QFile::exists(m_home->file("libmp3lame.so.0")));
    QVERIFY(TempEntries().isEmpty());
}

void TestFormDownloadLame::translated() {
    QFile shipped(QStringLiteral(LORIMEL_SOURCE_DIR "/data/Langs/English.lng"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    m_home->write("Langs/English.lng", shipped.readAll());
    SetCurrentLanguage(QStringLiteral("English"));
    // The window is built after the language switch, so its captions come out in English.
    TFormDownloadLame window;
    QCOMPARE(window.Caption(), QStringLiteral("Download Lame Encoder"));
    QVERIFY(window.LblSpiegazione->Caption().startsWith(QStringLiteral("To convert to mp3")));
    QCOMPARE(window.BtnDownload->Caption(), QStringLiteral("Download"));
    // Building the window shows no dialog.
    QVERIFY(m_dialogs->Calls().isEmpty());
    SetCurrentLanguage(QString());
}

QTEST_MAIN(TestFormDownloadLame)
#include "test_formdownloadlame.moc"
