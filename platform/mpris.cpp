/*
 * Publishes the player on the D-Bus session bus under the MPRIS interfaces, so that desktop media
 * controls can show it and drive it. Two adaptors, the root one and the player one, pass property
 * reads and method calls on to TMprisService. The service asks the host for a fresh state snapshot
 * on each read and calls the host for each action. After an action, Refresh compares the new
 * snapshot with the last announced one and sends PropertiesChanged with only the properties that
 * differ. Objects are made through Start, which opens a connection of its own, registers the
 * object path and a bus name, and returns null when any step fails.
 */
#include "platform/mpris.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The standard interface whose PropertiesChanged signal SendPropertiesChanged emits.
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// A track id is this prefix followed by the playlist index, so SetPosition recognises a track by
// the index it had in the state.
constexpr const char* kTrackPrefix = "/org/lorimel/Track/";
// The path the MPRIS specification reserves for "no track"; Metadata carries it as the trackid
// while nothing is loaded.
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// The media types the player opens, by the extensions of its open dialog.
constexpr std::array<const char*, 25> kMimeTypes = {
    "audio/mpeg",         "audio/mp3",       "audio/x-mp2",      "audio/ogg",
    "audio/x-vorbis+ogg", "audio/x-ms-wma",  "audio/x-wav",      "audio/wav",
    "audio/flac",         "audio/x-flac",    "audio/x-opus+ogg", "audio/mp4",
    "audio/x-m4a",        "audio/aac",       "video/x-msvideo",  "video/mpeg",
    "video/x-ms-wmv",     "video/quicktime", "video/x-ms-asf",   "video/dvd",
    "video/mp4",          "video/x-m4v",     "video/x-matroska", "video/webm",
    "video/ogg",
};

QVariantMap MetadataOf(const TMprisState& state) {
    QVariantMap metadata;
    if (!state.HasTrack) {
        metadata.insert(QStringLiteral("mpris:trackid"),
                        QVariant::fromValue(QDBusObjectPath(QLatin1String(kNoTrack))));
        return metadata;
    }
    metadata.insert(QStringLiteral("mpris:trackid"),
                    QVariant::fromValue(QDBusObjectPath(MprisTrackId(state.TrackIndex))));
    if (state.LengthMs > 0)
        metadata.insert(QStringLiteral("mpris:length"), qlonglong(state.LengthMs) * 1000);
    metadata.insert(QStringLiteral("xesam:title"), state.Title);
    if (!state.Artist.isEmpty())
        metadata.insert(QStringLiteral("xesam:artist"), QStringList{state.Artist});
    if (!state.Album.isEmpty())
        metadata.insert(QStringLiteral("xesam:album"), state.Album);
    if (!state.ArtUrl.isEmpty())
        metadata.insert(QStringLiteral("mpris:artUrl"), state.ArtUrl);
    metadata.insert(QStringLiteral("xesam:url"),
                    QString::fromLatin1(QUrl::fromLocalFile(state.Path).toEncoded()));
    return metadata;
}

// Compares every field MetadataOf reads, so Announce resends Metadata exactly when one of them
// changes.
bool SameTrack(const TMprisState& a, const TMprisState& b) {
    return a.HasTrack == b.HasTrack && a.TrackIndex == b.TrackIndex && a.Path == b.Path &&
           a.Title == b.Title && a.Artist == b.Artist && a.Album == b.Album &&
           a.ArtUrl == b.ArtUrl && a.LengthMs == b.LengthMs;
}

// Clamps the host's volume to 0..100 and scales it to the MPRIS range 0.0..1.0: 75 gives 0.75, 130
// gives 1.0, -5 gives 0.0.
double VolumeOf(const TMprisState& state) {
    return std::clamp(state.Volume, 0, 100) / 100.0;
}

} // namespace

