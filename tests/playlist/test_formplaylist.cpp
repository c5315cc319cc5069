// The playlist window: opening and closing, layout, colours and language,
// the counter, the play mode and view mode buttons, adding and removing,
// loading and saving through the dialogs, double click with its margins
// (the real engine plays short clips the tests write), resizing with the
// corner, placement, and files dropped from the file manager onto either
// window.
#include "app/formlorimel.h"
#include "app/ripperhost.h"
#include "appearance/colorscheme.h"
#include "appearance/formcolori.h"
#include "common/appfakes.h"
#include "common/mediagen.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "media/mp3tag.h"
#include "platform/singleinstance.h"
#include "playback/mmcplayer.h"
#include "playlistwindow/formplaylist.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/mru.h"

#include <QFile>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Builds the bytes the player is expected to write for a saved playlist: each entry in UTF-8
// followed by CRLF, the last one included, so {"/a.mp3"} gives "/a.mp3\r\n" and an empty list
// gives an empty array.
QByteArray PlaylistBytes(const QStringList& entries) {
    QByteArray bytes;
    for (const QString& e : entries)
        bytes += e.toUtf8() + "\r\n";
    return bytes;
}

// Collects the text of every row whose check mark is set, in row order. The tests use it to show
// that a rebuild or a removal leaves no row checked.
QStringList Checked(const TFlatCheckListBox* list) {
    QStringList checked;
    for (int i = 0; i < list->count(); ++i)
        if (list->Checked(i))
            checked << list->item(i)->text();
    return checked;
}

