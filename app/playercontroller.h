#pragma once
// The playback rules of the main window, kept apart from its widgets: the
// playlist and its current entry, the engine, the play loop that skips
// entries that cannot be played, the once-a-second time display, seeking,
// pause, next and previous, and the end-of-track rule. The window shows
// what happens through IPlayerView; tests drive the controller with the
// real engine and a recording view.
#include "app/trackinfo.h"
#include "playback/baseplayer.h"
#include "playlist/playlistedit.h"
#include "playlist/playlistfiles.h"
#include "playlist/playlistmarks.h"
#include "playlist/playorder.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

// What the controller shows or asks of the window.
class IPlayerView {
public:
    virtual ~IPlayerView() = default;

    // The current track's name in the static and the scrolling title.
    virtual void ShowTitle(const QString& name) = 0;
    virtual void SetTimeText(const QString& text) = 0;
    virtual void SetDurationText(const QString& text) = 0;
    virtual QString DurationText() const = 0;
    // The position bars (main and video window), 0-100, set from code (no
    // seek follows).
    virtual void SetPositionBars(int percent) = 0;
    // The value the main position bar shows now.
    virtual int PositionBar() const = 0;
    // Fills the tag panel and the information labels.
    virtual void ShowTrackInfo(const TTrackInfo& info) = 0;
    // The artist and title fields of the tag panel as they stand.
    virtual QString TagArtistText() const = 0;
    virtual QString TagTitleText() const = 0;
    virtual void SetTrayHint(const QString& hint) = 0;
    // The pause toggle shows the pause state.
    virtual void ShowPaused(bool paused) = 0;
    // A track with a picture starts: the video window opens (and, with
    // hideMain, the main window steps aside).
    virtual void ShowVideoWindow(bool hideMain) = 0;
    // An audio track starts: the video window closes and a main window that
    // stepped aside for a video comes back.
    virtual void CloseVideoWindow(bool showMain) = 0;
    // The playlist changed through the main window: an open playlist window
    // rebuilds its list.
    virtual void RefreshPlaylistWindow() = 0;
};

// Time texts: hours without leading zeros, two-digit minutes and seconds,
// "." between them ("1.02.05"); NoTimeText while nothing plays.
inline constexpr const char* NoTimeText = "-.--.--";
QString FormatDuration(std::int64_t ms);

// The name shown for a playlist entry: the title from the file's tags
// unless file names are asked for, else the file name without folders. The
// tags of the file's own format come first (ID3v2, Vorbis comments, MP4,
// ASF...), then the ID3v1 tag, Ogg comments or WMA header as the track panel
// reads them; a file with no title in either shows its file name.
QString DisplayNameOf(const QString& path, bool showFileNames);
// The names of many entries, in order. The files not yet remembered are read
// on worker threads (a long playlist's tags take a while); the caller waits.
QStringList DisplayNamesOf(const QStringList& paths, bool showFileNames);

// An entry's columns in the playlist window: the name as DisplayNameOf gives
// it, and artist, album and play time from the file's tags (the ID3v1 tag's
// for an MP3 file that has no others). Remembered with the name, by the
// file's stamp. Safe on any thread.
TEntryColumns EntryColumnsOf(const QString& path, bool showFileNames);
// The same for many entries, in order, read on a few threads; the caller
// waits. Once `stop` is asked for, no further file is read: the entries not
// yet read keep their file name and nothing else.
QList<TEntryColumns> EntryColumnsOf(const QStringList& paths, bool showFileNames,
                                    std::stop_token stop = {});

// The tray icon's hint for a started track: "artist - title (length)" when
// both fields hold more than blanks, else "name (length)".
QString TrayHintText(const QString& artist, const QString& title, const QString& displayName,
                     const QString& duration);
// The text of the balloon announcing the current track; always this form.
QString BalloonText(const QString& artist, const QString& title, const QString& duration);

// The volume submenu: the item caption ("100%" ... "0%") that matches a
// bar position, and the volume an item's caption stands for (-1 when the
// caption is not a percentage).
QString VolumeItemCaptionFor(int barPosition);
int VolumeOfItemCaption(const QString& caption);

// The six captions of the volume submenu, top to bottom.
QStringList VolumeItemCaptions();

class TPlayerController {
public:
    explicit TPlayerController(IPlayerView& view);
    ~TPlayerController();
    TPlayerController(const TPlayerController&) = delete;
    TPlayerController& operator=(const TPlayerController&) = delete;

