#pragma once
// Desktop media controls: the player answers the session bus's media-player
// interface (org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player on the
// object /org/mpris/MediaPlayer2), so media keys, desktop widgets and
// command-line clients drive it on every desktop, Wayland included.
//
//     TMprisService* service = TMprisService::Start(host, this);   // null: no bus
//     ...
//     service->Refresh();   // whenever the player may have changed
//
// The service holds no playback rules of its own: every command calls the
// handler of the matching button through IMprisHost, and every property is
// read from the host's TMprisState. Refresh compares the state with the one
// last announced and sends PropertiesChanged for what differs, so callers
// may refresh as often as they like.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>

enum class TMprisStatus : std::uint8_t { Stopped, Playing, Paused };

// What the desktop sees of the player at one moment.
struct TMprisState {
    TMprisStatus Status = TMprisStatus::Stopped;
    // The current playlist entry; the fields below it are empty without one.
    bool HasTrack = false;
    quint32 TrackIndex = 0;
    QString Path;
    QString Title, Artist, Album;
    // A file: URL of the track's cover picture; empty without one.
    QString ArtUrl;
    // 0 while the length is not known.
    std::int64_t LengthMs = 0;
    bool Repeat = false;
    bool Shuffle = false;
    // The volume bar, 0-100.
    int Volume = 0;
    qsizetype Entries = 0;
    // The engine plays or is paused on a file of known length.
    bool CanSeek = false;

    friend bool operator==(const TMprisState&, const TMprisState&) = default;
};

// What the main window offers the media controls: its state and the
// handlers of its buttons.
class IMprisHost {
public:
    virtual ~IMprisHost() = default;

    virtual TMprisState MprisState() = 0;
    // The position in the current track; 0 while nothing plays.
    virtual std::int64_t MprisPositionMs() = 0;

    virtual void MprisRaise() = 0;
    virtual void MprisQuit() = 0;
    // ButtonPlay, ButtonPause (the toggle), ButtonStop, ButtonNext, ButtonPrev.
    virtual void MprisPlay() = 0;
    virtual void MprisPauseToggle() = 0;
    virtual void MprisStop() = 0;
    virtual void MprisNext() = 0;
    virtual void MprisPrevious() = 0;
    // Moves within the playing track (the position bar's seeking).
    virtual void MprisSetPosition(std::int64_t ms) = 0;
    // Replaces the playlist by a local file and plays it, as a file handed
    // over by a later start does.
    virtual void MprisOpenFile(const QString& path) = 0;
    virtual void MprisSetRepeat(bool on) = 0;
    virtual void MprisSetShuffle(bool on) = 0;
    // The volume bar and the wave-output volume, 0-100.
    virtual void MprisSetVolume(int percent) = 0;
};

// The property texts of the interface.
QString MprisStatusText(TMprisStatus status);
// Repeat reads "Playlist", no repeat "None".
QString MprisLoopStatusText(bool repeat);
// The repeat mode a LoopStatus stands for: "None" is off; "Playlist" and
// "Track" are on (the player repeats whole playlists only). Any other text
// is no status: returns false and leaves `repeat` alone.
bool MprisRepeatForLoopStatus(const QString& loopStatus, bool& repeat);
// The object path naming playlist entry `index` ("/org/lorimel/Track/<index>").
QString MprisTrackId(quint32 index);
// The path that stands for "no track".
QString MprisNoTrackId();

class TMprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* ServiceName = "org.mpris.MediaPlayer2.lorimel";
    static constexpr const char* ObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* PlayerInterface = "org.mpris.MediaPlayer2.Player";
    static constexpr const char* RootInterface = "org.mpris.MediaPlayer2";

    // Connects to the session bus named by DBUS_SESSION_BUS_ADDRESS and
    // claims ServiceName, or ServiceName + ".instance<pid>" when another
    // player holds it. Returns null, quietly, when the variable is unset or
    // empty, the bus cannot be reached or no name can be had: the player
    // works on without media controls. The service is a child of `parent`.
    static TMprisService* Start(IMprisHost& host, QObject* parent = nullptr);
    ~TMprisService() override;
    TMprisService(const TMprisService&) = delete;
    TMprisService& operator=(const TMprisService&) = delete;

    // The bus name this player answers under.
    QString BusName() const { return m_busName; }
    // The name of the service's own bus connection (QDBusConnection).
    QString ConnectionName() const { return m_connectionName; }
    // Announces what changed since the last announcement.
    void Refresh();
    // The state last announced.
    const TMprisState& AnnouncedState() const { return m_state; }

    // org.mpris.MediaPlayer2
    void Raise();
    void Quit();
    QStringList SupportedMimeTypes() const;

    // org.mpris.MediaPlayer2.Player
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    // Moves by `offsetUs` microseconds; past the end it goes to the next
    // track, before the start to the start.
    void Seek(std::int64_t offsetUs);
    // Moves to `positionUs` when `trackId` names the current track and the
    // position lies within it; anything else is ignored.
    void SetPosition(const QString& trackId, std::int64_t positionUs);
    // Plays a local file ("file:" URI); false for any other URI.
    bool OpenUri(const QString& uri);

    QString PlaybackStatus();
    QString LoopStatus();
    void SetLoopStatus(const QString& loopStatus);
    bool Shuffle();
    void SetShuffle(bool on);
    QVariantMap Metadata();
    double Volume();
    void SetVolume(double volume);
    std::int64_t PositionUs();
    bool CanGoNext();
    bool CanGoPrevious();
    bool CanPlay();
    bool CanPause();
    bool CanSeek();

signals:
    // A Seek or SetPosition moved the position (microseconds).
    void seeked(qint64 positionUs);

private:
    TMprisService(IMprisHost& host, const QString& connectionName, QObject* parent);
    bool Register();
    // The host's state now; also announces it when it changed.
    TMprisState Current();
    void Announce(const TMprisState& now);
    void SendPropertiesChanged(const char* interfaceName, const QVariantMap& changed);

    IMprisHost& m_host;
    QString m_connectionName;
    QString m_busName;
    TMprisState m_state;
};
