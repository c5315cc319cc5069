#include "playback/mmcplayer.h"

#include "playback/mpvlibrary.h"
#include "playback/videoview.h"
#include "support/inifile.h"
#include "support/programfolder.h"
#include "toolkit/terminationsignals.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QRegularExpression>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <sys/stat.h>

namespace {

// The engine's own settings, before those of LORIMEL_MPV_OPTIONS. No
// configuration files, scripts, key bindings, terminal output or on-screen
// controls of libmpv's own: the windows drive everything. A finished file
// stays loaded (keep-open) so that its position can read as its length.
// At its end a file is paused (keep-open-pause), a change that libmpv always
// announces, whereas "eof-reached" alone may turn true unannounced.
// Cover pictures of audio files are not shown as video. Decoding is done
// in software, and the renderer looks for no hardware decoders' interop
// (probing them loads, or complains about, drivers the machine may not
// have); the pictures of the files played here are well within a
// processor's reach. A file lined up to follow is opened as the one before
// ends and joins it on the same sound output, which stays open
// whenever the two share a sample format (weak gapless audio: files of
// another rate or channel count reopen it rather than being converted to
// the first file's). The software volume may go above 100 % for a
// ReplayGain gain that libmpv leaves to us. The audio outputs
// end with null, so that a machine without a sound device still plays
// (silently) and moves on. The picture is handed to us through the render
// API (vo=libmpv), so libmpv never opens a window of its own. Its built-in
// on-screen scripts (statistics, console, automatic profiles) would each
// run a script interpreter on a thread of its own, for keys nobody can
// press here: they are not loaded.
struct TDefaultOption {
    const char* name;
    const char* value;
    // A libmpv without it plays all the same: a refusal is passed over.
    bool optional = false;
};
constexpr std::array<TDefaultOption, 24> kDefaultOptions = {{
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"load-stats-overlay", "no", true},
    {"load-osd-console", "no", true},
    {"load-auto-profiles", "no", true},
    {"terminal", "no"},
    {"input-terminal", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"osc", "no"},
    {"osd-level", "0"},
    {"idle", "yes"},
    {"keep-open", "yes"},
    {"keep-open-pause", "yes"},
    {"audio-display", "no"},
    {"force-window", "no"},
    {"hr-seek", "yes"},
    {"volume-max", "400"},
    {"gapless-audio", "weak"},
    {"hwdec", "no"},
    {"gpu-hwdec-interop", "no"},
    {"ao", "pulse,alsa,null"},
    {"vo", "libmpv"},
}};

// The video outputs that open no window: our surface, or none at all.
const QString kVoRender = QStringLiteral("libmpv");
const QString kVoNone = QStringLiteral("null");

// An option from the environment that would give libmpv a window of its
// own (another video output, a foreign window to draw into) is left out.
bool OpensAWindow(const TMpvOption& option) {
    if (option.name == QLatin1String("wid"))
        return true;
    return option.name == QLatin1String("vo") && option.value != kVoRender &&
           option.value != kVoNone;
}

// How long Open waits for libmpv to read a file.
constexpr int kOpenTimeoutMs = 15000;
constexpr std::uint64_t kEofReachedId = 1;
constexpr std::uint64_t kVideoOffId = 2;
constexpr std::uint64_t kPauseId = 3;
// How long the engine's end waits for libmpv to switch the picture off.
constexpr int kVideoOffTimeoutMs = 2000;
// While waiting for libmpv on the user-interface thread, the pictures it
// hands over are drawn at least this often.
constexpr double kDrawWaitSeconds = 0.01;
// The tracks of a file looked through for a picture, at most.
constexpr std::int64_t kMaxTracksLookedAt = 64;
// The entries of libmpv's playlist looked through, at most: it holds the
// open file and the one lined up after it.
constexpr std::int64_t kMaxPlaylistLookedAt = 16;

const QString kDescription = QStringLiteral("Default Player");

std::int32_t ToMs(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    const double ms = std::round(seconds * 1000.0);
    if (ms >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(ms);
}

EPlayerError NoFileOpen() {
    return EPlayerError(QStringLiteral("No media file is open"));
}

} // namespace

QList<TMpvOption> MpvOptionsFromText(const QString& text) {
    QList<TMpvOption> options;
    bool lastValid = false;
    for (const QString& raw : text.split(QLatin1Char(','))) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0) {
            // A list value such as "ao=pulse,alsa" goes on here.
            if (lastValid)
                options.last().value += QLatin1Char(',') + part;
            continue;
        }
        const QString name = part.left(eq).trimmed();
        lastValid = !name.isEmpty();
        if (lastValid)
            options.append({name, part.mid(eq + 1).trimmed()});
    }
    return options;
}