// Sends a drag carrying `files` and then its drop to a window; true when the
// window took the drag.
bool DropOn(QWidget* target, const QStringList& files) {
    // The events below hold only a pointer to this data. sendEvent delivers them synchronously, so
    // a local that lives until the function returns is enough.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
    // The drag and the drop both land on the centre of the target, so they fall inside the window
    // whatever its size.
    const QPoint at(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A refused drag-enter ends the drag here, as a real one would. No drop is sent, and the
    // caller sees false.
    if (!enter.isAccepted())
        return false;
    // Same position, action and data as the enter event, so the window handles the files it has
    // just accepted.
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // The window marks the drop accepted only when it took the files, which is how a refused empty
    // drop is seen.
    return drop.isAccepted();
}

// Sends a raw mouse event whose global position comes from mapToGlobal. A handler that measures
// from either position then sees matching values. `button` is the button that changed and
// `buttons` those held after the event, so a move while dragging passes NoButton with LeftButton
// held.
void SendMouse(QWidget* w, QEvent::Type type, const QPoint& local, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

// Each test builds its own main window through MakeMain or directly. The fixture gives it a fresh
// home folder and recorded dialogs, and real WAV clips shared by the whole run.
class TestFormPlaylist : public QObject {
    Q_OBJECT
private slots:
    // initTestCase runs once for the run; init and cleanup wrap every test function, including
    // each data row.
    void initTestCase();
    void init();
    void cleanup();

    void opensOnceAndClosingDestroys();
    // Each _data slot fills the table of rows that the slot of the same name runs once for.
    void layout_data();
    void layout();
    void coloursAndLanguage();
    void counter_data();
    void counter();
    void playModeButtons();
    void viewModeShowsTitlesOrFileNames();
    void addAppendsAndAutosaves();
    void removeChecked_data();
    void removeChecked();
    void saveAndLoadRoundTrip_data();
    void saveAndLoadRoundTrip();
    void saveErrorGoesToErrorDialog();
    void doubleClick_data();
    void doubleClick();
    void resizeAndPlacement();
    void ripButtonStartsTheRipper();
    void dropMediaAppends_data();
    void dropMediaAppends();
    void dropPlaylistLoads_data();
    void dropPlaylistLoads();
    void addFolderAppendsItsMedia();
    void enterPlaysAndThePlayingEntryIsBold();
    void typedLettersSelectByName();
    void unplayableEntriesAreGreyedWithTheReason();
    void manyUnplayableEntriesUpdateTheWindowOnce();
    void longNamesEndInAnEllipsis();
    void confirmedSchemeRecoloursTheOpenWindow();
    void unreadablePlaylistKeepsTheListAndSaysWhy();
    void unreadablePlaylistAtStartKeepsTheSavedList();
    void folderGivenOrHandedOverGivesItsMedia();

private:
    // A main window with `entries` in its playlist and its playlist window
    // open.
    std::unique_ptr<TFormLorimel> MakeMain(const QStringList& entries = {});
    // Path inside the temporary media folder; the file need not exist, which the tests use for
    // missing entries.
    QString Media(const QString& name) const { return m_media.filePath(name); }

    // Recreated for every test, so config files, Playlist.lpl and Playlist.tmp never carry over
    // between tests.
    std::unique_ptr<TTestHome> m_home;
    // Recreated for every test, so queued answers and recorded messages start empty.
    std::unique_ptr<TRecordingDialogsScope> m_dialogs;
    // Lives for the whole run; files the tests create here stay for later tests unless a test
    // removes them.
    QTemporaryDir m_media;
    QStringList m_clips; // three short tones
};

void TestFormPlaylist::initTestCase() {
    // Sets the player options to null audio and video output, so the real engine can play the
    // clips without a sound device or a display. It is set before any engine is made.
    qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null");
    QVERIFY(m_media.isValid());
    // Three short clips written once for the run; the second argument of WriteSineWav is the
    // length, as the 20-second clips written later show.
    for (const char* name : {"one.wav", "two.wav", "three.wav"}) {
        m_clips << Media(QLatin1String(name));
        QVERIFY(WriteSineWav(m_clips.last(), 0.3, 8000, 1));
    }
}

void TestFormPlaylist::init() {
    m_home = std::make_unique<TTestHome>();
    m_dialogs = std::make_unique<TRecordingDialogsScope>();
    // A test that loads English must not leave its texts to the next ones, which expect the
    // built-in Italian texts such as "0 tracce".
    SetCurrentLanguage(QString());
    ResetMessageTable();
}

void TestFormPlaylist::cleanup() {
    // Torn down in the reverse order of init, the dialog scope before the home folder it was
    // created after.
    m_dialogs.reset();
    m_home.reset();
}

// The command line is empty, so nothing is loaded at start. The entries are set directly on the
// controller before the button opens the playlist window, so the window opens showing them.
std::unique_ptr<TFormLorimel> TestFormPlaylist::MakeMain(const QStringList& entries) {
    auto form = std::make_unique<TFormLorimel>(QStringList{}, std::make_unique<TFakeVolume>());
    form->Controller.Playlist.Entries = entries;
    form->ButtonPlaylistClick();
    return form;
}

// The entry does not exist, so the window shows its file name without the folder, as the last
// check expects.
void TestFormPlaylist::opensOnceAndClosingDestroys() {
    auto form = MakeMain({QStringLiteral("/a.mp3")});
    QVERIFY(form->FormPlaylist);
    TFormPlaylist* first = form->FormPlaylist;
    QVERIFY(first->isVisible());
    QCOMPARE(first->objectName(), QStringLiteral("FormPlaylist"));
    // A second click on the playlist button keeps the window already open instead of making
    // another.
    QTest::mouseClick(form->ButtonPlaylist, Qt::LeftButton);
    QCOMPARE(form->FormPlaylist.data(), first);

    QTest::mouseClick(first->BtnClose, Qt::LeftButton);
    // Closing destroys the window later, not at once, so the test waits for the guarded pointer to
    // become null.
    QVERIFY(WaitFor([&] { return form->FormPlaylist.isNull(); }));
    // The main window's refresh finds no window and does nothing.
    form->RefreshPlaylistWindow();
    form->ButtonPlaylistClick();
    QVERIFY(form->FormPlaylist);
    // Reopening builds a new window from the controller's list, which the close left untouched.
    QCOMPARE(form->FormPlaylist->PlaylistView->Items(), QStringList{QStringLiteral("a.mp3")});
}

void TestFormPlaylist::layout_data() {
    QTest::addColumn<QString>("name");
    // Rectangles are at the design size: the title bar runs the full 252-pixel width and the
    // button bar sits at y 420.
    QTest::addColumn<QRect>("geometry"); // in window coordinates, design size
    QTest::newRow("title bar") << "BarraTitolo" << QRect(0, 0, 252, 17);
    QTest::newRow("close") << "BtnClose" << QRect(235, 2, 15, 14);
    QTest::newRow("view mode") << "BtnViewMode" << QRect(223, 22, 24, 20);
    QTest::newRow("add") << "BtnAggiungiTraccia" << QRect(7, 420, 25, 25);
    QTest::newRow("remove") << "BtnEliminaTraccia" << QRect(35, 420, 25, 25);
    QTest::newRow("repeat") << "BtnRepeat" << QRect(62, 420, 25, 25);
    QTest::newRow("shuffle") << "BtnShuffle" << QRect(89, 420, 25, 25);
    QTest::newRow("rip") << "BtnRipCD" << QRect(164, 420, 25, 25);
    QTest::newRow("load") << "BtnCaricaPlaylist" << QRect(192, 420, 25, 25);
    QTest::newRow("save") << "BtnSalvaPlaylist" << QRect(220, 420, 25, 25);
    QTest::newRow("resizer") << "PnlResizer" << QRect(247, 450, 5, 5);
}

void TestFormPlaylist::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    auto form = MakeMain();
    TFormPlaylist* pl = form->FormPlaylist;
    // Positions follow the window size (the resize test shows the close button moving with the
    // width), so the design size is set before measuring.
    pl->resize(TFormPlaylist::DesignWidth, TFormPlaylist::DesignHeight);
    auto* w = qobject_cast<QWidget*>(pl->FindComponent(name));
    QVERIFY(w);
    // mapTo gives the widget's corner in window coordinates even when it sits inside panels.
    QCOMPARE(QRect(w->mapTo(pl, QPoint(0, 0)), w->size()), geometry);
    // The list fills the space between the counter and the button bar.
    QCOMPARE(pl->PlaylistView->mapTo(pl, QPoint(0, 0)), QPoint(5, 46));
    QCOMPARE(pl->PlaylistView->height(), 365);
}

void TestFormPlaylist::coloursAndLanguage() {
    // Each colour role gets a distinct number from 1 to 11, so each comparison below shows which
    // role colours which widget.
    m_home->write("CurrentColor.clr", "Face=1\nBorder=2\nButtonFace=3\nButtonFocus=4\n"
                                      "ButtonBorder=5\nScroll=6\nThumb=7\nTitle=8\nTextFont=9\n"
                                      "TitleFont=10\nTextBox=11\n");
    // The English language file is copied from the source tree into the test home, and the config
    // picks it, so translation goes through the normal loading path.
    QFile lng(QStringLiteral(LORIMEL_SOURCE_DIR "/data/Langs/English.lng"));
    QVERIFY(lng.open(QIODevice::ReadOnly));
    m_home->write("Langs/English.lng", lng.readAll());
    m_home->write("Config/Lorimel.ini", "[General]\nLanguage=English\n");
    auto form = MakeMain({QStringLiteral("/a.mp3"), QStringLiteral("/b.mp3")});
    TFormPlaylist* pl = form->FormPlaylist;
    QCOMPARE(pl->FlatPanel1->Color(), TColor(11));
    QCOMPARE(pl->PannelloPlaylist->Color(), TColor(1));
    // The repeat toggle's pressed colour is the button face darkened by 40, while the add button's
    // pressed colour is the plain button face.
    QCOMPARE(pl->BtnRepeat->ColorDown(), DarkenColor(3, 40));
    QCOMPARE(pl->BtnAggiungiTraccia->ColorDown(), TColor(3));
    QCOMPARE(pl->BarraTitolo->TitlebarColor(), TColor(8));
    QCOMPARE(pl->PlaylistView->Color(), TColor(11));
    // Translated at showing; the counter keeps the count.
    QCOMPARE(pl->BtnRepeat->Hint(), QStringLiteral("Repeat"));
    QCOMPARE(pl->BarraTitolo->Caption(), QStringLiteral("Lorimel - Playlist"));
    // The counter is rebuilt from the count in the translated form: two entries give "2 tracks".
    QCOMPARE(pl->LblNumeroTracce->Caption(), QStringLiteral("2 tracks"));
    // No message dialog was shown, so the colour and language files loaded without complaint.
    QCOMPARE(m_dialogs->get()->Messages().size(), 0);
}

void TestFormPlaylist::counter_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("text");
    // The built-in text keeps "tracce" for every count, including one.
    QTest::newRow("empty") << 0 << "0 tracce";
    QTest::newRow("one") << 1 << "1 tracce";
    QTest::newRow("ten") << 10 << "10 tracce";
}

void TestFormPlaylist::counter() {
    QFETCH(int, entries);
    QFETCH(QString, text);
    QStringList list;
    for (int i = 0; i < entries; ++i)
        list << QStringLiteral("/music/%1.mp3").arg(i);
    auto form = MakeMain(list);
    QCOMPARE(form->FormPlaylist->LblNumeroTracce->Caption(), text);
    QCOMPARE(form->FormPlaylist->PlaylistView->count(), entries);
}

