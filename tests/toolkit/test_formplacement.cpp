// Window placement: where it is stored, the save and restore round trip
// through the settings file, and windows that must come back on screen.
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "support/configurazione.h"
#include "support/errors.h"
#include "support/inifile.h"
#include "toolkit/formplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>
#include <memory>

namespace {

// A window of the given name with a placement bound to the settings file.
struct TPlacedForm {
    // The struct owns the window, so a TPlacedForm leaving a block destroys it. The placement is
    // created with the form as its parent and is reached only through the raw pointer below.
    std::unique_ptr<TForm> form = std::make_unique<TForm>();
    // This pointer does not own the placement and is only usable while the form lives.
    TFormPlacement* placement;
    // storeState defaults to false. Unless a test asks for it, the window state is neither written
    // nor applied, as maximizedStateWhenAsked checks.
    explicit TPlacedForm(const QString& name, bool storeState = false) {
        form->setObjectName(name);
        placement = form->Create<TFormPlacement>("FormPlacement", form.get());
        placement->setStoreState(storeState);
        // This runs after the object name and StoreState are set, so the binding sees the final
        // name. The tests expect it to give ConfigFileName() and a section taken from that name.
        BindFormPlacement(placement, form.get());
    }
};

// This is the primary screen's geometry minus what the platform reserves. Expected positions are
// measured against it rather than against fixed pixels, so the tests hold on any desktop.
QRect Available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

// Each private slot is a Qt Test function. A slot ending in _data supplies rows, and the slot of
// the same name runs once per row.
class TestFormPlacement : public QObject {
    Q_OBJECT
private slots:
    void sectionOfWindowName_data();
    void sectionOfWindowName();
    void roundTrip();
    void sizeIsKeptWhenOnlyThePositionComesBack_data();
    void sizeIsKeptWhenOnlyThePositionComesBack();
    void maximizedStateWhenAsked();
    void offScreenPositionComesBack_data();
    void offScreenPositionComesBack();
    void clampToArea_data();
    void clampToArea();
    void windowOpensInsideTheScreen_data();
    void windowOpensInsideTheScreen();
    void neverShownWindowSavesNothing();
    void unwritableFileIsReported();
};

// The section is the window name cut at its first underscore. "FormVideo_2" gives "FormVideo",
// "Form_A_B" gives "Form", and "FormRecording_" loses only its trailing underscore. A name without
// an underscore is used whole.
void TestFormPlacement::sectionOfWindowName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("section");
    QTest::newRow("plain") << "FormOpzioni"
                           << "FormOpzioni";
    QTest::newRow("numbered instance") << "FormVideo_2"
                                       << "FormVideo";
    QTest::newRow("first underscore") << "Form_A_B"
                                      << "Form";
    QTest::newRow("trailing underscore") << "FormRecording_"
                                         << "FormRecording";
}

void TestFormPlacement::sectionOfWindowName() {
    QFETCH(QString, name);
    QFETCH(QString, section);
    // Each row gets a fresh home folder, and the expected settings path below is built from it.
    TTestHome home;
    // ConfigInit with the program name fixes ConfigFileName() as Config/<name>.ini below the home,
    // as the third comparison shows.
    ConfigInit("Lorimel");
    TPlacedForm f(name);
    QCOMPARE(f.placement->IniSection(), section);
    QCOMPARE(f.placement->IniFileName(), ConfigFileName());
    QCOMPARE(f.placement->IniFileName(), home.path() + "Config/Lorimel.ini");
    // The placement is expected to store into the INI file, not the registry.
    QVERIFY(!f.placement->UseRegistry());
    QCOMPARE(f.placement->Window(), f.form.get());
}

