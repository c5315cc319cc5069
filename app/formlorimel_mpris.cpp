// Desktop media controls over the session bus: the main window answers for
// the player, and every command runs the handler of the matching button.
#include "app/displaynames.h"
#include "app/formlorimel.h"
#include "app/tagreader.h"
#include "app/trackinfo.h"
#include "platform/singleinstance.h"
#include "support/errors.h"
#include "support/safefile.h"
#include "toolkit/flatwidgets.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace {

// The extension a cover is stored under, by its content (taggers do not
// agree on the MIME type: "image/jpg", "image/jpeg", none at all), else by
// the type the tag gives; empty for a picture of any other kind.
QString CoverExtensionOf(const std::vector<std::uint8_t>& bytes, const std::string& mime) {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
    if (bytes.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), bytes.begin()))
        return QStringLiteral("png");
    if (bytes.size() >= sizeof kJpeg &&
        std::equal(std::begin(kJpeg), std::end(kJpeg), bytes.begin()))
        return QStringLiteral("jpg");
    if (mime == "image/png")
        return QStringLiteral("png");
    if (mime == "image/jpeg" || mime == "image/jpg")
        return QStringLiteral("jpg");
    return {};
}

// The folder the covers are stored in: lorimel/covers in the user's cache.
QString CoverFolder() {
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return QDir(cache).filePath(QStringLiteral("lorimel/covers"));
}

// The file: URL of the embedded picture, stored in the cache folder under
// the SHA-1 of its bytes, so that each picture is written once whatever
// file and however often it is played. Empty when there is no picture or it
// cannot be stored: the desktop then shows no cover, and playback goes on.
QString CoverUrlOf(const std::vector<std::uint8_t>& bytes, const std::string& mime) {
    if (bytes.empty() || bytes.size() > kMaxTagPictureBytes)
        return {};
    const QString extension = CoverExtensionOf(bytes, mime);
    if (extension.isEmpty())
        return {};
    const QByteArray picture(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Sha1).toHex()) +
        QLatin1Char('.') + extension;
    const QString folder = CoverFolder();
    const QString path = QDir(folder).filePath(name);
    const auto stored = [&path] {
        const QFileInfo info(path);
        return info.isFile() && !info.isSymLink();
    };
    if (!stored()) {
        if (!QDir().mkpath(folder))
            return {};
        try {
            // Never over a file: one of the same name holds the same bytes.
            WriteFileWhole(path, picture, TReplace::Never);
        } catch (const ELorimelError&) {
            // Another player may have stored it first.
            if (!stored())
                return {};
        }
    }
    return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
}

// The tags of the entry last described. The desktop asks for the metadata
// often (and the state is taken once a second while something plays); the
// file is read again, and its cover stored, only when it is another one or
// has changed.
struct TTagMemo {
    QString Path;
    std::optional<TFileStamp> Stamp;
    TTrackInfo Info;
    // The file's own tags (ID3v2, Vorbis comments, MP4 atoms...), read
    // through TagLib; Info holds what the older readers find (ID3v1).
    QString Title, Artist, Album;
    std::int64_t TagLengthMs = 0;
    QString ArtUrl;
    bool Valid = false;
};

const TTagMemo& TagsOf(const QString& path) {
    static TTagMemo memo;
    const std::optional<TFileStamp> stamp = FileStampOf(path);
    if (!memo.Valid || memo.Path != path || memo.Stamp != stamp) {
        memo = TTagMemo{};
        if (stamp) {
            memo.Info = ReadTrackInfo(path);
            const TFileTags tags = ReadTagsOf(QFile::encodeName(path).toStdString());
            memo.Title = QString::fromStdString(tags.Title);
            memo.Artist = QString::fromStdString(tags.Artist);
            memo.Album = QString::fromStdString(tags.Album);
            memo.TagLengthMs = std::max<std::int64_t>(0, tags.LengthMs);
            memo.ArtUrl = CoverUrlOf(tags.Picture, tags.PictureMime);
        }
        memo.Path = path;
        memo.Stamp = stamp;
        memo.Valid = true;
    }
    return memo;
}

} // namespace

void TFormLorimel::StartMediaControls() {
    MediaControls = TMprisService::Start(*this, this);
    if (!MediaControls)
        return;
    // What changes while something plays without a command of the window
    // (a track that ends or follows the last) is announced at the next tick.
    connect(PlayerTimer, &QTimer::timeout, MediaControls.data(), &TMprisService::Refresh);
}

void TFormLorimel::AnnounceState() {
    if (MediaControls)
        MediaControls->Refresh();
}

TMprisState TFormLorimel::MprisState() {
    TMprisState state;
    const TPlaylist& playlist = Controller.Playlist;
    state.Entries = playlist.Entries.size();
    state.Repeat = Controller.RepeatMode;
    state.Shuffle = Controller.ShuffleMode;
    state.Volume = Volume->Position();
    TBasePlayer* engine = Controller.Engine();
    const TMPMode mode = Controller.EngineMode();
    state.Status = mode == TMPMode::Playing  ? TMprisStatus::Playing
                   : mode == TMPMode::Paused ? TMprisStatus::Paused
                                             : TMprisStatus::Stopped;
    if (playlist.CurrentIndex >= quint32(state.Entries))
        return state;

    state.HasTrack = true;
    state.TrackIndex = playlist.CurrentIndex;
    state.Path = playlist.Entries.at(qsizetype(playlist.CurrentIndex));
    const TTagMemo& tags = TagsOf(state.Path);
    const TTrackInfo& info = tags.Info;
    // The file's own tags first, as the playlist names them; ID3v1 where
    // they say nothing, and the file name without a title.
    state.Title = tags.Title.trimmed();
    if (state.Title.isEmpty())
        state.Title = info.Title.trimmed();
    if (state.Title.isEmpty())
        state.Title = DisplayNameOf(state.Path, true);
    state.Artist = tags.Artist.trimmed();
    if (state.Artist.isEmpty())
        state.Artist = info.Artist.trimmed();
    state.Album = tags.Album.trimmed();
    if (state.Album.isEmpty())
        state.Album = info.Album.trimmed();
    state.ArtUrl = tags.ArtUrl;
    std::int64_t engineLength = 0;
    try {
        if (engine && mode != TMPMode::NotReady && engine->GetFileName() == state.Path)
            engineLength = engine->GetLength();
    } catch (...) {
        engineLength = 0;
    }
    // The length the window shows: the stream's own where it tells one,
    // else the engine's; the tags' while the engine has not told it yet.
    state.LengthMs = info.DurationMs ? *info.DurationMs : engineLength;
    if (state.LengthMs <= 0)
        state.LengthMs = tags.TagLengthMs;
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
    SetVolumeTo(percent);
}
