// The CD ripper hand-off in the real main window: the encoder check, the
// real ripper library opening its window, the singleton rule while a ripper
// window is open and a reopening right after a close, broken or missing
// libraries, hiding and showing the ripper with the main window, and the
// program's end (a close, the desktop's Quit, a termination signal) while
// the ripper shows a dialog or rips.
#include "app/formlorimel.h"
#include "app/ripperhost.h"
#include "app/startup.h"
#include "common/appfakes.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "common/widgets/reportingform.h"
#include "playback/programlibrary.h"
#include "ripper/cdimagegen.h"
#include "support/configurazione.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/terminationsignals.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <dlfcn.h>
#include <unistd.h>

#include <stdexcept>

namespace {

const QString BinFolder = QStringLiteral(LORIMEL_BINARY_DIR "/bin/");
const QString FakeFolder = QStringLiteral(LORIMEL_BINARY_DIR "/tests/fakeripper/");

const QString SingletonText = QStringLiteral("Il modulo Cd Ripper risulta già in esecuzione");
const QString MissingText = QStringLiteral("Impossibile trovare la libreria 'libSolcaro.so'");
const QString CallErrorText =
    QStringLiteral("Errore nella invocazione della libreria 'libSolcaro.so'");
const QString NoDownloadText =
    QStringLiteral("Impossibile aprire la finestra di download dell'encoder:\n");

// Whether a library of that file name is mapped into the process now.
bool Mapped(const QString& path) {
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

// Runs a step whenever a message box is shown, as a timer tick would
// while a real box runs the event loop.
class TTickingDialogs : public TRecordingDialogs {
public:
    std::function<void()> OnMessage;
    int MessageBox(TMsgKind kind, const QString& text, const QString& title,
                   TMsgButtons buttons) override {
        if (OnMessage)
            OnMessage();
        return TRecordingDialogs::MessageBox(kind, text, title, buttons);
    }
};

// The files below a folder, relative to it, sorted.
QStringList FilesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files << QDir(folder).relativeFilePath(it.filePath());
    }
    files.sort();
    return files;
}

// The files' suffixes, sorted.
QStringList Suffixes(const QStringList& files) {
    QStringList suffixes;
    for (const QString& file : files)
        suffixes << QFileInfo(file).suffix();
    suffixes.sort();
    return suffixes;
}

QAbstractButton* TitleButton(QWidget* ripper, const char* name) {
    return ripper->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

} // namespace

class TestRipperHost : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensWithoutDownloadWhenEncoderPresent();
    void singletonWhileOpenReopenWhenClosed();
    void programControlsOutliveTheUnloadedLibrary();
    void brokenOrMissingLibraries_data();
    void brokenOrMissingLibraries();
    void tickDuringALibraryCallKeepsTheLibrary();
    void nothingUnwindsIntoTheLibrary();
    void noEncoderOffersTheDownload();
    void problemsGoToTheOwner_data();
    void problemsGoToTheOwner();
    void programFolderEncoderIsUsed();
    void unusableEncoderIsRemovedAndDownloadedAgain_data();
    void unusableEncoderIsRemovedAndDownloadedAgain();
    void encoderIsKeptWhenItCannotBeTried();
    void staleDownloadFilesGoAtStart();
    void minimiseAndRestoreFollowMainWindow();
    void closingTheMainWindowReleasesTheRipper();
    void quitWhileARipperDialogIsOpen_data();
    void quitWhileARipperDialogIsOpen();
    void closingTheMainWindowDuringARipStopsIt();
    // Last: it installs the process's signal handlers and runs the main loop.
    void terminationSignalDuringARip();