void TestFormPlacement::roundTrip() {
    TTestHome home;
    ConfigInit("Lorimel");
    // A foreign key written beforehand into the same section must still be there after the save,
    // so saving may rewrite only its own keys.
    ConfigWriteString("FormPlaylist", "Altro", "resta");
    const QRect area = Available();
    // Offsets from the available area's corner keep the rectangle on screen whatever the desktop.
    // Restoring therefore has no reason to move it back in.
    const QRect wanted(area.left() + 40, area.top() + 30, 260, 180);
    {
        // The inner block ends this window before the file is read.
        TPlacedForm first("FormPlaylist");
        // The window is shown before its geometry is set and it is hidden. A never-shown window
        // saves nothing (neverShownWindowSavesNothing), so the show is what lets the hide write
        // the file.
        first.form->show();
        first.form->setGeometry(wanted);
        first.form->hide();
    }
    // The file is read only after the first window is gone, so it holds what that hide wrote.
    const TIniFile ini(ConfigFileName());
    QCOMPARE(ini.ReadString("FormPlaylist", "Left", {}), QString::number(wanted.left()));
    QCOMPARE(ini.ReadString("FormPlaylist", "Width", {}), QString::number(wanted.width()));
    QCOMPARE(ini.ReadString("FormPlaylist", "Altro", {}), QString("resta"));
    // Without StoreState no State key is written at all.
    QVERIFY(ini.ReadString("FormPlaylist", "State", {}).isEmpty());

    // Another instance of the same window shares the placement.
    TPlacedForm second("FormPlaylist_2");
    // The spy counts emissions of restorePlacement. Exactly one is expected across both shows.
    QSignalSpy restored(second.placement, &TFormPlacement::restorePlacement);
    second.form->show();
    // "FormPlaylist_2" maps to the section "FormPlaylist", so this second window picks up the
    // geometry the first one saved.
    QCOMPARE(second.form->geometry(), wanted);
    QCOMPARE(restored.size(), 1);
    // Only the first show restores: a window the user moved stays put.
    const QRect moved = wanted.translated(10, 10);
    second.form->setGeometry(moved);
    second.form->hide();
    // Geometry alone proves nothing here, because the hide has just saved moved. The spy count
    // staying at 1 is what shows that no second restore ran.
    second.form->show();
    QCOMPARE(second.form->geometry(), moved);
    QCOMPARE(restored.size(), 1);
}

// These rows cover two ways the stored size must be ignored: a fixed-size window, and a resizable
// one with positionOnly set. There is no row for a resizable window without positionOnly.
void TestFormPlacement::sizeIsKeptWhenOnlyThePositionComesBack_data() {
    QTest::addColumn<bool>("fixedSize");
    QTest::addColumn<bool>("positionOnly");
    QTest::newRow("fixed size") << true << false;
    QTest::newRow("resizable, position only") << false << true;
}

void TestFormPlacement::sizeIsKeptWhenOnlyThePositionComesBack() {
    QFETCH(bool, fixedSize);
    QFETCH(bool, positionOnly);
    TTestHome home;
    ConfigInit("Lorimel");
    // The stored 600x500 differs from the form's 252x322, so the size check tells which of the two
    // won.
    TIniFile(ConfigFileName())
        .WriteStrings("FormLorimel",
                      {{"Left", "50"}, {"Top", "60"}, {"Width", "600"}, {"Height", "500"}});
    TPlacedForm f("FormLorimel");
    f.placement->setPositionOnly(positionOnly);
    // The size is set before show, because the restore happens when the window is shown.
    if (fixedSize)
        f.form->setFixedSize(252, 322);
    else
        f.form->resize(252, 322);
    f.form->show();
    // In both rows the position still comes from the file.
    QCOMPARE(f.form->geometry().topLeft(), QPoint(50, 60));
    QCOMPARE(f.form->size(), QSize(252, 322));
}

void TestFormPlacement::maximizedStateWhenAsked() {
    TTestHome home;
    ConfigInit("Lorimel");
    {
        TPlacedForm f("FormPlaylist", true);
        f.form->show();
        // The state is set after show, and SaveFormPlacement is called directly rather than
        // through a hide, so the window is still maximized when saved.
        f.form->setWindowState(Qt::WindowMaximized);
        f.placement->SaveFormPlacement();
    }
    // With StoreState on, the state is written as the text "Maximized".
    QCOMPARE(TIniFile(ConfigFileName()).ReadString("FormPlaylist", "State", {}),
             QString("Maximized"));
    TPlacedForm again("FormPlaylist", true);
    again.form->show();
    QVERIFY(again.form->windowState() & Qt::WindowMaximized);

    // Without StoreState the stored state is ignored.
    TPlacedForm positionOnly("FormPlaylist");
    positionOnly.form->show();
    QVERIFY(!(positionOnly.form->windowState() & Qt::WindowMaximized));
}

