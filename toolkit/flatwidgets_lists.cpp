// Flat list boxes (with and without check marks) and the flat combo box.
#include "toolkit/flatwidgets.h"
#include "toolkit/flatwidgets_p.h"

#include <QAccessible>
#include <QDataStream>
#include <QDrag>
#include <QDropEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>

#include <algorithm>
#include <functional>

namespace {

// Side in pixels of the check square in a check list's rows.
constexpr int kItemCheckSize = 13;

// Where an item's text stands within its row.
QRect ItemTextRect(const QRect& item, bool checks) {
    // In a check list, the text starts 2 + 13 + 4 = 19 pixels into the row, clear of the square.
    // In a plain list it starts 3 pixels in.
    const int left = item.left() + (checks ? 2 + kItemCheckSize + 4 : 3);
    return QRect(left, item.top(), item.right() - left + 1, item.height());
}

// The text as a row of `view` shows it in `width`: cut as the view's elide
// mode says (a long path of a file list gives way at its start).
QString ItemShownText(const QWidget* widget, const QFont& font, const QString& text, int width) {
    const auto* view = qobject_cast<const QAbstractItemView*>(widget);
    // A widget that is not an item view falls back to cutting at the right end.
    const Qt::TextElideMode mode = view ? view->textElideMode() : Qt::ElideRight;
    return QFontMetrics(font).elidedText(text, mode, width);
}

// The header of a check list with columns; null for a plain list.
const QHeaderView* HeaderOf(const QWidget* widget) {
    const auto* list = qobject_cast<const TFlatCheckListBox*>(widget);
    // Header() stays null until the check list is given column titles, so a plain list or a check
    // list without columns gets null.
    return list ? list->Header() : nullptr;
}

// Where a column stands within a row.
QRect ColumnRect(const QRect& row, const QHeaderView* header, int column) {
    // sectionViewportPosition follows the header's own scrolling, so cells line up with the
    // visible sections.
    return QRect(row.left() + header->sectionViewportPosition(column), row.top(),
                 header->sectionSize(column), row.height());
}

// Paints the items of the flat list boxes from their colours and, for the
// check list, draws the check squares and toggles them for the user.
class FlatItemDelegate : public QStyledItemDelegate {
public:
    struct Colors {
        TColor rows = clWindow; // item rows
        TColor selected = clBtnFace;
        TColor font = clWindowText;
        TColor box = clWindow; // inside of a check square
        TColor border = clBtnShadow;
        TColor check = clBtnShadow;
    };

    FlatItemDelegate(QObject* parent, bool checks)
        : QStyledItemDelegate(parent), m_checks(checks) {}

    Colors colors;
    // Called after the user toggled the check mark of a row.
    std::function<void(int)> userToggled;