private:
    TRipperHost& Host() { return RipperHostOf(m_form.get(), m_form->AsyncDeinitTimer); }
    void UseLibraryFolder(const QString& folder, bool systemEncoder = true) {
        Host().Environment.LibraryFolders = {folder};
        Host().Environment.SystemEncoderPresent = [systemEncoder] { return systemEncoder; };
        Host().Environment.RunDownload = [this] {
            ++m_downloads;
            return TDownloadRun{mrCancel, {}};
        };
    }
    // Presses the ripper window's close button and lets the release run.
    void CloseRipper() {
        QWidget* ripper = Host().RipperWindow();
        QVERIFY(ripper);
        QPointer<QWidget> guard = ripper;
        TitleButton(ripper, "ButtonClose")->click();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
    }
    // A disc image of three tracks of `sectors` each as the ripper's
    // device; the checks after a rip ask nobody beyond this machine.
    void UseDiscImage(int sectors) {
        ::unsetenv("LORIMEL_CD_DEVICE");
        const QString cue =
            WriteCdImage(m_home->path() + "disc", "disc", {std::vector<int>(3, sectors)});
        QVERIFY(!cue.isEmpty());
        ConfigInit("Lorimel");
        ConfigWriteString(Settings::Ripper, Settings::Device, cue);
        ConfigWriteString(Settings::AccurateRip, Settings::AccurateRipServer,
                          QStringLiteral("http://127.0.0.1:1"));
        ConfigWriteString(Settings::MusicBrainz, Settings::MusicBrainzServer,
                          QStringLiteral("http://127.0.0.1:1"));
    }
    // Scans the disc, checks and numbers every track, chooses the format
    // and the destination.
    void PrepareRip(QWidget* ripper, const QString& formatText, const QString& out) {
        TitleButton(ripper, "BtnScanCD")->click();
        auto* tracks = ripper->findChild<QListWidget*>("CheckListTracce");
        QCOMPARE(tracks->count(), 3);
        // Numbered, so that each track has a file name of its own.
        for (int i = 0; i < 3; ++i) {
            tracks->item(i)->setCheckState(Qt::Checked);
            tracks->setCurrentRow(i);
            ripper->findChild<QLineEdit*>("TagTraccia")->setText(QString::number(i + 1));
        }
        auto* format = ripper->findChild<QComboBox*>("EditFormato");
        format->setCurrentIndex(format->findText(formatText));
        ripper->findChild<QLineEdit*>("EditDirectory")->setText(out);
    }
    // The label of a run at work on track 2 with track 1 done: its
    // extraction shows once track 1 is encoded; with a fast disc it is
    // read before that, and its encoding shows.
    static bool OnTrackTwo(const QString& label) {
        return label == QStringLiteral("Estrazione traccia 2") ||
               label == QStringLiteral("Compressione traccia 2 in corso...");
    }
    QStringList MessageTexts() const {
        QStringList texts;
        for (const TMessageBoxCall& call : m_dialogs->Messages())
            texts << call.text;
        return texts;
    }

    std::unique_ptr<TTestHome> m_home;
    std::unique_ptr<TFormLorimel> m_form;
    TRecordingDialogs* m_dialogs = nullptr;
    int m_downloads = 0;
};

void TestRipperHost::initTestCase() {
    qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null");
}

void TestRipperHost::init() {
    m_home = std::make_unique<TTestHome>();
    auto dialogs = std::make_unique<TRecordingDialogs>();
    m_dialogs = dialogs.get();
    SetDialogs(std::move(dialogs));
    SetCurrentLanguage(QString());
    ResetMessageTable();
    m_form = std::make_unique<TFormLorimel>(QStringList{}, std::make_unique<TFakeVolume>(0));
    m_downloads = 0;
}

void TestRipperHost::cleanup() {
    m_form.reset();
    SetDialogs(nullptr);
    m_home.reset();
}

void TestRipperHost::opensWithoutDownloadWhenEncoderPresent() {
    UseLibraryFolder(BinFolder);
    m_form->PopupRipper->trigger();
    QVERIFY(Host().Loaded());
    QWidget* ripper = Host().RipperWindow();
    QVERIFY(ripper);
    QVERIFY(ripper->isVisible());
    QCOMPARE(ripper->objectName(), QStringLiteral("FormCdRipper"));
    QCOMPARE(m_downloads, 0);
    QVERIFY(m_dialogs->Calls().isEmpty());
}