void TestFormPlaylist::playModeButtons() {
    // The modes are read from the config when the main window starts, and the buttons show them
    // when the playlist window opens.
    m_home->write("Config/Lorimel.ini", "[General]\nRepeat=False\nShuffle=True\n");
    auto form = MakeMain();
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(!pl->BtnRepeat->Down());
    QVERIFY(pl->BtnShuffle->Down());
    // Each click flips the mode on the controller: repeat goes from off to on, shuffle from on to
    // off.
    QTest::mouseClick(pl->BtnRepeat, Qt::LeftButton);
    QTest::mouseClick(pl->BtnShuffle, Qt::LeftButton);
    QVERIFY(form->Controller.RepeatMode);
    QVERIFY(!form->Controller.ShuffleMode);
    QTest::mouseClick(pl->BtnRepeat, Qt::LeftButton);
    QVERIFY(!form->Controller.RepeatMode);

    // The modes live in the main window: a new playlist window shows them.
    form->Controller.RepeatMode = true;
    // The modes are set on the controller alone, with the old window still open, so the reopened
    // window can only get them from the controller.
    form->Controller.ShuffleMode = true;
    pl->close();
    QVERIFY(WaitFor([&] { return form->FormPlaylist.isNull(); }));
    form->ButtonPlaylistClick();
    QVERIFY(form->FormPlaylist->BtnRepeat->Down());
    QVERIFY(form->FormPlaylist->BtnShuffle->Down());
}

void TestFormPlaylist::viewModeShowsTitlesOrFileNames() {
    const QString tagged = Media(QStringLiteral("tagged.mp3"));
    // A tagged MP3 gives a title to show, while the WAV clip has none and falls back to its file
    // name.
    QVERIFY(WriteSineMp3(tagged, 0.5, 32));
    Tmp3Tag tag;
    tag.SetTitle("Canzone");
    tag.SaveToFile(QFile::encodeName(tagged).toStdString());
    auto form = MakeMain({tagged, m_clips.at(0)});
    TFormPlaylist* pl = form->FormPlaylist;
    QCOMPARE(pl->PlaylistView->Items(), (QStringList{"Canzone", "one.wav"}));
    // A checked row shows that switching the view rebuilds the rows, since the check is gone
    // afterwards.
    pl->PlaylistView->setChecked(0, true);
    QTest::mouseClick(pl->BtnViewMode, Qt::LeftButton);
    QVERIFY(form->Controller.ShowFileNames);
    QCOMPARE(pl->PlaylistView->Items(), (QStringList{"tagged.mp3", "one.wav"}));
    QVERIFY(Checked(pl->PlaylistView).isEmpty());
    QTest::mouseClick(pl->BtnViewMode, Qt::LeftButton);
    QVERIFY(!form->Controller.ShowFileNames);
    // Switching back shows the tag title again, read for a window that was already open.
    QCOMPARE(pl->PlaylistView->item(0)->text(), QStringLiteral("Canzone"));
}

void TestFormPlaylist::addAppendsAndAutosaves() {
    auto form = MakeMain({QStringLiteral("/first.mp3")});
    // With a current track set, the checks below show that appending does not move the current
    // index.
    form->Controller.Playlist.CurrentIndex = 0;
    TFormPlaylist* pl = form->FormPlaylist;
    (*m_dialogs)->QueueOpenAnswer(QStringList{m_clips.at(1), m_clips.at(0)});
    QTest::mouseClick(pl->BtnAggiungiTraccia, Qt::LeftButton);
    const QStringList expected{QStringLiteral("/first.mp3"), m_clips.at(1), m_clips.at(0)};
    QCOMPARE(form->Controller.Playlist.Entries, expected);
    QCOMPARE(form->Controller.Playlist.CurrentIndex, 0u);
    // Adding saves the playlist at once to Playlist.lpl in the home folder.
    QCOMPARE(m_home->read("Playlist.lpl"), PlaylistBytes(expected));
    QCOMPARE(pl->PlaylistView->Items(), (QStringList{"first.mp3", "two.wav", "one.wav"}));
    QCOMPARE(pl->LblNumeroTracce->Caption(), QStringLiteral("3 tracce"));
    const TOpenDialogRequest& request = (*m_dialogs)->OpenRequests().last();
    // The add dialog allows several files and sets no filters.
    QVERIFY(request.multiSelect);
    QVERIFY(request.filters.isEmpty());

    // A cancelled dialog changes nothing.
    QTest::mouseClick(pl->BtnAggiungiTraccia, Qt::LeftButton);
    QCOMPARE(form->Controller.Playlist.Entries, expected);
}

void TestFormPlaylist::removeChecked_data() {
    QTest::addColumn<QList<int>>("checked");
    // Worked example for the first row: b and d are checked and c is highlighted; the button
    // removes only b and d, leaving a, c, e.
    QTest::addColumn<int>("selected"); // -1: Ctrl+A selects every line
    QTest::addColumn<bool>("deleteKey");
    QTest::addColumn<QStringList>("left");
    const QStringList all{"a", "b", "c", "d", "e"};
    QTest::newRow("1 and 3, button, selection ignored")
        << QList<int>{1, 3} << 2 << false << QStringList{"a", "c", "e"};
    // With the Delete key, the highlighted c goes too: b, c and d are removed, leaving a and e.
    QTest::newRow("1 and 3 checked, 2 selected, Delete key")
        << QList<int>{1, 3} << 2 << true << QStringList{"a", "e"};
    QTest::newRow("only the selected line, Delete key")
        << QList<int>{} << 4 << true << QStringList{"a", "b", "c", "d"};
    QTest::newRow("Ctrl+A, Delete key") << QList<int>{} << -1 << true << QStringList{};
    QTest::newRow("first and last") << QList<int>{0, 4} << 2 << false << QStringList{"b", "c", "d"};
    QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4} << 2 << true << QStringList{};
    QTest::newRow("none checked, selection ignored") << QList<int>{} << 2 << false << all;
}

