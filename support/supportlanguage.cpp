#include "support/supportlanguage.h"

#include "support/codepage.h"
#include "support/programfolder.h"

#include <QDir>
#include <QHash>
#include <QLocale>
#include <QReadWriteLock>

#include <optional>

namespace {

QString& Language() {
    static QString language;
    return language;
}

// Keys folded to one case, each with the text of its first line; absent
// until the first load.
std::optional<QHash<QString, QString>>& Table() {
    static std::optional<QHash<QString, QString>> table;
    return table;
}

// The table is read on workers too (a rip's texts) while the window's
// thread may load another language: each access holds this lock.
QReadWriteLock& TableLock() {
    static QReadWriteLock lock;
    return lock;
}

} // namespace

const QString& CurrentLanguage() {
    return Language();
}

void SetCurrentLanguage(const QString& name) {
    Language() = name;
}

bool IsBuiltInLanguage(const QString& name) {
    return name.compare(QLatin1String(BuiltInLanguageName), Qt::CaseInsensitive) == 0;
}

QStringList LanguageChoices(const QStringList& fileNames) {
    QStringList choices{QLatin1String(BuiltInLanguageName)};
    for (const QString& name : fileNames)
        if (!IsBuiltInLanguage(name))
            choices << name;
    return choices;
}

QString LanguageOfSetting(const QString& stored) {
    return IsBuiltInLanguage(stored) ? QString() : stored;
}

namespace {

// The names a language file of the locale's language may have: its English
// name and its own, for the language and for its main locale. None for the
// C and POSIX locales, an unknown one and Italian, which is built in.
QStringList LocaleLanguageNames(const QString& localeName) {
    // "en_GB.UTF-8@euro": the encoding and the modifier do not name a language.
    QString name = localeName.trimmed();
    name = name.left(name.indexOf(QLatin1Char('.')));
    name = name.left(name.indexOf(QLatin1Char('@')));
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return {};
    const QLocale locale(name);
    // QLocale falls back to the C locale for a name it does not know.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage ||
        locale.language() == QLocale::Italian)
        return {};
    // A regional variant ("de_AT") has a name of its own; the language's
    // main locale gives the plain one.
    return {QLocale::languageToString(locale.language()), locale.nativeLanguageName(),
            QLocale(locale.language()).nativeLanguageName()};
}

QString FileOfLanguage(const QStringList& names, const QStringList& fileLanguages) {
    for (const QString& file : fileLanguages) {
        if (IsBuiltInLanguage(file))
            continue;
        for (const QString& name : names)
            if (!name.isEmpty() && file.compare(name, Qt::CaseInsensitive) == 0)
                return file;
    }
    return {};
}

} // namespace

QString LanguageOfLocale(const QString& localeName, const QStringList& fileLanguages) {
    return FileOfLanguage(LocaleLanguageNames(localeName), fileLanguages);
}

QString SessionLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QStringList ShippedLanguages() {
    const QDir folder(ProgramSubfolder(QStringLiteral("Langs")));
    QStringList names;
    const QStringList files =
        folder.entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& file : files)
        names << file.chopped(4);
    return names;
}

QString StartLanguage(const QString& stored) {
    if (!stored.isEmpty())
        return LanguageOfSetting(stored);
    // The language folder is read only for a locale that names a language
    // other than the built-in one: most starts need no listing.
    const QStringList names = LocaleLanguageNames(SessionLocaleName());
    return names.isEmpty() ? QString() : FileOfLanguage(names, ShippedLanguages());
}

QString LanguageFileName(const QString& name) {
    return ProgramSubfolder(QStringLiteral("Langs")) + name + QStringLiteral(".lng");
}

QString Translate(const QString& key, const QString& builtIn) {
    const QReadLocker reading(&TableLock());
    const auto& table = Table();
    if (!table)
        return builtIn;
    const auto it = table->constFind(key.toCaseFolded());
    if (it == table->constEnd() || it->isEmpty())
        return builtIn;
    return *it;
}

void LoadMessageTableFromLines(const QStringList& lines) {
    QHash<QString, QString> table;
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1Char('*')))
            continue;
        // A line without "=" holds no message and can never match.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.mid(1, eq - 1).toCaseFolded();
        if (!table.contains(key))
            table.insert(key, line.mid(eq + 1));
    }
    const QWriteLocker writing(&TableLock());
    Table() = std::move(table);
}

QString Translate(const char* key, const char* builtIn) {
    return Translate(QString::fromLatin1(key), QString::fromUtf8(builtIn));
}

bool LoadMessageTableFrom(const QString& fileName) {
    {
        const QWriteLocker writing(&TableLock());
        Table().emplace();
    }
    // A file that is there but cannot be read is treated like a missing one.
    auto lines = ReadTextLines(fileName);
    if (!lines)
        lines = ReadTextLines(ProgramSubfolder(QStringLiteral("Langs")) +
                              QStringLiteral("English.lng"));
    if (!lines)
        return false;
    LoadMessageTableFromLines(*lines);
    return true;
}

void ResetMessageTable() {
    const QWriteLocker writing(&TableLock());
    Table().reset();
}

QString LookupProperty(const QStringList& lines, const QString& window, const QString& component,
                       const QString& property, const QString& def) {
    const QString key = window + QLatin1Char('.') + component + QLatin1Char('.') + property;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq != key.size())
            continue;
        if (QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) != 0)
            continue;
        const QString value = line.mid(eq + 1);
        return value.isEmpty() ? def : value;
    }
    return def;
}
