// The main window's side of the file associations: the extension list it
// reads at start, and the desktop's "Open" and "Enqueue in Lorimel" on a
// file, with the real engine playing short clips the tests write.
#include "app/formlorimel.h"
#include "common/appfakes.h"
#include "common/mediagen.h"
#include "common/testhome.h"
#include "platform/shellcommand.h"
#include "platform/singleinstance.h"
#include "playlist/playlistfiles.h"
#include "toolkit/flatwidgets.h"

#include <QtTest>

namespace {

std::unique_ptr<TFormLorimel> MakeForm(const QStringList& arguments = {}) {
    return std::make_unique<TFormLorimel>(arguments, std::make_unique<TFakeVolume>(50));
}

bool Playing(TFormLorimel& form) {
    return form.Controller.Engine() && form.Controller.Engine()->GetMode() == TMPMode::Playing;
}

QString EngineFile(TFormLorimel& form) {
    return form.Controller.Engine()->GetFileName();
}

// Shows the window, which makes the engine, and waits until it plays the
// current entry.
bool ShowAndPlay(TFormLorimel& form) {
    form.show();
    form.activateWindow();
    return WaitFor([&] { return Playing(form); });
}

} // namespace

class TestShell : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loadAssociations_data();
    void loadAssociations();
    void enqueueMediaDuringPlaybackAppends();
    void enqueuePlaylistReplacesAndPlaysOn();
    void openFilePlaysIt_data();
    void openFilePlaysIt();
    void firstStartEnqueueOfPlaylistLoadsIt();
    void firstStartWithFiles_data();
    void firstStartWithFiles();

private:
    QString Media(const QString& name) const { return m_files.dir.filePath(name); }
    // A playlist file of the two short clips.
    QString WriteList(const QString& name) const {
        m_home->write(name, (m_wav + "\r\n" + m_mp3b + "\r\n").toUtf8());
        return m_home->file(name);
    }

    std::unique_ptr<TTestHome> m_home;
    TWindowMedia m_files;
    const QString& m_wav = m_files.wav;   // 0.4 s
    const QString& m_mp3 = m_files.mp3;   // 4 minutes, 8 kbit/s
    const QString& m_mp3b = m_files.mp3b; // 1.5 s, 32 kbit/s
};

void TestShell::initTestCase() {
    qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null");
    QVERIFY(m_files.Write());
}

void TestShell::init() {
    m_home = std::make_unique<TTestHome>();
}

void TestShell::cleanup() {
    m_home.reset();
}

void TestShell::loadAssociations_data() {
    QTest::addColumn<QByteArray>("file"); // "Associations.cfg"; null when missing
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("records");
    const QString builtIn =
        QStringLiteral(R"(Name=Lorimel.audio.mp3,"Desc=Mp3 audio file",Exts=mp3,Owns=True,Icon=0,)"
                       R"("cmds=""Enqueue in Lorimel"",""""","cmds=""Open"",""""")");
    QTest::newRow("missing") << QByteArray() << QStringList{} << QStringList{builtIn};
    QTest::newRow("CR LF") << QByteArray("mp3\r\nogg\r\n") << QStringList{"mp3", "ogg"}
                           << BuildAssociationRecords({"mp3", "ogg"});
    QTest::newRow("LF, no final line end") << QByteArray("wma\nwav") << QStringList{"wma", "wav"}
                                           << BuildAssociationRecords({"wma", "wav"});
    QTest::newRow("empty") << QByteArray("") << QStringList{} << QStringList{};
}

void TestShell::loadAssociations() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, list);
    QFETCH(QStringList, records);
    if (!file.isNull())
        m_home->write("Associations.cfg", file);
    auto form = MakeForm();
    QCOMPARE(form->AssociationList, list);
    QVERIFY(form->ShellCmd);
    QCOMPARE(form->ShellCmd->Records(), records);
}

void TestShell::enqueueMediaDuringPlaybackAppends() {
    auto form = MakeForm({m_mp3});
    QVERIFY(ShowAndPlay(*form));
    form->ButtonPlaylistClick();
    QVERIFY(form->FormPlaylist);
    const QByteArray saved = m_home->read("Playlist.lpl");

    // What a later "lorimel --enqueue FILE" hands over.
    form->AppEventsMessage(TMessageKind::EnqueueTrack, m_mp3b);
    QCOMPARE(form->Controller.Playlist.Entries, (QStringList{m_mp3, m_mp3b}));
    QCOMPARE(form->Controller.Playlist.CurrentIndex, 0u);
    QVERIFY(Playing(*form));
    QCOMPARE(EngineFile(*form), m_mp3);
    // The open playlist window lists it at once, and the autosaved playlist
    // holds it as if it had been added through the windows.
    QCOMPARE(form->FormPlaylist->PlaylistView->Items().size(), 2);
    QVERIFY(m_home->read("Playlist.lpl") != saved);
    QCOMPARE(ReadAutoPlaylist(), (QStringList{m_mp3, m_mp3b}));
}

