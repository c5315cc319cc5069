// Desktop media controls over the session bus: the main window answers for
// the player, and every command runs the handler of the matching button.
#include "app/displaynames.h"
#include "app/formlorimel.h"
#include "app/trackinfo.h"
#include "platform/singleinstance.h"
#include "toolkit/flatwidgets.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

// The tag of the entry last described. The desktop asks for the metadata
// often (and the state is taken once a second); the file is read again only
// when it is another one or has changed.
struct TTagMemo {
    QString Path;
    std::optional<TFileStamp> Stamp;
    TTrackInfo Info;
    bool Valid = false;
};

const TTrackInfo& TagsOf(const QString& path) {
    static TTagMemo memo;
    const std::optional<TFileStamp> stamp = FileStampOf(path);
    if (!memo.Valid || memo.Path != path || memo.Stamp != stamp) {
        memo.Info = stamp ? ReadTrackInfo(path) : TTrackInfo{};
        memo.Path = path;
        memo.Stamp = stamp;
        memo.Valid = true;
    }
    return memo.Info;
}

TMPMode ModeOf(TBasePlayer* engine) {
    if (!engine)
        return TMPMode::NotReady;
    try {
        return engine->GetMode();
    } catch (...) {
        return TMPMode::NotReady;
    }
}

} // namespace

void TFormLorimel::StartMediaControls() {
    MediaControls = TMprisService::Start(*this, this);
    if (!MediaControls)
        return;
    QPointer<TMprisService> service = MediaControls;
    Controller.StateChanged = [service] {
        if (service)
            service->Refresh();
    };
    // What changes without a command of the window (a track that ends, the
    // volume bar, the playlist window's mode buttons) is announced at the
    // next tick.
    connect(PlayerTimer, &QTimer::timeout, MediaControls, &TMprisService::Refresh);
}

TMprisState TFormLorimel::MprisState() {
    TMprisState state;
    const TPlaylist& playlist = Controller.Playlist;
    state.Entries = playlist.Entries.size();
    state.Repeat = Controller.RepeatMode;
    state.Shuffle = Controller.ShuffleMode;
    state.Volume = Volume->Position();
    TBasePlayer* engine = Controller.Engine();
    const TMPMode mode = ModeOf(engine);
    state.Status = mode == TMPMode::Playing  ? TMprisStatus::Playing
                   : mode == TMPMode::Paused ? TMprisStatus::Paused
                                             : TMprisStatus::Stopped;
    if (playlist.CurrentIndex >= quint32(state.Entries))
        return state;

    state.HasTrack = true;
    state.TrackIndex = playlist.CurrentIndex;
    state.Path = playlist.Entries.at(qsizetype(playlist.CurrentIndex));
    const TTrackInfo& info = TagsOf(state.Path);
    state.Title = info.Title.trimmed();
    if (state.Title.isEmpty())
        state.Title = DisplayNameOf(state.Path, true);
    state.Artist = info.Artist.trimmed();
    state.Album = info.Album.trimmed();
    std::int64_t engineLength = 0;
    try {
        if (engine && mode != TMPMode::NotReady && engine->GetFileName() == state.Path)
            engineLength = engine->GetLength();
    } catch (...) {
        engineLength = 0;
    }
    // The length the window shows: the stream's own where it tells one.
    state.LengthMs = info.DurationMs ? *info.DurationMs : engineLength;
    state.CanSeek = IsActiveMode(mode) && engineLength > 0 && state.LengthMs > 0;
    return state;
}

std::int64_t TFormLorimel::MprisPositionMs() {
    if (!Controller.EngineActive())
        return 0;
    try {
        return Controller.Engine()->GetPosition();
    } catch (...) {
        return 0;
    }
}

void TFormLorimel::MprisRaise() {
    BringToFront();
}

void TFormLorimel::MprisQuit() {
    close();
}

void TFormLorimel::MprisPlay() {
    Controller.PlayClick();
}

void TFormLorimel::MprisPauseToggle() {
    Controller.PauseClick();
}

void TFormLorimel::MprisStop() {
    Controller.StopClick();
}

void TFormLorimel::MprisNext() {
    Controller.NextClick();
}

void TFormLorimel::MprisPrevious() {
    Controller.PrevClick();
}

void TFormLorimel::MprisSetPosition(std::int64_t ms) {
    // As the position bar seeks: only in a playing or paused track.
    if (!Controller.EngineActive())
        return;
    TBasePlayer* engine = Controller.Engine();
    try {
        const std::int64_t length = engine->GetLength();
        engine->SetPosition(std::int32_t(std::clamp<std::int64_t>(ms, 0, length)));
    } catch (...) {
        return;
    }
    // Seeking goes on playing a paused track; the pause toggle follows, so
    // that the next toggle pauses instead of resuming what already plays.
    if (Controller.Paused && Controller.EnginePlaying()) {
        Controller.Paused = false;
        ShowPaused(false);
    }
}

void TFormLorimel::MprisOpenFile(const QString& path) {
    AppEventsMessage(TMessageKind::AddTrack, path);
    RefreshPlaylistWindow();
}

void TFormLorimel::MprisSetRepeat(bool on) {
    Controller.RepeatMode = on;
    if (FormPlaylist)
        FormPlaylist->ShowPlayModeButtons();
}

void TFormLorimel::MprisSetShuffle(bool on) {
    Controller.ShuffleMode = on;
    if (FormPlaylist)
        FormPlaylist->ShowPlayModeButtons();
}

void TFormLorimel::MprisSetVolume(int percent) {
    const int volume = std::clamp(percent, 0, 100);
    m_volume->SetVolume(volume);
    Volume->setPosition(volume);
}
