#include "platform/shellcommand.h"

#include "support/codepage.h"
#include "support/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMimeDatabase>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

constexpr char kDefaultGroup[] = "Default Applications";
constexpr char kAddedGroup[] = "Added Associations";
constexpr int kStateVersion = 1;

// An XDG base folder: the variable when it holds an absolute path (relative
// ones are to be ignored), else the fallback under the home folder.
QString XdgFolder(const char* variable, const char* fallback) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
}

[[noreturn]] void RaiseReadError(const QString& fileName, const QString& reason) {
    throw ELorimelError(QStringLiteral("Unable to read %1: %2").arg(fileName, reason));
}

// Creates the folder that is to hold fileName.
void MakeFolderFor(const QString& fileName) {
    const QString folder = QFileInfo(fileName).absolutePath();
    std::error_code error;
    std::filesystem::create_directories(
        std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (error)
        throw EWriteError(
            QStringLiteral("Unable to write to %1").arg(fileName),
            QStringLiteral("%1: %2").arg(folder, QString::fromStdString(error.message())));
}

void WriteFile(const QString& fileName, const QByteArray& bytes) {
    MakeFolderFor(fileName);
    WriteBytesAtomic(fileName, bytes);
}

// The bytes of a file; nullopt when nothing is there. Raises when a file
// that is there cannot be read.
std::optional<QByteArray> ReadFileIfAny(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        RaiseReadError(fileName, f.errorString());
    // The desktop's files are small; anything this large is not one of them.
    constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
    if (f.size() > kMaxBytes)
        RaiseReadError(fileName, QStringLiteral("the file is too large"));
    return f.readAll();
}

void RemoveFile(const QString& fileName) {
    QFile f(fileName);
    if (f.exists() && !f.remove())
        throw EWriteError(QStringLiteral("Unable to write to %1").arg(fileName), f.errorString());
}

// Moves a file (or a folder) out of the way under the name fileName +
// ".unreadable", in one step, replacing what an earlier call put there.
// Returns that name.
QString SetAside(const QString& fileName) {
    const QString aside = fileName + QStringLiteral(".unreadable");
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(fileName).toStdString()),
                            std::filesystem::path(QFile::encodeName(aside).toStdString()), error);
    if (error)
        throw EWriteError(QStringLiteral("Unable to write to %1").arg(fileName),
                          QString::fromStdString(error.message()));
    return aside;
}

// --- Association records ---------------------------------------------------

// The fields of a record: separated by commas, a field in double quotes
// where it holds a comma, a doubled quote standing for one.
QStringList RecordFields(const QString& record) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < record.size(); ++i) {
        const QChar c = record.at(i);
        if (quoted) {
            if (c != QLatin1Char('"'))
                field += c;
            else if (i + 1 < record.size() && record.at(i + 1) == QLatin1Char('"'))
                field += record.at(++i);
            else
                quoted = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields.append(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.append(field);
    return fields;
}

// An extension that can go nowhere near the desktop's files: no control
// characters, blanks or separators of paths, lists, keys and groups.
bool SafeExtension(const QString& extension) {
    if (extension.isEmpty())
        return false;
    static const QString kForbidden = QStringLiteral("/\\;=[]\",%");
    for (const QChar c : extension) {
        if (c.isSpace() || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Surrogate || c.category() == QChar::Other_Format ||
            kForbidden.contains(c))
            return false;
    }
    return true;
}

// The extension of a record in the form BuildAssociationRecords makes, when
// it is safe; empty otherwise. Rebuilding the record from the extension
// catches an extension that broke its own record.
QString RecordExtension(const QString& record) {
    static const QString kExts = QStringLiteral("Exts=");
    for (const QString& field : RecordFields(record)) {
        if (!field.startsWith(kExts))
            continue;
        const QString extension = field.mid(kExts.size());
        // (The built-in record's description starts with a capital.)
        if (SafeExtension(extension) && BuildAssociationRecords({extension})
                                                .constFirst()
                                                .compare(record, Qt::CaseInsensitive) == 0)
            return extension;
        return {};
    }
    return {};
}

// A media type name as the shared MIME database writes them: type "/"
// subtype, both of token characters.
bool SafeMimeTypeName(const QString& name) {
    static const QString kPunct = QStringLiteral("!#$&^_.+-");
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash <= 0 || slash == name.size() - 1 || name.indexOf(QLatin1Char('/'), slash + 1) >= 0)
        return false;
    // Type and subtype each open with a letter or digit: a name opening
    // with "#" would write a comment line that no reader (nor our own
    // unregistering) takes for a key.
    const auto alnum = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    };
    if (!alnum(name.at(0)) || !alnum(name.at(slash + 1)))
        return false;
    for (const QChar c : name) {
        if (!alnum(c) && !kPunct.contains(c) && c != QLatin1Char('/'))
            return false;
    }
    return true;
}

