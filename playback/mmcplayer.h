#pragma once
// The built-in engine, "Default Player", on libmpv.
//
// One file at a time: Open loads it paused and returns once libmpv has read
// it (or refused it), so that the length and the picture size are known;
// Play, Pause, Resume, Stop and SetPosition then drive it. A file that plays
// to its end stays loaded and reports its position equal to its length,
// which is how the main window tells a natural end from a stop, and the
// end-of-media handler runs on the user-interface thread. Nothing else
// (Stop, Pause, a new Open, Close) calls the handler.
//
// The picture is drawn by libmpv's render API into an OpenGL surface
// (videosurface.h) that fills the display: libmpv never opens a window.
//
// A file counts as video when libmpv finds a picture track in it that is
// not an audio file's cover, whatever its name: that is what the caller
// uses to open or close its video window. The surface, its OpenGL contexts
// and libmpv's renderer are made when the first such file is opened, and
// libmpv itself is loaded by the first Open: a player that only plays
// sound loads no OpenGL driver.
//
// Options for libmpv may be added through the environment variable
// LORIMEL_MPV_OPTIONS ("key=value,key=value"; a part without "=" continues
// the previous value, so "ao=pulse,alsa,vo=null" sets ao to "pulse,alsa").
// They are applied after the engine's own, so they win; tests and
// benchmarks use "ao=null,vo=null". A video output other than "libmpv" or
// "null", and "wid", are left out: they would open a window of libmpv's.
#include "playback/baseplayer.h"
#include "playback/equalizer.h"
#include "playback/gaplessengine.h"
#include "playback/mpvhandle.h"
#include "support/replaygain.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

class IVideoView;

struct TMpvOption {
    QString name;
    QString value;
    bool operator==(const TMpvOption&) const = default;
};

// Parses the text of LORIMEL_MPV_OPTIONS. Blanks around names and values
// are dropped, empty parts and parts with an empty name are skipped.
QList<TMpvOption> MpvOptionsFromText(const QString& text);

class TMMCPlayer : public TBasePlayer, public IGaplessEngine {
public:
    // Never raises: when libmpv cannot be started, every Open reports why
    // (Opened false) and the other operations raise EPlayerError.
    TMMCPlayer(QObject* owner, QWidget* display, TPlayerNotify notify);
    ~TMMCPlayer() override;

    void InitPlayer(QObject* owner, QWidget* display, TPlayerNotify notify) override;
    void DeinitPlayer() override;
    std::optional<TMMFileInfo> Open(const QString& fileName) override;
    void Play() override;
    void Pause() override;
    void Resume() override;
    void Stop() override;
    void Close() override;
    std::int32_t GetLength() override;
    std::int32_t GetPosition() override;
    TMPMode GetMode() override;
    void SetPosition(std::int32_t ms) override;
    QString GetFileName() override;
    // Does nothing: the video window switches full screen itself.
    void SetFullScreen(bool fullScreen) override;
    bool HasVideo() override;
    std::int32_t GetVideoWidth() override;
    std::int32_t GetVideoHeight() override;
    // Does nothing.
    void OutputText(std::int32_t x, std::int32_t y, const QString& text) override;
    // Draws the picture again.
    void Refresh() override;
    QString Description() override;

    // The file lined up to follow is added to libmpv's playlist behind the
    // open one; libmpv plays on into it with the same sound output (gapless
    // audio). Open and Close forget it. (libmpv's playlist prefetch is left
    // off: with it, a playlist file opened as media was sometimes taken up
    // as its first entry instead of failing.)
    bool QueueNext(const QString& fileName) override;
    void DropQueued() override;
    QString QueuedFile() const override;
    void SetAdvanceHandler(TPlayerNotify handler) override;

    // The level set by the files' ReplayGain tags (ID3v2 TXXX frames,
    // Vorbis comments, MP4 freeform atoms, as libmpv's demuxers list them):
    // applied at once, also to the file playing, and to every file opened or
    // followed into after. The gain is worked out here and set as libmpv's
    // software volume, rather than by libmpv's own ReplayGain, which ignores
    // a gain whose peak tag is missing (as with a tag set by hand). In a
    // gapless join the new level comes with the file's start as libmpv
    // reports it, up to its output buffer early.
    void SetReplayGain(const TReplayGain& gain);
    TReplayGain ReplayGain() const { return m_replayGain; }