void TestRipperHost::singletonWhileOpenReopenWhenClosed() {
    UseLibraryFolder(BinFolder);
    // Nothing to unload: the player does not tick for it.
    QVERIFY(!m_form->AsyncDeinitTimer->isActive());
    m_form->StartCdRipper();
    QVERIFY(Host().RipperWindow());
    // Running: a second start (menu or playlist button) is refused.
    m_form->StartCdRipper();
    QCOMPARE(MessageTexts(), QStringList{SingletonText});
    QCOMPARE(m_dialogs->Messages().at(0).title, QStringLiteral("Errore DLL"));

    // Closed, the library not yet unloaded: a start right after the close
    // opens the ripper again, with no message.
    CloseRipper();
    QVERIFY(Host().Closed());
    QVERIFY(Host().Loaded());
    m_form->StartCdRipper();
    QVERIFY(Host().RipperWindow());
    QVERIFY(Host().RipperWindow()->isVisible());
    QCOMPARE(MessageTexts(), QStringList{SingletonText});
    // The unload tick leaves the open ripper alone.
    Host().AsyncDeinitTimerTimer();
    QVERIFY(Host().Loaded());
    QVERIFY(Host().RipperWindow());

    // Closed again: the unload timer's tick (the real 5 s timer of the
    // main window) unloads it; the timer then rests until the next close.
    CloseRipper();
    QVERIFY(m_form->AsyncDeinitTimer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!Host().Loaded(), 8000);
    QVERIFY(!m_form->AsyncDeinitTimer->isActive());
    QVERIFY(!Mapped(BinFolder + "libSolcaro.so"));
    m_form->StartCdRipper();
    QVERIFY(Host().RipperWindow());
    QCOMPARE(m_dialogs->Messages().size(), 1);
    CloseRipper();
    Host().AsyncDeinitTimerTimer();
    QVERIFY(!Host().Loaded());
}

// The library carries its own copy of the controls and of their screen
// reader interfaces. A control of the program's first asked for while the
// library is loaded must get the program's interface, which still answers,
// and goes with its control, after the library is unloaded.
void TestRipperHost::programControlsOutliveTheUnloadedLibrary() {
    UseLibraryFolder(BinFolder);
    m_form->StartCdRipper();
    QVERIFY(Host().Loaded());
    auto* button = new TFlatButton(m_form.get());
    button->setCaption(QStringLiteral("Riproduci"));
    auto* panel = new TFlatPanel(m_form.get());
    panel->setCaption(QStringLiteral("Titolo"));
    QAccessibleInterface* buttonFace = QAccessible::queryAccessibleInterface(button);
    QAccessibleInterface* panelFace = QAccessible::queryAccessibleInterface(panel);
    QVERIFY(buttonFace && panelFace);

    CloseRipper();
    Host().AsyncDeinitTimerTimer();
    QVERIFY(!Host().Loaded());
    QVERIFY(!Mapped(BinFolder + "libSolcaro.so"));
    QCOMPARE(buttonFace->role(), QAccessible::Button);
    QCOMPARE(buttonFace->text(QAccessible::Name), QStringLiteral("Riproduci"));
    QCOMPARE(panelFace->role(), QAccessible::StaticText);
    QCOMPARE(panelFace->text(QAccessible::Name), QStringLiteral("Titolo"));
    delete button;
    delete panel;
}

