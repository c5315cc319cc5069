// Moving controls: the scrolling text panel, the flat scroll bar and the
// window title bar.
#include "toolkit/flatwidgets.h"
#include "toolkit/flatwidgets_p.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>

namespace {

// True only for a left-button release whose point is still inside the widget. A press that is
// dragged off the widget and released elsewhere does not count as a click.
bool IsClickRelease(const QWidget* w, const QMouseEvent* e) {
    return e->button() == Qt::LeftButton && w->rect().contains(e->position().toPoint());
}

} // namespace

// ---- TSecretPanel ----------------------------------------------------------

namespace {
// Timer interval in milliseconds until setSpeed replaces it.
constexpr int kSecretDefaultInterval = 30;
// Left margin in pixels of each horizontal copy of the text. It is also added into the horizontal
// period so that consecutive copies keep it.
constexpr int kSecretTextInset = 2;
} // namespace

// The timer is connected but not started, so the text stays still until setActive(true).
TSecretPanel::TSecretPanel(QWidget* parent) : QWidget(parent) {
    m_timer.setInterval(kSecretDefaultInterval);
    connect(&m_timer, &QTimer::timeout, this, &TSecretPanel::Step);
}

// Replacing the lines restarts the scroll from offset 0. AddLine keeps the current offset, and the
// modulo in Step and paintEvent absorbs the longer period.
void TSecretPanel::setLines(const QStringList& lines) {
    m_lines = lines;
    m_offset = 0;
    update();
}

void TSecretPanel::AddLine(const QString& line) {
    m_lines.append(line);
    update();
}

void TSecretPanel::setActive(bool active) {
    if (active)
        m_timer.start();
    else
        m_timer.stop();
}

// Both values are floored at 1. A zero or negative argument still moves the text, and the timer
// never runs at 0 ms.
void TSecretPanel::setSpeed(int pixels, int intervalMs) {
    m_pixels = std::max(1, pixels);
    m_timer.setInterval(std::max(1, intervalMs));
}

void TSecretPanel::setVertical(bool vertical) {
    m_vertical = vertical;
    m_offset = 0;
    update();
}

// Distance in pixels after which the text repeats, or 0 with no lines. Vertically it is the block
// of lines plus one blank line, and never less than the height. Three lines at spacing 15 in a
// 40-pixel panel give max(45+15, 40) = 60. Horizontally it is the widest line plus a four-space
// gap plus the inset, and never less than the width. Copy 1 therefore starts at or beyond the far
// edge when the offset is 0.
int TSecretPanel::Period() const {
    if (m_lines.isEmpty())
        return 0;
    const QFontMetrics fm = fontMetrics();
    if (m_vertical) {
        const int block = int(m_lines.size()) * fm.lineSpacing();
        return std::max(block + fm.lineSpacing(), std::max(1, height()));
    }
    int widest = 0;
    for (const QString& line : m_lines)
        widest = std::max(widest, fm.horizontalAdvance(line));
    const int gap = fm.horizontalAdvance(QStringLiteral("    "));
    return std::max(widest + gap + kSecretTextInset, std::max(1, width()));
}

// The old offset is reduced first because the period may have shrunk since the last tick. With
// period 60, offset 55 and 10 pixels per step, the result is (55+10) % 60 = 5.
void TSecretPanel::Step() {
    const int period = Period();
    m_offset = period > 0 ? (m_offset % period + m_pixels) % period : 0;
    update();
}

void TSecretPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(m_color));
    const int period = Period();
    if (period <= 0)
        return;
    p.setPen(isEnabled() ? ToQColor(m_fontColor) : flat::DisabledText());
    const QFontMetrics fm = fontMetrics();
    const int lineHeight = fm.lineSpacing();
    // Reduced again because a resize can change the period between timer ticks.
    const int offset = m_offset % period;
    // The text is drawn twice, one period apart: as the first copy leaves
    // on one side the second one comes in on the other.
    for (int copy = 0; copy < 2; ++copy) {
        // Copy 0 starts at -offset and copy 1 at period-offset.
        const int shift = copy * period - offset;
        if (m_vertical) {
            for (int i = 0; i < m_lines.size(); ++i) {
                const int y = shift + int(i) * lineHeight;
                // Lines wholly above or below the panel are skipped.
                if (y >= height() || y + lineHeight <= 0)
                    continue;
                // In vertical mode each line is centred horizontally on its own.
                const int x = (width() - fm.horizontalAdvance(m_lines[i])) / 2;
                p.drawText(QPoint(x, y + fm.ascent()), m_lines[i]);
            }
        } else {
            // Only a copy starting past the right edge is skipped; copies partly off the left side
            // are still drawn and clipped.
            if (shift >= width())
                continue;
            // The whole block of lines is centred vertically, so several lines scroll sideways
            // together.
            const int top = (height() - int(m_lines.size()) * lineHeight) / 2;
            for (int i = 0; i < m_lines.size(); ++i)
                p.drawText(
                    QPoint(shift + kSecretTextInset, top + int(i) * lineHeight + fm.ascent()),
                    m_lines[i]);
        }
    }
}

// Accepting the left press makes this widget receive the matching release, which mouseReleaseEvent
// turns into clicked().
void TSecretPanel::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        e->accept();
    else
        QWidget::mousePressEvent(e);
}

void TSecretPanel::mouseReleaseEvent(QMouseEvent* e) {
    QWidget::mouseReleaseEvent(e);
    if (IsClickRelease(this, e))
        emit clicked();
}

// ---- TFlatScrollbar --------------------------------------------------------

namespace {
// The platform's standard length of a scroll arrow button.
constexpr int kArrowButtonLength = 16;
// The first repeat of an arrow or page action fires after 300 ms. repeatAction then shortens the
// interval to kRepeatIntervalMs.
constexpr int kRepeatDelayMs = 300;
constexpr int kRepeatIntervalMs = 50;
// Qt reports wheel angles in eighths of a degree, and one standard notch is 120 units.
constexpr int kWheelNotch = 120;
} // namespace

// Strong focus is what lets keyPressEvent work. Mouse tracking delivers moves with no button held,
// so the thumb's hover highlight can follow the pointer.
TFlatScrollbar::TFlatScrollbar(QWidget* parent) : QWidget(parent) {
    flat::InstallAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    connect(&m_repeat, &QTimer::timeout, this, &TFlatScrollbar::repeatAction);
}

// A max below min is raised to min, so the range is never inverted. The position is clamped
// silently: no scroll signal and no accessibility notification.
void TFlatScrollbar::setRange(int min, int max) {
    m_min = min;
    m_max = std::max(min, max);
    m_position = std::clamp(m_position, m_min, m_max);
    update();
}

// Programmatic setter. It informs screen readers but never emits scroll, unlike userSet, and does
// nothing when the clamped value is unchanged.
void TFlatScrollbar::setPosition(int position) {
    const int p = std::clamp(position, m_min, m_max);
    if (p == m_position)
        return;
    m_position = p;
    update();
    NotifyValue();
}

void TFlatScrollbar::NotifyValue() {
    if (!QAccessible::isActive())
        return; // no screen reader listens
    QAccessibleValueChangeEvent event(this, m_position);
    QAccessible::updateAccessibility(&event);
}

void TFlatScrollbar::setVertical(bool vertical) {
    m_vertical = vertical;
    update();
}

void TFlatScrollbar::setSmallChange(int step) {
    m_smallChange = std::max(1, step);
}

void TFlatScrollbar::setLargeChange(int step) {
    m_largeChange = std::max(1, step);
}

// Arrow buttons are 16 pixels long, or a third of length() when the bar is short. A length of 30
// gives 10.
int TFlatScrollbar::ButtonLength() const {
    return std::min(kArrowButtonLength, std::max(0, length() / 3));
}

