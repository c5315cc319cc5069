// The main window: its layout, folding, colours and language; start-up with
// and without a file, hand-offs, closing; the tag panel, the menus and the
// tray hint, with the real engine playing short clips the tests write; the
// title and the playlist window show a file's ID3v2 title while the tag
// panel keeps to ID3v1.
#include "app/formlorimel.h"
#include "app/trayquarters.h"
#include "appearance/colorscheme.h"
#include "common/appfakes.h"
#include "common/mediagen.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "media/mp3tag.h"
#include "platform/singleinstance.h"
#include "playlistwindow/formplaylist.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/mru.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QWindow>
#include <QtTest>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

namespace {

// A volume control that only remembers.
// A main window on a fake volume control; `volume` points at it.
std::unique_ptr<TFormLorimel> MakeForm(const QStringList& arguments = {},
                                       TFakeVolume** volume = nullptr, int startVolume = 50) {
    // The raw pointer is taken before the move, because after std::move(fake) the unique_ptr is
    // empty. It lets a test read and set the fake volume the form was given.
    auto fake = std::make_unique<TFakeVolume>(startVolume);
    if (volume)
        *volume = fake.get();
    return std::make_unique<TFormLorimel>(arguments, std::move(fake));
}

// Shows the window (which creates the engine) and activates it.
bool ShowAndActivate(TFormLorimel& form) {
    // Activation is only asked for here and then awaited for up to 5 s. The helper then waits
    // again until EngineCreated turns true. It returns false if either wait runs out, so callers
    // wrap it in QVERIFY.
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form, 5000) &&
           WaitFor([&form] { return form.EngineCreated; });
}

// Engine() is null until the window has been shown, so it is checked before GetMode is called.
// That lets WaitFor poll this from the moment the form is made.
bool Playing(TFormLorimel& form) {
    return form.Controller.Engine() && form.Controller.Engine()->GetMode() == TMPMode::Playing;
}

// Unlike Playing, this dereferences the engine at once. Callers use it only after ShowAndActivate
// or a wait on Playing.
QString EngineFile(TFormLorimel& form) {
    return form.Controller.Engine()->GetFileName();
}

// Only the artist and title are set on the app's own tag writer before it saves. Tests use this to
// give a copied clip a known artist and title.
void WriteTag(const QString& path, const QString& artist, const QString& title) {
    Tmp3Tag tag;
    tag.SetArtist(artist.toStdString());
    tag.SetTitle(title.toStdString());
    tag.SaveToFile(QFile::encodeName(path).toStdString());
}

// Adds an ID3v2 title through TagLib's own writer, keeping any ID3v1 tag.
bool WriteId3v2Title(const QString& path, const QString& title) {
    // QFile::encodeName turns the path into the local 8-bit form TagLib opens. A file TagLib
    // cannot read as MPEG gives isValid() false, and the helper returns false, which the caller
    // checks with QVERIFY.
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    if (!file.isValid())
        return false;
    // Passing true creates the ID3v2 tag if the file has none. The title goes in as UTF-8, so a
    // title such as "Título ☃ 歌" keeps its accents and symbols.
    file.ID3v2Tag(true)->setTitle(TagLib::String(title.toStdString(), TagLib::String::UTF8));
    // Only the ID3v2 tag is written, and StripNone leaves the other tag in place. The test can
    // then tell a title read from ID3v2 apart from the older title the tag panel shows.
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone);
}

// Gives an empty array when the file cannot be opened. Tests take these bytes before and after a
// save to show that a file was not written.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each private slot is a Qt Test case, and every *_data slot supplies rows to the case of the same
// name. initTestCase writes the media clips once, while init and cleanup give each case a fresh
// home folder and a fresh recording dialogs object.
class TestFormLorimel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void layout_data();
    void layout();
    void foldsTagPanel();
    void coloursFromCurrentScheme();
    void translatedWhenLanguageSet();

    void startWithMediaFilePlaysItAtActivation();
    void startFinishesAfterTheFirstExposure_data();
    void startFinishesAfterTheFirstExposure();
    void startWithPlaylistFile();
    void autosavedPlaylistSurvivesRestart();
    void enqueueAtStartJoinsTheSavedPlaylist();
    void startNamesStayFoundFromAnotherFolder_data();
    void startNamesStayFoundFromAnotherFolder();
    void formCloseWritesPlayModes();
    void unknownPlayerFallsBackToDefault();
    void handOffAddTrackReplacesThePlaylist();
    void handOffOpenPlaylistAndEnqueue();
    void handOffBeforeTheEngineExistsPlaysOnceItDoes();
    void trackInfo_data();
    void trackInfo();
    void trayHintOfStartedTrack();
    void titleFromTheFilesOwnTags();
    void savedTagShowsAfterRestart();
    void saveTagWithWrongTrackNumber_data();
    void saveTagWithWrongTrackNumber();
    void saveTagOnOtherFilesWritesNothing();
    void volumeMenuAndBar();
    void trackMenuMarksCurrentEntry();
    void minimiseKeepsTagPanelState_data();
    void minimiseKeepsTagPanelState();
    void titleMenuDisplayModes();
    void recorderOpensFromTheMenu();
    void keyboardAccess();
    void playerTimerRestsWhileNothingPlays_data();
    void playerTimerRestsWhileNothingPlays();
    void keyboardSeekIsEven();
    void menusWalkByKeyboard();
    void menusListTheirItemsInOrder();
    void trayQuarterCommands();

private:
    // Turns a bare file name into its path inside the generated media folder, for example
    // "tone.wav" or "short.mp3".
    QString Media(const QString& name) const { return m_files.dir.filePath(name); }

    // A fresh home is made in init and dropped in cleanup. The form reads its config, saved
    // playlist, colour scheme and languages from it, as the tests show by writing those files.
    std::unique_ptr<TTestHome> m_home;
    // This pointer does not own the object, which SetDialogs takes over in init. It is valid only
    // between init and cleanup, where SetDialogs(nullptr) drops the object.
    TRecordingDialogs* m_dialogs = nullptr;
    // Written once in initTestCase and shared by every case. Cases that change a file work on a
    // copy under a new name.
    TWindowMedia m_files;
    // These references bind to members of m_files, which is declared before them and so is already
    // built when they are set.
    const QString& m_wav = m_files.wav;   // 0.4 s
    const QString& m_mp3 = m_files.mp3;   // 4 minutes, 8 kbit/s
    const QString& m_mp3b = m_files.mp3b; // 1.5 s, 32 kbit/s
};

void TestFormLorimel::initTestCase() {
    // The engine options are set before any form exists. Null audio and video output let real
    // playback run without sound or video devices.
    qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null");
    // A failure here in initTestCase stops every case, since all of them need the clips.
    QVERIFY(m_files.Write());
}

void TestFormLorimel::init() {
    // Each case starts with an empty home, so settings and playlists saved by one case never reach
    // the next.
    m_home = std::make_unique<TTestHome>();
    auto dialogs = std::make_unique<TRecordingDialogs>();
    m_dialogs = dialogs.get();
    // The recording dialogs stand in for message boxes and open dialogs, so nothing waits for a
    // user. Tests queue answers and read back the Messages the form showed.
    SetDialogs(std::move(dialogs));
    // The language is cleared, so the texts are the built-in Italian ones that the cases compare
    // against, such as "Errore" and "Nascondi".
    SetCurrentLanguage(QString());
    ResetMessageTable();
}

void TestFormLorimel::cleanup() {
    // After this, m_dialogs points at nothing and is not used again until the next init sets it.
    SetDialogs(nullptr);
    m_home.reset();
}

