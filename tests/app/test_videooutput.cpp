// The picture of a video appears inside the video window's display, drawn
// by the real engine with the real video output, and no other window ever
// appears: under an X server (Xvfb) and under a Wayland compositor
// (weston, headless), both with Mesa's software OpenGL. The same program
// runs on both; the tests/app CMake file starts it under each. Sound alone
// loads no OpenGL driver: the first test looks at this process's mappings
// before and after its first video.
#include "app/formlorimel.h"
#include "app/formvideo.h"
#include "common/appfakes.h"
#include "common/mediagen.h"
#include "common/testhome.h"
#include "playback/mmcplayer.h"
#include "playback/videoview.h"
#include "toolkit/flatwidgets.h"

#include <QFile>
#include <QOpenGLWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <initializer_list>

namespace {

struct TBar {
    const char* name;
    QRgb colour;
};
// The upper bars of the SMPTE test picture, left to right (75 % colours).
constexpr std::array<TBar, 7> kBars = {{
    {"grey", qRgb(191, 191, 191)},
    {"yellow", qRgb(191, 191, 0)},
    {"cyan", qRgb(0, 191, 191)},
    {"green", qRgb(0, 191, 0)},
    {"magenta", qRgb(191, 0, 191)},
    {"red", qRgb(191, 0, 0)},
    {"blue", qRgb(0, 0, 191)},
}};
constexpr int kTolerance = 40;

bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= kTolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= kTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= kTolerance;
}

// Where a 4:3 picture lies in a frame, letterboxed as the engine shows it.
QRect PictureIn(QSize frame) {
    QSize picture(4, 3);
    picture.scale(frame, Qt::KeepAspectRatio);
    return {QPoint((frame.width() - picture.width()) / 2, (frame.height() - picture.height()) / 2),
            picture};
}

// The bars not found across the upper part of the picture; empty when the
// frame shows the whole test picture the right way up.
QStringList MissingBars(const QImage& frame) {
    QStringList missing;
    if (frame.isNull() || frame.width() < 20 || frame.height() < 20)
        return {QStringLiteral("(no frame)")};
    const QRect picture = PictureIn(frame.size());
    const int y = picture.top() + picture.height() / 4;
    for (std::size_t i = 0; i < kBars.size(); ++i) {
        const int x = picture.left() + int((2 * i + 1) * picture.width() / (2 * kBars.size()));
        const QRgb found = frame.pixel(x, y);
        if (!Near(found, kBars[i].colour))
            missing << QStringLiteral("%1 (found %2 at %3,%4)")
                           .arg(QLatin1String(kBars[i].name), QColor(found).name())
                           .arg(x)
                           .arg(y);
    }
    return missing;
}

// The OpenGL drivers and the libraries that only they load, as mapped
// into this process. The dispatch libraries that Qt's GUI library and
// libmpv link (libEGL.so.1, libGLX.so.0, libOpenGL.so.0, libGL.so.1) hold
// no driver and load none by themselves; they are left out.
QStringList OpenGLDriversMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(cannot read /proc/self/maps)")};
    static const std::initializer_list<const char*> kDrivers = {
        "libGLX_", "libEGL_", "_dri.so", "libgallium", "libglapi", "libGLESv"};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QByteArray file = line.mid(line.lastIndexOf('/') + 1);
        for (const char* driver : kDrivers)
            if (line.contains('/') && file.contains(driver) &&
                !found.contains(QString::fromLocal8Bit(file)))
                found << QString::fromLocal8Bit(file);
    }
    return found;
}

} // namespace

class TestVideoOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // First: nothing before it may have shown a video in this process.
    void openGLOnlyOnceAVideoPlays();
    void everyContainerDrawn_data();
    void everyContainerDrawn();
    void pictureInsideTheVideoWindow_data();
    void pictureInsideTheVideoWindow();
    void fullScreenShowsThePicture();
    void doubleClickSwitchesFullScreen_data();
    void doubleClickSwitchesFullScreen();
    void replayAfterTheEnd();
    void newEngineKeepsThePicture();

private:
    std::unique_ptr<TFormLorimel> PlayingForm(const QString& file = {});
    void VerifyBarsShown(TFormLorimel& form);
    static QOpenGLWidget* Surface(TFormLorimel& form);
    void VerifyOnlyOurWindows(TFormLorimel& form);

    QTemporaryDir m_media;
    QString m_bars;  // 160 x 120, 1 s of SMPTE bars
    QString m_mp4;   // the same bars in H.264, with sound
    QString m_mkv;   // the same bars in H.264
    QString m_mp3;   // 1 s of sound
    QString m_cover; // 1 s of sound with a cover picture
    std::unique_ptr<TTestHome> m_home;
};

