// The desktop media controls of the main window, driven over a private
// session bus as a desktop widget or a media key daemon would: a client
// connection of its own and the playerctl tool, against the real window and
// engine playing tagged clips that the test writes. Runs under
// dbus-run-session; the bus tests skip where no session bus is given.
#include "app/formlorimel.h"
#include "common/appfakes.h"
#include "common/mediagen.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "media/mp3tag.h"
#include "toolkit/flatwidgets.h"

#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>

#include <limits>
#include <optional>

namespace {

// Name the first player takes; a second one in the same process gets this name with ".instance"
// and the process id appended, as registersUnderItsName checks.
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.lorimel");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
// Interface of the playback methods and properties; Get and Set default to it.
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
// Root interface, holding Identity, Raise, Quit and the other capability properties.
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
// Standard properties interface: Get, Set and the PropertiesChanged signal.
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// A client with a bus connection of its own. The player answers from this
// very thread, so every call is sent asynchronously and waited for with
// the event loop running.
class TBusClient {
public:
    // connectToBus with a name opens a connection separate from the one the player uses, so every
    // call goes through the bus daemon as an outside program's would. The name is fixed, so only
    // one client can exist at a time.
    explicit TBusClient(const QString& address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("mpris-test-client"))) {}
    // Closes the named connection; m_bus is left holding a disconnected connection.
    ~TBusClient() { QDBusConnection::disconnectFromBus(QStringLiteral("mpris-test-client")); }
    TBusClient(const TBusClient&) = delete;
    TBusClient& operator=(const TBusClient&) = delete;

    QDBusConnection& Bus() { return m_bus; }

    QDBusMessage Call(const QString& service, const QString& path, const QString& interfaceName,
                      const QString& method, const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interfaceName, method);
        message.setArguments(arguments);
        // A blocking call would never get its answer, since the player can only reply once this
        // thread returns to its event loop.
        QDBusPendingCall call = m_bus.asyncCall(message, kWaitMs);
        // WaitFor keeps the event loop running until the reply is in or its time is up.
        WaitFor([&call] { return call.isFinished(); });
        return call.reply();
    }
    QDBusMessage Player(const QString& method, const QVariantList& arguments = {}) {
        return Call(kService, kPath, kPlayer, method, arguments);
    }
    // An error reply gives an invalid QVariant, so a comparison with it fails instead of reading a
    // missing argument. Otherwise the first argument's QDBusVariant is unwrapped to the plain
    // value.
    QVariant Get(const QString& property, const QString& interfaceName = kPlayer,
                 const QString& service = kService) {
        const QDBusMessage reply =
            Call(service, kPath, kProperties, QStringLiteral("Get"), {interfaceName, property});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    // Properties.Set takes its value as a variant, hence the QDBusVariant wrapper; without it the
    // call would not match the method's signature.
    QDBusMessage Set(const QString& property, const QVariant& value) {
        return Call(kService, kPath, kProperties, QStringLiteral("Set"),
                    {kPlayer, property, QVariant::fromValue(QDBusVariant(value))});
    }
    // Asks the bus daemon itself; on an error reply the argument list is empty and the value reads
    // as false.
    bool NameHasOwner(const QString& name) {
        const QDBusMessage reply =
            Call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"), {name});
        return reply.arguments().value(0).toBool();
    }
    // qdbus_cast because an a{sv} map can arrive still packed in a QDBusArgument.
    QVariantMap Metadata() { return qdbus_cast<QVariantMap>(Get(QStringLiteral("Metadata"))); }
    QString Status() { return Get(QStringLiteral("PlaybackStatus")).toString(); }

private:
    QDBusConnection m_bus;
};

// Records the signals the player sends.
class TSignalRecorder : public QObject {
    Q_OBJECT
public:
    // One map per PropertiesChanged signal, in arrival order.
    QList<QVariantMap> Changes; // PropertiesChanged of the player interface
    // Positions carried by Seeked signals, in microseconds.
    QList<qlonglong> Seeks;

    // The first recorded change of `property`, with its value.
    std::optional<QVariant> Changed(const QString& property) const {
        // The first match wins, which is why the tests clear Changes before each step whose
        // announcement they check.
        for (const QVariantMap& change : Changes)
            if (change.contains(property))
                return change.value(property);
        return std::nullopt;
    }

public slots:
    void PropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                           const QStringList&) {
        // Changes to the root interface are ignored.
        if (interfaceName == kPlayer)
            Changes << changed;
    }
    void Seeked(qlonglong position) { Seeks << position; }
};

// Runs playerctl on this player while the event loop goes on; its output.
QString Playerctl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("playerctl"),
                  QStringList{QStringLiteral("--player=lorimel")} + arguments);
    // WaitFor rather than waitForFinished, so the player, which answers on this thread, can reply
    // to playerctl's calls meanwhile.
    WaitFor([&process] { return process.state() == QProcess::NotRunning; });
    // Still running after WaitFor's bound: killed so that no process is left behind; whatever it
    // printed so far is returned.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A 60-second clip with an ID3 tag.
bool WriteTaggedMp3(const QString& path, const char* title, const char* artist, const char* album) {
    // A 60-second sine clip; if it cannot be written, nothing is tagged.
    if (!WriteSineMp3(path, 60.0, 8))
        return false;
    Tmp3Tag tag;
    tag.SetTitle(title);
    tag.SetArtist(artist);
    tag.SetAlbum(album);
    // encodeName gives the path in the file system's encoding, so the non-ASCII name of the first
    // clip is saved under the right name.
    tag.SaveToFile(QFile::encodeName(path).toStdString());
    return true;
}