// Rows are the object name and its rectangle in window pixels. A nested widget is mapped up to the
// window, as in the scrolling title at (5,22), which lies one pixel inside the title panel at
// (4,21).
void TestFormLorimel::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry"); // in window coordinates, tag panel unfolded
    QTest::newRow("minimise") << "ButtonMinimize" << QRect(217, 2, 15, 14);
    QTest::newRow("close") << "ButtonClose" << QRect(234, 2, 15, 14);
    QTest::newRow("title") << "PannelloTitolo" << QRect(4, 21, 202, 21);
    QTest::newRow("scrolling title") << "PannelloScorrevole" << QRect(5, 22, 200, 19);
    QTest::newRow("add") << "ButtonAddToPlaylist" << QRect(208, 21, 19, 21);
    QTest::newRow("playlist") << "ButtonPlaylist" << QRect(229, 21, 19, 21);
    QTest::newRow("roll tags") << "RollTags" << QRect(4, 45, 244, 12);
    QTest::newRow("tag title") << "PannelloTagTitolo" << QRect(11, 78, 230, 19);
    QTest::newRow("tag track") << "PannelloTagTraccia" << QRect(186, 148, 55, 19);
    QTest::newRow("save tag") << "BtnSaveTag" << QRect(222, 218, 19, 19);
    QTest::newRow("info") << "PannelloInfo" << QRect(4, 245, 244, 27);
    QTest::newRow("position frame") << "PannelloPosizione" << QRect(4, 275, 176, 14);
    QTest::newRow("volume frame") << "PannelloVolume" << QRect(186, 275, 62, 14);
    // The position bar is 208 wide at x -12, so it spans -12..196. That is 16 px past each side of
    // its 176 px frame, which spans 4..180.
    QTest::newRow("position bar") << "Posizione" << QRect(-12, 275, 208, 14);
    QTest::newRow("play") << "ButtonPlay" << QRect(4, 294, 25, 24);
    QTest::newRow("stop") << "ButtonStop" << QRect(124, 294, 25, 24);
    QTest::newRow("rec") << "ButtonRec" << QRect(155, 294, 25, 24);
    QTest::newRow("splash") << "ButtonSplash" << QRect(222, 294, 25, 24);
}

void TestFormLorimel::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    // The form is built but never shown, so no engine is made. Layout is known from construction
    // alone.
    TFormLorimel form({}, std::make_unique<TFakeVolume>(0));
    // The form starts with the tag panel folded, so one toggle brings it to the unfolded state the
    // rows describe.
    form.ToggleTagPanel();
    QCOMPARE(form.size(), QSize(TFormLorimel::ClientWidth, TFormLorimel::ClientHeight));
    auto* w = qobject_cast<QWidget*>(form.FindComponent(name));
    QVERIFY(w);
    // mapTo(&form, ...) adds up the offsets of every parent, so widgets inside panels are compared
    // in the same coordinates as the rows.
    const QRect inWindow(w->mapTo(&form, QPoint(0, 0)), w->size());
    QCOMPARE(inWindow, geometry);
}

void TestFormLorimel::foldsTagPanel() {
    TFormLorimel form({}, std::make_unique<TFakeVolume>(0));
    // The folded height leaves out TagPanelHeight from ClientHeight.
    QVERIFY(form.TagPanelFolded());
    QCOMPARE(form.height(), TFormLorimel::ClientHeight - TFormLorimel::TagPanelHeight);
    // A real mouse click on RollTags has the same effect as ToggleTagPanel.
    QTest::mouseClick(form.RollTags, Qt::LeftButton);
    QVERIFY(!form.TagPanelFolded());
    // Unfolded, ButtonPlay sits at y 294 (see the layout rows). So 294 + 24 button height + 4
    // margin gives a window height of 322.
    QCOMPARE(form.height(), TFormLorimel::ClientHeight);
    // The button strip stays at the bottom in both states.
    QCOMPARE(form.ButtonPlay->mapTo(&form, QPoint(0, 0)).y() + 24 + 4, form.height());
    // A second toggle folds the panel again, back to the shorter height.
    form.ToggleTagPanel();
    QCOMPARE(form.height(), TFormLorimel::ClientHeight - TFormLorimel::TagPanelHeight);
}

void TestFormLorimel::coloursFromCurrentScheme() {
    // Each scheme key gets its own small number, so every colour checked below can be traced to
    // one key, for example TextBox=11 and TextFont=9.
    m_home->write("CurrentColor.clr", "Face=1\nBorder=2\nButtonFace=3\nButtonFocus=4\n"
                                      "ButtonBorder=5\nScroll=6\nThumb=7\nTitle=8\nTextFont=9\n"
                                      "TitleFont=10\nTextBox=11\n");
    TFormLorimel form({}, std::make_unique<TFakeVolume>(0));
    // Tag 1: text box colour.
    QCOMPARE(form.PannelloTitolo->Color(), TColor(11)); // Tag 1: text box colour
    QCOMPARE(form.PannelloPrincipale->Color(), TColor(1));
    // The pressed colour of the splash button is not a key of its own. It is ButtonFace (3) put
    // through DarkenColor with 40.
    QCOMPARE(form.ButtonSplash->ColorDown(), DarkenColor(3, 40));
    QCOMPARE(form.TitleBar->TitlebarColor(), TColor(8));
    // The loaded file also becomes the scheme that CurrentScheme() returns, indexed by role.
    QCOMPARE(CurrentScheme()[srTextBox], TColor(11));
    // The tag boxes, made when the panel first unfolds, look as if they
    // had been made with the window.
    QVERIFY(!form.TagTitolo);
    form.ToggleTagPanel();
    QVERIFY(form.TagTitolo);
    // The tag boxes made later take TextBox (11) for their background and TextFont (9) for their
    // text, just as the labels do.
    QCOMPARE(qobject_cast<TFlatPanel*>(form.FindComponent("PannelloTagAnno"))->Color(),
             TColor(11));
    QCOMPARE(form.TagAnno->Color(), TColor(11));
    QCOMPARE(form.TagAnno->FontColor(), TColor(9));
    QCOMPARE(qobject_cast<TLabel*>(form.FindComponent("LabelAnno"))->FontColor(), TColor(9));
    // Loading the scheme raised no message box.
    QCOMPARE(m_dialogs->Messages().size(), 0);
}

void TestFormLorimel::translatedWhenLanguageSet() {
    // LORIMEL_SOURCE_DIR comes from the build. The real English language file is copied into the
    // test home, where the form looks under Langs.
    QFile lng(QStringLiteral(LORIMEL_SOURCE_DIR "/data/Langs/English.lng"));
    QVERIFY(lng.open(QIODevice::ReadOnly));
    m_home->write("Langs/English.lng", lng.readAll());
    // The ini chooses the language by the name of its file without the extension.
    m_home->write("Config/Lorimel.ini", "[General]\nLanguage=English\n");
    TFormLorimel form({}, std::make_unique<TFakeVolume>(0));
    // The language is applied while the form is built, before anything is shown.
    QCOMPARE(CurrentLanguage(), QStringLiteral("English"));
    // The tag panel's parts, made when it first unfolds, speak it too.
    QVERIFY(!form.FindComponent("LabelTitolo"));
    form.ToggleTagPanel();
    QCOMPARE(qobject_cast<TLabel*>(form.FindComponent("LabelTitolo"))->Caption(),
             QStringLiteral("Title"));
    QCOMPARE(form.BtnSaveTag->Hint(), QStringLiteral("Save the tags"));
    QCOMPARE(form.ButtonRec->Hint(), QStringLiteral("Recorder"));
    // Translate looks up the key and gives the Italian fallback only when the key is missing.
    QCOMPARE(Translate("TTL_ERRORE", "Errore"), QStringLiteral("Error"));
    // Menu items and the hide items, which follow the hidden label.
    QCOMPARE(form.PopupCorrente->Caption(), QStringLiteral("Now playing"));
    QCOMPARE(form.PopupTray1->Caption(), QStringLiteral("Hide"));
    QCOMPARE(form.PopupTray2->Caption(), QStringLiteral("Hide"));
    QCOMPARE(m_dialogs->Messages().size(), 0);
}