void TestRipperHost::brokenOrMissingLibraries_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QString("NOTHING") << MissingText << QString();
    QTest::newRow("no start function") << FakeFolder + "no_start/" << CallErrorText << QString();
    // Ends while it starts, and has no _GetMainForm: the box, and the
    // library goes at the next tick, not under its own call.
    QTest::newRow("no main form") << FakeFolder + "no_getform/" << CallErrorText << QString();
    QTest::newRow("not a library")
        << QString("TEXT") << MissingText << QStringLiteral("invalid ELF header");
    // Another build's library: refused before any of its calls is made.
    QTest::newRow("another build") << FakeFolder + "other_abi/" << MissingText
                                   << QStringLiteral("un'altra versione del programma");
}

void TestRipperHost::brokenOrMissingLibraries() {
    QFETCH(QString, folder);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    if (folder == QStringLiteral("NOTHING"))
        folder = m_home->path() + "nothing/";
    if (folder == QStringLiteral("TEXT")) {
        folder = m_home->path() + "text/";
        m_home->write("text/libSolcaro.so", QByteArray("not a library, only text\n").repeated(8));
    }
    UseLibraryFolder(folder);
    m_form->StartCdRipper();
    QCOMPARE(m_dialogs->Messages().size(), 1);
    QVERIFY2(m_dialogs->Messages().at(0).text.startsWith(text),
             qPrintable(m_dialogs->Messages().at(0).text));
    QVERIFY(m_dialogs->Messages().at(0).text.contains(reason));
    QCOMPARE(m_dialogs->Messages().at(0).title, QStringLiteral("Errore DLL"));
    Host().AsyncDeinitTimerTimer();
    QVERIFY(!Host().Loaded());
    QVERIFY(!Mapped(folder + "libSolcaro.so"));
    QCOMPARE(Host().RipperWindow(), nullptr);
}

void TestRipperHost::tickDuringALibraryCallKeepsTheLibrary() {
    // The stand-in reports its end from inside its start, and lacks
    // _GetMainForm: the error box runs while the library's start is still
    // on the stack. An unload tick meanwhile must leave its code in place.
    auto dialogs = std::make_unique<TTickingDialogs>();
    TTickingDialogs* ticking = dialogs.get();
    m_dialogs = ticking;
    SetDialogs(std::move(dialogs));
    UseLibraryFolder(FakeFolder + "no_getform/");
    int ticks = 0;
    ticking->OnMessage = [this, &ticks] {
        ++ticks;
        Host().AsyncDeinitTimerTimer();
    };
    m_form->StartCdRipper();
    QCOMPARE(ticks, 1);
    QCOMPARE(MessageTexts(), QStringList{CallErrorText});
    QVERIFY(Host().Loaded());
    Host().AsyncDeinitTimerTimer();
    QVERIFY(!Host().Loaded());
    QVERIFY(!Mapped(FakeFolder + "no_getform/libSolcaro.so"));
}

void TestRipperHost::nothingUnwindsIntoTheLibrary() {
    // The close handler runs under the library's code: an error in it is
    // shown there, and the library's call goes on to its end.
    auto dialogs = std::make_unique<TTickingDialogs>();
    TTickingDialogs* throwing = dialogs.get();
    m_dialogs = throwing;
    SetDialogs(std::move(dialogs));
    UseLibraryFolder(FakeFolder + "no_getform/");
    throwing->OnMessage = [] { throw std::runtime_error("the box failed"); };
    m_form->StartCdRipper();
    QCOMPARE(m_dialogs->Exceptions().size(), 1);
    QVERIFY(m_dialogs->Exceptions().first().contains(QStringLiteral("the box failed")));
    QVERIFY(Host().Loaded());
    void* library = dlopen(QFile::encodeName(FakeFolder + "no_getform/libSolcaro.so").constData(),
                           RTLD_NOW | RTLD_NOLOAD);
    QVERIFY(library);
    auto returned = reinterpret_cast<int (*)()>(dlsym(library, "FakeRipperReturned"));
    QVERIFY(returned);
    QCOMPARE(returned(), 1);
    dlclose(library);
    Host().AsyncDeinitTimerTimer();
    QVERIFY(!Host().Loaded());
}

