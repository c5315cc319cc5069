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

    // Registers the held records with the desktop. Raises with the cause
    // when the desktop's files cannot be written.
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
};
