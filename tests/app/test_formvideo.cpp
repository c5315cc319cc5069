// The video window and the full-screen command panel: the window follows
// the kind of track that starts (and takes the main window's place when
// asked), sizes itself to the picture, keeps its size under "NormPos";
// full screen with its ESC key and the command panel at the bottom edge.
// The real engine plays clips the tests write, without sound or picture.
#include "app/formcommandpanel.h"
#include "app/formlorimel.h"
#include "app/formvideo.h"
#include "platform/hotkeys.h"
#include "common/appfakes.h"
#include "common/mediagen.h"
#include "common/testhome.h"
#include "support/configurazione.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Counts the ESC presses that reach it.
class TKeyTarget : public QWidget {
public:
    // Stays 0 while full screen takes ESC for itself, and rises by one only when ESC gets through
    // to this window.
    int escapes = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape)
            ++escapes;
        // Handing the event on after counting keeps the base class's own key handling.
        QWidget::keyPressEvent(e);
    }
};

// Stands for what an engine may draw with inside the display: it keeps
// every mouse event for itself.
class TMouseTaker : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Accepting each press, release and double-click keeps them from passing on to the display
    // underneath, so the double-click test shows that full screen is reached even when the display
    // never gets the mouse.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
};

} // namespace

// Drives a real main window with a real engine: the data-driven rows check the size, NormPos and
// command-panel arithmetic on their own, and the other slots check what the video window does
// while clips play.
class TestFormVideo : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every test, so the clips and the engine options are shared by all slots,
    // while init and cleanup give each test its own home.
    void initTestCase();
    void init();
    void cleanup();

    void sizeForPicture_data();
    void sizeForPicture();
    void normPos_data();
    void normPos();
    void commandPanelPlacement_data();
    void commandPanelPlacement();

    void windowFollowsTrackKind_data();
    void windowFollowsTrackKind();
    void closeButtonStopsAndBringsMainBack();
    void sizeButtonFitsDisplayToPicture();
    void storedSizeComesBack();
    void fullScreenAndEscape();
    void fullScreenNeedsPicture();
    void doubleClickOnDisplay_data();
    void doubleClickOnDisplay();
    void commandPanelAtBottomEdge();
    void closingMainClosesVideo();

private:
    // A main window whose engine exists, shown, playing `entries` from 0.
    std::unique_ptr<TFormLorimel> PlayingForm(const QStringList& entries, bool hideOnVideo);

    // Made fresh in init and dropped in cleanup, so settings such as NormPos written by one test
    // do not reach the next.
    std::unique_ptr<TTestHome> m_home;
    QTemporaryDir m_media;
    QString m_avi; // 64 x 48, 2 s
    QString m_mp3; // 2 s
};

void TestFormVideo::initTestCase() {
    // Set in initTestCase, before any engine is created by PlayingForm.
    qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null");
    QVERIFY(m_media.isValid());
    m_avi = m_media.filePath(QStringLiteral("clip.avi"));
    m_mp3 = m_media.filePath(QStringLiteral("tone.mp3"));
    QVERIFY(WriteTestAvi(m_avi, 64, 48, 20, 10));
    QVERIFY(WriteSineMp3(m_mp3, 2.0, 32));
}

void TestFormVideo::init() {
    m_home = std::make_unique<TTestHome>();
    SetCurrentLanguage(QString());
}

void TestFormVideo::cleanup() {
    // Dropping the home after each test lets the next one start from an empty configuration.
    m_home.reset();
}

std::unique_ptr<TFormLorimel> TestFormVideo::PlayingForm(const QStringList& entries,
                                                         bool hideOnVideo) {
    // The main window gets an empty file list and a fake volume at 50, so nothing plays until the
    // playlist is filled below.
    auto form = std::make_unique<TFormLorimel>(QStringList{}, std::make_unique<TFakeVolume>(50));
    form->CreateEngine(QStringLiteral("Default"));
    form->EngineCreated = true;
    // Shown before playback starts, so a hide on video can be seen as the main window going from
    // visible to hidden.
    form->show();
    // Set before PlayFromCurrent, because the window is chosen when the track starts.
    form->Controller.HideOnVideo = hideOnVideo;
    form->Controller.Playlist.Entries = entries;
    form->Controller.Playlist.CurrentIndex = 0;
    form->Controller.PlayFromCurrent();
    return form;
}

void TestFormVideo::sizeForPicture_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("window");
    // picture + border 3 + 7 across; + title 17 and button bar 31 down
    QTest::newRow("small") << QSize(64, 48) << QSize(74, 106);
    // Down the frame counts too: 576 + 10 + 17 + 31 = 634, and 48 + 58 = 106 for the small row.
    QTest::newRow("dvd") << QSize(720, 576) << QSize(730, 634);
    // An empty picture leaves only the frame: 10 across and 58 down.
    QTest::newRow("empty") << QSize(0, 0) << QSize(10, 58);
}