TMMCPlayer::TMMCPlayer(QObject* owner, QWidget* display, TPlayerNotify notify)
    : TBasePlayer(display), m_context(std::make_unique<QObject>()) {
    InitPlayer(owner, display, notify);
}

TMMCPlayer::~TMMCPlayer() {
    ReleaseEngine();
}

void TMMCPlayer::InitPlayer(QObject* owner, QWidget* display, TPlayerNotify notify) {
    m_owner = owner;
    SetDisplay(display);
    m_notify = notify;
    // libmpv (and the few hundred libraries it pulls in) is loaded by the
    // first Open, not here: a player that has not played yet needs none of it.
    ReleaseEngine();
    ForgetFile();
    m_engineError.clear();
    m_videoError.clear();
}

void TMMCPlayer::ReleaseEngine() noexcept {
    ++m_generation;
    IVideoView* surface = VideoView();
    mpv_handle* handle = m_mpv.get();
    if (surface && handle && surface->AttachedHandle() == handle) {
        // libmpv's rule: the renderer goes before its handle. The picture
        // is switched off first, drawing what libmpv still hands over
        // meanwhile, so that neither waits for the other. A surface that
        // another engine has taken keeps that engine's renderer.
        if (m_mpv.CommandAsync(kVideoOffId, {"set", "vid", "no"}) >= 0) {
            const QDeadlineTimer deadline(kVideoOffTimeoutMs);
            while (!deadline.hasExpired()) {
                surface->DrawIfPending();
                const mpv_event& event = m_mpv.WaitEvent(kDrawWaitSeconds);
                if (event.event_id == MPV_EVENT_COMMAND_REPLY &&
                    event.reply_userdata == kVideoOffId)
                    break;
                if (event.event_id == MPV_EVENT_SHUTDOWN)
                    break;
            }
        }
        surface->Detach(handle);
    }
    m_mpv.reset();
    m_equalizerFilters.clear();
    m_equalizerStale = false;
}

void TMMCPlayer::DrawPendingPicture() {
    if (RendererAttached())
        VideoView()->DrawIfPending();
}

void TMMCPlayer::StartEngine() {
    ReleaseEngine();
    ForgetFile();
    m_engineError.clear();
    m_videoError.clear();
    m_engineShutDown = false;
    try {
        TMpvHandle mpv = TMpvHandle::Create();
        for (const TDefaultOption& option : kDefaultOptions) {
            try {
                mpv.SetOption(QString::fromLatin1(option.name),
                              QString::fromLatin1(option.value));
            } catch (const EPlayerError&) {
                if (!option.optional)
                    throw;
            }
        }
        QString vo = kVoRender;
        for (const TMpvOption& option :
             MpvOptionsFromText(qEnvironmentVariable("LORIMEL_MPV_OPTIONS"))) {
            if (OpensAWindow(option))
                continue;
            mpv.SetOption(option.name, option.value);
            if (option.name == QLatin1String("vo"))
                vo = option.value;
        }
        // Pictures go nowhere until a video needs the renderer (ShowVideo):
        // libmpv's own output would fail without one, and with it a file
        // that has nothing else to play.
        mpv.SetOption(QStringLiteral("vo"), kVoNone);
        mpv.Initialize();
        // Libraries libmpv loaded may have set their own signal handlers.
        ReclaimTerminationSignals();
        // Either may announce the end; the end itself is read afresh then
        // (CheckForEnd). The pause is watched without its value, so that
        // every change of it is reported, even one that libmpv undoes
        // before it is looked at (our unpause, then its pause at the end).
        mpv.ObserveProperty(kEofReachedId, "eof-reached", MPV_FORMAT_FLAG);
        mpv.ObserveProperty(kPauseId, "pause", MPV_FORMAT_NONE);
        mpv.SetEventHandler([this](const mpv_event& event) { HandleEvent(event); });
        m_drawsPicture = vo == kVoRender;
        m_voRenders = false;
        m_mpv = std::move(mpv);
    } catch (const EPlayerError& e) {
        m_engineError = e.message();
        return;
    }
    // The equalizer chosen before libmpv was loaded (the stored one at
    // start) goes in now; a failure leaves the sound unfiltered.
    m_equalizerError.clear();
    try {
        ReplaceEqualizerFilters();
    } catch (const EPlayerError& e) {
        m_equalizerError = e.message();
    }
}

