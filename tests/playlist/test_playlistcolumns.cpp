// The playlist window's columns and its rearranging, through the real main
// and playlist windows on files made by lame, flac and ffmpeg: the columns
// show each file's tags, a click on a column's title sorts the playlist
// (again: the other way) and the playing row, the check marks and the saved
// playlist follow; rows move by dragging and with Ctrl+Up and Ctrl+Down, and
// files and folders dropped between rows are inserted there.
#include "app/displaynames.h"
#include "app/formlorimel.h"
#include "common/appfakes.h"
#include "common/mediagen.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "playback/mmcplayer.h"
#include "playlistwindow/formplaylist.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

#include <QDataStream>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Starts the tool and waits up to 120000 ms. The result is true only if the tool finished in time,
// was not killed or crashed, and returned exit code 0. Any other outcome gives false, so a failed
// encoder fails the QVERIFY around it.
bool Run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Builds the bytes expected in the saved playlist: each entry as UTF-8 followed by CR LF. For
// example {"/a", "/b"} gives "/a\r\n/b\r\n", and an empty list gives an empty array. It is
// compared byte for byte with Playlist.lpl in the test home.
QByteArray PlaylistBytes(const QStringList& entries) {
    QByteArray bytes;
    for (const QString& e : entries)
        bytes += e.toUtf8() + "\r\n";
    return bytes;
}

// Returns the system time one minute from now, in nanoseconds since the epoch. Once it is
// installed as the display-name cache's clock, files the test has just written look a minute old
// to that cache.
std::int64_t InAMinute() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch() + std::chrono::minutes(1))
        .count();
}

// A drag carrying `data` that enters the list's rows and lands at `at`.
bool DropAt(TFlatCheckListBox* list, QMimeData* data, const QPoint& at) {
    // The events go to the viewport, because that is where an item view handles drags. Enter, move
    // and drop are sent in the order a real drag produces them.
    QWidget* viewport = list->viewport();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    // A view that refuses the data at the move step gets no drop event. Forged row data and
    // address lists with nothing usable show up as false here, before any drop reaches the model.
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                    Qt::NoModifier);
    // Of the actions offered, move is the one chosen. Rows dragged within the list are therefore
    // moved rather than copied.
    drop.setDropAction(Qt::MoveAction);
    QCoreApplication::sendEvent(viewport, &drop);
    // The result tells whether the view took the drop. A rejected drop leaves the event
    // unaccepted, and the function returns false.
    return drop.isAccepted();
}

// Where a drop lands: "top" of the list, "below:<row>" (the lower edge of a
// row) or "end" (the empty space under the last row).
QPoint DropPoint(TFlatCheckListBox* list, const QString& where) {
    // For "end", the point is 4 px above the viewport's bottom edge. With only a few rows this
    // lies in the empty space below the last row.
    if (where == QLatin1String("end"))
        return QPoint(20, list->viewport()->height() - 4);
    // For "top", the point is 1 px inside the top edge of row 0 and 20 px from the left. The drop
    // lands before the first row.
    if (where == QLatin1String("top"))
        return list->visualItemRect(list->item(0)).topLeft() + QPoint(20, 1);
    // Takes the text after the colon as the row number: "below:0" gives row 0.
    const int row = where.section(u':', 1).toInt();
    const QRect rect = list->visualItemRect(list->item(row));
    // One pixel above the row's bottom edge is inside its lower part. The drop goes after that
    // row, so "below:0" inserts at index 1.
    return QPoint(20, rect.bottom() - 1);
}

// A reader held at a gate until the test opens it, however it is asked to
// stop: the window must never wait for it. It counts the calls made on the
// window's thread and the waits that ran out.
struct TGate {
    // Guards `open`. The reader holds it while it checks and waits, and Open holds it while it
    // sets the flag.
    std::mutex mutex;
    // Readers wait on this until Open notifies them.
    std::condition_variable opened;
    bool open = false;
    // Counts reader calls that ran on the application's main thread. The tests expect zero,
    // because the window must hand the reading to another thread.
    std::atomic<int> onWindowThread{0};
    // Counts reader waits that reached their 20-second limit with the gate still shut. A nonzero
    // count means something held the reader until its wait ran out, not until the test opened the
    // gate.
    std::atomic<int> timedOut{0};
    std::atomic<int> held{0}; // calls that reached the gate