// The media types of the records' extensions, in record order, each once.
QStringList MimeTypesOfRecords(const QStringList& records) {
    const QMimeDatabase database;
    QStringList types;
    for (const QString& record : records) {
        const QString extension = RecordExtension(record);
        if (extension.isEmpty())
            continue;
        const QList<QMimeType> found =
            database.mimeTypesForFileName(QStringLiteral("file.") + extension);
        for (const QMimeType& type : found)
            if (SafeMimeTypeName(type.name()) && !types.contains(type.name()))
                types.append(type.name());
    }
    return types;
}

// --- The desktop entry -----------------------------------------------------

// One argument of an Exec key: quoted when it holds a reserved character
// (with ", `, $ and \ escaped inside the quotes), "%" doubled, and then the
// string value's own escaping of "\".
QString ExecArgument(const QString& argument) {
    static const QString kReserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    static const QString kEscaped = QStringLiteral("\"`$\\");
    bool quote = argument.isEmpty();
    for (const QChar c : argument) {
        if (c.category() == QChar::Other_Control)
            throw ELorimelError(
                QStringLiteral("The program path %1 cannot be written into a desktop entry")
                    .arg(argument));
        quote = quote || kReserved.contains(c);
    }
    QString text;
    for (const QChar c : argument) {
        if (c == QLatin1Char('%'))
            text += QStringLiteral("%%");
        else if (quote && kEscaped.contains(c))
            text += QLatin1Char('\\') + c;
        else
            text += c;
    }
    if (quote)
        text = QLatin1Char('"') + text + QLatin1Char('"');
    text.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return text;
}

QByteArray DesktopEntryBytes(const QString& program, const QStringList& types) {
    const QString exec = ExecArgument(program);
    QString text;
    text += QStringLiteral("# Written by Lorimel for its file associations; removed with them.\n");
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Lorimel\n");
    text += QStringLiteral("GenericName=Media player\n");
    text += QStringLiteral("Icon=lorimel\n");
    text += QStringLiteral("Exec=%1 %F\n").arg(exec);
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("Categories=AudioVideo;Audio;Player;\n");
    text += QStringLiteral("MimeType=%1;\n").arg(types.join(QLatin1Char(';')));
    text += QStringLiteral("Actions=Enqueue;\n");
    text += QStringLiteral("\n[Desktop Action Enqueue]\n");
    text += QStringLiteral("Name=Enqueue in Lorimel\n");
    text += QStringLiteral("Exec=%1 --enqueue %F\n").arg(exec);
    return text.toUtf8();
}

// --- mimeapps.list ---------------------------------------------------------

// A text file as lines without their "\n" (a "\r" before it stays part of
// the line), so that lines can be put in and taken out while every other
// byte stays as it was.
struct TTextLines {
    QList<QByteArray> lines;
    bool finalNewline = true;