bool TMMCPlayer::AttachSurface() {
    // The video library (and Qt's OpenGL with it) is opened here, for the
    // first video.
    QString error;
    m_surface = VideoViewForDisplay(Display(), MpvApi(), &error);
    m_surfaceWidget = m_surface ? m_surface->Widget() : nullptr;
    if (!m_surface) {
        m_videoError = error;
        return false;
    }
    // Sound still plays when this fails; the picture stays black.
    m_videoError = m_surface->Attach(m_mpv.get());
    return m_videoError.isEmpty();
}

bool TMMCPlayer::RendererAttached() const {
    const IVideoView* surface = VideoView();
    return surface && m_mpv && surface->AttachedHandle() == m_mpv.get();
}

bool TMMCPlayer::HasVideoTrack() const {
    const std::int64_t count = m_mpv.GetInt64("track-list/count").value_or(0);
    for (std::int64_t i = 0; i < count && i < kMaxTracksLookedAt; ++i) {
        const QByteArray track = "track-list/" + QByteArray::number(i) + '/';
        if (m_mpv.GetString((track + "type").constData()) != QLatin1String("video"))
            continue;
        // A cover picture inside an audio file is no video.
        if (!m_mpv.GetFlag((track + "albumart").constData()).value_or(false))
            return true;
    }
    return false;
}

bool TMMCPlayer::ShowVideo() {
    if (!RendererAttached()) {
        // The surface, its OpenGL contexts and libmpv's renderer are made
        // now, never for sound alone.
        if (!AttachSurface())
            return false;
    }
    // libmpv keeps drawing into the renderer for the files after.
    m_voRenders = m_mpv.SetString("vo", "libmpv") >= 0;
    return m_voRenders;
}

QString TMMCPlayer::VideoOutputError() const {
    return m_videoError;
}

IVideoView* TMMCPlayer::VideoView() const {
    return m_surfaceWidget ? m_surface : nullptr;
}

QWidget* TMMCPlayer::VideoSurface() const {
    return m_surfaceWidget;
}

void TMMCPlayer::DeinitPlayer() {
    ReleaseEngine();
    ForgetFile();
    m_engineError = QStringLiteral("The playback engine has been released");
}

void TMMCPlayer::ForgetFile() {
    m_state = TState::Closed;
    m_atEnd = false;
    m_unloaded = false;
    m_seekPending = false;
    m_length = 0;
    m_entryId = -1;
    ForgetQueued();
}

void TMMCPlayer::ForgetQueued() noexcept {
    m_queuedName.clear();
    m_queuedId = -1;
    m_advancing = false;
}

std::optional<std::int64_t> TMMCPlayer::PlaylistIndexOf(std::int64_t entryId) const {
    const std::int64_t count = m_mpv.GetInt64("playlist-count").value_or(0);
    for (std::int64_t i = 0; i < count && i < kMaxPlaylistLookedAt; ++i) {
        const QByteArray key = "playlist/" + QByteArray::number(i) + "/id";
        if (m_mpv.GetInt64(key.constData()) == entryId)
            return i;
    }
    return std::nullopt;
}