// The thumb is as long as a button, at least 1 and at most the track. The position maps linearly
// onto the remaining travel. With length 200: button 16, track 168, travel 152; position 50 of
// 0..100 gives 16 + 50*152/100 = 92. The product is computed in 64 bits. With no travel or an
// empty range, the thumb rests at the track start.
int TFlatScrollbar::thumbStart() const {
    const int button = ButtonLength();
    const int track = std::max(0, length() - 2 * button);
    const int thumb = std::min(track, std::max(1, button));
    const int travel = track - thumb;
    if (travel <= 0 || m_max <= m_min)
        return button;
    return button + int(qint64(m_position - m_min) * travel / (qint64(m_max) - m_min));
}

// The track and thumb arithmetic here must stay the same as in thumbStart and mouseMoveEvent.
QRect TFlatScrollbar::ThumbRect() const {
    const int button = ButtonLength();
    const int track = std::max(0, length() - 2 * button);
    const int thumb = std::min(track, std::max(1, button));
    const int start = thumbStart();
    return m_vertical ? QRect(0, start, width(), thumb) : QRect(start, 0, thumb, height());
}

// The arrows are tested before the thumb. On a tiny bar the arrow zones therefore win over the
// track. Track ranges are half-open.
TFlatScrollbar::Part TFlatScrollbar::partAt(const QPoint& p) const {
    const int a = along(p);
    const int button = ButtonLength();
    if (a < button)
        return Part::DecArrow;
    if (a >= length() - button)
        return Part::IncArrow;
    const QRect thumb = ThumbRect();
    const int thumbFrom = m_vertical ? thumb.top() : thumb.left();
    const int thumbTo = thumbFrom + (m_vertical ? thumb.height() : thumb.width());
    if (a < thumbFrom)
        return Part::DecPage;
    if (a >= thumbTo)
        return Part::IncPage;
    return Part::Thumb;
}

// Goes through userSet, so unlike setPosition it emits scroll.
void TFlatScrollbar::ScrollTo(int position) {
    userSet(position);
}

void TFlatScrollbar::userSet(int position) {
    const int p = std::clamp(position, m_min, m_max);
    if (p == m_position)
        return;
    m_position = p;
    update();
    NotifyValue();
    emit scroll(m_position);
}

// Runs once on the press itself and then on each timer tick while the button is held.
void TFlatScrollbar::repeatAction() {
    switch (m_pressedPart) {
    case Part::DecArrow:
        userSet(m_position - m_smallChange);
        break;
    case Part::IncArrow:
        userSet(m_position + m_smallChange);
        break;
    case Part::DecPage:
    case Part::IncPage:
        // Paging stops once the thumb has reached the pointer.
        if (partAt(m_pressPoint) != m_pressedPart) {
            m_repeat.stop();
            return;
        }
        userSet(m_position + (m_pressedPart == Part::DecPage ? -m_largeChange : m_largeChange));
        break;
    default:
        m_repeat.stop();
        return;
    }
    // The first call comes from the press before the timer starts, so this only shortens the
    // interval after the initial 300 ms delay has fired.
    if (m_repeat.isActive() && m_repeat.interval() != kRepeatIntervalMs)
        m_repeat.setInterval(kRepeatIntervalMs);
}

void TFlatScrollbar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(e);
        return;
    }
    e->accept();
    m_pressPoint = e->position().toPoint();
    m_pressedPart = partAt(m_pressPoint);
    if (m_pressedPart == Part::Thumb) {
        m_dragging = true;
        m_dragMoved = false;
        // Keeps the pointer's offset within the thumb, so the thumb does not jump to put its start
        // under the pointer.
        m_dragOffset = along(m_pressPoint) - thumbStart();
        update();
        return;
    }
    repeatAction();
    m_repeat.start(kRepeatDelayMs);
}

