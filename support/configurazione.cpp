/*
 * Keeps one process-wide store holding the settings INI, the optional template and the file names.
 * ConfigInit resets and fills the store. From then on, reads try the INI, then the template's
 * DefaultValue item, then the caller's default, and writes go to the INI. Until the store is open,
 * reads give the default and writes raise EWriteError. One generator, seeded at ConfigInit, serves
 * ConfigRandom and the noise in Support.dat.
 */
#include "support/configurazione.h"

#include "support/codepage.h"
#include "support/errors.h"
#include "support/inifile.h"
#include "support/programfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <ctime>
#include <optional>
#include <random>

namespace {

// ini is set exactly when open is true. fileName is kept even when the store is closed, for the
// error text.
struct TStore {
    bool open = false;
    QString appName;
    QString fileName;
    QString supportFileName;
    std::optional<TIniFile> ini;
    // Only a template present when the store opens counts; one created later
    // is seen at the next start.
    std::optional<TIniFile> tpl;
};

TStore& Store() {
    static TStore store;
    return store;
}

// Uses its default seed until ConfigInit reseeds it.
std::mt19937& Generator() {
    static std::mt19937 generator;
    return generator;
}

// Blanks and every control character up to U+0020 separate items.
bool IsSeparator(QChar c) {
    return c.unicode() <= 0x20;
}

// "Support.dat" is a block of noise that other installations expect to find
// beside the program; it is written whole or not at all.
void WriteSupportFile(const QString& fileName) {
    // 1024 to 1535 values, each four bytes little-endian in 50..23703, so the file holds 4096 to
    // 6140 bytes.
    const int count = 1024 + ConfigRandom(512);
    QByteArray bytes(qsizetype(count) * 4, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        qToLittleEndian<qint32>(50 + ConfigRandom(23654), bytes.data() + qsizetype(i) * 4);
    try {
        WriteBytesAtomic(fileName, bytes);
    } catch (const EWriteError&) {
        // Start-up goes on without it, as with an unwritable Config folder.
    }
}

// A template entry is itself comma text; only its DefaultValue item is a default.
QString TemplateDefaultOf(const TStore& s, const QString& section, const QString& key) {
    if (!s.tpl)
        return QString();
    return TemplateDefault(s.tpl->ReadString(section, key, QString()));
}

} // namespace

void ConfigInit(const QString& appName) {
    TStore& s = Store();
    // The reset drops any earlier template and INI, so a second call sees only the folder in force
    // now.
    s = TStore{};
    s.appName = appName;
    const QString config = ProgramSubfolder(QStringLiteral("Config"));
    s.fileName = config + appName + QStringLiteral(".ini");
    QDir().mkpath(QFileInfo(s.fileName).absolutePath());
    s.ini.emplace(s.fileName);

    s.supportFileName = QStringLiteral("Support.dat");
    // Seeded before Support.dat is written, so its noise follows this second's seed.
    Generator().seed(static_cast<std::uint32_t>(std::time(nullptr)));
    const QFileInfo support(ProgramFolder() + s.supportFileName);
    // A dangling symbolic link reports that it does not exist; the isSymLink test keeps it from
    // being written through.
    if (!support.exists() && !support.isSymLink())
        WriteSupportFile(support.filePath());

    const QString tpl = config + QStringLiteral("Settings.tpl");
    if (QFileInfo(tpl).isFile())
        s.tpl.emplace(tpl);
    s.open = true;
}

QString ConfigReadString(const QString& section, const QString& key, const QString& def) {
    const TStore& s = Store();
    if (!s.open)
        return def;
    // The INI's own default is empty, so a key that is absent and a key present but empty both
    // fall through to the template.
    const QString v = s.ini->ReadString(section, key, QString());
    if (!v.isEmpty())
        return v;
    const QString d = TemplateDefaultOf(s, section, key);
    return d.isEmpty() ? def : d;
}

bool ConfigReadBool(const QString& section, const QString& key, bool def) {
    const TStore& s = Store();
    if (!s.open)
        return def;
    const QString v = s.ini->ReadString(section, key, QString());
    // Any spelling of "true" counts, but "1" or "yes" read as false.
    if (!v.isEmpty())
        return v.toUpper() == QLatin1String("TRUE");
    const QString d = TemplateDefaultOf(s, section, key);
    if (!d.isEmpty())
        return d.toUpper() == QLatin1String("TRUE");
    return def;
}

void ConfigWriteString(const QString& section, const QString& key, const QString& value) {
    TStore& s = Store();
    if (!s.open)
        throw EWriteError(QStringLiteral("Unable to write to %1").arg(s.fileName),
                          QStringLiteral("the settings store is not open"));
    s.ini->WriteString(section, key, value);
}

void ConfigWriteBool(const QString& section, const QString& key, bool value) {
    ConfigWriteString(section, key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void ConfigWriteStrings(const QString& section, const QList<QPair<QString, QString>>& values) {
    TStore& s = Store();
    if (!s.open)
        throw EWriteError(QStringLiteral("Unable to write to %1").arg(s.fileName),
                          QStringLiteral("the settings store is not open"));
    // The pairs become INI entries, in order, for WriteStrings to write in one pass.
    QList<TIniEntry> entries;
    entries.reserve(values.size());
    for (const auto& [key, value] : values)
        entries.append(TIniEntry{key, value});
    s.ini->WriteStrings(section, entries);
}

QStringList ConfigReadSection(const QString& section) {
    const TStore& s = Store();
    return s.open ? s.ini->ReadSection(section) : QStringList();
}

QString ConfigFileName() {
    return Store().fileName;
}

// For example, `a, "b ""c""" d` gives a, b "c" and d; blanks around a comma are skipped.
QStringList CommaTextItems(const QString& commaText) {
    QStringList items;
    const qsizetype n = commaText.size();
    qsizetype i = 0;
    while (i < n && IsSeparator(commaText[i]))
        ++i;
    while (i < n) {
        QString item;
        if (commaText[i] == QLatin1Char('"')) {
            // Runs to the matching quote; "" inside stands for one quote. An
            // unclosed quote runs to the end of the text.
            ++i;
            while (i < n) {
                if (commaText[i] == QLatin1Char('"')) {
                    if (i + 1 < n && commaText[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += commaText[i];
                ++i;
            }
        } else {
            const qsizetype start = i;
            while (i < n && !IsSeparator(commaText[i]) && commaText[i] != QLatin1Char(','))
                ++i;
            item = commaText.mid(start, i - start);
        }
        items.append(item);
        while (i < n && IsSeparator(commaText[i]))
            ++i;
        // Only one comma is consumed. In "a,,b" the unquoted branch then stops at once on the
        // second comma, giving a, an empty item and b. A trailing comma adds no item.
        if (i < n && commaText[i] == QLatin1Char(',')) {
            ++i;
            while (i < n && IsSeparator(commaText[i]))
                ++i;
        }
    }
    return items;
}

// The first item whose name before its first '=' is DefaultValue, in any case, wins. For example,
// "Type=Bool,DefaultValue=True" gives "True". "DefaultValue=" gives empty, the same as no item.
QString TemplateDefault(const QString& commaText) {
    const QStringList items = CommaTextItems(commaText);
    for (const QString& item : items) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (QStringView(item).left(eq).compare(QLatin1String("DefaultValue"),
                                               Qt::CaseInsensitive) == 0)
            return item.mid(eq + 1);
    }
    return QString();
}

int ConfigRandom(int n) {
    if (n <= 0)
        return 0;
    // A modulo of the raw 32-bit draw; n of zero or less gives 0.
    return static_cast<int>(Generator()() % static_cast<std::uint32_t>(n));
}
