// The confirmation of a ripping run: the list as loaded and checked, the
// results of its buttons and of closing, renaming a line through the save
// dialog, its texts in English, and the replaceable confirmation.
#include "appearance/schemefile.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "ripper/formlistafiles.h"
#include "ripper/outputnames.h"
#include "support/errors.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QListWidgetItem>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The worker's mark for an unchecked track, made a QString so it can sit in a QStringList and be
// compared with the form's lines and items.
const QString NotSelected = QString::fromLatin1(NotSelectedLine);

// Three lines: the first and last carry surrounding spaces or a tab and a mixed-case ".Mp3"
// extension, and the middle one is the unchecked mark. The form trims the first and last in place
// and leaves the mark as it is.
QStringList SampleList() {
    return {QStringLiteral("  /rip/Ann - Best/1. One.Mp3 "), NotSelected,
            QStringLiteral("/rip/Ann - Best/3. Three.Mp3\t")};
}

// The lines as the list shows them: each names the file the run makes, the
// format's extension in lower case in place of the line's own.
QStringList Shown(const QStringList& lines, const QString& extension) {
    QStringList shown;
    for (const QString& line : lines) {
        // A dot starts an extension only when it comes after the last slash. For "/x/my.dir/song"
        // the dot at 5 comes before the slash at 9, so ".ogg" is appended rather than replacing
        // "dir/song".
        const qsizetype dot = line.lastIndexOf(QLatin1Char('.'));
        // The unchecked mark and empty lines are shown unchanged.
        const bool named = line != NotSelected && !line.isEmpty();
        // An empty format is shown as "wav"; otherwise the format is lowercased, so "MP3" turns
        // "1. One.Mp3" into "1. One.mp3".
        const QString ext = extension.isEmpty() ? QStringLiteral("wav") : extension.toLower();
        // For example, "/x/a.b.c" with "MP3" has its dot at 6, past the slash at 2, so left(7)
        // "/x/a.b." gets "mp3".
        shown << (!named                                     ? line
                  : dot > line.lastIndexOf(QLatin1Char('/')) ? line.left(dot + 1) + ext
                                                             : line + QLatin1Char('.') + ext);
    }
    return shown;
}

// Row texts in display order.
QStringList Items(const TFlatCheckListBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// One check flag per row, in row order.
QList<bool> Checks(const TFlatCheckListBox* list) {
    QList<bool> checks;
    for (int i = 0; i < list->count(); ++i)
        checks << list->Checked(i);
    return checks;
}

// Runs `act` on the window as soon as its modal loop serves events, then
// makes sure the window is closed, so ShowModal never waits for ever.
int ShowModalAnd(TFormListaFiles& form, std::function<void(TFormListaFiles&)> act) {
    // Stays false if the queued call never ran; the warning below reports that instead of failing.
    bool ran = false;
    // A zero-delay timer fires only once an event loop runs, and ShowModal does not return until
    // the window closes, so the call lands inside the modal loop. With the form as context, Qt
    // drops the call if the form is destroyed first.
    QTimer::singleShot(0, &form, [&] {
        ran = true;
        act(form);
        // A failing QVERIFY inside act returns from act early and leaves the window open; closing
        // it here still lets ShowModal return.
        if (form.isVisible())
            form.close();
    });
    const int result = form.ShowModal();
    if (!ran)
        qWarning("the modal loop never ran");
    return result;
}

// Records what ConfirmOutputList passes, rewrites the first line so the caller can tell whether
// its own list came back changed, and returns a preset answer.
class TFakeConfirmation : public IFileListConfirmation {
public:
    int Confirm(QStringList& outputList, const QString& extension, const QString& schemeFile,
                QWidget*, TListChoices*) override {
        seen = outputList;
        seenExtension = extension;
        seenScheme = schemeFile;
        // Requires at least one line; the uppercase ".MP3" differs from every sample line, so the
        // change is recognisable.
        outputList[0] = QStringLiteral("/changed.MP3");
        return answer;
    }
    // Returned by Confirm: mrOk unless a test sets another result first.
    int answer = mrOk;
    QStringList seen;
    QString seenExtension, seenScheme;
};

} // namespace

