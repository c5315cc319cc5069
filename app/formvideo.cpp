/*
 * Builds and runs the frameless video window. BuildControls creates the title bar, the black
 * display inside its bordered frame, the button bar with the position bar and the resize grip, and
 * FormResize places them for each size and for full screen. The playback buttons and the position
 * bar forward to the owner's controller; the window itself only changes its size, place and
 * full-screen state. Its normal rectangle is read from "NormPos" on each non-spontaneous show and
 * written back on close. One event filter serves the display's double clicks and the drag on the
 * grip.
 */
#include "app/formvideo.h"

#include "app/playercontroller.h"
#include "appearance/colorscheme.h"
#include "support/configurazione.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/formplacement.h"
#include "toolkit/glyphs.h"
#include "toolkit/translation.h"

#include <QChildEvent>
#include <QCloseEvent>
#include <QFont>
#include <QMouseEvent>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>
#include <array>

namespace {

// Each button is 25 by 24 pixels, with a new one every 27 pixels from 4 pixels in, so the seventh
// ends at x 190 and the time line starts at 195.
constexpr int kButtonWidth = 25;
constexpr int kButtonHeight = 24;
constexpr int kButtonStep = 27;
constexpr int kButtonLeft = 4;
constexpr int kCloseFromRight = 4;
// The position bar is centred in the 31-pixel button bar, at y 8.
constexpr int kBarHeight = 14;
constexpr int kBarFrameInset = 2; // the frame is 4 pixels narrower than the time line
constexpr int kBarOverhang = 16;  // the arrows lie outside the frame, on both sides
// Only the width has its own minimum; the height's minimum comes from the bars, margins and
// borders (58 pixels), at which the display is 0 pixels high.
constexpr int kMinWidth = 60;
constexpr TColor kDisplayColor = RGBColor(0, 0, 0);

// The key, in the window's placement section, of the rectangle that RestoreVideoWindowSize reads
// and StorePlacement writes.
const QString NormPosKey() {
    return QStringLiteral("NormPos");
}

// Sets the icon's size to a square of the given side: 9 pixels for the close button, 12 for the
// bar's buttons.
void SetGlyph(TFlatButton* button, TGlyph glyph, int size) {
    button->setIcon(GlyphIcon(glyph));
    button->setIconSize(QSize(size, size));
}

} // namespace

// Worked: a 320 by 240 picture gives a 330 by 298 window. FormResize takes two margins of 2 and
// two borders of 3 (10 pixels) off the width, and 17 + 31 + 4 + 6 off the height, which leaves a
// display of exactly 320 by 240.
QSize VideoWindowSizeFor(QSize picture, int borderWidth, int titleBarHeight, int buttonBarHeight) {
    const int width = picture.width() + borderWidth + 7;
    const int height = picture.height() + borderWidth + titleBarHeight + buttonBarHeight + 7;
    return {width, height};
}

// Right and bottom are stored exclusive, like left plus width: "10,20,330,320" gives a rectangle
// at 10,20 of 320 by 300. With a current geometry at 0,0 of 330 by 300, the text "50" gives 50,0
// and 280 by 300, because right keeps 330. Items after the fourth are ignored.
QRect GeometryFromNormPos(const QString& text, const QRect& current) {
    if (text.isEmpty())
        return current;
    const QStringList items = text.split(QLatin1Char(','));
    const std::array<int, 4> fallback = {current.left(), current.top(),
                                         current.left() + current.width(),
                                         current.top() + current.height()};
    std::array<int, 4> value = fallback;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (qsizetype(i) >= items.size())
            break;
        bool ok = false;
        const int n = items[qsizetype(i)].trimmed().toInt(&ok);
        if (ok)
            value[i] = n;
    }
    return {value[0], value[1], value[2] - value[0], value[3] - value[1]};
}

QString NormPosText(const QRect& geometry) {
    return QStringLiteral("%1,%2,%3,%4")
        .arg(geometry.left())
        .arg(geometry.top())
        .arg(geometry.left() + geometry.width())
        .arg(geometry.top() + geometry.height());
}