    // Sets the flag under the mutex, then notifies after the lock is released. Setting it under
    // the lock means a reader cannot check the predicate, miss the change and then sleep through
    // the notification.
    void Open() {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

// A main window that is the same as TFormLorimel except for the column reader it hands out: each
// read first waits at the shared gate.
class TGatedMain : public TFormLorimel {
public:
    using TFormLorimel::TFormLorimel;
    // Held by shared_ptr so that the readers it hands out keep the gate alive on their own
    // threads. The test also keeps a copy to open it and read the counters.
    std::shared_ptr<TGate> Gate = std::make_shared<TGate>();

    // The reader returned here passes through the gate, then calls EntryColumnsOf with the same
    // paths, mode and stop token. Its results are the real tag reads, only delayed.
    TEntryColumnsReader EntryColumnsReader(bool fileNames) const override {
        // The lambda captures the gate by shared copy and fileNames by value. It holds no pointer
        // to the window, so it can outlive the window safely.
        return [gate = Gate, fileNames](const QStringList& paths, std::stop_token stop) {
            // Compares the running thread with the application object's thread, counting any read
            // made on the window's own thread.
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++gate->onWindowThread;
            {
                std::unique_lock lock(gate->mutex);
                ++gate->held;
                // With the predicate, wait_for returns false only when 20 seconds pass with `open`
                // still false. Spurious wakeups just check again. Either way the read then goes
                // ahead, so a gate never opened delays a reader by 20 s rather than blocking it
                // forever.
                if (!gate->opened.wait_for(lock, std::chrono::seconds(20),
                                           [&] { return gate->open; }))
                    ++gate->timedOut;
            }
            // The stop token is passed through, so a stop asked for while the reader was held
            // still applies to the read itself.
            return EntryColumnsOf(paths, fileNames, stop);
        };
    }
};

// The cache's clock a minute ahead (the files count as settled) until the
// guard goes.
auto SettledFiles() {
    // Installs the clock that is one minute ahead.
    DisplayNameCache().Now = InAMinute;
    // When the guard is destroyed, including on an early return from a failed QVERIFY, the cache's
    // clock goes back to reading the current system time.
    return qScopeGuard([] {
        DisplayNameCache().Now = [] {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    });
}

} // namespace

// QtTest runs these slots in declaration order. It calls initTestCase once, and calls init before
// and cleanup after each test slot (and each data row).
class TestPlaylistColumns : public QObject {
    Q_OBJECT
private slots:
    // Skips the whole class if an encoder is missing. Otherwise it builds the three tagged files
    // once for all tests.
    void initTestCase();
    void init();
    void cleanup();

    void columnsShowTheTags();
    void headerClickSorts_data();
    void headerClickSorts();
    void draggedRowsMove_data();
    void draggedRowsMove();
    void droppedFilesAreInsertedThere_data();
    void droppedFilesAreInsertedThere();
    void ctrlArrowsMoveTheSelectedRows();
    void aSortKeepsTheListWhereItWasScrolled();
    void aSortWhileTagsAreReadWaitsForNoFile();
    void anAskedStopReadsNoFurtherFile();
    void aRetaggedFileIsReadAgainWhenItPlays();
    void forgedRowsAreNeverRead_data();
    void forgedRowsAreNeverRead();
    void outsideAddressListsAreCheckedAndCut_data();
    void outsideAddressListsAreCheckedAndCut();
    void theColumnTitlesTakeTheKeyboard();
    void columnWidthsFollowTheWindow_data();
    void columnWidthsFollowTheWindow();

private:
    // The main window with the four entries and its playlist window open,
    // the columns read.
    std::unique_ptr<TFormLorimel> MakeMain();
    // Plays entry `index` with the real engine (no sound device).
    void Play(TFormLorimel& form, quint32 index);
    // The titles of the rows, the bold one and the checked ones.
    QStringList Titles(TFormPlaylist* pl) const { return pl->PlaylistView->Items(); }
    // Returns the one bold row, -1 if none is bold, or -2 if more than one is.
    int BoldRow(TFormPlaylist* pl) const;

    // A fresh test home for each test, so the saved playlist and the config start out empty.
    std::unique_ptr<TTestHome> m_home;
    std::unique_ptr<TRecordingDialogsScope> m_dialogs;
    // Holds the generated media for the whole run. The directory is deleted when the test object
    // goes away.
    QTemporaryDir m_media;
    // m_d is never created; its folder "gone" does not exist.
    QString m_a, m_b, m_c, m_d; // lame MP3, FLAC, ffmpeg's M4A, a missing file
};

void TestPlaylistColumns::initTestCase() {
    // Set before any player is made, so the engine gets null audio and video outputs and can play
    // without any device.
    qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null");
    // A QSKIP in initTestCase skips every test in the class, not only this one.
    for (const char* tool : {"lame", "flac", "ffmpeg"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    QVERIFY(m_media.isValid());
    // Two sine WAVs for the encoders. The second argument of each matches the lengths 0:25 and
    // 0:05 that columnsShowTheTags expects.
    const QString wav25 = m_media.filePath(QStringLiteral("25.wav"));
    const QString wav5 = m_media.filePath(QStringLiteral("5.wav"));
    QVERIFY(WriteSineWav(wav25, 25.0, 8000, 1));
    QVERIFY(WriteSineWav(wav5, 5.0, 8000, 1));
    m_a = m_media.filePath(QStringLiteral("a.mp3"));
    m_b = m_media.filePath(QStringLiteral("b.flac"));
    m_c = m_media.filePath(QStringLiteral("c.m4a"));
    m_d = m_media.filePath(QStringLiteral("gone/zz missing.mp3"));
    // lame writes title, artist and album through --tt, --ta and --tl at a bitrate of 32 kbit/s.
    QVERIFY(Run(QStringLiteral("lame"), {"--quiet", "-b", "32", "--tt", "Canzone 10", "--ta",
                                         "Zucchero", "--tl", "Blue", wav25, m_a}));
    // flac adds tags with -T, overwrites any earlier file with -f, and writes to the path given
    // with -o.
    QVERIFY(Run(QStringLiteral("flac"), {"-s", "-f", "-T", "TITLE=Canzone 9", "-T", "ARTIST=Abba",
                                         "-T", "ALBUM=Arrival", "-o", m_b, wav5}));
    // ffmpeg's lavfi sine source makes 12 s of 440 Hz tone, encoded as AAC with three metadata
    // tags. This gives the 0:12 length.
    QVERIFY(Run(QStringLiteral("ffmpeg"),
                {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=12",
                 "-metadata", "title=aria", "-metadata", "artist=Abba", "-metadata", "album=Zoo",
                 "-c:a", "aac", m_c}));
}

void TestPlaylistColumns::init() {
    // The home and the dialog recorder are made anew for each test, so no saved playlist, config
    // or recorded dialog carries over from one test to the next.
    m_home = std::make_unique<TTestHome>();
    m_dialogs = std::make_unique<TRecordingDialogsScope>();
    // An empty language name selects the default, whose length column title is "Durata".
    SetCurrentLanguage(QString());
    ResetMessageTable();
    // The tag cache is emptied, so the first read in each test goes to the files.
    DisplayNameCache().Clear();
}

void TestPlaylistColumns::cleanup() {
    // The two are torn down in the reverse of the order init built them.
    m_dialogs.reset();
    m_home.reset();
}

std::unique_ptr<TFormLorimel> TestPlaylistColumns::MakeMain() {
    // Built with no command-line files and a fake volume control. The entries are set directly
    // below.
    auto form = std::make_unique<TFormLorimel>(QStringList{}, std::make_unique<TFakeVolume>());
    // The missing file is last, so the sorts can show where an entry without tags goes.
    form->Controller.Playlist.Entries = {m_a, m_b, m_c, m_d};
    form->ButtonPlaylistClick();
    TFormPlaylist* pl = form->FormPlaylist;
    // Tags are read off the window's thread, so the function waits until all columns are filled
    // before the test looks at them.
    if (pl)
        WaitFor([pl] { return pl->ColumnsComplete(); });
    return form;
}

void TestPlaylistColumns::Play(TFormLorimel& form, quint32 index) {
    // A real player engine on the form's PannelloScorrimento, reporting to the controller's notify
    // handler. The null outputs set in initTestCase keep it silent.
    form.Controller.SetEngine(std::make_unique<TMMCPlayer>(form.PannelloScorrimento, nullptr,
                                                           form.Controller.NotifyHandler()));
    form.PlayEntry(index);
    QVERIFY(form.Controller.EngineActive());
}

int TestPlaylistColumns::BoldRow(TFormPlaylist* pl) const {
    int bold = -1;
    for (int row = 0; row < pl->PlaylistView->count(); ++row) {
        // The playing row is the one shown in a bold font, read through each item's font role.
        if (qvariant_cast<QFont>(pl->PlaylistView->item(row)->data(Qt::FontRole)).bold()) {
            if (bold >= 0)
                return -2; // more than one
            bold = row;
        }
    }
    return bold;
}

void TestPlaylistColumns::columnsShowTheTags() {
    auto form = MakeMain();
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl && pl->ColumnsComplete());
    TFlatCheckListBox* list = pl->PlaylistView;
    // Each row's expected title, artist, album and length in m:ss, in entry order a, b, c, d.
    const QList<QStringList> expected{
        {"Canzone 10", "Zucchero", "Blue", "0:25"},
        {"Canzone 9", "Abba", "Arrival", "0:05"},
        {"aria", "Abba", "Zoo", "0:12"},
        // A missing file: its file name, nothing else.
        {"zz missing.mp3", "", "", ""},
    };
    for (int row = 0; row < expected.size(); ++row)
        for (int column = 0; column < 4; ++column)
            QCOMPARE(list->ColumnText(row, column), expected.at(row).at(column));
    // The header must be shown. Column 3 is titled "Durata" in the default language.
    const QHeaderView* header = list->Header();
    QVERIFY(header && header->isVisible());
    QCOMPARE(header->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Durata"));

    // File names in the title column; the tags stay in the others.
    QTest::mouseClick(pl->BtnViewMode, Qt::LeftButton);
    // Switching the view mode makes the window read the columns again, this time with file names
    // as titles.
    QVERIFY(WaitFor([pl] { return pl->ColumnsComplete(); }));
    QCOMPARE(list->ColumnText(0, 0), QStringLiteral("a.mp3"));
    QCOMPARE(list->ColumnText(0, 1), QStringLiteral("Zucchero"));
    // A second click returns to tag titles for the rest of the test.
    QTest::mouseClick(pl->BtnViewMode, Qt::LeftButton);
    QVERIFY(WaitFor([pl] { return pl->ColumnsComplete(); }));

    // Once the files have settled the tags are remembered; a file that
    // changes is read again.
    DisplayNameCache().Now = InAMinute;
    // With the clock ahead, this read counts the files as settled and stores their tags in the
    // cache.
    pl->RefreshPlaylistView();
    QVERIFY(WaitFor([pl] { return pl->ColumnsComplete(); }));
    // The cache hits before the second refresh. The next check counts only the hits that refresh
    // adds.
    const qsizetype hits = DisplayNameCache().Hits();
    pl->RefreshPlaylistView();
    QVERIFY(WaitFor([pl] { return pl->ColumnsComplete(); }));
    // The second refresh must be served from the cache for at least three entries.
    QVERIFY(DisplayNameCache().Hits() >= hits + 3);
    QCOMPARE(list->ColumnText(1, 1), QStringLiteral("Abba"));
    const QString wav = m_media.filePath(QStringLiteral("5.wav"));
    const QString changed = m_media.filePath(QStringLiteral("changed.flac"));
    // A new FLAC with a different artist and no album is swapped in at m_b's path by removing the
    // old file and renaming the new one. The path stays the same but the file changes, and the
    // read must notice this.
    QVERIFY(Run(QStringLiteral("flac"), {"-s", "-f", "-T", "TITLE=Canzone 9", "-T",
                                         "ARTIST=ABBA live", "-o", changed, wav}));
    QVERIFY(QFile::remove(m_b));
    QVERIFY(QFile::rename(changed, m_b));
    pl->RefreshPlaylistView();
    QVERIFY(WaitFor([pl] { return pl->ColumnsComplete(); }));
    QCOMPARE(list->ColumnText(1, 1), QStringLiteral("ABBA live"));
    // The new file has no ALBUM tag, so the album column is empty rather than the stale "Arrival".
    QCOMPARE(list->ColumnText(1, 2), QString());
    // Puts back a clock that reads the current system time.
    DisplayNameCache().Now = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // Back as it was, for the other tests.
    QVERIFY(Run(QStringLiteral("flac"), {"-s", "-f", "-T", "TITLE=Canzone 9", "-T", "ARTIST=Abba",
                                         "-T", "ALBUM=Arrival", "-o", m_b, wav}));
}

// Data for the header-sorting test. Each row gives a column, a number of clicks, and the titles
// expected afterwards.
void TestPlaylistColumns::headerClickSorts_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("titles");
    // a, b, c and d are the titles of m_a, m_b, m_c and m_d.
    const QString a = "Canzone 10", b = "Canzone 9", c = "aria", d = "zz missing.mp3";
    // Title order ignores case and compares numbers by value: "aria" comes before "Canzone 9",
    // which comes before "Canzone 10". The missing file's name "zz missing.mp3" comes last.
    QTest::newRow("title") << 0 << 1 << QStringList{c, b, a, d};
    // Each further click reverses the order, so two clicks give descending and three give
    // ascending again.
    QTest::newRow("title twice: descending") << 0 << 2 << QStringList{d, a, b, c};
    QTest::newRow("title three times: ascending") << 0 << 3 << QStringList{c, b, a, d};
    // b and c share the artist: they keep their order both ways.
    QTest::newRow("artist") << 1 << 1 << QStringList{d, b, c, a};
    QTest::newRow("artist twice: descending") << 1 << 2 << QStringList{a, b, c, d};
    // Album: d has none, then Arrival, Blue and Zoo.
    QTest::newRow("album") << 2 << 1 << QStringList{d, b, a, c};
    QTest::newRow("album twice: descending") << 2 << 2 << QStringList{c, a, b, d};
    // Length: d has none, then 0:05, 0:12 and 0:25.
    QTest::newRow("length") << 3 << 1 << QStringList{d, b, c, a};
    QTest::newRow("length twice: descending") << 3 << 2 << QStringList{a, c, b, d};
}

void TestPlaylistColumns::headerClickSorts() {
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QStringList, titles);
    auto form = MakeMain();
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    QVERIFY(QTest::qWaitForWindowExposed(pl));
    // Entry 0 ("Canzone 10") plays, so row 0 starts out bold.
    Play(*form, 0);
    TFlatCheckListBox* list = pl->PlaylistView;
    QCOMPARE(BoldRow(pl), 0);
    // Row 2 ("aria") is checked, so the test can see whether the check moves with its row.
    list->setChecked(2, true); // aria
    QHeaderView* header = list->Header();
    // The click point is the middle of the column's header section, in viewport coordinates.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    for (int i = 0; i < clicks; ++i)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(Titles(pl), titles);
    QCOMPARE(header->sortIndicatorSection(), column);
    // An odd number of clicks leaves the order ascending, an even number descending.
    QCOMPARE(header->sortIndicatorOrder(), clicks % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);

    // The playlist itself is in the new order, saved; the playing entry is
    // still the current one and still marked, and the check went along.
    const QStringList byTitle{"Canzone 10", "Canzone 9", "aria", "zz missing.mp3"};
    const QStringList files{m_a, m_b, m_c, m_d};
    QStringList entries;
    for (const QString& title : titles)
        entries << files.at(byTitle.indexOf(title));
    QCOMPARE(form->Controller.Playlist.Entries, entries);
    QCOMPARE(m_home->read("Playlist.lpl"), PlaylistBytes(entries));
    // The playing entry's new position. CurrentIndex and the bold row must both follow it.
    const int playing = int(titles.indexOf(QStringLiteral("Canzone 10")));
    QCOMPARE(form->Controller.Playlist.CurrentIndex, quint32(playing));
    QCOMPARE(BoldRow(pl), playing);
    for (int row = 0; row < list->count(); ++row)
        QCOMPARE(list->Checked(row), titles.at(row) == QLatin1String("aria"));
    // The columns went along with their rows.
    QCOMPARE(list->ColumnText(playing, 1), QStringLiteral("Zucchero"));
    form->Controller.StopPlayback();
}

// Data for the row-dragging test. Each row gives the dragged rows, where they are dropped, and the
// new order.
void TestPlaylistColumns::draggedRowsMove_data() {
    QTest::addColumn<QList<int>>("dragged");
    QTest::addColumn<QString>("where"); // "model:<row>": through the model's drop
    QTest::addColumn<QList<int>>("order");
    // `order` lists, for each new position, the row that was there before. Dropping rows 1 and 2
    // through the model at row 0 gives {1, 2, 0, 3}.
    QTest::newRow("two rows to the top, through the model")
        << QList<int>{1, 2} << "model:0" << QList<int>{1, 2, 0, 3};
    // The playing row, 0, dropped into the empty space ends up last.
    QTest::newRow("the playing row under the last")
        << QList<int>{0} << "end" << QList<int>{1, 2, 3, 0};
    // Row 3 dropped below row 0 takes position 1.
    QTest::newRow("the last between the first two")
        << QList<int>{3} << "below:0" << QList<int>{0, 3, 1, 2};
    // Rows 1 and 3 are not next to each other. Dropped at the top, they arrive together in their
    // old order.
    QTest::newRow("apart rows, gathered at the top")
        << QList<int>{1, 3} << "top" << QList<int>{1, 3, 0, 2};
}

void TestPlaylistColumns::draggedRowsMove() {
    QFETCH(QList<int>, dragged);
    QFETCH(QString, where);
    QFETCH(QList<int>, order);
    auto form = MakeMain();
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    QVERIFY(QTest::qWaitForWindowExposed(pl));
    Play(*form, 0);
    TFlatCheckListBox* list = pl->PlaylistView;
    // Copies are taken before the move, because the expected lists are built from the old
    // positions.
    const QStringList before = form->Controller.Playlist.Entries;
    const QStringList titles = Titles(pl);
    list->clearSelection();
    QModelIndexList indexes;
    for (int row : dragged) {
        list->item(row)->setSelected(true);
        indexes << list->model()->index(row, 0);
    }
    // mimeData returns a new object. The unique_ptr deletes it at the end of the test.
    std::unique_ptr<QMimeData> data(list->model()->mimeData(indexes));
    QVERIFY(data);
    // The "model:" rows call dropMimeData directly with row n and an invalid parent. This skips
    // the view's drag events and tests the model's drop on its own.
    if (where.startsWith(QLatin1String("model:"))) {
        QVERIFY(list->model()->dropMimeData(data.get(), Qt::MoveAction,
                                            where.section(u':', 1).toInt(), 0, QModelIndex()));
    } else {
        QVERIFY(DropAt(list, data.get(), DropPoint(list, where)));
    }
    QStringList entries, shown;
    // Builds the expected lists from old indices. For example, order {0, 3, 1, 2} gives entries
    // {m_a, m_d, m_b, m_c}.
    for (int old : order) {
        entries << before.at(old);
        shown << titles.at(old);
    }
    QCOMPARE(form->Controller.Playlist.Entries, entries);
    QCOMPARE(Titles(pl), shown);
    QCOMPARE(m_home->read("Playlist.lpl"), PlaylistBytes(entries));
    // Where old row 0, the playing entry, ended up.
    const int playing = int(order.indexOf(0));
    QCOMPARE(form->Controller.Playlist.CurrentIndex, quint32(playing));
    QCOMPARE(BoldRow(pl), playing);
    // The moved rows stay selected.
    for (int row = 0; row < list->count(); ++row)
        QCOMPARE(list->item(row)->isSelected(), dragged.contains(order.at(row)));
    form->Controller.StopPlayback();
}

// Data for dropping files and folders between rows. Each row gives what is dropped, where, what
// comes in and at which index.
void TestPlaylistColumns::droppedFilesAreInsertedThere_data() {
    QTest::addColumn<QStringList>("dropped"); // relative to the media folder
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("inserted"); // what comes in, in order
    QTest::addColumn<int>("at");
    QTest::newRow("a folder between the first two")
        << QStringList{"album"} << "below:0" << QStringList{"album/1 a.wav", "album/2 b.wav"} << 1;
    QTest::newRow("a file at the top")
        << QStringList{"album/2 b.wav"} << "top" << QStringList{"album/2 b.wav"} << 0;
    QTest::newRow("a file and a folder under the last")
        << QStringList{"5.wav", "album"} << "end"
        << QStringList{"5.wav", "album/1 a.wav", "album/2 b.wav"} << 4;
}

void TestPlaylistColumns::droppedFilesAreInsertedThere() {
    QFETCH(QStringList, dropped);
    QFETCH(QString, where);
    QFETCH(QStringList, inserted);
    QFETCH(int, at);
    const QString album = m_media.filePath(QStringLiteral("album"));
    QVERIFY(QDir().mkpath(album));
    // The files are created in reverse name order, so the inserted order shows sorting, not
    // creation order. The files are empty; only their names matter for the expansion.
    for (const char* name : {"2 b.wav", "1 a.wav", "notes.txt"}) {
        QFile f(album + u'/' + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    auto form = MakeMain();
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    QVERIFY(QTest::qWaitForWindowExposed(pl));
    // Entry 1 is made current. An insertion above it must shift the index so it still points at
    // m_b.
    form->Controller.Playlist.CurrentIndex = 1;
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& name : dropped)
        urls << QUrl::fromLocalFile(m_media.filePath(name));
    data.setUrls(urls);
    QVERIFY(DropAt(pl->PlaylistView, &data, DropPoint(pl->PlaylistView, where)));

    // Expected entries: the four originals with `inserted` spliced in at `at`. For the folder row
    // this gives {m_a, album/1 a.wav, album/2 b.wav, m_b, m_c, m_d}.
    QStringList entries{m_a, m_b, m_c, m_d};
    for (int k = 0; k < inserted.size(); ++k)
        entries.insert(at + k, m_media.filePath(inserted.at(k)));
    QCOMPARE(form->Controller.Playlist.Entries, entries);
    QCOMPARE(m_home->read("Playlist.lpl"), PlaylistBytes(entries));
    QCOMPARE(pl->PlaylistView->count(), entries.size());
    // The current entry is the same track.
    QCOMPARE(form->Controller.Playlist.Entries.at(form->Controller.Playlist.CurrentIndex), m_b);
}

void TestPlaylistColumns::ctrlArrowsMoveTheSelectedRows() {
    auto form = MakeMain();
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    TFlatCheckListBox* list = pl->PlaylistView;
    // Both the playing entry and the list's current row start on b.
    form->Controller.Playlist.CurrentIndex = 1;
    list->setCurrentRow(1);
    const QString a = "Canzone 10", b = "Canzone 9", c = "aria", d = "zz missing.mp3";
    struct TStep {
        Qt::Key key;
        QStringList titles;
    };
    // b moves one step per key. Up moves it from row 1 to row 0, and a second Up changes nothing.
    // Each Down moves it one row further until it is last, and one more Down changes nothing.
    const TStep steps[] = {
        {Qt::Key_Up, {b, a, c, d}},   {Qt::Key_Up, {b, a, c, d}}, // at the top already
        {Qt::Key_Down, {a, b, c, d}}, {Qt::Key_Down, {a, c, b, d}},
        {Qt::Key_Down, {a, c, d, b}}, {Qt::Key_Down, {a, c, d, b}}, // at the bottom already
    };
    for (const TStep& step : steps) {
        QTest::keyClick(list, step.key, Qt::ControlModifier);
        QCOMPARE(Titles(pl), step.titles);
        // The current row follows b to its new position.
        QCOMPARE(list->currentRow(), int(step.titles.indexOf(b)));
        // The playing index also follows b, so the same track stays current.
        QCOMPARE(form->Controller.Playlist.Entries.at(form->Controller.Playlist.CurrentIndex), m_b);
    }
    // Two rows together.
    list->item(0)->setSelected(true);
    // Rows 0 and 1 (a and c) are selected, and b at row 3 is deselected. The block moves down as
    // one, below d: {d, a, c, b}.
    list->item(1)->setSelected(true);
    list->item(3)->setSelected(false);
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(Titles(pl), (QStringList{d, a, c, b}));
    // The moved order is also written to the saved playlist.
    QCOMPARE(m_home->read("Playlist.lpl"), PlaylistBytes({m_d, m_a, m_c, m_b}));
}

void TestPlaylistColumns::aSortKeepsTheListWhereItWasScrolled() {
    auto form = std::make_unique<TFormLorimel>(QStringList{}, std::make_unique<TFakeVolume>());
    // 300 entries that do not exist, padded to three digits: /m/000.mp3 to /m/299.mp3. Their
    // titles are the file names.
    for (int i = 0; i < 300; ++i)
        form->Controller.Playlist.Entries
            << QStringLiteral("/m/%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
    form->ButtonPlaylistClick();
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    QVERIFY(QTest::qWaitForWindowExposed(pl));
    TFlatCheckListBox* list = pl->PlaylistView;
    // Scrolls so that row 100 is the first row in view.
    list->scrollToItem(list->item(100), QAbstractItemView::PositionAtTop);
    QCOMPARE(list->indexAt(QPoint(1, 1)).row(), 100);
    list->setCurrentRow(110);
    // A sort leaves the list where it was, the current row wherever it went.
    pl->SortByColumn(0);
    pl->SortByColumn(0);
    QCOMPARE(list->item(0)->text(), QStringLiteral("299.mp3"));
    QCOMPARE(list->currentRow(), 189);
    // Although the current row moved to 189, the view still starts at row 100.
    QCOMPARE(list->indexAt(QPoint(1, 1)).row(), 100);
    // A row moved with the keys stays in sight.
    list->setCurrentRow(110);
    // After the sort, row 110 holds 189.mp3 (299 - 110). Ctrl+Up moves it to row 109, which is
    // already in view, so nothing scrolls.
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(list->item(109)->text(), QStringLiteral("189.mp3"));
    QCOMPARE(list->indexAt(QPoint(1, 1)).row(), 100);
}

void TestPlaylistColumns::aSortWhileTagsAreReadWaitsForNoFile() {
    // The gated window, so the test decides when the tag reads may finish.
    auto form = std::make_unique<TGatedMain>(QStringList{}, std::make_unique<TFakeVolume>());
    const std::shared_ptr<TGate> gate = form->Gate;
    // Whatever happens, the readers go before the window.
    const auto release = qScopeGuard([gate] { gate->Open(); });
    form->Controller.Playlist.Entries = {m_a, m_b, m_c, m_d};
    form->ButtonPlaylistClick();
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    QVERIFY(QTest::qWaitForWindowExposed(pl));
    // With the gate shut, the columns cannot be complete yet.
    QVERIFY(!pl->ColumnsComplete());
    // The reader is at its first files.
    QVERIFY(WaitFor([gate] { return gate->held.load() > 0; }));
    const QString a = "Canzone 10", b = "Canzone 9", c = "aria", d = "zz missing.mp3";

    // Sorted at once by what is known: no artist is yet, so nothing moves.
    QHeaderView* header = pl->PlaylistView->Header();
    // The click point is the middle of the artist section.
    const QPoint at(header->sectionViewportPosition(1) + header->sectionSize(1) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // The click was handled without any read on the window thread. No reader's wait timed out, so
    // the click did not block on a held reader.
    QCOMPARE(gate->onWindowThread.load(), 0);
    QCOMPARE(gate->timedOut.load(), 0);
    // No artist is known yet, so every key is empty and the order stays a, b, c, d.
    QCOMPARE(Titles(pl), (QStringList{a, b, c, d}));
    QCOMPARE(header->sortIndicatorSection(), 1);

    // Once the tags are in, the sort is made again with them.
    gate->Open();
    // Opening the gate lets the reads finish.
    QVERIFY(WaitFor([pl] { return pl->ColumnsComplete(); }));
    // Once the artists are in, the sort is made again: d has none, then b and c (both Abba, in
    // their old order), then a.
    QVERIFY(WaitFor([&] { return Titles(pl) == QStringList{d, b, c, a}; }));
    QCOMPARE(form->Controller.Playlist.Entries, (QStringList{m_d, m_b, m_c, m_a}));
    QCOMPARE(m_home->read("Playlist.lpl"), PlaylistBytes({m_d, m_b, m_c, m_a}));
    QCOMPARE(header->sortIndicatorSection(), 1);
    // The re-sort keeps the ascending order the single click chose.
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(gate->onWindowThread.load(), 0);
    QCOMPARE(gate->timedOut.load(), 0);
}

void TestPlaylistColumns::anAskedStopReadsNoFurtherFile() {
    std::stop_source stop;
    // With no stop requested, the tags are read: a.mp3's artist is Zucchero.
    QCOMPARE(EntryColumnsOf({m_a, m_b}, false, stop.get_token()).at(0).Artist,
             QStringLiteral("Zucchero"));
    // After request_stop, the same call must not open the files.
    stop.request_stop();
    const QList<TEntryColumns> columns = EntryColumnsOf({m_a, m_b}, false, stop.get_token());
    // The call still returns one entry per path, with the file name as title, empty artist and
    // album, and -1 for the length.
    QCOMPARE(columns.size(), 2);
    QCOMPARE(columns.at(0), (TEntryColumns{QStringLiteral("a.mp3"), {}, {}, -1}));
    QCOMPARE(columns.at(1), (TEntryColumns{QStringLiteral("b.flac"), {}, {}, -1}));
}

void TestPlaylistColumns::aRetaggedFileIsReadAgainWhenItPlays() {
    const QString wav = m_media.filePath(QStringLiteral("5.wav"));
    const QString retagged = m_media.filePath(QStringLiteral("retag.flac"));
    const QString other = m_media.filePath(QStringLiteral("other.flac"));
    // The file replaced by one with another artist, as a tagger saves it.
    const auto tag = [&](const QString& path, const QString& artist) {
        const QString fresh = path + QStringLiteral(".new.flac");
        return Run(QStringLiteral("flac"), {"-s", "-f", "-T", "TITLE=Retag", "-T",
                                            "ARTIST=" + artist, "-o", fresh, wav}) &&
               (!QFile::exists(path) || QFile::remove(path)) && QFile::rename(fresh, path);
    };
    QVERIFY(tag(retagged, QStringLiteral("Before")));
    QVERIFY(tag(other, QStringLiteral("Before")));
    // The clock stays a minute ahead until the end of the test, so the first read is cached.
    const auto settled = SettledFiles();
    auto form = std::make_unique<TFormLorimel>(QStringList{}, std::make_unique<TFakeVolume>());
    form->Controller.Playlist.Entries = {m_a, retagged, other};
    form->ButtonPlaylistClick();
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    QVERIFY(WaitFor([pl] { return pl->ColumnsComplete(); }));
    TFlatCheckListBox* list = pl->PlaylistView;
    // Row 1 is the retagged file, showing its first artist.
    QCOMPARE(list->ColumnText(1, 1), QStringLiteral("Before"));

    // Both files are replaced after the list has read them. Only one of them will play.
    QVERIFY(tag(retagged, QStringLiteral("After")));
    QVERIFY(tag(other, QStringLiteral("After")));
    // Plays row 1 with the real engine. Playing it must make the window read that file again.
    Play(*form, 1);
    // Waits until the new artist appears in the playing row.
    QVERIFY(WaitFor([list] { return list->ColumnText(1, 1) == QLatin1String("After"); }));
    QVERIFY(pl->ColumnsComplete());
    // Only the file that played was looked at again.
    QCOMPARE(list->ColumnText(2, 1), QStringLiteral("Before"));
    form->Controller.StopPlayback();
}

void TestPlaylistColumns::forgedRowsAreNeverRead_data() {
    QTest::addColumn<QByteArray>("rows"); // after the list's own address
    // A valid list of row numbers, 3 and 0, as produced by QDataStream. Made outside a drag, it
    // would look like rows of this list.
    QByteArray rows;
    {
        QDataStream out(&rows, QIODevice::WriteOnly);
        out << QList<int>{3, 0};
    }
    QTest::newRow("rows of this list, made elsewhere") << rows;
    // A list of some four thousand million rows: never to be made.
    QByteArray huge;
    {
        QDataStream out(&huge, QIODevice::WriteOnly);
        // A list header whose count is followed by a single int, far fewer elements than it
        // declares.
        out << quint32(0xfffffffd) << qint32(1);
    }
    QTest::newRow("a list beyond any memory") << huge;
}

void TestPlaylistColumns::forgedRowsAreNeverRead() {
    QFETCH(QByteArray, rows);
    auto form = MakeMain();
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    QVERIFY(QTest::qWaitForWindowExposed(pl));
    TFlatCheckListBox* list = pl->PlaylistView;
    const QStringList before = form->Controller.Playlist.Entries;
    const QStringList titles = Titles(pl);
    // The rows format begins with the list's address as a quint64. Using the list's own address
    // makes the data look like it came from this list.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << quint64(quintptr(list));
    }
    QMimeData data;
    // The address followed by the row data, under the list's own rows MIME type.
    data.setData(QLatin1String(TFlatCheckListBox::RowsMimeType), bytes + rows);
    // The view must refuse the drop at the top.
    QVERIFY(!DropAt(list, &data, DropPoint(list, QStringLiteral("top"))));
    // The model must also refuse the same data when its drop is called directly.
    QVERIFY(!list->model()->dropMimeData(&data, Qt::MoveAction, 0, 0, QModelIndex()));
    // A refused drop changes neither the playlist nor the rows shown.
    QCOMPARE(form->Controller.Playlist.Entries, before);
    QCOMPARE(Titles(pl), titles);
}

// Data for dropped text/uri-list data. Each row gives the bytes, how many entries are taken, and
// the first entries inserted.
void TestPlaylistColumns::outsideAddressListsAreCheckedAndCut_data() {
    QTest::addColumn<QByteArray>("uris");
    QTest::addColumn<int>("taken");
    QTest::addColumn<QStringList>("first"); // the first entries inserted
    QByteArray many;
    for (int i = 0; i < 3 * kMaxDroppedAddresses; ++i)
        many += QStringLiteral("file:///nowhere/%1.mp3\r\n").arg(i, 5, 10, QLatin1Char('0')).toLatin1();
    // Only kMaxDroppedAddresses entries are taken, starting with 00000 and 00001.
    QTest::newRow("three times the most a drop brings")
        << many << kMaxDroppedAddresses
        << QStringList{"/nowhere/00000.mp3", "/nowhere/00001.mp3"};
    QByteArray mixed = "# a comment\r\nhttp://example.com/a.mp3\r\nfile://elsewhere/b.mp3\r\n"
                       "file:///m/c.mp3\r\n\r\nnot an address\r\nftp://x/y.mp3\r\n"
                       "file://localhost/m/d%20e.mp3\nfile:///m/%00f.mp3";
    QTest::newRow("other schemes, hosts, comments and junk left out")
        << mixed << 2 << QStringList{"/m/c.mp3", "/m/d e.mp3"};
    // The most is counted in addresses, not in files taken.
    QByteArray remote;
    // The cap is filled with http addresses. The local file then comes after the cap, so nothing
    // is taken.
    for (int i = 0; i < kMaxDroppedAddresses; ++i)
        remote += "http://example.com/" + QByteArray::number(i) + ".mp3\r\n";
    QTest::newRow("a file after the most addresses") << remote + "file:///m/late.mp3\r\n"
                                                     << 0 << QStringList{};
}

void TestPlaylistColumns::outsideAddressListsAreCheckedAndCut() {
    QFETCH(QByteArray, uris);
    QFETCH(int, taken);
    QFETCH(QStringList, first);
    auto form = MakeMain();
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    QVERIFY(QTest::qWaitForWindowExposed(pl));
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uris);
    // The drop is accepted only when at least one entry was taken.
    QCOMPARE(DropAt(pl->PlaylistView, &data, DropPoint(pl->PlaylistView, QStringLiteral("top"))),
             taken > 0);
    const QStringList& entries = form->Controller.Playlist.Entries;
    // Dropped at the top, the new entries come first and the four originals follow from index
    // `taken`.
    QCOMPARE(entries.size(), 4 + taken);
    QCOMPARE(entries.mid(0, first.size()), first);
    QCOMPARE(entries.mid(taken), (QStringList{m_a, m_b, m_c, m_d}));
    QCOMPARE(pl->PlaylistView->count(), entries.size());
}

void TestPlaylistColumns::theColumnTitlesTakeTheKeyboard() {
    auto form = MakeMain();
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    pl->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(pl));
    TFlatCheckListBox* list = pl->PlaylistView;
    // The cast gives null if the header is not a TFlatHeader, and the QVERIFY catches that.
    auto* header = qobject_cast<TFlatHeader*>(list->Header());
    QVERIFY(header);
    list->setFocus();
    // Tab moves focus from the rows to the column titles.
    QTest::keyClick(list, Qt::Key_Tab);
    QVERIFY(header->hasFocus());

    const QString a = "Canzone 10", b = "Canzone 9", c = "aria", d = "zz missing.mp3";
    struct TStep {
        Qt::Key key;
        int section; // the title the keyboard is on after the key
        QStringList titles;
    };
    // The keys move the focused title and sort by it. Left on the first title and Right on the
    // last change nothing. Right moves to artist, and Space sorts by it. Right moves to album,
    // Return sorts by it, and Enter reverses that order. End jumps to length. Home returns to
    // title, and Space sorts by title ascending.
    const TStep steps[] = {
        {Qt::Key_Left, 0, {a, b, c, d}}, // the first already
        {Qt::Key_Right, 1, {a, b, c, d}},  {Qt::Key_Space, 1, {d, b, c, a}},
        {Qt::Key_Right, 2, {d, b, c, a}},  {Qt::Key_Return, 2, {d, b, a, c}},
        {Qt::Key_Enter, 2, {c, a, b, d}}, // again: the other way
        {Qt::Key_End, 3, {c, a, b, d}},    {Qt::Key_Right, 3, {c, a, b, d}}, // the last already
        {Qt::Key_Home, 0, {c, a, b, d}},   {Qt::Key_Space, 0, {c, b, a, d}},
    };
    for (const TStep& step : steps) {
        QTest::keyClick(header, step.key);
        QCOMPARE(header->FocusSection(), step.section);
        QCOMPARE(Titles(pl), step.titles);
    }
    // The last sort, by title, is the one the header's indicator shows.
    QCOMPARE(header->sortIndicatorSection(), 0);
    // Back to the rows, which keep their keys.
    QTest::keyClick(header, Qt::Key_Backtab, Qt::ShiftModifier);
    // Shift+Tab returns focus to the rows.
    QVERIFY(list->hasFocus());
}

void TestPlaylistColumns::columnWidthsFollowTheWindow_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("lengthTitle");
    QTest::newRow("Italian") << "" << "Durata";
    QTest::newRow("English") << "English" << "Length";
}

// Artist and album take their part of a wider window with the title, and
// the length's title is shown whole beside the sort arrow.
void TestPlaylistColumns::columnWidthsFollowTheWindow() {
    QFETCH(QString, language);
    QFETCH(QString, lengthTitle);
    // For a language other than the default, the .lng file is copied from the source tree into the
    // test home, and the config chooses it before the window is made.
    if (!language.isEmpty()) {
        QFile lng(QStringLiteral(LORIMEL_SOURCE_DIR "/data/Langs/") + language + ".lng");
        QVERIFY(lng.open(QIODevice::ReadOnly));
        m_home->write("Langs/" + language + ".lng", lng.readAll());
        m_home->write("Config/Lorimel.ini", ("[General]\nLanguage=" + language + "\n").toUtf8());
    }
    auto form = MakeMain();
    TFormPlaylist* pl = form->FormPlaylist;
    QVERIFY(pl);
    // Starts at the design size, so the widths are measured against the layout's own starting
    // point.
    pl->resize(TFormPlaylist::DesignWidth, TFormPlaylist::DesignHeight);
    QVERIFY(QTest::qWaitForWindowExposed(pl));
    QHeaderView* header = pl->PlaylistView->Header();
    const int length = int(TPlaylistColumn::Length);
    QCOMPARE(header->model()->headerData(length, Qt::Horizontal).toString(), lengthTitle);
    // Sorted by the length: its arrow shows.
    header->sectionClicked(length);
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), length);
    // Builds the style option the header would paint this section with, sort arrow included. It
    // then asks the style how much room the label gets beside the arrow.
    QStyleOptionHeader option;
    option.initFrom(header);
    option.state |= QStyle::State_Horizontal;
    option.orientation = Qt::Horizontal;
    option.section = length;
    option.sortIndicator = QStyleOptionHeader::SortUp;
    option.text = lengthTitle;
    option.rect = QRect(0, 0, header->sectionSize(length), header->height());
    const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
    // The title's width in the header's font must fit in that label area, so it is not cut off in
    // either language.
    QVERIFY2(header->fontMetrics().horizontalAdvance(lengthTitle) <= label.width(),
             qPrintable(QStringLiteral("%1 px for the title").arg(label.width())));

    const auto widths = [header] {
        QList<int> out;
        for (int c = 0; c < header->count(); ++c)
            out << header->sectionSize(c);
        return out;
    };
    const QList<int> before = widths();
    // The window grows by 300 px. The test waits until the header has laid out its sections again.
    pl->resize(TFormPlaylist::DesignWidth + 300, TFormPlaylist::DesignHeight);
    QVERIFY(WaitFor([&] { return widths() != before; }));
    const QList<int> after = widths();
    // Each of title, artist and album must gain at least 75 px of the 300 px added.
    for (TPlaylistColumn c :
         {TPlaylistColumn::Title, TPlaylistColumn::Artist, TPlaylistColumn::Album})
        QVERIFY2(after.at(int(c)) - before.at(int(c)) >= 75,
                 qPrintable(QStringLiteral("column %1: %2 -> %3")
                                .arg(int(c))
                                .arg(before.at(int(c)))
                                .arg(after.at(int(c)))));
    // The length column keeps its width; the extra space goes to the other columns.
    QCOMPARE(after.at(length), before.at(length));
}

// QTEST_MAIN creates a full application, which the windows in these tests need.
QTEST_MAIN(TestPlaylistColumns)
#include "test_playlistcolumns.moc"