// The first two rows lie far beyond opposite corners. The third keeps a nearby origin, so only
// part of it may leave the area.
void TestFormPlacement::offScreenPositionComesBack_data() {
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::newRow("far right and below") << 5000 << 4000;
    QTest::newRow("far left and above") << -3000 << -2000;
    QTest::newRow("half off the right edge") << 700 << 100;
}

void TestFormPlacement::offScreenPositionComesBack() {
    QFETCH(int, left);
    QFETCH(int, top);
    TTestHome home;
    ConfigInit("Lorimel");
    TIniFile(ConfigFileName())
        .WriteStrings("FormPlaylist", {{"Left", QString::number(left)},
                                       {"Top", QString::number(top)},
                                       {"Width", "300"},
                                       {"Height", "200"}});
    TPlacedForm f("FormPlaylist");
    f.form->show();
    // The whole rectangle must fit, not just its corner. The failure message prints the geometry
    // actually got.
    QVERIFY2(Available().contains(f.form->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                      .arg(f.form->x())
                                                                      .arg(f.form->y())
                                                                      .arg(f.form->width())
                                                                      .arg(f.form->height())));
    // The window is moved back, not shrunk: the stored 300x200 is kept.
    QCOMPARE(f.form->size(), QSize(300, 200));
}

// The rows are worked against an 800x600 area at the origin. At 750 with width 100 the rectangle
// passes the right edge by 50, so left becomes 700. A top of -40 becomes 0. A 1000x700 rectangle
// at -50,-50 is cut to the area itself, 0,0 800x600.
void TestFormPlacement::clampToArea_data() {
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("inside stays") << QRect(10, 20, 100, 50) << QRect(10, 20, 100, 50);
    QTest::newRow("right edge") << QRect(750, 20, 100, 50) << QRect(700, 20, 100, 50);
    QTest::newRow("above") << QRect(10, -40, 100, 50) << QRect(10, 0, 100, 50);
    QTest::newRow("larger than the area") << QRect(-50, -50, 1000, 700) << QRect(0, 0, 800, 600);
}

void TestFormPlacement::clampToArea() {
    QFETCH(QRect, rect);
    QFETCH(QRect, expected);
    // ClampToArea is static and takes only the two rectangles, so it runs with no window and no
    // configuration.
    QCOMPARE(TFormPlacement::ClampToArea(rect, QRect(0, 0, 800, 600)), expected);
}

// How a window opening at a place must come out.
enum class TFit { Unchanged, MovedDown, FillsScreen };

// The rows cross stored against design placement with positionOnly on or off, three shapes each,
// for twelve rows. The rectangles are relative to the available area and are made absolute in the
// test.
void TestFormPlacement::windowOpensInsideTheScreen_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("positionOnly");
    QTest::addColumn<QRect>("rect"); // relative to the available area
    QTest::addColumn<int>("fit");
    const QRect inside(40, 30, 300, 200);
    // The row names this one as bigger than the screen and expects it to fill the area.
    const QRect huge(-292, -322, 1384, 1244);
    // A top of -60 puts this rectangle above the area's top edge.
    const QRect above(40, -60, 300, 200);
    for (const bool stored : {false, true}) {
        for (const bool positionOnly : {false, true}) {
            // This yields row names such as "stored, position only: above the top".
            const QByteArray how =
                QByteArray(stored ? "stored" : "design") + (positionOnly ? ", position only" : "");
            QTest::newRow(how + ": inside stays")
                << stored << positionOnly << inside << int(TFit::Unchanged);
            QTest::newRow(how + ": bigger than the screen")
                << stored << positionOnly << huge << int(TFit::FillsScreen);
            QTest::newRow(how + ": above the top")
                << stored << positionOnly << above << int(TFit::MovedDown);
        }
    }
}