// Runs ffmpeg quietly; true when it made its file.
bool Ffmpeg(const QStringList& arguments) {
    // "-v error" keeps ffmpeg quiet and "-y" overwrites without asking, which a process with no
    // input could never answer.
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                      arguments);
    // Bounded at 60 seconds; a hung ffmpeg is killed and counts as a failure.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// What a folder holds: each file's name with its inode and modification
// time, so that a file written anew (a rename onto the name) shows.
QStringList FolderSnapshot(const QString& folder) {
    // A missing folder, or a file standing in its place, gives an empty list. Entries come sorted
    // by name, so two snapshots of an unchanged folder compare equal.
    QStringList entries;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        struct stat st {};
        // A file that cannot be stat'ed is left out.
        if (::stat(QFile::encodeName(dir.filePath(name)).constData(), &st) != 0)
            continue;
        entries << QStringLiteral("%1 %2 %3.%4")
                       .arg(name)
                       .arg(qulonglong(st.st_ino))
                       .arg(qlonglong(st.st_mtim.tv_sec))
                       .arg(qlonglong(st.st_mtim.tv_nsec));
    }
    return entries;
}

// NotReady when the engine has not been created yet, so this can be called before the window is
// shown.
TMPMode ModeOf(TFormLorimel& form) {
    return form.Controller.Engine() ? form.Controller.Engine()->GetMode() : TMPMode::NotReady;
}

} // namespace

// One bus client and one set of clips serve the whole run; each test gets a new home, dialog
// recorder and main window.
class TestMpris : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void registersUnderItsName();
    void metadataOfPlayingTrack();
    void metadataFromFileTags_data();
    void metadataFromFileTags();
    void playbackCommands_data();
    void playbackCommands();
    void nextAndPreviousMoveThroughPlaylist();
    void changesAreAnnounced();
    void playModesFromBus_data();
    void playModesFromBus();
    void volumeFromBus_data();
    void volumeFromBus();
    void seekingWithinTrack();
    void openUri();
    void raiseAndQuit();
    // Last: it changes the session bus address of the process.
    void startsWithoutSessionBus_data();
    void startsWithoutSessionBus();

private:
    // A main window whose playlist holds the three clips, shown (so that
    // the engine exists) and playing entry `index`.
    std::unique_ptr<TFormLorimel> StartPlaying(quint32 index = 0);
    // The same on a playlist of the given files.
    std::unique_ptr<TFormLorimel> StartPlaying(const QStringList& tracks, quint32 index);
    TFormLorimel* Form() const { return m_form.get(); }

    // Session bus address read once at the start; when empty, no client is made and init skips
    // every test that needs the bus.
    QString m_address;
    std::unique_ptr<TBusClient> m_client;
    // Holds the three tagged clips for the whole run; removed with the test object.
    QTemporaryDir m_media;
    QStringList m_tracks;
    std::unique_ptr<TTestHome> m_home;
    std::unique_ptr<TRecordingDialogsScope> m_dialogs;
    // Reset first in cleanup, so the window goes while the home and dialog recorder it might use
    // still exist.
    std::unique_ptr<TFormLorimel> m_form;
    // Not owning: the fake volume belongs to the window, so cleanup clears this along with it.
    TFakeVolume* m_volume = nullptr;
};

void TestMpris::initTestCase() {
    // Null audio and video outputs for mpv, so playing makes no sound and opens no video window.
    qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null");
    m_address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!m_address.isEmpty()) {
        // A connection that fails here fails the whole case rather than each test one by one.
        m_client = std::make_unique<TBusClient>(m_address);
        QVERIFY(m_client->Bus().isConnected());
    }
    QVERIFY(m_media.isValid());
    // A blank and a character outside ASCII in the name: the URL must be
    // encoded.
    m_tracks = {m_media.filePath(QStringLiteral("alpha track \u00e9.mp3")),
                m_media.filePath(QStringLiteral("beta.mp3")),
                m_media.filePath(QStringLiteral("gamma.mp3"))};
    QVERIFY(WriteTaggedMp3(m_tracks[0], "Alpha Title", "Alpha Artist", "Alpha Album"));
    QVERIFY(WriteTaggedMp3(m_tracks[1], "Beta Title", "Beta Artist", "Beta Album"));
    QVERIFY(WriteTaggedMp3(m_tracks[2], "Gamma Title", "Gamma Artist", "Gamma Album"));
}

void TestMpris::init() {
    // Only startsWithoutSessionBus runs without the client.
    const bool needsBus = QByteArray(QTest::currentTestFunction()) != "startsWithoutSessionBus";
    if (needsBus && !m_client)
        QSKIP("no session bus (run under dbus-run-session)");
    m_home = std::make_unique<TTestHome>();
    m_dialogs = std::make_unique<TRecordingDialogsScope>();
}

void TestMpris::cleanup() {
    // Order matters: the window before the dialog recorder and home.
    m_form.reset();
    m_volume = nullptr;
    m_dialogs.reset();
    m_home.reset();
}

std::unique_ptr<TFormLorimel> TestMpris::StartPlaying(quint32 index) {
    return StartPlaying(m_tracks, index);
}

std::unique_ptr<TFormLorimel> TestMpris::StartPlaying(const QStringList& tracks, quint32 index) {
    // Starts at 50; the window takes ownership, and m_volume keeps a plain pointer for checks.
    auto volume = std::make_unique<TFakeVolume>(50);
    m_volume = volume.get();
    auto form = std::make_unique<TFormLorimel>(QStringList{}, std::move(volume));
    // The playlist is set before the window shows, so its first start uses it.
    form->Controller.Playlist.Entries = tracks;
    form->Controller.Playlist.CurrentIndex = index;
    form->show();
    // If the engine is never created, the window comes back unplayed and the caller's checks fail.
    if (!WaitFor([&form] { return form->EngineCreated; }))
        return form;
    form->Controller.PlayClick();
    // The outcome is not checked here; callers compare the mode themselves.
    WaitFor([&form] { return ModeOf(*form) == TMPMode::Playing; });
    return form;
}