// Stopped, and any value outside the three cases, falls through to "Stopped".
QString MprisStatusText(TMprisStatus status) {
    switch (status) {
    case TMprisStatus::Playing:
        return QStringLiteral("Playing");
    case TMprisStatus::Paused:
        return QStringLiteral("Paused");
    case TMprisStatus::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QString MprisLoopStatusText(bool repeat) {
    return repeat ? QStringLiteral("Playlist") : QStringLiteral("None");
}

// Unknown text returns false and leaves repeat untouched. "Track" turns repeat on just as
// "Playlist" does, so reading the status back gives "Playlist".
bool MprisRepeatForLoopStatus(const QString& loopStatus, bool& repeat) {
    if (loopStatus == QLatin1String("None")) {
        repeat = false;
        return true;
    }
    if (loopStatus == QLatin1String("Playlist") || loopStatus == QLatin1String("Track")) {
        repeat = true;
        return true;
    }
    return false;
}

QString MprisTrackId(quint32 index) {
    return QLatin1String(kTrackPrefix) + QString::number(index);
}

QString MprisNoTrackId() {
    return QLatin1String(kNoTrack);
}

// ---- the two interfaces on the bus ----------------------------------------

class TMprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    // The root interface: fixed answers, plus Raise and Quit passed on to the service.
    explicit TMprisRootAdaptor(TMprisService* service)
        : QDBusAbstractAdaptor(service), m_service(service) {}

    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    // False because no TrackList interface is exported.
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Lorimel"); }
    // The desktop entry the file associations install ("lorimel.desktop").
    QString DesktopEntry() const { return QStringLiteral("lorimel"); }
    QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList SupportedMimeTypes() const { return m_service->SupportedMimeTypes(); }

public slots:
    void Raise() { m_service->Raise(); }
    void Quit() { m_service->Quit(); }

private:
    TMprisService* m_service;
};

// The player interface. Every property reads the host's state through the service, and its Seeked
// signal relays the service's seeked.
class TMprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    explicit TMprisPlayerAdaptor(TMprisService* service)
        : QDBusAbstractAdaptor(service), m_service(service) {
        connect(service, &TMprisService::seeked, this,
                [this](qint64 positionUs) { emit Seeked(positionUs); });
    }

    QString PlaybackStatus() const { return m_service->PlaybackStatus(); }
    QString LoopStatus() const { return m_service->LoopStatus(); }
    void SetLoopStatus(const QString& value) { m_service->SetLoopStatus(value); }
    // The player plays at its normal speed only.
    double Rate() const { return 1.0; }
    // Writes are ignored. MinimumRate and MaximumRate read this same Rate, so the allowed range is
    // 1.0 to 1.0.
    void SetRate(double) {}
    bool Shuffle() const { return m_service->Shuffle(); }
    void SetShuffle(bool on) { m_service->SetShuffle(on); }
    QVariantMap Metadata() const { return m_service->Metadata(); }
    double Volume() const { return m_service->Volume(); }
    void SetVolume(double value) { m_service->SetVolume(value); }
    qlonglong Position() const { return m_service->PositionUs(); }
    bool CanGoNext() const { return m_service->CanGoNext(); }
    bool CanGoPrevious() const { return m_service->CanGoPrevious(); }
    bool CanPlay() const { return m_service->CanPlay(); }
    bool CanPause() const { return m_service->CanPause(); }
    bool CanSeek() const { return m_service->CanSeek(); }
    bool CanControl() const { return true; }

public slots:
    void Next() { m_service->Next(); }
    void Previous() { m_service->Previous(); }
    void Pause() { m_service->Pause(); }
    void PlayPause() { m_service->PlayPause(); }
    void Stop() { m_service->Stop(); }
    void Play() { m_service->Play(); }
    void Seek(qlonglong Offset) { m_service->Seek(Offset); }
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
        m_service->SetPosition(TrackId.path(), Position);
    }
    // The message parameter lets a refused URI get an error reply. setDelayedReply stops Qt from
    // also sending an empty success reply, and the error goes out on the service's own named
    // connection.
    void OpenUri(const QString& Uri, const QDBusMessage& message) {
        if (m_service->OpenUri(Uri))
            return;
        message.setDelayedReply(true);
        const QDBusMessage error = message.createErrorReply(
            QDBusError::NotSupported, QStringLiteral("Only local files can be opened: ") + Uri);
        QDBusConnection(m_service->ConnectionName()).send(error);
    }

signals:
    void Seeked(qlonglong Position);

private:
    TMprisService* m_service;
};

// ---- the service --------------------------------------------------------

TMprisService* TMprisService::Start(IMprisHost& host, QObject* parent) {
    // Only the bus the session announces: a player started outside a
    // desktop session must not launch a bus of its own.
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // An unset or blank address means no session bus, and Start returns null.
    if (address.trimmed().isEmpty())
        return nullptr;
    // A connection of our own, made from the address as it stands now, so
    // that a bus that cannot be reached leaves nothing behind.
    static quint32 serial = 0;
    // Each call gets a new connection name, since connectToBus with a name already in use returns
    // that connection; the second Start uses "lorimel-media-controls-2".
    const QString name = QStringLiteral("lorimel-media-controls-%1").arg(++serial);
    const QDBusConnection connection = QDBusConnection::connectToBus(address, name);
    if (!connection.isConnected()) {
        // Drops the failed connection under its name, so nothing stays registered.
        QDBusConnection::disconnectFromBus(name);
        return nullptr;
    }
    auto* service = new TMprisService(host, name, parent);
    // The destructor undoes whatever Register managed to set up before it failed.
    if (!service->Register()) {
        delete service;
        return nullptr;
    }
    return service;
}