void TestRipperHost::noEncoderOffersTheDownload() {
    UseLibraryFolder(BinFolder, false);
    m_form->StartCdRipper();
    // Cancelled: nothing happens, nothing is said.
    QCOMPARE(m_downloads, 1);
    QVERIFY(!Host().Loaded());
    QVERIFY(m_dialogs->Calls().isEmpty());
}

void TestRipperHost::problemsGoToTheOwner_data() {
    QTest::addColumn<bool>("mainWindow"); // else an owner that keeps reports
    QTest::addColumn<bool>("encoder");    // the system has the encoder
    QTest::addColumn<QString>("text");    // the problem begins so
    QTest::addColumn<QString>("detail");  // and names this
    for (const bool mainWindow : {true, false}) {
        const char* owner = mainWindow ? "main window: " : "own owner: ";
        QTest::addRow("%sno library", owner) << mainWindow << true << MissingText << QString();
        // The download library cannot show its window: the host says why.
        QTest::addRow("%sno download window", owner)
            << mainWindow << false << NoDownloadText
            << QStringLiteral("libLorimelNoSuchDownload.so");
    }
}

void TestRipperHost::problemsGoToTheOwner() {
    QFETCH(bool, mainWindow);
    QFETCH(bool, encoder);
    QFETCH(QString, text);
    QFETCH(QString, detail);
    TReportingForm owner;
    QTimer unloadTimer;
    std::unique_ptr<TRipperHost> ownHost;
    if (!mainWindow)
        ownHost = std::make_unique<TRipperHost>(&unloadTimer, &owner);
    TRipperHost& host = mainWindow ? Host() : *ownHost;
    host.Environment.LibraryFolders = {m_home->path() + "nothing/"};
    host.Environment.SystemEncoderPresent = [encoder] { return encoder; };
    host.Environment.RunDownload = [] {
        TProgramLibrary missing("libLorimelNoSuchDownload.so");
        return RunEncoderDownload(missing);
    };
    host.Start();
    QVERIFY(!host.Loaded());
    // The main window shows each problem in a box; the host itself shows
    // nothing.
    QList<TErrorReport> told = owner.Reports;
    if (mainWindow) {
        for (const TMessageBoxCall& call : m_dialogs->Messages()) {
            QCOMPARE(call.kind, TMsgKind::Error);
            told.append({call.text, call.title});
        }
    } else {
        QVERIFY(m_dialogs->Calls().isEmpty());
    }
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().text.startsWith(text), qPrintable(told.first().text));
    QVERIFY2(told.first().text.contains(detail), qPrintable(told.first().text));
    QCOMPARE(told.first().title, QStringLiteral("Errore DLL"));
}

void TestRipperHost::programFolderEncoderIsUsed() {
    // The system's encoder copied into the program folder counts as
    // present and is loaded before the ripper.
    void* system = dlopen("libmp3lame.so.0", RTLD_NOW | RTLD_NOLOAD);
    Dl_info info{};
    void* lameInit = dlsym(RTLD_DEFAULT, "lame_init");
    if (system)
        dlclose(system);
    if (!lameInit) {
        void* loaded = dlopen("libmp3lame.so.0", RTLD_NOW);
        QVERIFY(loaded);
        QVERIFY(dladdr(dlsym(loaded, "lame_init"), &info));
        const QString source = QFile::decodeName(info.dli_fname);
        QVERIFY(QFile::copy(source, m_home->file("libmp3lame.so.0")));
        dlclose(loaded);
    } else {
        QVERIFY(dladdr(lameInit, &info));
        QVERIFY(QFile::copy(QFile::decodeName(info.dli_fname), m_home->file("libmp3lame.so.0")));
    }
    UseLibraryFolder(BinFolder, false);
    m_form->StartCdRipper();
    QCOMPARE(m_downloads, 0);
    QVERIFY(Host().RipperWindow());
    QVERIFY(Mapped(m_home->file("libmp3lame.so.0")));
    CloseRipper();
    Host().AsyncDeinitTimerTimer();
    QVERIFY(!Host().Loaded());
}

