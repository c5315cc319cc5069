// The real libSolcaro.so in a test host: its exports, the window they make,
// its colours and language, the close and minimise buttons, its position
// kept in the host's settings file, failures, and repeated
// load/start/close/unload cycles.
#include "cdimagegen.h"
#include "common/testhome.h"
#include "playback/libraryhandle.h"
#include "support/configurazione.h"
#include "support/inifile.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/tcolor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Every test loads this one build output, and nm and readelf inspect the same file, so a stale
// copy elsewhere cannot be what gets tested.
const QString LibraryPath = QStringLiteral(LORIMEL_BINARY_DIR "/bin/libSolcaro.so");

using StartFn = void (*)(const char*, const char*, void (*)());
using StartModalFn = int (*)(const char*, const char*);
using VoidFn = void (*)();
using GetFormFn = void* (*)();

// Counts calls to the close handlers, CountClose and HostCloseHandler. init resets it, so tests
// compare exact totals: 1 after one click, 2 after a window-manager close, 20 after twenty cycles.
int g_closeCalls = 0;
// Handler that only counts and leaves the window open. This lets closeButtonOnlyCallsTheHandler
// see that the close button does nothing on its own.
void CountClose() {
    ++g_closeCalls;
}

// The library with its exports bound.
struct TSolcaro {
    // Declared first, so it is destroyed after the destructor body has freed the window. The
    // library's code is therefore still mapped while its window is deleted.
    TLibraryHandle library;
    // Each pointer stays null until Load resolves it; after a failed Load the later ones remain
    // null.
    StartFn Start = nullptr;
    StartModalFn StartModal = nullptr;
    GetFormFn GetMainForm = nullptr;
    VoidFn Minimize = nullptr;
    VoidFn Restore = nullptr;

    // The window goes before the code that made it.
    ~TSolcaro() {
        // Skipped when the library was already closed (as in the run lambda and repeatedCycles),
        // since calling GetMainForm then would jump into unmapped code.
        if (GetMainForm && library) {
            // Runs pending deleteLater calls first, so a window HostClose already scheduled is
            // freed before the library is asked for its window. A scheduled delete is then never
            // followed by this delete on the same object.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            delete static_cast<QWidget*>(GetMainForm());
        }
    }

    // Opens the library and binds five exports in turn; && stops at the first failure, leaving its
    // message in *error. A failed open returns false without trying any export.
    bool Load(QString* error) {
        library = TLibraryHandle::Open(LibraryPath, error);
        return library && library.Resolve("_StartCdRipper", Start, error) &&
               library.Resolve("_StartModalCdRipper", StartModal, error) &&
               library.Resolve("_GetMainForm", GetMainForm, error) &&
               library.Resolve("_Minimize", Minimize, error) &&
               library.Resolve("_Restore", Restore, error);
    }
    // Ends the whole run with qFatal instead of returning null, so callers chain calls without
    // checks. Call it only while the library has a window.
    TForm* Form() const {
        void* form = GetMainForm();
        if (!form)
            qFatal("the ripper has no window");
        // The void* holds a QWidget*, so it is cast back to QWidget before the downcast to TForm.
        return static_cast<TForm*>(static_cast<QWidget*>(form));
    }
    // The library has its own copies of the toolkit's classes (their meta
    // objects differ from ours), so controls are told apart by class name;
    // the layouts are the same, built from the same objects.
    template <class T> T* Control(const char* name) const {
        // Looks the control up by object name on the form; a missing name also ends in qFatal
        // below.
        QObject* component = Form()->FindComponent(QString::fromLatin1(name));
        // qobject_cast would reject the library's objects because their meta objects are not ours,
        // so the class names are compared as strings.
        if (!component ||
            qstrcmp(component->metaObject()->className(), T::staticMetaObject.className()) != 0)
            qFatal("no %s named %s", T::staticMetaObject.className(), name);
        return static_cast<T*>(component);
    }
};