void TestMpris::registersUnderItsName() {
    m_form = StartPlaying();
    const TMprisService* controls = Form()->MediaControls;
    QVERIFY(controls);
    QCOMPARE(controls->BusName(), kService);
    QVERIFY(m_client->NameHasOwner(kService));
    QCOMPARE(m_client->Get(QStringLiteral("Identity"), kRoot).toString(),
             QStringLiteral("Lorimel"));
    QCOMPARE(m_client->Get(QStringLiteral("DesktopEntry"), kRoot).toString(),
             QStringLiteral("lorimel"));
    QCOMPARE(m_client->Get(QStringLiteral("CanQuit"), kRoot).toBool(), true);
    QCOMPARE(m_client->Get(QStringLiteral("CanRaise"), kRoot).toBool(), true);
    QCOMPARE(m_client->Get(QStringLiteral("HasTrackList"), kRoot).toBool(), false);
    QVERIFY(m_client->Get(QStringLiteral("SupportedUriSchemes"), kRoot)
                .toStringList()
                .contains(QStringLiteral("file")));
    const QStringList types =
        m_client->Get(QStringLiteral("SupportedMimeTypes"), kRoot).toStringList();
    for (const char* type : {"audio/mpeg", "audio/flac", "audio/x-opus+ogg", "audio/mp4",
                             "video/mp4", "video/x-matroska", "video/webm"})
        QVERIFY2(types.contains(QLatin1String(type)), type);
    QCOMPARE(m_client->Get(QStringLiteral("CanControl")).toBool(), true);
    QCOMPARE(m_client->Get(QStringLiteral("Rate")).toDouble(), 1.0);

    // A second player while the first holds the name answers under its own,
    // and gives it back when it goes.
    const QString second = kService + QStringLiteral(".instance") +
                           QString::number(QCoreApplication::applicationPid());
    {
        // A second window with a silent fake volume and no playlist, which takes the fallback name
        // while the first holds the usual one.
        TFormLorimel other({}, std::make_unique<TFakeVolume>(0));
        other.show();
        QVERIFY(WaitFor([&other] { return other.EngineCreated; }));
        const TMprisService* otherControls = other.MediaControls;
        QVERIFY(otherControls);
        QCOMPARE(otherControls->BusName(), second);
        QVERIFY(m_client->NameHasOwner(second));
        QCOMPARE(m_client->Get(QStringLiteral("Identity"), kRoot, second).toString(),
                 QStringLiteral("Lorimel"));
    }
    // The second window was destroyed when its block ended, and its name went with it while the
    // first stayed.
    QVERIFY(!m_client->NameHasOwner(second));
    QVERIFY(m_client->NameHasOwner(kService));
    m_form.reset();
    // Destroying the first window gives up the usual name too.
    QVERIFY(!m_client->NameHasOwner(kService));
}

void TestMpris::metadataOfPlayingTrack() {
    m_form = StartPlaying();
    QCOMPARE(ModeOf(*Form()), TMPMode::Playing);
    QCOMPARE(m_client->Status(), QStringLiteral("Playing"));

    const QVariantMap metadata = m_client->Metadata();
    // The id ends with the playlist index: 0 here, 1 after a move to the next entry.
    QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
             QStringLiteral("/org/lorimel/Track/0"));
    QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(),
             QStringLiteral("Alpha Title"));
    QCOMPARE(metadata.value(QStringLiteral("xesam:artist")).toStringList(),
             QStringList{QStringLiteral("Alpha Artist")});
    QCOMPARE(metadata.value(QStringLiteral("xesam:album")).toString(),
             QStringLiteral("Alpha Album"));
    // A 60-second clip, in microseconds.
    const qlonglong length = metadata.value(QStringLiteral("mpris:length")).toLongLong();
    // The bounds allow for the decoder's rounding of the 60-second clip, given in microseconds: 60
    // s is 60,000,000.
    QVERIFY2(length >= 59'000'000 && length <= 61'000'000, qPrintable(QString::number(length)));
    const QString url = metadata.value(QStringLiteral("xesam:url")).toString();
    QCOMPARE(url, QString::fromLatin1(QUrl::fromLocalFile(m_tracks[0]).toEncoded()));
    // Percent-encoded: each blank becomes %20 and the é its two UTF-8 bytes, %C3%A9.
    QVERIFY(url.contains(QStringLiteral("alpha%20track%20%C3%A9.mp3")));
    // Decodes back to the path exactly.
    QCOMPARE(QUrl(url).toLocalFile(), m_tracks[0]);
    QVERIFY(m_client->Get(QStringLiteral("CanSeek")).toBool());

    // The same through an outside client.
    QCOMPARE(Playerctl({QStringLiteral("metadata"), QStringLiteral("--format"),
                        QStringLiteral("{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}")}),
             QStringLiteral("Alpha Title|Alpha Artist|Alpha Album"));
    QCOMPARE(Playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
    // The media keys' play-pause, as a desktop sends it.
    Playerctl({QStringLiteral("play-pause")});
    // playerctl returns once its command is sent, and the status read right after already shows
    // the pause.
    QCOMPARE(Playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));
    QCOMPARE(ModeOf(*Form()), TMPMode::Paused);
    Playerctl({QStringLiteral("play-pause")});
    QCOMPARE(Playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
    QCOMPARE(ModeOf(*Form()), TMPMode::Playing);
}