void TestFormLorimel::startWithMediaFilePlaysItAtActivation() {
    // This saved entry names a path that is not among the clips. A file given at start replaces
    // the list in memory, yet, as checked at the end, Playlist.lpl on disk is left as it was.
    m_home->write("Playlist.lpl", "/nowhere/saved.mp3\r\n");
    TFakeVolume* volume = nullptr;
    // 37 differs from the fake's default of 50, so the bar showing 37 proves it read the mixer.
    auto form = MakeForm({m_mp3}, &volume, 37);
    QCOMPARE(form->Controller.Playlist.Entries, QStringList{m_mp3});
    // The index is unsigned, hence 0u.
    QCOMPARE(form->Controller.Playlist.CurrentIndex, 0u);
    // AutoPlay stays pending until an engine exists to play. It is cleared once playback has
    // started.
    QVERIFY(form->Controller.AutoPlay);
    QVERIFY(!form->Controller.Engine()); // no engine before the first show
    QVERIFY(ShowAndActivate(*form));
    // The bar takes the mixer's reading once the window is up.
    QVERIFY(WaitFor([&form] { return form->EngineCreated; }));
    QCOMPARE(form->Volume->Position(), 37);
    QVERIFY(form->EngineCreated);
    QVERIFY(WaitFor([&] { return Playing(*form); }));
    QCOMPARE(EngineFile(*form), m_mp3);
    QVERIFY(!form->Controller.AutoPlay);
    // Durata shows hours.minutes.seconds, so the 4-minute clip reads 0.04.00.
    QCOMPARE(form->Durata->Caption(), QStringLiteral("0.04.00"));
    // The clip has no tag, so the title falls back to its file name.
    QCOMPARE(form->PannelloTitolo->Caption(), QStringLiteral("long.mp3"));
    // Another activation does not start the track again.
    form->FormActivate();
    // Neither the start nor the second activation rewrote the saved playlist.
    QCOMPARE(m_home->read("Playlist.lpl"), QByteArray("/nowhere/saved.mp3\r\n"));
    QCOMPARE(m_dialogs->Messages().size(), 0);
}

void TestFormLorimel::startFinishesAfterTheFirstExposure_data() {
    // WA_DontShowOnScreen stands for a display that never exposes the window. The start must then
    // finish on its wait alone.
    QTest::addColumn<bool>("onScreen");
    QTest::newRow("exposed window") << true;
    // A window the display never exposes still gets its engine, and the
    // file given at start still plays, after a short wait.
    QTest::newRow("never exposed") << false;
}

void TestFormLorimel::startFinishesAfterTheFirstExposure() {
    QFETCH(bool, onScreen);
    auto form = MakeForm({m_mp3});
    form->setAttribute(Qt::WA_DontShowOnScreen, !onScreen);
    form->show();
    // show() does not make the engine at once; that work is put off.
    QVERIFY(!form->EngineCreated);
    // The work after the first picture waits for the display's exposure
    // (or, without one, for the wait to run out).
    QCoreApplication::sendPostedEvents();
    // Flushing the posted events is still not enough. The engine waits for the exposure or for the
    // wait to run out.
    QVERIFY(!form->EngineCreated);
    QVERIFY(WaitFor([&form] { return form->EngineCreated; }));
    // Only a window really put on screen can be checked for exposure.
    if (onScreen)
        QVERIFY(form->windowHandle()->isExposed());
    QVERIFY(WaitFor([&] { return Playing(*form); }));
    QCOMPARE(EngineFile(*form), m_mp3);
    QVERIFY(!form->Controller.AutoPlay);
}

void TestFormLorimel::startWithPlaylistFile() {
    // The list sits in a subfolder and has an upper-case extension, and it is still read as a
    // playlist.
    const QString list = m_home->file("lists/party.M3U");
    // One path per line with CRLF endings, the same form the form writes to Playlist.lpl.
    m_home->write("lists/party.M3U", (m_wav + "\r\n" + m_mp3 + "\r\n").toUtf8());
    auto form = MakeForm({list});
    QCOMPARE(form->Controller.Playlist.Entries, (QStringList{m_wav, m_mp3}));
    QVERIFY(form->Controller.AutoPlay);
    // The recent list holds the playlist file itself, not the tracks it names.
    QCOMPARE(form->MRUManager->Strings(), QStringList{list});
    // The menus come after the window's first picture, and then show what
    // the start put in the recent list.
    QVERIFY(!form->PlayMenu);
    // EnsureMenus builds the menus on demand, without a first picture of the window.
    form->EnsureMenus();
    QVERIFY(form->PopupPlaylist->isEnabled());
    QCOMPARE(form->RecentMenu->actions().size(), 1);
    // Loading a playlist file also keeps it as the autosaved one.
    QCOMPARE(m_home->read("Playlist.lpl"), FileBytes(list));
}

void TestFormLorimel::autosavedPlaylistSurvivesRestart() {
    {
        auto form = MakeForm();
        QVERIFY(form->Controller.Playlist.Entries.isEmpty());
        form->EnsureMenus();
        // With an empty recent list, the item that opens the recent-playlists menu is disabled.
        QVERIFY(!form->PopupPlaylist->isEnabled());
        // The queued answer is what the next open dialog returns, as if the user had picked both
        // files.
        m_dialogs->QueueOpenAnswer(QStringList{m_wav, m_mp3});
        QTest::mouseClick(form->ButtonAddToPlaylist, Qt::LeftButton);
        QCOMPARE(m_dialogs->OpenRequests().size(), 1);
        const TOpenDialogRequest request = m_dialogs->OpenRequests().first();
        QVERIFY(request.multiSelect);
        // Index 0 selects the first filter, the combined pattern of every offered kind.
        QCOMPARE(request.filterIndex, 0);
        // There are 20 filters in all: the combined one first, then single kinds (index 6 FLAC, 7
        // Opus, 8 M4A/AAC), with "All files" last.
        QCOMPARE(request.filters.size(), 20);
        // FLAC, Opus and M4A/AAC, which the engine plays, are offered too,
        // and the video containers of today.
        QCOMPARE(request.filters.first().pattern,
                 QStringLiteral("*.MP3;*.OGG;*.WMA;*.WAV;*.MP2;*.FLAC;*.OPUS;*.M4A;*.AAC;*.AVI;*."
                                "MPEG;*.MPG;*.VOB;*.WMV;*.MOV;*.MP4;*.M4V;*.MKV;*.WEBM;*.OGV"));
        QCOMPARE(request.filters.at(6).pattern, QStringLiteral("*.FLAC"));
        QCOMPARE(request.filters.at(7).pattern, QStringLiteral("*.OPUS"));
        QCOMPARE(request.filters.at(8).pattern, QStringLiteral("*.M4A;*.AAC"));
        QCOMPARE(request.filters.last().label, QStringLiteral("All files (*.*)"));
        QCOMPARE(form->Controller.Playlist.Entries, (QStringList{m_wav, m_mp3}));
        QVERIFY(!form->Controller.EngineActive()); // adding starts nothing
    }
    auto restarted = MakeForm();
    // The restart read back the two added files. No file was given at start, so nothing is set to
    // play.
    QCOMPARE(restarted->Controller.Playlist.Entries, (QStringList{m_wav, m_mp3}));
    QVERIFY(!restarted->Controller.AutoPlay);
}