void TestShell::enqueuePlaylistReplacesAndPlaysOn() {
    auto form = MakeForm({m_mp3});
    QVERIFY(ShowAndPlay(*form));
    form->ButtonPlaylistClick();
    const QString list = WriteList(QStringLiteral("two.m3u"));

    form->ShellCmd->Custom(QStringLiteral("Enqueue in Lorimel"), list);
    QCOMPARE(form->Controller.Playlist.Entries, (QStringList{m_wav, m_mp3b}));
    QVERIFY(Playing(*form));
    QCOMPARE(EngineFile(*form), m_mp3);
    QCOMPARE(form->FormPlaylist->PlaylistView->Items().size(), 2);
}

void TestShell::openFilePlaysIt_data() {
    // The desktop's "Open" starts the program on the file, and that start
    // hands it to the running one: both ways must end alike.
    QTest::addColumn<bool>("playlistFile");
    QTest::addColumn<bool>("secondStart");
    QTest::newRow("media file") << false << false;
    QTest::newRow("playlist file") << true << false;
    QTest::newRow("media file, second start") << false << true;
    QTest::newRow("playlist file, second start") << true << true;
}

void TestShell::openFilePlaysIt() {
    QFETCH(bool, playlistFile);
    QFETCH(bool, secondStart);
    auto form = MakeForm({m_mp3});
    QVERIFY(ShowAndPlay(*form));
    form->ButtonPlaylistClick();
    const QString file = playlistFile ? WriteList(QStringLiteral("two.lpl")) : m_mp3b;
    const QStringList entries = playlistFile ? QStringList{m_wav, m_mp3b} : QStringList{m_mp3b};

    const QStringList shown = form->FormPlaylist->PlaylistView->Items();
    m_home->write("Playlist.lpl", (m_wav + "\r\n").toUtf8());
    if (secondStart)
        form->AppEventsMessage(playlistFile ? TMessageKind::OpenPlaylist : TMessageKind::AddTrack,
                               file);
    else
        form->ShellCmd->OpenFile(file);
    QCOMPARE(form->Controller.Playlist.Entries, entries);
    QCOMPARE(form->Controller.Playlist.CurrentIndex, 0u);
    QCOMPARE(EngineFile(*form), entries.first());
    QCOMPARE(form->FormPlaylist->PlaylistView->Items().size(), entries.size());
    QVERIFY(form->FormPlaylist->PlaylistView->Items() != shown);
    // A single media file leaves the saved playlist as it was; a playlist
    // file's load saves its entries.
    QCOMPARE(ReadAutoPlaylist(), playlistFile ? entries : QStringList{m_wav});
}

void TestShell::firstStartEnqueueOfPlaylistLoadsIt() {
    m_home->write("Playlist.lpl", (m_mp3 + "\r\n").toUtf8());
    const QString list = WriteList(QStringLiteral("two.m3u"));
    // A media file after it joins the loaded list.
    auto form = MakeForm({QStringLiteral("--enqueue"), list, m_mp3});
    QCOMPARE(form->Controller.Playlist.Entries, (QStringList{m_wav, m_mp3b, m_mp3}));
    QVERIFY(!form->Controller.AutoPlay);
    QCOMPARE(ReadAutoPlaylist(), (QStringList{m_wav, m_mp3b, m_mp3}));
}

void TestShell::firstStartWithFiles_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("saved"); // the autosaved playlist becomes the entries

    const QString list = QStringLiteral("<list>");
    QTest::newRow("one file: the saved playlist stays")
        << QStringList{m_mp3} << QStringList{m_mp3} << false;
    QTest::newRow("several files: the others follow the first in order")
        << QStringList{m_mp3, m_wav, m_mp3b} << QStringList{m_mp3, m_wav, m_mp3b} << true;
    QTest::newRow("a playlist file, then a file")
        << QStringList{list, m_mp3} << QStringList{m_wav, m_mp3b, m_mp3} << true;
}

void TestShell::firstStartWithFiles() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, entries);
    QFETCH(bool, saved);
    const QStringList before{m_mp3b};
    m_home->write("Playlist.lpl", (m_mp3b + "\r\n").toUtf8());
    arguments.replaceInStrings(QStringLiteral("<list>"), WriteList(QStringLiteral("two.lpl")));

    auto form = MakeForm(arguments);
    QCOMPARE(form->Controller.Playlist.Entries, entries);
    QCOMPARE(form->Controller.Playlist.CurrentIndex, 0u);
    QCOMPARE(ReadAutoPlaylist(), saved ? entries : before);
    QVERIFY(form->Controller.AutoPlay);
    if (entries.first() == m_mp3) { // long enough to be seen playing
        QVERIFY(ShowAndPlay(*form));
        QCOMPARE(EngineFile(*form), m_mp3);
    }
}

QTEST_MAIN(TestShell)
#include "test_shell.moc"
