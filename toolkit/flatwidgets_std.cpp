// The standard controls: panels, labels, edits, list and combo boxes, check
// boxes, group boxes, buttons, menu and speed-bar items, hint boxes.
#include "toolkit/flatwidgets.h"
#include "toolkit/flatwidgets_p.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace flat {

// The triangle's base is 2*half and its height about half+0.5. A 16x12 rect gives half = 3: the
// tip sits 1.5 from the centre and the base 2 from it on the other side. Any arrow type other than
// the three named ones, NoArrow included, draws a down arrow.
void DrawArrow(QPainter& p, const QRect& r, Qt::ArrowType arrow, const QColor& c) {
    // Half the base of the triangle; its height is the same.
    const int half = std::max(1, std::min(r.width(), r.height()) / 4);
    const QPointF centre = QRectF(r).center();
    QPainterPath path;
    switch (arrow) {
    case Qt::LeftArrow:
        path.moveTo(centre.x() - half / 2.0, centre.y());
        path.lineTo(centre.x() + half / 2.0 + 0.5, centre.y() - half);
        path.lineTo(centre.x() + half / 2.0 + 0.5, centre.y() + half);
        break;
    case Qt::RightArrow:
        path.moveTo(centre.x() + half / 2.0, centre.y());
        path.lineTo(centre.x() - half / 2.0 - 0.5, centre.y() - half);
        path.lineTo(centre.x() - half / 2.0 - 0.5, centre.y() + half);
        break;
    case Qt::UpArrow:
        path.moveTo(centre.x(), centre.y() - half / 2.0);
        path.lineTo(centre.x() - half, centre.y() + half / 2.0 + 0.5);
        path.lineTo(centre.x() + half, centre.y() + half / 2.0 + 0.5);
        break;
    case Qt::DownArrow:
    default:
        path.moveTo(centre.x(), centre.y() + half / 2.0);
        path.lineTo(centre.x() - half, centre.y() - half / 2.0 - 0.5);
        path.lineTo(centre.x() + half, centre.y() - half / 2.0 - 0.5);
        break;
    }
    path.closeSubpath();
    p.save();
    // With antialiasing off, the small triangle is filled on whole pixels instead of being blurred
    // at its edges.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
    p.restore();
}

void DrawCheckMark(QPainter& p, const QRect& r, const QColor& c) {
    // The 2.5 inset keeps the stroke inside r. A rect 5 px or less in either dimension leaves an
    // empty box, and nothing is drawn.
    const QRectF box = QRectF(r).adjusted(2.5, 2.5, -2.5, -2.5);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // The stroke scales with the box: a 16 px rect gives an 11 px box and a 2.75 px pen, and it
    // never gets thinner than 1.5.
    QPen pen(c, std::max(1.5, box.width() / 4.0));
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The three points are the left edge at 55% of the height, the bottom at 40% of the width, and
    // the top-right corner.
    const QPointF points[3] = {
        {box.left(), box.top() + box.height() * 0.55},
        {box.left() + box.width() * 0.4, box.bottom()},
        {box.right(), box.top()},
    };
    p.drawPolyline(points, 3);
    p.restore();
}

} // namespace flat

namespace {

// Panels and labels report a click when the left button is released over
// them; the press must be accepted for the release to come here at all.
bool IsClickRelease(const QWidget* w, const QMouseEvent* e) {
    // The position is in widget coordinates, so a press that is dragged off the widget before
    // release is not a click.
    return e->button() == Qt::LeftButton && w->rect().contains(e->position().toPoint());
}

void DrawCaption(QPainter& p, const QRect& r, Qt::Alignment alignment, const QString& caption,
                 const QColor& c) {
    if (caption.isEmpty())
        return;
    p.setPen(c);
    // TextSingleLine makes newlines in the caption show as spaces, keeping the caption on one
    // line.
    p.drawText(r, int(alignment) | Qt::TextSingleLine, caption);
}

} // namespace

// ---- TPanel ----------------------------------------------------------------

TPanel::TPanel(QWidget* parent) : QFrame(parent) {}

void TPanel::setCaption(const QString& c) {
    m_caption = c;
    update();
}

void TPanel::setAlignment(Qt::Alignment a) {
    m_alignment = a;
    update();
}

void TPanel::setBevel(bool raised) {
    m_raised = raised;
    update();
}