void TestFormVideo::sizeForPicture() {
    QFETCH(QSize, picture);
    QFETCH(QSize, window);
    QCOMPARE(VideoWindowSizeFor(picture, TFormVideo::BorderWidth, TFormVideo::TitleBarHeight,
                                TFormVideo::ButtonBarHeight),
             window);
}

void TestFormVideo::normPos_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("expected");
    const QRect current(10, 20, 300, 200); // right 310, bottom 220
    QTest::newRow("empty keeps all") << QString() << current;
    // Fields are left, top, right and bottom, and width is right minus left: 500 - 100 = 400, 350
    // - 50 = 300.
    QTest::newRow("all numbers") << "100,50,500,350" << QRect(100, 50, 400, 300);
    QTest::newRow("blanks around") << " 100 , 50 ,500, 350" << QRect(100, 50, 400, 300);
    // Each unreadable field falls back alone to the current edge: left 10 with right 500 gives
    // width 490.
    QTest::newRow("bad left") << "x,50,500,350" << QRect(10, 50, 490, 300);
    QTest::newRow("bad bottom") << "100,50,500,?" << QRect(100, 50, 400, 170);
    // Missing fields act like unreadable ones: right 310 and bottom 220 give 210 by 170.
    QTest::newRow("too few") << "100,50" << QRect(100, 50, 210, 170);
    QTest::newRow("no numbers") << "a,b,c,d" << current;
}

void TestFormVideo::normPos() {
    QFETCH(QString, text);
    QFETCH(QRect, expected);
    QCOMPARE(GeometryFromNormPos(text, QRect(10, 20, 300, 200)), expected);
    // Rows with text also check the way back: the expected rectangle, written out by NormPosText
    // and read against an empty rectangle, must come back unchanged.
    if (!text.isEmpty())
        QCOMPARE(GeometryFromNormPos(NormPosText(expected), QRect()), expected);
}

void TestFormVideo::commandPanelPlacement_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<int>("cursorY");
    QTest::addColumn<bool>("onStrip");
    const QSize panel(TFormCommandPanel::PanelWidth, TFormCommandPanel::PanelHeight);
    Q_UNUSED(panel);
    // (1024 - 347) / 2 = 338 (cut), 768 - 27 = 741
    QTest::newRow("bottom row") << QRect(0, 0, 1024, 768) << QPoint(338, 741) << 767 << true;
    // The strip begins one row below the panel's top: y 741 is out and 742 is in.
    QTest::newRow("strip top is out") << QRect(0, 0, 1024, 768) << QPoint(338, 741) << 741 << false;
    QTest::newRow("first row in") << QRect(0, 0, 1024, 768) << QPoint(338, 741) << 742 << true;
    QTest::newRow("middle") << QRect(0, 0, 1024, 768) << QPoint(338, 741) << 400 << false;
    // A 768-high screen ends at row 767, so 768 is off the screen.
    QTest::newRow("below screen") << QRect(0, 0, 1024, 768) << QPoint(338, 741) << 768 << false;
    // (800 - 347) / 2 = 226.5 is cut to 226 and added to the screen's left 1024; 600 - 27 = 573.
    QTest::newRow("second screen")
        << QRect(1024, 0, 800, 600) << QPoint(1024 + 226, 573) << 590 << true;
    // A panel wider than the screen: the negative half is cut toward zero.
    QTest::newRow("narrow screen") << QRect(0, 0, 300, 200) << QPoint(-23, 173) << 199 << true;
}

void TestFormVideo::commandPanelPlacement() {
    QFETCH(QRect, screen);
    QFETCH(QPoint, position);
    QFETCH(int, cursorY);
    QFETCH(bool, onStrip);
    const QSize panel(TFormCommandPanel::PanelWidth, TFormCommandPanel::PanelHeight);
    QCOMPARE(CommandPanelPosition(screen, panel), position);
    // The cursor sits 5 pixels in from the screen's left, and cursorY is counted from the screen's
    // top, so every row tests the same offsets on any screen.
    QCOMPARE(CursorOnCommandPanelStrip(QPoint(screen.left() + 5, screen.top() + cursorY), screen,
                                       panel.height()),
             onStrip);
}

void TestFormVideo::windowFollowsTrackKind_data() {
    QTest::addColumn<bool>("hideOnVideo");
    QTest::newRow("main stays") << false;
    QTest::newRow("main steps aside") << true;
}