void TFlatScrollbar::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (m_dragging) {
        const int button = ButtonLength();
        const int track = std::max(0, length() - 2 * button);
        const int travel = track - std::min(track, std::max(1, button));
        if (travel > 0 && m_max > m_min) {
            // The pixel position the thumb's start would take, measured from the track start.
            const qint64 pixels = along(pos) - m_dragOffset - button;
            const qint64 range = qint64(m_max) - m_min;
            // Rounded to the nearest position so that the thumb follows the
            // pointer both ways alike.
            const qint64 value = m_min + (pixels * range * 2 + (pixels >= 0 ? travel : -travel)) /
                                             (2 * qint64(travel));
            // Example of the rounding above: travel 152, range 100, pixels 77 give (15400 + 152) /
            // 304 = 51, where plain truncation would give 50. Adding -travel for negative pixels
            // makes truncation toward zero round symmetrically.
            const int p = int(std::clamp<qint64>(value, m_min, m_max));
            if (p != m_position) {
                m_dragMoved = true;
                userSet(p);
            }
        }
        return;
    }
    // Outside a drag, the press point tracks the pointer only while an arrow or page press is
    // active.
    if (m_pressedPart != Part::None)
        m_pressPoint = pos;
    const bool hover = ThumbRect().contains(pos);
    if (hover != m_hoverThumb) {
        m_hoverThumb = hover;
        update();
    }
}

void TFlatScrollbar::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    // Stopping the timer and clearing m_pressedPart ends any arrow or page repeat, because
    // repeatAction's default branch stops the timer.
    m_repeat.stop();
    if (m_dragging) {
        m_dragging = false;
        // A click on the thumb that did not move it still reports where the
        // bar stands: the user did scroll, to the same place.
        if (!m_dragMoved)
            emit scroll(m_position);
    }
    m_pressedPart = Part::None;
    update();
}

void TFlatScrollbar::wheelEvent(QWheelEvent* e) {
    if (!isEnabled()) {
        e->ignore();
        return;
    }
    const QPoint angle = e->angleDelta();
    // Only a horizontal wheel's delta is negated. Inverted (natural) scrolling is flipped back, so
    // direction depends on the physical turn.
    int delta = angle.y() != 0 ? angle.y() : -angle.x();
    if (e->inverted())
        delta = -delta;
    // Partial deltas from fine-grained wheels and touchpads accumulate until they reach a whole
    // notch. Two events of 60 give 0 notches and then 1. The remainder keeps its sign because
    // division truncates toward zero.
    m_wheelRest += delta;
    const int notches = m_wheelRest / kWheelNotch;
    m_wheelRest -= notches * kWheelNotch;
    e->accept();
    if (notches == 0)
        return;
    // Turning the wheel away from the user moves the thumb towards the
    // right end of a horizontal bar (louder, later) and up a vertical one.
    const int step = notches * m_smallChange * std::max(1, QApplication::wheelScrollLines());
    userSet(m_vertical ? m_position - step : m_position + step);
}

// Left and Up always decrease, and Right and Down always increase, whatever the orientation. Keys
// not listed go to QWidget unaccepted.
void TFlatScrollbar::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        userSet(m_position - m_smallChange);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        userSet(m_position + m_smallChange);
        break;
    case Qt::Key_PageUp:
        userSet(m_position - m_largeChange);
        break;
    case Qt::Key_PageDown:
        userSet(m_position + m_largeChange);
        break;
    case Qt::Key_Home:
        userSet(m_min);
        break;
    case Qt::Key_End:
        userSet(m_max);
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}

// Clears the hover highlight, since no move event reports the pointer leaving the thumb once it
// has left the widget.
void TFlatScrollbar::leaveEvent(QEvent* e) {
    if (m_hoverThumb) {
        m_hoverThumb = false;
        update();
    }
    QWidget::leaveEvent(e);
}

void TFlatScrollbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(m_color));
    const int button = ButtonLength();
    // A zero button length (a bar shorter than 3 pixels) hides the arrow buttons.
    if (button > 0) {
        const QRect dec = m_vertical ? QRect(0, 0, width(), button) : QRect(0, 0, button, height());
        const QRect inc = m_vertical ? QRect(0, height() - button, width(), button)
                                     : QRect(width() - button, 0, button, height());
        const QColor face = ToQColor(m_buttonColor);
        const QColor border = ToQColor(m_buttonBorderColor);
        // The arrow takes the border colour, or the track colour when the
        // button is all one colour.
        const QColor arrow = border == face ? ToQColor(m_color) : border;
        for (const QRect& r : {dec, inc}) {
            p.fillRect(r, face);
            flat::DrawBorder(p, r, border);
        }
        flat::DrawArrow(p, dec, m_vertical ? Qt::UpArrow : Qt::LeftArrow, arrow);
        flat::DrawArrow(p, inc, m_vertical ? Qt::DownArrow : Qt::RightArrow, arrow);
    }
    const QRect thumb = ThumbRect();
    // The thumb is empty when no track remains between the buttons.
    if (thumb.isEmpty())
        return;
    // The thumb is highlighted while dragged, hovered or focused, but never when disabled.
    const bool hot = isEnabled() && (m_dragging || m_hoverThumb || hasFocus());
    p.fillRect(thumb, ToQColor(hot ? m_thumbFocusedColor : m_thumbColor));
    flat::DrawBorder(p, thumb, ToQColor(m_thumbBorderColor));
    // The bevel sits one pixel inside the border, so the two outlines do not overwrite each other.
    flat::DrawFrame3D(p, thumb.adjusted(1, 1, -1, -1), ToQColor(m_thumbHighlightColor),
                      ToQColor(m_thumbShadowColor));
}

// ---- TFlatTitlebar ---------------------------------------------------------

TFlatTitlebar::TFlatTitlebar(QWidget* parent) : QWidget(parent) {
    // Puts the font colour into the palette straight away, so children see it from the start.
    colorsChanged();
}

void TFlatTitlebar::setCaption(const QString& c) {
    m_caption = c;
    update();
}

// SetRole resolves the colour at call time, so this must run again whenever the application
// palette changes, as event does.
void TFlatTitlebar::colorsChanged() {
    // The font colour is what plain children of the bar write with.
    QPalette pal = palette();
    flat::SetRole(pal, QPalette::WindowText, m_fontColor);
    setPalette(pal);
    update();
}

void TFlatTitlebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(m_titlebarColor));
    if (m_caption.isEmpty())
        return;
    // The caption ends where the first of the bar's buttons begins.
    int right = width() - 4;
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w->isVisible() && !w->isWindow() && w->x() > width() / 2)
            right = std::min(right, w->x() - 2);
    }
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    const QFontMetrics fm(f);
    const QRect textRect(4, 0, std::max(0, right - 4), height());
    // The colour follows the top-level window's activation, and changeEvent repaints when it
    // changes.
    const TColor color = window()->isActiveWindow() ? m_activeTextColor : m_inactiveTextColor;
    p.setPen(ToQColor(color));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(m_caption, Qt::ElideRight, textRect.width()));
}

void TFlatTitlebar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    e->accept();
    m_dragging = true;
    m_systemMoveTried = false;
    // Stores the pointer's offset from the window origin so the window keeps the same grab point
    // while it follows the pointer.
    m_pressOffset = e->globalPosition().toPoint() - window()->pos();
}

void TFlatTitlebar::mouseMoveEvent(QMouseEvent* e) {
    if (!m_dragging || !(e->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(e);
        return;
    }
    e->accept();
    QWidget* w = window();
    // The system move is tried once per drag, on the first move after the press.
    if (!m_systemMoveTried) {
        m_systemMoveTried = true;
        // Where the window system moves windows itself (Wayland does not let
        // a program place its windows) it is asked to; otherwise the window
        // follows the pointer here.
        if (QWindow* handle = w->windowHandle(); handle && handle->startSystemMove()) {
            // Once the window system has taken over, this bar stops moving the window itself.
            m_dragging = false;
            return;
        }
    }
    w->move(e->globalPosition().toPoint() - m_pressOffset);
}

void TFlatTitlebar::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        m_dragging = false;
    QWidget::mouseReleaseEvent(e);
}

// Ends any drag so the press of the double click does not go on moving the window.
void TFlatTitlebar::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        m_dragging = false;
        emit doubleClicked();
        e->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(e);
}

bool TFlatTitlebar::event(QEvent* e) {
    // The base class handles the event first, and only then are the colours recomputed from the
    // new application palette.
    const bool result = QWidget::event(e);
    if (e->type() == QEvent::ApplicationPaletteChange)
        colorsChanged();
    return result;
}

void TFlatTitlebar::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange)
        update();
}