bool TMMCPlayer::QueueNext(const QString& fileName) {
    DropQueued();
    // libmpv is moving on to the file lined up before: that one stays the
    // lined-up file until its start is taken, so nothing else is appended
    // under its name.
    if (m_queuedId >= 0)
        return false;
    if (!m_mpv || m_unloaded || m_advancing || m_hasVideo || fileName.isEmpty() ||
        (m_state != TState::Playing && m_state != TState::Paused))
        return false;
    // As in Open: regular files only, by their absolute path.
    const QByteArray native = QFile::encodeName(fileName);
    struct stat status {};
    if (::stat(native.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    const QByteArray path = QFileInfo(fileName).absoluteFilePath().toUtf8();
    if (m_mpv.Command({"loadfile", path.constData(), "append"}) < 0)
        return false;
    const std::int64_t count = m_mpv.GetInt64("playlist-count").value_or(0);
    const QByteArray key = "playlist/" + QByteArray::number(count - 1) + "/id";
    const std::optional<std::int64_t> id =
        count > 0 ? m_mpv.GetInt64(key.constData()) : std::nullopt;
    if (!id)
        return false;
    m_queuedId = *id;
    m_queuedName = fileName;
    return true;
}

void TMMCPlayer::DropQueued() {
    ProcessEvents();
    if (m_queuedId < 0)
        return;
    if (m_mpv) {
        const std::optional<std::int64_t> index = PlaylistIndexOf(m_queuedId);
        // libmpv may have moved on to it already, its start not yet
        // reported: then it stays, and its start is taken as usual.
        if (index && m_mpv.GetInt64("playlist-pos") == *index)
            return;
        if (index) {
            const QByteArray text = QByteArray::number(*index);
            m_mpv.Command({"playlist-remove", text.constData()});
        }
    }
    ForgetQueued();
}

QString TMMCPlayer::QueuedFile() const {
    return m_queuedName;
}

void TMMCPlayer::SetAdvanceHandler(TPlayerNotify handler) {
    m_advanceNotify = handler;
}

void TMMCPlayer::StartQueued(std::int64_t entryId) {
    // The end of the file before may have been read in the moment between
    // its last sound and libmpv's move to this one: taken for the end of
    // everything, it left the engine stopped while this file plays. Unless
    // a stop or pause holds libmpv, it plays.
    if (m_state == TState::Stopped && !m_mpv.GetFlag("pause").value_or(true))
        m_state = TState::Playing;
    m_fileName = m_queuedName;
    m_entryId = entryId;
    m_queuedId = -1;
    m_queuedName.clear();
    m_advancing = true;
    m_atEnd = false;
    m_unloaded = false;
    m_seekPending = false;
    m_length = 0;
    m_hasVideo = false;
    ++m_generation;
    // The files before it are done with: libmpv's list keeps the open one
    // and the one lined up after it, no more.
    const std::int64_t position = m_mpv.GetInt64("playlist-pos").value_or(0);
    for (std::int64_t i = 0; i < position && i < kMaxPlaylistLookedAt; ++i)
        m_mpv.Command({"playlist-remove", "0"});
}

void TMMCPlayer::QueuedLoaded() {
    m_advancing = false;
    m_length = ToMs(m_mpv.GetDouble("duration").value_or(0));
    m_hasVideo = HasVideoTrack();
    ApplyTagGain();
    // Queued like the end-of-media call; dropped when another file has
    // been opened (or none is) by the time it is served. A pause meanwhile
    // does not drop it: the file has changed all the same.
    const std::int64_t entryId = m_entryId;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, entryId] {
            if (entryId != m_entryId)
                return;
            const TPlayerNotify notify = m_advanceNotify;
            notify(); // may destroy this engine: nothing follows
        },
        Qt::QueuedConnection);
}

void TMMCPlayer::SetReplayGain(const TReplayGain& gain) {
    m_replayGain = gain;
    ApplyTagGain();
}

std::optional<double> TMMCPlayer::TagNumber(const char* key) const {
    // libmpv finds a tag whatever the case of its name ("replaygain_..." in
    // MP4 atoms); the number leads the text ("-12.00 dB").
    const std::optional<QString> text =
        m_mpv.GetString((QByteArray("metadata/by-key/") + key).constData());
    if (!text)
        return std::nullopt;
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?[0-9]*\\.?[0-9]+)"));
    const QRegularExpressionMatch match = number.match(*text);
    bool ok = false;
    const double value = match.hasMatch() ? match.captured(1).toDouble(&ok) : 0;
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

double TMMCPlayer::TagGainFactor() const {
    if (m_replayGain.Mode == TReplayGainMode::Off)
        return 1.0;
    // Album mode takes the track's gain where the album has none.
    const bool album = m_replayGain.Mode == TReplayGainMode::Album &&
                       TagNumber("REPLAYGAIN_ALBUM_GAIN").has_value();
    const std::optional<double> gain =
        TagNumber(album ? "REPLAYGAIN_ALBUM_GAIN" : "REPLAYGAIN_TRACK_GAIN");
    if (!gain)
        return 1.0; // untagged files play as they are, without the pre-amplification
    // A garbled tag ("+60 dB") is held to what libmpv's volume can give.
    constexpr double kLowestDb = -60.0;
    constexpr double kHighestDb = 24.0;
    double factor =
        std::pow(10.0, std::clamp(*gain + m_replayGain.PreampDb, kLowestDb, kHighestDb) / 20.0);
    if (m_replayGain.PreventClipping) {
        // The peak (a fraction of full scale) times the factor stays below
        // full scale; without a peak, full scale is assumed.
        const double peak =
            TagNumber(album ? "REPLAYGAIN_ALBUM_PEAK" : "REPLAYGAIN_TRACK_PEAK").value_or(1.0);
        if (peak > 0)
            factor = std::min(factor, 1.0 / peak);
    }
    return factor;
}

