/*
 * Works out where the command panel sits on a screen and whether the cursor is in its strip. It
 * also builds the frameless, always-on-top panel, a row of six flat buttons. Every button forwards
 * to the owner's video controller, or to its full-screen toggle, and then closes the panel. Each
 * show the program asks for translates the panel and applies the current colour scheme.
 */
#include "app/formcommandpanel.h"

#include "app/formvideo.h"
#include "app/playercontroller.h"
#include "appearance/colorscheme.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/glyphs.h"
#include "toolkit/translation.h"

#include <QFont>
#include <QShowEvent>

namespace {

// Buttons 55 wide are placed 57 apart from x = 3, a gap of 2. The sixth starts at 3 + 5 × 57 = 288
// and ends at 343.
constexpr int kButtonWidth = 55;
constexpr int kButtonHeight = 23;
constexpr int kButtonStep = 57;
constexpr int kButtonLeft = 3;

} // namespace

// Centred horizontally, flush with the screen's bottom. A 1920×1080 screen at the origin and a
// 400×40 panel give x = (1920 - 400) / 2 = 760 and y = 1080 - 40 = 1040.
QPoint CommandPanelPosition(const QRect& screen, QSize panel) {
    // C++ division cuts toward zero, also for a panel wider than the screen.
    return {screen.left() + (screen.width() - panel.width()) / 2,
            screen.top() + screen.height() - panel.height()};
}

// Works in screen-relative coordinates. The strip is the bottom panelHeight - 1 rows: with height
// 1080 and panelHeight 30, y from 1051 to 1079 counts, 1050 does not.
bool CursorOnCommandPanelStrip(QPoint cursor, const QRect& screen, int panelHeight) {
    const int x = cursor.x() - screen.left();
    const int y = cursor.y() - screen.top();
    if (x < 0 || x >= screen.width())
        return false; // on another screen
    return y < screen.height() && y > screen.height() - panelHeight;
}

TFormCommandPanel::TFormCommandPanel(IVideoWindowOwner& owner, QWidget* parent)
    : TForm(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_owner(owner) {
    setObjectName(QStringLiteral("FormCommandPanel"));
    setCaption(QStringLiteral("Command Panel"));
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    setFixedSize(PanelWidth, PanelHeight);

    // One row per button: object name, the member that receives it, its icon, and a caption that
    // replaces the icon when non-empty. Then the tooltip hint and the click handler.
    struct Button {
        const char* name;
        TFlatButton** target;
        TGlyph glyph;
        const char* caption;
        const char* hint;
        void (TFormCommandPanel::*handler)();
    };
    const Button buttons[] = {
        {"BtnPlay", &BtnPlay, TGlyph::Play, "", "Play", &TFormCommandPanel::BtnPlayClick},
        {"BtnPrev", &BtnPrev, TGlyph::Prev, "", "Traccia precedente",
         &TFormCommandPanel::BtnPrevClick},
        {"BtnNext", &BtnNext, TGlyph::Next, "", "Traccia successiva",
         &TFormCommandPanel::BtnNextClick},
        {"BtnPause", &BtnPause, TGlyph::Pause, "", "Pausa", &TFormCommandPanel::BtnPauseClick},
        {"BtnStop", &BtnStop, TGlyph::Stop, "", "Stop", &TFormCommandPanel::BtnStopClick},
        {"BtnFullScreen", &BtnFullScreen, TGlyph::Play, "F", "Schermo intero",
         &TFormCommandPanel::BtnFullScreenClick},
    };
    int x = kButtonLeft;
    for (const Button& b : buttons) {
        auto* button = Create<TFlatButton>(QLatin1String(b.name), this);
        // Centred vertically in the panel.
        button->setGeometry(x, (PanelHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
        if (*b.caption) {
            button->setCaption(QLatin1String(b.caption));
            button->setTag(1);
        } else {
            button->setIcon(GlyphIcon(b.glyph));
            button->setIconSize(QSize(12, 12));
        }
        button->setHint(QString::fromUtf8(b.hint));
        connect(button, &QAbstractButton::clicked, this, b.handler);
        *b.target = button;
        x += kButtonStep;
    }
}

TFormCommandPanel::~TFormCommandPanel() = default;

void TFormCommandPanel::showEvent(QShowEvent* e) {
    TForm::showEvent(e);
    // Only a show the program requests translates and recolours the panel; shows from the window
    // system skip it.
    if (!e->spontaneous()) {
        if (!CurrentLanguage().isEmpty())
            TranslateForLanguage(this, CurrentLanguage());
        ApplySchemeToForm(this, CurrentSchemePath());
    }
}

void TFormCommandPanel::BtnPlayClick() {
    // Every handler closes the panel after acting.
    m_owner.VideoController().PlayClick();
    close();
}

void TFormCommandPanel::BtnPrevClick() {
    m_owner.VideoController().PrevClick();
    close();
}

void TFormCommandPanel::BtnNextClick() {
    m_owner.VideoController().NextClick();
    close();
}

void TFormCommandPanel::BtnPauseClick() {
    m_owner.VideoController().PauseClick();
    close();
    // The engine's own full-screen picture comes back in front of the
    // panel's place.
    if (TBasePlayer* engine = m_owner.VideoController().Engine()) {
        try {
            engine->SetFullScreen(true);
        } catch (...) {
        }
    }
}

void TFormCommandPanel::BtnStopClick() {
    m_owner.VideoController().StopClick();
    close();
}

void TFormCommandPanel::BtnFullScreenClick() {
    m_owner.ToggleFullScreen();
    close();
}