void TestRipperHost::unusableEncoderIsRemovedAndDownloadedAgain_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("reason");
    QTest::newRow("two entry points") << "two"
                                      << "get_lame_version_numerical";
    QTest::newRow("unresolved reference") << "unresolved"
                                          << "lorimel_test_nowhere";
    QTest::newRow("constructor ends the process") << "crash"
                                                  << "anomalo";
}

void TestRipperHost::unusableEncoderIsRemovedAndDownloadedAgain() {
    // A library an earlier version installed on its shape alone: it is
    // tried away from the player, removed, and the download is offered.
    QFETCH(QString, variant);
    QFETCH(QString, reason);
    const QString bad = QStringLiteral(LORIMEL_BINARY_DIR "/tests/badlame/") + variant +
                        QStringLiteral("/libbadlame.so");
    QVERIFY(QFile::copy(bad, m_home->file("libmp3lame.so.0")));
    const QString mark = m_home->file("loads");
    qputenv("LORIMEL_TEST_LOAD_MARK", QFile::encodeName(mark));
    UseLibraryFolder(BinFolder, false);
    m_form->StartCdRipper();
    qunsetenv("LORIMEL_TEST_LOAD_MARK");
    QCOMPARE(m_downloads, 1);
    QVERIFY(!QFile::exists(m_home->file("libmp3lame.so.0")));
    QVERIFY(!Host().Loaded());
    QVERIFY(!Mapped(m_home->file("libmp3lame.so.0")));
    // Its code never ran in this process.
    QFile loads(mark);
    if (loads.open(QIODevice::ReadOnly))
        QVERIFY(!loads.readAll().split('\n').contains(
            QByteArray::number(QCoreApplication::applicationPid())));
    QCOMPARE(m_dialogs->Messages().size(), 1);
    const QString text = m_dialogs->Messages().first().text;
    QVERIFY2(text.contains(QStringLiteral("rimossa")) && text.contains(reason), qPrintable(text));
}

void TestRipperHost::encoderIsKeptWhenItCannotBeTried() {
    // Without the checking program nothing is loaded, and the file, which
    // may be good, stays.
    m_home->write("libmp3lame.so.0", "whatever an earlier download left");
    UseLibraryFolder(FakeFolder + "no_start/", false);
    m_form->StartCdRipper();
    QCOMPARE(m_downloads, 0);
    QVERIFY(!Host().Loaded());
    QVERIFY(QFile::exists(m_home->file("libmp3lame.so.0")));
    QCOMPARE(m_dialogs->Messages().size(), 1);
    QVERIFY2(m_dialogs->Messages().first().text.contains(QStringLiteral("lorimel-encodercheck")),
             qPrintable(m_dialogs->Messages().first().text));
}

void TestRipperHost::staleDownloadFilesGoAtStart() {
    // A download the program's end cut short left its temporary files.
    m_form.reset();
    m_home->write("Temp/libmp3lame.so.0", "half a library");
    m_form = std::make_unique<TFormLorimel>(QStringList{}, std::make_unique<TFakeVolume>(0));
    QVERIFY(!QFileInfo::exists(m_home->file("Temp")));
}

void TestRipperHost::minimiseAndRestoreFollowMainWindow() {
    UseLibraryFolder(BinFolder);
    m_form->show();
    m_form->StartCdRipper();
    QWidget* ripper = Host().RipperWindow();
    QVERIFY(ripper && ripper->isVisible());
    m_form->ButtonMinimizeClick();
    QVERIFY(!ripper->isVisible());
    m_form->RestoreFromTray();
    QVERIFY(ripper->isVisible());
    QCOMPARE(Host().RipperWindow(), ripper);
    // The ripper's own minimise button hides it until the main window
    // comes back.
    TitleButton(ripper, "ButtonMinimize")->click();
    QVERIFY(!ripper->isVisible());
    m_form->ButtonMinimizeClick();
    m_form->RestoreFromTray();
    QVERIFY(ripper->isVisible());
}