    // The square is 13 pixels, or the row height minus 2 when that is smaller, but at least 1. It
    // sits 2 pixels from the left and is centred vertically. A row 10 high gets an 8-pixel square
    // at top + 1.
    static QRect BoxRect(const QRect& item) {
        const int size = std::max(1, std::min(kItemCheckSize, item.height() - 2));
        return QRect(item.left() + 2, item.top() + (item.height() - size) / 2, size, size);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        p->save();
        const bool selected = option.state & QStyle::State_Selected;
        const bool enabled = option.state & QStyle::State_Enabled;
        // The selection colour fills the whole row, including the area behind the check square.
        p->fillRect(option.rect, ToQColor(selected ? colors.selected : colors.rows));
        if (m_checks) {
            const QRect box = BoxRect(option.rect);
            p->fillRect(box, ToQColor(colors.box));
            flat::DrawBorder(*p, box, ToQColor(colors.border));
            // Only a full Checked state draws the mark; a partially checked item shows an empty
            // square.
            if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked)
                flat::DrawCheckMark(*p, box,
                                    enabled ? ToQColor(colors.check) : flat::DisabledText());
        }
        QRect textRect = ItemTextRect(option.rect, m_checks);
        // An item's own font and text colour win over the list's.
        const QVariant ownFont = index.data(Qt::FontRole);
        const QFont font = ownFont.isValid() ? qvariant_cast<QFont>(ownFont) : option.font;
        const QVariant ownColor = index.data(Qt::ForegroundRole);
        QColor pen = ToQColor(colors.font);
        // A valid colour in the foreground role wins. Otherwise the colour of a brush in that role
        // is used. With neither, the list's font colour stays.
        if (ownColor.canConvert<QColor>() && qvariant_cast<QColor>(ownColor).isValid())
            pen = qvariant_cast<QColor>(ownColor);
        else if (ownColor.canConvert<QBrush>())
            pen = qvariant_cast<QBrush>(ownColor).color();
        p->setFont(font);
        p->setPen(enabled ? pen : flat::DisabledText());
        const QHeaderView* header = HeaderOf(option.widget);
        if (!header) {
            const QString text = index.data(Qt::DisplayRole).toString();
            p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        ItemShownText(option.widget, font, text, textRect.width()));
        }
        // Columns are walked in visual order, so moved sections are painted where the header shows
        // them. Column 0 reads the display text, and the others read ColumnRole + column.
        for (int visual = 0; header && visual < header->count(); ++visual) {
            const int column = header->logicalIndex(visual);
            if (header->isSectionHidden(column))
                continue;
            QRect cell = ColumnRect(option.rect, header, column);
            // The first visible column starts no further left than the text rectangle, so it
            // clears the check square. Later columns get 3 pixels of left padding, and every cell
            // loses 3 pixels on the right.
            if (visual == 0)
                cell.setLeft(std::max(cell.left(), textRect.left()));
            else
                cell.adjust(3, 0, 0, 0);
            cell.adjust(0, 0, -3, 0);
            if (cell.width() <= 0)
                continue;
            const QString text = index
                                     .data(column == 0 ? int(Qt::DisplayRole)
                                                       : TFlatCheckListBox::ColumnRole + column)
                                     .toString();
            // A column is right-aligned only when its header title carries AlignRight; setColumns
            // stores that for the columns passed as right-aligned.
            const Qt::Alignment align =
                header->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
                        Qt::AlignRight
                    ? Qt::AlignRight
                    : Qt::AlignLeft;
            p->drawText(cell, align | Qt::AlignVCenter | Qt::TextSingleLine,
                        ItemShownText(option.widget, font, text, cell.width()));
        }
        // The item that keys act on carries a thin frame while the list has
        // the focus.
        if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Active))
            flat::DrawBorder(*p, option.rect, ToQColor(colors.border));
        p->restore();
    }

    // Width is the text plus 6, plus 19 for the square in a check list; an 80-pixel text gives
    // 105. Height is the font height plus 3, but at least 16 in a check list.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        int w =
            option.fontMetrics.horizontalAdvance(text) + 6 + (m_checks ? kItemCheckSize + 6 : 0);
        // A list without a horizontal scroll bar keeps its items within its
        // width: what does not fit ends in an ellipsis.
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
            view && view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
            w = std::min(w, std::max(1, view->viewport()->width()));
        // Columns: a row is as wide as its header.
        if (const QHeaderView* header = HeaderOf(option.widget))
            w = std::max(1, header->length());
        const int h = std::max(option.fontMetrics.height() + 3, m_checks ? kItemCheckSize + 3 : 0);
        return QSize(w, h);
    }

    // Only checkable, enabled items of a check list react. Returning true tells the view that the
    // event was used up here.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        const Qt::ItemFlags flags = index.flags();
        if (!m_checks || !(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonDblClick: {
            // A double click on the square is two toggles, not an activation.
            const auto* me = static_cast<QMouseEvent*>(event);
            return me->button() == Qt::LeftButton &&
                   BoxRect(option.rect).contains(me->position().toPoint());
        }
        // A release outside the square returns false, so the view selects the row as usual.
        case QEvent::MouseButtonRelease: {
            const auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton ||
                !BoxRect(option.rect).contains(me->position().toPoint()))
                return false;
            toggle(model, index);
            return true;
        }
        // Space or Select on the current item toggles it, like a click on its square.
        case QEvent::KeyPress: {
            const auto* ke = static_cast<QKeyEvent*>(event);
            if (ke->key() != Qt::Key_Space && ke->key() != Qt::Key_Select)
                return false;
            toggle(model, index);
            return true;
        }
        default:
            return false;
        }
    }

