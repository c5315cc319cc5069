/*
 * A bar that holds a position from 0 to 100 and paints it inside a one-pixel frame. It repaints
 * only the part that changes. setPosition and UserSet both clamp the value and repaint just the
 * strip between the old and new filled ends, but only UserSet emits changed. When the bar is
 * interactive, mouse presses, drags, releases and the arrow and page keys become positions through
 * PositionAt or fixed steps and go through UserSet. A release or a handled key then emits
 * released. m_dragging links press, move and release, so a move only counts after an interactive
 * left press.
 */
#include "recorder/levelbar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <utility>

TLevelBar::TLevelBar(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    // The bar paints every pixel of its rectangle, so a new level repaints
    // the bar alone and nothing behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TLevelBar::setPosition(int position) {
    position = std::clamp(position, 0, 100);
    if (position == m_position)
        return;
    UpdateBetween(std::exchange(m_position, position), position);
}

// The filled part is measured inside the frame. A horizontal bar fills from the left, and a
// vertical one fills up from the bottom. For example, a bar 102 pixels high has inner rows 1 to
// 100. At position 37 its top is 100 - 37 + 1 = 64, so rows 64 to 100 are filled, which is 37
// rows.
QRect TLevelBar::FilledRect(int position) const {
    QRect filled = rect().adjusted(1, 1, -1, -1);
    if (m_vertical)
        filled.setTop(filled.bottom() - filled.height() * position / 100 + 1);
    else
        filled.setWidth(filled.width() * position / 100);
    return filled;
}

void TLevelBar::UpdateBetween(int from, int to) {
    // The filled parts of both positions start at the same end of the bar:
    // only the strip between their other ends changes colour. A meter that
    // moves a little repaints a sliver instead of the whole bar.
    const QRect a = FilledRect(from);
    const QRect b = FilledRect(to);
    QRect strip = a.united(b);
    // The union covers the larger filled part, and the strip is its far end, as deep as the
    // difference. Horizontal example with inner width 100: going from 30 to 50, the union is x 1
    // to 50 and its left becomes 50 - 20 + 1 = 31, so only x 31 to 50 repaints.
    if (m_vertical)
        strip.setBottom(strip.top() + std::abs(a.height() - b.height()) - 1);
    else
        strip.setLeft(strip.right() - std::abs(a.width() - b.width()) + 1);
    // Two positions can round to the same size on a small bar, and then there is nothing to
    // repaint.
    if (!strip.isEmpty())
        update(strip);
}

void TLevelBar::setVertical(bool vertical) {
    m_vertical = vertical;
    update();
}

void TLevelBar::setInteractive(bool interactive) {
    m_interactive = interactive;
    setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TLevelBar::setColor(TColor c) {
    m_color = c;
    update();
}

void TLevelBar::setColorElement(TColor c) {
    m_colorElement = c;
    update();
}

void TLevelBar::paintEvent(QPaintEvent*) {
    // Plain fills only (the frame too): the meter repaints several times a
    // second, and filling rectangles is the painter's cheapest work.
    QPainter painter(this);
    // Filling the whole rectangle in the Mid colour and then the inner one leaves that colour as a
    // one-pixel frame.
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    painter.fillRect(rect().adjusted(1, 1, -1, -1), ToQColor(m_color));
    const QRect filled = FilledRect(m_position);
    QColor element = ToQColor(m_colorElement);
    // A disabled bar shows its level in the disabled text colour instead of its own element
    // colour.
    if (!isEnabled())
        element = palette().color(QPalette::Disabled, QPalette::WindowText);
    // Position 0, or a bar too small for its frame, gives an empty filled part.
    if (filled.width() > 0 && filled.height() > 0)
        painter.fillRect(filled, element);
    // Only interactive bars take focus, so only they ever draw this dotted frame.
    if (hasFocus()) {
        const QRect frame = rect().adjusted(0, 0, -1, -1);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(frame.adjusted(1, 1, -1, -1));
    }
}

int TLevelBar::PositionAt(const QPoint& p) const {
    // Using std::max avoids a division by zero on bars two pixels or less along their length.
    // Example: with width 102 the span is 100, so a click at x 51 gives 50, and x 0 gives -1,
    // which is clamped to 0.
    const int span = std::max(1, (m_vertical ? height() : width()) - 2);
    const int along = m_vertical ? height() - 1 - p.y() : p.x() - 1;
    return std::clamp(along * 100 / span, 0, 100);
}

void TLevelBar::UserSet(int position) {
    position = std::clamp(position, 0, 100);
    if (position == m_position)
        return;
    UpdateBetween(std::exchange(m_position, position), position);
    emit changed(m_position);
}

void TLevelBar::mousePressEvent(QMouseEvent* e) {
    // Other buttons and non-interactive bars leave the event to QWidget so it can propagate.
    if (!m_interactive || e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    m_dragging = true;
    UserSet(PositionAt(e->position().toPoint()));
}

void TLevelBar::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging)
        UserSet(PositionAt(e->position().toPoint()));
}

void TLevelBar::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_dragging || e->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    m_dragging = false;
    // The release point sets the final position, and released is emitted even when it did not
    // move.
    UserSet(PositionAt(e->position().toPoint()));
    emit released(m_position);
}

void TLevelBar::keyPressEvent(QKeyEvent* e) {
    if (!m_interactive) {
        QWidget::keyPressEvent(e);
        return;
    }
    int step = 0;
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        step = 5;
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        step = -5;
        break;
    case Qt::Key_PageUp:
        step = 20;
        break;
    case Qt::Key_PageDown:
        step = -20;
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    // Steps are clamped, so Up at 98 gives 100. released is emitted for every handled key, even at
    // either end.
    UserSet(m_position + step);
    emit released(m_position);
}