    static TTextLines Parse(const QByteArray& bytes) {
        TTextLines text;
        if (bytes.isEmpty())
            return text;
        text.lines = bytes.split('\n');
        text.finalNewline = bytes.endsWith('\n');
        if (text.finalNewline)
            text.lines.removeLast();
        return text;
    }
    // What ends a line the file's own way: "\r" before the "\n" in a file
    // of CR LF lines.
    QByteArray LineEnd() const {
        return !lines.isEmpty() && lines.first().endsWith('\r') ? QByteArray("\r") : QByteArray();
    }
    QByteArray Join() const {
        QByteArray bytes = lines.join('\n');
        if (!lines.isEmpty() && finalNewline)
            bytes += '\n';
        return bytes;
    }
};

std::optional<QByteArray> GroupName(const QByteArray& line) {
    const QByteArray t = line.trimmed();
    if (t.size() >= 2 && t.startsWith('[') && t.endsWith(']'))
        return t.mid(1, t.size() - 2);
    return std::nullopt;
}

std::optional<qsizetype> FindGroup(const TTextLines& text, const QByteArray& name) {
    for (qsizetype i = 0; i < text.lines.size(); ++i)
        if (GroupName(text.lines.at(i)) == name)
            return i;
    return std::nullopt;
}

// One past the last line of the group whose header is at `header`.
qsizetype GroupEnd(const TTextLines& text, qsizetype header) {
    qsizetype i = header + 1;
    while (i < text.lines.size() && !GroupName(text.lines.at(i)))
        ++i;
    return i;
}

// Where a new key goes: after the group's last line that is not blank.
qsizetype InsertPosition(const TTextLines& text, qsizetype header) {
    qsizetype position = header + 1;
    const qsizetype end = GroupEnd(text, header);
    for (qsizetype i = header + 1; i < end; ++i)
        if (!text.lines.at(i).trimmed().isEmpty())
            position = i + 1;
    return position;
}

std::optional<qsizetype> FindKey(const TTextLines& text, qsizetype header, const QByteArray& key) {
    const qsizetype end = GroupEnd(text, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const QByteArray t = text.lines.at(i).trimmed();
        if (t.startsWith('#'))
            continue;
        const qsizetype eq = t.indexOf('=');
        if (eq > 0 && t.left(eq).trimmed() == key)
            return i;
    }
    return std::nullopt;
}

QList<QByteArray> DesktopIds(const QByteArray& line) {
    QList<QByteArray> ids;
    const qsizetype eq = line.indexOf('=');
    for (const QByteArray& id : line.mid(eq + 1).split(';'))
        if (!id.trimmed().isEmpty())
            ids.append(id.trimmed());
    return ids;
}

qsizetype EnsureGroup(TTextLines& text, TMimeAppsChanges& change, const QByteArray& name) {
    if (const auto header = FindGroup(text, name))
        return *header;
    const bool separator = !text.lines.isEmpty();
    if (separator && !text.finalNewline)
        change.addedFinalNewline = true;
    text.finalNewline = true;
    const QByteArray end = text.LineEnd();
    if (separator)
        text.lines.append(end);
    text.lines.append('[' + name + ']' + end);
    change.groups.append({name, separator});
    return text.lines.size() - 1;
}

// Makes our entry the type's default handler, keeping the user's line.
void SetDefault(TTextLines& text, TMimeAppsChanges& change, const QByteArray& type) {
    const QByteArray group = kDefaultGroup;
    const qsizetype header = EnsureGroup(text, change, group);
    QByteArray written = type + '=' + kDesktopEntryId;
    if (const auto key = FindKey(text, header, type)) {
        const QByteArray line = text.lines.at(*key);
        const QList<QByteArray> ids = DesktopIds(line);
        if (!ids.isEmpty() && ids.first() == kDesktopEntryId)
            return; // the user's own choice already
        if (line.endsWith('\r'))
            written += '\r';
        change.lines.append({group, type, written, line});
        text.lines[*key] = written;
    } else {
        written += text.LineEnd();
        text.lines.insert(InsertPosition(text, header), written);
        change.lines.append({group, type, written, std::nullopt});
    }
}