void TPanel::colorsChanged() {
    update();
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, ToQColor(m_color));
    if (m_raised) {
        // The bevel takes the outer pixel ring, so the caption rect is inset by one pixel before
        // the 2 px side margins are added.
        flat::DrawFrame3D(p, r, ToQColor(clBtnHighlight), ToQColor(clBtnShadow));
        r.adjust(1, 1, -1, -1);
    }
    DrawCaption(p, r.adjusted(2, 0, -2, 0), m_alignment, m_caption,
                isEnabled() ? ToQColor(m_fontColor) : flat::DisabledText());
}

void TPanel::mousePressEvent(QMouseEvent* e) {
    // Accepting the left press lets the release reach mouseReleaseEvent. Other buttons go to
    // QFrame and so on to the parent.
    if (e->button() == Qt::LeftButton)
        e->accept();
    else
        QFrame::mousePressEvent(e);
}

void TPanel::mouseReleaseEvent(QMouseEvent* e) {
    QFrame::mouseReleaseEvent(e);
    if (IsClickRelease(this, e))
        emit clicked();
}

// ---- TLabel ----------------------------------------------------------------

void TLabel::setCaption(const QString& c) {
    setText(c);
    // The focus control's accessible name follows the caption. setFocusControl copies the current
    // text the other way when the control is attached.
    if (m_focusControl)
        m_focusControl->setAccessibleName(c);
}

void TLabel::setFocusControl(QWidget* control) {
    m_focusControl = control;
    if (control)
        control->setAccessibleName(text());
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    // Captions are shown as they are: a track title that looks like markup
    // is still just a title.
    setTextFormat(Qt::PlainText);
    // The palette is set at once, so m_fontColor applies before the first paint.
    colorsChanged();
}

void TLabel::setElided(bool elided) {
    m_elided = elided;
    update();
}

// Without word wrap, the result is the whole text or the text elided at the right. With wrap, room
// is how many lines fit: a 40 px height and 16 px line spacing give 2. The last allowed line takes
// all remaining text, elided when it overflows.
QStringList TLabel::ShownLines(bool* cut) const {
    *cut = false;
    const QString text = QLabel::text();
    const QRect space = contentsRect();
    const QFontMetrics metrics(font());
    if (!wordWrap()) {
        if (metrics.horizontalAdvance(text) <= space.width())
            return {text};
        *cut = true;
        return {metrics.elidedText(text, Qt::ElideRight, space.width())};
    }
    const int room = std::max(1, space.height() / std::max(1, metrics.lineSpacing()));
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(space.width());
        // This line is the last that fits, so everything from its start must be shown on it.
        if (int(lines.size()) + 1 == room) {
            const QString rest = text.mid(line.textStart());
            *cut = rest.size() > line.textLength();
            lines << (*cut ? metrics.elidedText(rest.simplified(), Qt::ElideRight, space.width())
                           : rest);
            break;
        }
        // Earlier lines are trimmed so that breaks at spaces leave no leading or trailing blanks.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QString TLabel::ShownText() const {
    // When eliding is off, the full text is shown and no layout is done.
    if (!m_elided)
        return text();
    bool cut = false;
    return ShownLines(&cut).join(QLatin1Char('\n'));
}

bool TLabel::Elided() const {
    bool cut = false;
    // The layout runs only when eliding is on; otherwise the text never counts as cut.
    if (m_elided)
        ShownLines(&cut);
    return cut;
}

QString TLabel::ToolTipText() const {
    const QString hint = Hint();
    // When nothing is cut, the tip is the hint alone; an empty hint hides the tooltip. A hint that
    // already holds the full text is also used as it is.
    if (!Elided() || (!hint.isEmpty() && hint.contains(text())))
        return hint;
    // A cut text puts the full text in the tip, with the hint on a second line unless it is empty
    // or already part of the text.
    return hint.isEmpty() || text().contains(hint) ? text() : text() + QLatin1Char('\n') + hint;
}

void TLabel::paintEvent(QPaintEvent* e) {
    if (!m_elided) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter painter(this);
    // Drawing through the style uses the palette's disabled colours when the label is disabled, as
    // QLabel does.
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                          ShownText(), foregroundRole());
}

bool TLabel::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip && m_elided) {
        const QString tip = ToolTipText();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), tip, this);
        // Returning true keeps QLabel from showing its own tooltip over this one.
        return true;
    }
    const bool result = QLabel::event(e);
    // System colours are resolved into the palette, so a new application
    // palette must be resolved again.
    if (e->type() == QEvent::ApplicationPaletteChange)
        colorsChanged();
    return result;
}

