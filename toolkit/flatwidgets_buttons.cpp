// Flat buttons, check boxes, panels, group boxes, progress bars and the
// tool-tip styler.
#include "toolkit/flatwidgets.h"
#include "toolkit/flatwidgets_p.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <optional>

namespace {

// Returns the text as it will look, with the mnemonic markers gone, so that sizes are measured on
// visible characters only. For example, "&Open" gives "Open" and "A&&B" gives "A&B". The escaped
// pairs are parked in a placeholder character first, because removing every '&' at once would also
// drop the literal ones.
QString WithoutMnemonics(QString text) {
    // "&&" stands for a literal ampersand; a single "&" only marks the key.
    text.replace(QLatin1String("&&"), QString(QChar(0xFFFF)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0xFFFF), QLatin1Char('&'));
    return text;
}

// True only for a left-button release inside the widget's own rectangle. A press that is dragged
// off the widget and released outside yields false.
bool IsClickRelease(const QWidget* w, const QMouseEvent* e) {
    return e->button() == Qt::LeftButton && w->rect().contains(e->position().toPoint());
}

} // namespace

// ---- TFlatButton -----------------------------------------------------------

TFlatButton::TFlatButton(QWidget* parent) : QAbstractButton(parent) {
    flat::InstallAccessibility();
    // Reachable with Tab; a mouse click does not take the focus away from
    // the edit boxes of the window.
    setFocusPolicy(Qt::TabFocus);
    // Asks Qt for hover events and hover repaints; the hot look itself comes from m_hover, which
    // enterEvent and leaveEvent keep.
    setAttribute(Qt::WA_Hover, true);
}

// The caption is measured without mnemonic markers. The icon and a 4-pixel gap are added only when
// present, then 12 by 8 of padding, with a floor of 25 by 22. A 60-pixel caption 15 high with a
// 16x16 icon gives 60+16+4+12 = 92 by max(15,16)+8 = 24.
QSize TFlatButton::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    const QString caption = WithoutMnemonics(text());
    int w = caption.isEmpty() ? 0 : fm.horizontalAdvance(caption);
    int h = fm.height();
    if (!icon().isNull()) {
        w += iconSize().width() + (caption.isEmpty() ? 0 : 4);
        h = std::max(h, iconSize().height());
    }
    return QSize(std::max(w + 12, 25), std::max(h + 8, 22));
}

void TFlatButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    // A checked toggle button is drawn sunk like a pressed one. Focus alone also gives the hot
    // fill, so a button reached with Tab stands out even without the mouse.
    const bool down = isChecked() || isDown();
    const bool hot = isEnabled() && (m_hover || hasFocus());
    const TColor fill = down ? m_colorDown : (hot ? m_colorFocused : m_color);
    p.fillRect(r, ToQColor(fill));
    flat::DrawBorder(p, r, ToQColor(m_colorBorder));
    const QRect inner = r.adjusted(1, 1, -1, -1);
    // The two frame colours swap places between the pressed and the hot state; a button that is
    // neither keeps only the border.
    if (down)
        flat::DrawFrame3D(p, inner, ToQColor(m_colorShadow), ToQColor(m_colorHighLight));
    else if (hot)
        flat::DrawFrame3D(p, inner, ToQColor(m_colorHighLight), ToQColor(m_colorShadow));

    // While down, the icon and caption shift one pixel right and down, so the label moves with the
    // press.
    QRect content = inner.adjusted(1, 1, -1, -1);
    if (down)
        content.translate(1, 1);
    const QString caption = text();
    const bool hasIcon = !icon().isNull();
    const QSize is = hasIcon ? iconSize() : QSize(0, 0);
    const int textWidth =
        caption.isEmpty() ? 0 : fontMetrics().horizontalAdvance(WithoutMnemonics(caption));
    const int gap = (hasIcon && !caption.isEmpty()) ? 4 : 0;
    // Icon, gap and text are centred as one block. With content 100 wide, a 16-pixel icon, a
    // 4-pixel gap and 40 pixels of text, x = left + (100 - 60) / 2 = left + 20.
    int x = content.left() + (content.width() - (is.width() + gap + textWidth)) / 2;
    if (hasIcon) {
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        const QIcon::State state = isChecked() ? QIcon::On : QIcon::Off;
        const QRect iconRect(x, content.top() + (content.height() - is.height()) / 2, is.width(),
                             is.height());
        if (icon().isMask()) {
            // A mask glyph takes the colour that reads best on the fill, so
            // the same pictures serve light and dark schemes.
            QPixmap glyph = icon().pixmap(is, devicePixelRatioF(), mode, state);
            QPainter tint(&glyph);
            // SourceIn keeps the glyph's alpha and replaces its colour, so only the shape's pixels
            // take the ink.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            const bool darkFill = ToQColor(fill).lightnessF() < 0.5;
            QColor ink = darkFill ? QColor(236, 236, 236) : QColor(32, 32, 32);
            if (!isEnabled())
                ink.setAlphaF(0.45);
            tint.fillRect(glyph.rect(), ink);
            // Painting on the glyph is finished before the glyph is drawn into the button.
            tint.end();
            p.drawPixmap(iconRect, glyph);
        } else {
            icon().paint(&p, iconRect, Qt::AlignCenter, mode, state);
        }
        x += is.width() + gap;
    }
    if (!caption.isEmpty()) {
        p.setPen(isEnabled() ? ToQColor(m_fontColor) : flat::DisabledText());
        const QRect textRect(x, content.top(), content.right() - x + 1, content.height());
        // The caption still carries its markers here, and TextShowMnemonic turns a single '&' into
        // an underlined key, while its width above was measured without them.
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, caption);
    }
}