void TMMCPlayer::ApplyTagGain() {
    if (!m_mpv || m_state == TState::Closed)
        return;
    // The software volume is a percentage whose cube is the amplitude factor.
    const QByteArray volume = QByteArray::number(100.0 * std::cbrt(TagGainFactor()), 'f', 3);
    m_mpv.SetString("volume", volume.constData());
}

void TMMCPlayer::ProcessEvents() {
    m_mpv.DrainEvents();
    if (m_engineShutDown) {
        // libmpv's core went away under us; the next Open starts a new one.
        ReleaseEngine();
        ForgetFile();
        m_engineShutDown = false;
        m_engineError = QStringLiteral("The playback engine has shut down");
    }
}

void TMMCPlayer::HandleEvent(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE:
        if (event.reply_userdata == kEofReachedId || event.reply_userdata == kPauseId)
            CheckForEnd();
        break;
    case MPV_EVENT_SEEK:
    case MPV_EVENT_PLAYBACK_RESTART:
        // The last seek is being or has been carried out: "eof-reached"
        // speaks of the new place now. A file shorter than libmpv's first
        // buffer may have ended already.
        m_seekPending = false;
        CheckForEnd();
        break;
    case MPV_EVENT_START_FILE: {
        const auto* start = static_cast<const mpv_event_start_file*>(event.data);
        if (start && m_queuedId >= 0 && start->playlist_entry_id == m_queuedId)
            StartQueued(start->playlist_entry_id);
        // A file that starts without Open (the next of libmpv's list)
        // builds its filters from the list: give it the gains in force.
        BringEqualizerUpToDate();
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        if (m_advancing)
            QueuedLoaded();
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (!end || m_entryId < 0 || end->playlist_entry_id != m_entryId)
            break;
        // With a file lined up libmpv goes on to it, at the end as after a
        // decoding error: its start follows.
        if (m_queuedId >= 0 &&
            (end->reason == MPV_END_FILE_REASON_EOF || end->reason == MPV_END_FILE_REASON_ERROR))
            break;
        m_advancing = false;
        // The file is gone from libmpv (a decoding error while playing):
        // count it as the end of the medium.
        m_unloaded = true;
        if (m_state == TState::Playing)
            ReachedEnd();
        else if (m_state == TState::Paused)
            m_state = TState::Stopped;
        break;
    }
    case MPV_EVENT_SHUTDOWN:
        m_engineShutDown = true;
        break;
    default:
        break;
    }
}

void TMMCPlayer::CheckForEnd() {
    // libmpv reports a change of "eof-reached" only along with certain
    // other changes, and with its value as it was when it looked: a file of
    // a few tens of milliseconds can reach its end while still paused after
    // loading, or again straight after the seek back to its start that Play
    // then makes, with no report that "eof-reached" became true. So any
    // hint is answered by reading the flag now. Until a seek has been
    // carried out the flag still describes the old place (the end that Play
    // is leaving), so it is not trusted then.
    if (m_state != TState::Playing || m_seekPending || m_unloaded || !m_mpv)
        return;
    if (m_mpv.GetFlag("eof-reached").value_or(false))
        ReachedEnd();
}

void TMMCPlayer::ReachedEnd() {
    m_state = TState::Stopped;
    m_atEnd = true;
    // Queued, not called: the handler usually opens the next file, which
    // must not happen inside libmpv's event drain.
    const std::uint64_t generation = m_generation;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, generation] {
            if (generation != m_generation)
                return;
            const TPlayerNotify notify = m_notify;
            notify(); // may destroy this engine: nothing follows
        },
        Qt::QueuedConnection);
}

void TMMCPlayer::RequireFile() const {
    if (!m_mpv)
        throw EPlayerError(m_engineError.isEmpty() ? QStringLiteral("No media file is open")
                                                   : m_engineError);
    if (m_state == TState::Closed)
        throw NoFileOpen();
    if (m_unloaded)
        throw EPlayerError(QStringLiteral("The media file is no longer open"), m_fileName);
}