// Each test function runs between init and cleanup, so each gets its own home folder, its own
// recording of dialogs and the default message table.
class TestFormListaFiles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsTheTrimmedListWithItsChecks();
    void buttonsAndClosing_data();
    void buttonsAndClosing();
    void rename_data();
    void rename();
    void doubleClickRenames();
    void existingFilesAreNamed_data();
    void existingFilesAreNamed();
    void englishTexts();
    void confirmationIsReplaceable();
    void realConfirmationPaintsAndShows();

private:
    // Files a test needs, such as earlier outputs and colour schemes, are written below this home;
    // it is dropped in cleanup.
    std::unique_ptr<TTestHome> m_home;
    // While alive, dialogs are recorded instead of shown and take queued answers; tests reach the
    // recorder through operator->.
    std::unique_ptr<TRecordingDialogsScope> m_dialogs;
};

void TestFormListaFiles::init() {
    m_home = std::make_unique<TTestHome>();
    m_dialogs = std::make_unique<TRecordingDialogsScope>();
    // Starts from the default texts, which the Italian assertions rely on.
    ResetMessageTable();
}

void TestFormListaFiles::cleanup() {
    // englishTexts loads another language; resetting here keeps it from reaching the next test.
    ResetMessageTable();
    // Null puts the real confirmation back after confirmationIsReplaceable installs its own.
    SetFileListConfirmation(nullptr);
    // Torn down in the reverse order of init.
    m_dialogs.reset();
    m_home.reset();
}

void TestFormListaFiles::showsTheTrimmedListWithItsChecks() {
    QStringList list = SampleList();
    // The constructor takes the list by reference and trims it, as checked below.
    TFormListaFiles form(list, QStringLiteral("MP3"));
    // The caller's own list is trimmed in place.
    const QStringList trimmed{"/rip/Ann - Best/1. One.Mp3", NotSelected,
                              "/rip/Ann - Best/3. Three.Mp3"};
    QCOMPARE(list, trimmed);
    // The items show the format's extension lowercased in place of the line's own, while the
    // caller's list keeps ".Mp3".
    QCOMPARE(Items(form.CheckListFiles), (QStringList{"/rip/Ann - Best/1. One.mp3", NotSelected,
                                                      "/rip/Ann - Best/3. Three.mp3"}));
    // A fixed design size, frameless, with a title bar widget of its own that holds the caption.
    QCOMPARE(form.size(), QSize(488, 393));
    QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(form.TitleBar->Caption(), QStringLiteral("Lista Files"));
    QCOMPARE(form.BtnConferma->text(), QStringLiteral("Conferma"));
    QCOMPARE(form.BtnAnnulla->text(), QStringLiteral("Annulla"));
    QCOMPARE(form.CheckListFiles->toolTip(), QStringLiteral("Le tracce contenute nel CD"));
    QCOMPARE(form.BtnAnnulla->toolTip(), QStringLiteral("Annulla l'elaborazione delle tracce"));
    QCOMPARE(form.BtnConferma->toolTip(),
             QStringLiteral("Conferma la creazione dei file indicati e prosegue con "
                            "l'elaborazione"));
    // Buttons at the bottom right, Conferma rightmost, the list above them.
    form.show();
    // Read after show: a line is checked unless it is the unchecked mark.
    QCOMPARE(Checks(form.CheckListFiles), (QList<bool>{true, false, true}));
    // Geometry is mapped to form coordinates so the buttons and the list compare whatever their
    // parent widgets are.
    const QRect conferma(form.BtnConferma->mapTo(&form, QPoint()), form.BtnConferma->size());
    const QRect annulla(form.BtnAnnulla->mapTo(&form, QPoint()), form.BtnAnnulla->size());
    const QRect files(form.CheckListFiles->mapTo(&form, QPoint()), form.CheckListFiles->size());
    QVERIFY(annulla.right() < conferma.left());
    // Conferma lies within 12 px of the right edge and within 16 px of the bottom.
    QVERIFY(form.width() - conferma.right() < 12 && form.height() - conferma.bottom() < 16);
    // The list ends above the buttons and starts at least 17 px down.
    QVERIFY(files.bottom() < conferma.top() && files.top() >= 17);
}

// Conferma and Annulla give the raw results 1 and 2; closing the window or pressing Escape gives
// mrCancel.
void TestFormListaFiles::buttonsAndClosing_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::newRow("Conferma") << "conferma" << 1;
    QTest::newRow("Annulla") << "annulla" << 2;
    QTest::newRow("closed") << "close" << int(mrCancel);
    QTest::newRow("Esc") << "escape" << int(mrCancel);
    // Changing the check marks changes neither the result nor the list.
    QTest::newRow("check marks changed, then Conferma") << "uncheck" << 1;
}

