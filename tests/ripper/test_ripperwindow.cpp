// The ripper window end to end: a disc image written here stands for the
// disc and a CDDB server on 127.0.0.1 for gnudb. The user's way through the
// window: scan, fetch the titles, edit a title, check the tracks, start and
// confirm; then the files are read back with the project's own readers.
// Also: cancel and close during a run, a hostile CDDB answer, the presets.
#include "cdaccess/cdimage.h"
#include "cdimagegen.h"
#include "common/httptestserver.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "media/mp3tag.h"
#include "media/mpegaudio.h"
#include "media/oggvorbis.h"
#include "ripper/cdtocsource.h"
#include "ripper/formcdripper.h"
#include "ripper/formlistafiles.h"
#include "ripper/trackprocesser.h"
#include "support/configurazione.h"
#include "support/inifile.h"
#include "toolkit/flatwidgets.h"

#include <QDirIterator>
#include <QUrlQuery>
#include <QtTest>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

constexpr int TrackSectors = 150; // two seconds

// Answers the CDDB query with one exact match and the read with the entry.
// A read may be held back until the test lets it go.
class TCddbServer : public THttpTestServer {
public:
    QByteArray Entry;
    int Requests = 0;
    bool HoldReads = false;
    bool Holding() const { return !m_held.isNull(); }
    void Release() {
        if (m_held)
            Send(m_held, m_heldBody);
        m_held = nullptr;
    }

private:
    void Answer(QTcpSocket* socket, const QByteArray& head) override {
        ++Requests;
        const QUrl url(QString::fromLatin1(head.split(' ').value(1)));
        const QString cmd = QUrlQuery(url).queryItemValue("cmd", QUrl::FullyDecoded);
        const bool query = cmd.startsWith("cddb+query");
        const QByteArray body = query ? QByteArray("200 jazz 0c000603 Ann / Best\r\n")
                                      : "210 jazz 0c000603 CD database entry follows\r\n" + Entry;
        if (!query && HoldReads) {
            m_held = socket;
            m_heldBody = body;
            return;
        }
        Send(socket, body);
    }
    static void Send(QTcpSocket* socket, const QByteArray& body) {
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
    QPointer<QTcpSocket> m_held;
    QByteArray m_heldBody;
};

const QByteArray PlainEntry = "# xmcd\r\nDISCID=0c000603\r\nDTITLE=Ann / Best\r\nDYEAR=1999\r\n"
                              "DGENRE=Jazz\r\nTTITLE0=One\r\nTTITLE1=Two\r\nTTITLE2=Three\r\n.\r\n";

// Confirms the file list as soon as it shows (polls a bounded number of times).
class TAutoConfirm {
public:
    TAutoConfirm() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (++m_ticks > 3000)
                m_timer.stop();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* list = qobject_cast<TFormListaFiles*>(w); list && list->isVisible()) {
                    Lists << list->CheckListFiles->Items();
                    list->BtnConfermaClick();
                }
        });
        m_timer.start();
    }
    QList<QStringList> Lists;

private:
    QTimer m_timer;
    int m_ticks = 0;
};

// Files below a folder, relative to it, sorted.
QStringList FilesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

void SaveShot(QWidget* w, const char* name) {
    const QByteArray folder = qgetenv("LORIMEL_RIPPER_SHOTS");
    if (!folder.isEmpty())
        w->grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
}

} // namespace

class TestRipperWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void ripsEveryFormat_data();
    void ripsEveryFormat();
    void cancelDuringTrackTwoFinishesIt();
    void cddbAnswerDuringARunWaitsForItsEnd();
    void closingDuringARunWaitsForTheTrack_data();
    void closingDuringARunWaitsForTheTrack();
    void releasedThenDeletedAtTheEnd();
    void hostileCddbAnswerStaysInside();
    void scanWithoutDiscLeavesTheList();
    void presetsThroughTheWindow();