QString TMMCPlayer::LoadFile(const QByteArray& path) {
    const int error = m_mpv.Command({"loadfile", path.constData(), "replace"});
    if (error < 0)
        return TMpvHandle::ErrorText(error);
    // "replace" leaves exactly this entry in libmpv's playlist.
    const std::optional<std::int64_t> entry = m_mpv.GetInt64("playlist/0/id");
    if (!entry)
        return QStringLiteral("Cannot open the file");
    // libmpv goes on loading while we ask: a play list may already have
    // been read and put its own entries in its place. The entry read above
    // is this file's only if it still names this file (read after its id).
    if (m_mpv.GetString("playlist/0/filename") != QString::fromUtf8(path))
        return TMpvHandle::ErrorText(MPV_ERROR_UNKNOWN_FORMAT);
    m_entryId = *entry;

    bool loaded = false;
    bool started = false;
    QString failure;
    const QDeadlineTimer deadline(kOpenTimeoutMs);
    while (!loaded && failure.isEmpty()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0) {
            failure = QStringLiteral("Timed out while opening the file");
            break;
        }
        // A video's first picture is drawn while the file loads.
        DrawPendingPicture();
        const mpv_event& event =
            m_mpv.WaitEvent(std::min(static_cast<double>(left) / 1000.0, kDrawWaitSeconds));
        switch (event.event_id) {
        case MPV_EVENT_NONE:
            break;
        case MPV_EVENT_START_FILE: {
            const auto* start = static_cast<const mpv_event_start_file*>(event.data);
            started = started || (start && start->playlist_entry_id == m_entryId);
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            loaded = started;
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event.data);
            if (!end || end->playlist_entry_id != m_entryId)
                break; // the previous file going
            if (end->reason == MPV_END_FILE_REASON_ERROR)
                failure = TMpvHandle::ErrorText(end->error);
            else if (end->reason == MPV_END_FILE_REASON_REDIRECT)
                // A playlist or a folder: its entries are not this file.
                failure = TMpvHandle::ErrorText(MPV_ERROR_UNKNOWN_FORMAT);
            else
                failure = TMpvHandle::ErrorText(MPV_ERROR_LOADING_FAILED);
            break;
        }
        case MPV_EVENT_SHUTDOWN:
            m_engineShutDown = true;
            failure = QStringLiteral("The playback engine has shut down");
            break;
        default:
            HandleEvent(event);
            break;
        }
    }
    return failure;
}

std::optional<TMMFileInfo> TMMCPlayer::Open(const QString& fileName) {
    TMMFileInfo info;
    info.FileName = fileName;
    info.Opened = true;
    m_hasVideo = false;

    ++m_generation;
    ProcessEvents();
    ForgetFile();
    m_fileName = fileName;

    const auto fail = [&](const QString& message) {
        info.Opened = false;
        info.ErrorMessage = message.isEmpty() ? QStringLiteral("Cannot open the file") : message;
        if (m_mpv)
            m_mpv.Command({"stop"});
        ForgetFile();
        return info;
    };

    if (!m_mpv)
        StartEngine();
    if (!m_mpv)
        return fail(m_engineError);
    if (fileName.isEmpty())
        return fail(QStringLiteral("No file name"));

    // Only regular files reach libmpv: a pipe or a device would keep its
    // open (and this window) waiting until the time-out, or never end.
    const QByteArray native = QFile::encodeName(fileName);
    struct stat status {};
    if (::stat(native.constData(), &status) == 0 && !S_ISREG(status.st_mode))
        return fail(QStringLiteral("Not a regular file"));

    // An absolute path, so that libmpv never takes a name for a URL or a
    // protocol ("http://...", "av://...").
    const QByteArray path = QFileInfo(fileName).absoluteFilePath().toUtf8();
    m_mpv.SetFlag("pause", true);
    BringEqualizerUpToDate();
    if (m_voRenders && !RendererAttached()) {
        // Another engine took the renderer: none to draw with until the
        // next video makes this one's again.
        m_mpv.SetString("vo", "null");
        m_voRenders = false;
    }
    QString failure = LoadFile(path);
    bool loaded = failure.isEmpty();
    if (loaded && m_drawsPicture && !m_voRenders && HasVideoTrack() && ShowVideo()) {
        // The first video: libmpv's output has just become the renderer.
        // Loaded again, the file shows its first picture there as every
        // later one does; a picture moved over while the file is paused
        // is not always drawn.
        failure = LoadFile(path);
        loaded = failure.isEmpty();
    }
    if (!loaded) {
        const TMMFileInfo result = fail(failure);
        ProcessEvents();
        return result;
    }

    // The file's outputs are open now, with whatever libraries they load.
    ReclaimTerminationSignals();
    m_state = TState::Stopped;
    m_length = ToMs(m_mpv.GetDouble("duration").value_or(0));
    m_hasVideo = HasVideoTrack();
    ApplyTagGain();
    info.AudioOnly = !m_hasVideo;
    if (m_hasVideo) {
        info.VideoWidth = GetVideoWidth();
        info.VideoHeight = GetVideoHeight();
    }
    return info;
}