void TestFormListaFiles::buttonsAndClosing() {
    QFETCH(QString, action);
    QFETCH(int, result);
    QStringList list = SampleList();
    TFormListaFiles form(list, QStringLiteral("MP3"));
    const QStringList before = list;
    // Every action runs inside the modal loop, so the result compared is the one ShowModal
    // returns.
    const int got = ShowModalAnd(form, [&action](TFormListaFiles& f) {
        // A failure here returns from the lambda only; ShowModalAnd still closes the window.
        QVERIFY(f.isModal());
        if (action == QLatin1String("conferma")) {
            QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
        } else if (action == QLatin1String("annulla")) {
            QTest::mouseClick(f.BtnAnnulla, Qt::LeftButton);
        } else if (action == QLatin1String("close")) {
            f.close();
        } else if (action == QLatin1String("escape")) {
            QTest::keyClick(&f, Qt::Key_Escape);
        } else {
            // The marks are for the eye only.
            f.CheckListFiles->setChecked(0, false);
            f.CheckListFiles->setChecked(1, true);
            // Calls the click handler directly rather than through a mouse event.
            f.BtnConfermaClick();
        }
    });
    QCOMPARE(got, result);
    // ModalResult keeps the same value after the loop ends.
    QCOMPARE(form.ModalResult(), result);
    QVERIFY(!form.isVisible());
    // No action edits the caller's list; trimming already happened in the constructor, before
    // `before` was taken.
    QCOMPARE(list, before);
    // None of these paths opens a dialog.
    QVERIFY((*m_dialogs)->Calls().isEmpty());
}

// Each row names the format, the line double-clicked, the save dialog's answer, how many dialogs
// open, and what that line holds afterwards.
void TestFormListaFiles::rename_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("answer"); // "-" for a cancelled dialog
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<QString>("expected"); // the line afterwards
    QTest::newRow("renamed") << "MP3" << 0 << "/x/My song.MP3" << 1 << "/x/My song.MP3";
    QTest::newRow("cancelled") << "MP3" << 2 << "-" << 1 << "/rip/Ann - Best/3. Three.Mp3";
    // The unchecked line opens no dialog and stays the mark.
    QTest::newRow("not selected") << "MP3" << 1 << "/x/y.MP3" << 0 << NotSelected;
    // Index 5 is past the three lines, so nothing opens and nothing changes.
    QTest::newRow("no such line") << "MP3" << 5 << "/x/y.MP3" << 0 << "";
    // The answer has no extension after its last slash, so the format is appended in upper case:
    // "/x/my.dir/song" becomes "/x/my.dir/song.OGG".
    QTest::newRow("dotted folder, no extension")
        << "OGG" << 0 << "/x/my.dir/song" << 1 << "/x/my.dir/song.OGG";
    QTest::newRow("dotted folder with extension")
        << "OGG" << 0 << "/x/my.dir/song.ogg" << 1 << "/x/my.dir/song.ogg";
    // An answer with an extension of its own is kept as it is, even when that extension is not the
    // format's.
    QTest::newRow("other extension kept") << "MP3" << 2 << "/x/a.b.c" << 1 << "/x/a.b.c";
    // The format "Ogg" is appended as ".OGG".
    QTest::newRow("format as shown") << "Ogg" << 0 << "/x/song" << 1 << "/x/song.OGG";
    // With no format nothing is appended; the shown item still ends in ".wav" through Shown.
    QTest::newRow("empty format") << "" << 0 << "/x/song" << 1 << "/x/song";
}