// Closes every message box that appears while it lives, remembering the
// texts; polls a bounded number of times.
class TBoxCloser {
public:
    // Polls every 20 ms. Timers still fire inside a message box's own event loop, so boxes a call
    // such as Start shows modally are closed and the call can return.
    TBoxCloser() {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Ticks 1 to 1500 poll normally; tick 1501 stops the timer but still polls once, about
            // 30 seconds in all.
            if (++m_ticks > 1500)
                m_timer.stop();
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible()) {
                    // Read before done(), so Texts lists the boxes in the order they were closed.
                    Texts << box->text();
                    // done() ends the box's modal loop as if Ok had been pressed.
                    box->done(QMessageBox::Ok);
                }
            }
        });
        m_timer.start();
    }
    // Tests check both the number of boxes and their exact texts.
    QStringList Texts;

private:
    // Destroyed with the closer, so polling ends when the closer goes out of scope.
    QTimer m_timer;
    int m_ticks = 0;
};

// Closes the window the way the host does: close, then free it later.
void HostClose(QWidget* form);

// A handler that does what the host's does: closes the window it gets
// from the library.
GetFormFn g_getMainForm = nullptr;
// Asks the library for its window through g_getMainForm, which must be bound to the loaded
// library's export before Start. The run lambda and repeatedCycles set it first.
void HostCloseHandler() {
    ++g_closeCalls;
    HostClose(static_cast<QWidget*>(g_getMainForm()));
}

// The QPointer guards against close() itself destroying the window. deleteLater runs whether or
// not the close was accepted, so a window that refuses close() is still freed on the next event
// pass.
void HostClose(QWidget* form) {
    QPointer<QWidget> window = form;
    if (!window)
        return;
    window->close();
    if (window)
        window->deleteLater();
}

// Whether the window still exists and is on screen (out of line: the
// compiler's null analysis cannot see through QPointer).
[[gnu::noinline]] bool Shown(const QPointer<QWidget>& window) {
    const QWidget* w = window.data();
    return w && w->isVisible();
}

// grab() paints the widget into a pixmap. The tests read pixel (300, 3), which lies inside the
// 17-pixel-high title bar.
QImage Shot(QWidget* w) {
    return w->grab().toImage();
}

} // namespace

// Each slot is one test; init and cleanup run around each, giving every test a fresh home and a
// zero close count.
class TestSolcaro : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void exportsOnlyItsEntryPoints();
    void linksTheEncoderAtLoadTime();
    void startShowsTheWindowInDefaultColours();
    void schemeFileColoursTheWindow();
    void minimizeAndRestoreKeepTheWindow();
    void closeButtonOnlyCallsTheHandler();
    void nullHandlerClosesTheWindow();
    void positionIsKeptBetweenRuns();
    void languages();
    void shippedEnglishCoversTheWindow();
    void badSchemeFileEndsTheStart();
    void modalStartReturnsWhenClosed();
    void repeatedCycles();
    void startTakesTheDeviceFromTheSettings();

private:
    // Replaced in init and dropped in cleanup, so files written by one test are gone before the
    // next.
    std::unique_ptr<TTestHome> m_home;
    // No test writes this file, so passing its path gives Start a scheme file that does not exist,
    // and the default colours apply.
    QString m_missingScheme;
};

void TestSolcaro::init() {
    m_home = std::make_unique<TTestHome>();
    m_missingScheme = m_home->file(QStringLiteral("CurrentColor.clr"));
    // Tests compare g_closeCalls to exact counts, so it must start from zero.
    g_closeCalls = 0;
}

void TestSolcaro::cleanup() {
    m_home.reset();
}

// An exact set comparison: any extra exported symbol fails, as does a missing one. _SolcaroAbi
// must exist even though TSolcaro never binds it.
void TestSolcaro::exportsOnlyItsEntryPoints() {
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    QStringLiteral("--format=just-symbols"), LibraryPath});
    QVERIFY(nm.waitForFinished(30000));
    QCOMPARE(nm.exitCode(), 0);
    QSet<QString> symbols;
    // The output ends with a newline, so the last split piece is empty and is skipped with any
    // blank line.
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            symbols << QString::fromLatin1(line.trimmed());
    const QSet<QString> expected = {"_SolcaroAbi",  "_StartCdRipper", "_StartModalCdRipper",
                                    "_GetMainForm", "_Minimize",      "_Restore"};
    QCOMPARE(symbols, expected);
}