TMprisService::TMprisService(IMprisHost& host, const QString& connectionName, QObject* parent)
    : QObject(parent), m_host(host), m_connectionName(connectionName) {
    setObjectName(QStringLiteral("MediaControls"));
}

// Removes the object and the bus name, if one was taken, then closes the private connection. The
// order mirrors Register.
TMprisService::~TMprisService() {
    QDBusConnection connection(m_connectionName);
    connection.unregisterObject(QLatin1String(ObjectPath));
    if (!m_busName.isEmpty())
        connection.unregisterService(m_busName);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool TMprisService::Register() {
    // The adaptors become children of the service. They must exist before registerObject, because
    // ExportAdaptors exports only the adaptors present at that point.
    new TMprisRootAdaptor(this);
    new TMprisPlayerAdaptor(this);
    QDBusConnection connection(m_connectionName);
    if (!connection.registerObject(QLatin1String(ObjectPath), this,
                                   QDBusConnection::ExportAdaptors))
        return false;
    // A second player (another user's session bus is not ours, but a copy
    // started with another program folder is) answers under its own name.
    const QString base = QLatin1String(ServiceName);
    // For process 4321 this is the base name followed by ".instance4321"; the base name is tried
    // first.
    const QString alternative =
        base + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
    for (const QString& name : {base, alternative}) {
        if (connection.registerService(name)) {
            m_busName = name;
            break;
        }
    }
    if (m_busName.isEmpty())
        return false;
    // The baseline snapshot, so the first Refresh announces only what changed after registration.
    m_state = m_host.MprisState();
    return true;
}

// Nothing is cached for reads: every call asks the host anew.
TMprisState TMprisService::Current() {
    return m_host.MprisState();
}

void TMprisService::Refresh() {
    Announce(Current());
}

// Stores the new snapshot before signalling. The three navigation flags follow Entries > 0, so
// they are sent only when the list turns empty or non-empty: 0 to 3 entries sends true for all
// three, and 3 to 5 sends nothing.
void TMprisService::Announce(const TMprisState& now) {
    const TMprisState was = m_state;
    if (was == now)
        return;
    m_state = now;
    QVariantMap changed;
    auto put = [&changed](const char* name, bool differs, const QVariant& value) {
        if (differs)
            changed.insert(QLatin1String(name), value);
    };
    put("PlaybackStatus", was.Status != now.Status, MprisStatusText(now.Status));
    put("Metadata", !SameTrack(was, now), MetadataOf(now));
    put("LoopStatus", was.Repeat != now.Repeat, MprisLoopStatusText(now.Repeat));
    put("Shuffle", was.Shuffle != now.Shuffle, now.Shuffle);
    // Compared after scaling, so a host change from 120 to 150 announces nothing.
    put("Volume", VolumeOf(was) != VolumeOf(now), VolumeOf(now));
    put("CanGoNext", (was.Entries > 0) != (now.Entries > 0), now.Entries > 0);
    put("CanGoPrevious", (was.Entries > 0) != (now.Entries > 0), now.Entries > 0);
    put("CanPlay", (was.Entries > 0) != (now.Entries > 0), now.Entries > 0);
    put("CanPause", was.HasTrack != now.HasTrack, now.HasTrack);
    put("CanSeek", was.CanSeek != now.CanSeek, now.CanSeek);
    // Snapshots can differ in fields none of these properties shows, which leaves the map empty;
    // no signal is sent then.
    if (!changed.isEmpty())
        SendPropertiesChanged(PlayerInterface, changed);
}

// The signal's arguments are the interface name, the changed properties and an empty list of
// invalidated properties.
void TMprisService::SendPropertiesChanged(const char* interfaceName, const QVariantMap& changed) {
    QDBusMessage signal =
        QDBusMessage::createSignal(QLatin1String(ObjectPath), QLatin1String(kPropertiesInterface),
                                   QStringLiteral("PropertiesChanged"));
    signal << QLatin1String(interfaceName) << changed << QStringList();
    QDBusConnection(m_connectionName).send(signal);
}

QStringList TMprisService::SupportedMimeTypes() const {
    QStringList types;
    for (const char* type : kMimeTypes)
        types << QLatin1String(type);
    return types;
}

void TMprisService::Raise() {
    m_host.MprisRaise();
}

// The zero timer lets the D-Bus reply leave before the host closes the program.
void TMprisService::Quit() {
    // After the answer has gone out: closing ends the program.
    QTimer::singleShot(0, this, [this] { m_host.MprisQuit(); });
}

void TMprisService::Play() {
    // A paused track goes on where it stood and a playing one keeps
    // playing; only a stopped player starts the current entry anew.
    switch (Current().Status) {
    case TMprisStatus::Paused:
        m_host.MprisPauseToggle();
        break;
    case TMprisStatus::Playing:
        break;
    case TMprisStatus::Stopped:
        m_host.MprisPlay();
        break;
    }
    Refresh();
}

void TMprisService::Pause() {
    if (Current().Status == TMprisStatus::Playing)
        m_host.MprisPauseToggle();
    Refresh();
}

// Paused and Playing both toggle; only Stopped starts the current entry.
void TMprisService::PlayPause() {
    if (Current().Status == TMprisStatus::Stopped)
        m_host.MprisPlay();
    else
        m_host.MprisPauseToggle();
    Refresh();
}

void TMprisService::Stop() {
    m_host.MprisStop();
    Refresh();
}

void TMprisService::Next() {
    m_host.MprisNext();
    Refresh();
}

void TMprisService::Previous() {
    m_host.MprisPrevious();
    Refresh();
}

// The offset is in microseconds and may be negative. Example with a length of 200000 ms and a
// position of 190000: an offset of +15000000 µs gives a target of 205000 ms, past the end, so Next
// runs. An offset of -300000000 µs is clamped to -200001 ms, gives a target of -10001, and seeks
// to 0.
void TMprisService::Seek(std::int64_t offsetUs) {
    const TMprisState state = Current();
    if (!state.CanSeek)
        return;
    // Bounded by the length first, so that no offset can overflow the sum.
    const std::int64_t position =
        std::clamp<std::int64_t>(m_host.MprisPositionMs(), 0, state.LengthMs);
    // The division truncates toward zero, so -1500 µs becomes -1 ms.
    const std::int64_t offsetMs =
        std::clamp<std::int64_t>(offsetUs / 1000, -state.LengthMs - 1, state.LengthMs + 1);
    const std::int64_t target = position + offsetMs;
    if (target > state.LengthMs) {
        Next();
        return;
    }
    // A target before the start becomes the start.
    const std::int64_t clamped = std::max<std::int64_t>(0, target);
    m_host.MprisSetPosition(clamped);
    // Reports the position in microseconds, always a whole number of milliseconds.
    emit seeked(clamped * 1000);
    Refresh();
}

// Ignored when the track id is stale, the position is negative, or it lies past the length. The
// position is truncated to milliseconds, so 12345678 µs seeks to 12345 ms and Seeked reports
// 12345000.
void TMprisService::SetPosition(const QString& trackId, std::int64_t positionUs) {
    const TMprisState state = Current();
    if (!state.CanSeek || !state.HasTrack || trackId != MprisTrackId(state.TrackIndex))
        return;
    if (positionUs < 0 || positionUs / 1000 > state.LengthMs)
        return;
    m_host.MprisSetPosition(positionUs / 1000);
    emit seeked(positionUs / 1000 * 1000);
    Refresh();
}

bool TMprisService::OpenUri(const QString& uri) {
    const QUrl url(uri);
    if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
        return false;
    m_host.MprisOpenFile(url.toLocalFile());
    Refresh();
    return true;
}

QString TMprisService::PlaybackStatus() {
    return MprisStatusText(Current().Status);
}

QString TMprisService::LoopStatus() {
    return MprisLoopStatusText(Current().Repeat);
}

// Unknown text changes nothing on the host; only the Refresh runs.
void TMprisService::SetLoopStatus(const QString& loopStatus) {
    bool repeat = Current().Repeat;
    if (MprisRepeatForLoopStatus(loopStatus, repeat))
        m_host.MprisSetRepeat(repeat);
    Refresh();
}

bool TMprisService::Shuffle() {
    return Current().Shuffle;
}

void TMprisService::SetShuffle(bool on) {
    m_host.MprisSetShuffle(on);
    Refresh();
}

QVariantMap TMprisService::Metadata() {
    return MetadataOf(Current());
}

double TMprisService::Volume() {
    return VolumeOf(Current());
}

void TMprisService::SetVolume(double volume) {
    if (std::isnan(volume))
        return;
    m_host.MprisSetVolume(int(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0)));
    Refresh();
}

// A negative host position is reported as 0. Announce never includes Position, so clients read it
// whenever they need it.
std::int64_t TMprisService::PositionUs() {
    return std::max<std::int64_t>(0, m_host.MprisPositionMs()) * 1000;
}

// The same Entries > 0 test that Announce uses for CanGoNext, CanGoPrevious and CanPlay.
bool TMprisService::CanGoNext() {
    return Current().Entries > 0;
}

bool TMprisService::CanGoPrevious() {
    return Current().Entries > 0;
}

bool TMprisService::CanPlay() {
    return Current().Entries > 0;
}

bool TMprisService::CanPause() {
    return Current().HasTrack;
}

bool TMprisService::CanSeek() {
    return Current().CanSeek;
}

#include "mpris.moc"
