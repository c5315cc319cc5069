/*
 * Paints Qt components from a colour scheme by looking up each component's exact meta-object class
 * name in a fixed table of painter functions. Each painter casts the component and copies chosen
 * scheme roles onto its colour setters, often choosing by the component's tag. PaintComponent is
 * the single way into the table, and paintForm runs it over every component a form owns.
 * ApplyColorScheme, PaintLateComponents and ApplySchemeToForm differ in how they treat a missing
 * or unreadable file: defaults, silence, or a reported error. CurrentScheme is the process-wide
 * scheme that ApplySchemeToForm replaces only after a successful paint.
 */
#include "appearance/colorscheme.h"

#include "support/errors.h"
#include "support/programfolder.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"

#include <QFileInfo>

#include <array>
#include <cstring>

// No separator is inserted, so the file name is appended straight onto whatever ProgramFolder
// returns.
QString CurrentSchemePath() { return ProgramFolder() + QStringLiteral("CurrentColor.clr"); }

TColorScheme& CurrentScheme() {
    // A function-local static: value-initialised (every role zero) on the first call, then shared
    // by every caller until the program ends.
    static TColorScheme scheme{};
    return scheme;
}

namespace {

using Painter = bool (*)(QObject*, int tag, const TColorScheme&);

// qobject_cast yields null for an object that is not a T; the painters never check, relying on
// PaintComponent having matched the exact class name first.
template <class T> T* as(QObject* o) { return qobject_cast<T*>(o); }

// Every tag is painted; highlight and shadow take the button-border role, the same colour as the
// border itself.
bool paintFlatButton(QObject* o, int tag, const TColorScheme& s) {
    auto* b = as<TFlatButton>(o);
    b->setColor(s[srButtonFace]);
    b->setColorBorder(s[srButtonBorder]);
    // A pressed button shows darker only where the window asks for it.
    b->setColorDown(tag == 1 ? DarkenColor(s[srButtonFace], 40) : s[srButtonFace]);
    b->setColorFocused(s[srButtonFocus]);
    b->setColorHighLight(s[srButtonBorder]);
    b->setColorShadow(s[srButtonBorder]);
    return true;
}

// Tags 0 and 1 differ only in background (face for 0, text box for 1). Tag 4 sets only the scroll
// colour. Any other tag, including 2 and 3, is left alone and reported as not painted.
bool paintFlatPanel(QObject* o, int tag, const TColorScheme& s) {
    auto* p = as<TFlatPanel>(o);
    switch (tag) {
    case 0:
    case 1:
        p->setColor(tag == 1 ? s[srTextBox] : s[srFace]);
        p->setColorHighLight(s[srBorder]);
        p->setColorShadow(s[srBorder]);
        p->setFontColor(s[srTextFont]);
        return true;
    case 4:
        p->setColor(s[srScroll]);
        return true;
    default:
        return false;
    }
}

bool paintFlatGroupBox(QObject* o, int, const TColorScheme& s) {
    auto* g = as<TFlatGroupBox>(o);
    g->setColor(s[srFace]);
    g->setColorBorder(s[srBorder]);
    g->setFontColor(s[srTextFont]);
    return true;
}

// Tag 3 gives title colours, 4 the thumb, 1 the text box, 2 excludes the panel, and 0 or any
// unlisted tag gets face and text font. On a TPanel tag 4 means thumb, while on a TFlatPanel it
// means scroll.
bool paintPanel(QObject* o, int tag, const TColorScheme& s) {
    auto* p = as<TPanel>(o);
    switch (tag) {
    case 3:
        p->setColor(s[srTitle]);
        p->setFontColor(s[srTitleFont]);
        return true;
    case 4:
        p->setColor(s[srThumb]);
        return true;
    case 1:
        p->setColor(s[srTextBox]);
        return true;
    case 2:
        return false;
    default:
        p->setColor(s[srFace]);
        p->setFontColor(s[srTextFont]);
        return true;
    }
}

bool paintSecretPanel(QObject* o, int, const TColorScheme& s) {
    as<TSecretPanel>(o)->setColor(s[srTextBox]);
    return true;
}

// Tag 2 excludes the field; every other tag gets the text-box background and text font.
bool paintEdit(QObject* o, int tag, const TColorScheme& s) {
    if (tag == 2)
        return false;
    auto* e = as<TEdit>(o);
    e->setColor(s[srTextBox]);
    e->setFontColor(s[srTextFont]);
    return true;
}

// Shared by TListBox and TTextListBox. Here only tag 1 paints, unlike the painters where only tag
// 2 excludes.
template <class T> bool paintListTag1(QObject* o, int tag, const TColorScheme& s) {
    if (tag != 1)
        return false;
    auto* l = as<T>(o);
    l->setColor(s[srTextBox]);
    l->setFontColor(s[srTextFont]);
    return true;
}

// Only the font colour is set; the label's background is untouched.
bool paintLabel(QObject* o, int tag, const TColorScheme& s) {
    if (tag == 2)
        return false;
    as<TLabel>(o)->setFontColor(s[srTextFont]);
    return true;
}

// The thumb's border, highlight and shadow take the scroll role, the same as the track, so only
// the thumb body (thumb role) and the buttons (border role) stand apart from it.
bool paintScrollbar(QObject* o, int, const TColorScheme& s) {
    auto* b = as<TFlatScrollbar>(o);
    b->setThumbBorderColor(s[srScroll]);
    b->setThumbHighlightColor(s[srScroll]);
    b->setThumbShadowColor(s[srScroll]);
    b->setColor(s[srScroll]);
    b->setThumbColor(s[srThumb]);
    b->setThumbFocusedColor(s[srButtonFocus]);
    b->setButtonColor(s[srBorder]);
    b->setButtonBorderColor(s[srBorder]);
    return true;
}

// Title font, active text and inactive text all take the title-font role, so the text colour does
// not change with focus.
bool paintTitlebar(QObject* o, int, const TColorScheme& s) {
    auto* t = as<TFlatTitlebar>(o);
    t->setTitlebarColor(s[srTitle]);
    t->setFontColor(s[srTitleFont]);
    t->setInactiveTextColor(s[srTitleFont]);
    t->setActiveTextColor(s[srTitleFont]);
    return true;
}

bool paintHint(QObject* o, int, const TColorScheme& s) {
    auto* h = as<TFlatHint>(o);
    h->setColorArrow(s[srTextFont]);
    h->setColorArrowBackground(s[srButtonFace]);
    h->setColorBorder(s[srBorder]);
    h->setColorBackground(s[srButtonFocus]);
    return true;
}

bool paintCheckBox(QObject* o, int tag, const TColorScheme& s) {
    auto* c = as<TFlatCheckBox>(o);
    c->setColorBorder(s[srBorder]);
    c->setFontColor(s[srTextFont]);
    c->setColorCheck(s[srTextFont]);
    c->setColorDown(s[srTextBox]);
    c->setColorFocused(s[srTextBox]);
    c->setColor(tag == 1 ? s[srFace] : s[srTextBox]);
    return true;
}

bool paintCheckListBox(QObject* o, int, const TColorScheme& s) {
    auto* l = as<TFlatCheckListBox>(o);
    l->setColorBorder(s[srBorder]);
    l->setColorArrow(s[srBorder]);
    l->setColorCheck(s[srBorder]);
    l->setFontColor(s[srTextFont]);
    l->setColor(s[srTextBox]);
    l->setColorItemsRect(s[srTextBox]);
    l->setColorItemsSelect(s[srFace]);
    return true;
}

// Like the check list box painter without the check colour.
bool paintFlatListBox(QObject* o, int, const TColorScheme& s) {
    auto* l = as<TFlatListBox>(o);
    l->setColorBorder(s[srBorder]);
    l->setColorArrow(s[srBorder]);
    l->setFontColor(s[srTextFont]);
    l->setColor(s[srTextBox]);
    l->setColorItemsRect(s[srTextBox]);
    l->setColorItemsSelect(s[srFace]);
    return true;
}

bool paintFlatComboBox(QObject* o, int, const TColorScheme& s) {
    auto* c = as<TFlatComboBox>(o);
    c->setColorBorder(s[srBorder]);
    c->setFontColor(s[srTextFont]);
    c->setColorArrow(s[srTextFont]);
    c->setColorArrowBackground(s[srBorder]);
    c->setColor(s[srTextBox]);
    return true;
}

bool paintProgressBar(QObject* o, int, const TColorScheme& s) {
    auto* p = as<TFlatProgressBar>(o);
    p->setColorBorder(s[srBorder]);
    p->setColorElement(s[srBorder]);
    p->setColor(s[srFace]);
    return true;
}

// One row of the painting table: the exact class name to compare and the painter to run.
struct PaintRule {
    const char* className;
    Painter paint;
};

// In the order the classes are tested; the first exact match paints.
constexpr std::array<PaintRule, 17> kPaintRules = {{
    {"TFlatButton", paintFlatButton},
    {"TFlatPanel", paintFlatPanel},
    {"TFlatGroupBox", paintFlatGroupBox},
    {"TPanel", paintPanel},
    {"TSecretPanel", paintSecretPanel},
    {"TEdit", paintEdit},
    {"TListBox", paintListTag1<TListBox>},
    {"TTextListBox", paintListTag1<TTextListBox>},
    {"TLabel", paintLabel},
    {"TFlatScrollbar", paintScrollbar},
    {"TFlatTitlebar", paintTitlebar},
    {"TFlatHint", paintHint},
    {"TFlatCheckBox", paintCheckBox},
    {"TFlatCheckListBox", paintCheckListBox},
    {"TFlatListBox", paintFlatListBox},
    {"TFlatComboBox", paintFlatComboBox},
    {"TFlatProgressBar", paintProgressBar},
}};

} // namespace