// readelf -d prints the dynamic section, where each needed library appears in brackets. A match
// means the encoder is a load-time dependency.
void TestSolcaro::linksTheEncoderAtLoadTime() {
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), LibraryPath});
    QVERIFY(readelf.waitForFinished(30000));
    QVERIFY(readelf.readAllStandardOutput().contains("[libmp3lame.so.0]"));
}

void TestSolcaro::startShowsTheWindowInDefaultColours() {
    TSolcaro solcaro;
    QString error;
    QVERIFY2(solcaro.Load(&error), qPrintable(error));
    // No window exists before Start.
    QCOMPARE(solcaro.GetMainForm(), nullptr);
    // Snapshot of the top-level widgets, so the window Start creates can be found as the visible
    // newcomer.
    const QSet<QWidget*> before(QApplication::topLevelWidgets().cbegin(),
                                QApplication::topLevelWidgets().cend());
    solcaro.Start(QFile::encodeName(m_missingScheme).constData(), "", CountClose);
    QWidget* shown = nullptr;
    // If several new visible widgets appeared, the last one listed is kept.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!before.contains(w) && w->isVisible())
            shown = w;
    QVERIFY(shown);
    // The exported pointer must be that very window.
    QCOMPARE(solcaro.GetMainForm(), static_cast<void*>(shown));
    TForm* form = solcaro.Form();
    QCOMPARE(form->size(), QSize(692, 622));
    QCOMPARE(form->Caption(), QStringLiteral("Cd Ripper"));
    QVERIFY(form->windowFlags() & Qt::FramelessWindowHint);

    // Bands and title bar buttons.
    auto* title = solcaro.Control<TFlatTitlebar>("TitleBar");
    QCOMPARE(title->geometry(), QRect(0, 0, 692, 17));
    auto* close = solcaro.Control<TFlatButton>("ButtonClose");
    auto* maximize = solcaro.Control<TFlatButton>("ButtonMaximize");
    auto* minimize = solcaro.Control<TFlatButton>("ButtonMinimize");
    // right() + 1 is the exclusive right edge: close ends 5 px from the form's edge (692 - 5 =
    // 687), and maximize and minimize each end 3 px left of their right-hand neighbour.
    QCOMPARE(close->geometry().right() + 1, 692 - 5);
    QCOMPARE(maximize->geometry().right() + 1, close->x() - 3);
    QCOMPARE(minimize->geometry().right() + 1, maximize->x() - 3);
    QCOMPARE(solcaro.Control<TFlatButton>("BtnScanCD")->size(), QSize(110, 29));
    QCOMPARE(solcaro.Control<TFlatButton>("BtnCdDbInfo")->size(), QSize(110, 29));
    QCOMPARE(solcaro.Control<TFlatButton>("BtnProcessaCD")->size(), QSize(99, 29));
    auto* progressPanel = solcaro.Control<TFlatPanel>("PnlProgress");
    QCOMPARE(progressPanel->height(), 53);
    // The bar leaves 124 px of the panel's width for the rest of the panel.
    QCOMPARE(solcaro.Control<TFlatProgressBar>("ProgressBar")->width(),
             progressPanel->width() - 124);
    QCOMPARE(solcaro.Control<TFlatPanel>("PannelloOpzioni")->height(), 241);
    QCOMPARE(solcaro.Control<TFlatPanel>("PnlToolBar")->height(), 42);
    // Texts are compared with the built-in Italian strings verbatim, since no language file is
    // given.
    QCOMPARE(solcaro.Control<TFlatButton>("BtnScanCD")->Hint(),
             QStringLiteral("Avvia la scansione del CD, per determiarne le tracce"));
    QCOMPARE(solcaro.Control<TLabel>("LblProgress")->Caption(),
             QStringLiteral("Nessuna elaborazione"));
    QCOMPARE(solcaro.Control<TFlatComboBox>("EditBitRate")->currentText(), QStringLiteral("128"));

    // No scheme file: the role table's defaults, on screen.
    QCOMPARE(title->TitlebarColor(), clBtnShadow);
    const QImage image = Shot(form);
    // rgb() compares the colour without the alpha channel, checking what is actually painted, not
    // only the property.
    QCOMPARE(QColor(image.pixel(300, 3)).rgb(), ToQColor(clBtnShadow).rgb());
    auto* tagPanel = solcaro.Control<TFlatPanel>("PannelloTagTitolo");
    QCOMPARE(tagPanel->Color(), clBtnFace);                                 // text box default
    QCOMPARE(solcaro.Control<TFlatCheckBox>("ChkVBR")->Color(), clBtnFace); // Tag 1: face
    // Showing the window calls no handler.
    QCOMPARE(g_closeCalls, 0);
}