private:
    // A window on an image of `tracks` tracks, with the server's address set.
    TFormCdRipper* OpenWindow(int tracks = 3, int sectors = TrackSectors);
    // Scan, fetch the titles, check every track.
    void ScanAndFetch(TFormCdRipper* form, const QString& firstTitle = QStringLiteral("One"));
    // Starts the run and waits for its end (bounded).
    void RunToEnd(TFormCdRipper* form);

    std::unique_ptr<TTestHome> m_home;
    std::unique_ptr<TCddbServer> m_server;
    std::unique_ptr<TRecordingDialogsScope> m_dialogs;
    QPointer<TFormCdRipper> m_form;
    QString m_out;
};

void TestRipperWindow::init() {
    ::unsetenv("LORIMEL_CD_DEVICE");
    m_home = std::make_unique<TTestHome>();
    m_server = std::make_unique<TCddbServer>();
    m_server->Entry = PlainEntry;
    QVERIFY(m_server->Listen());
    m_dialogs = std::make_unique<TRecordingDialogsScope>();
    m_out = m_home->path() + "out";
}

void TestRipperWindow::cleanup() {
    delete m_form.data();
    m_dialogs.reset();
    m_server.reset();
    SetConfiguredCdDevice("");
    m_home.reset();
}

TFormCdRipper* TestRipperWindow::OpenWindow(int tracks, int sectors) {
    const QString cue = WriteCdImage(m_home->path() + "disc", "disc",
                                     {std::vector<int>(std::size_t(tracks), sectors)});
    ConfigInit("Lorimel");
    ConfigWriteString(Settings::Ripper, Settings::Device, cue);
    ConfigWriteString(Settings::Cddb, Settings::CddbServer, "127.0.0.1");
    ConfigWriteString(Settings::Cddb, Settings::CddbPort, QString::number(m_server->Port()));
    // What the library does at each start.
    ApplyRipperDeviceSetting();
    auto* form = new TFormCdRipper;
    m_form = form;
    form->OggLibraryFolders = QStringList{QStringLiteral(LORIMEL_BINARY_DIR "/bin/")};
    form->show();
    return form;
}

void TestRipperWindow::ScanAndFetch(TFormCdRipper* form, const QString& firstTitle) {
    form->BtnScanCD->click();
    QCOMPARE(form->CheckListTracce->Items(), (QStringList{"Traccia 1", "Traccia 2", "Traccia 3"}));
    SaveShot(form, "1-scanned");
    for (int i = 0; i < 3; ++i)
        form->CheckListTracce->setChecked(i, true);
    form->EditEmail->setText("me@example.org");
    form->BtnCdDbInfo->click();
    QTRY_COMPARE_WITH_TIMEOUT(form->CheckListTracce->Items().value(0), firstTitle, 10000);
    // The check marks stay with their lines.
    for (int i = 0; i < 3; ++i)
        QVERIFY(form->CheckListTracce->Checked(i));
    SaveShot(form, "2-cddb");
}

void TestRipperWindow::RunToEnd(TFormCdRipper* form) {
    TAutoConfirm confirm;
    form->BtnProcessaCD->click();
    QCOMPARE(confirm.Lists.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(form->Worker() && form->Worker()->isFinished(), 60000);
    QCOMPARE(form->BtnProcessaCD->Caption(), QStringLiteral("Avvia"));
    QVERIFY(form->PnlToolBar->isEnabled());
}

void TestRipperWindow::ripsEveryFormat_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("mp3") << "Mp3";
    QTest::newRow("ogg") << "Ogg";
    QTest::newRow("wav") << "Wav";
}