// Lists our entry first among the type's handlers, keeping the others.
void AddAssociation(TTextLines& text, TMimeAppsChanges& change, const QByteArray& type) {
    const QByteArray group = kAddedGroup;
    const qsizetype header = EnsureGroup(text, change, group);
    if (const auto key = FindKey(text, header, type)) {
        const QByteArray line = text.lines.at(*key);
        if (DesktopIds(line).contains(QByteArray(kDesktopEntryId)))
            return;
        const qsizetype eq = line.indexOf('=');
        const QByteArray written = line.left(eq + 1) + kDesktopEntryId + ';' +
                                   line.mid(eq + 1).trimmed() +
                                   (line.endsWith('\r') ? QByteArray("\r") : QByteArray());
        change.lines.append({group, type, written, line});
        text.lines[*key] = written;
    } else {
        const QByteArray written = type + '=' + kDesktopEntryId + ';' + text.LineEnd();
        text.lines.insert(InsertPosition(text, header), written);
        change.lines.append({group, type, written, std::nullopt});
    }
}

// Takes out what the registration wrote. A line the user has changed since
// is theirs now and stays.
void Undo(TTextLines& text, const TMimeAppsChanges& change) {
    for (qsizetype i = change.lines.size() - 1; i >= 0; --i) {
        const TMimeAppsLineChange& line = change.lines.at(i);
        const auto header = FindGroup(text, line.group);
        if (!header)
            continue;
        const auto key = FindKey(text, *header, line.type);
        if (!key || text.lines.at(*key) != line.written)
            continue;
        if (line.previous)
            text.lines[*key] = *line.previous;
        else
            text.lines.removeAt(*key);
    }
    for (qsizetype i = change.groups.size() - 1; i >= 0; --i) {
        const TMimeAppsCreatedGroup& group = change.groups.at(i);
        const auto header = FindGroup(text, group.name);
        if (!header)
            continue;
        const qsizetype end = GroupEnd(text, *header);
        bool empty = true;
        for (qsizetype k = *header + 1; k < end; ++k)
            empty = empty && text.lines.at(k).trimmed().isEmpty();
        if (!empty)
            continue;
        qsizetype first = *header;
        if (group.separator && first > 0 && text.lines.at(first - 1).trimmed().isEmpty())
            --first;
        text.lines.remove(first, end - first);
    }
    if (change.addedFinalNewline)
        text.finalNewline = false;
}

// --- The state file --------------------------------------------------------

QJsonValue BytesValue(const std::optional<QByteArray>& bytes) {
    if (!bytes)
        return QJsonValue::Null;
    return QString::fromLatin1(bytes->toBase64());
}

std::optional<QByteArray> BytesOf(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return QByteArray::fromBase64(value.toString().toLatin1());
}

} // namespace

QByteArray AssociationStateBytes(const TAssociationState& r) {
    QJsonArray groups;
    for (const TMimeAppsCreatedGroup& g : r.mimeApps.groups)
        groups.append(QJsonObject{{QStringLiteral("name"), QString::fromUtf8(g.name)},
                                  {QStringLiteral("separator"), g.separator}});
    QJsonArray lines;
    for (const TMimeAppsLineChange& l : r.mimeApps.lines)
        lines.append(QJsonObject{{QStringLiteral("group"), QString::fromUtf8(l.group)},
                                 {QStringLiteral("type"), QString::fromUtf8(l.type)},
                                 {QStringLiteral("written"), BytesValue(l.written)},
                                 {QStringLiteral("previous"), BytesValue(l.previous)}});
    const QJsonObject state{
        {QStringLiteral("version"), kStateVersion},
        {QStringLiteral("desktopEntryPath"), r.desktopEntryPath},
        {QStringLiteral("desktopEntry"), BytesValue(r.desktopEntry)},
        {QStringLiteral("previousDesktopEntry"), BytesValue(r.previousDesktopEntry)},
        {QStringLiteral("mimeAppsPath"), r.mimeAppsPath},
        {QStringLiteral("createdMimeApps"), r.createdMimeApps},
        {QStringLiteral("addedFinalNewline"), r.mimeApps.addedFinalNewline},
        {QStringLiteral("groups"), groups},
        {QStringLiteral("lines"), lines},
    };
    return QJsonDocument(state).toJson();
}