void TestFormListaFiles::rename() {
    QFETCH(QString, extension);
    QFETCH(int, index);
    QFETCH(QString, answer);
    QFETCH(int, dialogs);
    QFETCH(QString, expected);
    QStringList list = SampleList();
    TFormListaFiles form(list, extension);
    const QStringList before = list;
    (*m_dialogs)->QueueSaveAnswer(answer == QLatin1String("-") ? QString() : answer);
    // Called with the row index directly, so no window needs to be shown.
    form.CheckListFilesDblClick(index);

    QCOMPARE((*m_dialogs)->SaveRequests().size(), dialogs);
    QStringList after = before;
    // Guarded so that the out-of-range row leaves the expected list equal to the original.
    if (index < after.size())
        after[index] = expected;
    QCOMPARE(list, after);
    // The items follow the renamed line through the same rule the list uses for display.
    QCOMPARE(Items(form.CheckListFiles), Shown(after, extension));
    if (dialogs == 0)
        return;
    // The dialog opens on the line's own folder and name.
    const TSaveDialogRequest& request = (*m_dialogs)->SaveRequests().first();
    // Safe from here on, because the rows with an out-of-range index open no dialog and have
    // returned above.
    const QString current = before.at(index);
    // For "/rip/Ann - Best/1. One.Mp3" the folder is "/rip/Ann - Best" and the file name is "1.
    // One.Mp3".
    QCOMPARE(request.folder, current.left(current.lastIndexOf(QLatin1Char('/'))));
    QCOMPARE(request.fileName, current.mid(current.lastIndexOf(QLatin1Char('/')) + 1));
    QCOMPARE(request.title, QStringLiteral("Cambia nome file"));
    // The format in upper case, and empty when the format is empty.
    QCOMPARE(request.defaultExtension, extension.toUpper());
}