void TestRipperHost::closingTheMainWindowReleasesTheRipper() {
    // The program ends when its main window closes; the end asks every
    // window to close, and the ripper's window would refuse (it only tells
    // the host). So it goes with the main window.
    UseLibraryFolder(BinFolder);
    m_form->show();
    m_form->StartCdRipper();
    QWidget* window = Host().RipperWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QPointer<QWidget> ripper = window;
    m_form->close();
    QVERIFY(Host().Closed());
    QVERIFY(m_form->AsyncDeinitTimer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(ripper.isNull(), 5000);
    Host().AsyncDeinitTimerTimer();
    QVERIFY(!Host().Loaded());
    QVERIFY(!m_form->AsyncDeinitTimer->isActive());
    QVERIFY(!Mapped(BinFolder + "libSolcaro.so"));
}

void TestRipperHost::quitWhileARipperDialogIsOpen_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("confirmation list") << "list";
    QTest::newRow("message box") << "box";
    QTest::newRow("input box") << "input";
    QTest::newRow("folder chooser") << "folder";
}

void TestRipperHost::quitWhileARipperDialogIsOpen() {
    // The desktop's "Quit" (or any close of the main window) while one of
    // the ripper's dialogs (the library's own, real ones) runs its event
    // loop: the dialog ends, the ripper window goes only once its own code
    // has returned, and nothing crashes.
    QFETCH(QString, dialog);
    UseDiscImage(150);
    if (dialog == "box") // no disc: the scan says so in a box
        ConfigWriteString(Settings::Ripper, Settings::Device, m_home->path() + "none.cue");
    UseLibraryFolder(BinFolder);
    m_form->show();
    m_form->StartCdRipper();
    QPointer<QWidget> ripper = Host().RipperWindow();
    QVERIFY(ripper);
    const QString out = m_home->path() + "out";
    if (dialog == "list")
        PrepareRip(ripper, "Wav", out);

    bool quit = false;
    int ticks = 0;
    QTimer poll;
    poll.setInterval(0);
    connect(&poll, &QTimer::timeout, [&] {
        if (++ticks > 100000) // a dialog that never ends fails the test, bounded
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        if (quit || !QApplication::activeModalWidget())
            return;
        quit = true;
        m_form->MprisQuit();
    });
    poll.start();
    if (dialog == "list")
        TitleButton(ripper, "BtnProcessaCD")->click();
    else if (dialog == "box")
        TitleButton(ripper, "BtnScanCD")->click();
    else if (dialog == "input")
        TitleButton(ripper, "BtnSalvaCombinazione")->click();
    else
        TitleButton(ripper, "BtnSelezionaDirectory")->click();
    poll.stop();
    QVERIFY(quit);
    QVERIFY(ticks <= 100000);
    QTRY_VERIFY_WITH_TIMEOUT(ripper.isNull(), 5000);
    QVERIFY(!QApplication::activeModalWidget());
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY2(w->objectName() != "FormListaFiles", "the confirmation list stayed");
    QCOMPARE(FilesBelow(out), QStringList());
    Host().AsyncDeinitTimerTimer();
    QVERIFY(!Host().Loaded());
    QVERIFY(!Mapped(BinFolder + "libSolcaro.so"));
}