private:
    // The state is read before the flip. userToggled runs after the model has changed, and only
    // for toggles that come through this delegate.
    void toggle(QAbstractItemModel* model, const QModelIndex& index) {
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        if (userToggled)
            userToggled(index.row());
    }

    bool m_checks;
};

FlatItemDelegate* DelegateOf(const QAbstractItemView* view) {
    // Expects the view's delegate to be a FlatItemDelegate; both list constructors install one
    // before calling colorsChanged.
    return static_cast<FlatItemDelegate*>(view->itemDelegate());
}

QStringList ListItems(const QListWidget* list) {
    QStringList items;
    items.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        items.append(list->item(i)->text());
    return items;
}

// The colours that a flat list box takes through its palette: the viewport,
// the frame and the scroll bars' arrows.
void ApplyListPalette(QListWidget* list, TColor color, TColor font, TColor select, TColor border,
                      TColor arrow) {
    QPalette pal = list->palette();
    flat::SetRole(pal, QPalette::Base, color);
    flat::SetRole(pal, QPalette::Text, font);
    flat::SetRole(pal, QPalette::Highlight, select);
    // Selected text keeps the normal font colour, so only the row fill marks the selection.
    flat::SetRole(pal, QPalette::HighlightedText, font);
    // A plain box frame is drawn in the foreground colour.
    flat::SetRole(pal, QPalette::WindowText, border);
    list->setPalette(pal);
    for (QScrollBar* bar : {list->verticalScrollBar(), list->horizontalScrollBar()}) {
        QPalette barPal = bar->palette();
        flat::SetRole(barPal, QPalette::WindowText, arrow);
        flat::SetRole(barPal, QPalette::ButtonText, arrow);
        bar->setPalette(barPal);
    }
    // The delegate's colours are not part of the palette, so the rows are repainted explicitly.
    list->viewport()->update();
}

void MakeFlatFrame(QListWidget* list) {
    list->setFrameStyle(QFrame::Box | QFrame::Plain);
    list->setLineWidth(1);
}

} // namespace

// ---- TFlatCheckListBox -----------------------------------------------------

TFlatCheckListBox::TFlatCheckListBox(QWidget* parent) : QListWidget(parent) {
    MakeFlatFrame(this);
    // The list is the delegate's parent. Each user toggle is passed on as clickCheck with its row.
    auto* delegate = new FlatItemDelegate(this, true);
    delegate->userToggled = [this](int row) { emit clickCheck(row); };
    setItemDelegate(delegate);
    // Items added by any route carry a check square.
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { makeCheckable(first, last); });
    colorsChanged();
}

// Rows without an item are skipped. An item that already has a check state keeps it; any other
// starts unchecked.
void TFlatCheckListBox::makeCheckable(int first, int last) {
    for (int row = first; row <= last; ++row) {
        QListWidgetItem* it = item(row);
        if (!it)
            continue;
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        if (!it->data(Qt::CheckStateRole).isValid())
            it->setCheckState(Qt::Unchecked);
    }
}

QStringList TFlatCheckListBox::Items() const {
    return ListItems(this);
}

void TFlatCheckListBox::setItems(const QStringList& items) {
    // Replacing the items drops every check mark: the new rows arrive through rowsInserted and
    // start unchecked.
    clear();
    addItems(items);
}

