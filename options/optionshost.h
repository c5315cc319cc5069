#pragma once
// What the options window needs of the main window. The options window
// edits the main window's hotkey and association lists in place and asks
// it to carry out the changes that touch its own state: the desktop's file
// associations, the language of the main and video windows, the playback
// engine, the tool tips and the hiding during a video.
#include "support/replaygain.h"

#include <QString>
#include <QStringList>

class IOptionsHost {
public:
    virtual ~IOptionsHost() = default;

    // One line per hotkey action: the name, "=" and its shortcut text (the
    // name and "=" alone when it has none). Shortcut edits go straight in.
    virtual QStringList& OptionsHotKeyList() = 0;
    // The associated extensions, one per line, as typed.
    virtual QStringList& OptionsAssociationList() = 0;

    // The shell command component's three operations. Each raises with the
    // cause when the desktop's files cannot be changed.
    // Removes every association the component registered. Returns why the
    // record of the last registration had to be dropped unread (empty when
    // it was read, or there was none).
    virtual QString UnregisterAssociations() = 0;
    // Replaces the records the component holds.
    virtual void SetAssociationRecords(const QStringList& records) = 0;
    // Registers the held records with the desktop.
    virtual void RegisterAssociations() = 0;

    // Translates the main window and the video window into the language
    // (already made the language in force).
    virtual void TranslateMainWindows(const QString& language) = 0;
    // Changes the engine when the player name ("Default" or a plug-in of
    // the "Players" folder) differs from the one in use: stops a track that
    // plays or is paused, takes the video window away and makes the engine,
    // falling back to the default engine with a message when the plug-in
    // cannot be used. The same name leaves the engine and its track alone.
    virtual void ApplyPlayer(const QString& playerName) = 0;
    // Tool tips of the whole program on or off.
    virtual void SetHintsEnabled(bool enabled) = 0;
    // The main window steps aside while a video plays.
    virtual void SetHideOnVideo(bool hide) = 0;
    // The ReplayGain setting takes effect at once on the engine in use (the
    // default engine; a plug-in engine ignores it). Nothing by default.
    virtual void ApplyReplayGain(const TReplayGain& /*gain*/) {}
};
