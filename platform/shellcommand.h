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
#include <QObject>
#include <QString>
#include <QStringList>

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
    // left out. What was registered before is removed first. Raises
    // EWriteError (file name, and the cause apart) or ELorimelError (a
    // file that cannot be read, with the reason) and leaves nothing half
    // registered.
    void RegisterAll();
    // Removes what RegisterAll wrote (and nothing of the user's own
    // entries). Raises with the cause when a file cannot be rewritten.
    void UnregisterAll();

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