void TFlatButton::enterEvent(QEnterEvent* e) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void TFlatButton::leaveEvent(QEvent* e) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void TFlatButton::keyPressEvent(QKeyEvent* e) {
    // Space is handled by the button itself (press on key down, click on key
    // up); Enter clicks at once, as on the platform's push buttons.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) {
        // A disabled button still accepts Enter, so the key is not passed on to the parent widget.
        if (isEnabled())
            click();
        e->accept();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

// ---- TFlatCheckBox ---------------------------------------------------------

namespace {
// Side of the check square, and the space between the square and the caption, both in pixels.
constexpr int kCheckBoxSize = 13;
constexpr int kCheckBoxGap = 5;
} // namespace

TFlatCheckBox::TFlatCheckBox(QWidget* parent) : QAbstractButton(parent) {
    flat::InstallAccessibility();
    setCheckable(true);
    // Unlike the flat button, a click on the check box takes the focus.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover, true);
}

// With a caption 50 wide and a font 15 high, this gives 13+5+50+2 = 70 by max(13,15)+2 = 17.
// Without a caption, the width is just the square plus 2.
QSize TFlatCheckBox::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    const QString caption = WithoutMnemonics(text());
    const int w =
        kCheckBoxSize + (caption.isEmpty() ? 0 : kCheckBoxGap + fm.horizontalAdvance(caption));
    return QSize(w + 2, std::max(kCheckBoxSize, fm.height()) + 2);
}

void TFlatCheckBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // In a widget shorter than 13 pixels the square shrinks to the widget height; it is always
    // centred vertically.
    const int size = std::min(kCheckBoxSize, height());
    const QRect box(0, (height() - size) / 2, size, size);
    const bool hot = isEnabled() && (m_hover || hasFocus());
    // The checked state has no fill of its own, only the check mark. isDown gives the pressed fill
    // while the mouse or Space is held.
    const TColor fill = isDown() ? m_colorDown : (hot ? m_colorFocused : m_color);
    p.fillRect(box, ToQColor(fill));
    flat::DrawBorder(p, box, ToQColor(m_colorBorder));
    if (isChecked())
        flat::DrawCheckMark(p, box, isEnabled() ? ToQColor(m_colorCheck) : flat::DisabledText());
    if (!text().isEmpty()) {
        p.setPen(isEnabled() ? ToQColor(m_fontColor) : flat::DisabledText());
        // box.right() + 1 is the first column after the square, so the caption starts 5 pixels to
        // its right and runs to the widget's edge.
        const QRect textRect(box.right() + 1 + kCheckBoxGap, 0,
                             width() - box.right() - 1 - kCheckBoxGap, height());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text());
    }
}

void TFlatCheckBox::enterEvent(QEnterEvent* e) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void TFlatCheckBox::leaveEvent(QEvent* e) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

// ---- TFlatPanel ------------------------------------------------------------