// Drives the real mouse path: a double click on a checked row renames it, while on the unchecked
// row nothing opens.
void TestFormListaFiles::doubleClickRenames() {
    QStringList list = SampleList();
    TFormListaFiles form(list, QStringLiteral("MP3"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    (*m_dialogs)->QueueSaveAnswer(QStringLiteral("/x/Renamed.MP3"));
    (*m_dialogs)->QueueSaveAnswer(QStringLiteral("/x/Never.MP3"));
    // Mouse events go to the viewport, where the list widget receives them.
    QWidget* viewport = form.CheckListFiles->viewport();
    auto clickTwice = [&](int row) {
        const QRect rect = form.CheckListFiles->visualItemRect(form.CheckListFiles->item(row));
        // Away from the check square at the left. A double click is a click
        // followed by the double-click event.
        const QPoint at(rect.left() + 80, rect.center().y());
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    };
    clickTwice(2);
    clickTwice(1); // not selected: no dialog
    // Only row 2 opened a dialog, so the second queued answer is never taken.
    QCOMPARE((*m_dialogs)->SaveRequests().size(), 1);
    QCOMPARE(list.at(2), QStringLiteral("/x/Renamed.MP3"));
    QCOMPARE(list.at(1), NotSelected);
    // The filter as the dialog gets it.
    const QList<TFileFilter>& filters = (*m_dialogs)->SaveRequests().first().filters;
    // The format's own filter comes first, labelled with the lowercase pattern but matching the
    // format as given, followed by an all-files filter.
    QCOMPARE(filters.size(), 2);
    QCOMPARE(filters.at(0).label, QStringLiteral("MP3 files (*.mp3)"));
    QCOMPARE(filters.at(0).pattern, QStringLiteral("*.MP3"));
    QCOMPARE(filters.at(1).label, QStringLiteral("All files (*.*)"));
    QCOMPARE(filters.at(1).pattern, QStringLiteral("*.*"));
}

// Each row places the earlier files in a folder below the home and says whether the WAV is kept.
// It also gives the note the line carries before and after Sostituisci is clicked.
void TestFormListaFiles::existingFilesAreNamed_data() {
    QTest::addColumn<QString>("folder"); // below the test's home
    QTest::addColumn<bool>("keepWav");
    QTest::addColumn<QStringList>("files"); // there before
    QTest::addColumn<QString>("note");      // what the line says of them
    QTest::addColumn<QString>("replacing"); // and once "Sostituisci" is clicked
    QTest::newRow("the encoded file")
        << "rip" << false << QStringList{"a.mp3"} << "[\"a.mp3\" esiste già]"
        << "[sostituisce \"a.mp3\"]";
    QTest::newRow("a kept WAV") << "rip" << true << QStringList{"a.wav"} << "[\"a.wav\" esiste già]"
                                << "[sostituisce \"a.wav\"]";
    // With two files the note names both and uses the plural verb.
    QTest::newRow("both") << "rip" << true << QStringList{"a.mp3", "a.wav"}
                          << "[\"a.mp3\", \"a.wav\" esistono già]"
                          << "[sostituisce \"a.mp3\", \"a.wav\"]";
    // The window widens to the line.
    QTest::newRow("wider than the window's design")
        << QString(30, 'f') + "/" + QString(30, 'g') << false << QStringList{"a.mp3"}
        << "[\"a.mp3\" esiste già]"
        << "[sostituisce \"a.mp3\"]";
    // Beyond the screen's width the path gives way, the note stays in sight.
    QTest::newRow("a long path") << QString(40, 'f') + "/" + QString(60, 'g') << false
                                 << QStringList{"a.mp3"} << "[\"a.mp3\" esiste già]"
                                 << "[sostituisce \"a.mp3\"]";
    // Three 120-character levels make the line wider than any screen, so only its end can show.
    QTest::newRow("beyond any screen")
        << QString(120, 'f') + "/" + QString(120, 'g') + "/" + QString(120, 'h') << false
        << QStringList{"a.mp3"} << "[\"a.mp3\" esiste già]"
        << "[sostituisce \"a.mp3\"]";
}

void TestFormListaFiles::existingFilesAreNamed() {
    QFETCH(QString, folder);
    QFETCH(bool, keepWav);
    QFETCH(QStringList, files);
    QFETCH(QString, note);
    QFETCH(QString, replacing);
    for (const QString& file : files)
        m_home->write(folder + "/" + file, "there");
    const QString base = m_home->path() + folder + "/a";
    // The line already carries the free " (2)" name. choices pair it with the name it avoided, one
    // Replace flag per line starting false, and whether the WAV is kept.
    QStringList list{base + " (2).Mp3"};
    TListChoices choices{{base + ".Mp3"}, {false}, keepWav};
    // No parent; the choices are read and written through the pointer.
    TFormListaFiles form(list, QStringLiteral("MP3"), nullptr, &choices);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const auto check = [&form](const QString& shown) {
        const QListWidgetItem* item = form.CheckListFiles->item(0);
        QCOMPARE(item->text(), shown);
        QCOMPARE(item->toolTip(), shown);
        // What the line's row shows: the note in sight, never behind a
        // scroll bar; the whole line unless the window already takes the
        // screen's width.
        const QString seen = form.CheckListFiles->ShownText(0);
        // However the text is elided, the part from the file name's "/a" onwards stays at the end
        // of what the row shows.
        QVERIFY2(seen.endsWith(shown.mid(shown.lastIndexOf("/a"))), qPrintable(seen));
        QVERIFY(!form.CheckListFiles->horizontalScrollBar()->isVisible());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Either the whole line fits, or the window has already grown to the available screen
        // width.
        QVERIFY2(seen == shown || form.width() >= screen.width(), qPrintable(seen));
        QVERIFY(screen.contains(form.frameGeometry()));
    };
    // The extension is lowercased and the note follows after three spaces.
    check(base + " (2).mp3   " + note);
    // Sostituisci acts on the current row, so a row is selected first.
    form.CheckListFiles->setCurrentRow(0);
    QVERIFY(form.BtnSostituisci->isEnabled());
    // Replacing swaps the line back to the avoided name and sets that line's Replace flag.
    form.BtnSostituisci->click();
    QCOMPARE(list.first(), base + ".Mp3");
    QVERIFY(choices.Replace.first());
    check(base + ".mp3   " + replacing);
    // A second click goes back to the free name.
    form.BtnSostituisci->click();
    QCOMPARE(list.first(), base + " (2).Mp3");
}

void TestFormListaFiles::englishTexts() {
    // LORIMEL_SOURCE_DIR must be defined at build time as the source tree's path.
    QFile shipped(QStringLiteral(LORIMEL_SOURCE_DIR "/data/Langs/English.lng"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    // A language of its own for the unchecked line, the first line winning.
    LoadMessageTableFromLines(QStringList{QStringLiteral("*LBL_NON_SELEZIONATA=XXX - Non choisi")} +
                              QString::fromUtf8(shipped.readAll()).split(QLatin1Char('\n')));
    QStringList list = SampleList();
    TFormListaFiles form(list, QStringLiteral("MP3"));
    // Every text the window shows speaks the ripper's language; the
    // unchecked track's line stays the worker's mark in the list itself.
    QCOMPARE(form.TitleBar->Caption(), QStringLiteral("File list"));
    QCOMPARE(form.BtnConferma->text(), QStringLiteral("Confirm"));
    QCOMPARE(form.BtnAnnulla->text(), QStringLiteral("Cancel"));
    QCOMPARE(form.CheckListFiles->toolTip(), QStringLiteral("The tracks on the CD"));
    QCOMPARE(form.BtnAnnulla->toolTip(), QStringLiteral("Cancel processing the tracks"));
    QCOMPARE(form.BtnConferma->toolTip(),
             QStringLiteral("Confirm creating the files listed and go on processing"));
    // The list keeps the mark; only the item's shown text is translated.
    QCOMPARE(list.at(1), NotSelected);
    QCOMPARE(Items(form.CheckListFiles).at(1), QStringLiteral("XXX - Non choisi"));
    form.show();
    QCOMPARE(Checks(form.CheckListFiles), (QList<bool>{true, false, true}));
    // RenameRequest builds the save dialog's request without any window, and its title follows the
    // loaded language.
    QCOMPARE(
        TFormListaFiles::RenameRequest(QStringLiteral("MP3"), QStringLiteral("/a/b.MP3")).title,
        QStringLiteral("Change file name"));
}

void TestFormListaFiles::confirmationIsReplaceable() {
    auto fake = std::make_unique<TFakeConfirmation>();
    // Kept before ownership moves, so what the fake saw can be read afterwards.
    TFakeConfirmation* seen = fake.get();
    fake->answer = mrCancel;
    SetFileListConfirmation(std::move(fake));
    QStringList list = SampleList();
    // ConfirmOutputList returns the fake's answer.
    QCOMPARE(ConfirmOutputList(list, QStringLiteral("OGG"), QStringLiteral("/s.clr")),
             int(mrCancel));
    // The list reaches the confirmation untrimmed.
    QCOMPARE(seen->seen, SampleList());
    QCOMPARE(seen->seenExtension, QStringLiteral("OGG"));
    QCOMPARE(seen->seenScheme, QStringLiteral("/s.clr"));
    // The caller's list itself, not a copy.
    QCOMPARE(list.first(), QStringLiteral("/changed.MP3"));
    // Null puts the real one back.
    SetFileListConfirmation(nullptr);
    // The default confirmation is a TFormListaFilesConfirmation.
    QVERIFY(dynamic_cast<TFormListaFilesConfirmation*>(&FileListConfirmation()));
}

void TestFormListaFiles::realConfirmationPaintsAndShows() {
    // A scheme whose title bar colour is blue: the window shows painted,
    // and Conferma ends the confirmation with mrOk.
    QStringList scheme;
    // One "key=0" line per scheme key, so the file has every entry.
    for (const char* key : SchemeKeys)
        scheme << QString::fromLatin1(key) + QStringLiteral("=0");
    // Only the title entry, found by its srTitle index, gets a colour; the window's title bar must
    // then report TColor(0xFF0000).
    scheme[srTitle] = QStringLiteral("Title=$FF0000");
    m_home->write(QStringLiteral("Colors/blue.clr"), scheme.join(QLatin1Char('\n')).toUtf8());
    QStringList list = SampleList();
    TColor titleColor = 0;
    bool shown = false;
    // Queued before ConfirmOutputList blocks in its modal loop. It finds the visible form among
    // the top-level widgets, records what it shows and confirms.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TFormListaFiles*>(w);
            if (!form || !form->isVisible())
                continue;
            shown = form->isModal();
            titleColor = form->TitleBar->TitlebarColor();
            // Ends the modal loop with mrOk.
            form->BtnConfermaClick();
        }
    });
    QCOMPARE(ConfirmOutputList(list, QStringLiteral("MP3"), m_home->file("Colors/blue.clr")),
             int(mrOk));
    QVERIFY(shown);
    QCOMPARE(titleColor, TColor(0xFF0000));

    // A scheme file that is not one stops before any window shows.
    m_home->write(QStringLiteral("Colors/bad.clr"), "Face=green\n");
    QVERIFY_THROWS_EXCEPTION(ELorimelError, ConfirmOutputList(list, QStringLiteral("MP3"),
                                                              m_home->file("Colors/bad.clr")));
    // The exception leaves no form window behind.
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TFormListaFiles*>(w));
}

// QTEST_MAIN creates the QApplication the widgets need.
QTEST_MAIN(TestFormListaFiles)
#include "test_formlistafiles.moc"