// A null component gives false. strcmp on the meta-object name means a subclass with its own
// Q_OBJECT name matches no row. Names in the table are unique, so the first match is the only
// match. The painter's own result (false when its tag excludes the component) is returned.
bool PaintComponent(QObject* component, const TColorScheme& scheme) {
    if (!component)
        return false;
    const char* name = component->metaObject()->className();
    for (const PaintRule& rule : kPaintRules)
        if (std::strcmp(name, rule.className) == 0)
            return rule.paint(component, ComponentTag(component), scheme);
    return false;
}

namespace {

// Turns ReadSchemeFile's empty result into an ELorimelError carrying the error text it filled in.
TColorScheme readSchemeOrThrow(const QString& fileName) {
    QString error;
    const auto read = ReadSchemeFile(fileName, &error);
    if (!read)
        throw ELorimelError(error);
    return *read;
}

// Each painter's result is ignored: components that match no row, or whose tag excludes them, stay
// as they were.
void paintForm(TForm* form, const TColorScheme& scheme) {
    for (QObject* component : form->Components())
        PaintComponent(component, scheme);
}

} // namespace

void ApplyColorScheme(TForm* form, const QString& fileName) {
    // The argument is fully evaluated before paintForm runs, so an existing but unreadable file
    // throws before any control changes. A missing file paints from SchemeDefaults. CurrentScheme
    // is not touched here.
    paintForm(form, QFileInfo::exists(fileName) ? readSchemeOrThrow(fileName) : SchemeDefaults);
}

