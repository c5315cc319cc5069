#include "toolkit/translation.h"

#include "support/codepage.h"
#include "support/supportlanguage.h"
#include "support/supportstring.h"
#include "toolkit/component.h"
#include "toolkit/flatwidgets.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QVariant>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

namespace {

const QString CaptionProperty = QStringLiteral("Caption");
const QString HintProperty = QStringLiteral("Hint");
const QString LinesProperty = QStringLiteral("Lines");
const QString ItemsProperty = QStringLiteral("Items");

// Tells the window that a language file could not be found.
void ReportMissingLanguage(TForm* window) {
    if (window)
        window->ReportError(QString::fromLatin1(MissingLanguageText),
                            QString::fromLatin1(MissingLanguageTitle));
}

// What one component is looked up under: the window's lines and names.
// Without lines the built-in texts recorded on the component come back.
struct TLookup {
    const QStringList* lines;
    QString window;
    QString component;
    QObject* object;
};

// A replaced text is kept on its component, once, under a property of its
// own, so that RestoreBuiltInTexts can put the built-in text back.
QByteArray BuiltInKey(const QString& property) {
    return QByteArrayLiteral("lorimelBuiltIn") + property.toLatin1();
}

QVariant Recorded(const TLookup& l, const QString& property) {
    return l.object->property(BuiltInKey(property).constData());
}

// The file's value for the property (absent when the file has none or an
// empty one); when restoring, the recorded built-in text, if any.
std::optional<QString> NewText(const TLookup& l, const QString& property) {
    if (!l.lines) {
        const QVariant v = Recorded(l, property);
        return v.isValid() ? std::optional(v.toString()) : std::nullopt;
    }
    const QString v = LookupProperty(*l.lines, l.window, l.component, property, QString());
    return v.isEmpty() ? std::nullopt : std::optional(v);
}

std::optional<QStringList> NewList(const TLookup& l, const QString& property, bool trimLast) {
    if (!l.lines) {
        const QVariant v = Recorded(l, property);
        return v.isValid() ? std::optional(v.toStringList()) : std::nullopt;
    }
    const std::optional<QString> v = NewText(l, property);
    return v ? std::optional(SplitAtChar(*v, LineBreakChar, trimLast)) : std::nullopt;
}

// Writes the new value, recording the one it replaces the first time.
template <class V, class Set>
void Put(const TLookup& l, const QString& property, const V& current, const V& next, Set set) {
    if (next == current)
        return;
    const QByteArray key = BuiltInKey(property);
    if (l.lines && !l.object->property(key.constData()).isValid())
        l.object->setProperty(key.constData(), QVariant::fromValue(current));
    set(next);
}

template <class T> void ApplyHint(T* c, const TLookup& l) {
    if (const auto v = NewText(l, HintProperty))
        Put(l, HintProperty, c->Hint(), *v, [c](const QString& h) { c->setHint(h); });
}

template <class T> void ApplyCaption(T* c, const TLookup& l) {
    if (const auto v = NewText(l, CaptionProperty))
        Put(l, CaptionProperty, c->Caption(), *v, [c](const QString& t) { c->setCaption(t); });
}

template <class T> void CaptionThenHint(QObject* o, const TLookup& l) {
    if (T* c = qobject_cast<T*>(o)) {
        ApplyCaption(c, l);
        ApplyHint(c, l);
    }
}

// Lists and scroll bars show data, not texts of the program: only their
// hints are translated.
template <class T> void HintOnly(QObject* o, const TLookup& l) {
    if (T* c = qobject_cast<T*>(o))
        ApplyHint(c, l);
}

// A label's caption may hold several lines, separated by the line-break sign.
void LabelRule(QObject* o, const TLookup& l) {
    if (TLabel* c = qobject_cast<TLabel*>(o)) {
        ApplyHint(c, l);
        if (auto v = NewText(l, CaptionProperty)) {
            if (l.lines)
                v = CharToLineBreak(*v, LineBreakChar);
            Put(l, CaptionProperty, c->Caption(), *v, [c](const QString& t) { c->setCaption(t); });
        }
    }
}

// Multi-line boxes take their lines from "Lines"; only the last line is
// trimmed, because a file's line end may leave blanks or a CR after it.
template <class T> void LinesRule(QObject* o, const TLookup& l) {
    if (T* c = qobject_cast<T*>(o)) {
        ApplyHint(c, l);
        if (const auto v = NewList(l, LinesProperty, true))
            Put(l, LinesProperty, c->Lines(), *v, [c](const QStringList& x) { c->setLines(x); });
    }
}

// Combo boxes take their items from "Items", untrimmed. The selected index
// is kept when it still names an item, so a window that chose an entry
// before being translated shows the same entry in the new language.
template <class T> void ItemsRule(QObject* o, const TLookup& l) {
    if (T* c = qobject_cast<T*>(o)) {
        ApplyHint(c, l);
        const auto v = NewList(l, ItemsProperty, false);
        if (!v)
            return;
        const int selected = c->currentIndex();
        Put(l, ItemsProperty, c->Items(), *v, [c](const QStringList& x) { c->setItems(x); });
        if (selected >= 0 && selected < c->count())
            c->setCurrentIndex(selected);
    }
}

// Every edit box, whatever its class: its text is its caption. This rule
// goes by kind, not by name, and comes after the named ones.
void EditRule(QObject* o, const TLookup& l) {
    if (QLineEdit* edit = qobject_cast<QLineEdit*>(o)) {
        if (const auto v = NewText(l, CaptionProperty))
            Put(l, CaptionProperty, edit->text(), *v,
                [edit](const QString& t) { edit->setText(t); });
        if (const auto v = NewText(l, HintProperty))
            Put(l, HintProperty, edit->toolTip(), *v,
                [edit](const QString& t) { edit->setToolTip(t); });
    }
}

struct TClassRule {
    std::string_view className;
    void (*apply)(QObject*, const TLookup&);
};

// Tried in this order; the first row whose class name equals the
// component's own class name applies.
constexpr std::array<TClassRule, 21> ClassRules{{
    {"TSpeedItem", &CaptionThenHint<TSpeedItem>},
    {"TLabel", &LabelRule},
    {"TBitBtn", &CaptionThenHint<TBitBtn>},
    {"TSpeedButton", &CaptionThenHint<TSpeedButton>},
    {"TGroupBox", &CaptionThenHint<TGroupBox>},
    {"TFlatGroupBox", &CaptionThenHint<TFlatGroupBox>},
    {"TPanel", &CaptionThenHint<TPanel>},
    {"TMenuItem", &CaptionThenHint<TMenuItem>},
    {"TCheckBox", &CaptionThenHint<TCheckBox>},
    {"TFlatCheckBox", &CaptionThenHint<TFlatCheckBox>},
    {"TRxSpeedButton", &CaptionThenHint<TRxSpeedButton>},
    {"TFlatButton", &CaptionThenHint<TFlatButton>},
    {"TFlatPanel", &CaptionThenHint<TFlatPanel>},
    {"TFlatTitlebar", &CaptionThenHint<TFlatTitlebar>},
    {"TSecretPanel", &LinesRule<TSecretPanel>},
    {"THintBox", &LinesRule<THintBox>},
    {"TComboBox", &ItemsRule<TComboBox>},
    {"TFlatComboBox", &ItemsRule<TFlatComboBox>},
    {"TFlatListBox", &HintOnly<TFlatListBox>},
    {"TFlatCheckListBox", &HintOnly<TFlatCheckListBox>},
    {"TFlatScrollbar", &HintOnly<TFlatScrollbar>},
}};

bool SameClassName(std::string_view rule, const char* className) {
    const QLatin1String name(rule.data(), qsizetype(rule.size()));
    return name.compare(QLatin1String(className), Qt::CaseInsensitive) == 0;
}

void TranslateComponent(QObject* component, const TLookup& lookup) {
    const char* className = component->metaObject()->className();
    for (const TClassRule& rule : ClassRules) {
        if (SameClassName(rule.className, className)) {
            rule.apply(component, lookup);
            return;
        }
    }
    EditRule(component, lookup);
}

} // namespace