void TestFormPlaylist::removeChecked() {
    QFETCH(QList<int>, checked);
    QFETCH(int, selected);
    QFETCH(bool, deleteKey);
    QFETCH(QStringList, left);
    auto path = [](const QString& name) { return QStringLiteral("/m/%1.mp3").arg(name); };
    QStringList entries;
    for (const char* n : {"a", "b", "c", "d", "e"})
        entries << path(QLatin1String(n));
    auto form = MakeMain(entries);
    // The current index is set to 3, and every row expects it to stay 3 after the removal, even
    // when no entries are left.
    form->Controller.Playlist.CurrentIndex = 3;
    TFormPlaylist* pl = form->FormPlaylist;
    for (int row : checked)
        pl->PlaylistView->setChecked(row, true);
    // The button takes only the checked lines; the Delete key the
    // highlighted ones too.
    if (selected >= 0) {
        pl->PlaylistView->setCurrentRow(selected);
    } else {
        // Ctrl+A is checked to highlight all five rows before Delete, so the empty result comes
        // from the key, not from a partial selection.
        QTest::keyClick(pl->PlaylistView, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(pl->PlaylistView->selectedItems().size(), entries.size());
    }
    if (deleteKey)
        QTest::keyClick(pl->PlaylistView, Qt::Key_Delete);
    else
        QTest::mouseClick(pl->BtnEliminaTraccia, Qt::LeftButton);

    // The entries keep their folder while the rows show only the file name, so "a" gives
    // "/m/a.mp3" and "a.mp3".
    QStringList expected;
    QStringList shown;
    for (const QString& n : left) {
        expected << path(n);
        shown << n + QStringLiteral(".mp3");
    }
    QCOMPARE(form->Controller.Playlist.Entries, expected);
    QCOMPARE(form->Controller.Playlist.CurrentIndex, 3u);
    QCOMPARE(pl->PlaylistView->Items(), shown);
    // Removal leaves no row checked, even when the rows that were checked were all removed.
    QVERIFY(Checked(pl->PlaylistView).isEmpty());
    QCOMPARE(pl->LblNumeroTracce->Caption(), QStringLiteral("%1 tracce").arg(left.size()));
    // Removal saves the shortened list at once.
    QCOMPARE(m_home->read("Playlist.lpl"), PlaylistBytes(expected));
}

void TestFormPlaylist::saveAndLoadRoundTrip_data() {
    QTest::addColumn<QString>("chosen");
    // Filter 0 is the own format (*.LPL) and 1 is *.M3U, the order the save dialog lists them in.
    QTest::addColumn<int>("filter"); // the filter in force when the dialog closed
    QTest::addColumn<QString>("written");
    // A name with no known extension takes the extension of the filter in force, in capitals:
    // "party" under filter 1 becomes "party.M3U".
    QTest::newRow("no extension: own format") << "party" << 0 << "party.LPL";
    QTest::newRow("no extension: m3u filter") << "party" << 1 << "party.M3U";
    QTest::newRow("m3u kept") << "party.m3u" << 0 << "party.m3u";
    // A known extension already at the end is kept whatever the filter, so "mix.LPL" stays as
    // chosen under the M3U filter.
    QTest::newRow("lpl kept under the m3u filter") << "mix.LPL" << 1 << "mix.LPL";
    // Only the last suffix counts: "a.m3u.txt" ends in ".txt", so the filter's extension is added
    // after it.
    QTest::newRow("extension not at the end") << "a.m3u.txt" << 0 << "a.m3u.txt.LPL";
    QTest::newRow("extension not at the end, m3u filter") << "a.m3u.txt" << 1 << "a.m3u.txt.M3U";
}

void TestFormPlaylist::saveAndLoadRoundTrip() {
    QFETCH(QString, chosen);
    QFETCH(int, filter);
    QFETCH(QString, written);
    // A relative path and a line that looks like an M3U directive are written and read back
    // verbatim, in both formats alike.
    const QStringList entries{m_clips.at(0), QStringLiteral("relative/x.mp3"),
                              QStringLiteral("#EXTINF:1,odd")};
    auto form = MakeMain(entries);
    TFormPlaylist* pl = form->FormPlaylist;
    // The home path is joined to file names with no separator added, so it already ends in one.
    const QString folder = m_home->path();
    // An existing file is replaced without asking.
    m_home->write(written, "old\r\n");
    (*m_dialogs)->QueueSaveAnswer(folder + chosen, filter);
    QTest::mouseClick(pl->BtnSalvaPlaylist, Qt::LeftButton);
    const TSaveDialogRequest& save = (*m_dialogs)->SaveRequests().last();
    QCOMPARE(save.title, QStringLiteral("Save Playlist"));
    QCOMPARE(save.filters.size(), 2);
    QCOMPARE(save.filters.at(0).pattern, QStringLiteral("*.LPL"));
    QCOMPARE(save.filters.at(1).pattern, QStringLiteral("*.M3U"));
    QCOMPARE(save.filterIndex, 0);
    // Both formats write the same CRLF lines, with no header added for M3U.
    QCOMPARE(m_home->read(written), PlaylistBytes(entries));
    // The saved file goes to the top of the recent-files list under its final name, extension
    // included.
    QCOMPARE(form->MRUManager->Strings().value(0), folder + written);

    // The list is changed, and the window refreshed, so that the load has something to restore
    // over.
    form->Controller.Playlist.Entries = {QStringLiteral("/other.mp3")};
    form->RefreshPlaylistWindow();
    (*m_dialogs)->QueueOpenAnswer(QStringList{folder + written, QStringLiteral("/ignored.lpl")});
    QTest::mouseClick(pl->BtnCaricaPlaylist, Qt::LeftButton);
    const TOpenDialogRequest& load = (*m_dialogs)->OpenRequests().last();
    QCOMPARE(load.title, QStringLiteral("Load Playlist"));
    QCOMPARE(load.filters.size(), 2);
    QCOMPARE(load.filters.at(1).pattern, QStringLiteral("*.M3U"));
    QCOMPARE(form->Controller.Playlist.Entries, entries);
    QCOMPARE(pl->PlaylistView->count(), 3);
    QCOMPARE(pl->LblNumeroTracce->Caption(), QStringLiteral("3 tracce"));
    // Loading replaces the list and saves it at once as the current playlist.
    QCOMPARE(m_home->read("Playlist.lpl"), PlaylistBytes(entries));
    // Playlist.tmp holds the list as it was before the load.
    QCOMPARE(m_home->read("Playlist.tmp"), PlaylistBytes({QStringLiteral("/other.mp3")}));
    QCOMPARE((*m_dialogs)->Exceptions().size(), 0);
}

void TestFormPlaylist::saveErrorGoesToErrorDialog() {
    auto form = MakeMain({QStringLiteral("/a.mp3")});
    (*m_dialogs)->QueueSaveAnswer(m_home->path() + QStringLiteral("missing/folder/list"));
    QTest::mouseClick(form->FormPlaylist->BtnSalvaPlaylist, Qt::LeftButton);
    // The failure reaches the error dialog as an exception instead of passing silently.
    QCOMPARE((*m_dialogs)->Exceptions().size(), 1);
    // The recent-files list only takes a file once it has been written.
    QVERIFY(form->MRUManager->Strings().isEmpty());
    QCOMPARE(form->Controller.Playlist.Entries, QStringList{QStringLiteral("/a.mp3")});
}

void TestFormPlaylist::doubleClick_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("played"); // -1: nothing starts
    // The click lands in the middle of the row, which is well inside the list.
    QTest::newRow("on the third line") << "row2" << 2;
    // The margins are DblClickMargin pixels from the list's top and bottom edges; a point exactly
    // that far away still counts as margin.
    QTest::newRow("in the top margin") << "top" << -1;
    QTest::newRow("in the bottom margin") << "bottom" << -1;
}