void TestFormLorimel::enqueueAtStartJoinsTheSavedPlaylist() {
    m_home->write("Playlist.lpl", (m_mp3 + "\r\n").toUtf8());
    // With --enqueue, the given file is added after the saved list instead of replacing it, and
    // nothing starts playing.
    auto form = MakeForm({QStringLiteral("--enqueue"), m_wav});
    QCOMPARE(form->Controller.Playlist.Entries, (QStringList{m_mp3, m_wav}));
    QVERIFY(!form->Controller.AutoPlay);
}

void TestFormLorimel::startNamesStayFoundFromAnotherFolder_data() {
    QTest::addColumn<QStringList>("arguments"); // names in the media folder
    QTest::addColumn<QStringList>("expected");  // the list after the start
    // "open" replaces the saved long.mp3 with the two names. "enqueue" keeps it and adds short.mp3
    // after it.
    QTest::newRow("open") << QStringList{"tone.wav", "short.mp3"}
                          << QStringList{"tone.wav", "short.mp3"};
    QTest::newRow("enqueue") << QStringList{"--enqueue", "short.mp3"}
                             << QStringList{"long.mp3", "short.mp3"};
}

void TestFormLorimel::startNamesStayFoundFromAnotherFolder() {
    // Started from the media folder with names relative to it, then again
    // from another folder: the saved playlist still names the same files.
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    // The expected entries are made absolute, so the relative start names must have been resolved
    // against the folder the form started in.
    for (QString& name : expected)
        name = Media(name);
    m_home->write("Playlist.lpl", (m_mp3 + "\r\n").toUtf8());
    const QString before = QDir::currentPath();
    // The scope guard puts back the working folder even when a QVERIFY returns early, so later
    // cases are not run from the wrong place.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
    QVERIFY(QDir::setCurrent(m_files.dir.path()));
    {
        auto form = MakeForm(arguments);
        QCOMPARE(form->Controller.Playlist.Entries, expected);
    }
    // From the root folder, the relative names would point elsewhere, so only absolute saved
    // entries can pass this check.
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
    auto restarted = MakeForm();
    QCOMPARE(restarted->Controller.Playlist.Entries, expected);
}

void TestFormLorimel::formCloseWritesPlayModes() {
    auto form = MakeForm({m_mp3});
    QVERIFY(ShowAndActivate(*form));
    QVERIFY(WaitFor([&] { return Playing(*form); }));
    // The spy counts emissions of closed, which the close must send exactly once.
    QSignalSpy closed(form.get(), &TFormLorimel::closed);
    // The modes are set straight on the controller, so what ends up in the ini can only have been
    // written by the close.
    form->Controller.RepeatMode = false;
    form->Controller.ShuffleMode = true;
    form->close();
    QCOMPARE(closed.size(), 1);
    QVERIFY(!form->Controller.EngineActive());
    const QString ini = QString::fromUtf8(m_home->read("Config/Lorimel.ini"));
    // The booleans are written as the words True and False. On a failure, QVERIFY2 prints the
    // whole ini.
    QVERIFY2(ini.contains(QLatin1String("Repeat=False")), qPrintable(ini));
    QVERIFY2(ini.contains(QLatin1String("Shuffle=True")), qPrintable(ini));
    // The next start takes them up.
    form.reset();
    auto next = MakeForm();
    QVERIFY(!next->Controller.RepeatMode);
    QVERIFY(next->Controller.ShuffleMode);
}

void TestFormLorimel::unknownPlayerFallsBackToDefault() {
    // The Player key names a module the form cannot load.
    m_home->write("Config/Lorimel.ini", "[General]\nPlayer=Missing\n");
    auto form = MakeForm({m_wav});
    QVERIFY(ShowAndActivate(*form));
    // Exactly one error box appears by the time the window is up, with its Italian text and title.
    QCOMPARE(m_dialogs->Messages().size(), 1);
    const TMessageBoxCall box = m_dialogs->Messages().first();
    QCOMPARE(box.kind, TMsgKind::Error);
    QCOMPARE(box.text, QStringLiteral("Impossibile caricare il modulo del player indicato. "
                                      "Verrà utilizzato il modulo standard."));
    QCOMPARE(box.title, QStringLiteral("Errore"));
    // The standard engine still plays the file given at start.
    QVERIFY(WaitFor([&] { return form->Controller.Engine()->GetFileName() == m_wav; }));
    // The setting stays, so the next start tries the same player again.
    QVERIFY(m_home->read("Config/Lorimel.ini").contains("Player=Missing"));
}

void TestFormLorimel::handOffAddTrackReplacesThePlaylist() {
    // Eight copies of the same clip make index 5 a valid place to start.
    QStringList many;
    for (int i = 0; i < 8; ++i)
        many << m_mp3;
    m_home->write("Playlist.lpl", (many.join("\r\n") + "\r\n").toUtf8());
    auto form = MakeForm();
    QVERIFY(ShowAndActivate(*form));
    form->Controller.Playlist.CurrentIndex = 5;
    // PlayFromCurrent plays the entry at CurrentIndex straight away.
    form->Controller.PlayFromCurrent();
    QVERIFY(Playing(*form));
    // The saved list is noted before the hand-off, to show that the hand-off does not rewrite it.
    const QByteArray saved = m_home->read("Playlist.lpl");

    // An AddTrack hand-off throws away all eight entries. It leaves only the new file at index 0
    // and plays it.
    form->AppEventsMessage(TMessageKind::AddTrack, m_mp3b);
    QCOMPARE(form->Controller.Playlist.Entries, QStringList{m_mp3b});
    QCOMPARE(form->Controller.Playlist.CurrentIndex, 0u);
    QCOMPARE(EngineFile(*form), m_mp3b);
    // The autosaved playlist is written at the next change through the windows.
    QCOMPARE(m_home->read("Playlist.lpl"), saved);
}

void TestFormLorimel::handOffOpenPlaylistAndEnqueue() {
    auto form = MakeForm();
    QVERIFY(ShowAndActivate(*form));
    // The list file is written only after the form is up, so the hand-off is what loads it.
    const QString list = m_home->file("two.lpl");
    m_home->write("two.lpl", (m_mp3 + "\r\n" + m_wav + "\r\n").toUtf8());
    // OpenPlaylist loads the file, plays its first entry and puts the file in the recent list.
    form->AppEventsMessage(TMessageKind::OpenPlaylist, list);
    QCOMPARE(form->Controller.Playlist.Entries, (QStringList{m_mp3, m_wav}));
    QVERIFY(Playing(*form));
    QCOMPARE(EngineFile(*form), m_mp3);
    QCOMPARE(form->MRUManager->Strings(), QStringList{list});

    // EnqueueTrack adds to the end without moving the current index or stopping the track.
    form->AppEventsMessage(TMessageKind::EnqueueTrack, m_mp3b);
    QCOMPARE(form->Controller.Playlist.Entries, (QStringList{m_mp3, m_wav, m_mp3b}));
    QCOMPARE(form->Controller.Playlist.CurrentIndex, 0u);
    QCOMPARE(EngineFile(*form), m_mp3); // still the same track
    // Saved as adding through the windows saves.
    QCOMPARE(m_home->read("Playlist.lpl"),
             (m_mp3 + "\r\n" + m_wav + "\r\n" + m_mp3b + "\r\n").toUtf8());
}