TFlatPanel::TFlatPanel(QWidget* parent) : QFrame(parent) {}

void TFlatPanel::setCaption(const QString& c) {
    // Setting the same caption again does nothing: no repaint and no accessibility event.
    if (c == m_caption)
        return;
    m_caption = c;
    update();
    // A screen reader reading the panel (the title playing) hears the change.
    // Without one nothing is sent: the event alone would make the panel's
    // accessible interface (and load the accessibility plug-ins) at start-up.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void TFlatPanel::setAlignment(Qt::Alignment a) {
    m_alignment = a;
    update();
}

void TFlatPanel::setFramed(bool framed) {
    m_framed = framed;
    update();
}

void TFlatPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, ToQColor(m_color));
    // After the frame, the rectangle shrinks by one pixel so the caption is not drawn over it.
    // m_alignment goes straight into the drawText flags, so it decides both the horizontal and the
    // vertical placement.
    if (m_framed) {
        flat::DrawFrame3D(p, r, ToQColor(m_colorHighLight), ToQColor(m_colorShadow));
        r.adjust(1, 1, -1, -1);
    }
    if (!m_caption.isEmpty()) {
        p.setPen(isEnabled() ? ToQColor(m_fontColor) : flat::DisabledText());
        p.drawText(r.adjusted(2, 0, -2, 0), int(m_alignment) | Qt::TextSingleLine, m_caption);
    }
}

void TFlatPanel::mousePressEvent(QMouseEvent* e) {
    // The left press is accepted so that it is not passed on to the parent, and the release that
    // follows comes back to the panel.
    if (e->button() == Qt::LeftButton)
        e->accept();
    else
        QFrame::mousePressEvent(e);
}

void TFlatPanel::mouseReleaseEvent(QMouseEvent* e) {
    QFrame::mouseReleaseEvent(e);
    // clicked fires only when the release is inside the panel, so pressing and dragging off the
    // panel cancels the click.
    if (IsClickRelease(this, e))
        emit clicked();
}

// ---- TFlatGroupBox ---------------------------------------------------------

TFlatGroupBox::TFlatGroupBox(QWidget* parent) : QFrame(parent) {
    // The margins are set at construction so that children of a layout start below the caption
    // from the first layout on.
    updateMargins();
}

void TFlatGroupBox::setCaption(const QString& c) {
    m_caption = c;
    update();
}

void TFlatGroupBox::updateMargins() {
    // Controls laid out inside start below the caption.
    setContentsMargins(3, fontMetrics().height() + 2, 3, 3);
}

void TFlatGroupBox::changeEvent(QEvent* e) {
    QFrame::changeEvent(e);
    // The caption's height follows the font, so the top margin is computed again whenever the font
    // changes.
    if (e->type() == QEvent::FontChange)
        updateMargins();
}

void TFlatGroupBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    const QColor fill = ToQColor(m_color);
    p.fillRect(rect(), fill);
    // The border starts halfway down the caption line. The caption is then painted over a patch of
    // fill, so the line looks broken behind the text.
    const int top = fm.height() / 2;
    flat::DrawBorder(p, rect().adjusted(0, top, 0, 0), ToQColor(m_colorBorder));
    if (!m_caption.isEmpty()) {
        // The caption is capped at width - 20. In a box 100 wide, a 150-pixel caption gets 80 and
        // is clipped. The patch starts at x = 8 and is 4 wider than the text, leaving 2 pixels on
        // each side.
        const int textWidth = std::min(fm.horizontalAdvance(m_caption), std::max(0, width() - 20));
        const QRect textRect(8, 0, textWidth + 4, fm.height());
        p.fillRect(textRect, fill);
        p.setPen(isEnabled() ? ToQColor(m_fontColor) : flat::DisabledText());
        p.drawText(textRect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, m_caption);
    }
}

// ---- TFlatProgressBar ------------------------------------------------------

TFlatProgressBar::TFlatProgressBar(QWidget* parent) : QWidget(parent) {
    flat::InstallAccessibility();
}

void TFlatProgressBar::setRange(int min, int max) {
    m_min = min;
    // A max below min is raised to min, so setRange(10, 5) gives the range 10..10. The current
    // position is pulled into the new range.
    m_max = std::max(min, max);
    m_position = std::clamp(m_position, m_min, m_max);
    update();
}

