// The main window's start-up, hand-off and closing, and the handlers of its
// buttons, bars and keys.
#include "app/aboutbox.h"
#include "app/formcommandpanel.h"
#include "app/formlorimel.h"
#include "app/ripperhost.h"
#include "app/volumecontrol.h"
#include "appearance/colorscheme.h"
#include "download/downloadlibrary.h"
#include "platform/shellcommand.h"
#include "platform/singleinstance.h"
#include "playback/dllplayer.h"
#include "playback/mmcplayer.h"
#include "playlist/mediafiles.h"
#include "recorder/formrecording.h"
#include "support/configurazione.h"
#include "support/programfolder.h"
#include "support/replaygain.h"
#include "support/supportlanguage.h"
#include "toolkit/application.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/messages.h"
#include "toolkit/mru.h"
#include "toolkit/translation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr int kPlayerTimerMs = 1000;
// How long a shown window waits for its first exposure before the start
// goes on without it.
constexpr int kFirstExposeWaitMs = 1000;
constexpr int kFullScreenTimerMs = 1000;
constexpr int kAsyncDeinitTimerMs = 5000;
constexpr int kVolumeStep = 5;

QString GeneralKey(const char* key) {
    return QLatin1String(key);
}
QString General() {
    return QLatin1String(Settings::General);
}

// A file named on the command line, as a path that still names it once the
// playlist is saved and read back from another working folder.
QString StartPath(const QString& path) {
    return QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
}

// The open dialog's file types, the first one selected.
QList<TFileFilter> MediaFilters() {
    static constexpr std::array<std::pair<const char*, const char*>, 20> kFilters = {{
        {"Media files (*.MP3;*.OGG;*.WMA;*.WAV;*.MP2;*.FLAC;*.OPUS;*.M4A;*.AAC;*.AVI;*.MPEG;*.MPG;"
         "*.VOB;*.WMV;*.MOV;*.MP4;*.M4V;*.MKV;*.WEBM;*.OGV)",
         "*.MP3;*.OGG;*.WMA;*.WAV;*.MP2;*.FLAC;*.OPUS;*.M4A;*.AAC;*.AVI;*.MPEG;*.MPG;*.VOB;*.WMV;"
         "*.MOV;*.MP4;*.M4V;*.MKV;*.WEBM;*.OGV"},
        {"Audio files (*.MP3;*.OGG;*.WMA;*.WAV;*.MP2;*.FLAC;*.OPUS;*.M4A;*.AAC)",
         "*.MP3;*.OGG;*.WMA;*.WAV;*.MP2;*.FLAC;*.OPUS;*.M4A;*.AAC"},
        {"Video files (*.AVI;*.MPEG;*.MPG;*.VOB;*.WMV;*.MOV;*.MP4;*.M4V;*.MKV;*.WEBM;*.OGV)",
         "*.AVI;*.MPEG;*.MPG;*.VOB;*.WMV;*.MOV;*.MP4;*.M4V;*.MKV;*.WEBM;*.OGV"},
        {"MP3 files (*.MP3)", "*.MP3"},
        {"WAV files (*.WAV)", "*.WAV"},
        {"OGG files (*.OGG)", "*.OGG"},
        {"FLAC files (*.FLAC)", "*.FLAC"},
        {"Opus files (*.OPUS)", "*.OPUS"},
        {"M4A/AAC files (*.M4A;*.AAC)", "*.M4A;*.AAC"},
        {"WMA files (*.WMA)", "*.WMA"},
        {"AVI files (*.AVI)", "*.AVI"},
        {"MPG files (*.MPG;*.MPEG)", "*.MPG;*.MPEG"},
        {"VOB files (*.VOB)", "*.VOB"},
        {"MOV files (*.MOV)", "*.MOV"},
        {"MP4 files (*.MP4;*.M4V)", "*.MP4;*.M4V"},
        {"MKV files (*.MKV)", "*.MKV"},
        {"WebM files (*.WEBM)", "*.WEBM"},
        {"OGV files (*.OGV)", "*.OGV"},
        {"WMV files (*.WMV)", "*.WMV"},
        {"All files (*.*)", "*.*"},
    }};
    QList<TFileFilter> filters;
    for (const auto& [label, pattern] : kFilters)
        filters.append({QLatin1String(label), QLatin1String(pattern)});
    return filters;
}

} // namespace