void TestMpris::metadataFromFileTags_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("encode"); // ffmpeg's output options
    QTest::addColumn<bool>("cover");         // an embedded PNG picture
    QTest::addColumn<bool>("cacheUsable");   // false: the covers folder is a file
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("album");
    // Three "-metadata" pairs appended to the rows' encoder options.
    const QStringList tags{QStringLiteral("-metadata"), QStringLiteral("title=Tag Title"),
                           QStringLiteral("-metadata"), QStringLiteral("artist=Tag Artist"),
                           QStringLiteral("-metadata"), QStringLiteral("album=Tag Album")};
    // ffmpeg writes ID3v2 only: the older reader finds no ID3v1 tag.
    QTest::newRow("MP3, ID3v2 and a cover")
        << "tagged.mp3"
        << QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                       QStringLiteral("-id3v2_version"), QStringLiteral("3")} +
               tags
        << true << true << "Tag Title"
        << "Tag Artist"
        << "Tag Album";
    // The cover cannot be stored: the track plays on without one.
    QTest::newRow("MP3 with a cover, covers folder unusable")
        << "tagged.mp3" << QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")} + tags
        << true << false << "Tag Title"
        << "Tag Artist"
        << "Tag Album";
    // Vorbis comments instead of ID3, no picture.
    QTest::newRow("FLAC, Vorbis comments, no picture")
        << "tagged.flac" << QStringList{QStringLiteral("-c:a"), QStringLiteral("flac")} + tags
        << false << true << "Tag Title"
        << "Tag Artist"
        << "Tag Album";
    // "-map_metadata -1" drops the input's metadata and "+bitexact" keeps the muxer from adding
    // its own, so no tag at all is left. The title then falls back to the file name, and artist
    // and album are absent.
    QTest::newRow("WAV without tags")
        << "bare.wav" << QStringList{QStringLiteral("-map_metadata"), QStringLiteral("-1"),
                                     QStringLiteral("-fflags"),       QStringLiteral("+bitexact"),
                                     QStringLiteral("-c:a"),          QStringLiteral("pcm_s16le")}
        << false << true << "bare.wav"
        << ""
        << "";
}

void TestMpris::metadataFromFileTags() {
    QFETCH(QString, file);
    QFETCH(QStringList, encode);
    QFETCH(bool, cover);
    QFETCH(bool, cacheUsable);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, album);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString cache = work.filePath(QStringLiteral("cache"));
    // Saved together with whether it was set at all, since set-but-empty and unset are different
    // states to restore.
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    const bool hadCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    // Restores the variable however the test ends, a failed QVERIFY included.
    const auto restore = qScopeGuard([&] {
        if (hadCache)
            qputenv("XDG_CACHE_HOME", savedCache);
        else
            qunsetenv("XDG_CACHE_HOME");
    });
    const QString covers = cache + QStringLiteral("/lorimel/covers");
    // A plain file where the covers folder belongs, so it cannot be made and no cover can be
    // stored.
    if (!cacheUsable) {
        QVERIFY(QDir().mkpath(cache + QStringLiteral("/lorimel")));
        QFile blocker(covers);
        // Opening for writing creates the empty file; it is closed when blocker leaves this block.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    // A 4-second tone, and an 8x8 picture embedded as it is.
    const QString png = work.filePath(QStringLiteral("cover.png"));
    // A one-frame 8x8 red PNG.
    QVERIFY(Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("color=red:size=8x8"), QStringLiteral("-frames:v"),
                    QStringLiteral("1"), png}));
    QStringList command{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:duration=4")};
    // The picture is mapped as a second stream, copied byte for byte and marked as attached
    // picture, so the embedded bytes equal those of cover.png.
    if (cover)
        command << QStringLiteral("-i") << png << QStringLiteral("-map") << QStringLiteral("0:a")
                << QStringLiteral("-map") << QStringLiteral("1:v") << QStringLiteral("-c:v")
                << QStringLiteral("copy") << QStringLiteral("-disposition:v")
                << QStringLiteral("attached_pic");
    const QString path = work.filePath(file);
    // Input options, then the row's encoder options, then the output path.
    QVERIFY(Ffmpeg(command + encode + QStringList{path}));
    // Another file to play in between, so that the track is read again.
    const QString other = work.filePath(QStringLiteral("other.wav"));
    QVERIFY(Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=duration=4"), other}));

    // The tagged file, then the plain WAV to move to and back from.
    m_form = StartPlaying({path, other}, 0);
    QCOMPARE(ModeOf(*Form()), TMPMode::Playing);
    const QVariantMap metadata = m_client->Metadata();
    QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(), title);
    // A missing artist leaves the key out rather than sending an empty list.
    if (artist.isEmpty())
        QVERIFY(!metadata.contains(QStringLiteral("xesam:artist")));
    else
        QCOMPARE(metadata.value(QStringLiteral("xesam:artist")).toStringList(),
                 QStringList{artist});
    QCOMPARE(metadata.value(QStringLiteral("xesam:album")).toString(), album);
    // Likewise the album key is present only when there is an album.
    QCOMPARE(metadata.contains(QStringLiteral("xesam:album")), !album.isEmpty());
    const qlonglong length = metadata.value(QStringLiteral("mpris:length")).toLongLong();
    // A 4-second clip, 4,000,000 microseconds, allowing 0.1 seconds either way.
    QVERIFY2(length >= 3'900'000 && length <= 4'100'000, qPrintable(QString::number(length)));

    const QString artUrl = metadata.value(QStringLiteral("mpris:artUrl")).toString();
    QCOMPARE(metadata.contains(QStringLiteral("mpris:artUrl")), cover && cacheUsable);
    const QStringList stored = FolderSnapshot(covers);
    if (cover && cacheUsable) {
        QFile picture(png);
        QVERIFY(picture.open(QIODevice::ReadOnly));
        const QByteArray bytes = picture.readAll();
        // The cover is named by the SHA-1 of its bytes in hex, followed by ".png".
        const QString expected =
            covers + QLatin1Char('/') +
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()) +
            QStringLiteral(".png");
        QCOMPARE(QUrl(artUrl).toLocalFile(), expected);
        QFile written(expected);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), bytes);
        // One file: the cover, and nothing written beside it along the way.
        QCOMPARE(stored.size(), 1); // the cover alone, no temporary file left
    } else {
        // No cover, or the folder was blocked: nothing is stored.
        QVERIFY(stored.isEmpty());
    }

    // Another track, then this one again: its cover is read from the file
    // anew but not written again.
    Form()->Controller.NextClick();
    // Compared with the encoded URL, the same form the metadata uses.
    QVERIFY(WaitFor([this, &other] {
        return m_client->Metadata().value(QStringLiteral("xesam:url")).toString() ==
               QString::fromLatin1(QUrl::fromLocalFile(other).toEncoded());
    }));
    // The WAV has no picture, so the previous track's art URL must not linger.
    QVERIFY(!m_client->Metadata().contains(QStringLiteral("mpris:artUrl")));
    Form()->Controller.PrevClick();
    // Same title and the same art URL as the first time.
    QVERIFY(WaitFor([this, &artUrl, &title] {
        const QVariantMap again = m_client->Metadata();
        return again.value(QStringLiteral("xesam:title")).toString() == title &&
               again.value(QStringLiteral("mpris:artUrl")).toString() == artUrl;
    }));
    // Same inode and modification time: the cover file was not written again.
    QCOMPARE(FolderSnapshot(covers), stored);
}