TFormVideo::TFormVideo(IVideoWindowOwner& owner, QWidget* parent)
    : TForm(parent, Qt::Window | Qt::FramelessWindowHint), m_owner(owner) {
    setObjectName(QStringLiteral("FormVideo"));
    setCaption(QStringLiteral("Video"));
    BuildControls();
    FormPlacement = Create<TFormPlacement>(QStringLiteral("FormPlacement"), this);
    BindFormPlacement(FormPlacement, this);
}

TFormVideo::~TFormVideo() = default;

void TFormVideo::BuildControls() {
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    setMinimumSize(kMinWidth, TitleBarHeight + ButtonBarHeight + 2 * (FrameMargin + BorderWidth));
    resize(DesignWidth, DesignHeight);

    BarraTitolo = Create<TFlatTitlebar>(QStringLiteral("BarraTitolo"), this);
    BarraTitolo->setCaption(QStringLiteral("Video"));
    BtnClose = Create<TFlatButton>(QStringLiteral("BtnClose"), BarraTitolo);
    SetGlyph(BtnClose, TGlyph::Close, 9);
    BtnClose->setHint(QStringLiteral("Chiudi"));

    PannelloBordi = Create<TFlatPanel>(QStringLiteral("PannelloBordi"), this);
    PannelloBordi->setTag(1);
    // The engines draw into the display: black where no picture is.
    Panel = Create<TPanel>(QStringLiteral("Panel"), PannelloBordi);
    Panel->setBevel(false);
    Panel->setColor(kDisplayColor);
    // A double click on the picture switches full screen, whatever the
    // engine has put into the display to draw it.
    Panel->installEventFilter(this);

    PnlPulsanti = Create<TPanel>(QStringLiteral("PnlPulsanti"), this);
    PnlPulsanti->setBevel(false);
    // One table row per button. A row with a caption ("F", "1:1") shows that text and is tagged 1;
    // its glyph is not drawn. Each member pointer is filled through target, so the connect calls
    // below find every button set.
    struct Button {
        const char* name;
        TFlatButton** target;
        TGlyph glyph;
        const char* caption;
        const char* hint;
    };
    const Button buttons[] = {
        {"BtnPlay", &BtnPlay, TGlyph::Play, "", "Play"},
        {"BtnPrev", &BtnPrev, TGlyph::Prev, "", "Traccia precedente"},
        {"BtnNext", &BtnNext, TGlyph::Next, "", "Traccia successiva"},
        {"BtnPause", &BtnPause, TGlyph::Pause, "", "Pausa"},
        {"BtnStop", &BtnStop, TGlyph::Stop, "", "Stop"},
        {"BtnFullScreen", &BtnFullScreen, TGlyph::Play, "F", "Schermo intero"},
        {"BtnVideoSize", &BtnVideoSize, TGlyph::Play, "1:1", "Dimensioni originali"},
    };
    // Buttons sit at x 4, 31, 58 and so on; BtnVideoSize sits at 166. Each is 3 pixels from the
    // bar's top.
    int x = kButtonLeft;
    for (const Button& b : buttons) {
        auto* button = Create<TFlatButton>(QLatin1String(b.name), PnlPulsanti);
        button->setGeometry(x, (ButtonBarHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
        if (*b.caption) {
            button->setCaption(QLatin1String(b.caption));
            button->setTag(1);
        } else {
            SetGlyph(button, b.glyph, 12);
        }
        button->setHint(QString::fromUtf8(b.hint));
        *b.target = button;
        x += kButtonStep;
    }

    PnlTimeLine = Create<TPanel>(QStringLiteral("PnlTimeLine"), PnlPulsanti);
    PnlTimeLine->setBevel(false);
    PnlPosizione = Create<TPanel>(QStringLiteral("PnlPosizione"), PnlTimeLine);
    PnlPosizione->setBevel(false);
    Posizione = Create<TFlatScrollbar>(QStringLiteral("Posizione"), PnlPosizione);
    // The bar's value is a percentage of the track's length, which SetPositionBar sets and
    // PosizioneScroll hands on.
    Posizione->setRange(0, 100);
    Posizione->setHint(QStringLiteral("Posizione"));

    PnlResizer = Create<TPanel>(QStringLiteral("PnlResizer"), PnlPulsanti);
    PnlResizer->setBevel(false);
    PnlResizer->setCursor(Qt::SizeFDiagCursor);
    // The grip's press, move and release go through eventFilter, which runs the drag.
    PnlResizer->installEventFilter(this);

    connect(BtnClose, &QAbstractButton::clicked, this, &TFormVideo::BtnCloseClick);
    connect(BtnPlay, &QAbstractButton::clicked, this, &TFormVideo::BtnPlayClick);
    connect(BtnPrev, &QAbstractButton::clicked, this, &TFormVideo::BtnPrevClick);
    connect(BtnNext, &QAbstractButton::clicked, this, &TFormVideo::BtnNextClick);
    connect(BtnPause, &QAbstractButton::clicked, this, &TFormVideo::BtnPauseClick);
    connect(BtnStop, &QAbstractButton::clicked, this, &TFormVideo::BtnStopClick);
    connect(BtnFullScreen, &QAbstractButton::clicked, this, &TFormVideo::BtnFullScreenClick);
    connect(BtnVideoSize, &QAbstractButton::clicked, this, &TFormVideo::BtnVideoSizeClick);
    connect(Posizione, &TFlatScrollbar::scroll, this, &TFormVideo::PosizioneScroll);
    // Places every control for the 330 by 300 design size now, before any resize event arrives.
    FormResize();
}

// Depends only on the size and m_fullScreen. Worked at 330 by 300: the frame is at 2,19 and is 326
// by 248, the display is 320 by 242, the time line is 118 wide from x 195, its frame is 114 wide,
// and the bar is 146 wide from x -16.
void TFormVideo::FormResize() {
    const int w = width();
    const int h = height();
    // In full screen the picture takes the whole screen; the command panel
    // at the bottom edge stands in for the bars.
    BarraTitolo->setVisible(!m_fullScreen);
    PnlPulsanti->setVisible(!m_fullScreen);
    if (m_fullScreen) {
        PannelloBordi->setGeometry(0, 0, w, h);
        Panel->setGeometry(0, 0, w, h);
        return;
    }
    BarraTitolo->setGeometry(0, 0, w, TitleBarHeight);
    BtnClose->setGeometry(w - kCloseFromRight - 15, 2, 15, 14);
    BarraTitolo->update();

    const int frameHeight = std::max(0, h - TitleBarHeight - ButtonBarHeight - 2 * FrameMargin);
    PannelloBordi->setGeometry(FrameMargin, TitleBarHeight + FrameMargin,
                               std::max(0, w - 2 * FrameMargin), frameHeight);
    Panel->setGeometry(BorderWidth, BorderWidth,
                       std::max(0, PannelloBordi->width() - 2 * BorderWidth),
                       std::max(0, frameHeight - 2 * BorderWidth));

    PnlPulsanti->setGeometry(0, h - ButtonBarHeight, w, ButtonBarHeight);
    // The time line starts 4 pixels after the last button and ends 4 pixels before the grip, so it
    // takes whatever width is left.
    const int lineLeft = BtnVideoSize->geometry().right() + 1 + kButtonLeft;
    const int lineWidth = std::max(0, w - lineLeft - ResizerWidth - kButtonLeft);
    PnlTimeLine->setGeometry(lineLeft, (ButtonBarHeight - kBarHeight) / 2, lineWidth, kBarHeight);
    const int frameWidth = std::max(0, lineWidth - 2 * kBarFrameInset);
    PnlPosizione->setGeometry(kBarFrameInset, 0, frameWidth, kBarHeight);
    Posizione->setGeometry(-kBarOverhang, 0, frameWidth + 2 * kBarOverhang, kBarHeight);
    PnlResizer->setGeometry(w - ResizerWidth, 0, ResizerWidth, ButtonBarHeight);
}

TBasePlayer* TFormVideo::Engine() const {
    return m_owner.VideoController().Engine();
}

void TFormVideo::BtnPlayClick() {
    m_owner.VideoController().PlayClick();
}
void TFormVideo::BtnPrevClick() {
    m_owner.VideoController().PrevClick();
}
void TFormVideo::BtnNextClick() {
    m_owner.VideoController().NextClick();
}
void TFormVideo::BtnPauseClick() {
    m_owner.VideoController().PauseClick();
}
void TFormVideo::BtnStopClick() {
    m_owner.VideoController().StopClick();
}
void TFormVideo::BtnFullScreenClick() {
    m_owner.ToggleFullScreen();
}
void TFormVideo::PosizioneScroll(int value) {
    m_owner.VideoController().PosizioneScroll(value);
}

void TFormVideo::SetPositionBar(int percent) {
    Posizione->setPosition(percent);
}

void TFormVideo::SizeVideoWindowToVideo() {
    TBasePlayer* engine = Engine();
    if (!engine)
        return;
    try {
        const QSize picture(engine->GetVideoWidth(), engine->GetVideoHeight());
        // A picture whose size is not known yet leaves the window as it is.
        if (picture.width() <= 0 || picture.height() <= 0)
            return;
        // The engine is refreshed only after the window has taken its new size.
        resize(VideoWindowSizeFor(picture, BorderWidth, TitleBarHeight, ButtonBarHeight));
        engine->Refresh();
    } catch (...) {
        // No picture to measure: the window keeps its size.
    }
}

void TFormVideo::RestoreVideoWindowSize() {
    QString text;
    try {
        text = ConfigReadString(PlacementSectionOf(objectName()), NormPosKey(), QString());
    } catch (...) {
        return;
    }
    // Missing or unreadable items keep the current values, so a partial entry changes only the
    // sides it gives.
    const QRect target = GeometryFromNormPos(text, geometry());
    if (target == geometry())
        return;
    // A stored rectangle that is empty or inside out keeps the current size.
    if (target.width() < minimumWidth() || target.height() < minimumHeight())
        move(target.topLeft());
    else
        setGeometry(target);
}

// A call for the state already held does nothing, so m_normalGeometry is taken only on the way in
// and is never replaced by the screen's rectangle.
void TFormVideo::ShowFullScreen(bool on) {
    if (on == m_fullScreen)
        return;
    m_fullScreen = on;
    if (on) {
        // Full screen on the screen the window is on. The window takes the
        // screen's geometry itself first: without a window manager (a bare
        // X server, some kiosk sessions) nobody else would. (Setting a
        // geometry ends a full-screen state, hence this order.)
        m_normalGeometry = geometry();
        if (screen())
            setGeometry(screen()->geometry());
        showFullScreen();
        // Raising and activating puts the window on top and gives it the keyboard.
        raise();
        activateWindow();
    } else {
        // After showNormal the rectangle from before full screen is set again; if none was stored,
        // showNormal's placement stays.
        showNormal();
        if (m_normalGeometry.isValid())
            setGeometry(m_normalGeometry);
    }
    FormResize();
}

void TFormVideo::showEvent(QShowEvent* e) {
    TForm::showEvent(e);
    if (e->spontaneous())
        return; // back from minimised: nothing to redo
    // Order of the steps: translation, the stored rectangle, the scheme, the display's colour,
    // then the layout for whatever size the restore left.
    if (!CurrentLanguage().isEmpty())
        TranslateForLanguage(this, CurrentLanguage());
    RestoreVideoWindowSize();
    ApplySchemeToForm(this, CurrentSchemePath());
    // The display stays black under every scheme: it is the picture's.
    Panel->setColor(kDisplayColor);
    FormResize();
    // A refresh that throws is ignored, and the show still completes.
    if (TBasePlayer* engine = Engine()) {
        try {
            engine->Refresh();
        } catch (...) {
        }
    }
}

void TFormVideo::StorePlacement() {
    try {
        // Both writes share one try, so if FormPlacement's save throws, NormPos is not written
        // either.
        FormPlacement->SaveFormPlacement();
        // The stored rectangle is the one the window returns to: the one ShowFullScreen saved,
        // else Qt's normal geometry when the window system has the window full screen or
        // maximised, else the current one. A window closed in full screen therefore stores its
        // earlier place, not the screen's.
        const QRect normal = m_fullScreen && m_normalGeometry.isValid() ? m_normalGeometry
                             : isFullScreen() || isMaximized()          ? normalGeometry()
                                                                        : geometry();
        ConfigWriteString(PlacementSectionOf(objectName()), NormPosKey(), NormPosText(normal));
    } catch (...) {
        // Closing always completes; the window keeps its last stored place.
    }
}

void TFormVideo::closeEvent(QCloseEvent* e) {
    // Full screen ends with the window: no full-screen timer, no ESC key
    // caught and no command panel without a picture.
    if (isFullScreen() || m_owner.VideoController().FullScreen)
        m_owner.LeaveFullScreen();
    StorePlacement();
    e->accept(); // hidden, not destroyed
    TForm::closeEvent(e);
    // The engine's stop, not the user's: an audio track that starts closes
    // this window from inside the play loop, and the loop must still move
    // past that track when it then fails.
    m_owner.VideoController().StopEngine();
    m_owner.ShowMainWindowAfterVideo();
}

void TFormVideo::resizeEvent(QResizeEvent* e) {
    TForm::resizeEvent(e);
    FormResize();
}

// Global coordinates are used because the grip moves with the window's corner while it grows; a
// point local to the grip would shift under the mouse.
void TFormVideo::PnlResizerMouseDown(QPoint globalPos) {
    m_resumeAfterResize = false;
    if (TBasePlayer* engine = Engine()) {
        try {
            // Only a playing picture is paused, and only that one resumes:
            // a picture the user paused stays paused after the drag.
            if (engine->GetMode() == TMPMode::Playing) {
                engine->Pause();
                m_resumeAfterResize = true;
            }
        } catch (...) {
        }
    }
    m_resizeStart = globalPos;
    m_resizeStartSize = size();
    m_resizing = true;
}

// The size is the start size plus the mouse's total travel since the press, not the last step.
// From 330 by 300, a drag 40 right and 10 up gives 370 by 290. resize keeps to the minimum size.
void TFormVideo::PnlResizerMouseMove(QPoint globalPos) {
    const QPoint delta = globalPos - m_resizeStart;
    resize(m_resizeStartSize.width() + delta.x(), m_resizeStartSize.height() + delta.y());
}

// The engine refreshes for the display's final size, and only a picture this drag paused resumes.
void TFormVideo::PnlResizerMouseUp() {
    m_resizing = false;
    update();
    if (TBasePlayer* engine = Engine()) {
        try {
            engine->Refresh();
            if (m_resumeAfterResize)
                engine->Resume();
        } catch (...) {
        }
    }
    m_resumeAfterResize = false;
}

bool TFormVideo::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type type = e->type();
    // Only widgets added directly to Panel get this filter.
    if (watched == Panel && type == QEvent::ChildAdded) {
        // What an engine draws with may take the mouse for itself: its
        // double clicks are watched as the display's own.
        QObject* child = static_cast<QChildEvent*>(e)->child();
        if (child->isWidgetType())
            child->installEventFilter(this);
    }
    if (type == QEvent::MouseButtonDblClick && Panel && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if ((widget == Panel || Panel->isAncestorOf(widget)) &&
            static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            // Returning true consumes the double click, so the widget it was aimed at does not get
            // it.
            BtnFullScreenClick();
            return true;
        }
    }
    // A press starts a drag only with the left button, moves count only during a drag with the
    // left button held, and the left button's release ends the drag. Everything else goes on to
    // TForm.
    if (watched == PnlResizer && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                                  type == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(e);
        switch (type) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                PnlResizerMouseDown(mouse->globalPosition().toPoint());
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (m_resizing && (mouse->buttons() & Qt::LeftButton)) {
                PnlResizerMouseMove(mouse->globalPosition().toPoint());
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_resizing && mouse->button() == Qt::LeftButton) {
                PnlResizerMouseUp();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return TForm::eventFilter(watched, e);
}
