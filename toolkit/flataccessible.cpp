// What screen readers are told of the flat controls. Qt knows nothing of
// controls that paint themselves: a flat button whose face is a glyph would
// have no name, and a flat bar would be an anonymous widget. The names follow
// the window's language, since they come from the caption and the hint.
#include "toolkit/flatwidgets.h"
#include "toolkit/flatwidgets_p.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHash>
#include <QPointer>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QRegularExpression>

#include <type_traits>

namespace {

// A caption is a name when it holds a word; a single sign ("R", "-") on a
// small button only stands for its hint.
QString NameOf(const QWidget* w, const QString& caption) {
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    static const QRegularExpression word(QStringLiteral("\\p{L}{2,}"));
    QString text = caption;
    text.remove(QLatin1Char('&'));
    if (text.contains(word) || w->toolTip().isEmpty())
        return text;
    return w->toolTip();
}

class TFlatButtonAccessible : public QAccessibleWidget {
public:
    explicit TFlatButtonAccessible(QAbstractButton* button, QAccessible::Role role)
        : QAccessibleWidget(button, role) {}

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return NameOf(button(), button()->text());
        case QAccessible::Description:
            return button()->toolTip() != text(QAccessible::Name) ? button()->toolTip() : QString();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (button()->isCheckable()) {
            s.checkable = true;
            s.checked = button()->isChecked();
        }
        if (button()->isDown())
            s.pressed = true;
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled())
            names << (button()->isCheckable() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (!widget()->isEnabled())
            return;
        if (name == pressAction() || name == toggleAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

// A bar with a value: the position bars (a slider the user moves) and the
// progress bars (read only).
template <class TBar>
class TFlatBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    TFlatBarAccessible(TBar* bar, QAccessible::Role role) : QAccessibleWidget(bar, role) {}

    TBar* bar() const { return static_cast<TBar*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return NameOf(bar(), QString());
        if (t == QAccessible::Value)
            return QString::number(bar()->Position());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return bar()->Position(); }
    QVariant maximumValue() const override { return bar()->Max(); }
    QVariant minimumValue() const override { return bar()->Min(); }
    QVariant minimumStepSize() const override { return 1; }
    void setCurrentValue(const QVariant& value) override {
        if constexpr (std::is_same_v<TBar, TFlatScrollbar>)
            bar()->ScrollTo(value.toInt());
    }
};

// One column title of a header: named by its text, a column header that a
// press sorts by (as a click does).
class THeaderSectionAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    THeaderSectionAccessible(TFlatHeader* header, int logical)
        : m_header(header), m_logical(logical) {}

    bool isValid() const override { return Header() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        QAccessibleInterface* header = parent();
        return header ? header->window() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        TFlatHeader* h = m_header.data();
        return h ? QAccessible::queryAccessibleInterface(h) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        TFlatHeader* h = Header();
        if (!h || t != QAccessible::Name)
            return {};
        return h->model()->headerData(m_logical, Qt::Horizontal).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        TFlatHeader* h = Header();
        if (!h)
            return {};
        const QRect local(h->sectionViewportPosition(m_logical), 0, h->sectionSize(m_logical),
                          h->viewport()->height());
        return QRect(h->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override {
        QAccessible::State s;
        TFlatHeader* h = Header();
        if (!h)
            return s;
        s.focusable = true;
        s.focused = h->hasFocus() && h->FocusSection() == m_logical;
        s.invisible = h->isSectionHidden(m_logical) || !h->isVisible();
        s.disabled = !h->isEnabled();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                 : nullptr;
    }
    QStringList actionNames() const override {
        TFlatHeader* h = Header();
        return h && h->isEnabled() ? QStringList{pressAction()} : QStringList();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override {
        TFlatHeader* h = Header();
        if (h && h->isEnabled() && name == pressAction())
            h->ClickSection(m_logical);
    }

private:
    // The header while it lives and still has the section; else null.
    TFlatHeader* Header() const {
        TFlatHeader* h = m_header.data();
        return h && m_logical < h->count() ? h : nullptr;
    }

    QPointer<TFlatHeader> m_header;
    int m_logical;
};

// A header: the row of column titles, each a child of its own.
class TFlatHeaderAccessible : public QAccessibleWidget {
public:
    explicit TFlatHeaderAccessible(TFlatHeader* header)
        : QAccessibleWidget(header, QAccessible::Row) {}
    ~TFlatHeaderAccessible() override {
        for (const QAccessible::Id id : std::as_const(m_sections))
            QAccessible::deleteAccessibleInterface(id);
    }

    TFlatHeader* header() const { return static_cast<TFlatHeader*>(widget()); }

    int childCount() const override { return header()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= header()->count())
            return nullptr;
        auto known = m_sections.constFind(index);
        if (known == m_sections.constEnd())
            known = m_sections.insert(index, QAccessible::registerAccessibleInterface(
                                                 new THeaderSectionAccessible(header(), index)));
        return QAccessible::accessibleInterface(*known);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = m_sections.constBegin(); it != m_sections.constEnd(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = header()->viewport()->mapFromGlobal(QPoint(x, y));
        if (!header()->viewport()->rect().contains(at))
            return nullptr;
        return child(header()->logicalIndexAt(at));
    }
    QAccessibleInterface* focusChild() const override {
        return header()->hasFocus() ? child(header()->FocusSection()) : nullptr;
    }

private:
    mutable QHash<int, QAccessible::Id> m_sections;
};

// A panel that shows a caption (the player's title panel) reads as that
// text; one without a caption is only a frame around other controls.
class TFlatPanelAccessible : public QAccessibleWidget {
public:
    explicit TFlatPanelAccessible(TFlatPanel* panel)
        : QAccessibleWidget(panel, QAccessible::Border) {}

    TFlatPanel* panel() const { return static_cast<TFlatPanel*>(widget()); }

    QAccessible::Role role() const override {
        return panel()->Caption().isEmpty() ? QAccessibleWidget::role() : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && !panel()->Caption().isEmpty())
            return NameOf(panel(), panel()->Caption());
        return QAccessibleWidget::text(t);
    }
};

// A control is this copy's when its class is: the ripper library holds a
// copy of the toolkit whose factory is asked first while it is loaded, and
// an interface it made for one of the program's controls would run the
// library's code after the library is unloaded.
template <typename T> T* Ours(const QString& className, QObject* object) {
    return className == QLatin1String(T::staticMetaObject.className()) ? qobject_cast<T*>(object)
                                                                        : nullptr;
}

QAccessibleInterface* FlatAccessibleFactory(const QString& className, QObject* object) {
    if (auto* b = Ours<TFlatButton>(className, object))
        return new TFlatButtonAccessible(b, QAccessible::Button);
    if (auto* c = Ours<TFlatCheckBox>(className, object))
        return new TFlatButtonAccessible(c, QAccessible::CheckBox);
    if (auto* s = Ours<TFlatScrollbar>(className, object))
        return new TFlatBarAccessible<TFlatScrollbar>(s, QAccessible::Slider);
    if (auto* h = Ours<TFlatHeader>(className, object))
        return new TFlatHeaderAccessible(h);
    if (auto* p = Ours<TFlatPanel>(className, object))
        return new TFlatPanelAccessible(p);
    if (auto* bar = Ours<TFlatProgressBar>(className, object))
        return new TFlatBarAccessible<TFlatProgressBar>(bar, QAccessible::ProgressBar);
    return nullptr;
}

} // namespace

namespace flat {

void InstallAccessibility() {
    // The ripper library holds a copy of the toolkit and is unloaded when
    // its window closes: its factory goes with it, never left behind.
    struct TInstalled {
        TInstalled() { QAccessible::installFactory(FlatAccessibleFactory); }
        ~TInstalled() { QAccessible::removeFactory(FlatAccessibleFactory); }
    };
    static const TInstalled installed;
    (void)installed;
}

} // namespace flat