QString TFlatCheckListBox::ShownText(int index) const {
    const QListWidgetItem* it = item(index);
    if (!it)
        return {};
    // The text is cut the same way paint cuts it, so the result matches what is on screen. With
    // columns, the right edge is column 0's right minus 3. An index without an item gives an empty
    // string.
    QRect textRect = ItemTextRect(visualItemRect(it), true);
    if (m_header)
        textRect.setRight(ColumnRect(visualItemRect(it), m_header, 0).right() - 3);
    return ItemShownText(this, font(), it->text(), textRect.width());
}

TFlatHeader::TFlatHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // Reached with Tab; a click sorts without taking the focus from the rows.
    setFocusPolicy(Qt::TabFocus);
}

void TFlatHeader::setFocusSection(int logical) {
    // Out-of-range and unchanged sections are ignored. The Focus event names the section as a
    // child, and is sent only while the header has the focus and a screen reader is active.
    if (logical < 0 || logical >= count() || logical == m_focusSection)
        return;
    m_focusSection = logical;
    viewport()->update();
    if (QAccessible::isActive() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(logical);
        QAccessible::updateAccessibility(&event);
    }
}

void TFlatHeader::ClickSection(int logical) {
    // Hidden or out-of-range sections produce no sectionClicked.
    if (logical >= 0 && logical < count() && !isSectionHidden(logical))
        emit sectionClicked(logical);
}

// Walks the visual positions from fromVisual in the given direction, skipping hidden sections.
// When none is found, the current focus section is returned, so the key changes nothing. With four
// sections and visual 2 hidden, Right from visual 1 lands on visual 3.
int TFlatHeader::ShownSection(int fromVisual, int direction) const {
    for (int visual = fromVisual + direction; visual >= 0 && visual < count();
         visual += direction)
        if (!isSectionHidden(logicalIndex(visual)))
            return logicalIndex(visual);
    return m_focusSection;
}

void TFlatHeader::keyPressEvent(QKeyEvent* e) {
    // Any modifier other than the keypad one sends the key on unhandled, so shortcuts reach the
    // parent.
    if (e->modifiers() & ~Qt::KeypadModifier) {
        e->ignore();
        return;
    }
    switch (e->key()) {
    case Qt::Key_Left:
        setFocusSection(ShownSection(visualIndex(m_focusSection), -1));
        break;
    case Qt::Key_Right:
        setFocusSection(ShownSection(visualIndex(m_focusSection), 1));
        break;
    case Qt::Key_Home:
        // Home searches from before the first position and End from after the last, so each finds
        // the first or last shown section.
        setFocusSection(ShownSection(-1, 1));
        break;
    case Qt::Key_End:
        setFocusSection(ShownSection(count(), -1));
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ClickSection(m_focusSection);
        break;
    default:
        e->ignore();
        return;
    }
    e->accept();
}

void TFlatHeader::focusInEvent(QFocusEvent* e) {
    QHeaderView::focusInEvent(e);
    viewport()->update();
}

void TFlatHeader::focusOutEvent(QFocusEvent* e) {
    QHeaderView::focusOutEvent(e);
    viewport()->update();
}

void TFlatHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    // The focus frame is drawn inside the focused section only, and only while the header itself
    // has the focus.
    if (!hasFocus() || logicalIndex != m_focusSection)
        return;
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect.adjusted(2, 2, -2, -2);
    painter->save();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
    painter->restore();
}