// Uses the overload without an error string: a missing or unreadable file just leaves the
// components unpainted, with no message.
void PaintLateComponents(const QList<QObject*>& components, const QString& fileName) {
    if (!QFileInfo::exists(fileName))
        return;
    const std::optional<TColorScheme> scheme = ReadSchemeFile(fileName);
    if (!scheme)
        return;
    for (QObject* component : components)
        PaintComponent(component, *scheme);
}

// A missing file changes nothing and shows nothing.
void ApplySchemeToForm(TForm* form, const QString& fileName) {
    if (!QFileInfo::exists(fileName))
        return;
    try {
        // The file is read once: a bad file is rejected before any control
        // or the scheme in force changes.
        const TColorScheme scheme = readSchemeOrThrow(fileName);
        paintForm(form, scheme);
        // The scheme in force is replaced only after the form has been painted without an
        // exception.
        CurrentScheme() = scheme;
    } catch (const std::exception&) {
        // Any std::exception lands here, ELorimelError included; its own text is dropped in favour
        // of the fixed translated message, whose Italian literals are the fallbacks.
        form->ReportError(Translate(QStringLiteral("MSG_WRONGCOLOR"),
                                    QStringLiteral("Combinazione di colori non disponibile o "
                                                   "inesatta. Verrà utilizzata la combinazione "
                                                   "precedente.")),
                          Translate(QStringLiteral("TTL_ERRORE"), QStringLiteral("Errore")));
    }
}