void TestMpris::playbackCommands_data() {
    QTest::addColumn<QString>("before"); // Playing, Paused or Stopped
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("after");
    QTest::newRow("play-pause pauses") << "Playing"
                                       << "PlayPause"
                                       << "Paused";
    QTest::newRow("play-pause resumes") << "Paused"
                                        << "PlayPause"
                                        << "Playing";
    QTest::newRow("play-pause starts") << "Stopped"
                                       << "PlayPause"
                                       << "Playing";
    QTest::newRow("pause pauses") << "Playing"
                                  << "Pause"
                                  << "Paused";
    QTest::newRow("pause keeps a pause") << "Paused"
                                         << "Pause"
                                         << "Paused";
    QTest::newRow("pause when stopped") << "Stopped"
                                        << "Pause"
                                        << "Stopped";
    QTest::newRow("play resumes") << "Paused"
                                  << "Play"
                                  << "Playing";
    QTest::newRow("play keeps playing") << "Playing"
                                        << "Play"
                                        << "Playing";
    QTest::newRow("play starts") << "Stopped"
                                 << "Play"
                                 << "Playing";
    QTest::newRow("stop") << "Playing"
                          << "Stop"
                          << "Stopped";
    QTest::newRow("stop when paused") << "Paused"
                                      << "Stop"
                                      << "Stopped";
}

void TestMpris::playbackCommands() {
    QFETCH(QString, before);
    QFETCH(QString, method);
    QFETCH(QString, after);
    // Plays the middle entry, so a command that wrongly moved the position in the list would show
    // in either direction.
    m_form = StartPlaying(1);
    // The before state is set through the window's controls, not the bus.
    if (before == QLatin1String("Paused"))
        Form()->Controller.PauseClick();
    else if (before == QLatin1String("Stopped"))
        Form()->Controller.StopClick();
    // The bus must agree on the starting state before the command is sent.
    QCOMPARE(m_client->Status(), before);

    const QDBusMessage reply = m_client->Player(method);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // Read right after the reply; the command's effect must already show.
    QCOMPARE(m_client->Status(), after);
    // Any text other than Playing or Paused maps to Stopped.
    const TMPMode mode = after == QLatin1String("Playing")  ? TMPMode::Playing
                         : after == QLatin1String("Paused") ? TMPMode::Paused
                                                            : TMPMode::Stopped;
    QCOMPARE(ModeOf(*Form()), mode);
    // The pause button and the window's memory of it follow (a stop leaves
    // them for the next start to clear, as the Stop button does).
    if (mode != TMPMode::Stopped) {
        // The button's state and the controller's Paused flag must both match the new state.
        QCOMPARE(Form()->ButtonPause->Down(), mode == TMPMode::Paused);
        QCOMPARE(Form()->Controller.Paused, mode == TMPMode::Paused);
    }
    // No command here moves to another entry.
    QCOMPARE(Form()->Controller.Playlist.CurrentIndex, 1u);
    QCOMPARE(Form()->Controller.Engine()->GetFileName(), m_tracks[1]);
}

void TestMpris::nextAndPreviousMoveThroughPlaylist() {
    m_form = StartPlaying();
    // Repeat makes Next wrap past the last entry and Previous past the first.
    Form()->Controller.RepeatMode = true;
    QCOMPARE(m_client->Player(QStringLiteral("Next")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(Form()->Controller.Playlist.CurrentIndex, 1u);
    QCOMPARE(Form()->Controller.Engine()->GetFileName(), m_tracks[1]);
    QCOMPARE(ModeOf(*Form()), TMPMode::Playing);
    QVariantMap metadata = m_client->Metadata();
    QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(),
             QStringLiteral("Beta Title"));
    QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
             QStringLiteral("/org/lorimel/Track/1"));

    // From the outside client, and round the end of the playlist.
    Playerctl({QStringLiteral("next")});
    QCOMPARE(Form()->Controller.Playlist.CurrentIndex, 2u);
    Playerctl({QStringLiteral("next")});
    // Next on the last entry, with repeat on: back to 0.
    QCOMPARE(Form()->Controller.Playlist.CurrentIndex, 0u);
    QCOMPARE(Playerctl({QStringLiteral("metadata"), QStringLiteral("title")}),
             QStringLiteral("Alpha Title"));
    QCOMPARE(m_client->Player(QStringLiteral("Previous")).type(), QDBusMessage::ReplyMessage);
    // Previous on the first entry: round to the last.
    QCOMPARE(Form()->Controller.Playlist.CurrentIndex, 2u);
    QCOMPARE(Form()->Controller.Engine()->GetFileName(), m_tracks[2]);
}