    // Why no picture can be drawn (no OpenGL, no display), else empty.
    QString VideoOutputError() const;
    // The OpenGL widget inside the display that shows the picture; null
    // until a video is opened, and when the picture is not drawn (vo=null,
    // no display).
    QWidget* VideoSurface() const;
    // The same widget as the engine drives it; null when VideoSurface() is.
    IVideoView* VideoView() const;

    // The equalizer (equalizer.h), kept for the engine's life and put into
    // libmpv's audio filters when libmpv starts (the first Open). A change
    // while a file plays or is paused reaches the running filters without
    // rebuilding them, so the sound goes on without a jump; only switching
    // the filters in (from off or flat) rebuilds the chain. libmpv builds
    // each file's chain from its filter list, which is brought up to date
    // before the next file starts. Raises EPlayerError when libmpv refuses
    // the filters; the settings are kept all the same.
    void SetEqualizer(const TEqualizer& eq);
    const TEqualizer& Equalizer() const noexcept { return m_equalizer; }
    // Why the equalizer could not be put in place when libmpv started, else
    // empty.
    QString EqualizerError() const { return m_equalizerError; }

private:
    enum class TState { Closed, Stopped, Playing, Paused };

    void StartEngine();
    void ReleaseEngine() noexcept;
    bool AttachSurface();
    bool RendererAttached() const;
    bool HasVideoTrack() const;
    bool ShowVideo();
    QString LoadFile(const QByteArray& path);
    void DrawPendingPicture();
    void ProcessEvents();
    void HandleEvent(const mpv_event& event);
    void CheckForEnd();
    void ReachedEnd();
    void RequireFile() const;
    void Unpause();
    void SeekTo(std::int32_t ms);
    std::int32_t VideoDimension(const char* param, const char* fallback) const;
    void ForgetFile();
    void ForgetQueued() noexcept;
    std::optional<std::int64_t> PlaylistIndexOf(std::int64_t entryId) const;
    void StartQueued(std::int64_t entryId);
    void QueuedLoaded();
    std::optional<double> TagNumber(const char* key) const;
    double TagGainFactor() const;
    void ApplyTagGain();
    void ReplaceEqualizerFilters();
    void BringEqualizerUpToDate() noexcept;

    QPointer<QObject> m_owner;
    TPlayerNotify m_notify;
    // Receives the queued end-of-media calls; lives on the user-interface
    // thread and dies with the engine, taking undelivered calls with it.
    std::unique_ptr<QObject> m_context;
    TMpvHandle m_mpv;
    QString m_engineError; // why m_mpv is empty
    QString m_videoError;  // why no picture is drawn
    // The view and its widget, which goes with the display.
    QPointer<QWidget> m_surfaceWidget;
    IVideoView* m_surface = nullptr;
    bool m_engineShutDown = false;
    bool m_drawsPicture = false; // vo=libmpv asked for: pictures go to our renderer
    bool m_voRenders = false;    // libmpv's output is the renderer now, not null

    QString m_fileName;
    bool m_hasVideo = false;
    TState m_state = TState::Closed;
    bool m_atEnd = false;       // played to its end; position reads as length
    bool m_unloaded = false;    // libmpv dropped the file (a decoding error)
    bool m_seekPending = false; // a seek not yet carried out by libmpv
    std::int32_t m_length = 0;
    std::int64_t m_entryId = -1; // libmpv's playlist entry of the open file
    // The file lined up to follow, its libmpv playlist entry (-1: none), and
    // whether libmpv has moved on to it and is reading it now.
    QString m_queuedName;
    std::int64_t m_queuedId = -1;
    bool m_advancing = false;
    TPlayerNotify m_advanceNotify;
    TReplayGain m_replayGain;
    // Bumped by every command that changes what plays, so that an end
    // notification queued before it is not delivered after it.
    std::uint64_t m_generation = 0;

    TEqualizer m_equalizer;
    // Our part of libmpv's filter list as last set; empty when none.
    QString m_equalizerFilters;
    // Running filters took gains that the list does not hold yet.
    bool m_equalizerStale = false;
    QString m_equalizerError;
};

// The default engine's extension-to-device table: an INI file in the
// configuration folder ("Extensions.ini", section "MCI Extensions") that
// names, per file extension, the device that opens such files. The table
// says which formats the default engine is set up to play; Ogg files are
// listed under the MPEG video device, the device for compressed streams.
// Makes sure "ogg" maps to "MPEGVideo" (any case is accepted as it
// stands); every error is swallowed.
void RegisterOggWithMpegVideo();
