#pragma once
// The main window: a small borderless panel with its own title bar, the
// track title strip, the foldable tag panel, the time and position display
// and the button strip. It drives playback through TPlayerController, shows
// the play menu from the tray icon, and takes files handed over by a later
// start of the program.
#include "app/formvideo.h"
#include "app/playercontroller.h"
#include "app/volumecontrol.h"
#include "options/optionshost.h"
#include "platform/mpris.h"
#include "playlistwindow/formplaylist.h"
#include "recorder/formrecording.h"
#include "toolkit/component.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTimer;
class IHotKeyBackend;
class TFlatButton;
class TFormEqualizer;
class TFormCommandPanel;
class THotKey;
class TFlatPanel;
class TFlatScrollbar;
class TFlatTitlebar;
class TFormPlacement;
class TEdit;
class TLabel;
class TMenuItem;
class TMRUManager;
class TShellCommand;
class TPanel;
class TSecretPanel;
enum class TMessageKind : std::uint8_t;

// The video window attaches here once it exists; until then every hook is
// empty and tracks with a picture play without one.
struct TVideoWindowHooks {
    std::function<void()> Show;
    std::function<void()> Close;
    std::function<bool()> Visible;
    std::function<void(int)> SetPositionBar;
};

class TFormLorimel : public TForm,
                     public IPlayerView,
                     public IPlaylistWindowOwner,
                     public IVideoWindowOwner,
                     public IMprisHost,
                     public IOptionsHost {
    Q_OBJECT
public:
    // Client size with the tag panel unfolded, and the panel's height.
    static constexpr int ClientWidth = 252;
    static constexpr int ClientHeight = 322;
    static constexpr int TagPanelHeight = 184;

    // `arguments` are the command-line arguments after the program name;
    // the volume control defaults to the system's.
    explicit TFormLorimel(const QStringList& arguments = {},
                          std::unique_ptr<IVolumeControl> volume = {}, QWidget* parent = nullptr);
    ~TFormLorimel() override;

    // Folds the tag panel away or shows it again; the window shrinks or
    // grows by the panel's height.
    void ToggleTagPanel();
    bool TagPanelFolded() const;
    // The tag panel's boxes (TagTitolo to TagAnno) are made when first
    // needed: when the panel unfolds or a track's tags are shown. The
    // window's first appearance then sizes no text: reading the fonts waits
    // for its first paint. Until then the boxes are null.
    void EnsureTagEdits();

    // Start-up, in this order: construction (FormCreate), the first show
    // (FormShow creates the engine), activation (FormActivate plays when a
    // file was given).
    void ReadGeneralSettings();
    void LoadLanguageSetting();
    void CreateEngine(const QString& playerName);
    void LoadStartupPlaylist(const QStringList& arguments);
    void FormActivate();

    // A file handed over by a later start.
    void AppEventsMessage(TMessageKind kind, const QString& path);
    // Brings the window forward (restoring it from the tray).
    void BringToFront();

    // Commands of the buttons and menus.
    void ButtonMinimizeClick();
    void RestoreFromTray();
    void PopupAddClick();
    void PlayMenuPopup();
    void PopupCorrenteClick();
    void BtnSaveTagClick();
    void VolumeItemClick(TMenuItem* item);
    void MRUManagerClick(const QString& fileName);
    void PopupTray1Click(TMenuItem* item);
    // Opens the playlist window, or brings the open one forward.
    void ButtonPlaylistClick();
    // Opens the recorder window, or brings the open one forward.
    void PopupRegistratoreClick();
    void ButtonSplashClick();
    // A click on the tray icon acting on the quarter whose icon is shown.
    void TrayIconCommand(int icon);

    TPlayerController Controller;
    TVideoWindowHooks VideoHooks;
    // Made with the engine, once the main window is on screen (or when
    // first asked for), and only shown and hidden afterwards.
    std::unique_ptr<TFormVideo> FormVideo;
    std::unique_ptr<TFormCommandPanel> FormCommandPanel;
    TFormVideo& VideoWindow();
    // The full-screen ESC key ("HK_ESC"); made at the first full screen.
    THotKey* EscapeHotKey = nullptr;

    // Full screen (only while a picture is open), the ESC key that ends it
    // and the once-a-second check that shows the command panel while the
    // mouse touches the bottom edge of the screen.
    void ToggleFullScreen() override;
    void LeaveFullScreen() override;
    void EnableEscapeHotKey(bool on);
    void FullScreenTimerTimer();
    // One check with the cursor at `cursor` (global coordinates).
    void FullScreenTimerTick(QPoint cursor);
    // Handler of the global hotkey components.
    void PlayerHotKey(THotKey* hotKey);

    // Global hotkeys from section "HotKeys": one line per key, the key name,
    // "=" and its shortcut (the name and "=" alone when it has none).
    QStringList HotKeyList;
    void RegisterHotKeys();
    void ClearHotKeys();

    // File associations ("Associations.cfg", one extension per line) and
    // the desktop's two commands on a file.
    QStringList AssociationList;
    TShellCommand* ShellCmd = nullptr;
    void LoadAssociations();
    void ShellCmdCmdOpenFile(const QString& fileName, const QString& option = {});
    void ShellCmdCmdCustom(const QString& command, const QString& fileName,
                           const QString& option = {});

    // The colour editor and the options window, both modal.
    void PopupCambiaColoriClick();
    void PopupOpzioniClick();

    // IOptionsHost: what the options window changes in this window.
    QStringList& OptionsHotKeyList() override { return HotKeyList; }
    QStringList& OptionsAssociationList() override { return AssociationList; }
    QString UnregisterAssociations() override;
    void SetAssociationRecords(const QStringList& records) override;
    void RegisterAssociations() override;
    void TranslateMainWindows(const QString& language) override;
    void ApplyPlayer(const QString& playerName) override;
    void SetHintsEnabled(bool enabled) override { m_hintsEnabled = enabled; }
    void SetHideOnVideo(bool hide) override { Controller.HideOnVideo = hide; }
    void ApplyReplayGain(const TReplayGain& gain) override;

    // IVideoWindowOwner
    TPlayerController& VideoController() override { return Controller; }
    void ShowMainWindowAfterVideo() override;
    // The playlist window attaches here once it exists.
    std::function<void()> PlaylistWindowRefresh;
    // The open playlist window; empty while it is closed.
    QPointer<TFormPlaylist> FormPlaylist;
    // The open recorder window; empty while it is closed.
    QPointer<TFormRecording> FormRecording;
    // The open equalizer window; empty while it is closed.
    QPointer<TFormEqualizer> FormEqualizer;
    // Opens the equalizer window, or brings the open one forward.
    void PopupEqualizzatoreClick();
    TMenuItem* PopupEqualizzatore = nullptr;
    bool TagsOpenBeforeMinimise = false;
    bool IgnoreNextTrayClick = false;
    bool EngineCreated = false;
    // Shown, and waiting for the first exposure to finish the start.
    bool m_awaitingFirstExpose = false;

    // Controls other parts of the program drive.
    TFlatTitlebar* TitleBar = nullptr;
    TFlatButton *ButtonMinimize = nullptr, *ButtonClose = nullptr;
    TFlatPanel* PannelloPrincipale = nullptr;
    TFlatPanel* PannelloTitolo = nullptr;
    TSecretPanel* PannelloScorrevole = nullptr;
    TFlatButton *ButtonAddToPlaylist = nullptr, *ButtonPlaylist = nullptr;
    TFlatButton* RollTags = nullptr;
    TPanel *PannelloTagsBox = nullptr, *PannelloTags = nullptr;
    TEdit *TagTitolo = nullptr, *TagArtista = nullptr, *TagAlbum = nullptr, *TagGenere = nullptr,
          *TagCommento = nullptr, *TagTraccia = nullptr, *TagAnno = nullptr;
    TFlatButton* BtnSaveTag = nullptr;
    TLabel *LabelHide = nullptr, *LabelShow = nullptr;
    TPanel* PannelloScorrimento = nullptr;
    TFlatPanel* PannelloInfo = nullptr;
    TFlatPanel* SeparaInfo = nullptr;
    TLabel *Tempo = nullptr, *LabelFrazione = nullptr, *Durata = nullptr;
    TLabel *LabelExtension = nullptr, *LabelBitRate = nullptr, *LabelFrequency = nullptr;
    TPanel *PannelloPosizione = nullptr, *PannelloVolume = nullptr;
    TFlatScrollbar *Posizione = nullptr, *Volume = nullptr;
    TPanel* PannelloPulsanti = nullptr;
    TFlatButton *ButtonPlay = nullptr, *ButtonPrev = nullptr, *ButtonNext = nullptr,
                *ButtonPause = nullptr, *ButtonStop = nullptr, *ButtonRec = nullptr,
                *ButtonSplash = nullptr;
    TFormPlacement* FormPlacement = nullptr;
    TMRUManager* MRUManager = nullptr;
    QTimer *PlayerTimer = nullptr, *FullScreenTimer = nullptr, *AsyncDeinitTimer = nullptr;
    QSystemTrayIcon* CoolTrayIcon = nullptr;
    // The menus are made by EnsureMenus, after the first picture or when
    // first wanted; their items are made with the window.
    void EnsureMenus();
    QMenu *PlayMenu = nullptr, *ConfigMenu = nullptr, *TitleMenu = nullptr;
    QMenu *TracceMenu = nullptr, *RecentMenu = nullptr, *VolumeMenu = nullptr;
    TMenuItem *PopupTracce = nullptr, *PopupPlaylist = nullptr, *PopupVolume = nullptr;
    TMenuItem *PopupPlay = nullptr, *PopupPrev = nullptr, *PopupNext = nullptr,
              *PopupPause = nullptr, *PopupStop = nullptr, *PopupAdd = nullptr,
              *PopupCorrente = nullptr, *PopupTray1 = nullptr, *PopupExit = nullptr;
    TMenuItem *PopupCambiaColori = nullptr, *PopupOpzioni = nullptr, *PopupRipper = nullptr,
              *PopupRegistratore = nullptr, *PopupTray2 = nullptr, *PopupEsci = nullptr;
    TMenuItem *PopVisualizzaNomeTraccia = nullptr, *PopVisualizzaNomeFile = nullptr;
    QList<TMenuItem*> VolumeItems;
    IVolumeControl* VolumeControl() const { return m_volume.get(); }

    // IPlayerView
    void ShowTitle(const QString& name) override;
    void SetTimeText(const QString& text) override;
    void SetDurationText(const QString& text) override;
    QString DurationText() const override;
    void SetPositionBars(int percent) override;
    int PositionBar() const override;
    void ShowTrackInfo(const TTrackInfo& info) override;
    QString TagArtistText() const override;
    QString TagTitleText() const override;
    void SetTrayHint(const QString& hint) override;
    void ShowPaused(bool paused) override;
    void ShowVideoWindow(bool hideMain) override;
    void CloseVideoWindow(bool showMain) override;
    void RefreshPlaylistWindow() override;

    // IPlaylistWindowOwner
    TPlaylist& WindowPlaylist() override { return Controller.Playlist; }
    QStringList EntryDisplayNames(const QStringList& paths) const override {
        return DisplayNamesOf(paths, Controller.ShowFileNames);
    }
    TEntryColumnsReader EntryColumnsReader(bool fileNames) const override {
        return [fileNames](const QStringList& paths, std::stop_token stop) {
            return EntryColumnsOf(paths, fileNames, stop);
        };
    }
    bool ShowFileNames() const override { return Controller.ShowFileNames; }
    void SetShowFileNames(bool on) override { Controller.ShowFileNames = on; }
    bool RepeatMode() const override { return Controller.RepeatMode; }
    void SetRepeatMode(bool on) override {
        Controller.RepeatMode = on;
        AnnounceState();
    }
    bool ShuffleMode() const override { return Controller.ShuffleMode; }
    void SetShuffleMode(bool on) override {
        Controller.ShuffleMode = on;
        AnnounceState();
    }
    void PlayEntry(quint32 index) override;
    int PlayingEntry() const override { return Controller.PlayingEntry(); }
    QString EntryFailure(const QString& path) const override {
        return Controller.Failures.ReasonOf(path);
    }
    quint64 EntryFailuresVersion() const override { return Controller.Failures.Version(); }
    TPlaylistHooks PlaylistFileHooks() override { return PlaylistHooks(); }
    void StartCdRipper() override;
    // Dropped playlist files are loaded; other files join the playlist as
    // "Aggiungi" adds them, folders as their media files.
    void DropFiles(const QStringList& paths) override;
    void PlaylistEdited() override {
        Controller.ListEdited();
        AnnounceState();
    }

    // Desktop media controls (IMprisHost); MediaControls is null where no
    // session bus answers.
    QPointer<TMprisService> MediaControls;
    TMprisState MprisState() override;
    std::int64_t MprisPositionMs() override;
    void MprisRaise() override;
    void MprisQuit() override;
    void MprisPlay() override;
    void MprisPauseToggle() override;
    void MprisStop() override;
    void MprisNext() override;
    void MprisPrevious() override;
    void MprisSetPosition(std::int64_t ms) override;
    void MprisOpenFile(const QString& path) override;
    void MprisSetRepeat(bool on) override;
    void MprisSetShuffle(bool on) override;
    void MprisSetVolume(int percent) override;

signals:
    // The window was closed: the program ends.
    void closed();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // Closing with the recorder busy (recording, or a schedule waiting)
    // asks first: on, in the tray (the window goes there), or closed.
    // True when the program may close; a session's end never asks.
    bool RecorderAllowsClose();
    void changeEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void BuildControls();
    void BuildMenus();
    bool m_menusMade = false;
    void BuildTray();
    // The equalizer's menu item and key (Alt+E), and the equalizer given to
    // a newly made engine.
    void BuildEqualizerCommands();
    void ApplyEqualizerToEngine();
    void ConnectControls();
    void FormCreate(const QStringList& arguments);
    void LayoutHeights();
    void AppEventsRestore();
    TPlaylistHooks PlaylistHooks();
    void PopupAt(QMenu* TFormLorimel::*menu, QWidget* anchor);
    void SetHideItemCaptions(const QString& caption);
    void CreateVideoWindows();
    QWidget* VideoDisplay();
    void SetFullScreenState(bool on);
    // The work of the start that the first picture need not wait for: the
    // tray, the engine, the mixer and the media controls; then the
    // activation that plays a file given at start.
    void FinishStart();
    // Queues FinishStart once the window has been exposed and painted.
    void QueueFinishStart();
    // The shell command component, made in FormCreate, and the desktop
    // media controls (only where a session bus answers), made with the
    // engine once the window is on screen.
    void CreateShellCommand();
    // Loads a playlist file the desktop handed over; errors are shown.
    void LoadShellPlaylist(const QString& fileName);
    void StartMediaControls();
    // Tells the desktop media controls at once what a change made outside
    // the player's commands (the volume, the play modes, the playlist)
    // changed: the timer that would announce it at its next tick rests
    // while nothing plays.
    void AnnounceState();
    // Starts the once-a-second timer that follows playback, unless it
    // runs already.
    void WakePlayerTimer();
    void VolumeBy(int delta);
    // The wave-output volume and its bar to `volume` (clamped to 0-100),
    // told to the desktop media controls.
    void SetVolumeTo(int volume);

    std::unique_ptr<IVolumeControl> m_volume;
    QStringList m_arguments;
    bool m_minimised = false; // hidden into the tray (or minimised) by the user
    int m_restingTicks = 0;   // timer ticks in a row that found nothing playing
    bool m_hiddenForVideo = false;
    // The player name the engine in use was made for (also when it fell
    // back to the default engine).
    QString m_enginePlayer;
    bool m_hintsEnabled = true;
    bool m_scrollingJustClicked = false;
    QTimer* m_trayClickTimer = nullptr;
    // The tray icon's hint, kept for the icon made after the window shows.
    QString m_trayHint = QStringLiteral("Lorimel");
    IHotKeyBackend* m_hotKeyBackend = nullptr;
};