void TestMpris::changesAreAnnounced() {
    m_form = StartPlaying();
    TSignalRecorder recorder;
    // An empty service matches the signal from any sender.
    QVERIFY(m_client->Bus().connect(QString(), kPath, kProperties,
                                    QStringLiteral("PropertiesChanged"), &recorder,
                                    SLOT(PropertiesChanged(QString, QVariantMap, QStringList))));

    // A track change, through the window's own button.
    QTest::mouseClick(Form()->ButtonNext, Qt::LeftButton);
    // The signal arrives through the bus, so the loop must run until it does.
    QVERIFY(
        WaitFor([&recorder] { return recorder.Changed(QStringLiteral("Metadata")).has_value(); }));
    // qdbus_cast unpacks the a{sv} carried in the variant.
    const QVariantMap metadata =
        qdbus_cast<QVariantMap>(*recorder.Changed(QStringLiteral("Metadata")));
    QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(),
             QStringLiteral("Beta Title"));
    QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
             QStringLiteral("/org/lorimel/Track/1"));

    // The pause toggle.
    recorder.Changes.clear();
    QTest::mouseClick(Form()->ButtonPause, Qt::LeftButton);
    QVERIFY(WaitFor(
        [&recorder] { return recorder.Changed(QStringLiteral("PlaybackStatus")).has_value(); }));
    QCOMPARE(recorder.Changed(QStringLiteral("PlaybackStatus"))->toString(),
             QStringLiteral("Paused"));
    // A pause changes the status alone; the track's metadata is not sent again.
    QVERIFY(!recorder.Changed(QStringLiteral("Metadata")));

    // Changes made elsewhere (the playlist window's mode buttons, the
    // volume bar) show at the next tick of the timer.
    recorder.Changes.clear();
    // Changed directly, not through any path that announces them, so they show only when the timer
    // next looks.
    Form()->Controller.RepeatMode = !Form()->Controller.RepeatMode;
    Form()->Controller.ShuffleMode = !Form()->Controller.ShuffleMode;
    Form()->Volume->setPosition(30);
    QVERIFY(WaitFor([&recorder] {
        return recorder.Changed(QStringLiteral("LoopStatus")).has_value() &&
               recorder.Changed(QStringLiteral("Shuffle")).has_value() &&
               recorder.Changed(QStringLiteral("Volume")).has_value();
    }));
    QCOMPARE(recorder.Changed(QStringLiteral("LoopStatus"))->toString(),
             MprisLoopStatusText(Form()->Controller.RepeatMode));
    QCOMPARE(recorder.Changed(QStringLiteral("Shuffle"))->toBool(), Form()->Controller.ShuffleMode);
    // Position 30 of 100 reads as 0.3.
    QCOMPARE(recorder.Changed(QStringLiteral("Volume"))->toDouble(), 0.3);

    // A stop.
    recorder.Changes.clear();
    QTest::mouseClick(Form()->ButtonStop, Qt::LeftButton);
    QVERIFY(WaitFor(
        [&recorder] { return recorder.Changed(QStringLiteral("PlaybackStatus")).has_value(); }));
    QCOMPARE(recorder.Changed(QStringLiteral("PlaybackStatus"))->toString(),
             QStringLiteral("Stopped"));

    // With nothing playing the timer rests: the volume menu, the playlist
    // window's mode buttons and an edit of the playlist announce at once.
    QVERIFY(WaitFor([this] { return !Form()->PlayerTimer->isActive(); }));
    // Cleared only once the timer rests, so any announcement after this did not come from a tick.
    recorder.Changes.clear();
    Form()->VolumeItems.last()->trigger();
    // Calls go through the playlist window's owner interface, the way the playlist window itself
    // makes them.
    IPlaylistWindowOwner& owner = *Form();
    owner.SetRepeatMode(!owner.RepeatMode());
    owner.SetShuffleMode(!owner.ShuffleMode());
    QVERIFY(WaitFor([&recorder] {
        return recorder.Changed(QStringLiteral("LoopStatus")).has_value() &&
               recorder.Changed(QStringLiteral("Shuffle")).has_value() &&
               recorder.Changed(QStringLiteral("Volume")).has_value();
    }));
    // Whatever level the last menu item chose, the bus sees the bar's position over 100.
    QCOMPARE(recorder.Changed(QStringLiteral("Volume"))->toDouble(),
             Form()->Volume->Position() / 100.0);
    recorder.Changes.clear();
    Form()->Controller.Playlist.Entries.clear();
    // Reported after the entries are gone, so CanPlay must turn false.
    owner.PlaylistEdited();
    QVERIFY(WaitFor(
        [&recorder] { return recorder.Changed(QStringLiteral("CanPlay")).has_value(); }));
    QVERIFY(!recorder.Changed(QStringLiteral("CanPlay"))->toBool());
    // Announcing the edit did not start the timer again.
    QVERIFY(!Form()->PlayerTimer->isActive());
}