void TMMCPlayer::Unpause() {
    const int error = m_mpv.SetFlag("pause", false);
    if (error < 0)
        throw EPlayerError(QStringLiteral("Cannot play"), TMpvHandle::ErrorText(error));
    m_state = TState::Playing;
}

void TMMCPlayer::SeekTo(std::int32_t ms) {
    const QByteArray seconds = QByteArray::number(static_cast<double>(ms) / 1000.0, 'f', 3);
    const int error = m_mpv.Command({"seek", seconds.constData(), "absolute+exact"});
    if (error < 0)
        throw EPlayerError(QStringLiteral("Cannot seek"), TMpvHandle::ErrorText(error));
    m_atEnd = false;
    // libmpv carries the seek out later. A stream it cannot seek in drops
    // the seek without a word, so nothing would end the wait there.
    m_seekPending = m_mpv.GetFlag("seekable").value_or(false);
}

void TMMCPlayer::Play() {
    ProcessEvents();
    RequireFile();
    ++m_generation;
    const std::int32_t length = GetLength();
    if (m_atEnd || (length > 0 && GetPosition() >= length))
        SeekTo(0);
    Unpause();
}

void TMMCPlayer::Pause() {
    ProcessEvents();
    RequireFile();
    if (m_state == TState::Playing) {
        ++m_generation;
        const int error = m_mpv.SetFlag("pause", true);
        if (error < 0)
            throw EPlayerError(QStringLiteral("Cannot pause"), TMpvHandle::ErrorText(error));
        m_state = TState::Paused;
    } else if (m_state == TState::Paused) {
        Resume();
    }
}

void TMMCPlayer::Resume() {
    ProcessEvents();
    RequireFile();
    if (m_state == TState::Paused) {
        ++m_generation;
        Unpause();
    } else {
        Play();
    }
}

void TMMCPlayer::Stop() {
    ProcessEvents();
    if (!m_mpv || (m_state != TState::Playing && m_state != TState::Paused))
        return;
    ++m_generation;
    const int error = m_mpv.SetFlag("pause", true);
    if (error < 0)
        throw EPlayerError(QStringLiteral("Cannot stop"), TMpvHandle::ErrorText(error));
    m_state = TState::Stopped;
}

void TMMCPlayer::Close() {
    ProcessEvents();
    ++m_generation;
    if (m_mpv && m_state != TState::Closed)
        m_mpv.Command({"stop"});
    ForgetFile();
}

std::int32_t TMMCPlayer::GetLength() {
    ProcessEvents();
    if (m_state == TState::Closed || !m_mpv)
        return 0;
    if (!m_unloaded) {
        const std::int32_t length = ToMs(m_mpv.GetDouble("duration").value_or(0));
        if (length > 0)
            m_length = length;
    }
    return m_length;
}

std::int32_t TMMCPlayer::GetPosition() {
    ProcessEvents();
    if (m_state == TState::Closed || !m_mpv)
        return 0;
    const std::int32_t length = GetLength();
    if (m_atEnd)
        return length;
    const std::int32_t position = ToMs(m_mpv.GetDouble("time-pos").value_or(0));
    return length > 0 ? std::min(position, length) : position;
}

TMPMode TMMCPlayer::GetMode() {
    ProcessEvents();
    switch (m_state) {
    case TState::Playing:
        return TMPMode::Playing;
    case TState::Paused:
        return TMPMode::Paused;
    case TState::Stopped:
        return TMPMode::Stopped;
    case TState::Closed:
        break;
    }
    return TMPMode::NotReady;
}

void TMMCPlayer::SetPosition(std::int32_t ms) {
    ProcessEvents();
    RequireFile();
    ++m_generation;
    const std::int32_t length = GetLength();
    // Moving to the very end and playing starts the file again, as Play
    // does at the end; decided here because libmpv reports the new
    // position only once the seek has been carried out.
    SeekTo(length > 0 && ms >= length ? 0 : std::max<std::int32_t>(ms, 0));
    Unpause();
}