bool LoadMessageTable(const QString& fileName) {
    return LoadMessageTableFrom(fileName);
}

bool TranslateComponents(TForm* window, const QString& fileName) {
    std::optional<QStringList> lines;
    if (QFileInfo(fileName).isFile())
        lines = ReadTextLines(fileName);
    if (!lines) {
        ReportMissingLanguage(window);
        return false;
    }
    if (window)
        TranslateWindow(window, *lines);
    return true;
}

namespace {

// Translates the window's components from the lines, or puts their
// built-in texts back when there are none.
void WalkComponents(TForm* window, const QList<QObject*>& components, const QStringList* lines) {
    const QString name = window->objectName();
    for (QObject* component : components) {
        if (component)
            TranslateComponent(component, TLookup{lines, name, component->objectName(), component});
    }
}

// The same for the window itself and all its components.
void WalkWindow(TForm* window, const QStringList* lines) {
    const QString name = window->objectName();
    const TLookup own{lines, name, name, window};
    ApplyCaption(window, own);
    ApplyHint(window, own);
    WalkComponents(window, window->Components(), lines);
}

} // namespace

void TranslateWindow(TForm* window, const QStringList& lines) {
    if (window)
        WalkWindow(window, &lines);
}

void RestoreBuiltInTexts(TForm* window) {
    if (window)
        WalkWindow(window, nullptr);
}