void TestMpris::playModesFromBus_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("repeatBefore");
    QTest::addColumn<bool>("shuffleBefore");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("shuffle");
    QTest::addColumn<QVariant>("readBack");
    // Each row starts from modes unlike the expected result, so a Set that does nothing fails.
    QTest::newRow("loop none") << "LoopStatus" << QVariant(QStringLiteral("None")) << true << false
                               << false << false << QVariant(QStringLiteral("None"));
    QTest::newRow("loop playlist")
        << "LoopStatus" << QVariant(QStringLiteral("Playlist")) << false << false << true << false
        << QVariant(QStringLiteral("Playlist"));
    // Only whole playlists repeat: a track loop asks for the nearest.
    QTest::newRow("loop track") << "LoopStatus" << QVariant(QStringLiteral("Track")) << false
                                << false << true << false << QVariant(QStringLiteral("Playlist"));
    // An unknown value turns repeat off and leaves shuffle as it was.
    QTest::newRow("loop unknown") << "LoopStatus" << QVariant(QStringLiteral("Sometimes")) << false
                                  << true << false << true << QVariant(QStringLiteral("None"));
    QTest::newRow("shuffle on") << "Shuffle" << QVariant(true) << true << false << true << true
                                << QVariant(true);
    QTest::newRow("shuffle off") << "Shuffle" << QVariant(false) << false << true << false << false
                                 << QVariant(false);
}

void TestMpris::playModesFromBus() {
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QFETCH(bool, repeatBefore);
    QFETCH(bool, shuffleBefore);
    QFETCH(bool, repeat);
    QFETCH(bool, shuffle);
    QFETCH(QVariant, readBack);
    m_form = StartPlaying();
    Form()->Controller.RepeatMode = repeatBefore;
    Form()->Controller.ShuffleMode = shuffleBefore;
    // The open playlist window's mode buttons follow.
    Form()->ButtonPlaylistClick();
    // The playlist window must be open for its buttons to be checked.
    QVERIFY(Form()->FormPlaylist);

    // The reply is not checked; the state right after shows whether the Set took effect.
    m_client->Set(property, value);
    QCOMPARE(Form()->Controller.RepeatMode, repeat);
    QCOMPARE(Form()->Controller.ShuffleMode, shuffle);
    QCOMPARE(Form()->FormPlaylist->BtnRepeat->Down(), repeat);
    QCOMPARE(Form()->FormPlaylist->BtnShuffle->Down(), shuffle);
    // LoopStatus reads back as what the window actually does, not what was asked for.
    QCOMPARE(m_client->Get(property), readBack);
}

void TestMpris::volumeFromBus_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("percent");
    // Values are clamped to 0..1 and rounded to the nearest percent: 0.456 is 45.6 %, which
    // becomes 46.
    QTest::newRow("40%") << 0.4 << 40;
    QTest::newRow("silent") << 0.0 << 0;
    QTest::newRow("full") << 1.0 << 100;
    QTest::newRow("above full") << 1.7 << 100;
    QTest::newRow("below silent") << -0.5 << 0;
    QTest::newRow("rounded") << 0.456 << 46;
}

void TestMpris::volumeFromBus() {
    QFETCH(double, value);
    QFETCH(int, percent);
    m_form = StartPlaying();
    QCOMPARE(m_client->Set(QStringLiteral("Volume"), value).type(), QDBusMessage::ReplyMessage);
    // The fake volume, the bar and the bus value all agree: 46 reads back as 0.46.
    QCOMPARE(m_volume->Volume(), percent);
    QCOMPARE(Form()->Volume->Position(), percent);
    QCOMPARE(m_client->Get(QStringLiteral("Volume")).toDouble(), percent / 100.0);
}