void TLabel::colorsChanged() {
    QPalette pal = palette();
    flat::SetRole(pal, QPalette::WindowText, m_fontColor);
    setPalette(pal);
}

void TLabel::mousePressEvent(QMouseEvent* e) {
    // The base class runs first, and the left press is then accepted anyway, so the release comes
    // back here for clicked().
    QLabel::mousePressEvent(e);
    if (e->button() == Qt::LeftButton)
        e->accept();
}

void TLabel::mouseReleaseEvent(QMouseEvent* e) {
    QLabel::mouseReleaseEvent(e);
    if (IsClickRelease(this, e))
        emit clicked();
}

// ---- TEdit -----------------------------------------------------------------

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    colorsChanged();
}

bool TEdit::event(QEvent* e) {
    // The base class handles the event first, then the colour roles are set again on the palette.
    const bool result = QLineEdit::event(e);
    if (e->type() == QEvent::ApplicationPaletteChange)
        colorsChanged();
    return result;
}

void TEdit::colorsChanged() {
    QPalette pal = palette();
    // Base is the field's background and Text its font colour.
    flat::SetRole(pal, QPalette::Base, m_color);
    flat::SetRole(pal, QPalette::Text, m_fontColor);
    setPalette(pal);
}

// ---- TListBox --------------------------------------------------------------

TListBox::TListBox(QWidget* parent) : QListWidget(parent) {
    colorsChanged();
}

QStringList TListBox::Items() const {
    QStringList items;
    items.reserve(count());
    for (int i = 0; i < count(); ++i)
        items.append(item(i)->text());
    return items;
}

void TListBox::setItems(const QStringList& items) {
    // The old items are dropped and the new ones appended in order, so any previous selection is
    // lost.
    clear();
    addItems(items);
}

bool TListBox::event(QEvent* e) {
    const bool result = QListWidget::event(e);
    if (e->type() == QEvent::ApplicationPaletteChange)
        colorsChanged();
    return result;
}

void TListBox::colorsChanged() {
    QPalette pal = palette();
    flat::SetRole(pal, QPalette::Base, m_color);
    flat::SetRole(pal, QPalette::Text, m_fontColor);
    setPalette(pal);
}

// ---- TComboBox -------------------------------------------------------------

namespace {

QStringList ComboItems(const QComboBox* combo) {
    QStringList items;
    items.reserve(combo->count());
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

// Replacing the item list is not a choice of the user: no change signal is
// raised, and the chosen index stays when the new list still has it.
void ReplaceComboItems(QComboBox* combo, const QStringList& items) {
    // The index is read before clear() resets it.
    const int previous = combo->currentIndex();
    // The blocker covers clear, add and restore, so no index-change signal fires even when the
    // index moves.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(items);
    // With a previous index of 3 and a new list of two items, the index is not restored and stays
    // where the new list leaves it. A previous -1 is never restored.
    if (previous >= 0 && previous < combo->count())
        combo->setCurrentIndex(previous);
}

} // namespace

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {}

QStringList TComboBox::Items() const {
    return ComboItems(this);
}

void TComboBox::setItems(const QStringList& items) {
    ReplaceComboItems(this, items);
}

// TFlatComboBox shares the item handling.
QStringList TFlatComboBox::Items() const {
    return ComboItems(this);
}

void TFlatComboBox::setItems(const QStringList& items) {
    ReplaceComboItems(this, items);
}

// ---- simple controls -------------------------------------------------------

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) {}

TGroupBox::TGroupBox(QWidget* parent) : QGroupBox(parent) {}

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent) {}

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
    // With autoRaise, the button's frame appears only while the mouse is over it.
    setAutoRaise(true);
}

TMenuItem::TMenuItem(QObject* parent) : QAction(parent) {}

TSpeedItem::TSpeedItem(QObject* parent) : QAction(parent) {}

THintBox::THintBox(QWidget* parent) : QLabel(parent) {
    // Hint lines are shown as plain text, wrapped and anchored at the top left.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void THintBox::setLines(const QStringList& lines) {
    m_lines = lines;
    // m_lines keeps the list as given, while the label shows it joined by newlines; word wrap may
    // break long lines further.
    setText(lines.join(QLatin1Char('\n')));
}
