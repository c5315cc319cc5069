#pragma once
// The desktop's file associations and its two commands on a file ("Open"
// and "Enqueue in Lorimel").
//
// The component holds association records, one per extension, in the form
// BuildAssociationRecords makes them. Registering turns them into the
// desktop's own registrations (a desktop entry and the default handlers);
// the desktop then starts the program on a file, and the single-instance
// hand-off brings the command to the running window, which raises
// CmdOpenFile or CmdCustom here.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The desktop entry the associations name ("lorimel.desktop"), the file of
// the user's default handlers, and the record of what RegisterAll changed
// in it, which UnregisterAll undoes:
//   $XDG_DATA_HOME/applications/lorimel.desktop (~/.local/share/...)
//   $XDG_CONFIG_HOME/mimeapps.list (~/.config/...)
//   $XDG_CONFIG_HOME/lorimel/associations.state
inline constexpr char kDesktopEntryId[] = "lorimel.desktop";
QString AssociationDesktopEntryPath();
QString AssociationMimeAppsPath();
QString AssociationStatePath();

// One record per extension, in order:
// Name=Lorimel.audio.{e},"Desc={e} audio file",Exts={e},Owns=True,Icon=0,
// "cmds=""Enqueue in Lorimel"",""""","cmds=""Open"","""""
QStringList BuildAssociationRecords(const QStringList& extensions);

// --- The user's mimeapps.list ----------------------------------------------
// Every desktop program writes that file, so registering edits it line by
// line: our lines go in, the user's stay byte for byte (CR LF or LF, a
// missing final newline, comments, duplicate groups), and the record of the
// edit says exactly what to take out again.

// A line registering wrote, with the user's line it replaced (none when it
// was added).
struct TMimeAppsLineChange {
    QByteArray group;
    QByteArray type;
    QByteArray written;
    std::optional<QByteArray> previous;

    bool operator==(const TMimeAppsLineChange&) const = default;
};

struct TMimeAppsCreatedGroup {
    QByteArray name;
    bool separator = false; // a blank line was put before its header

    bool operator==(const TMimeAppsCreatedGroup&) const = default;
};

// Everything registering changed in mimeapps.list.
struct TMimeAppsChanges {
    bool addedFinalNewline = false;
    QList<TMimeAppsCreatedGroup> groups;
    QList<TMimeAppsLineChange> lines;

    bool operator==(const TMimeAppsChanges&) const = default;
};

struct TMimeAppsEdit {
    QByteArray text;
    TMimeAppsChanges changes;
};

// Makes our desktop entry the default handler of each type and lists it
// first among the type's handlers, keeping the user's choices: a type whose
// default already is our entry is left alone. A name that is not a media
// type name (type "/" subtype of token characters) is skipped, since it
// could break the file.
TMimeAppsEdit RegisterInMimeApps(const QByteArray& text, const QList<QByteArray>& types);
// Takes out what the changes wrote. A line the user has changed since is
// theirs now and stays. Right after RegisterInMimeApps this gives back the
// original bytes.
QByteArray UnregisterFromMimeApps(const QByteArray& text, const TMimeAppsChanges& changes);

// --- associations.state -----------------------------------------------------
// What RegisterAll changed, written before any other file so that
// UnregisterAll can take out exactly that even after a failure half way.
struct TAssociationState {
    QString desktopEntryPath;
    QByteArray desktopEntry;
    std::optional<QByteArray> previousDesktopEntry;
    QString mimeAppsPath;
    bool createdMimeApps = false;
    TMimeAppsChanges mimeApps;

    bool operator==(const TAssociationState&) const = default;
};

QByteArray AssociationStateBytes(const TAssociationState& state);
// Raises ELorimelError naming fileName when the bytes are not such a record
// (not a JSON object of our version, or without absolute paths).
TAssociationState ParseAssociationState(const QString& fileName, const QByteArray& bytes);

class TShellCommand : public QObject {
    Q_OBJECT
public:
    explicit TShellCommand(QObject* parent = nullptr);
    ~TShellCommand() override;

    // The held records; until others are given, the built-in "mp3" record.
    QStringList Records() const;
    void SetRecords(const QStringList& records);

    // The program the desktop starts; the running executable unless set.
    QString Program() const;
    void SetProgram(const QString& path);

    // Registers the held records with the desktop: a desktop entry whose
    // types are those of the records' extensions, with the "Open" command
    // and the "Enqueue in Lorimel" action, made the default handler of each
    // type. A record not in BuildAssociationRecords' form, an extension
    // that could break the desktop's files, or one of no known type is
    // left out. What was registered before is removed first (see
    // UnregisterAll, whose note it returns). Raises EWriteError (file
    // name, and the cause apart) or ELorimelError (a file that cannot be
    // read, with the reason) and leaves nothing half registered.
    QString RegisterAll();
    // Removes what RegisterAll wrote (and nothing of the user's own
    // entries). Raises with the cause when a file cannot be rewritten.
    // A record of the last registration that cannot be read (damaged, not
    // ours, unreadable) counts as none: it is moved aside (to its name with
    // ".unreadable" added), so that the next registration writes a new one,
    // and the reason and that name are returned for the user (empty
    // otherwise); the desktop's files stay as they are.
    QString UnregisterAll();

    // Delivers a command that reached the running program.
    void OpenFile(const QString& fileName, const QString& option = {});
    void Custom(const QString& command, const QString& fileName, const QString& option = {});

signals:
    void CmdOpenFile(const QString& fileName, const QString& option);
    void CmdCustom(const QString& command, const QString& fileName, const QString& option);

private:
    QStringList m_records;
    QString m_program;
};