void TFlatProgressBar::setPosition(int position) {
    m_position = std::clamp(position, m_min, m_max);
    update();
}

void TFlatProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor fill = ToQColor(m_color);
    p.fillRect(rect(), fill);
    flat::DrawBorder(p, rect(), ToQColor(m_colorBorder));
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    // An empty inner area or an empty range draws nothing more, which also keeps the division
    // below from dividing by zero.
    if (inner.isEmpty() || m_max <= m_min)
        return;
    // The product is computed in 64 bits so that width times offset cannot overflow int. With
    // width 200, range 0..1000 and position 250, done = 200 * 250 / 1000 = 50.
    const qint64 done = qint64(inner.width()) * (m_position - m_min) / (qint64(m_max) - m_min);
    if (done <= 0)
        return;
    // The filled part is drawn as a row of elements with a small gap, the
    // last one cut where the progress ends.
    const int element = std::max(4, inner.height() * 2 / 3);
    constexpr int gap = 2;
    const QColor elementColor = ToQColor(m_colorElement);
    const int end = inner.left() + int(done);
    for (int x = inner.left(); x < end; x += element + gap)
        p.fillRect(QRect(x, inner.top(), std::min(element, end - x), inner.height()), elementColor);
}

// ---- TFlatHint -------------------------------------------------------------

namespace {

// The hints alive in the process, the one whose colours the tool tips show,
// and the tool-tip palette from before the first one.
struct HintRegistry {
    // All hints alive, in the order they were made; the destructor falls back to the last of them.
    QList<TFlatHint*> live;
    TFlatHint* current = nullptr;
    // Holds a value only while at least one hint exists; it is put back and cleared when the last
    // hint goes.
    std::optional<QPalette> original;
};

HintRegistry& Hints() {
    static HintRegistry registry;
    return registry;
}

} // namespace

TFlatHint::TFlatHint(QObject* parent) : QObject(parent) {
    HintRegistry& hints = Hints();
    // Only the first hint records the tool-tip palette, so the saved value is the one from before
    // any hint changed it.
    if (hints.live.isEmpty())
        hints.original = QToolTip::palette();
    hints.live.append(this);
    // The filter on the application lets the hint see application palette changes. Without an
    // application object, no filter is installed.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    colorsChanged();
}

TFlatHint::~TFlatHint() {
    HintRegistry& hints = Hints();
    hints.live.removeAll(this);
    // Only the removal of the current hint changes the tool tips. Then the newest remaining hint
    // takes over, or, when none is left, the saved palette comes back.
    if (hints.current != this)
        return;
    hints.current = hints.live.isEmpty() ? nullptr : hints.live.last();
    if (hints.current) {
        hints.current->apply();
    } else if (hints.original) {
        QToolTip::setPalette(*hints.original);
        hints.original.reset();
    }
}

void TFlatHint::colorsChanged() {
    // The hint whose colours changed last styles the tool tips.
    Hints().current = this;
    apply();
}

void TFlatHint::apply() const {
    // With a GUI application, the palette starts from the application's own, so the roles not set
    // here follow its scheme. It is set only when it differs, so an unchanged palette is not
    // applied again.
    QPalette pal = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                       ? QGuiApplication::palette()
                       : QToolTip::palette();
    flat::SetRole(pal, QPalette::ToolTipBase, m_colorBackground);
    flat::SetRole(pal, QPalette::ToolTipText, m_colorArrow);
    flat::SetRole(pal, QPalette::Window, m_colorBackground);
    flat::SetRole(pal, QPalette::WindowText, m_colorArrow);
    flat::SetRole(pal, QPalette::Button, m_colorArrowBackground);
    flat::SetRole(pal, QPalette::Dark, m_colorBorder);
    flat::SetRole(pal, QPalette::Shadow, m_colorBorder);
    flat::SetRole(pal, QPalette::Mid, m_colorBorder);
    if (!(pal == QToolTip::palette()))
        QToolTip::setPalette(pal);
}

bool TFlatHint::eventFilter(QObject* watched, QEvent* e) {
    // Only the current hint re-applies its colours over a new application palette; the other hints
    // ignore the change.
    if (e->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance() &&
        Hints().current == this)
        apply();
    // Returns the base result, so the event still reaches the application as usual.
    return QObject::eventFilter(watched, e);
}