void TestFormPlacement::windowOpensInsideTheScreen() {
    QFETCH(bool, stored);
    QFETCH(bool, positionOnly);
    QFETCH(QRect, rect);
    QFETCH(int, fit);
    TTestHome home;
    ConfigInit("Lorimel");
    const QRect area = Available();
    // The row's rectangle is shifted by the area's corner, so from is absolute on the primary
    // screen.
    const QRect from = rect.translated(area.topLeft());
    // For stored rows the file holds the same rectangle that is set below as the design geometry.
    // The expected outcome is therefore the same whichever source is used.
    if (stored) {
        TIniFile(ConfigFileName())
            .WriteStrings("FormCdRipper", {{"Left", QString::number(from.left())},
                                           {"Top", QString::number(from.top())},
                                           {"Width", QString::number(from.width())},
                                           {"Height", QString::number(from.height())}});
    }
    TPlacedForm f("FormCdRipper");
    f.placement->setPositionOnly(positionOnly);
    // The window's own size and place, as its design gives them.
    f.form->setGeometry(from);
    f.form->show();
    // frameGeometry includes the window decoration, so containment checks that the title bar is on
    // screen too. Unchanged compares the client geometry instead.
    const QRect frame = f.form->frameGeometry();
    const QRect client = f.form->geometry();
    QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                  .arg(frame.x())
                                                  .arg(frame.y())
                                                  .arg(frame.width())
                                                  .arg(frame.height())));
    // The fit travels through an int column, so it is cast back to TFit here.
    switch (TFit(fit)) {
    case TFit::Unchanged:
        QCOMPARE(client, from);
        break;
    // MovedDown expects only a vertical shift: the frame's top meets the area's top while the
    // client's left and size stay as asked.
    case TFit::MovedDown:
        QCOMPARE(frame.top(), area.top());
        QCOMPARE(client.left(), from.left());
        QCOMPARE(client.size(), from.size());
        break;
    // FillsScreen expects the frame, decoration included, to equal the available area exactly.
    case TFit::FillsScreen:
        QCOMPARE(frame, area);
        break;
    }
}

void TestFormPlacement::neverShownWindowSavesNothing() {
    TTestHome home;
    ConfigInit("Lorimel");
    {
        TPlacedForm f("FormRecording");
        // Closing a window that was never shown must leave no section in the file.
        f.form->close();
    }
    QVERIFY(!TIniFile(ConfigFileName()).SectionExists("FormRecording"));

    // Without a file and section nothing is read or written at all.
    TForm form;
    form.setObjectName("FormLibera");
    // BindFormPlacement is not called here, so the placement has no file name or section.
    auto* placement = form.Create<TFormPlacement>("FormPlacement", &form);
    QVERIFY(!placement->IsBound());
    form.show();
    form.hide();
    placement->SaveFormPlacement();
    // Not even the settings file gets created.
    QVERIFY(!QFileInfo::exists(ConfigFileName()));
}

void TestFormPlacement::unwritableFileIsReported() {
    TTestHome home;
    // A file where the folder should be: no process, whatever its rights,
    // can create the settings file below it.
    home.write("blocker", "x");
    TForm form;
    form.setObjectName("FormOpzioni");
    auto* placement = form.Create<TFormPlacement>("FormPlacement", &form);
    // The file and section are set by hand, without ConfigInit.
    placement->setIniFileName(home.path() + "blocker/Lorimel.ini");
    placement->setIniSection("FormOpzioni");
    // A direct call lets EWriteError reach the caller.
    QVERIFY_THROWS_EXCEPTION(EWriteError, placement->SaveFormPlacement());

    // Saving on hide reports the error instead of ending the program.
    TRecordingDialogsScope dialogs;
    form.show();
    form.hide();
    QCOMPARE(dialogs->Exceptions().size(), 1);
    QVERIFY(dialogs->Exceptions().at(0).startsWith("Unable to write to "));
    // Closing hides the window too: still one save, one message.
    form.show();
    form.close();
    QCOMPARE(dialogs->Exceptions().size(), 2);
    // Shown again and hidden, it saves again.
    form.show();
    form.hide();
    QCOMPARE(dialogs->Exceptions().size(), 3);
}

QTEST_MAIN(TestFormPlacement)
#include "test_formplacement.moc"