void TFlatCheckListBox::setColumns(const QStringList& titles, const QList<int>& rightAligned) {
    // Each call drops the old header and its titles model, which is the header's child. Empty
    // titles leave the list without columns.
    delete m_header;
    m_header = nullptr;
    if (!titles.isEmpty()) {
        m_header = new TFlatHeader(this);
        m_header->setObjectName(QStringLiteral("Header"));
        auto* titlesModel = new QStandardItemModel(0, int(titles.size()), m_header);
        titlesModel->setHorizontalHeaderLabels(titles);
        // The alignment stored with a title is what the delegate reads to right-align that
        // column's cells.
        for (int column : rightAligned)
            titlesModel->setHeaderData(column, Qt::Horizontal,
                                       int(Qt::AlignRight | Qt::AlignVCenter),
                                       Qt::TextAlignmentRole);
        m_header->setModel(titlesModel);
        m_header->setSectionsClickable(true);
        m_header->setHighlightSections(false);
        m_header->setStretchLastSection(false);
        m_header->setSectionResizeMode(QHeaderView::Interactive);
        // The first column takes the room the others leave.
        m_header->setSectionResizeMode(0, QHeaderView::Stretch);
        // Cells follow the section sizes, so the rows are repainted whenever a section is resized.
        connect(m_header, &QHeaderView::sectionResized, viewport(), qOverload<>(&QWidget::update));
        m_header->show();
    }
    // The margins are cleared first so that a removed header leaves no gap; updateGeometries puts
    // the top margin back when there is a new header.
    setViewportMargins(0, 0, 0, 0);
    updateGeometries();
    colorsChanged();
}

QString TFlatCheckListBox::ColumnText(int row, int column) const {
    const QListWidgetItem* it = item(row);
    if (!it)
        return {};
    // Column 0 is the item's own text; every other column is read from ColumnRole + column. A row
    // without an item gives an empty string.
    return column == 0 ? it->text() : it->data(ColumnRole + column).toString();
}

void TFlatCheckListBox::updateGeometries() {
    QListWidget::updateGeometries();
    if (!m_header)
        return;
    // The header takes the top viewport margin and sits just above the viewport, with the same
    // width. The margin is set only when it differs from the header's height.
    const int h = m_header->sizeHint().height();
    if (viewportMargins().top() != h)
        setViewportMargins(0, h, 0, 0);
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - h, area.width(), h);
}

void TFlatCheckListBox::setDropHandler(TDropHandler handler) {
    m_dropHandler = std::move(handler);
    // A null handler turns off both dragging and dropping.
    const bool on = bool(m_dropHandler);
    setDragEnabled(on);
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
    setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(on);
}

bool TFlatCheckListBox::IsOwnDrag(const QMimeData* data, const TFlatCheckListBox* list) {
    // Matches only the data this list made in mimeData, so data from another list or another
    // program fails the check.
    return data && list && data == list->m_ownDragData.data() &&
           data->hasFormat(QLatin1String(RowsMimeType));
}

QList<int> TFlatCheckListBox::DraggedRows(const QMimeData* data, const TFlatCheckListBox* list) {
    // The source first: what another program sends under this type is
    // never decoded.
    if (!IsOwnDrag(data, list))
        return {};
    QDataStream in(data->data(QLatin1String(RowsMimeType)));
    quint64 source = 0;
    QList<int> rows;
    in >> source >> rows;
    // A stream error, data from another list, or more rows than the list holds all give an empty
    // list.
    if (in.status() != QDataStream::Ok || source != quint64(quintptr(list)) ||
        rows.size() > list->count())
        return {};
    return rows;
}

QStringList TFlatCheckListBox::mimeTypes() const {
    if (!m_dropHandler)
        return QListWidget::mimeTypes();
    // With a handler, the list accepts its own row format and lists of files.
    return {QLatin1String(RowsMimeType), QStringLiteral("text/uri-list")};
}

QMimeData* TFlatCheckListBox::mimeData(const QList<QListWidgetItem*>& items) const {
    if (!m_dropHandler)
        return QListWidget::mimeData(items);
    QList<int> rows;
    for (const QListWidgetItem* it : items)
        rows << row(it);
    // The rows travel sorted, after the address of the list that made them. That address and the
    // remembered data are what IsOwnDrag and DraggedRows check.
    std::sort(rows.begin(), rows.end());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint64(quintptr(this)) << rows;
    auto* data = new QMimeData;
    data->setData(QLatin1String(RowsMimeType), bytes);
    m_ownDragData = data;
    return data;
}

