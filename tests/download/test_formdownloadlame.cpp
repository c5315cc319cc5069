// The encoder download window against an HTTP server on 127.0.0.1 written
// here: success through a redirection, HTTP errors, a refused connection,
// bodies that are no encoder library, a cut body, a wrong digest and a
// target that cannot be written; the temporary files in every case.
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
#include <QtTest>

namespace {

// One canned answer.
struct TAnswer {
    int status = 200;
    QByteArray body;
    QByteArray location;  // a redirection's target
    qint64 declared = -1; // Content-Length when not the body's size
};

// Answers GET requests by path and remembers the requests' heads.
class TFakeHttpServer : public THttpTestServer {
public:
    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(path);
    }
    QHash<QByteArray, TAnswer> Answers;
    QList<QByteArray> Requests;

private:
    void Answer(QTcpSocket* socket, const QByteArray& head) override {
        Requests << head;
        const QByteArray path = head.split(' ').value(1);
        const TAnswer answer = Answers.value(path, TAnswer{404, "not here", {}, -1});
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Canned\r\n";
        if (!answer.location.isEmpty())
            response += "Location: " + answer.location + "\r\n";
        const qint64 length = answer.declared >= 0 ? answer.declared : answer.body.size();
        response += "Content-Length: " + QByteArray::number(length) + "\r\n";
        response += "Connection: close\r\n\r\n";
        response += answer.body;
        socket->write(response);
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
    void secondPressListsTheFileOnce();
    void retryWithoutBodyUsesNoEarlierFile();
    void closingWhileBusyLeavesNothing();
    void translated();

private:
    // A window on the address, its download run to its end.
    bool RunDownload(TFormDownloadLame& window);
    QStringList TempEntries() const {
        return QDir(m_home->path() + "Temp").entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
    void SetUrl(const QString& url, const QString& sha = {}) {
        m_home->write("Config/Lorimel.ini",
                      ("[Download]\nLameUrl=" + url + "\nLameSha256=" + sha + "\n").toUtf8());
        ConfigInit(QStringLiteral("Lorimel"));
    }

    std::unique_ptr<TTestHome> m_home;
    std::unique_ptr<TFakeHttpServer> m_server;
    TRecordingDialogs* m_dialogs = nullptr;
    QByteArray m_lame;
};

void TestFormDownloadLame::initTestCase() {
    m_lame = ReadAll(SystemEncoderPath());
    QVERIFY(!m_lame.isEmpty());
}

void TestFormDownloadLame::init() {
    m_home = std::make_unique<TTestHome>();
    m_server = std::make_unique<TFakeHttpServer>();
    QVERIFY(m_server->Listen());
    m_server->Answers.insert("/download/libmp3lame.so.0", {200, m_lame, {}, -1});
    m_server->Answers.insert("/moved/libmp3lame.so.0",
                             {302, {}, m_server->Url("/download/libmp3lame.so.0").toUtf8(), -1});
    auto dialogs = std::make_unique<TRecordingDialogs>();
    m_dialogs = dialogs.get();
    SetDialogs(std::move(dialogs));
    SetCurrentLanguage(QString());
    ResetMessageTable();
}

void TestFormDownloadLame::cleanup() {
    SetDialogs(nullptr);
    m_server.reset();
    m_home.reset();
}

bool TestFormDownloadLame::RunDownload(TFormDownloadLame& window) {
    QSignalSpy finished(&window, &TFormDownloadLame::downloadFinished);
    window.BtnDownload->click();
    // The window waits for the answer without blocking: the button stays
    // off until the request ends.
    if (!window.Busy() || window.BtnDownload->isEnabled())
        return false;
    return finished.wait(15000);
}

void TestFormDownloadLame::successThroughRedirection() {
    SetUrl(m_server->Url("/moved/libmp3lame.so.0"));
    auto* window = new TFormDownloadLame;
    QSignalSpy closing(window, &TFormDownloadLame::closing);
    window->show();
    QVERIFY(RunDownload(*window));
    QCOMPARE(closing.size(), 1);
    QCOMPARE(closing.at(0).at(0).toInt(), 1);
    QCOMPARE(window->ModalResult(), 1);
    QCOMPARE(ReadAll(m_home->file("libmp3lame.so.0")), m_lame);
    QVERIFY(TempEntries().isEmpty());
    QVERIFY(m_dialogs->Calls().isEmpty());
    // The request as sent.
    QCOMPARE(m_server->Requests.size(), 2);
    const QByteArray& head = m_server->Requests.first();
    QVERIFY(head.startsWith("GET /moved/libmp3lame.so.0 HTTP/1."));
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
    QTest::newRow("404") << "/download/missing.so" << 404 << QByteArray("gone") << qint64(-1)
                         << "404";
    QTest::newRow("500") << "/download/libmp3lame.so.0" << 500 << QByteArray("<html>oops</html>")
                         << qint64(-1) << "500";
    QTest::newRow("refused") << "REFUSED" << 0 << QByteArray() << qint64(-1) << "refused";
    QTest::newRow("text body") << "/download/libmp3lame.so.0" << 200
                               << QByteArray("<html>Welcome</html>\n").repeated(20) << qint64(-1)
                               << "not an ELF file";
    QTest::newRow("cut body") << "/download/libmp3lame.so.0" << 200 << QByteArray("CUT")
                              << qint64(-1) << "";
    QTest::newRow("wrong digest") << "/download/libmp3lame.so.0" << 200 << QByteArray("LAME")
                                  << qint64(-1) << "SHA-256";
    QTest::newRow("temporary file not writable")
        << "/download/libmp3lame.so.0" << 200 << QByteArray("LAME") << qint64(-1)
        << "Temp/libmp3lame.so.0";
    QTest::newRow("target not writable") << "/download/libmp3lame.so.0" << 200 << QByteArray("LAME")
                                         << qint64(-1) << "Unable to write";
}

void TestFormDownloadLame::failures() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, declared);
    QFETCH(QString, reason);
    const QByteArray old = "the library that was there before";
    const bool targetBlocked = QTest::currentDataTag() == QStringLiteral("target not writable");
    if (targetBlocked)
        QVERIFY(QDir().mkpath(m_home->file("libmp3lame.so.0")));
    else
        m_home->write("libmp3lame.so.0", old);
    if (QTest::currentDataTag() == QStringLiteral("temporary file not writable"))
        QVERIFY(QDir().mkpath(m_home->file("Temp/libmp3lame.so.0")));
    if (body == "LAME")
        body = m_lame;
    if (body == "CUT") {
        body = m_lame.left(m_lame.size() / 2);
        declared = m_lame.size();
    }
    QString url = m_server->Url(path);
    if (path == QStringLiteral("REFUSED")) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        url = QStringLiteral("http://127.0.0.1:%1/libmp3lame.so.0").arg(closed.serverPort());
    } else {
        m_server->Answers.insert(path.toUtf8(), {status, body, {}, declared});
    }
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
    QCOMPARE(m_dialogs->Exceptions().size(), 1);
    QVERIFY2(m_dialogs->Exceptions().first().contains(reason, Qt::CaseInsensitive),
             qPrintable(m_dialogs->Exceptions().first()));
    QCOMPARE(m_dialogs->Messages().size(), 1);
    QCOMPARE(m_dialogs->Messages().first().text,
             QStringLiteral("Impossibile scaricare il file indicato"));
    QCOMPARE(m_dialogs->Messages().first().title, QStringLiteral("Errore download"));
    // Nothing replaced the target.
    if (!targetBlocked)
        QCOMPARE(ReadAll(m_home->file("libmp3lame.so.0")), old);
    window->close();
    QCOMPARE(closing.size(), 1);
    QVERIFY(closing.at(0).at(0).toInt() != 1);
    QVERIFY(TempEntries().isEmpty());
    delete window;
}