void TestRipperWindow::ripsEveryFormat() {
    QFETCH(QString, format);
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form);
    // The second track's title, edited.
    form->CheckListTracce->setCurrentRow(1);
    QVERIFY(form->PnlBordoTags->isEnabled());
    QCOMPARE(form->TagTitolo->Text(), QStringLiteral("Two"));
    QCOMPARE(form->TagAlbum->Text(), QStringLiteral("Best"));
    form->TagTitolo->setText("Due");
    QCOMPARE(form->Tracks().Values(1).Value("TRACKTITLE"), QStringLiteral("Due"));
    QCOMPARE(form->Tracks().Values(0).Value("TRACKTITLE"), QStringLiteral("One"));

    form->EditFormato->setCurrentIndex(form->EditFormato->findText(format));
    QCOMPARE(form->ChkDeleteWav->Checked(), format != "Wav");
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    QVERIFY2((*m_dialogs)->Exceptions().isEmpty(),
             qPrintable((*m_dialogs)->Exceptions().join("\n")));
    QCOMPARE(ConfigReadString(Settings::Cddb, Settings::CddbEmail, {}),
             QStringLiteral("me@example.org"));

    const QString ext = format.toLower();
    const QStringList titles{"One", "Due", "Three"};
    QStringList expected;
    for (int i = 0; i < 3; ++i)
        expected << QStringLiteral("Ann - Best/%1. %2.%3").arg(i + 1).arg(titles[i], ext);
    QCOMPARE(FilesBelow(m_out), expected);
    for (int i = 0; i < 3; ++i) {
        const QString file = m_out + "/" + expected[i];
        if (ext == "mp3") {
            TAudioInfo info;
            info.ReadFile(file.toStdString());
            QVERIFY(info.Header.Valid);
            QCOMPARE(info.DurationMs, 2000);
            Tmp3Tag tag;
            tag.LoadFromFile(file.toStdString());
            QVERIFY(tag.TagPresent());
            QCOMPARE(QString::fromStdString(tag.Title()), titles[i]);
            QCOMPARE(tag.Artist(), std::string("Ann"));
            QCOMPARE(tag.Album(), std::string("Best"));
            QCOMPARE(tag.Year(), std::string("1999"));
            QCOMPARE(tag.Genre(), std::string("Jazz"));
            QCOMPARE(tag.Track(), i + 1);
        } else if (ext == "ogg") {
            TOggVorbis ogg;
            QVERIFY(ogg.ReadFile(file.toStdString()));
            QVERIFY(ogg.Valid);
            QCOMPARE(ogg.SampleRate, 44100u);
            QVERIFY(qAbs(ogg.Duration() - 2.0) < 0.01);
            QCOMPARE(QString::fromStdString(ogg.Title), titles[i]);
            QCOMPARE(ogg.Artist, std::string("Ann"));
            QCOMPARE(ogg.Album, std::string("Best"));
            QCOMPARE(ogg.Date, std::string("1999"));
            QCOMPARE(ogg.Genre, std::string("Jazz"));
            QCOMPARE(int(ogg.Track), i + 1);
            // Nothing after the last page: no ID3v1 block.
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.seek(f.size() - 128));
            QVERIFY(!f.read(3).startsWith("TAG"));
        } else {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.size(), 44 + TrackSectors * kCdSectorBytes);
            const QByteArray head = f.read(44);
            QVERIFY(head.startsWith("RIFF") && head.mid(8, 4) == "WAVE");
            QCOMPARE(f.readAll(), CdTrackSamples(i, TrackSectors));
        }
    }
}

void TestRipperWindow::cancelDuringTrackTwoFinishesIt() {
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form);
    form->EditDirectory->setText(m_out);
    // The cancel click comes while the second track is being extracted.
    QTimer clicker;
    bool clicked = false;
    clicker.setInterval(0);
    connect(&clicker, &QTimer::timeout, [&] {
        if (!clicked && form->Running() && form->CurrentTrack == 1) {
            clicked = true;
            SaveShot(form, "3-running");
            QCOMPARE(form->BtnProcessaCD->Caption(), QStringLiteral("Annulla"));
            QVERIFY(!form->PnlToolBar->isEnabled());
            form->BtnProcessaCD->click();
        }
    });
    clicker.start();
    RunToEnd(form);
    QVERIFY(clicked);
    QCOMPARE(FilesBelow(m_out), (QStringList{"Ann - Best/1. One.mp3", "Ann - Best/2. Two.mp3"}));
    Tmp3Tag tag;
    tag.LoadFromFile((m_out + "/Ann - Best/2. Two.mp3").toStdString());
    QCOMPARE(tag.Title(), std::string("Two"));
}