TAssociationState ParseAssociationState(const QString& fileName, const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject o = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        o.value(QStringLiteral("version")).toInt() != kStateVersion)
        RaiseReadError(fileName, QStringLiteral("not a record of registered file associations"));
    TAssociationState r;
    r.desktopEntryPath = o.value(QStringLiteral("desktopEntryPath")).toString();
    r.desktopEntry = BytesOf(o.value(QStringLiteral("desktopEntry"))).value_or(QByteArray());
    r.previousDesktopEntry = BytesOf(o.value(QStringLiteral("previousDesktopEntry")));
    r.mimeAppsPath = o.value(QStringLiteral("mimeAppsPath")).toString();
    r.createdMimeApps = o.value(QStringLiteral("createdMimeApps")).toBool();
    r.mimeApps.addedFinalNewline = o.value(QStringLiteral("addedFinalNewline")).toBool();
    for (const QJsonValue& g : o.value(QStringLiteral("groups")).toArray())
        r.mimeApps.groups.append({g[QStringLiteral("name")].toString().toUtf8(),
                                  g[QStringLiteral("separator")].toBool()});
    for (const QJsonValue& l : o.value(QStringLiteral("lines")).toArray())
        r.mimeApps.lines.append({l[QStringLiteral("group")].toString().toUtf8(),
                                 l[QStringLiteral("type")].toString().toUtf8(),
                                 BytesOf(l[QStringLiteral("written")]).value_or(QByteArray()),
                                 BytesOf(l[QStringLiteral("previous")])});
    if (!QDir::isAbsolutePath(r.desktopEntryPath) || !QDir::isAbsolutePath(r.mimeAppsPath))
        RaiseReadError(fileName, QStringLiteral("not a record of registered file associations"));
    return r;
}

TMimeAppsEdit RegisterInMimeApps(const QByteArray& text, const QList<QByteArray>& types) {
    TMimeAppsEdit edit;
    TTextLines lines = TTextLines::Parse(text);
    QList<QByteArray> safe;
    for (const QByteArray& type : types)
        if (SafeMimeTypeName(QString::fromLatin1(type)))
            safe.append(type);
    for (const QByteArray& type : safe)
        SetDefault(lines, edit.changes, type);
    for (const QByteArray& type : safe)
        AddAssociation(lines, edit.changes, type);
    edit.text = lines.Join();
    return edit;
}

QByteArray UnregisterFromMimeApps(const QByteArray& text, const TMimeAppsChanges& changes) {
    TTextLines lines = TTextLines::Parse(text);
    Undo(lines, changes);
    return lines.Join();
}

QString AssociationDesktopEntryPath() {
    return XdgFolder("XDG_DATA_HOME", ".local/share") + QStringLiteral("/applications/") +
           QLatin1String(kDesktopEntryId);
}

QString AssociationMimeAppsPath() {
    return XdgFolder("XDG_CONFIG_HOME", ".config") + QStringLiteral("/mimeapps.list");
}

QString AssociationStatePath() {
    return XdgFolder("XDG_CONFIG_HOME", ".config") + QStringLiteral("/lorimel/associations.state");
}

QStringList BuildAssociationRecords(const QStringList& extensions) {
    QStringList records;
    for (const QString& e : extensions)
        records.append(
            QStringLiteral("Name=Lorimel.audio.%1,\"Desc=%1 audio file\",Exts=%1,"
                           "Owns=True,Icon=0,\"cmds=\"\"Enqueue in Lorimel\"\",\"\"\"\"\","
                           "\"cmds=\"\"Open\"\",\"\"\"\"\"")
                .arg(e));
    return records;
}

