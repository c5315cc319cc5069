#include "platform/shellcommand.h"

QStringList BuildAssociationRecords(const QStringList& extensions) {
    QStringList records;
    for (const QString& e : extensions)
        records.append(QStringLiteral("Name=Lorimel.audio.%1,\"Desc=%1 audio file\",Exts=%1,"
                                      "Owns=True,Icon=0,\"cmds=\"\"Enqueue in Lorimel\"\",\"\"\"\"\","
                                      "\"cmds=\"\"Open\"\",\"\"\"\"\"")
                           .arg(e));
    return records;
}

TShellCommand::TShellCommand(QObject* parent) : QObject(parent) {}
TShellCommand::~TShellCommand() = default;

QStringList TShellCommand::Records() const {
    return m_records;
}
void TShellCommand::SetRecords(const QStringList& records) {
    m_records = records;
}
void TShellCommand::RegisterAll() {}
void TShellCommand::UnregisterAll() {}
void TShellCommand::OpenFile(const QString& fileName, const QString& option) {
    emit CmdOpenFile(fileName, option);
}
void TShellCommand::Custom(const QString& command, const QString& fileName,
                           const QString& option) {
    emit CmdCustom(command, fileName, option);
}