void TranslateForLanguage(TForm* window, const QString& languageName) {
    const QString fileName = LanguageFileName(languageName);
    if (!LoadMessageTable(fileName))
        ReportMissingLanguage(window);
    TranslateComponents(window, fileName);
}

void TranslateLateComponents(TForm* window, const QString& languageName,
                             const QList<QObject*>& components) {
    if (!window || languageName.isEmpty() || IsBuiltInLanguage(languageName))
        return;
    const QString fileName = LanguageFileName(languageName);
    if (!QFileInfo(fileName).isFile())
        return;
    const std::optional<QStringList> lines = ReadTextLines(fileName);
    if (lines)
        WalkComponents(window, components, &*lines);
}

void ApplyLanguage(TForm* window, const QString& languageName) {
    if (!languageName.isEmpty()) {
        TranslateForLanguage(window, languageName);
        return;
    }
    ResetMessageTable();
    RestoreBuiltInTexts(window);
}

QString LanguageLocaleCode(const QString& languageName) {
    if (languageName.isEmpty() || IsBuiltInLanguage(languageName))
        return QStringLiteral("it");
    for (int i = QLocale::AnyLanguage + 1; i <= QLocale::LastLanguage; ++i) {
        const auto language = QLocale::Language(i);
        if (QLocale::languageToString(language).compare(languageName, Qt::CaseInsensitive) == 0 ||
            QLocale(language).nativeLanguageName().compare(languageName, Qt::CaseInsensitive) == 0)
            return QLocale::languageToCode(language);
    }
    return {};
}

QString ApplyQtTranslations(const QString& languageName) {
    // Owned by the application object, so it goes with it.
    static QPointer<QTranslator> installed;
    static QString installedCode;
    const QString code = LanguageLocaleCode(languageName);
    if (installed && code == installedCode)
        return code;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    installedCode.clear();
    if (code.isEmpty() || !QCoreApplication::instance())
        return {};
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(QLocale(code), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return {};
    installed = translator.release();
    installedCode = code;
    QCoreApplication::installTranslator(installed);
    return code;
}