// Each key in the scheme file sets one colour role. Title goes to the title bar, TextBox to the
// tag panel, Face to the toolbar panel and ButtonFace to the buttons.
void TestSolcaro::schemeFileColoursTheWindow() {
    m_home->write(QStringLiteral("Dark.clr"), "Face=1\nBorder=2\nButtonFace=3\nButtonFocus=4\n"
                                              "ButtonBorder=5\nScroll=6\nThumb=7\n"
                                              "Title=255\nTextFont=9\nTitleFont=10\n"
                                              "TextBox=11\n");
    TSolcaro solcaro;
    QString error;
    QVERIFY2(solcaro.Load(&error), qPrintable(error));
    solcaro.Start(QFile::encodeName(m_home->file("Dark.clr")).constData(), "", CountClose);
    QCOMPARE(solcaro.Control<TFlatTitlebar>("TitleBar")->TitlebarColor(), TColor(255));
    // The title value 255 is expected to paint as pure red, so the stored TColor reaches the
    // pixels, not just the property.
    QCOMPARE(QColor(Shot(solcaro.Form()).pixel(300, 3)), QColor(255, 0, 0));
    QCOMPARE(solcaro.Control<TFlatPanel>("PannelloTagTitolo")->Color(), TColor(11));
    QCOMPARE(solcaro.Control<TFlatPanel>("PnlToolBar")->Color(), TColor(1));
    QCOMPARE(solcaro.Control<TFlatButton>("BtnScanCD")->Color(), TColor(3));
}

void TestSolcaro::minimizeAndRestoreKeepTheWindow() {
    TSolcaro solcaro;
    QString error;
    QVERIFY2(solcaro.Load(&error), qPrintable(error));
    solcaro.Start(QFile::encodeName(m_missingScheme).constData(), "", CountClose);
    TForm* form = solcaro.Form();
    auto* destination = solcaro.Control<TEdit>("EditDirectory");
    // A value is set before hiding, so Restore can be shown to keep the same window and its state
    // instead of building a new one.
    destination->setText(QStringLiteral("/music/out"));
    {
        auto* format = solcaro.Control<TFlatComboBox>("EditFormato");
        format->setCurrentIndex(format->findText(QStringLiteral("Wav")));
    }
    solcaro.Minimize();
    QVERIFY(!form->isVisible());
    solcaro.Restore();
    QVERIFY(form->isVisible());
    // Same pointer after Restore: the window was hidden, not recreated.
    QCOMPARE(solcaro.Form(), form);
    QCOMPARE(destination->Text(), QStringLiteral("/music/out"));
    QCOMPARE(solcaro.Control<TFlatComboBox>("EditFormato")->currentText(), QStringLiteral("Wav"));
    // Its own minimise button hides it the same way; only the host brings
    // it back.
    solcaro.Control<TFlatButton>("ButtonMinimize")->click();
    // The minimise button hides the window without freeing it; only the exported Restore shows it
    // again.
    QVERIFY(!form->isVisible());
    QCOMPARE(solcaro.Form(), form);
    solcaro.Restore();
    QVERIFY(form->isVisible());
}