void TestRipperWindow::cddbAnswerDuringARunWaitsForItsEnd() {
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form);
    form->EditDirectory->setText(m_out);
    // A second look-up, whose answer comes during the run.
    m_server->Entry = "DTITLE=Bob / Other\r\nTTITLE0=Uno\r\nTTITLE1=Due\r\n.\r\n";
    m_server->HoldReads = true;
    form->BtnCdDbInfo->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->Holding(), 10000);
    QTimer releaser;
    releaser.setInterval(0);
    connect(&releaser, &QTimer::timeout, [&] {
        if (form->Running() && form->CurrentTrack == 0)
            m_server->Release();
    });
    releaser.start();
    RunToEnd(form);
    releaser.stop();
    QVERIFY(!m_server->Holding());
    // The run makes what it listed, from the values it started with.
    QCOMPARE(FilesBelow(m_out), (QStringList{"Ann - Best/1. One.mp3", "Ann - Best/2. Two.mp3",
                                             "Ann - Best/3. Three.mp3"}));
    const QStringList titles{"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i) {
        Tmp3Tag tag;
        tag.LoadFromFile(QStringLiteral("%1/Ann - Best/%2. %3.mp3")
                             .arg(m_out)
                             .arg(i + 1)
                             .arg(titles[i])
                             .toStdString());
        QCOMPARE(QString::fromStdString(tag.Title()), titles[i]);
        QCOMPARE(tag.Artist(), std::string("Ann"));
    }
    // The answer shows once the run is over.
    QTRY_COMPARE_WITH_TIMEOUT(form->CheckListTracce->Items(), (QStringList{"Uno", "Due", ""}),
                              10000);
}

namespace {

// The host's close handler: closes the window it started and frees it later.
QPointer<TFormCdRipper> g_hostWindow;
int g_hostCloses = 0;
void HostCloseHandler() {
    ++g_hostCloses;
    QPointer<TFormCdRipper> window = g_hostWindow;
    if (!window)
        return;
    window->close();
    if (window)
        window->deleteLater();
}

} // namespace

void TestRipperWindow::closingDuringARunWaitsForTheTrack_data() {
    QTest::addColumn<bool>("hostHandler");
    QTest::addColumn<bool>("released");
    QTest::newRow("closed by the window system") << false << false;
    QTest::newRow("close button, host's handler") << true << false;
    // The program ends: the host releases the window without closing it.
    QTest::newRow("released by the host") << true << true;
}

void TestRipperWindow::closingDuringARunWaitsForTheTrack() {
    QFETCH(bool, hostHandler);
    QFETCH(bool, released);
    TFormCdRipper* form = OpenWindow();
    g_hostWindow = form;
    g_hostCloses = 0;
    if (hostHandler)
        form->SetCloseHandler(HostCloseHandler);
    ScanAndFetch(form);
    form->EditDirectory->setText(m_out);
    QTimer closer;
    bool closed = false;
    closer.setInterval(0);
    connect(&closer, &QTimer::timeout, [&] {
        if (!closed && m_form && form->Running() && form->CurrentTrack == 1) {
            closed = true;
            // During the step: the close comes back once it is over.
            if (released)
                form->deleteLater();
            else if (hostHandler)
                form->ButtonClose->click();
            else
                form->close();
        }
    });
    closer.start();
    TAutoConfirm confirm;
    form->BtnProcessaCD->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_form, 60000);
    QVERIFY(closed);
    QCOMPARE(g_hostCloses, hostHandler && !released ? 1 : 0);
    QCOMPARE(FilesBelow(m_out), (QStringList{"Ann - Best/1. One.mp3", "Ann - Best/2. Two.mp3"}));
}

void TestRipperWindow::releasedThenDeletedAtTheEnd() {
    // The host releases the window during a run, then the program ends and
    // deletes it before the run is over: it goes once, after its track.
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form);
    form->EditDirectory->setText(m_out);
    TAutoConfirm confirm;
    form->BtnProcessaCD->click();
    QTRY_VERIFY_WITH_TIMEOUT(form->Running() && form->CurrentTrack == 1, 30000);
    form->deleteLater();
    QCoreApplication::sendPostedEvents(form, QEvent::DeferredDelete);
    QVERIFY(m_form);
    delete form;
    QVERIFY(!m_form);
    QTest::qWait(50);
    QCOMPARE(FilesBelow(m_out), (QStringList{"Ann - Best/1. One.mp3", "Ann - Best/2. Two.mp3"}));
}