    // State of the main window.
    TPlaylist Playlist;
    bool AutoPlay = false;
    bool Paused = false;
    bool StopRequested = false;
    bool FullScreen = false;
    bool ShowFileNames = false;
    bool HideOnVideo = false;
    bool RepeatMode = true;
    bool ShuffleMode = false;
    std::int32_t LastTimerPosition = 0;
    // Where shuffle steps draw from; tests inject their own.
    TRandomSource Random = DefaultRandomSource();
    // Called after a command may have changed the current track or the play
    // state (play, next, previous, pause, stop), so that the desktop media
    // controls can announce it at once.
    std::function<void()> StateChanged;
    // Entries that could not be played the last time they were tried, and
    // why; an entry that plays is forgotten.
    TEntryFailures Failures;
    // Called after an entry was tried, after a stop and at every timer tick
    // (the timer rests once nothing plays), so that an open playlist window
    // can show the playing and the failed entries.
    std::function<void()> EntryStatesChanged;

    TBasePlayer* Engine() const { return m_engine.get(); }
    // Takes over an engine; a previous one is stopped and released.
    void SetEngine(std::unique_ptr<TBasePlayer> engine);
    // The handler an engine calls at the end of a medium, bound to this
    // controller.
    TPlayerNotify NotifyHandler();

    // Plays the current entry, trying each entry at most once and stepping
    // on past those that cannot be played.
    void PlayFromCurrent();
    enum class TAttempt { Played, Failed, NothingToTry };
    // Opens and starts the current entry.
    TAttempt PlayCurrentTrack();
    void StopPlayback();
    // Stops the engine alone (errors ignored), as closing the video window
    // does: unlike the user's stop it does not end a play loop under way,
    // which goes on past an entry that then fails.
    void StopEngine();
    // The name of the current entry in the title panels, when there is one.
    void ShowCurrentTitle();
    QString DisplayNameOfEntry(const QString& path) const {
        return DisplayNameOf(path, ShowFileNames);
    }

    // Commands of the buttons and menus.
    void PlayClick() { PlayFromCurrent(); }
    void NextClick();
    void PrevClick();
    void PauseClick();
    void StopClick() { StopPlayback(); }
    // The user moved the position bar to value (0-100).
    void PosizioneScroll(int value);
    // A step of the keyboard's seek (Left and Right): moves by deltaMs from
    // the engine's place, or from the place the previous step asked for when
    // that step came less than SeekBurstMs ago, so that quick presses add up
    // although the engine reports a new place only once it got there. Stays
    // inside the track; like the position bar it resumes a paused track.
    void SeekBy(std::int32_t deltaMs);
    static constexpr std::int32_t SeekStepMs = 5000;
    std::int32_t SeekBurstMs = 1000;
    // Item k of the track submenu was chosen.
    void PlaylistPopupSelect(quint32 k);
    // Once a second: the running time and the position bars.
    void PlayerTimerTimer();
    // The engine reports the end of a medium.
    void MediaPlayerNotify();
    // An engine that joins files without a pause (IGaplessEngine) moved on
    // by itself to the entry lined up after the one that played: the
    // window, the tray and the media controls follow it as they follow a
    // track the play loop started, and the entry after it is lined up.
    void MediaAdvanced();

    // The entry that plays or is paused now (the current one, while it is
    // still the file that was started); -1 when none.
    int PlayingEntry() const;

    // The engine's mode; NotReady without an engine or when it cannot say.
    TMPMode EngineMode() const;
    // The engine plays or is paused.
    bool EngineActive() const;
    // No engine, or one that is stopped or not ready: nothing plays, opens
    // or seeks.
    bool EngineAtRest() const;
    // The engine plays (not paused).
    bool EnginePlaying() const;
    // The playlist was edited: the entry the engine lines up follows it.
    void ListEdited() { LineUpNext(); }

private:
    static void NotifyTrampoline(void* context);
    static void AdvanceTrampoline(void* context);
    // The entry that follows the playing one when it ends, for an engine to
    // read ahead; none in shuffle mode (the next entry is drawn at the end),
    // at the end of the list without repeat, and when the entry is missing
    // or refused (the play loop tries it and says why).
    std::optional<quint32> FollowingEntry() const;
    // Hands the following entry to an engine that joins files, or takes
    // back one that no longer follows (the list, repeat or shuffle changed).
    void LineUpNext();

    // After a seek: clears the pause toggle when the engine plays again.
    void FollowResumedTrack();

    TAttempt TryCurrentTrack(const QString& path, QString& reason);
    void NotifyEntryStates();

    IPlayerView& m_view;
    std::unique_ptr<TBasePlayer> m_engine;
    // The place the last keyboard seek asked for, and since when.
    std::optional<std::int32_t> m_seekTarget;
    QElapsedTimer m_seekClock;
    // The entry last started, as its path.
    QString m_playingPath;
    // The entry lined up in the engine to follow it.
    std::optional<quint32> m_queuedIndex;
    // Set while the play loop tries entries: the window hears of them once
    // the loop is done, not after each entry (each look costs it a pass
    // over the whole list).
    bool m_holdEntryStates = false;
};

// Why a path cannot be given to an engine at all, without opening it: it is
// there but is no regular file (a pipe, a device, a socket or a folder), so
// opening it could block or never end. Empty when it may be tried.
QString RefusedEntryReason(const QString& path);