void TestSolcaro::closeButtonOnlyCallsTheHandler() {
    TSolcaro solcaro;
    QString error;
    QVERIFY2(solcaro.Load(&error), qPrintable(error));
    solcaro.Start(QFile::encodeName(m_missingScheme).constData(), "", CountClose);
    // The QPointer turns null when the window is deleted, so Shown and the QTRY checks can tell a
    // deleted window from a hidden one.
    QPointer<QWidget> form = solcaro.Form();
    solcaro.Control<TFlatButton>("ButtonClose")->click();
    QCOMPARE(g_closeCalls, 1);
    // Lets any posted close or delete run before checking that the window survived.
    QCoreApplication::processEvents();
    QVERIFY(Shown(form));
    // A close from the window manager becomes a press of the button.
    QVERIFY(!form->close());
    QTRY_COMPARE_WITH_TIMEOUT(g_closeCalls, 2, 5000);
    QVERIFY(Shown(form));
    // Only the host's close removes the window, and the library then reports no window.
    HostClose(solcaro.Form());
    QTRY_VERIFY_WITH_TIMEOUT(!form, 5000);
    QCOMPARE(solcaro.GetMainForm(), nullptr);
}

void TestSolcaro::nullHandlerClosesTheWindow() {
    TSolcaro solcaro;
    QString error;
    QVERIFY2(solcaro.Load(&error), qPrintable(error));
    // With no handler, the library must close the window by itself.
    solcaro.Start(QFile::encodeName(m_missingScheme).constData(), "", nullptr);
    QPointer<QWidget> form = solcaro.Form();
    QVERIFY(Shown(form));
    solcaro.Control<TFlatButton>("ButtonClose")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form, 5000);
    QCOMPARE(solcaro.GetMainForm(), nullptr);
    // CountClose was never passed, so nothing may have counted.
    QCOMPARE(g_closeCalls, 0);
}

void TestSolcaro::positionIsKeptBetweenRuns() {
    // The host's store and the library's own copy share one file.
    ConfigInit("Lorimel");
    // The store must resolve inside the test home, so the settings file read below is the one the
    // library writes.
    QCOMPARE(ConfigFileName(), m_home->path() + "Config/Lorimel.ini");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Inside the screen's area (the window is taller than the test screen,
    // so its top comes back at the area's top).
    const QPoint moved(area.left() + 10, area.top());
    // One run as the host does it: load, start, close through the handler,
    // unload; `whileOpen` runs while the window is on screen.
    auto run = [this](const std::function<void(QWidget*)>& whileOpen) {
        // A QVERIFY failure returns only from the lambda; the test is still marked failed. The
        // TSolcaro here outlives library.Close(), so its destructor skips the window.
        TSolcaro solcaro;
        QString error;
        QVERIFY2(solcaro.Load(&error), qPrintable(error));
        // HostCloseHandler reads this pointer, so it must be bound before Start.
        g_getMainForm = solcaro.GetMainForm;
        solcaro.Start(QFile::encodeName(m_missingScheme).constData(), "", HostCloseHandler);
        QPointer<QWidget> form = static_cast<QWidget*>(solcaro.GetMainForm());
        QVERIFY(Shown(form));
        whileOpen(form);
        // The click reaches HostCloseHandler, which closes the window and schedules its delete;
        // QTRY spins events until it is gone.
        solcaro.Control<TFlatButton>("ButtonClose")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form, 5000);
        // Unloading after each run makes the next run load fresh and read the stored position
        // again.
        solcaro.library.Close();
    };

    // First run: no position is stored yet, so the window is centred in the available area.
    run([&](QWidget* form) {
        // Nothing stored yet: centred.
        QCOMPARE(form->geometry().center(), QRect(area).center());
        // The host writes while the library's store is open.
        ConfigWriteString("General", "Repeat", "1");
        // Moved while the library's store is open; after the run the file must hold both this
        // position and the host's Repeat value.
        form->move(moved);
    });
    const TIniFile ini(ConfigFileName());
    QCOMPARE(ini.ReadString("FormCdRipper", "Left", {}), QString::number(moved.x()));
    QCOMPARE(ini.ReadString("FormCdRipper", "Top", {}), QString::number(moved.y()));
    QCOMPARE(ini.ReadString("General", "Repeat", {}), QString("1"));

    // Between the runs the host writes a setting and the stored size changes:
    // only the position comes back.
    ConfigWriteString("General", "Shuffle", "True");
    // Written straight into the file to show the stored size is ignored on the next start.
    TIniFile(ConfigFileName()).WriteStrings("FormCdRipper", {{"Width", "300"}, {"Height", "200"}});
    run([&](QWidget* form) {
        // The position comes back and the size stays 692x622. Closing then rewrites Width as 692,
        // while both host settings survive.
        QCOMPARE(form->pos(), moved);
        QCOMPARE(form->size(), QSize(692, 622));
    });
    QCOMPARE(ini.ReadString("FormCdRipper", "Left", {}), QString::number(moved.x()));
    QCOMPARE(ini.ReadString("FormCdRipper", "Width", {}), QString("692"));
    QCOMPARE(ini.ReadString("General", "Repeat", {}), QString("1"));
    QCOMPARE(ini.ReadString("General", "Shuffle", {}), QString("True"));
}