TShellCommand::TShellCommand(QObject* parent) : QObject(parent) {
    // Until the program's list is read, mp3 files are the ones it claims.
    m_records = BuildAssociationRecords({QStringLiteral("mp3")});
    m_records.first().replace(QStringLiteral("\"Desc=mp3 audio file\""),
                              QStringLiteral("\"Desc=Mp3 audio file\""));
}

TShellCommand::~TShellCommand() = default;

QStringList TShellCommand::Records() const {
    return m_records;
}

void TShellCommand::SetRecords(const QStringList& records) {
    m_records = records;
}

QString TShellCommand::Program() const {
    return m_program.isEmpty() ? QCoreApplication::applicationFilePath() : m_program;
}

void TShellCommand::SetProgram(const QString& path) {
    m_program = path;
}

QString TShellCommand::RegisterAll() {
    const QString note = UnregisterAll();
    const QStringList types = MimeTypesOfRecords(m_records);
    if (types.isEmpty())
        return note;

    TAssociationState r;
    r.desktopEntryPath = AssociationDesktopEntryPath();
    r.mimeAppsPath = AssociationMimeAppsPath();
    r.desktopEntry = DesktopEntryBytes(Program(), types);
    r.previousDesktopEntry = ReadFileIfAny(r.desktopEntryPath);
    const std::optional<QByteArray> mimeApps = ReadFileIfAny(r.mimeAppsPath);
    r.createdMimeApps = !mimeApps.has_value();
    QList<QByteArray> typeNames;
    for (const QString& type : types)
        typeNames.append(type.toUtf8());
    TMimeAppsEdit edit = RegisterInMimeApps(mimeApps.value_or(QByteArray()), typeNames);
    r.mimeApps = std::move(edit.changes);

    // The record of the changes goes first: whatever fails afterwards, it
    // says what to take out again.
    WriteFile(AssociationStatePath(), AssociationStateBytes(r));
    try {
        WriteFile(r.desktopEntryPath, r.desktopEntry);
        WriteFile(r.mimeAppsPath, edit.text);
    } catch (...) {
        try {
            UnregisterAll();
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
    return note;
}

QString TShellCommand::UnregisterAll() {
    const QString statePath = AssociationStatePath();
    std::optional<TAssociationState> state;
    try {
        if (const std::optional<QByteArray> stateBytes = ReadFileIfAny(statePath))
            state = ParseAssociationState(statePath, *stateBytes);
    } catch (const ELorimelError& e) {
        // A record that cannot be read cannot say what to take out; kept,
        // it would refuse every later change. It goes out of the way, and
        // what it recorded stays in the desktop's files as it is. It is not
        // deleted: it may still hold the handlers the user had before (a
        // record of a later version, or one its permissions keep closed).
        const QString aside = SetAside(statePath);
        return e.message() + QStringLiteral(" (kept as %1)").arg(aside);
    }
    if (!state)
        return {};
    const TAssociationState& r = *state;

    if (const std::optional<QByteArray> mimeApps = ReadFileIfAny(r.mimeAppsPath)) {
        const QByteArray restored = UnregisterFromMimeApps(*mimeApps, r.mimeApps);
        if (r.createdMimeApps && restored.isEmpty())
            RemoveFile(r.mimeAppsPath);
        else if (restored != *mimeApps)
            WriteFile(r.mimeAppsPath, restored);
    }
    // An entry the user has edited since is theirs now.
    if (ReadFileIfAny(r.desktopEntryPath) == r.desktopEntry) {
        if (r.previousDesktopEntry)
            WriteFile(r.desktopEntryPath, *r.previousDesktopEntry);
        else
            RemoveFile(r.desktopEntryPath);
    }
    RemoveFile(statePath);
    return {};
}

void TShellCommand::OpenFile(const QString& fileName, const QString& option) {
    emit CmdOpenFile(fileName, option);
}

void TShellCommand::Custom(const QString& command, const QString& fileName, const QString& option) {
    emit CmdCustom(command, fileName, option);
}