void TestVideoOutput::initTestCase() {
    // No sound device is needed; the picture is drawn for real.
    qputenv("LORIMEL_MPV_OPTIONS", "ao=null");
    QVERIFY(m_media.isValid());
    m_bars = m_media.filePath(QStringLiteral("bars.avi"));
    QVERIFY(WriteMpeg4BarsAvi(m_bars, 1));
    m_mp4 = m_media.filePath(QStringLiteral("bars.mp4"));
    m_mkv = m_media.filePath(QStringLiteral("bars.mkv"));
    m_mp3 = m_media.filePath(QStringLiteral("tone.mp3"));
    m_cover = m_media.filePath(QStringLiteral("cover.mp3"));
    QVERIFY(WriteH264Bars(m_mp4, 160, 120, true));
    QVERIFY(WriteH264Bars(m_mkv, 160, 120));
    QVERIFY(WriteSineMp3(m_mp3, 1.0));
    QVERIFY(WriteMp3WithCover(m_cover));
    qInfo("platform: %s", qPrintable(QGuiApplication::platformName()));
}

void TestVideoOutput::init() {
    m_home = std::make_unique<TTestHome>();
}

void TestVideoOutput::cleanup() {
    m_home.reset();
    qputenv("LORIMEL_MPV_OPTIONS", "ao=null");
}

std::unique_ptr<TFormLorimel> TestVideoOutput::PlayingForm(const QString& file) {
    auto form = std::make_unique<TFormLorimel>(QStringList{}, std::make_unique<TFakeVolume>(50));
    form->CreateEngine(QStringLiteral("Default"));
    form->EngineCreated = true;
    form->show();
    form->Controller.RepeatMode = false;
    form->Controller.Playlist.Entries = {file.isEmpty() ? m_bars : file};
    form->Controller.Playlist.CurrentIndex = 0;
    form->Controller.PlayFromCurrent();
    return form;
}

QOpenGLWidget* TestVideoOutput::Surface(TFormLorimel& form) {
    return form.FormVideo->Panel->findChild<QOpenGLWidget*>();
}

void TestVideoOutput::VerifyOnlyOurWindows(TFormLorimel& form) {
    const QList<QWidget*> ours = {&form, form.FormVideo.get()};
    for (QWidget* window : QApplication::topLevelWidgets())
        QVERIFY2(!window->isVisible() || ours.contains(window),
                 qPrintable(window->metaObject()->className() + QStringLiteral(" ") +
                            window->windowTitle()));
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible())
            continue;
        bool found = false;
        for (QWidget* widget : ours)
            found = found || widget->windowHandle() == window;
        QVERIFY2(found, qPrintable(window->title()));
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // The X server knows every window of every client: none is libmpv's.
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    QVERIFY(tree.waitForFinished(10000));
    const QString windows = QString::fromLocal8Bit(tree.readAllStandardOutput());
    QVERIFY(windows.contains(QLatin1String("\"Video\"")));
    QVERIFY2(!windows.contains(QLatin1String("mpv"), Qt::CaseInsensitive), qPrintable(windows));
}

void TestVideoOutput::VerifyBarsShown(TFormLorimel& form) {
    // A video that follows a lined-up sound gets its window once the
    // engine reports what it loaded, a moment after the file name changes.
    QVERIFY(WaitFor([&] { return form.FormVideo->isVisible(); }));
    QVERIFY(QTest::qWaitForWindowExposed(form.FormVideo.get(), kWaitMs));
    QOpenGLWidget* surface = Surface(form);
    QVERIFY2(surface, "the display holds no OpenGL surface");
    QVERIFY(surface->isVisible());
    QStringList missing;
    QVERIFY2(WaitFor([&] {
                 missing = MissingBars(surface->grabFramebuffer());
                 return missing.isEmpty();
             }),
             qPrintable(missing.join(QStringLiteral(", "))));
}