void TestSolcaro::languages() {
    // A small test English.lng: one message key and three window keys. It is both a selectable
    // language and the fallback for a missing one.
    m_home->write(QStringLiteral("Langs/English.lng"),
                  "*TTL_ERRORE=Error\n"
                  "FormCdRipper.BtnScanCD.Caption=Scan CD\n"
                  "FormCdRipper.TitleBar.Caption=CD Ripper\n"
                  "FormCdRipper.BtnScanCD.Hint=Scans the disc\n");
    // The shipped file is copied under another name, so the "Shipped" case uses it without
    // touching the test English.lng.
    QFile shipped(QStringLiteral(LORIMEL_SOURCE_DIR "/data/Langs/English.lng"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    m_home->write(QStringLiteral("Langs/Shipped.lng"), shipped.readAll());
    struct Case {
        const char* language;
        bool deleteFallback;
        const char* scanCaption;
        const char* titleCaption;
        int boxes;
    };
    // Each case sets the language, whether to delete the fallback, the expected captions and the
    // expected number of boxes.
    const Case cases[] = {
        // No language: the built-in Italian texts, and no box.
        {"", false, "Analizza CD", "Cd Ripper", 0},
        {"English", false, "Scan CD", "CD Ripper", 0},
        // The shipped English file covers the window.
        {"Shipped", false, "Scan CD", "Cd Ripper", 0},
        // A missing language falls back to English.lng for the messages;
        // the window keeps its texts and the box says so.
        {"Missing", false, "Analizza CD", "Cd Ripper", 1},
        {"Missing", true, "Analizza CD", "Cd Ripper", 2},
    };
    for (const Case& c : cases) {
        // Only the last case deletes English.lng, and the expected box count rises from 1 to 2
        // there.
        if (c.deleteFallback)
            QFile::remove(m_home->file(QStringLiteral("Langs/English.lng")));
        TSolcaro solcaro;
        QString error;
        QVERIFY2(solcaro.Load(&error), qPrintable(error));
        // Created before Start, so boxes Start shows are closed and counted.
        TBoxCloser boxes;
        solcaro.Start(QFile::encodeName(m_missingScheme).constData(), c.language, CountClose);
        QVERIFY(solcaro.GetMainForm());
        QCOMPARE(solcaro.Control<TFlatButton>("BtnScanCD")->Caption(),
                 QString::fromUtf8(c.scanCaption));
        QCOMPARE(solcaro.Control<TFlatTitlebar>("TitleBar")->Caption(),
                 QString::fromUtf8(c.titleCaption));
        // Every recorded box must carry the same fallback message.
        QCOMPARE(boxes.Texts.size(), c.boxes);
        for (const QString& text : boxes.Texts)
            QCOMPARE(text, QStringLiteral("Language file not found.\nUsing default language."));
        if (QString::fromUtf8(c.language) == QStringLiteral("Shipped"))
            QCOMPARE(solcaro.Control<TFlatCheckBox>("ChkVBR")->Caption(),
                     QStringLiteral("Variable Bit Rate (VBR)"));
        // Frees this case's window before the next case loads the library again.
        delete solcaro.Form();
    }
}

void TestSolcaro::shippedEnglishCoversTheWindow() {
    QFile shipped(QStringLiteral(LORIMEL_SOURCE_DIR "/data/Langs/English.lng"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(shipped.readAll()).split(QLatin1Char('\n'));
    TSolcaro solcaro;
    QString error;
    QVERIFY2(solcaro.Load(&error), qPrintable(error));
    solcaro.Start(QFile::encodeName(m_missingScheme).constData(), "", CountClose);
    QStringList missing;
    // Records component.property when the Italian text contains a Latin letter but the shipped
    // file has no value. For example "Analizza CD" needs a line, while "128" or an empty caption
    // does not.
    auto need = [&](const QString& component, const char* property, const QString& italian) {
        const bool hasWords = italian.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
        if (hasWords && LookupProperty(lines, QStringLiteral("FormCdRipper"), component,
                                       QString::fromLatin1(property), QString())
                            .isEmpty())
            missing << component + QLatin1Char('.') + QString::fromLatin1(property);
    };
    // The form's own caption is looked up under the form's name as component.
    need(QStringLiteral("FormCdRipper"), "Caption", solcaro.Form()->Caption());
    for (QObject* c : solcaro.Form()->Components()) {
        // The library's own classes are matched by name. QAbstractButton, QLabel, QComboBox and
        // QLineEdit are Qt's own classes, so qobject_cast works for them.
        const QByteArray type = c->metaObject()->className();
        QString caption;
        if (auto* button = qobject_cast<QAbstractButton*>(c))
            caption = button->text();
        else if (auto* label = qobject_cast<QLabel*>(c))
            caption = label->text();
        else if (type == "TFlatGroupBox")
            caption = static_cast<TFlatGroupBox*>(c)->Caption();
        else if (type == "TFlatTitlebar")
            caption = static_cast<TFlatTitlebar*>(c)->Caption();
        // Components with no caption give an empty text and are exempt in need.
        need(c->objectName(), "Caption", caption);
        // Hints are translated on buttons, check boxes, drop-down lists, the
        // track list and the edits (a progress bar's hint is not).
        auto* widget = qobject_cast<QWidget*>(c);
        // Hints are checked only for these kinds of controls.
        if (widget && (qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) ||
                       qobject_cast<QLineEdit*>(c) || type == "TFlatCheckListBox"))
            need(c->objectName(), "Hint", widget->toolTip());
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    // And every line for the window names one of its components (the
    // player's language test leaves this window to this test).
    QStringList unknown;
    for (const QString& line : lines) {
        if (!line.startsWith(QStringLiteral("FormCdRipper.")))
            continue;
        // The key is the text before '='. For example "FormCdRipper.BtnScanCD.Caption=Scan CD"
        // splits into FormCdRipper, BtnScanCD, Caption.
        const QStringList key = line.left(line.indexOf(QLatin1Char('='))).split(QLatin1Char('.'));
        // Known only with exactly three parts, a component the form has (or the form itself), and
        // a property of Caption, Hint or Items.
        const bool known = key.size() == 3 &&
                           (key.at(1) == QStringLiteral("FormCdRipper") ||
                            solcaro.Form()->FindComponent(key.at(1))) &&
                           QStringList{"Caption", "Hint", "Items"}.contains(key.at(2));
        if (!known)
            unknown << line;
    }
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral(", "))));
}

void TestSolcaro::badSchemeFileEndsTheStart() {
    // A value that is not a number makes reading the scheme fail.
    m_home->write(QStringLiteral("Bad.clr"), "Face=nothing\n");
    TSolcaro solcaro;
    QString error;
    QVERIFY2(solcaro.Load(&error), qPrintable(error));
    // Created before Start so the error box does not block the test.
    TBoxCloser boxes;
    solcaro.Start(QFile::encodeName(m_home->file("Bad.clr")).constData(), "", CountClose);
    // The error is shown, no window is left behind, and the host hears
    // that the ripper is gone.
    QCOMPARE(boxes.Texts.size(), 1);
    // The handler is told once, as if the window had been closed.
    QCOMPARE(g_closeCalls, 1);
    QCOMPARE(solcaro.GetMainForm(), nullptr);
    // The modal start with the same file returns -1, shows a second box and also leaves no window.
    QCOMPARE(solcaro.StartModal(QFile::encodeName(m_home->file("Bad.clr")).constData(), ""), -1);
    QCOMPARE(boxes.Texts.size(), 2);
    QCOMPARE(solcaro.GetMainForm(), nullptr);
}

void TestSolcaro::modalStartReturnsWhenClosed() {
    TSolcaro solcaro;
    QString error;
    QVERIFY2(solcaro.Load(&error), qPrintable(error));
    int ticks = 0;
    QTimer closer;
    closer.setInterval(20);
    // StartModal blocks, so this timer runs inside its loop and presses the close button once the
    // window is visible. It gives up after 500 ticks, about 10 seconds.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (++ticks > 500)
            closer.stop();
        if (solcaro.GetMainForm() && solcaro.Form()->isVisible())
            solcaro.Control<TFlatButton>("ButtonClose")->click();
    });
    closer.start();
    const int result = solcaro.StartModal(QFile::encodeName(m_missingScheme).constData(), "");
    // The modal start returns 2 when closed through its close button.
    QCOMPARE(result, 2);
    // The window is freed after StartModal returns, so this waits for it.
    QTRY_COMPARE_WITH_TIMEOUT(solcaro.GetMainForm(), nullptr, 5000);
}