void TestFormDownloadLame::secondPressListsTheFileOnce() {
    m_server->Answers.insert("/download/libmp3lame.so.0", {200, "plain text, no library", {}, -1});
    SetUrl(m_server->Url("/download/libmp3lame.so.0"));
    TFormDownloadLame window;
    window.show();
    QVERIFY(RunDownload(window));
    QVERIFY(RunDownload(window));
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
    window.ExpectedSha256 =
        QString::fromLatin1(QCryptographicHash::hash(m_lame, QCryptographicHash::Sha256).toHex());
    m_server->Answers.insert("/download/libmp3lame.so.0", {200, {}, {}, -1});
    QVERIFY(RunDownload(window));
    QCOMPARE(window.ModalResult(), 0);
    QVERIFY(window.isVisible());
    QCOMPARE(m_dialogs->Exceptions().size(), 2);
    QVERIFY2(m_dialogs->Exceptions().last().contains("no body"),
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
    QTest::qWait(100);
    window.close();
    QCOMPARE(closing.size(), 1);
    QCOMPARE(window.ModalResult(), 0);
    QVERIFY(!QFile::exists(m_home->file("libmp3lame.so.0")));
    QVERIFY(TempEntries().isEmpty());
}

void TestFormDownloadLame::translated() {
    QFile shipped(QStringLiteral(LORIMEL_SOURCE_DIR "/data/Langs/English.lng"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    m_home->write("Langs/English.lng", shipped.readAll());
    SetCurrentLanguage(QStringLiteral("English"));
    TFormDownloadLame window;
    QCOMPARE(window.Caption(), QStringLiteral("Download Lame Encoder"));
    QVERIFY(window.LblSpiegazione->Caption().startsWith(QStringLiteral("To convert to mp3")));
    QCOMPARE(window.BtnDownload->Caption(), QStringLiteral("Download"));
    QVERIFY(m_dialogs->Calls().isEmpty());
    SetCurrentLanguage(QString());
}

QTEST_MAIN(TestFormDownloadLame)
#include "test_formdownloadlame.moc"