void TestRipperHost::closingTheMainWindowDuringARipStopsIt() {
    // The program ends while the ripper works on track 2 (extracting it, or
    // encoding it while track 3 is read): the ripper hides
    // at once and no longer holds the program's end back (closing every
    // window leaves none open), the track in hand stops and leaves nothing,
    // track 1 stays with the sheet and the log, and the library goes after
    // the window.
    UseDiscImage(1500);
    UseLibraryFolder(BinFolder);
    m_form->show();
    m_form->StartCdRipper();
    QPointer<QWidget> ripper = Host().RipperWindow();
    QVERIFY(ripper);
    const QString out = m_home->path() + "out";
    PrepareRip(ripper, "Mp3", out);
    auto* label = ripper->findChild<QLabel*>("LblProgress");
    QVERIFY(label);

    bool closed = false;
    bool loadedAfterTick = false;
    QStringList openAfterClosingAll{"not checked"};
    QTimer timer;
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "FormListaFiles" && w->isVisible())
                TitleButton(w, "BtnConferma")->click();
        if (!closed && ripper && OnTrackTwo(label->text())) {
            closed = true;
            m_form->close();
            // The unload tick while the track stops leaves everything.
            Host().AsyncDeinitTimerTimer();
            loadedAfterTick = Host().Loaded();
            // What the program's end does next: it closes every window and
            // ends only when none stays open.
            QTimer::singleShot(0, [&] {
                QApplication::closeAllWindows();
                openAfterClosingAll.clear();
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible())
                        openAfterClosingAll << w->objectName();
            });
        }
    });
    timer.start();
    TitleButton(ripper, "BtnProcessaCD")->click();
    QTRY_VERIFY_WITH_TIMEOUT(ripper.isNull(), 30000);
    timer.stop();
    QVERIFY(closed);
    QVERIFY(loadedAfterTick);
    QTRY_VERIFY_WITH_TIMEOUT(!openAfterClosingAll.contains("not checked"), 5000);
    QCOMPARE(openAfterClosingAll, QStringList());
    // One track, its sheet and its log; nothing of track 2.
    QCOMPARE(Suffixes(FilesBelow(out)), (QStringList{"cue", "log", "mp3"}));
    Host().AsyncDeinitTimerTimer();
    QVERIFY(!Host().Loaded());
    QVERIFY(!Mapped(BinFolder + "libSolcaro.so"));
}

void TestRipperHost::terminationSignalDuringARip() {
    // SIGTERM while the ripper works on track 2, with the program's own
    // main loop and its end as main() has them: the rip stops at once,
    // nothing of track 2 stays (neither its WAV nor its MP3), and track 1
    // keeps its sheet and log. The program's end does not wait for the
    // track in hand (the window goes with the main loop's end).
    UseDiscImage(1500);
    UseLibraryFolder(BinFolder);
    InstallTerminationSignals();
    TTerminationSignals signalWatch;
    TSessionEnd sessionEnd(signalWatch);
    sessionEnd.SetMainWindow(m_form.get());
    m_form->show();
    m_form->StartCdRipper();
    QPointer<QWidget> ripper = Host().RipperWindow();
    QVERIFY(ripper);
    const QString out = m_home->path() + "out";
    PrepareRip(ripper, "Mp3", out);
    auto* label = ripper->findChild<QLabel*>("LblProgress");
    bool signalled = false;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    connect(&timer, &QTimer::timeout, [&] {
        if (++ticks > 60000)
            QCoreApplication::exit(1);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "FormListaFiles" && w->isVisible())
                TitleButton(w, "BtnConferma")->click();
        if (!signalled && ripper && OnTrackTwo(label->text())) {
            signalled = true;
            ::kill(::getpid(), SIGTERM);
        }
    });
    timer.start();
    QTimer::singleShot(0, ripper.data(), [&] { TitleButton(ripper, "BtnProcessaCD")->click(); });
    QCOMPARE(QCoreApplication::exec(), 0);
    timer.stop();
    QVERIFY(signalled);
    QVERIFY(sessionEnd.Requested());
    // main() ends: the main window goes, and the ripper with it.
    m_form.reset();
    QVERIFY(ripper.isNull());
    // One track, its sheet and its log; nothing of track 2.
    QCOMPARE(Suffixes(FilesBelow(out)), (QStringList{"cue", "log", "mp3"}));
}

QTEST_MAIN(TestRipperHost)
#include "test_ripperhost.moc"