void TestSolcaro::repeatedCycles() {
    // Load, start, close as the host does, unload: the leak checker of a
    // sanitizer build watches these.
    m_home->write(QStringLiteral("Langs/English.lng"), "FormCdRipper.BtnScanCD.Caption=Scan CD\n");
    for (int i = 0; i < 20; ++i) {
        TSolcaro solcaro;
        QString error;
        QVERIFY2(solcaro.Load(&error), qPrintable(error));
        g_getMainForm = solcaro.GetMainForm;
        // Odd cycles use English and even ones none, so each path runs ten times.
        solcaro.Start(QFile::encodeName(m_missingScheme).constData(), i % 2 ? "English" : "",
                      HostCloseHandler);
        QPointer<QWidget> form = static_cast<QWidget*>(solcaro.GetMainForm());
        QVERIFY(Shown(form));
        solcaro.Minimize();
        solcaro.Restore();
        solcaro.Control<TFlatButton>("ButtonClose")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form, 5000);
        solcaro.library.Close();
    }
    // Exactly one handler call per cycle.
    QCOMPARE(g_closeCalls, 20);
}

void TestSolcaro::startTakesTheDeviceFromTheSettings() {
    ::unsetenv("LORIMEL_CD_DEVICE");
    // An empty result means the image could not be written.
    const QString cue = WriteCdImage(m_home->path() + "disc", "disc", {{75, 75}});
    QVERIFY(!cue.isEmpty());
    ConfigInit("Lorimel");
    // The cue path is stored as the device, and the scan is expected to read it.
    ConfigWriteString(Settings::Ripper, Settings::Device, cue);
    TSolcaro solcaro;
    QString error;
    QVERIFY2(solcaro.Load(&error), qPrintable(error));
    solcaro.Start(QFile::encodeName(m_missingScheme).constData(), "", CountClose);
    // A scan that finds no disc would show its box: closed and counted.
    TBoxCloser boxes;
    solcaro.Control<TFlatButton>("BtnScanCD")->click();
    // No box means the scan found the disc image.
    QCOMPARE(boxes.Texts, QStringList{});
    // The scan filled the track list; the test expects two entries for this image.
    QCOMPARE(solcaro.Control<TFlatCheckListBox>("CheckListTracce")->count(), 2);
}

QTEST_MAIN(TestSolcaro)
#include "test_solcaro.moc"
