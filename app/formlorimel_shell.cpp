// The main window's file associations and the desktop's commands on files.
#include "app/formlorimel.h"
#include "platform/shellcommand.h"

void TFormLorimel::CreateShellCommand() {
    ShellCmd = new TShellCommand(this);
}

void TFormLorimel::LoadAssociations() {
    AssociationList.clear();
}

void TFormLorimel::ShellCmdCmdOpenFile(const QString&, const QString&) {}

void TFormLorimel::ShellCmdCmdCustom(const QString&, const QString&, const QString&) {}