bool TFlatCheckListBox::dropMimeData(int index, const QMimeData* data, Qt::DropAction action) {
    if (!m_dropHandler)
        return QListWidget::dropMimeData(index, data, action);
    // A drop index of -1 means the end of the list, and any other index is kept within 0..count.
    // With 5 items, -1 and 9 both give 5.
    return m_dropHandler(std::clamp(index < 0 ? count() : index, 0, count()), data);
}

Qt::DropActions TFlatCheckListBox::supportedDropActions() const {
    if (!m_dropHandler)
        return QListWidget::supportedDropActions();
    return Qt::CopyAction | Qt::MoveAction;
}

void TFlatCheckListBox::startDrag(Qt::DropActions supportedActions) {
    if (!m_dropHandler) {
        QListWidget::startDrag(supportedActions);
        return;
    }
    const QList<QListWidgetItem*> items = selectedItems();
    if (items.isEmpty())
        return;
    // The handler moves the rows when they land; whatever the drag reports
    // afterwards, nothing is removed here.
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData(items));
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // The drag is deleted later rather than at once, after exec has returned.
    drag->deleteLater();
}

void TFlatCheckListBox::dropEvent(QDropEvent* e) {
    // Taken as a copy, so that the view does not move or remove rows of its
    // own after the handler has dealt with the drop.
    if (m_dropHandler && (e->possibleActions() & Qt::CopyAction))
        e->setDropAction(Qt::CopyAction);
    QListWidget::dropEvent(e);
}

bool TFlatCheckListBox::Checked(int index) const {
    // An index outside the list reads as unchecked.
    const QListWidgetItem* it = index >= 0 && index < count() ? item(index) : nullptr;
    return it && it->checkState() == Qt::Checked;
}