void TestFormLorimel::handOffBeforeTheEngineExistsPlaysOnceItDoes() {
    auto form = MakeForm();
    // The form is shown but not waited on, so the hand-off arrives while there is no engine yet.
    form->show();
    // The engine comes after the window is on screen, not while it shows.
    QVERIFY(!form->Controller.Engine());
    // Without an engine, the hand-off only marks AutoPlay. Playback follows once the engine is
    // made.
    form->AppEventsMessage(TMessageKind::AddTrack, m_mp3b);
    QVERIFY(form->Controller.AutoPlay);
    QVERIFY(WaitFor([&] { return Playing(*form); }));
    QCOMPARE(EngineFile(*form), m_mp3b);
    QVERIFY(!form->Controller.AutoPlay);
}

void TestFormLorimel::trackInfo_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("bitRate");
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("track");
    // Each row starts from the info of short.mp3 (see trackInfo), so an empty or zero caption
    // proves the old value was cleared. For the WAV, 8000 Hz × 16 bits × 1 channel gives 128000
    // bit/s, shown as 128 kBit/s. An MP3 with no tag still shows 0 as its track.
    QTest::newRow("mp3 without tag") << "short.mp3"
                                     << "32 kBit/s"
                                     << "22 kHz"
                                     << "(mpeg layer III)"
                                     << "0";
    // A kind without a reader of our own shows what it is, with the rates
    // of its stream (8 kHz mono 16-bit), not the MP3's.
    QTest::newRow("wav after an mp3") << "tone.wav"
                                      << "128 kBit/s"
                                      << "8 kHz"
                                      << "( .wav file )"
                                      << "";
    // An extension with no reader still gives an info that has not failed, with both rates at zero
    // and its extension in brackets.
    QTest::newRow("unreadable kind after an mp3") << "missing.xyz"
                                                  << "0 kBit/s"
                                                  << "0 kHz"
                                                  << "( .xyz file )"
                                                  << "";
}

void TestFormLorimel::trackInfo() {
    QFETCH(QString, file);
    QFETCH(QString, bitRate);
    QFETCH(QString, frequency);
    QFETCH(QString, kind);
    QFETCH(QString, track);
    auto form = MakeForm();
    // Start from what an earlier MP3 left.
    form->ShowTrackInfo(ReadTrackInfo(m_mp3b));
    form->TagTitolo->setText(QStringLiteral("left over"));
    const TTrackInfo info = ReadTrackInfo(Media(file));
    // None of the rows counts as a failure; the last one differs only in showing zeros.
    QVERIFY(!info.Failed());
    form->ShowTrackInfo(info);
    QCOMPARE(form->LabelBitRate->Caption(), bitRate);
    QCOMPARE(form->LabelFrequency->Caption(), frequency);
    QCOMPARE(form->LabelExtension->Caption(), kind);
    QCOMPARE(form->TagTraccia->Text(), track);
    // Every text tag box must come out empty, not keep "left over" or the earlier MP3's values.
    for (TEdit* edit :
         {form->TagTitolo, form->TagArtista, form->TagAlbum, form->TagAnno, form->TagCommento})
        QVERIFY(edit->Text().isEmpty());
}

void TestFormLorimel::trayHintOfStartedTrack() {
    // The copy goes to a fresh name. Any old copy is removed first, since QFile::copy does not
    // overwrite an existing file.
    const QString tagged = Media(QStringLiteral("hint.mp3"));
    QFile::remove(tagged);
    QVERIFY(QFile::copy(m_mp3, tagged));
    WriteTag(tagged, QStringLiteral("The Artist"), QStringLiteral("The Title"));
    // The WAV only makes the playlist two entries long; the tagged clip plays first.
    auto form = MakeForm({tagged, m_wav});
    QVERIFY(ShowAndActivate(*form));
    QVERIFY(WaitFor([&] { return Playing(*form); }));
    // The tray tooltip reads "artist - title (duration)", with the same duration format as Durata.
    QCOMPARE(form->CoolTrayIcon->toolTip(), QStringLiteral("The Artist - The Title (0.04.00)"));
    QCOMPARE(form->PannelloTitolo->Caption(), QStringLiteral("The Title"));
    QCOMPARE(form->PannelloScorrevole->Lines(), QStringList{QStringLiteral("The Title")});
}

void TestFormLorimel::titleFromTheFilesOwnTags() {
    const QString own = Media(QStringLiteral("own.mp3"));
    QFile::remove(own);
    QVERIFY(QFile::copy(m_mp3, own));
    // The older title goes in through the app's tag writer, and then TagLib adds a different ID3v2
    // title with non-ASCII characters.
    WriteTag(own, QStringLiteral("Vecchio Artista"), QStringLiteral("Vecchio"));
    const QString title = QStringLiteral("Título ☃ 歌");
    QVERIFY(WriteId3v2Title(own, title));
    auto form = MakeForm({own, m_wav});
    QVERIFY(ShowAndActivate(*form));
    QVERIFY(WaitFor([&] { return Playing(*form); }));
    // The non-ASCII title reaches the title panel and the scroller unchanged.
    QCOMPARE(form->PannelloTitolo->Caption(), title);
    QCOMPARE(form->PannelloScorrevole->Lines(), QStringList{title});
    QCOMPARE(form->TagTitolo->Text(), QStringLiteral("Vecchio"));
    // Opening the playlist window shows the same ID3v2 title for the tagged entry, and the file
    // name for the untagged WAV.
    form->ButtonPlaylistClick();
    QVERIFY(form->FormPlaylist);
    QCOMPARE(form->FormPlaylist->PlaylistView->Items(),
             (QStringList{title, QFileInfo(m_wav).fileName()}));
}

void TestFormLorimel::savedTagShowsAfterRestart() {
    const QString file = Media(QStringLiteral("save.mp3"));
    QFile::remove(file);
    QVERIFY(QFile::copy(m_mp3, file));
    auto form = MakeForm({file});
    QVERIFY(ShowAndActivate(*form));
    QVERIFY(WaitFor([&] { return Playing(*form); }));
    // The copy has no tag yet, so the title starts as the file name.
    QCOMPARE(form->PannelloTitolo->Caption(), QStringLiteral("save.mp3"));
    form->TagTitolo->setText(QStringLiteral("Saved Title"));
    form->TagArtista->setText(QStringLiteral("Saved Artist"));
    form->TagTraccia->setText(QStringLiteral("7"));
    form->TagGenere->setText(QStringLiteral("rock")); // listed, any case
    // The panel is unfolded so the save button can take a real mouse click.
    form->ToggleTagPanel();
    QTest::mouseClick(form->BtnSaveTag, Qt::LeftButton);
    QCOMPARE(m_dialogs->Messages().size(), 0);
    // The save restarts playback, and the new values are read back from the file.
    QVERIFY(Playing(*form));
    // The restarted track re-read the file.
    QCOMPARE(form->PannelloTitolo->Caption(), QStringLiteral("Saved Title"));
    // A genre typed in any case is saved and shown in its listed spelling.
    QCOMPARE(form->TagGenere->Text(), QStringLiteral("Rock"));
    QCOMPARE(form->TagTraccia->Text(), QStringLiteral("7"));
    QCOMPARE(form->CoolTrayIcon->toolTip(), QStringLiteral("Saved Artist - Saved Title (0.04.00)"));
    // The tag is read back through the app's own reader to show that the values reached the disk.
    Tmp3Tag tag;
    tag.LoadFromFile(QFile::encodeName(file).toStdString());
    QCOMPARE(tag.Title(), std::string("Saved Title"));
    QCOMPARE(tag.Track(), 7);
}