void TFormLorimel::ConnectControls() {
    connect(ButtonClose, &QAbstractButton::clicked, this, &QWidget::close);
    connect(ButtonMinimize, &QAbstractButton::clicked, this, &TFormLorimel::ButtonMinimizeClick);
    connect(RollTags, &QAbstractButton::clicked, this, [this] { LayoutHeights(); });
    connect(ButtonPlay, &QAbstractButton::clicked, this, [this] { Controller.PlayClick(); });
    connect(ButtonPrev, &QAbstractButton::clicked, this, [this] { Controller.PrevClick(); });
    connect(ButtonNext, &QAbstractButton::clicked, this, [this] { Controller.NextClick(); });
    connect(ButtonPause, &QAbstractButton::clicked, this, [this] { Controller.PauseClick(); });
    connect(ButtonStop, &QAbstractButton::clicked, this, [this] { Controller.StopClick(); });
    connect(ButtonAddToPlaylist, &QAbstractButton::clicked, this, &TFormLorimel::PopupAddClick);
    connect(ButtonPlaylist, &QAbstractButton::clicked, this, &TFormLorimel::ButtonPlaylistClick);
    connect(ButtonRec, &QAbstractButton::clicked, this, &TFormLorimel::PopupRegistratoreClick);
    connect(ButtonSplash, &QAbstractButton::clicked, this, &TFormLorimel::ButtonSplashClick);
    connect(Posizione, &TFlatScrollbar::scroll, this,
            [this](int value) { Controller.PosizioneScroll(value); });
    connect(Volume, &TFlatScrollbar::scroll, this,
            [this](int value) {
                m_volume->SetVolume(value);
                AnnounceState();
            });
    connect(PannelloTitolo, &TFlatPanel::clicked, this, [this] {
        if (m_scrollingJustClicked)
            return;
        PannelloScorrevole->show();
        PannelloScorrevole->setActive(true);
    });
    connect(PannelloScorrevole, &TSecretPanel::clicked, this, [this] {
        PannelloScorrevole->setActive(false);
        PannelloScorrevole->hide();
        // The same click reaches the title panel underneath next; it must
        // not bring the scrolling display straight back.
        m_scrollingJustClicked = true;
        QTimer::singleShot(0, this, [this] { m_scrollingJustClicked = false; });
    });

    PlayerTimer = new QTimer(this);
    PlayerTimer->setObjectName(QStringLiteral("PlayerTimer"));
    PlayerTimer->setInterval(kPlayerTimerMs);
    connect(PlayerTimer, &QTimer::timeout, this, [this] {
        Controller.PlayerTimerTimer();
        // Two ticks in a row that found the engine stopped (not opening or
        // seeking) have shown the stopped state, and the next would change
        // nothing: the timer rests until a command wakes it, so an idle
        // player does not wake every second.
        m_restingTicks = Controller.EngineAtRest() ? m_restingTicks + 1 : 0;
        if (m_restingTicks >= 2) {
            m_restingTicks = 0;
            PlayerTimer->stop();
        }
    });
    PlayerTimer->start();
    Controller.StateChanged = [this] {
        WakePlayerTimer();
        AnnounceState();
    };
    // Full screen and the unloading of the CD ripper library attach to
    // these two.
    FullScreenTimer = new QTimer(this);
    FullScreenTimer->setObjectName(QStringLiteral("FullScreenTimer"));
    FullScreenTimer->setInterval(kFullScreenTimerMs);
    AsyncDeinitTimer = new QTimer(this);
    AsyncDeinitTimer->setObjectName(QStringLiteral("AsyncDeinitTimer"));
    // Started by the ripper's host when a ripper window closes, and stopped
    // once its library has been unloaded.
    AsyncDeinitTimer->setInterval(kAsyncDeinitTimerMs);

    // Keys of the window (an edit box keeps the keys it edits with).
    auto shortcut = [this](QKeySequence key, auto action) {
        auto* s = new QShortcut(key, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(Qt::Key_Space), [this] { Controller.PauseClick(); });
    shortcut(QKeySequence(Qt::Key_Left),
             [this] { Controller.SeekBy(-TPlayerController::SeekStepMs); });
    shortcut(QKeySequence(Qt::Key_Right),
             [this] { Controller.SeekBy(TPlayerController::SeekStepMs); });
    shortcut(QKeySequence(Qt::Key_Up), [this] { VolumeBy(kVolumeStep); });
    shortcut(QKeySequence(Qt::Key_Down), [this] { VolumeBy(-kVolumeStep); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_P),
             [this] { PopupAt(&TFormLorimel::PlayMenu, PannelloTitolo); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_T),
             [this] { PopupAt(&TFormLorimel::TitleMenu, PannelloTitolo); });

    qApp->installEventFilter(this);
    // Files dragged from the file manager join the playlist.
    setAcceptDrops(true);
}

void TFormLorimel::VolumeBy(int delta) {
    SetVolumeTo(Volume->Position() + delta);
}

void TFormLorimel::SetVolumeTo(int volume) {
    volume = std::clamp(volume, 0, 100);
    m_volume->SetVolume(volume);
    Volume->setPosition(volume);
    AnnounceState();
}

void TFormLorimel::WakePlayerTimer() {
    if (!PlayerTimer->isActive())
        PlayerTimer->start();
}

bool TFormLorimel::eventFilter(QObject* watched, QEvent* e) {
    // The window's first exposure: its paint follows in the same event, and
    // the start's remaining work right after it.
    if (m_awaitingFirstExpose && e->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed())
        QueueFinishStart();
    // "Hints" off silences the tool tips of the whole program.
    if (!m_hintsEnabled && e->type() == QEvent::ToolTip)
        return true;
    return TForm::eventFilter(watched, e);
}

void TFormLorimel::FormCreate(const QStringList& arguments) {
    Controller.AutoPlay = false;
    ApplySchemeToForm(this, CurrentSchemePath());
    // The window starts with the tags folded away.
    RollTags->setDown(true);
    LayoutHeights();
    CreateShellCommand();
    // A download cut short by the program's end left its files behind.
    CleanDownloadTemporaryFolder();
    ReadGeneralSettings();
    SetHideItemCaptions(LabelHide->Caption());
    LoadStartupPlaylist(arguments);
}

void TFormLorimel::ReadGeneralSettings() {
    m_hintsEnabled = ConfigReadBool(General(), GeneralKey(Settings::Hints), true);
    Controller.HideOnVideo = ConfigReadBool(General(), GeneralKey(Settings::HideOnVideo), false);
    Controller.RepeatMode = ConfigReadBool(General(), GeneralKey(Settings::Repeat), true);
    Controller.ShuffleMode = ConfigReadBool(General(), GeneralKey(Settings::Shuffle), false);
    LoadLanguageSetting();
    RegisterHotKeys();
    LoadAssociations();
}

void TFormLorimel::LoadLanguageSetting() {
    // A first start speaks the session's language when a file for it ships.
    SetCurrentLanguage(
        StartLanguage(ConfigReadString(General(), GeneralKey(Settings::Language), QString())));
    ApplyQtTranslations(CurrentLanguage());
    if (!CurrentLanguage().isEmpty())
        TranslateForLanguage(this, CurrentLanguage());
}

TPlaylistHooks TFormLorimel::PlaylistHooks() {
    TPlaylistHooks hooks;
    hooks.AddRecent = [this](const QString& fileName) {
        try {
            MRUManager->Add(fileName);
        } catch (...) {
            // The recent list is a convenience: a settings file that cannot
            // be written does not undo the load.
        }
    };
    hooks.Refresh = [this] { RefreshPlaylistWindow(); };
    hooks.ReadFailed = [](const QString& fileName, const QString& cause) {
        ShowError(Translate(QStringLiteral("MSG_PLAYLISTNOTREAD"),
                            QStringLiteral("Impossibile leggere la playlist %1 (%2). Resta la "
                                           "playlist precedente."))
                      .arg(fileName, cause),
                  Translate(QStringLiteral("TTL_ERRORE"), QStringLiteral("Errore")));
    };
    return hooks;
}

void TFormLorimel::LoadStartupPlaylist(const QStringList& arguments) {
    TPlaylist& playlist = Controller.Playlist;
    playlist.Entries.clear();
    const QString first = arguments.value(0);
    if (first.isEmpty()) {
        playlist.Entries = ReadAutoPlaylist();
    } else if (first == QLatin1String("--enqueue")) {
        // Enqueued while no player ran: the files join the saved playlist
        // as the desktop's enqueue command has them join a running one (a
        // playlist file replaces it), and nothing starts.
        playlist.Entries = ReadAutoPlaylist();
        for (const QString& file : arguments.mid(1))
            if (!file.isEmpty())
                ShellCmdCmdCustom(QStringLiteral("Enqueue in Lorimel"), StartPath(file));
    } else {
        // The desktop hands every file as an open command, the last first,
        // so the first file is the one that is opened; arguments beginning
        // with "-" are options. (Absolute paths begin with "/", so that is
        // no mark of an option here.) That file is opened once (opening a
        // playlist file twice would overwrite the kept previous playlist);
        // the files after it follow it as enqueued files do.
        QStringList files;
        for (const QString& argument : arguments) {
            if (!argument.isEmpty() && !argument.startsWith(QLatin1Char('-')))
                files.append(StartPath(argument));
        }
        const QString file = files.value(0, first);
        if (IsPlaylistFile(file)) {
            // The saved playlist is the one before the load: a file that
            // cannot be read keeps it (and "Playlist.lpl" holds it still)
            // instead of leaving an empty list saved over it.
            playlist.Entries = ReadAutoPlaylist();
            try {
                if (LoadPlaylistFile(playlist, file, PlaylistHooks()) == TPlaylistLoad::NotFound)
                    playlist.Entries.clear(); // nothing to load, nothing to play
            } catch (...) {
                TApplication::ShowCurrentException();
            }
        } else {
            playlist.Entries.append(ExpandMediaPaths({file}));
        }
        for (const QString& next : files.mid(1))
            ShellCmdCmdCustom(QStringLiteral("Enqueue in Lorimel"), next);
        Controller.AutoPlay = true;
    }
    playlist.CurrentIndex = 0;
}

void TFormLorimel::CreateEngine(const QString& playerName) {
    // The engine in use goes before the next one is made: a player library
    // is loaded once per process, and its _DeinitPlayer after the new
    // engine's _InitPlayer would undo that set-up (no more end-of-track
    // notifications).
    Controller.SetEngine(nullptr);
    m_enginePlayer = playerName;
    if (playerName != QLatin1String("Default")) {
        try {
            // The library reports a load failure itself; a library lacking
            // an entry point only raises, and the message below says it all.
            // Both engines draw into the video window's display.
            Controller.SetEngine(std::make_unique<TDllPlayer>(
                PlayerLibraryPath(playerName), this, VideoDisplay(), Controller.NotifyHandler()));
            ApplyEqualizerToEngine();
            return;
        } catch (...) {
            // The setting stays: the next start tries the same library.
            ShowErrorByKeys(QStringLiteral("MSG_CANT_INIT_PLAYER"),
                            QStringLiteral("Impossibile caricare il modulo del player indicato. "
                                           "Verrà utilizzato il modulo standard."),
                            QStringLiteral("TTL_ERRORE"), QStringLiteral("Errore"));
        }
    }
    Controller.SetEngine(std::make_unique<TMMCPlayer>(PannelloScorrimento, VideoDisplay(),
                                                      Controller.NotifyHandler()));
    ApplyReplayGain(ReadReplayGainSettings());
    ApplyEqualizerToEngine();
}

void TFormLorimel::showEvent(QShowEvent* e) {
    TForm::showEvent(e);
    if (EngineCreated)
        return;
    // The tray icon, the engine, the volume reading and the media controls
    // are made once the window is on screen: loading the playback library
    // takes longer than building the whole window, the mixer reads the
    // sound system's configuration, and the tray and the media controls are
    // asked for over the session bus. Work queued from here would still run
    // before the event loop sends the window's map request to the display,
    // so it waits for the first exposure (the window mapped and painted).
    // A display that never reports one (a window that stays covered on
    // some platform) still gets the work after a short while.
    //
    // Until the engine exists every command finds none and does nothing; a
    // file given at start or handed over meanwhile keeps AutoPlay set and
    // plays then. The first showing counts as an activation too: without a
    // window manager (a bare X server, some kiosk sessions) the window is
    // never activated, and a file given at start must still play.
    // FormActivate clears AutoPlay, so a real activation that follows plays
    // nothing twice.
    if (m_awaitingFirstExpose)
        return;
    m_awaitingFirstExpose = true;
    QTimer::singleShot(kFirstExposeWaitMs, this, [this] {
        if (m_awaitingFirstExpose)
            QueueFinishStart();
    });
}

void TFormLorimel::QueueFinishStart() {
    m_awaitingFirstExpose = false;
    QTimer::singleShot(0, this, [this] { FinishStart(); });
}

void TFormLorimel::FinishStart() {
    if (!EngineCreated) {
        // The engine's extension table is read (and mended) with the
        // engine, not before the window appears.
        RegisterOggWithMpegVideo();
        BuildTray();
        if (QSystemTrayIcon::isSystemTrayAvailable())
            CoolTrayIcon->show();
        CreateEngine(
            ConfigReadString(General(), GeneralKey(Settings::Player), QStringLiteral("Default")));
        // The mixer and the session bus are asked only now, for the same
        // reason: the window need not wait for either.
        Volume->setPosition(std::clamp(m_volume->Volume(), 0, 100));
        StartMediaControls();
        EngineCreated = true;
    }
    activateWindow();
    FormActivate();
}

bool TFormLorimel::event(QEvent* e) {
    const bool result = TForm::event(e);
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return result;
}

void TFormLorimel::FormActivate() {
    // Before the engine exists (the window has just been shown) a file to
    // play stays pending: the activation that follows its creation plays it.
    if (!Controller.AutoPlay || !Controller.Engine())
        return;
    Controller.AutoPlay = false;
    Controller.PlayFromCurrent();
}

void TFormLorimel::AppEventsMessage(TMessageKind kind, const QString& path) {
    TPlaylist& playlist = Controller.Playlist;
    switch (kind) {
    case TMessageKind::OpenPlaylist:
        try {
            LoadPlaylistFile(playlist, path, PlaylistHooks());
        } catch (...) {
            TApplication::ShowCurrentException();
        }
        break;
    case TMessageKind::AddTrack:
        playlist.Entries = ExpandMediaPaths({path});
        // An open playlist window would otherwise go on listing the old
        // entries, and a double click there would play the wrong file.
        RefreshPlaylistWindow();
        break;
    case TMessageKind::EnqueueTrack:
        // The desktop's "Enqueue in Lorimel" on a file: a media file joins
        // the playlist (the playlist window shows it at once), a playlist
        // file replaces it; the current track plays on.
        if (ShellCmd)
            ShellCmd->Custom(QStringLiteral("Enqueue in Lorimel"), path);
        return;
    }
    playlist.CurrentIndex = 0;
    Controller.AutoPlay = true;
    FormActivate();
}

bool TFormLorimel::RecorderAllowsClose() {
    const TFormRecording* window = FormRecording.data();
    const TRecordingController* recorder = window ? window->Controller.get() : nullptr;
    if (TApplication::SessionEnding() || !recorder ||
        (!recorder->Recording() && !recorder->Scheduled()))
        return true;
    // Closing would stop the recording or drop the schedule: the program
    // may go on in the tray instead, which is what a plain Enter chooses.
    const QString what =
        recorder->Recording()
            ? Translate(QStringLiteral("MSG_QUITRECORDING"),
                        QStringLiteral("Una registrazione è in corso: chiudendo Lorimel si "
                                       "interrompe."))
            : Translate(QStringLiteral("MSG_QUITSCHEDULED"),
                        QStringLiteral("Una registrazione è programmata: chiudendo Lorimel non "
                                       "verrà fatta."));
    const int answer = ShowMessageBox(
        TMsgKind::Confirmation,
        what + QStringLiteral("\n\n") +
            Translate(QStringLiteral("MSG_QUITKEEPINTRAY"),
                      QStringLiteral("Lasciare Lorimel attivo nell'area di notifica? (No: chiude "
                                     "Lorimel)")),
        Translate(QStringLiteral("TTL_QUITRECORDING"), QStringLiteral("Registratore attivo")),
        mbYesNoCancel);
    if (answer == mrYes)
        ButtonMinimizeClick();
    return answer == mrNo;
}

void TFormLorimel::closeEvent(QCloseEvent* e) {
    if (!RecorderAllowsClose()) {
        e->ignore();
        return;
    }
    // A recording ends here with its file finalised, before anything else
    // of the program goes.
    if (FormRecording)
        FormRecording->close();
    // The video window and the command panel close with the program; the
    // main window, closing, does not come back for them.
    m_hiddenForVideo = false;
    LeaveFullScreen();
    if (FormCommandPanel && FormCommandPanel->isVisible())
        FormCommandPanel->close();
    if (FormVideo && FormVideo->isVisible())
        FormVideo->close();
    try {
        Controller.StopPlayback();
        ConfigWriteBool(General(), GeneralKey(Settings::Repeat), Controller.RepeatMode);
        ConfigWriteBool(General(), GeneralKey(Settings::Shuffle), Controller.ShuffleMode);
    } catch (...) {
        // Closing always completes.
    }
    if (CoolTrayIcon)
        CoolTrayIcon->hide();
    // The ripper's window would turn the program's end into a press of its
    // own close button and so refuse it.
    RipperMainWindowClosing(this);
    e->accept();
    TForm::closeEvent(e);
    emit closed();
}

void TFormLorimel::PopupAddClick() {
    TOpenDialogRequest request;
    request.filters = MediaFilters();
    request.filterIndex = 0;
    request.multiSelect = true;
    const TOpenDialogResult chosen = Dialogs().OpenFiles(request);
    if (!chosen.accepted())
        return;
    Controller.Playlist.Entries.append(chosen.files);
    try {
        SaveAutoPlaylist(Controller.Playlist);
    } catch (...) {
        TApplication::ShowCurrentException();
    }
    RefreshPlaylistWindow();
}

void TFormLorimel::BtnSaveTagClick() {
    Controller.StopPlayback();
    TBasePlayer* engine = Controller.Engine();
    if (!engine)
        return;
    QString fileName;
    try {
        engine->Close();
    } catch (...) {
    }
    try {
        fileName = engine->GetFileName();
    } catch (...) {
    }
    EnsureTagEdits();
    TTagFields fields;
    fields.Title = TagTitolo->Text();
    fields.Artist = TagArtista->Text();
    fields.Album = TagAlbum->Text();
    fields.Year = TagAnno->Text();
    fields.Track = TagTraccia->Text();
    fields.Comment = TagCommento->Text();
    fields.Genre = TagGenere->Text();
    try {
        if (SaveTrackTag(fileName, fields) == TSaveTagResult::WrongTrack)
            ShowErrorByKeys(QStringLiteral("MSG_WRONGFORMATTRACK"),
                            QStringLiteral("La traccia deve essere numerica"),
                            QStringLiteral("TTL_FORMATERROR"), QStringLiteral("Errore formato"));
    } catch (...) {
        TApplication::ShowCurrentException();
        return;
    }
    Controller.PlayFromCurrent();
}

void TFormLorimel::ButtonSplashClick() {
    TFormAboutBox::Execute(this);
}

void TFormLorimel::ButtonPlaylistClick() {
    if (!FormPlaylist) {
        FormPlaylist = new TFormPlaylist(*this, this);
        PlaylistWindowRefresh = [this] {
            if (FormPlaylist)
                FormPlaylist->RefreshPlaylistView();
        };
        Controller.EntryStatesChanged = [this] {
            if (FormPlaylist)
                FormPlaylist->ShowEntryStates();
        };
    }
    FormPlaylist->show();
    FormPlaylist->raise();
    FormPlaylist->activateWindow();
}

void TFormLorimel::PopupRegistratoreClick() {
    if (!FormRecording)
        FormRecording = new TFormRecording(this);
    FormRecording->show();
    FormRecording->raise();
    FormRecording->activateWindow();
}

void TFormLorimel::PlayEntry(quint32 index) {
    Controller.Playlist.CurrentIndex = index;
    Controller.PlayCurrentTrack();
    WakePlayerTimer();
    AnnounceState();
}

void TFormLorimel::StartCdRipper() {
    RipperHostOf(this, AsyncDeinitTimer).Start();
}

void TFormLorimel::DropFiles(const QStringList& paths) {
    TPlaylist& playlist = Controller.Playlist;
    bool appended = false;
    for (const QString& path : paths) {
        if (IsPlaylistFile(path)) {
            // Media dropped before a playlist file are replaced by its
            // entries; the load saves the autosaved playlist itself.
            appended = false;
            try {
                LoadPlaylistFile(playlist, path, PlaylistHooks());
            } catch (...) {
                TApplication::ShowCurrentException();
            }
        } else {
            playlist.Entries.append(ExpandMediaPaths({path}));
            appended = true;
        }
    }
    if (!appended)
        return;
    try {
        SaveAutoPlaylist(playlist);
    } catch (...) {
        TApplication::ShowCurrentException();
    }
    RefreshPlaylistWindow();
}

void TFormLorimel::dragEnterEvent(QDragEnterEvent* e) {
    if (!DroppedFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void TFormLorimel::dropEvent(QDropEvent* e) {
    const QStringList files = DroppedFiles(e->mimeData());
    if (files.isEmpty())
        return;
    e->acceptProposedAction();
    DropFiles(files);
}