void TestFormPlaylist::doubleClick() {
    QFETCH(QString, where);
    QFETCH(int, played);
    auto form = MakeMain(m_clips);
    // The real player replaces the default engine, so a double click really starts a clip and its
    // file name can be read back.
    form->Controller.SetEngine(std::make_unique<TMMCPlayer>(form->PannelloScorrimento, nullptr,
                                                            form->Controller.NotifyHandler()));
    // Index 1 and row 1 are current, so "nothing starts" shows as the index staying at 1.
    form->Controller.Playlist.CurrentIndex = 1;
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(QTest::qWaitForWindowExposed(pl));
    pl->PlaylistView->setCurrentRow(1);
    QWidget* viewport = pl->PlaylistView->viewport();
    // The viewport sits inside the list's frame. The margins are measured from the list's edge, so
    // the frame offset is taken off to get viewport coordinates: with a margin of 4 and an offset
    // of 1, the point is at y 3 in the viewport.
    const QPoint offset = viewport->mapTo(pl->PlaylistView, QPoint(0, 0));
    QPoint at;
    if (where == QLatin1String("row2"))
        at = pl->PlaylistView->visualItemRect(pl->PlaylistView->item(2)).center();
    else if (where == QLatin1String("top"))
        at = QPoint(20, TFormPlaylist::DblClickMargin - offset.y());
    else
        at = QPoint(20, pl->PlaylistView->height() - TFormPlaylist::DblClickMargin - offset.y());
    // A double click is a click (which selects the line under the cursor)
    // followed by the double-click event.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    TBasePlayer* engine = form->Controller.Engine();
    // A margin click neither moves the current index nor hands the engine a file.
    if (played < 0) {
        QCOMPARE(form->Controller.Playlist.CurrentIndex, 1u);
        QVERIFY(engine->GetMode() != TMPMode::Playing);
        QVERIFY(engine->GetFileName().isEmpty());
    } else {
        QCOMPARE(form->Controller.Playlist.CurrentIndex, quint32(played));
        // The engine takes the new file on its own thread: on a busy
        // machine it may still name the one before for a moment.
        QTRY_COMPARE_WITH_TIMEOUT(engine->GetFileName(), m_clips.at(played), 5000);
    }
    // Stops the engine before the window is destroyed at the end of the test.
    form->Controller.StopPlayback();
}