void TestFormVideo::windowFollowsTrackKind() {
    QFETCH(bool, hideOnVideo);
    auto form = PlayingForm({m_avi, m_mp3}, hideOnVideo);
    QVERIFY(form->FormVideo->isVisible());
    // The main window is hidden only when HideOnVideo asks for it.
    QCOMPARE(form->isVisible(), !hideOnVideo);
    QCOMPARE(form->Controller.Engine()->GetFileName(), m_avi);

    // The position bar of the video window follows the main one.
    form->SetPositionBars(37);
    QCOMPARE(form->FormVideo->Posizione->Position(), 37);

    // Moving to the audio track hides the video window and brings the main window back, even when
    // it had stepped aside.
    form->Controller.NextClick();
    QCOMPARE(form->Controller.Engine()->GetFileName(), m_mp3);
    QVERIFY(!form->FormVideo->isVisible());
    QVERIFY(form->isVisible());
    // Waits until the tone really plays before the bars are set again.
    QVERIFY(WaitFor([&] { return form->Controller.EnginePlaying(); }));

    // Hidden, the video window's bar is left alone.
    form->SetPositionBars(12);
    QCOMPARE(form->FormVideo->Posizione->Position(), 37);
}

void TestFormVideo::closeButtonStopsAndBringsMainBack() {
    auto form = PlayingForm({m_avi}, true);
    QVERIFY(form->FormVideo->isVisible());
    QVERIFY(!form->isVisible());
    form->FormVideo->BtnClose->click();
    QVERIFY(!form->FormVideo->isVisible());
    QVERIFY(form->isVisible());
    // Close does more than hide the window: the engine is no longer active afterwards.
    QVERIFY(!form->Controller.EngineActive());
    // Only hidden: it opens again for the next video.
    form->Controller.PlayFromCurrent();
    QVERIFY(form->FormVideo->isVisible());
}

void TestFormVideo::sizeButtonFitsDisplayToPicture() {
    auto form = PlayingForm({m_avi}, false);
    TFormVideo& video = *form->FormVideo;
    // The button needs the picture size, and the engine reports it only after the clip opens.
    QVERIFY(WaitFor([&] { return form->Controller.Engine()->GetVideoWidth() > 0; }));
    // Starting bigger than the picture makes the click shrink the window.
    video.resize(400, 300);
    video.BtnVideoSize->click();
    QCOMPARE(video.Panel->size(), QSize(64, 48));
    // The same 74 by 106 as the small row of sizeForPicture.
    QCOMPARE(video.size(), QSize(74, 106));
}

void TestFormVideo::storedSizeComesBack() {
    {
        auto form = PlayingForm({m_avi}, false);
        // When the form goes out of scope, the settings hold this geometry as edges: 40 + 333 =
        // 373 and 30 + 222 = 252.
        form->FormVideo->setGeometry(40, 30, 333, 222);
        form->FormVideo->close();
    }
    QCOMPARE(ConfigReadString(QStringLiteral("FormVideo"), QStringLiteral("NormPos"), QString()),
             QStringLiteral("40,30,373,252"));
    // Bottom 360 minus top 60 gives the height of 300 checked below.
    ConfigWriteString(QStringLiteral("FormVideo"), QStringLiteral("NormPos"),
                      QStringLiteral("50,60,x,360"));
    auto form = PlayingForm({m_avi}, false);
    QVERIFY(form->FormVideo->isVisible());
    // The unreadable right edge keeps the current right edge.
    QCOMPARE(form->FormVideo->height(), 300);
    QCOMPARE(form->FormVideo->geometry().top(), 60);
}

void TestFormVideo::fullScreenAndEscape() {
    auto form = PlayingForm({m_avi}, false);
    TKeyTarget other;
    other.show();

    form->ToggleFullScreen();
    QVERIFY(form->Controller.FullScreen);
    QVERIFY(form->FullScreenTimer->isActive());
    QVERIFY(form->FormVideo->isFullScreen());
    QVERIFY(form->EscapeHotKey && form->EscapeHotKey->Enabled());
    // The hotkey exists and is enabled only while full screen is on.
    QCOMPARE(form->EscapeHotKey->objectName(), QStringLiteral("HK_ESC"));

    // ESC in any window ends full screen, and is taken by it.
    QTest::keyClick(&other, Qt::Key_Escape);
    QCOMPARE(other.escapes, 0);
    QVERIFY(!form->Controller.FullScreen);
    QVERIFY(!form->FullScreenTimer->isActive());
    QVERIFY(!form->FormVideo->isFullScreen());
    QVERIFY(form->FormVideo->isVisible());

    // Outside full screen ESC does nothing and reaches the window it is for.
    QTest::keyClick(&other, Qt::Key_Escape);
    QCOMPARE(other.escapes, 1);
    QVERIFY(!form->Controller.FullScreen);

    // The full-screen button goes both ways; closing the window ends it too.
    form->FormVideo->BtnFullScreen->click();
    QVERIFY(form->Controller.FullScreen);
    form->FormVideo->BtnFullScreen->click();
    QVERIFY(!form->Controller.FullScreen);
    form->ToggleFullScreen();
    form->FormVideo->close();
    QVERIFY(!form->Controller.FullScreen);
    QVERIFY(!form->FullScreenTimer->isActive());
    // After the window closes, ESC gets through again, so the hotkey is no longer taking it.
    QTest::keyClick(&other, Qt::Key_Escape);
    QCOMPARE(other.escapes, 2);
}