void TestVideoOutput::openGLOnlyOnceAVideoPlays() {
    // Qt's Wayland platform sets up EGL for every window of its own: only
    // under X11 is OpenGL the video's alone.
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (x11)
        QVERIFY2(OpenGLDriversMapped().isEmpty(), qPrintable(OpenGLDriversMapped().join(' ')));
    // Sound, with and without a cover picture: no video window, no
    // surface, no OpenGL.
    auto form = PlayingForm(m_cover);
    TBasePlayer* engine = form->Controller.Engine();
    QVERIFY(engine);
    QVERIFY(WaitFor([&] { return engine->GetMode() == TMPMode::Stopped; }));
    QVERIFY(!form->FormVideo->isVisible());
    form->Controller.Playlist.Entries = {m_mp3, m_mp4};
    form->Controller.Playlist.CurrentIndex = 0;
    form->Controller.PlayFromCurrent();
    QCOMPARE(engine->GetFileName(), m_mp3);
    QCOMPARE(engine->GetMode(), TMPMode::Playing);
    QVERIFY(!form->FormVideo->isVisible());
    QVERIFY(!Surface(*form));
    if (x11)
        QVERIFY2(OpenGLDriversMapped().isEmpty(), qPrintable(OpenGLDriversMapped().join(' ')));

    // The video that follows is drawn in the video window.
    QVERIFY(WaitFor([&] { return engine->GetFileName() == m_mp4; }));
    VerifyBarsShown(*form);
    VerifyOnlyOurWindows(*form);
}

void TestVideoOutput::everyContainerDrawn_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("avi") << m_bars;
    QTest::newRow("mp4") << m_mp4;
    QTest::newRow("mkv") << m_mkv;
}

void TestVideoOutput::everyContainerDrawn() {
    QFETCH(QString, file);
    auto form = PlayingForm(file);
    VerifyBarsShown(*form);
}

void TestVideoOutput::pictureInsideTheVideoWindow_data() {
    QTest::addColumn<QByteArray>("options");
    QTest::newRow("the engine's own") << QByteArray("ao=null");
    // Options from the environment that would give libmpv a window of its
    // own are not taken.
    QTest::newRow("another output asked for")
        << QByteArray("ao=null,vo=gpu,x11,wayland,wid=1,force-window=yes");
}

void TestVideoOutput::pictureInsideTheVideoWindow() {
    QFETCH(QByteArray, options);
    qputenv("LORIMEL_MPV_OPTIONS", options);
    auto form = PlayingForm();
    QVERIFY(form->FormVideo->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(form->FormVideo.get(), kWaitMs));
    QOpenGLWidget* surface = Surface(*form);
    QVERIFY2(surface, "the display holds no OpenGL surface");
    QVERIFY(surface->isVisible());
    // The surface fills the display.
    QCOMPARE(surface->geometry(), form->FormVideo->Panel->rect());
    QStringList missing;
    QVERIFY2(WaitFor([&] {
                 missing = MissingBars(surface->grabFramebuffer());
                 return missing.isEmpty();
             }),
             qPrintable(missing.join(QStringLiteral(", "))));
    VerifyOnlyOurWindows(*form);

    // The size button: the display as large as the picture, still whole.
    form->FormVideo->BtnVideoSize->click();
    QVERIFY(WaitFor([&] { return surface->size() == QSize(160, 120); }));
    QVERIFY2(WaitFor([&] {
                 missing = MissingBars(surface->grabFramebuffer());
                 return missing.isEmpty();
             }),
             qPrintable(missing.join(QStringLiteral(", "))));
}

void TestVideoOutput::fullScreenShowsThePicture() {
    auto form = PlayingForm();
    QVERIFY(QTest::qWaitForWindowExposed(form->FormVideo.get(), kWaitMs));
    form->ToggleFullScreen();
    QVERIFY(form->Controller.FullScreen);
    const QSize screen = form->FormVideo->screen()->size();
    QOpenGLWidget* surface = Surface(*form);
    QVERIFY(surface);
    // The picture alone covers the screen: no title bar, no button bar.
    QVERIFY2(WaitFor([&] { return surface->size() == screen; }),
             qPrintable(QStringLiteral("%1x%2").arg(surface->width()).arg(surface->height())));
    QVERIFY(!form->FormVideo->BarraTitolo->isVisible());
    QVERIFY(!form->FormVideo->PnlPulsanti->isVisible());
    QStringList missing;
    QVERIFY2(WaitFor([&] {
                 missing = MissingBars(surface->grabFramebuffer());
                 return missing.isEmpty();
             }),
             qPrintable(missing.join(QStringLiteral(", "))));
    VerifyOnlyOurWindows(*form);

    form->ToggleFullScreen();
    QVERIFY(WaitFor([&] { return surface->size() != screen; }));
    QVERIFY(form->FormVideo->BarraTitolo->isVisible());
    QVERIFY(form->FormVideo->PnlPulsanti->isVisible());
}