QString TMMCPlayer::GetFileName() {
    return m_fileName;
}

void TMMCPlayer::SetFullScreen(bool /*fullScreen*/) {}

bool TMMCPlayer::HasVideo() {
    return m_hasVideo;
}

std::int32_t TMMCPlayer::VideoDimension(const char* param, const char* fallback) const {
    if (!m_mpv || m_state == TState::Closed)
        return 0;
    // The decoded picture's size once a frame is out, else what the
    // container says.
    std::optional<std::int64_t> value = m_mpv.GetInt64(param);
    if (!value || *value <= 0)
        value = m_mpv.GetInt64(fallback);
    if (!value || *value <= 0 || *value > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(*value);
}

std::int32_t TMMCPlayer::GetVideoWidth() {
    ProcessEvents();
    return VideoDimension("video-params/w", "width");
}

std::int32_t TMMCPlayer::GetVideoHeight() {
    ProcessEvents();
    return VideoDimension("video-params/h", "height");
}

void TMMCPlayer::OutputText(std::int32_t /*x*/, std::int32_t /*y*/, const QString& /*text*/) {}

void TMMCPlayer::Refresh() {
    if (IVideoView* surface = VideoView())
        surface->Redraw();
}

QString TMMCPlayer::Description() {
    return kDescription;
}

void TMMCPlayer::SetEqualizer(const TEqualizer& eq) {
    m_equalizer = ClampedEqualizer(eq);
    if (!m_mpv)
        return; // put in place when libmpv starts
    m_equalizerError.clear();
    const bool sounding = m_state == TState::Playing || m_state == TState::Paused;
    if (sounding && !m_equalizerFilters.isEmpty() && !m_unloaded) {
        // The running filters take the new gains (all 0 dB when the
        // equalizer goes off or flat); the list follows before the next
        // file. libavfilter answers a command sent to a whole filter graph
        // with the answer of its last filter, the output, which takes no
        // commands: libmpv then reports a failure for a command that the
        // equalizer did carry out, so the answers are not looked at.
        for (const TEqCommand& command : EqualizerCommands(m_equalizer)) {
            const QByteArray label = command.label.toUtf8();
            const QByteArray name = command.command.toUtf8();
            const QByteArray argument = command.argument.toUtf8();
            m_mpv.Command(
                {"af-command", label.constData(), name.constData(), argument.constData()});
        }
        m_equalizerStale = EqualizerFilterText(m_equalizer) != m_equalizerFilters;
        return;
    }
    ReplaceEqualizerFilters();
}

void TMMCPlayer::ReplaceEqualizerFilters() {
    const QString wanted = EqualizerFilterText(m_equalizer);
    if (wanted == m_equalizerFilters) {
        m_equalizerStale = false;
        return;
    }
    int error = 0;
    if (wanted.isEmpty()) {
        const QByteArray labels = EqualizerFilterLabels().toUtf8();
        error = m_mpv.Command({"af", "remove", labels.constData()});
    } else {
        // Filters with the labels of ours are replaced where they stand.
        const QByteArray filters = wanted.toUtf8();
        error = m_mpv.Command({"af", "add", filters.constData()});
    }
    if (error < 0)
        throw EPlayerError(QStringLiteral("Cannot set the equalizer"),
                           TMpvHandle::ErrorText(error));
    m_equalizerFilters = wanted;
    m_equalizerStale = false;
}

void TMMCPlayer::BringEqualizerUpToDate() noexcept {
    if (!m_equalizerStale || !m_mpv)
        return;
    try {
        ReplaceEqualizerFilters();
    } catch (const EPlayerError& e) {
        m_equalizerError = e.message();
    }
}

void RegisterOggWithMpegVideo() {
    try {
        TIniFile table(ProgramSubfolder(QStringLiteral("Config")) +
                       QStringLiteral("Extensions.ini"));
        const QString section = QStringLiteral("MCI Extensions");
        const QString device = table.ReadString(section, QStringLiteral("ogg"), QString());
        if (device.toUpper() != QLatin1String("MPEGVIDEO"))
            table.WriteString(section, QStringLiteral("ogg"), QStringLiteral("MPEGVideo"));
    } catch (...) {
        // A table that cannot be written leaves Ogg as it was; nothing to report.
    }
}