void TestFormLorimel::saveTagWithWrongTrackNumber_data() {
    // Rows are an empty box, a number with a letter in it, and 300, which is more than the 0..255
    // one byte holds.
    QTest::addColumn<QString>("track");
    QTest::newRow("empty") << "";
    QTest::newRow("3a") << "3a";
    QTest::newRow("beyond one byte") << "300";
}

void TestFormLorimel::saveTagWithWrongTrackNumber() {
    QFETCH(QString, track);
    const QString file = Media(QStringLiteral("wrong.mp3"));
    QFile::remove(file);
    QVERIFY(QFile::copy(m_mp3, file));
    // The bytes are noted before the save, to show that a refused save writes nothing.
    const QByteArray before = FileBytes(file);
    auto form = MakeForm({file});
    QVERIFY(ShowAndActivate(*form));
    QVERIFY(WaitFor([&] { return Playing(*form); }));
    form->TagTitolo->setText(QStringLiteral("Never Saved"));
    form->TagTraccia->setText(track);
    // The click handler is called directly, so the panel does not need to be unfolded.
    form->BtnSaveTagClick();
    QCOMPARE(m_dialogs->Messages().size(), 1);
    // The Italian error text and title appear because init cleared the language.
    QCOMPARE(m_dialogs->Messages().first().text, QStringLiteral("La traccia deve essere numerica"));
    QCOMPARE(m_dialogs->Messages().first().title, QStringLiteral("Errore formato"));
    QCOMPARE(FileBytes(file), before);
    QVERIFY(Playing(*form)); // playback starts again all the same
}

void TestFormLorimel::saveTagOnOtherFilesWritesNothing() {
    // A WAV copy: saving tags on a file of another kind does nothing, raises no error, and ignores
    // even a track value that an MP3 would refuse.
    const QString file = Media(QStringLiteral("other.wav"));
    QFile::remove(file);
    QVERIFY(QFile::copy(m_wav, file));
    const QByteArray before = FileBytes(file);
    auto form = MakeForm({file});
    QVERIFY(ShowAndActivate(*form));
    QVERIFY(WaitFor([&] { return form->Controller.Engine()->GetFileName() == file; }));
    form->TagTitolo->setText(QStringLiteral("Title"));
    form->TagTraccia->setText(QStringLiteral("3a"));
    form->BtnSaveTagClick();
    QCOMPARE(m_dialogs->Messages().size(), 0);
    QCOMPARE(FileBytes(file), before);
    // The save leaves the same file loaded in the engine.
    QCOMPARE(EngineFile(*form), file);
}

void TestFormLorimel::volumeMenuAndBar() {
    TFakeVolume* volume = nullptr;
    // A start volume of 11 lets the bar reading be told apart from the menu's marks.
    auto form = MakeForm({}, &volume, 11);
    form->show();
    QVERIFY(WaitFor([&form] { return form->EngineCreated; }));
    QCOMPARE(form->Volume->Position(), 11);
    // Finds a volume item by its caption, or gives null when none matches.
    auto item = [&](const char* caption) {
        for (TMenuItem* v : std::as_const(form->VolumeItems))
            if (v->Caption() == QLatin1String(caption))
                return v;
        return static_cast<TMenuItem*>(nullptr);
    };
    // Before any popup, the 100% item is the one checked.
    QVERIFY(item("100%")->isChecked()); // before the first popup
    form->PlayMenuPopup();
    // The popup marks the item that fits the bar: at 11 the 20% item, and at 10 below the 0% item.
    QVERIFY(item("20%")->isChecked());
    QVERIFY(!item("100%")->isChecked());
    form->Volume->setPosition(10);
    form->PlayMenuPopup();
    QVERIFY(item("0%")->isChecked());

    // Choosing an item sets both the fake mixer and the bar, and checks that item.
    item("80%")->trigger();
    QCOMPARE(volume->Volume(), 80);
    QCOMPARE(form->Volume->Position(), 80);
    QVERIFY(item("80%")->isChecked());
    // Choosing the checked item again sets the volume and leaves none checked.
    volume->SetVolume(30);
    item("80%")->trigger();
    QCOMPARE(volume->Volume(), 80);
    for (TMenuItem* v : std::as_const(form->VolumeItems))
        QVERIFY(!v->isChecked());
    form->PlayMenuPopup();
    QVERIFY(item("80%")->isChecked());
    // After the popup, the checked 80% item carries a Tag of -1.
    QCOMPARE(item("80%")->Tag(), -1);
}

void TestFormLorimel::trackMenuMarksCurrentEntry() {
    auto form = MakeForm();
    QVERIFY(ShowAndActivate(*form));
    // The entries are set directly, with no file loaded, to build the track menu from.
    form->Controller.Playlist.Entries = {m_mp3, m_mp3b, m_wav};
    form->Controller.Playlist.CurrentIndex = 1;
    form->PlayMenuPopup();
    const QList<QAction*> items = form->TracceMenu->actions();
    QCOMPARE(items.size(), 3);
    QStringList captions;
    QList<int> tags;
    for (QAction* a : items) {
        captions << a->text();
        tags << static_cast<TMenuItem*>(a)->Tag();
    }
    QCOMPARE(captions, (QStringList{"long.mp3", "short.mp3", "tone.wav"}));
    // The entry at CurrentIndex 1 carries Tag 3, and the others carry 0.
    QCOMPARE(tags, (QList<int>{0, 3, 0}));
    // Choosing an entry moves the index to it and plays it.
    items.at(0)->trigger();
    QCOMPARE(form->Controller.Playlist.CurrentIndex, 0u);
    QVERIFY(Playing(*form));
    // Rebuilt at each popup.
    form->PlayMenuPopup();
    QCOMPARE(form->TracceMenu->actions().size(), 3);
    // After the rebuild, the mark has moved to entry 0, the one now current.
    QCOMPARE(static_cast<TMenuItem*>(form->TracceMenu->actions().at(0))->Tag(), 3);
}

void TestFormLorimel::minimiseKeepsTagPanelState_data() {
    QTest::addColumn<bool>("folded");
    QTest::newRow("folded") << true;
    QTest::newRow("unfolded") << false;
}

void TestFormLorimel::minimiseKeepsTagPanelState() {
    QFETCH(bool, folded);
    auto form = MakeForm();
    QVERIFY(ShowAndActivate(*form));
    // Only the "unfolded" row opens the panel before minimising.
    if (!folded)
        form->ToggleTagPanel();
    // Both tray items switch between Nascondi and Mostra together as the window hides and shows.
    QCOMPARE(form->PopupTray1->Caption(), QStringLiteral("Nascondi"));
    form->ButtonMinimizeClick();
    QCOMPARE(form->PopupTray1->Caption(), QStringLiteral("Mostra"));
    QCOMPARE(form->PopupTray2->Caption(), QStringLiteral("Mostra"));
    // The panel state is kept across the minimise so that showing again can restore it.
    QCOMPARE(form->TagsOpenBeforeMinimise, !folded);
    form->PopupTray1->trigger(); // "Mostra" restores
    QCOMPARE(form->PopupTray1->Caption(), QStringLiteral("Nascondi"));
    QCOMPARE(form->TagPanelFolded(), folded);
    // RollTags shows as down when the panel is folded.
    QCOMPARE(form->RollTags->Down(), folded);
    QCOMPARE(form->height(), folded ? TFormLorimel::ClientHeight - TFormLorimel::TagPanelHeight
                                    : TFormLorimel::ClientHeight);
}