void TestRipperWindow::hostileCddbAnswerStaysInside() {
    m_server->Entry = "DTITLE=AC/DC / ../../x\r\nTTITLE0=../../x\r\nTTITLE1=..\r\n"
                      "TTITLE2=a/b\x01"
                      "c\r\n.\r\n";
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form, "../../x");
    form->EditDirectory->setText(m_out);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Wav"));
    QStringList before = QDir(m_home->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    before << "out";
    before.sort();
    RunToEnd(form);
    QStringList after = QDir(m_home->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    after.sort();
    QCOMPARE(after, before);
    const QStringList files = FilesBelow(m_out);
    QCOMPARE(files.size(), 3);
    for (const QString& f : files) {
        QVERIFY2(!f.startsWith(".."), qPrintable(f));
        QCOMPARE(f.count('/'), 1); // one folder level: the album's
        QVERIFY(f.endsWith(".wav"));
    }
}

void TestRipperWindow::scanWithoutDiscLeavesTheList() {
    TFormCdRipper* form = OpenWindow();
    form->BtnScanCD->click();
    QCOMPARE(form->CheckListTracce->count(), 3);
    // The disc is taken out.
    QVERIFY(QFile::remove(m_home->path() + "disc/disc.cue"));
    QVERIFY(QFile::remove(m_home->path() + "disc/disc.bin"));
    form->BtnScanCD->click();
    QCOMPARE(form->CheckListTracce->count(), 3);
    QCOMPARE((*m_dialogs)->Messages().size(), 1);
    QCOMPARE((*m_dialogs)->Messages().first().text,
             QStringLiteral("Nessun CD rilevato. Il CD è stato inserito nel lettore?"));
    QCOMPARE((*m_dialogs)->Messages().first().title, QStringLiteral("Errore lettura CD"));
    // An empty destination asks for one; cancelling asks nothing more.
    form->BtnProcessaCD->click();
    QCOMPARE((*m_dialogs)->FolderRequests().size(), 1);
    QVERIFY(!form->Worker());
}

void TestRipperWindow::presetsThroughTheWindow() {
    TFormCdRipper* form = OpenWindow();
    auto choose = [form](const QString& name) {
        form->EditCombinazione->setCurrentIndex(form->EditCombinazione->findText(name));
        form->EditCombinazioneChange();
    };
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Ogg"));
    form->EditBitRate->setCurrentIndex(form->EditBitRate->findText("192"));
    form->ChkVBR->setChecked(true);
    form->ApplyFormatRule();
    form->EditDirectory->setText("/music");
    const TRipOptions saved = form->Options();
    (*m_dialogs)->QueueInputAnswer(QStringLiteral("Mine"));
    form->BtnSalvaCombinazione->click();
    // "0" and blank names save nothing.
    (*m_dialogs)->QueueInputAnswer(QStringLiteral("0"));
    form->BtnSalvaCombinazione->click();
    (*m_dialogs)->QueueInputAnswer(QStringLiteral("  "));
    form->BtnSalvaCombinazione->click();
    QCOMPARE(form->EditCombinazione->Items(), QStringList{"Mine"});
    QCOMPARE((*m_dialogs)->InputRequests().first().title,
             QStringLiteral("Inseririre identificativo combinazione"));

    form->SetOptions(TRipOptions{});
    QVERIFY(form->Options() != saved);
    choose("Mine");
    QCOMPARE(form->Options(), saved);
    QVERIFY(form->EditBitRateMassimo->isEnabled());

    // "Wav" turns delete-WAV off whatever the file says.
    const QString file = PresetFolder() + "Mine.cmb";
    TIniFile(file).WriteString(file, "Formato", "Wav");
    TIniFile(file).WriteString(file, "DeleteWav", "True");
    choose("Mine");
    QVERIFY(!form->ChkDeleteWav->Checked());
    QVERIFY(!form->ChkDeleteWav->isEnabled());
}

QTEST_MAIN(TestRipperWindow)
#include "test_ripperwindow.moc"