void TestFormVideo::fullScreenNeedsPicture() {
    // A clip with sound only never shows the video window, so there is nothing to put in full
    // screen.
    auto form = PlayingForm({m_mp3}, false);
    form->ToggleFullScreen();
    QVERIFY(!form->Controller.FullScreen);
    QVERIFY(!form->FullScreenTimer->isActive());
    QVERIFY(!form->FormVideo->isVisible());
}

void TestFormVideo::doubleClickOnDisplay_data() {
    QTest::addColumn<bool>("engineWidget");
    QTest::newRow("bare display") << false;
    QTest::newRow("an engine's widget taking the mouse") << true;
}

void TestFormVideo::doubleClickOnDisplay() {
    QFETCH(bool, engineWidget);
    auto form = PlayingForm({m_avi}, false);
    TFormVideo* video = form->FormVideo.get();
    QVERIFY(video->isVisible());
    QWidget* target = video->Panel;
    if (engineWidget) {
        // Parented to the display, so it is deleted with the window and covers all of it.
        auto* taker = new TMouseTaker(video->Panel);
        taker->setGeometry(video->Panel->rect());
        taker->show();
        target = taker;
    }

    // A single left click and a right double-click must leave full screen alone; only the left
    // double-clicks below toggle it.
    QTest::mouseClick(target, Qt::LeftButton);
    QTest::mouseDClick(target, Qt::RightButton);
    QVERIFY(!form->Controller.FullScreen);
    QTest::mouseDClick(target, Qt::LeftButton);
    QVERIFY(form->Controller.FullScreen);
    QVERIFY(video->isFullScreen());
    QTest::mouseDClick(target, Qt::LeftButton);
    QVERIFY(!form->Controller.FullScreen);
    QVERIFY(!video->isFullScreen());
}

void TestFormVideo::commandPanelAtBottomEdge() {
    auto form = PlayingForm({m_avi}, false);
    form->ToggleFullScreen();
    TFormCommandPanel& panel = *form->FormCommandPanel;
    QVERIFY(panel.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(panel.size(), QSize(347, 27));
    const QRect screen = form->FormVideo->screen()->geometry();

    // The tick is given the cursor position directly; screen.bottom() is the last row and lies
    // inside the strip.
    form->FullScreenTimerTick(QPoint(screen.center().x(), screen.bottom()));
    QVERIFY(panel.isVisible());
    QCOMPARE(panel.pos(), CommandPanelPosition(screen, panel.size()));
    // Moving away from the strip hides the panel on the next tick.
    form->FullScreenTimerTick(screen.center());
    QVERIFY(!panel.isVisible());

    // Its full-screen button ends full screen and closes it.
    form->FullScreenTimerTick(QPoint(screen.center().x(), screen.bottom()));
    QVERIFY(panel.isVisible());
    panel.BtnFullScreen->click();
    QVERIFY(!panel.isVisible());
    QVERIFY(!form->Controller.FullScreen);

    // Its pause button pauses the engine.
    form->ToggleFullScreen();
    // Waiting for playback makes sure the pause button has something to pause.
    QVERIFY(WaitFor([&] { return form->Controller.EnginePlaying(); }));
    form->FullScreenTimerTick(QPoint(screen.center().x(), screen.bottom()));
    panel.BtnPause->click();
    QVERIFY(!panel.isVisible());
    QVERIFY(form->Controller.Paused);
    QCOMPARE(form->Controller.Engine()->GetMode(), TMPMode::Paused);
}

void TestFormVideo::closingMainClosesVideo() {
    auto form = PlayingForm({m_avi}, true);
    form->ToggleFullScreen();
    QVERIFY(form->FormVideo->isVisible());
    // The main window was already hidden for the video, and closing it still closes the video
    // window and ends full screen.
    form->close();
    QVERIFY(!form->FormVideo->isVisible());
    QVERIFY(!form->Controller.FullScreen);
    QVERIFY(!form->isVisible());
}

// Creates the application object the widgets need and runs every private slot in turn.
QTEST_MAIN(TestFormVideo)
#include "test_formvideo.moc"