void TestVideoOutput::doubleClickSwitchesFullScreen_data() {
    QTest::addColumn<bool>("fromWindowSystem");
    QTest::newRow("on the surface") << false;
    // Routed by Qt from the window to whatever lies under the cursor.
    QTest::newRow("from the window system") << true;
}

void TestVideoOutput::doubleClickSwitchesFullScreen() {
    QFETCH(bool, fromWindowSystem);
    auto form = PlayingForm();
    TFormVideo* video = form->FormVideo.get();
    QVERIFY(QTest::qWaitForWindowExposed(video, kWaitMs));
    QOpenGLWidget* surface = Surface(*form);
    QVERIFY(surface);
    QVERIFY(WaitFor([&] { return surface->isVisible(); }));
    const QSize screen = video->screen()->size();
    const auto doubleClick = [&](Qt::MouseButton button) {
        const QPoint at = surface->rect().center();
        if (fromWindowSystem)
            QTest::mouseDClick(video->windowHandle(), button, {}, surface->mapTo(video, at));
        else
            QTest::mouseDClick(surface, button, {}, at);
    };

    doubleClick(Qt::RightButton);
    QVERIFY(!form->Controller.FullScreen);
    doubleClick(Qt::LeftButton);
    QVERIFY(form->Controller.FullScreen);
    QVERIFY(form->FullScreenTimer->isActive());
    QVERIFY(WaitFor([&] { return surface->size() == screen; }));
    QVERIFY(!video->PnlPulsanti->isVisible());
    doubleClick(Qt::LeftButton);
    QVERIFY(!form->Controller.FullScreen);
    QVERIFY(!form->FullScreenTimer->isActive());
    QVERIFY(WaitFor([&] { return surface->size() != screen; }));
    QVERIFY(video->PnlPulsanti->isVisible());
}

void TestVideoOutput::replayAfterTheEnd() {
    auto form = PlayingForm();
    TBasePlayer* engine = form->Controller.Engine();
    QVERIFY(engine);
    // Played to its end (no repeat): stopped at its length.
    QVERIFY(WaitFor([&] { return engine->GetMode() == TMPMode::Stopped; }));
    QCOMPARE(engine->GetPosition(), engine->GetLength());

    // A double click on the entry plays it again, picture and all.
    form->Controller.Playlist.CurrentIndex = 0;
    form->Controller.PlayCurrentTrack();
    QVERIFY(WaitFor([&] { return engine->GetMode() == TMPMode::Playing; }));
    QVERIFY(form->FormVideo->isVisible());
    QOpenGLWidget* surface = Surface(*form);
    QVERIFY(surface);
    QStringList missing;
    QVERIFY2(WaitFor([&] {
                 missing = MissingBars(surface->grabFramebuffer());
                 return missing.isEmpty();
             }),
             qPrintable(missing.join(QStringLiteral(", "))));
    QVERIFY(WaitFor([&] { return engine->GetMode() == TMPMode::Stopped; }));
    VerifyOnlyOurWindows(*form);
}

void TestVideoOutput::newEngineKeepsThePicture() {
    // Options change the engine: the new one is made before the old one
    // goes, on the same display. The old one's end leaves the new one's
    // picture alone.
    QWidget display;
    display.resize(160, 120);
    display.show();
    auto first = std::make_unique<TMMCPlayer>(nullptr, &display, TPlayerNotify{});
    std::optional<TMMFileInfo> info = first->Open(m_bars);
    QVERIFY(info && info->Opened);
    QVERIFY2(first->VideoOutputError().isEmpty(), qPrintable(first->VideoOutputError()));
    TMMCPlayer second(nullptr, &display, TPlayerNotify{});
    info = second.Open(m_bars);
    QVERIFY(info && info->Opened);
    QVERIFY2(second.VideoOutputError().isEmpty(), qPrintable(second.VideoOutputError()));
    QCOMPARE(second.VideoSurface(), first->VideoSurface()); // one surface per display
    first.reset();
    IVideoView* surface = second.VideoView();
    QVERIFY(surface && surface->Widget() == second.VideoSurface() && surface->AttachedHandle());
    QCOMPARE(QSize(info->VideoWidth, info->VideoHeight), QSize(160, 120));
    QStringList missing;
    QVERIFY2(WaitFor([&] {
                 missing = MissingBars(surface->GrabFrame());
                 return missing.isEmpty();
             }),
             qPrintable(missing.join(QStringLiteral(", "))));
}

QTEST_MAIN(TestVideoOutput)
#include "test_videooutput.moc"
