// The main window's file associations and the desktop's commands on files.
#include "app/formlorimel.h"
#include "platform/shellcommand.h"
#include "playlist/mediafiles.h"
#include "playlist/playlistfiles.h"
#include "support/codepage.h"
#include "support/programfolder.h"
#include "toolkit/application.h"

#include <QFileInfo>

void TFormLorimel::CreateShellCommand() {
    ShellCmd = new TShellCommand(this);
    connect(ShellCmd, &TShellCommand::CmdOpenFile, this, &TFormLorimel::ShellCmdCmdOpenFile);
    connect(ShellCmd, &TShellCommand::CmdCustom, this, &TFormLorimel::ShellCmdCmdCustom);
}

void TFormLorimel::LoadAssociations() {
    AssociationList.clear();
    const QString fileName = ProgramFolder() + QStringLiteral("Associations.cfg");
    if (!QFileInfo(fileName).isFile())
        return; // the component keeps what it holds (at first, mp3)
    // An unreadable list counts as a missing one: nothing is registered at
    // start, so nothing is lost.
    const std::optional<QStringList> lines = ReadTextLines(fileName);
    if (!lines)
        return;
    for (const QString& line : *lines)
        if (!line.isEmpty())
            AssociationList.append(line);
    ShellCmd->SetRecords(BuildAssociationRecords(AssociationList));
}

void TFormLorimel::LoadShellPlaylist(const QString& fileName) {
    try {
        LoadPlaylistFile(Controller.Playlist, fileName, PlaylistHooks());
    } catch (...) {
        // A load whose autosave failed has still replaced the entries.
        RefreshPlaylistWindow();
        TApplication::ShowCurrentException();
    }
}

void TFormLorimel::ShellCmdCmdOpenFile(const QString& fileName, const QString&) {
    TPlaylist& playlist = Controller.Playlist;
    if (IsPlaylistFile(fileName)) {
        LoadShellPlaylist(fileName);
    } else {
        playlist.Entries = ExpandMediaPaths({fileName});
        // An open playlist window would otherwise go on listing the old
        // entries, and a double click there would play the wrong file.
        RefreshPlaylistWindow();
    }
    playlist.CurrentIndex = 0;
    Controller.PlayFromCurrent();
}

void TFormLorimel::ShellCmdCmdCustom(const QString&, const QString& fileName, const QString&) {
    // "Enqueue in Lorimel" is the only other command the desktop entry has;
    // any command enqueues. The current track plays on.
    if (IsPlaylistFile(fileName)) {
        LoadShellPlaylist(fileName);
        return;
    }
    // Saved as adding through the windows saves, so that what the desktop
    // enqueued survives a quit or a crash.
    Controller.Playlist.Entries.append(ExpandMediaPaths({fileName}));
    try {
        SaveAutoPlaylist(Controller.Playlist);
    } catch (...) {
        TApplication::ShowCurrentException();
    }
    RefreshPlaylistWindow();
}