void TestFormLorimel::titleMenuDisplayModes() {
    const QString tagged = Media(QStringLiteral("titled.mp3"));
    QFile::remove(tagged);
    QVERIFY(QFile::copy(m_mp3b, tagged));
    // The title is set but the artist is left empty.
    WriteTag(tagged, QString(), QStringLiteral("A Title"));
    auto form = MakeForm({tagged});
    // The title is shown without showing the window, so no engine is needed.
    form->Controller.ShowCurrentTitle();
    QCOMPARE(form->PannelloTitolo->Caption(), QStringLiteral("A Title"));
    // File-name mode shows the file's name even though a tag title exists.
    form->PopVisualizzaNomeFile->trigger();
    QVERIFY(form->Controller.ShowFileNames);
    QCOMPARE(form->PannelloTitolo->Caption(), QStringLiteral("titled.mp3"));
    form->PopVisualizzaNomeTraccia->trigger();
    QCOMPARE(form->PannelloTitolo->Caption(), QStringLiteral("A Title"));
    // A click on the title switches to the scrolling display and back.
    QTest::mouseClick(form->PannelloTitolo, Qt::LeftButton);
    // isVisibleTo is used because the form itself is never shown, so isVisible would stay false.
    QVERIFY(form->PannelloScorrevole->isVisibleTo(form.get()));
    QVERIFY(form->PannelloScorrevole->Active());
    QTest::mouseClick(form->PannelloScorrevole, Qt::LeftButton);
    QVERIFY(!form->PannelloScorrevole->isVisibleTo(form.get()));
    QVERIFY(!form->PannelloScorrevole->Active());
}

void TestFormLorimel::recorderOpensFromTheMenu() {
    auto form = MakeForm();
    // The recorder window is made on first use and shown, with no message box on the way.
    form->PopupRegistratore->trigger();
    QVERIFY(form->FormRecording);
    QVERIFY(form->FormRecording->isVisible());
    QVERIFY(m_dialogs->Messages().isEmpty());
}

void TestFormLorimel::keyboardAccess() {
    auto form = MakeForm({m_mp3});
    QVERIFY(ShowAndActivate(*form));
    QVERIFY(WaitFor([&] { return Playing(*form); }));
    // Space toggles pause on the controller, on the engine and on the pause button alike.
    QTest::keyClick(form.get(), Qt::Key_Space);
    QVERIFY(form->Controller.Paused);
    QVERIFY(form->ButtonPause->Down());
    QCOMPARE(form->Controller.Engine()->GetMode(), TMPMode::Paused);
    // Clicking the pause button while it is down resumes playback.
    QTest::mouseClick(form->ButtonPause, Qt::LeftButton);
    QVERIFY(!form->Controller.Paused);
    QVERIFY(!form->ButtonPause->Down());
    QVERIFY(Playing(*form));
    // Arrows seek and change the volume.
    form->Controller.PlayerTimerTimer();
    QTest::keyClick(form.get(), Qt::Key_Right);
    // One step on; libmpv reports the new place once the seek is done.
    QVERIFY(WaitFor([&] {
        // The engine reports its place only after the seek. Half a second of slack covers a start
        // that has not yet moved from 0.
        return form->Controller.Engine()->GetPosition() >= TPlayerController::SeekStepMs - 500;
    }));
    QTest::keyClick(form.get(), Qt::Key_Up);
    // Each Up step adds 5, taking the fake's 50 to 55, and Down takes it back to 50. Both the bar
    // and the mixer follow.
    QCOMPARE(form->Volume->Position(), 55);
    QCOMPARE(form->VolumeControl()->Volume(), 55);
    QTest::keyClick(form.get(), Qt::Key_Down);
    QCOMPARE(form->VolumeControl()->Volume(), 50);
    // The menus open from the keyboard.
    QTest::keyClick(form.get(), Qt::Key_P, Qt::AltModifier);
    QVERIFY(WaitFor([&] { return form->PlayMenu->isVisible(); }));
    form->PlayMenu->close();
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(10, 10),
                              form->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(form.get(), &menuKey);
    QVERIFY(WaitFor([&] { return form->ConfigMenu->isVisible(); }));
    form->ConfigMenu->close();
    // Typing in a tag field keeps its blanks.
    form->ToggleTagPanel();
    form->TagTitolo->setFocus();
    // A space typed into a tag box goes into the text and does not toggle pause.
    QTest::keyClick(form->TagTitolo, Qt::Key_Space);
    QVERIFY(!form->Controller.Paused);
    QCOMPARE(form->TagTitolo->Text(), QStringLiteral(" "));
    // Tab goes down the tag boxes in their order, then to the save button,
    // though the boxes were made after the rest of the window.
    const QList<QWidget*> tagOrder{form->TagArtista, form->TagAlbum,   form->TagGenere,
                                   form->TagCommento, form->TagTraccia, form->TagAnno};
    // Each Tab must move focus to the next box in the list, starting from the title box that has
    // focus.
    for (QWidget* next : tagOrder) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // The chain goes on from the year box to the save button.
    QCOMPARE(form->TagAnno->nextInFocusChain(), form->BtnSaveTag);
}

void TestFormLorimel::playerTimerRestsWhileNothingPlays_data() {
    // Each row starts playback again in a different way after the stop.
    QTest::addColumn<int>("start");
    QTest::newRow("play button") << 0;
    QTest::newRow("playlist window entry") << 1;
    QTest::newRow("play menu") << 2;
}

void TestFormLorimel::playerTimerRestsWhileNothingPlays() {
    QFETCH(int, start);
    auto form = MakeForm({m_mp3});
    QVERIFY(ShowAndActivate(*form));
    QVERIFY(WaitFor([&] { return Playing(*form); }));
    // The timer runs while a track plays.
    QVERIFY(form->PlayerTimer->isActive());
    // After a stop the next ticks show that nothing plays; then the timer
    // rests, and a change of volume does not wake it.
    QTest::mouseClick(form->ButtonStop, Qt::LeftButton);
    QVERIFY(WaitFor([&] { return !form->PlayerTimer->isActive(); }));
    // Once stopped, the time shows NoTimeText and the bar returns to 0, before the timer goes to
    // rest.
    QCOMPARE(form->Tempo->Caption(), QLatin1String(NoTimeText));
    QCOMPARE(form->Posizione->Position(), 0);
    // The volume still changes while the timer rests.
    QTest::keyClick(form.get(), Qt::Key_Up);
    QCOMPARE(form->VolumeControl()->Volume(), 55);
    QVERIFY(!form->PlayerTimer->isActive());
    // Each way of starting wakes it, and the time moves on again.
    if (start == 0)
        QTest::mouseClick(form->ButtonPlay, Qt::LeftButton);
    else if (start == 1)
        static_cast<IPlaylistWindowOwner&>(*form).PlayEntry(0);
    else
        form->PopupPlay->trigger();
    // The timer wakes at once on the start call, before playback is confirmed.
    QVERIFY(form->PlayerTimer->isActive());
    QVERIFY(WaitFor([&] {
        return Playing(*form) && form->Tempo->Caption() != QLatin1String(NoTimeText);
    }));
}

