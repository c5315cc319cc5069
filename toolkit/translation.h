#pragma once
// The window side of translations: loading the message table, and rewriting the captions, hints, lines and items of a
// window and its components from a language file ("Langs/<name>.lng").
//
// Lines of a language file name a text as "Window.Component.Property=text",
// with the window's own name as the component for the window itself, and
// the property one of Caption, Hint, Lines and Items. Which components are
// rewritten, and how, is decided by their exact class name (compared
// without regard to case), so a class derived from a translated one keeps
// its texts unless it is an edit box.
#include <QString>
#include <QStringList>

class QObject;
class TForm;

// Loads the message table from the file, or from "English.lng" when the file
// is missing; when that is missing too, leaves the table empty and returns
// false.
bool LoadMessageTable(const QString& fileName);

// Rewrites the window's texts from the file. When the file is missing (or
// unreadable) reports the missing language to the window (TForm::
// ReportError with MissingLanguageText), leaves it unchanged and returns
// false.
bool TranslateComponents(TForm* window, const QString& fileName);

// Rewrites the window's caption and hint and the texts of its components,
// in component order, from the lines of a language file. A text the file
// has no value for stays as it is. Each text replaced is remembered as it
// was first, so that RestoreBuiltInTexts can bring it back.
void TranslateWindow(TForm* window, const QStringList& lines);

// Puts back every text of the window and its components that translations
// replaced, as it was before the first of them.
void RestoreBuiltInTexts(TForm* window);

// Loads the language's message table and translates the window from the
// language's file. The window is told of each file missing: once when the
// language's file is missing but "English.lng" gives the messages, twice
// when neither is there.
void TranslateForLanguage(TForm* window, const QString& languageName);

// Components a window makes after it was translated (parts it builds only
// when first needed) take the language in force as the window did:
// translated from the language's file, with their built-in texts kept for
// a later return to the built-in language; left as made for the built-in
// language or when the file does not read (the window's own translation
// has already said so).
void TranslateLateComponents(TForm* window, const QString& languageName,
                             const QList<QObject*>& components);

// Applies a language to a window that is already on screen: an empty name
// brings back the built-in texts and messages; any other name is
// TranslateForLanguage.
void ApplyLanguage(TForm* window, const QString& languageName);

// The texts of Qt's own dialogs and buttons (file dialogs, "OK", "Cancel")
// follow the language in force: Qt's translation of the language's locale,
// Italian for the built-in texts. A language Qt has no translation for
// leaves Qt's own English. Returns the locale code whose translation was
// installed, or an empty text.
QString ApplyQtTranslations(const QString& languageName);
// The locale code of a language name: "it" for the built-in language (an
// empty name too), else the code of the language whose English or native
// name equals the name without regard to case ("English" -> "en",
// "Deutsch" -> "de"); empty when none does.
QString LanguageLocaleCode(const QString& languageName);

// What a window is told when a language file is missing; fixed English
// texts, never translated, because no translation could be found.
inline constexpr const char* MissingLanguageText =
    "Language file not found.\nUsing default language.";
inline constexpr const char* MissingLanguageTitle = "Error!";
