// What screen readers are told of the flat controls. Qt knows nothing of
// controls that paint themselves: a flat button whose face is a glyph would
// have no name, and a flat bar would be an anonymous widget. The names follow
// the window's language, since they come from the caption and the hint.
#include "toolkit/flatwidgets.h"
#include "toolkit/flatwidgets_p.h"

#include <QAccessible>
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

QAccessibleInterface* FlatAccessibleFactory(const QString& className, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return nullptr;
    if (className == QLatin1String("TFlatButton"))
        return new TFlatButtonAccessible(static_cast<QAbstractButton*>(w), QAccessible::Button);
    if (className == QLatin1String("TFlatCheckBox"))
        return new TFlatButtonAccessible(static_cast<QAbstractButton*>(w), QAccessible::CheckBox);
    if (className == QLatin1String("TFlatScrollbar"))
        return new TFlatBarAccessible<TFlatScrollbar>(static_cast<TFlatScrollbar*>(w),
                                                      QAccessible::Slider);
    if (className == QLatin1String("TFlatPanel"))
        return new TFlatPanelAccessible(static_cast<TFlatPanel*>(w));
    if (className == QLatin1String("TFlatProgressBar"))
        return new TFlatBarAccessible<TFlatProgressBar>(static_cast<TFlatProgressBar*>(w),
                                                        QAccessible::ProgressBar);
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