void TFlatCheckListBox::setChecked(int index, bool checked) {
    // An index outside the list is ignored. Setting the state from code does not emit clickCheck,
    // which only comes from the delegate.
    if (index < 0 || index >= count())
        return;
    item(index)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool TFlatCheckListBox::event(QEvent* e) {
    const bool result = QListWidget::event(e);
    // The base class handles the event first. The colours are then pushed again, since the palette
    // set by colorsChanged would otherwise hold the old values.
    if (e->type() == QEvent::ApplicationPaletteChange)
        colorsChanged();
    return result;
}

void TFlatCheckListBox::colorsChanged() {
    FlatItemDelegate* delegate = DelegateOf(this);
    delegate->colors.rows = m_colorItemsRect;
    delegate->colors.selected = m_colorItemsSelect;
    delegate->colors.font = m_fontColor;
    // The inside of a check square takes the list's background colour.
    delegate->colors.box = m_color;
    delegate->colors.border = m_colorBorder;
    delegate->colors.check = m_colorCheck;
    ApplyListPalette(this, m_color, m_fontColor, m_colorItemsSelect, m_colorBorder, m_colorArrow);
    // The header sections take the selection colour with the font colour on top.
    if (m_header) {
        QPalette pal = m_header->palette();
        flat::SetRole(pal, QPalette::Button, m_colorItemsSelect);
        flat::SetRole(pal, QPalette::Window, m_colorItemsSelect);
        flat::SetRole(pal, QPalette::ButtonText, m_fontColor);
        flat::SetRole(pal, QPalette::WindowText, m_fontColor);
        m_header->setPalette(pal);
    }
}

// ---- TFlatListBox ----------------------------------------------------------

TFlatListBox::TFlatListBox(QWidget* parent) : QListWidget(parent) {
    MakeFlatFrame(this);
    setItemDelegate(new FlatItemDelegate(this, false));
    colorsChanged();
}

QStringList TFlatListBox::Items() const {
    return ListItems(this);
}

void TFlatListBox::setItems(const QStringList& items) {
    clear();
    addItems(items);
}

bool TFlatListBox::event(QEvent* e) {
    const bool result = QListWidget::event(e);
    if (e->type() == QEvent::ApplicationPaletteChange)
        colorsChanged();
    return result;
}

// Like the check list's version, minus the square and check-mark colours, which a plain list does
// not draw.
void TFlatListBox::colorsChanged() {
    FlatItemDelegate* delegate = DelegateOf(this);
    delegate->colors.rows = m_colorItemsRect;
    delegate->colors.selected = m_colorItemsSelect;
    delegate->colors.font = m_fontColor;
    delegate->colors.border = m_colorBorder;
    ApplyListPalette(this, m_color, m_fontColor, m_colorItemsSelect, m_colorBorder, m_colorArrow);
}

// ---- TFlatComboBox ---------------------------------------------------------

namespace {
// Width in pixels of the arrow area at the right of the combo box.
constexpr int kComboArrowWidth = 16;
} // namespace

TFlatComboBox::TFlatComboBox(QWidget* parent) : QComboBox(parent) {
    colorsChanged();
}

bool TFlatComboBox::event(QEvent* e) {
    const bool result = QComboBox::event(e);
    if (e->type() == QEvent::ApplicationPaletteChange)
        colorsChanged();
    return result;
}

void TFlatComboBox::colorsChanged() {
    // The palette serves the edit field of an editable box and the drop-down
    // list; the box itself is painted here.
    QPalette pal = palette();
    flat::SetRole(pal, QPalette::Base, m_color);
    flat::SetRole(pal, QPalette::Text, m_fontColor);
    flat::SetRole(pal, QPalette::WindowText, m_fontColor);
    flat::SetRole(pal, QPalette::Button, m_colorArrowBackground);
    flat::SetRole(pal, QPalette::ButtonText, m_colorArrow);
    setPalette(pal);
    // The drop-down list is a window of its own: it takes the box's colours,
    // with the selected item in the window's highlight.
    QPalette listPal = pal;
    flat::SetRole(listPal, QPalette::Window, m_color);
    view()->setPalette(listPal);
    // The list's window gets the palette too, but only when it is a separate window from the box
    // and the box's own window.
    if (QWidget* popup = view()->window(); popup != this && popup != window())
        popup->setPalette(listPal);
    update();
}

void TFlatComboBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, ToQColor(m_color));
    flat::DrawBorder(p, r, ToQColor(m_colorBorder));
    // The arrow area is at most half the box; a box 24 pixels wide gets a 12-pixel arrow area.
    const int arrowWidth = std::min(kComboArrowWidth, width() / 2);
    const QRect arrowRect(r.right() - arrowWidth, r.top() + 1, arrowWidth, r.height() - 2);
    p.fillRect(arrowRect, ToQColor(m_colorArrowBackground));
    flat::DrawArrow(p, arrowRect, Qt::DownArrow,
                    isEnabled() ? ToQColor(m_colorArrow) : flat::DisabledText());
    if (isEditable())
        return; // the edit field paints the text
    // The text runs from one pixel inside the border to just before the arrow area; its width is
    // never negative.
    const QRect textRect(r.left() + 1, r.top() + 1, std::max(0, arrowRect.left() - r.left() - 2),
                         r.height() - 2);
    QColor textColor = isEnabled() ? ToQColor(m_fontColor) : flat::DisabledText();
    if (hasFocus()) {
        // The chosen text is highlighted while the box has the focus.
        p.fillRect(textRect.adjusted(1, 1, -1, -1), palette().color(QPalette::Highlight));
        textColor = palette().color(QPalette::HighlightedText);
    }
    p.setPen(textColor);
    const QRect inner = textRect.adjusted(3, 0, -2, 0);
    // A long current text is cut at its right end with an ellipsis.
    p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(currentText(), Qt::ElideRight, inner.width()));
}