void TestFormPlaylist::resizeAndPlacement() {
    auto form = MakeMain();
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(QTest::qWaitForWindowExposed(pl));
    const QSize before = pl->size();
    TPanel* corner = pl->PnlResizer;
    // The press lands 2 pixels inside the 5-by-5 corner grip.
    const QPoint grip(2, 2);
    SendMouse(corner, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    // The corner stays where it was until the button is released; every
    // move is measured from where the drag started.
    SendMouse(corner, QEvent::MouseMove, grip + QPoint(30, 10), Qt::NoButton, Qt::LeftButton);
    SendMouse(corner, QEvent::MouseMove, grip + QPoint(40, 20), Qt::NoButton, Qt::LeftButton);
    // The release position is the starting point, and it does not undo the drag: the size comes
    // from the last move.
    SendMouse(corner, QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoButton);
    // Moves are measured from the press, not added up: +30,+10 then +40,+20 grow the window by 40
    // by 20, not by 70 by 30.
    const QSize grown = before + QSize(40, 20);
    QCOMPARE(pl->size(), grown);
    // After resizing, the grip sits again in the panel's bottom-right 5-by-5 corner.
    QCOMPARE(corner->geometry(),
             QRect(pl->PannelloPlaylist->width() - 5, pl->PannelloPlaylist->height() - 5, 5, 5));
    // The close button keeps 17 pixels from the right edge, as at design size, where 252 - 17 =
    // 235.
    QCOMPARE(pl->BtnClose->x(), grown.width() - 17);
    // The list keeps its 5-pixel margins, so its width is the window's width less 10.
    QCOMPARE(pl->PlaylistView->width(), grown.width() - 10);

    // Closing keeps the size; the next window comes back with it.
    pl->close();
    QVERIFY(WaitFor([&] { return form->FormPlaylist.isNull(); }));
    form->ButtonPlaylistClick();
    // The size is kept by the main window across close and reopen.
    QCOMPARE(form->FormPlaylist->size(), grown);
    QVERIFY(form->FormPlaylist->FormPlacement->StoreState());
}

void TestFormPlaylist::ripButtonStartsTheRipper() {
    auto form = MakeMain();
    // No ripper library anywhere: the hand-off says so.
    TRipperHost& host = RipperHostOf(form.get(), form->AsyncDeinitTimer);
    // The search folder does not exist, so the library is found nowhere.
    host.Environment.LibraryFolders = {m_home->path() + "nothing/"};
    // The system encoder is reported present, so the missing library is the only thing that can
    // fail.
    host.Environment.SystemEncoderPresent = [] { return true; };
    QTest::mouseClick(form->FormPlaylist->BtnRipCD, Qt::LeftButton);
    QCOMPARE((*m_dialogs)->Messages().size(), 1);
    // One message naming the library file the hand-off looked for.
    QCOMPARE((*m_dialogs)->Messages().first().text,
             QStringLiteral("Impossibile trovare la libreria 'libSolcaro.so'"));
}

void TestFormPlaylist::dropMediaAppends_data() {
    QTest::addColumn<bool>("onMainWindow");
    QTest::newRow("playlist window") << false;
    QTest::newRow("main window") << true;
}

void TestFormPlaylist::dropMediaAppends() {
    QFETCH(bool, onMainWindow);
    auto form = MakeMain({QStringLiteral("/first.mp3")});
    TFormPlaylist* pl = form->FormPlaylist;
    // The same drop runs against either window, and both are expected to append to the one
    // playlist.
    QWidget* target = onMainWindow ? static_cast<QWidget*>(form.get()) : pl;
    // A folder in the drop gives its media files, subfolders included.
    const QString folder = Media(QStringLiteral("dropped"));
    // The files are created empty; only their extensions decide which are taken, so notes.txt is
    // left out.
    for (const char* name : {"b.wav", "a.ogg", "notes.txt", "sub/c.mp3"}) {
        QVERIFY(QDir().mkpath(QFileInfo(folder + u'/' + QLatin1String(name)).path()));
        QFile f(folder + u'/' + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The dropped items keep their order, and a folder expands in place: clip, folder contents,
    // clip.
    QVERIFY(DropOn(target, {m_clips.at(0), folder, m_clips.at(2)}));
    // Inside the folder, a.ogg comes before b.wav (sorted by name), and the subfolder's c.mp3
    // follows the folder's own files.
    const QStringList expected{
        QStringLiteral("/first.mp3"),          m_clips.at(0),
        folder + QStringLiteral("/a.ogg"),     folder + QStringLiteral("/b.wav"),
        folder + QStringLiteral("/sub/c.mp3"), m_clips.at(2)};
    QCOMPARE(form->Controller.Playlist.Entries, expected);
    QCOMPARE(m_home->read("Playlist.lpl"), PlaylistBytes(expected));
    QCOMPARE(pl->PlaylistView->Items(),
             (QStringList{"first.mp3", "one.wav", "a.ogg", "b.wav", "c.mp3", "three.wav"}));
    // Nothing local: the drag is refused.
    QVERIFY(!DropOn(target, {}));
    QCOMPARE(form->Controller.Playlist.Entries, expected);
}

void TestFormPlaylist::dropPlaylistLoads_data() {
    QTest::addColumn<bool>("onMainWindow");
    QTest::newRow("playlist window") << false;
    QTest::newRow("main window") << true;
}

void TestFormPlaylist::dropPlaylistLoads() {
    QFETCH(bool, onMainWindow);
    auto form = MakeMain({QStringLiteral("/first.mp3")});
    form->Controller.Playlist.CurrentIndex = 0;
    TFormPlaylist* pl = form->FormPlaylist;
    const QString m3u = Media(QStringLiteral("dropped.m3u"));
    {
        QFile f(m3u);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The last line has no newline and is still read as an entry.
        f.write("#EXTM3U\n" + m_clips.at(1).toUtf8() + "\n" + m_clips.at(0).toUtf8());
    }
    QVERIFY(DropOn(onMainWindow ? static_cast<QWidget*>(form.get()) : pl, {m3u}));
    // A dropped playlist replaces the list instead of appending to it. Its "#EXTM3U" header line
    // is kept as an entry.
    const QStringList expected{QStringLiteral("#EXTM3U"), m_clips.at(1), m_clips.at(0)};
    QCOMPARE(form->Controller.Playlist.Entries, expected);
    // After the replacement the current index is 0, and the dropped list is saved and added to the
    // recent files.
    QCOMPARE(form->Controller.Playlist.CurrentIndex, 0u);
    QCOMPARE(m_home->read("Playlist.lpl"), PlaylistBytes(expected));
    QCOMPARE(pl->PlaylistView->count(), 3);
    QCOMPARE(form->MRUManager->Strings().value(0), m3u);
    // Dropping a playlist loads it but starts nothing.
    QVERIFY(!form->Controller.EngineActive());
}

void TestFormPlaylist::addFolderAppendsItsMedia() {
    const QString folder = Media(QStringLiteral("chosen"));
    // Names are chosen so that order matters: 2.wav comes before 10.wav, a numeric order that
    // plain text order would reverse.
    for (const char* name : {"2.wav", "10.wav", "cover.png", "extra/1.flac"}) {
        QVERIFY(QDir().mkpath(QFileInfo(folder + u'/' + QLatin1String(name)).path()));
        QFile f(folder + u'/' + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    auto form = MakeMain({QStringLiteral("/first.mp3")});
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    (*m_dialogs)->QueueFolderAnswer(folder);
    QTest::mouseClick(pl->BtnAggiungiCartella, Qt::LeftButton);
    // extra/1.flac comes after the folder's own files although "1" sorts first, and cover.png is
    // left out.
    const QStringList expected{QStringLiteral("/first.mp3"), folder + QStringLiteral("/2.wav"),
                               folder + QStringLiteral("/10.wav"),
                               folder + QStringLiteral("/extra/1.flac")};
    QCOMPARE(form->Controller.Playlist.Entries, expected);
    QCOMPARE(m_home->read("Playlist.lpl"), PlaylistBytes(expected));
    QCOMPARE(pl->LblNumeroTracce->Caption(), QStringLiteral("4 tracce"));
    // A cancelled chooser changes nothing.
    QTest::mouseClick(pl->BtnAggiungiCartella, Qt::LeftButton);
    QCOMPARE(form->Controller.Playlist.Entries, expected);
}

void TestFormPlaylist::enterPlaysAndThePlayingEntryIsBold() {
    // Long enough to be still playing when the marks are looked at.
    const QString longer = Media(QStringLiteral("longer.wav"));
    QVERIFY(WriteSineWav(longer, 20.0, 8000, 1));
    auto form = MakeMain({m_clips.at(0), longer, m_clips.at(2)});
    form->Controller.SetEngine(std::make_unique<TMMCPlayer>(form->PannelloScorrimento, nullptr,
                                                            form->Controller.NotifyHandler()));
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    // A row with no font set gives a default font, which is not bold, so "not bold" also covers
    // rows never marked.
    auto bold = [pl](int row) {
        return qvariant_cast<QFont>(pl->PlaylistView->item(row)->data(Qt::FontRole)).bold();
    };
    QVERIFY(!bold(1));
    pl->PlaylistView->setCurrentRow(1);
    // Return plays the current row: the controller's index moves to 1 and the engine takes that
    // file.
    QTest::keyClick(pl->PlaylistView, Qt::Key_Return);
    QCOMPARE(form->Controller.Playlist.CurrentIndex, 1u);
    QCOMPARE(form->Controller.Engine()->GetFileName(), longer);
    QVERIFY(form->Controller.EngineActive());
    QVERIFY(bold(1));
    QVERIFY(!bold(0) && !bold(2));
    // The mark follows the track that plays, and goes when nothing does.
    pl->PlaylistView->setCurrentRow(2);
    // The keypad Enter plays too; the mark moves to row 2 and leaves row 1.
    QTest::keyClick(pl->PlaylistView, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(form->Controller.Engine()->GetFileName(), m_clips.at(2));
    QVERIFY(!bold(1));
    form->Controller.StopPlayback();
    // Stopping clears the mark from every row.
    QVERIFY(!bold(0) && !bold(1) && !bold(2));
}

void TestFormPlaylist::typedLettersSelectByName() {
    auto form = MakeMain({QStringLiteral("/m/Alpha.mp3"), QStringLiteral("/m/Beta Blue.mp3"),
                          QStringLiteral("/m/Gamma blues.mp3")});
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    // Letters typed in a row find the first name containing them all.
    QTest::keyClicks(pl->PlaylistView, QStringLiteral("blues"));
    QCOMPARE(pl->PlaylistView->currentRow(), 2);
    // Exactly one row is left selected after the search.
    QCOMPARE(pl->PlaylistView->selectedItems().size(), 1);
    // The time given is far after the keys above, which counts as a pause, so "ta" starts a new
    // search and finds "Beta" in row 1.
    pl->TypeAhead(QStringLiteral("ta"), 100000); // a pause: a new search
    QCOMPARE(pl->PlaylistView->currentRow(), 1);
    // A search with no match leaves the current row where it was.
    pl->TypeAhead(QStringLiteral("zzz"), 300000); // no match: the selection stays
    QCOMPARE(pl->PlaylistView->currentRow(), 1);
    // Space still toggles the check mark of the current line.
    QTest::keyClick(pl->PlaylistView, Qt::Key_Space);
    // The typed letters did not take over the space key.
    QVERIFY(pl->PlaylistView->Checked(1));
}

void TestFormPlaylist::unplayableEntriesAreGreyedWithTheReason() {
    const QString missing = Media(QStringLiteral("gone.mp3"));
    const QString corrupt = Media(QStringLiteral("corrupt.mp3"));
    const QString fifo = Media(QStringLiteral("pipe.mp3"));
    QFile bad(corrupt);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // 4096 bytes from a fixed formula, so the file has the .mp3 name and some content but cannot
    // be played.
    for (int i = 0; i < 4096; ++i)
        bad.putChar(char((i * 7919 + 13) % 251));
    bad.close();
    // mkfifo fails on an existing path, so any pipe left from an earlier run is removed first.
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const QString longer = Media(QStringLiteral("longer.wav"));
    QVERIFY(WriteSineWav(longer, 20.0, 8000, 1));
    auto form = MakeMain({missing, fifo, corrupt, longer});
    form->Controller.SetEngine(std::make_unique<TMMCPlayer>(form->PannelloScorrimento, nullptr,
                                                            form->Controller.NotifyHandler()));
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    // Play starts at entry 0 and goes past each entry that cannot play, until one does.
    form->Controller.PlayClick();
    // The loop went past the three to the clip, which plays in bold.
    QCOMPARE(form->Controller.Playlist.CurrentIndex, 3u);
    QVERIFY(form->Controller.EngineActive());
    auto hint = [pl](int row) { return pl->PlaylistView->item(row)->toolTip(); };
    // A row counts as grey when a foreground colour is set on it.
    auto grey = [pl](int row) {
        return pl->PlaylistView->item(row)->data(Qt::ForegroundRole).isValid();
    };
    QVERIFY(grey(0) && grey(1) && grey(2));
    QVERIFY(!grey(3));
    QVERIFY(hint(3).isEmpty());
    QVERIFY2(hint(0).contains(QStringLiteral("File non trovato")), qPrintable(hint(0)));
    // The pipe is refused before any open, so nothing waits for a writer.
    QVERIFY2(hint(1).contains(QStringLiteral("Non è un file normale")), qPrintable(hint(1)));
    // The corrupt file's tip starts with a fixed first line, and more than 40 characters show that
    // a detailed reason follows it.
    QVERIFY2(hint(2).startsWith(QStringLiteral("Impossibile riprodurre questa voce\n")) &&
                 hint(2).size() > 40,
             qPrintable(hint(2)));
    // The labels no longer show the figures of a track that did not start.
    form->Controller.StopPlayback();
    form->Controller.Playlist.CurrentIndex = 2;
    // The corrupt entry is played on its own after a stop, to check what the main window's labels
    // show for a track that did not start.
    form->Controller.PlayCurrentTrack();
    QCOMPARE(form->Durata->Caption(), QLatin1String(NoTimeText));
    QCOMPARE(form->LabelExtension->Caption(), QStringLiteral("( no file )"));
    // A file that plays again loses its mark: the missing one appears.
    QVERIFY(QFile::copy(longer, missing));
    form->Controller.Playlist.CurrentIndex = 0;
    form->Controller.PlayCurrentTrack();
    QVERIFY(!grey(0));
    // The media folder outlives this test, so the files made here are removed.
    QFile::remove(missing);
    QFile::remove(fifo);
}

namespace {

// The main window, counting how often the playlist window asks why an entry
// failed.
class TCountingMain : public TFormLorimel {
public:
    using TFormLorimel::TFormLorimel;
    // Counts every request for a failure reason and still returns the main window's own answer, so
    // the display is unchanged.
    QString EntryFailure(const QString& path) const override {
        ++lookups;
        return TFormLorimel::EntryFailure(path);
    }
    // Mutable because the override is const.
    mutable int lookups = 0;
};

} // namespace

void TestFormPlaylist::manyUnplayableEntriesUpdateTheWindowOnce() {
    // A list on a drive that is gone: every entry fails. The window follows
    // the play loop once it is done, not after every entry tried (which
    // rebuilt every row for every entry), and the timer's tick with nothing
    // new looks at no row.
    QStringList entries;
    for (int i = 0; i < 200; ++i)
        entries << Media(QStringLiteral("gone/%1.mp3").arg(i));
    // Built directly, not through MakeMain, so that the counting subclass is the one in use.
    TCountingMain form(QStringList{}, std::make_unique<TFakeVolume>());
    form.Controller.Playlist.Entries = entries;
    form.ButtonPlaylistClick();
    form.Controller.SetEngine(std::make_unique<TMMCPlayer>(form.PannelloScorrimento, nullptr,
                                                           form.Controller.NotifyHandler()));
    TFormPlaylist* pl = form.FormPlaylist;
    QVERIFY(pl);
    // Opening the window may already ask for reasons, so the count starts from zero just before
    // play.
    form.lookups = 0;
    form.Controller.PlayClick();
    QVERIFY(!form.Controller.EngineActive());
    for (int row = 0; row < entries.size(); ++row)
        QVERIFY(pl->PlaylistView->item(row)->data(Qt::ForegroundRole).isValid());
    // One lookup per entry for the whole loop, 200 in all, instead of every row for every entry
    // tried.
    QCOMPARE(form.lookups, int(entries.size()));
    form.lookups = 0;
    // A timer tick with nothing new after the loop makes no lookups.
    form.Controller.PlayerTimerTimer();
    QCOMPARE(form.lookups, 0);
    // One entry that plays again: its row alone changes.
    QSignalSpy changed(pl->PlaylistView->model(), &QAbstractItemModel::dataChanged);
    QVERIFY(QDir().mkpath(Media(QStringLiteral("gone"))));
    // Creating the folder and copying a clip to entry 7's path makes that one entry playable.
    QVERIFY(QFile::copy(m_clips.at(0), entries.at(7)));
    form.Controller.Playlist.CurrentIndex = 7;
    form.Controller.PlayCurrentTrack();
    QVERIFY(!pl->PlaylistView->item(7)->data(Qt::ForegroundRole).isValid());
    QVERIFY(pl->PlaylistView->item(6)->data(Qt::ForegroundRole).isValid());
    // At most four change signals for the one row that changed, well below one per row of the 200.
    QVERIFY2(changed.count() <= 4, qPrintable(QString::number(changed.count())));
    form.Controller.StopPlayback();
    QFile::remove(entries.at(7));
}

void TestFormPlaylist::longNamesEndInAnEllipsis() {
    // A name of 120 x's, far wider than the list at any size used here.
    const QString longName = QStringLiteral("/m/") + QString(120, u'x') + QStringLiteral(".mp3");
    auto form = MakeMain({longName, QStringLiteral("/m/short.mp3")});
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    QVERIFY(QTest::qWaitForWindowExposed(pl));
    TFlatCheckListBox* list = pl->PlaylistView;
    // Lets the layout settle before the scroll bar and the row width are checked.
    QCoreApplication::processEvents();
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    QVERIFY(list->visualItemRect(list->item(0)).right() < list->viewport()->width());
    // Wider, the line still fits the list.
    pl->resize(pl->width() + 80, pl->height());
    QCoreApplication::processEvents();
    QVERIFY(list->visualItemRect(list->item(0)).right() < list->viewport()->width());
    // The row keeps the full name; the ellipsis exists only in the drawing.
    QCOMPARE(list->Items().first(), QString(120, u'x') + QStringLiteral(".mp3"));
}

void TestFormPlaylist::confirmedSchemeRecoloursTheOpenWindow() {
    auto form = MakeMain({QStringLiteral("/a.mp3")});
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    const TColor before = pl->PlaylistView->Color();
    // The chosen colour always differs from the current one, so the check below cannot pass by
    // chance.
    const TColor chosen = before == TColor(0x00123456) ? TColor(0x00654321) : TColor(0x00123456);
    // PopupCambiaColoriClick opens the editor modally and runs its own event loop. This zero-delay
    // timer fires inside that loop, sets the colour and confirms.
    QTimer::singleShot(0, form.get(), [&] {
        auto* editor = qobject_cast<TFormColori*>(QApplication::activeModalWidget());
        if (!editor)
            return;
        // Index 10 is the eleventh role, in the order of the colour file, which lists TextBox
        // eleventh.
        editor->SetRoleColour(10, chosen); // the text box colour
        editor->ButtonConfermaClick();
    });
    // If the editor was not found, this closes any open editor after ten seconds, so the test
    // fails instead of hanging.
    QTimer::singleShot(10000, form.get(), [&] {
        for (TFormColori* editor : form->findChildren<TFormColori*>())
            editor->close();
    });
    form->PopupCambiaColoriClick();
    // Confirming recolours the playlist window that is already open, not only windows opened
    // later.
    QCOMPARE(pl->PlaylistView->Color(), chosen);
    QCOMPARE(pl->FlatPanel1->Color(), chosen);
}

void TestFormPlaylist::unreadablePlaylistKeepsTheListAndSaysWhy() {
    // One line longer than any path: a failed load, not one huge entry.
    m_home->write("huge.lpl", "a.mp3\r\n" + QByteArray(kMaxPlaylistLineBytes + 10, 'x') + "\r\n");
    const QStringList before{QStringLiteral("/kept/one.mp3"), QStringLiteral("/kept/two.mp3")};
    auto form = MakeMain(before);
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    (*m_dialogs)->QueueOpenAnswer(QStringList{m_home->path() + QStringLiteral("huge.lpl")});
    QTest::mouseClick(pl->BtnCaricaPlaylist, Qt::LeftButton);
    QCOMPARE(form->Controller.Playlist.Entries, before);
    QCOMPARE(m_home->read("Playlist.lpl"), PlaylistBytes(before));
    // Playlist.tmp also holds the list kept, not the contents of the file that failed.
    QCOMPARE(m_home->read("Playlist.tmp"), PlaylistBytes(before));
    QCOMPARE(pl->PlaylistView->count(), 2);
    QCOMPARE((*m_dialogs)->Messages().size(), 1);
    const QString text = (*m_dialogs)->Messages().first().text;
    // The message names the file and gives the limit in bytes.
    QVERIFY2(text.startsWith(QStringLiteral("Impossibile leggere la playlist ")) &&
                 text.contains(QStringLiteral("huge.lpl")) &&
                 text.contains(QString::number(kMaxPlaylistLineBytes)),
             qPrintable(text));
    // A failed load is not added to the recent files.
    QVERIFY(form->MRUManager->Strings().isEmpty());
}

void TestFormPlaylist::unreadablePlaylistAtStartKeepsTheSavedList() {
    // Opened from the file manager while no player runs: the saved list is
    // the one the failed load keeps, on disk and in the window.
    m_home->write("huge.lpl", QByteArray(kMaxPlaylistLineBytes + 10, 'x') + "\r\n");
    const QStringList saved{QStringLiteral("/kept/one.mp3"), QStringLiteral("/kept/two.mp3")};
    m_home->write("Playlist.lpl", PlaylistBytes(saved));
    // The playlist file is passed on the command line, so the load runs while the main window is
    // being built.
    TFormLorimel form(QStringList{m_home->path() + QStringLiteral("huge.lpl")},
                      std::make_unique<TFakeVolume>());
    QCOMPARE(form.Controller.Playlist.Entries, saved);
    QCOMPARE(m_home->read("Playlist.lpl"), PlaylistBytes(saved));
    QCOMPARE(m_home->read("Playlist.tmp"), PlaylistBytes(saved));
    QCOMPARE((*m_dialogs)->Messages().size(), 1);
    QVERIFY(form.MRUManager->Strings().isEmpty());
    // A playlist argument that is not there still leaves nothing to play.
    TFormLorimel missing(QStringList{m_home->path() + QStringLiteral("gone.lpl")},
                         std::make_unique<TFakeVolume>());
    QVERIFY(missing.Controller.Playlist.Entries.isEmpty());
    // Playlist.lpl on disk still holds the earlier saved list.
    QCOMPARE(m_home->read("Playlist.lpl"), PlaylistBytes(saved));
}

void TestFormPlaylist::folderGivenOrHandedOverGivesItsMedia() {
    const QString folder = Media(QStringLiteral("album"));
    // Created out of order, and with a PDF that is left out, so the expected list shows both the
    // sort order and the filter.
    for (const char* name : {"2 b.wav", "1 a.wav", "booklet.pdf", "bonus/3 c.wav"}) {
        QVERIFY(QDir().mkpath(QFileInfo(folder + u'/' + QLatin1String(name)).path()));
        QFile f(folder + u'/' + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QStringList files{folder + QStringLiteral("/1 a.wav"),
                            folder + QStringLiteral("/2 b.wav"),
                            folder + QStringLiteral("/bonus/3 c.wav")};
    // On the command line.
    {
        // A folder on the command line gives its media in sorted order and turns AutoPlay on.
        TFormLorimel form(QStringList{folder}, std::make_unique<TFakeVolume>());
        QCOMPARE(form.Controller.Playlist.Entries, files);
        QVERIFY(form.Controller.AutoPlay);
    }
    auto form = MakeMain({QStringLiteral("/first.mp3")});
    // Enqueued by the desktop: the files join the playlist.
    form->ShellCmdCmdCustom(QStringLiteral("Enqueue in Lorimel"), folder);
    QCOMPARE(form->Controller.Playlist.Entries, QStringList{QStringLiteral("/first.mp3")} + files);
    QCOMPARE(form->FormPlaylist->PlaylistView->count(), 4);
    // Handed over by a later start: the files replace the playlist.
    form->AppEventsMessage(TMessageKind::AddTrack, folder);
    QCOMPARE(form->Controller.Playlist.Entries, files);
    // Opening the folder from the shell also replaces the list: the result is the same three
    // files, not six.
    form->ShellCmdCmdOpenFile(folder);
    QCOMPARE(form->Controller.Playlist.Entries, files);
}

// QTEST_MAIN, not the GUI-less form, since the tests build widgets.
QTEST_MAIN(TestFormPlaylist)
#include "test_formplaylist.moc"
