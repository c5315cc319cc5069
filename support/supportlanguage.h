#pragma once
// Translations: the message table of the language in force and the lookup
// of window texts in a language file ("Langs/<name>.lng"). The widget side
// (translating a window, the error boxes) is in toolkit/translation.h.
#include <QChar>
#include <QString>
#include <QStringList>

// The section sign, which splits label captions, "Lines" and "Items" values.
inline constexpr QChar LineBreakChar = QChar(0x00A7);

// Name of the language in force; empty means the built-in Italian texts.
const QString& CurrentLanguage();
void SetCurrentLanguage(const QString& name);

// The name under which the built-in Italian texts are offered beside the
// language files, and stored as the chosen language. A language file of
// the same name is never read: the name always means the built-in texts.
inline constexpr const char* BuiltInLanguageName = "Italiano";
bool IsBuiltInLanguage(const QString& name);
// The languages to choose from: the built-in one first, then the names of
// the language files given (a file named like the built-in one left out).
QStringList LanguageChoices(const QStringList& fileNames);
// The language in force for a stored choice: the built-in name (any case)
// and an empty value mean no translation; any other name is a file's.
QString LanguageOfSetting(const QString& stored);

// The language a first start takes when none is stored: the session's
// locale name (the first set of LC_ALL, LC_MESSAGES and LANG, as POSIX
// orders them) names a language, and the language file of that language
// (by its English or its own name, without regard to case) is among the
// names given. Empty (the built-in Italian) for the C and POSIX locales, an
// unset or unknown locale, Italian, or a language no file is shipped for.
QString LanguageOfLocale(const QString& localeName, const QStringList& fileLanguages);
// The session's locale name for messages, as above; empty when none is set.
QString SessionLocaleName();
// The names of the language files in the program's "Langs" folder.
QStringList ShippedLanguages();
// The language in force at start: the stored choice, else the session's.
QString StartLanguage(const QString& stored);

// ProgramSubfolder("Langs") + name + ".lng".
QString LanguageFileName(const QString& name);

// The table's text for the key (compared without regard to case, first line
// wins, an empty text counts as absent), else the built-in text.
QString Translate(const QString& key, const QString& builtIn);
// The same for a key and built-in text written in the code (the text in
// UTF-8).
QString Translate(const char* key, const char* builtIn);

// Replaces the message table with the starred lines of the file, or of
// "English.lng" when the file is missing (or cannot be read). Returns false
// when neither can be read (the table is then empty and the caller shows
// the missing-file box).
bool LoadMessageTableFrom(const QString& fileName);
// Replaces the message table with the starred lines given (a language
// file's lines already read).
void LoadMessageTableFromLines(const QStringList& lines);
// Discards the message table, as before the first load.
void ResetMessageTable();

// The value of "W.C.P=" in the lines (key compared without regard to case,
// the first match wins), or def when absent or empty.
QString LookupProperty(const QStringList& lines, const QString& window, const QString& component,
                       const QString& property, const QString& def);