void TestMpris::seekingWithinTrack() {
    m_form = StartPlaying();
    TSignalRecorder recorder;
    QVERIFY(m_client->Bus().connect(QString(), kPath, kPlayer, QStringLiteral("Seeked"), &recorder,
                                    SLOT(Seeked(qlonglong))));
    // Paused, the position stands still.
    Form()->Controller.PauseClick();
    QCOMPARE(ModeOf(*Form()), TMPMode::Paused);
    // Just started, well short of the 30 s the test seeks to.
    const qlonglong before = m_client->Get(QStringLiteral("Position")).toLongLong();
    QVERIFY(before < 30'000'000);

    // Another track's id, or a position outside the track: nothing moves.
    const QVariant current =
        QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/lorimel/Track/0")));
    const QVariant other =
        QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/lorimel/Track/1")));
    // The wrong track's id, then a negative position, then one past the clip's 60 seconds: each is
    // ignored.
    m_client->Player(QStringLiteral("SetPosition"), {other, qlonglong(30'000'000)});
    m_client->Player(QStringLiteral("SetPosition"), {current, qlonglong(-1)});
    m_client->Player(QStringLiteral("SetPosition"), {current, qlonglong(600'000'000)});
    QCOMPARE(ModeOf(*Form()), TMPMode::Paused);
    QCOMPARE(m_client->Get(QStringLiteral("Position")).toLongLong(), before);
    // Ignored requests send no Seeked signal either.
    QVERIFY(recorder.Seeks.isEmpty());

    // The current track's id: the position moves, and (as the position bar
    // does) the track plays on, the pause toggle with it.
    m_client->Player(QStringLiteral("SetPosition"), {current, qlonglong(30'000'000)});
    QVERIFY(WaitFor(
        [this] { return m_client->Get(QStringLiteral("Position")).toLongLong() >= 30'000'000; }));
    QCOMPARE(ModeOf(*Form()), TMPMode::Playing);
    QVERIFY(!Form()->Controller.Paused);
    QVERIFY(!Form()->ButtonPause->Down());
    QVERIFY(WaitFor([&recorder] { return !recorder.Seeks.isEmpty(); }));
    // Seeked carries the new position.
    QCOMPARE(recorder.Seeks.first(), qlonglong(30'000'000));

    // Relative moves: back past the start stops at the start; forward past
    // the end goes on to the next track.
    m_client->Player(QStringLiteral("Seek"), {qlonglong(-3'600'000'000LL)});
    // The second Seeked, for the move back.
    QVERIFY(WaitFor([&recorder] { return recorder.Seeks.size() == 2; }));
    // Moving back an hour from 30 s stops at 0.
    QCOMPARE(recorder.Seeks.last(), qlonglong(0));
    QVERIFY(WaitFor(
        [this] { return m_client->Get(QStringLiteral("Position")).toLongLong() < 30'000'000; }));
    // Twenty seconds on from about 0 s stays within the clip.
    m_client->Player(QStringLiteral("Seek"), {qlonglong(20'000'000)});
    QVERIFY(WaitFor(
        [this] { return m_client->Get(QStringLiteral("Position")).toLongLong() >= 20'000'000; }));
    QCOMPARE(Form()->Controller.Playlist.CurrentIndex, 0u);
    // The largest offset lands past the end of the 60-second clip.
    m_client->Player(QStringLiteral("Seek"), {qlonglong(std::numeric_limits<qlonglong>::max())});
    // Checked with no wait: the move to the next entry has happened before the reply.
    QCOMPARE(Form()->Controller.Playlist.CurrentIndex, 1u);
    QCOMPARE(Form()->Controller.Engine()->GetFileName(), m_tracks[1]);

    // Stopped, there is nothing to seek in.
    Form()->Controller.StopClick();
    // Stopped, the player reports that it cannot seek.
    QVERIFY(!m_client->Get(QStringLiteral("CanSeek")).toBool());
    // Counted so that any Seeked from the ignored seek would show.
    const qsizetype seeks = recorder.Seeks.size();
    m_client->Player(QStringLiteral("Seek"), {qlonglong(5'000'000)});
    QCOMPARE(ModeOf(*Form()), TMPMode::Stopped);
    // Stopped, the position reads 0.
    QCOMPARE(m_client->Get(QStringLiteral("Position")).toLongLong(), qlonglong(0));
    QCOMPARE(recorder.Seeks.size(), seeks);
}

void TestMpris::openUri() {
    m_form = StartPlaying();
    const QString uri = QString::fromLatin1(QUrl::fromLocalFile(m_tracks[2]).toEncoded());
    QCOMPARE(m_client->Player(QStringLiteral("OpenUri"), {uri}).type(), QDBusMessage::ReplyMessage);
    QVERIFY(WaitFor([this] { return ModeOf(*Form()) == TMPMode::Playing; }));
    // The playlist is replaced by the one opened file.
    QCOMPARE(Form()->Controller.Playlist.Entries, QStringList{m_tracks[2]});
    QCOMPARE(Form()->Controller.Engine()->GetFileName(), m_tracks[2]);

    // Only local files: anything else is refused and changes nothing.
    const QDBusMessage refused = m_client->Player(
        QStringLiteral("OpenUri"), {QStringLiteral("http://127.0.0.1:9/remote.mp3")});
    // A URL that is not a file URL gets an error reply.
    QCOMPARE(refused.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
    // The refusal left the playlist as it was.
    QCOMPARE(Form()->Controller.Playlist.Entries, QStringList{m_tracks[2]});
}

void TestMpris::raiseAndQuit() {
    m_form = StartPlaying();
    Form()->ButtonMinimizeClick();
    // Either outcome counts as minimized.
    QVERIFY(WaitFor([this] { return !Form()->isVisible() || Form()->isMinimized(); }));
    QCOMPARE(m_client->Call(kService, kPath, kRoot, QStringLiteral("Raise")).type(),
             QDBusMessage::ReplyMessage);
    QVERIFY(WaitFor([this] { return Form()->isVisible() && !Form()->isMinimized(); }));

    // Set up before Quit, so the close is not missed.
    QSignalSpy closed(Form(), &TFormLorimel::closed);
    QCOMPARE(m_client->Call(kService, kPath, kRoot, QStringLiteral("Quit")).type(),
             QDBusMessage::ReplyMessage);
    QVERIFY(WaitFor([&closed] { return closed.count() == 1; }));
    QVERIFY(!Form()->isVisible());
    // Quitting also stops playback.
    QCOMPARE(ModeOf(*Form()), TMPMode::Stopped);
}

void TestMpris::startsWithoutSessionBus_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("no address") << QByteArray();
    // An address that can never be reached.
    QTest::newRow("unreachable") << QByteArray("unix:path=/nonexistent/lorimel-test-bus");
}

void TestMpris::startsWithoutSessionBus() {
    QFETCH(QByteArray, address);
    // An empty saved value is restored as unset.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // The window is made while the address is altered, and the address is put back straight after.
    m_form = StartPlaying();
    if (saved.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);

    // No media controls at all, and yet the window plays and its buttons work.
    QVERIFY(!Form()->MediaControls);
    QVERIFY(Form()->EngineCreated);
    QCOMPARE(ModeOf(*Form()), TMPMode::Playing);
    QTest::mouseClick(Form()->ButtonNext, Qt::LeftButton);
    QCOMPARE(Form()->Controller.Playlist.CurrentIndex, 1u);
    QTest::mouseClick(Form()->ButtonPause, Qt::LeftButton);
    QCOMPARE(ModeOf(*Form()), TMPMode::Paused);
    // Quietly: no message box.
    QVERIFY((*m_dialogs)->Calls().isEmpty());
    // There is no client when the run has no bus; when there is one, the usual name must stay
    // unowned.
    if (m_client)
        QVERIFY(!m_client->NameHasOwner(kService));
}

QTEST_MAIN(TestMpris)
#include "test_mpris.moc"