void TestFormLorimel::keyboardSeekIsEven() {
    // A 35-second track, paused: each arrow moves one step from where the
    // track stands, the same length either way; presses in quick
    // succession add up although the engine has not got there yet.
    const QString track = Media(QStringLiteral("35s.wav"));
    // A 35-second mono sine at 8 kHz, long enough for several steps in both directions.
    QVERIFY(WriteSineWav(track, 35.0, 8000, 1));
    auto form = MakeForm({track});
    QVERIFY(ShowAndActivate(*form));
    QVERIFY(WaitFor([&] { return Playing(*form); }));
    TBasePlayer& engine = *form->Controller.Engine();
    QTest::keyClick(form.get(), Qt::Key_Space);
    QVERIFY(form->Controller.Paused);
    // Pauses what a seek resumed and waits until the engine stands near `ms`.
    auto pausedNear = [&](std::int32_t ms) {
        if (!form->Controller.Paused)
            QTest::keyClick(form.get(), Qt::Key_Space);
        return form->Controller.Paused &&
               WaitFor([&] { return std::abs(engine.GetPosition() - ms) <= 500; });
    };
    // Call this step S. From a start near p, the expected places go p+S, +S, -S, +3S, -2S and -9S,
    // each clamped to 0..length-1, so the nine quick Left presses end at 0 whenever they would
    // pass the start.
    const std::int32_t step = TPlayerController::SeekStepMs;
    struct TPress {
        Qt::Key key;
        int count;
        bool quick;
    };
    const TPress presses[] = {{Qt::Key_Right, 1, false}, {Qt::Key_Right, 1, false},
                              {Qt::Key_Left, 1, false},  {Qt::Key_Right, 3, true},
                              {Qt::Key_Left, 2, true},   {Qt::Key_Left, 9, true}};
    const std::int32_t length = engine.GetLength();
    std::int32_t expected = engine.GetPosition();
    for (const TPress& press : presses) {
        // A burst window of 60000 ms makes every press in a quick run count toward one total,
        // however slow the test is. A window of 0 makes each single press stand alone.
        form->Controller.SeekBurstMs = press.quick ? 60000 : 0;
        for (int i = 0; i < press.count; ++i) {
            QTest::keyClick(form.get(), press.key);
            // A seek resumes the paused track, and the toggle says so.
            QVERIFY(!form->Controller.Paused);
            QVERIFY(!form->ButtonPause->Down());
        }
        // The expected move is one step per press, signed by direction.
        const std::int32_t moved = (press.key == Qt::Key_Right ? step : -step) * press.count;
        // The start bounds the moves.
        expected = std::clamp(expected + moved, 0, length - 1);
        QVERIFY2(pausedNear(expected),
                 qPrintable(
                     QStringLiteral("at %1, expected %2").arg(engine.GetPosition()).arg(expected)));
        // The next expectation starts from where the engine really stopped, so small errors do not
        // add up over the run.
        expected = engine.GetPosition();
    }
}

void TestFormLorimel::menusListTheirItemsInOrder() {
    auto form = MakeForm();
    form->EnsureMenus();
    form->EnsureMenus(); // a second call makes nothing more
    // Separators are listed as "-"; other items by their object names.
    const auto items = [](QMenu* menu) {
        QStringList names;
        for (QAction* a : menu->actions())
            names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        return names;
    };
    QCOMPARE(items(form->PlayMenu),
             QStringList({"PopupTracce", "PopupPlaylist", "-", "PopupVolume", "-", "PopupPlay",
                          "PopupPrev", "PopupNext", "PopupPause", "PopupStop", "-", "PopupAdd",
                          "PopupCorrente", "-", "PopupTray1", "PopupExit"}));
    QCOMPARE(items(form->ConfigMenu),
             QStringList({"PopupCambiaColori", "PopupOpzioni", "PopupRipper", "PopupRegistratore",
                          "PopupEqualizzatore", "PopupTray2", "PopupEsci"}));
    QCOMPARE(items(form->TitleMenu),
             QStringList({"PopVisualizzaNomeTraccia", "PopVisualizzaNomeFile"}));
    // The three items each carry their own submenu.
    QCOMPARE(form->PopupTracce->menu(), form->TracceMenu);
    QCOMPARE(form->PopupPlaylist->menu(), form->RecentMenu);
    QCOMPARE(form->PopupVolume->menu(), form->VolumeMenu);
    QCOMPARE(form->VolumeMenu->actions().size(), form->VolumeItems.size());
    // Exactly six QMenu objects are direct children of the form, so the second EnsureMenus added
    // none.
    QCOMPARE(form->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 6);
}

void TestFormLorimel::menusWalkByKeyboard() {
    // The play menu from the keyboard: Right and Return open the submenu
    // of the current item, Esc and Left close that submenu alone.
    auto form = MakeForm({m_wav, m_mp3b});
    QVERIFY(ShowAndActivate(*form));
    QTest::keyClick(form.get(), Qt::Key_P, Qt::AltModifier);
    QVERIFY(WaitFor([&] { return form->PlayMenu->isVisible(); }));
    struct TStep {
        Qt::Key key;
        QMenu* open; // the submenu shown after the key, if any
        bool menuOpen;
    };
    QMenu* tracks = form->TracceMenu;
    QMenu* volume = form->VolumeMenu;
    // The first Down highlights PopupTracce, which Right and Return open. The second Down lands on
    // PopupVolume, passing PopupPlaylist and the separator, and the last Escape closes the play
    // menu itself.
    const TStep walk[] = {
        {Qt::Key_Down, nullptr, true},    {Qt::Key_Right, tracks, true},
        {Qt::Key_Escape, nullptr, true},  {Qt::Key_Return, tracks, true},
        {Qt::Key_Left, nullptr, true},    {Qt::Key_Down, nullptr, true},
        {Qt::Key_Return, volume, true},   {Qt::Key_Escape, nullptr, true},
        {Qt::Key_Escape, nullptr, false},
    };
    int step = 0;
    for (const TStep& s : walk) {
        // The key goes to whichever popup is active, the play menu or its open submenu. The step
        // number names the step in any failure.
        QWidget* popup = QApplication::activePopupWidget();
        QVERIFY2(popup, qPrintable(QString::number(step)));
        QTest::keyClick(popup, s.key);
        for (QMenu* sub : {tracks, volume})
            QTRY_COMPARE_WITH_TIMEOUT(sub->isVisible(), sub == s.open, 2000);
        QCOMPARE(form->PlayMenu->isVisible(), s.menuOpen);
        if (s.open)
            QCOMPARE(s.open->activeAction(), s.open->actions().first());
        ++step;
    }
}

void TestFormLorimel::trayQuarterCommands() {
    auto form = MakeForm({m_mp3});
    // A second entry is added so that "next" has a track to move to.
    form->Controller.Playlist.Entries << m_mp3b;
    QVERIFY(ShowAndActivate(*form));
    QVERIFY(WaitFor([&] { return Playing(*form); }));
    // The icon spans x 100..116 and y 0..16, so its quarters split at x 108 and y 8. (112,3) is
    // top right, (112,12) bottom right and (101,3) top left.
    const QRect icon(100, 0, 16, 16);
    // Top right while playing: pause.
    form->TrayIconCommand(
        TrayIconForCursor(icon, QPoint(112, 3), form->Controller.EnginePlaying()));
    QVERIFY(form->Controller.Paused);
    QCOMPARE(form->Controller.Engine()->GetMode(), TMPMode::Paused);
    // Bottom right: next.
    form->TrayIconCommand(TrayIconForCursor(icon, QPoint(112, 12), false));
    QCOMPARE(form->Controller.Playlist.CurrentIndex, 1u);
    // Top left: stop.
    form->Controller.Playlist.CurrentIndex = 0;
    // Playback restarts from the first entry so that the stop has a running track to end.
    form->Controller.PlayFromCurrent();
    form->TrayIconCommand(TrayIconForCursor(icon, QPoint(101, 3), true));
    QVERIFY(!form->Controller.EngineActive());
}

// QTEST_MAIN makes the application and runs every slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestFormLorimel)
#include "test_formlorimel.moc"
