/*
 * Plays a playlist through one replaceable engine and reports to an IPlayerView. PlayFromCurrent
 * tries the current entry and, after each failure, the next one, for at most as many attempts as
 * there are entries; TryCurrentTrack opens a track, shows its figures and starts it.
 * PlayerTimerTimer keeps time and bars current and, with a gapless engine, LineUpNext queues the
 * following entry, which MediaAdvanced adopts when the engine moves on by itself. m_playingPath,
 * m_queuedIndex, Playlist.CurrentIndex and Failures tie these steps together. The free functions
 * give display names and columns from tags, cached by file stamp and read on a few threads for
 * long lists.
 */
#include "app/playercontroller.h"

#include "app/displaynames.h"

#include "app/tagreader.h"
#include "media/mp3tag.h"
#include "media/oggvorbis.h"
#include "media/wmafile.h"
#include "playback/gaplessengine.h"
#include "support/supportlanguage.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// Gives the path in the file system's encoding, as the byte string the tag readers take.
std::string NativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Taken from the file name alone, so a dot in a folder name is not read as an extension.
// "/Music/Live.2/Song.Mp3" gives ".MP3", and "/Music/Live.2/README" gives an empty text.
QString UpperExtensionOf(const QString& path) {
    const QString upper = QFileInfo(path).fileName().toUpper();
    const qsizetype dot = upper.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : upper.mid(dot);
}

// The title the ID3v1 tag, Ogg comments or WMA header give, or empty.
QString TagTitleOf(const QString& path) {
    // Only ".MP3", ".OGG" and ".WMA" files are read; any other extension gives an empty title.
    const QString extension = UpperExtensionOf(path);
    try {
        if (extension == QLatin1String(".MP3")) {
            Tmp3Tag tag;
            tag.LoadFromFile(NativePath(path));
            return QString::fromStdString(tag.Title());
        }
        if (extension == QLatin1String(".OGG")) {
            TOggVorbis ogg;
            ogg.ReadFile(NativePath(path));
            return QString::fromStdString(ogg.Title);
        }
        if (extension == QLatin1String(".WMA")) {
            TWMAfile wma;
            wma.ReadFile(NativePath(path));
            return QString::fromStdString(wma.Title);
        }
    } catch (const std::exception&) {
        // An unreadable tag gives no title: the file name stands instead.
    }
    return {};
}

// The volume submenu's items and the lowest bar position each stands for.
struct TVolumeItem {
    const char* caption;
    int lowest;
};
// Ordered from the highest item down. VolumeItemCaptionFor takes the first item whose lowest the
// position reaches: 75 gives "80%", 91 gives "100%", and 10 gives "0%".
constexpr std::array<TVolumeItem, 6> kVolumeItems = {{
    {"100%", 91},
    {"80%", 71},
    {"60%", 51},
    {"40%", 31},
    {"20%", 11},
    {"0%", 0},
}};

} // namespace

// Worked: 3723004 ms is 1 hour, 2 minutes and 3 seconds, which gives "1.02.03". A negative length
// gives "0.00.00".
QString FormatDuration(std::int64_t ms) {
    if (ms < 0)
        ms = 0;
    const std::int64_t seconds = (ms / 1000) % 60;
    const std::int64_t minutes = (ms / 60000) % 60;
    // Hours are not wrapped: a recording of three days still shows its length.
    const std::int64_t hours = ms / 3600000;
    return QStringLiteral("%1.%2.%3")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

namespace {

// What the name and the columns of an entry come from, read in one open.
struct TReadName {
    // Name is what the list shows; Details is filled only when ReadName is asked for details.
    QString Name;
    TNameDetails Details;
};

// The title is looked for in the file's own tags, then in the ID3v1 title (MP3) or in TagTitleOf
// (other types). The file name stands in when all of them are empty or blank. Artist and album
// fall back to their ID3v1 fields the same way. A length is asked of the reader only when details
// are wanted.
TReadName ReadName(const QString& path, const QString& fileName, bool details) {
    // The file's own tags, else the older readers'. An MP3 file is opened
    // once for both: its ID3v1 block comes with the rest.
    TFileTagsRequest request;
    request.Length = details;
    request.Picture = false;
    request.Id3v1Title = UpperExtensionOf(path) == QLatin1String(".MP3");
    const TFileTags tags = ReadTagsOf(NativePath(path), request);
    QString title = QString::fromStdString(tags.Title).trimmed();
    if (title.isEmpty())
        title = request.Id3v1Title ? QString::fromStdString(tags.Id3v1Title).trimmed()
                                   : TagTitleOf(path).trimmed();
    TReadName read;
    read.Name = title.isEmpty() ? fileName : title;
    if (details) {
        auto field = [](const std::string& own, const std::string& id3v1) {
            const QString text = QString::fromStdString(own).trimmed();
            return text.isEmpty() ? QString::fromStdString(id3v1).trimmed() : text;
        };
        read.Details.Artist = field(tags.Artist, tags.Id3v1Artist);
        read.Details.Album = field(tags.Album, tags.Id3v1Album);
        read.Details.LengthMs = tags.LengthMs;
    }
    return read;
}

// Returns everything after the last '/', or the whole path when there is none: "/music/a.mp3"
// gives "a.mp3".
QString FileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// f(path) for every path, in order. The work is shared by a few threads
// when there is enough of it; the caller waits. Once `stop` is asked for,
// the paths not yet begun are left at T().
template <typename T, typename F>
QList<T> ForEachPath(const QStringList& paths, bool threads, F f, std::stop_token stop = {}) {
    // Worked: with threads on and 200 paths, wanted is 3, and on an eight-core machine the cap of
    // 4 leaves 3 workers. With 100 paths, wanted is 1, so the work runs on the calling thread, as
    // it does whenever threads is false.
    const qsizetype count = paths.size();
    // Below this many files a thread costs more than it saves.
    constexpr qsizetype kFilesPerWorker = 64;
    const qsizetype wanted = threads ? count / kFilesPerWorker : 0;
    const qsizetype workers =
        std::min<qsizetype>(wanted, std::clamp(qsizetype(std::thread::hardware_concurrency()),
                                               qsizetype(1), qsizetype(4)));
    // Sized up front, so each index is written by one worker only and results keep the paths'
    // order however the workers finish.
    std::vector<T> results(static_cast<std::size_t>(count));
    // Each worker takes the next small run of entries until none is left.
    constexpr qsizetype kRun = 16;
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        // Each fetch_add claims the next 16 indices; a claim that starts at or past count ends
        // that worker.
        for (qsizetype first; (first = next.fetch_add(kRun)) < count;) {
            const qsizetype end = std::min(first + kRun, count);
            for (qsizetype i = first; i < end; ++i) {
                // The stop is checked before each path, so a path already begun is finished.
                if (stop.stop_requested())
                    return;
                results[std::size_t(i)] = f(paths.at(i));
            }
        }
    };
    if (workers < 2) {
        work();
    } else {
        // The jthreads are joined when pool leaves this block, so every result is in place before
        // the results are moved out.
        std::vector<std::jthread> pool;
        pool.reserve(std::size_t(workers));
        for (qsizetype w = 0; w < workers; ++w)
            pool.emplace_back(work);
    }
    QList<T> out;
    out.reserve(count);
    for (T& result : results)
        out << std::move(result);
    return out;
}

} // namespace

// With file names shown nothing is read. A path with no stamp gives its file name, and a name
// cached for the same path and stamp is reused without a read.
QString DisplayNameOf(const QString& path, bool showFileNames) {
    const QString fileName = FileNameOf(path);
    if (showFileNames)
        return fileName;
    // Only regular files are read; the stamp is taken before the read, so a
    // change during it makes the next look-up read the file again.
    const std::optional<TFileStamp> stamp = FileStampOf(path);
    if (!stamp)
        return fileName;
    TDisplayNameCache& cache = DisplayNameCache();
    if (std::optional<QString> known = cache.Find(path, *stamp))
        return *known;
    const QString name = ReadName(path, fileName, false).Name;
    cache.Store(path, *stamp, name);
    return name;
}

QStringList DisplayNamesOf(const QStringList& paths, bool showFileNames) {
    // Threads are used only when names are actually read; with file names shown, each call only
    // cuts the path.
    return ForEachPath<QString>(paths, !showFileNames, [showFileNames](const QString& path) {
        return DisplayNameOf(path, showFileNames);
    });
}

// The title starts as the file name and stays so when the path has no stamp or file names are
// shown. When there is a stamp, artist, album and length are filled either way. A cached entry is
// reused only if it carries details; a name stored by DisplayNameOf alone leads to a full read,
// whose details are then stored too.
TEntryColumns EntryColumnsOf(const QString& path, bool showFileNames) {
    const QString fileName = FileNameOf(path);
    TEntryColumns columns;
    columns.Title = fileName;
    const std::optional<TFileStamp> stamp = FileStampOf(path);
    if (!stamp)
        return columns;
    TDisplayNameCache& cache = DisplayNameCache();
    TReadName read;
    if (std::optional<TRememberedName> known = cache.FindEntry(path, *stamp);
        known && known->Details) {
        read.Name = known->Name;
        read.Details = *known->Details;
    } else {
        read = ReadName(path, fileName, true);
        cache.StoreDetails(path, *stamp, read.Name, read.Details);
    }
    if (!showFileNames)
        columns.Title = read.Name;
    columns.Artist = read.Details.Artist;
    columns.Album = read.Details.Album;
    columns.LengthMs = read.Details.LengthMs;
    return columns;
}

// Threads are allowed here, so ForEachPath splits the work whenever the list is long enough.
QList<TEntryColumns> EntryColumnsOf(const QStringList& paths, bool showFileNames,
                                    std::stop_token stop) {
    QList<TEntryColumns> columns = ForEachPath<TEntryColumns>(
        paths, true,
        [showFileNames](const QString& path) { return EntryColumnsOf(path, showFileNames); },
        stop);
    // What was not read shows its file name, as a missing file does.
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns.at(i).Title.isEmpty())
            columns[i].Title = FileNameOf(paths.at(i));
    return columns;
}

// Artist and title are used only when both hold more than blanks, as in "Artist - Title
// (0.03.15)"; otherwise the text is "Display name (0.03.15)".
QString TrayHintText(const QString& artist, const QString& title, const QString& displayName,
                     const QString& duration) {
    const QString length = QStringLiteral(" (") + duration + u')';
    if (!artist.trimmed().isEmpty() && !title.trimmed().isEmpty())
        return artist + QStringLiteral(" - ") + title + length;
    return displayName + length;
}

// Unlike TrayHintText, artist and title are used as given, even when they are empty.
QString BalloonText(const QString& artist, const QString& title, const QString& duration) {
    return artist + QStringLiteral(" - ") + title + QStringLiteral(" (") + duration + u')';
}

// A position below every item's lowest, such as a negative one, gives the last item, "0%".
QString VolumeItemCaptionFor(int barPosition) {
    for (const TVolumeItem& item : kVolumeItems)
        if (barPosition >= item.lowest)
            return QLatin1String(item.caption);
    return QLatin1String(kVolumeItems.back().caption);
}

// Any whole number from 0 to 100 followed by "%" is accepted, not only the menu's: "55%" gives 55,
// while "120%" and "loud" give -1.
int VolumeOfItemCaption(const QString& caption) {
    if (!caption.endsWith(u'%'))
        return -1;
    bool ok = false;
    const int value = caption.chopped(1).toInt(&ok);
    return ok && value >= 0 && value <= 100 ? value : -1;
}

// In the table's order, highest first.
QStringList VolumeItemCaptions() {
    QStringList captions;
    for (const TVolumeItem& item : kVolumeItems)
        captions << QLatin1String(item.caption);
    return captions;
}

TPlayerController::TPlayerController(IPlayerView& view) : m_view(view) {}

TPlayerController::~TPlayerController() {
    // The engine goes first, and with it any end-of-media call still queued.
    m_engine.reset();
}

void TPlayerController::SetEngine(std::unique_ptr<TBasePlayer> engine) {
    if (m_engine) {
        try {
            // The old engine is stopped before it is released; if its stop throws, the new engine
            // is still taken.
            m_engine->Stop();
        } catch (...) {
        }
    }
    // Released here: an engine that is not used any more must not keep its
    // device (or a player library) for the rest of the run.
    m_engine = std::move(engine);
    // The queued index referred to the old engine's queue.
    m_queuedIndex.reset();
    // Only an engine that can advance by itself gets the handler, with this controller as the
    // context that AdvanceTrampoline casts back.
    if (auto* gapless = dynamic_cast<IGaplessEngine*>(m_engine.get()))
        gapless->SetAdvanceHandler({&AdvanceTrampoline, this});
}

// The pair carries this controller as context; NotifyTrampoline casts it back and calls
// MediaPlayerNotify.
TPlayerNotify TPlayerController::NotifyHandler() {
    return {&NotifyTrampoline, this};
}

void TPlayerController::NotifyTrampoline(void* context) {
    static_cast<TPlayerController*>(context)->MediaPlayerNotify();
}

void TPlayerController::AdvanceTrampoline(void* context) {
    static_cast<TPlayerController*>(context)->MediaAdvanced();
}

// No engine, or a mode that cannot be read, counts as NotReady, so EngineActive, EngineAtRest and
// EnginePlaying do not pass the engine's exceptions on.
TMPMode TPlayerController::EngineMode() const {
    if (!m_engine)
        return TMPMode::NotReady;
    try {
        return m_engine->GetMode();
    } catch (...) {
        return TMPMode::NotReady;
    }
}

bool TPlayerController::EngineActive() const {
    return IsActiveMode(EngineMode());
}

bool TPlayerController::EngineAtRest() const {
    const TMPMode mode = EngineMode();
    return mode == TMPMode::Stopped || mode == TMPMode::NotReady;
}

bool TPlayerController::EnginePlaying() const {
    return EngineMode() == TMPMode::Playing;
}

// Worked: with entries 0 and 1 unplayable and 2 playable, starting from index 0 the loop fails
// twice, moves on twice and plays 2. The loop also ends on NothingToTry or once StopRequested is
// set.
void TPlayerController::PlayFromCurrent() {
    if (!m_engine)
        return;
    // Cleared first, so only a stop asked for during this loop ends it.
    StopRequested = false;
    const qsizetype attempts = Playlist.Entries.size();
    {
        // THold sets m_holdEntryStates for the loop and clears it on every way out, exceptions
        // included. The attempts' own NotifyEntryStates calls therefore stay silent, and the
        // single call after the block reports the outcome once.
        struct THold {
            bool& held;
            ~THold() { held = false; }
        } hold{m_holdEntryStates = true};
        for (qsizetype attempt = 0; attempt < attempts && !StopRequested; ++attempt) {
            const TAttempt result = PlayCurrentTrack();
            if (result != TAttempt::Failed)
                break;
            ::SelectNextTrack(Playlist, ShuffleMode, Random);
        }
    }
    NotifyEntryStates();
    if (StateChanged)
        StateChanged();
}

// An empty result means the path may go to the engine. stat follows symbolic links, so a link to a
// regular file is accepted and a link to a folder is refused as a folder.
QString RefusedEntryReason(const QString& path) {
    struct stat status {};
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || ::stat(native.constData(), &status) != 0)
        return {}; // missing: the engine says so
    if (S_ISREG(status.st_mode))
        return {};
    if (S_ISDIR(status.st_mode))
        return Translate(QStringLiteral("MSG_ENTRYISFOLDER"),
                         QStringLiteral("È una cartella, non un file"));
    return Translate(
        QStringLiteral("MSG_ENTRYNOTREGULAR"),
        QStringLiteral("Non è un file normale (una pipe, un dispositivo o un socket)"));
}

// An index outside the list, including any index in an empty list, gives NothingToTry, which ends
// PlayFromCurrent's loop. A played track clears its earlier failure and lines up its follower. A
// failed one is marked with its reason, or with a general one when none was found.
TPlayerController::TAttempt TPlayerController::PlayCurrentTrack() {
    if (!m_engine || Playlist.CurrentIndex >= quint32(Playlist.Entries.size()))
        return TAttempt::NothingToTry;
    const QString path = Playlist.Entries.at(qsizetype(Playlist.CurrentIndex));
    // A pending seek burst belongs to the track before.
    m_seekTarget.reset();
    m_queuedIndex.reset(); // an Open forgets what the engine had lined up
    QString reason;
    const TAttempt result = TryCurrentTrack(path, reason);
    if (result == TAttempt::Played) {
        Failures.Forget(path);
        m_playingPath = path;
        LineUpNext();
    } else {
        if (reason.isEmpty())
            reason = Translate(QStringLiteral("MSG_ENTRYFAILED"),
                               QStringLiteral("Il file non può essere riprodotto"));
        Failures.Mark(path, reason);
    }
    NotifyEntryStates();
    return result;
}

void TPlayerController::NotifyEntryStates() {
    if (EntryStatesChanged && !m_holdEntryStates)
        EntryStatesChanged();
}

// Worked: if the list is edited so that another path now sits at CurrentIndex, the result is -1
// even while the engine plays. It is also -1 while an attempt has m_playingPath cleared.
int TPlayerController::PlayingEntry() const {
    const quint32 i = Playlist.CurrentIndex;
    if (m_playingPath.isEmpty() || i >= quint32(Playlist.Entries.size()) ||
        Playlist.Entries.at(qsizetype(i)) != m_playingPath || !EngineActive())
        return -1;
    return int(i);
}

TPlayerController::TAttempt TPlayerController::TryCurrentTrack(const QString& path,
                                                               QString& reason) {
    // Cleared before anything else, so PlayingEntry gives -1 during the attempt and after any
    // failure; only a Played result sets it again.
    m_playingPath.clear();
    try {
        ShowCurrentTitle();
        // The playing track is stopped before the next one is checked or opened.
        if (EngineActive())
            m_engine->Stop();
        // A pipe or a device is never handed to the engine: its open could
        // wait for a writer that never comes.
        reason = RefusedEntryReason(path);
        // opened stays empty for a refused path, so the refusal's reason survives the checks
        // below.
        std::optional<TMMFileInfo> opened;
        if (reason.isEmpty())
            opened = m_engine->Open(path);
        if (!opened || !opened->Opened) {
            // Reasons are taken in this order: the refusal, then a missing file, then the engine's
            // own message. An existing file that brings no message from the engine leaves the
            // reason empty, and PlayCurrentTrack then uses its general one.
            if (reason.isEmpty() && !QFileInfo::exists(path))
                reason = Translate(QStringLiteral("MSG_ENTRYMISSING"),
                                   QStringLiteral("File non trovato"));
            else if (reason.isEmpty() && opened)
                reason = opened->ErrorMessage;
            // The figures of the track before do not belong to this one.
            TTrackInfo none;
            none.ExtensionText = QStringLiteral("( no file )");
            m_view.ShowTrackInfo(none);
            m_view.SetDurationText(QLatin1String(NoTimeText));
            return TAttempt::Failed;
        }
        // The window follows what was opened: it is shown for a picture and closed for audio
        // alone.
        if (opened->AudioOnly)
            m_view.CloseVideoWindow(HideOnVideo);
        else
            m_view.ShowVideoWindow(HideOnVideo);

        const TTrackInfo info = ReadTrackInfo(path);
        m_view.ShowTrackInfo(info);
        // A track whose figures cannot be read fails after they are shown and before it plays.
        if (info.Failed()) {
            reason = info.Error;
            return TAttempt::Failed;
        }
        // The length from the tags comes first; the engine's length is the fallback.
        const std::int64_t length = info.DurationMs ? *info.DurationMs : m_engine->GetLength();
        m_view.SetDurationText(FormatDuration(length));

        m_engine->Play();
        Paused = false;
        m_view.ShowPaused(false);
        m_view.SetPositionBars(0);
        // The tray hint is built from the artist and title that ShowTrackInfo has just put on the
        // view.
        m_view.SetTrayHint(TrayHintText(m_view.TagArtistText(), m_view.TagTitleText(),
                                        DisplayNameOfEntry(path), m_view.DurationText()));
        return TAttempt::Played;
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
        return TAttempt::Failed;
    } catch (...) {
        return TAttempt::Failed;
    }
}

// Sets StopRequested even without an engine, so a running PlayFromCurrent loop tries no further
// entry.
void TPlayerController::StopPlayback() {
    StopRequested = true;
    if (!m_engine)
        return;
    StopEngine();
    NotifyEntryStates();
}

// Leaves StopRequested untouched, so a PlayFromCurrent loop in progress still goes on to the next
// entry when the current attempt fails.
void TPlayerController::StopEngine() {
    if (!m_engine)
        return;
    try {
        m_engine->Stop();
    } catch (...) {
    }
    if (StateChanged)
        StateChanged();
}

void TPlayerController::ShowCurrentTitle() {
    if (Playlist.CurrentIndex >= quint32(Playlist.Entries.size()))
        return;
    m_view.ShowTitle(DisplayNameOfEntry(Playlist.Entries.at(qsizetype(Playlist.CurrentIndex))));
}

// The shuffle mode and the random source choose the entry; playing then starts from it, with the
// usual fall-through on failure.
void TPlayerController::NextClick() {
    ::SelectNextTrack(Playlist, ShuffleMode, Random);
    PlayFromCurrent();
}

void TPlayerController::PrevClick() {
    ::SelectPreviousTrack(Playlist, ShuffleMode, Random);
    PlayFromCurrent();
}

// The toggle follows Paused, not the engine's mode. If the engine's call throws, Paused stays as
// it was and the view shows it unchanged.
void TPlayerController::PauseClick() {
    if (m_engine) {
        try {
            if (Paused)
                m_engine->Resume();
            else
                m_engine->Pause();
            Paused = !Paused;
        } catch (...) {
            // Nothing to pause or resume: the toggle keeps its state.
        }
    }
    m_view.ShowPaused(Paused);
    if (StateChanged)
        StateChanged();
}

// value is a percentage of the length: 25 on a 200000 ms track seeks to 50000 ms. A seek from the
// bar also ends any seek burst.
void TPlayerController::PosizioneScroll(int value) {
    // A click that leaves the bar where the timer put it is no seek.
    if (!EngineActive() || value == LastTimerPosition)
        return;
    m_seekTarget.reset();
    try {
        const double target = double(m_engine->GetLength()) * value * 0.01;
        m_engine->SetPosition(static_cast<std::int32_t>(target));
        FollowResumedTrack();
    } catch (...) {
    }
}

void TPlayerController::FollowResumedTrack() {
    // Moving resumes a paused track (the default engine does); the pause
    // toggle says so, or its next press would only resume what plays.
    if (Paused && EnginePlaying()) {
        Paused = false;
        m_view.ShowPaused(false);
    }
}

// Presses within SeekBurstMs of the last seek start from its target instead of the engine's
// position. From 10000 ms, two quick +5000 presses give 15000 and then 20000. The target never
// goes below 0.
void TPlayerController::SeekBy(std::int32_t deltaMs) {
    if (!EngineActive())
        return;
    try {
        const std::int32_t length = m_engine->GetLength();
        if (length <= 0)
            return;
        const bool burst =
            m_seekTarget && m_seekClock.isValid() && m_seekClock.elapsed() < SeekBurstMs;
        const std::int64_t from = burst ? *m_seekTarget : m_engine->GetPosition();
        // The last millisecond at most: the very end would start the track
        // over instead of ending it.
        const auto target =
            std::int32_t(std::clamp<std::int64_t>(from + deltaMs, 0, std::int64_t(length) - 1));
        m_engine->SetPosition(target);
        m_seekTarget = target;
        m_seekClock.start();
        FollowResumedTrack();
        m_view.SetTimeText(FormatDuration(target));
        // The bars get the target as a percentage, and LastTimerPosition takes the bar's value, so
        // PosizioneScroll treats a scroll with that value as no seek.
        m_view.SetPositionBars(int(std::int64_t(target) * 100 / length));
        LastTimerPosition = m_view.PositionBar();
    } catch (...) {
        // A failed seek ends the burst, so the next press starts from the engine's position.
        m_seekTarget.reset();
    }
}

// The free PlaylistPopupSelect decides, from the list's size, the current index and the chosen
// item k, whether to do nothing, pause or play another entry.
void TPlayerController::PlaylistPopupSelect(quint32 k) {
    const TPopupChoice choice =
        ::PlaylistPopupSelect(quint32(Playlist.Entries.size()), Playlist.CurrentIndex, k);
    switch (choice.Action) {
    case TPopupAction::Nothing:
        return;
    case TPopupAction::Pause:
        PauseClick();
        return;
    case TPopupAction::Select:
        Playlist.CurrentIndex = choice.Index;
        PlayFromCurrent();
        return;
    }
}

// Worked: at 90000 ms of a 180000 ms track, the time reads "0.01.30" and the bars show 50. The
// product is taken in 64 bits because position times 100 can pass the 32-bit range. A zero length,
// an idle engine or a throw shows NoTimeText and a bar at 0.
void TPlayerController::PlayerTimerTimer() {
    bool shown = false;
    try {
        if (m_engine && IsActiveMode(m_engine->GetMode())) {
            const std::int32_t length = m_engine->GetLength();
            if (length != 0) {
                const std::int32_t position = m_engine->GetPosition();
                m_view.SetTimeText(FormatDuration(position));
                m_view.SetPositionBars(int(std::int64_t(position) * 100 / length));
                shown = true;
            }
        }
    } catch (...) {
        shown = false;
    }
    if (!shown) {
        m_view.SetTimeText(QLatin1String(NoTimeText));
        m_view.SetPositionBars(0);
    }
    // Each tick records the bar's value for PosizioneScroll and lines up or drops the follower, so
    // list edits and mode changes reach the engine's queue by the next tick.
    LastTimerPosition = m_view.PositionBar();
    LineUpNext();
    NotifyEntryStates();
}

// Acts only when the position equals the length, that is, at the track's end; any other
// notification, or one whose figures cannot be read, is ignored. The repeat mode decides whether
// playback goes on.
void TPlayerController::MediaPlayerNotify() {
    if (!m_engine)
        return;
    try {
        if (m_engine->GetPosition() != m_engine->GetLength())
            return;
    } catch (...) {
        return;
    }
    if (!ShouldContinueAfterEnd(quint32(Playlist.Entries.size()), Playlist.CurrentIndex,
                                RepeatMode))
        return;
    ::SelectNextTrack(Playlist, ShuffleMode, Random);
    PlayFromCurrent();
}

// Nothing is lined up in shuffle mode, when nothing plays, when the repeat mode ends the list
// here, or when the next path is missing or refused by RefusedEntryReason.
std::optional<quint32> TPlayerController::FollowingEntry() const {
    const int playing = PlayingEntry();
    const auto count = quint32(Playlist.Entries.size());
    if (playing < 0 || ShuffleMode || !ShouldContinueAfterEnd(count, quint32(playing), RepeatMode))
        return std::nullopt;
    // The step without shuffle from the playing entry.
    const quint32 next = ::SelectNextTrack(count, quint32(playing), false, Random);
    const QString& path = Playlist.Entries.at(qsizetype(next));
    if (!QFileInfo::exists(path) || !RefusedEntryReason(path).isEmpty())
        return std::nullopt;
    return next;
}

// Worked: if QueueNext fails, m_queuedIndex stays empty and differs from next, so the next timer
// tick tries again. If the same entry is already queued with the same path, nothing is done.
void TPlayerController::LineUpNext() {
    auto* gapless = dynamic_cast<IGaplessEngine*>(m_engine.get());
    if (!gapless)
        return;
    try {
        // Moved on already, not yet told: the advance lines up the next one.
        if (m_engine->GetFileName() != m_playingPath)
            return;
        const std::optional<quint32> next = FollowingEntry();
        const QString path = next ? Playlist.Entries.at(qsizetype(*next)) : QString();
        if (next == m_queuedIndex && gapless->QueuedFile() == path)
            return;
        if (!next) {
            // With no follower, whatever was queued is dropped, so the engine does not move on to
            // an entry the list no longer leads to.
            gapless->DropQueued();
            m_queuedIndex.reset();
            return;
        }
        m_queuedIndex = gapless->QueueNext(path) ? next : std::nullopt;
    } catch (...) {
        m_queuedIndex.reset();
    }
}

// Runs when the engine has moved on to its queued file by itself. The entry is the queued index if
// that entry still holds the engine's file, else the first entry holding that path. If no entry
// does, the follower of the track that ended plays, or the engine stops when the list ends there.
void TPlayerController::MediaAdvanced() {
    if (!m_engine)
        return;
    const QString path = m_engine->GetFileName();
    std::optional<quint32> index = m_queuedIndex;
    m_queuedIndex.reset();
    if (!index || *index >= quint32(Playlist.Entries.size()) ||
        Playlist.Entries.at(qsizetype(*index)) != path) {
        // The list changed meanwhile: the entry is where it is now.
        const qsizetype found = Playlist.Entries.indexOf(path);
        if (found < 0) {
            // Gone from the list: it does not play; the entry that now
            // follows the one that ended plays instead, as if lined up.
            const qsizetype ended = Playlist.Entries.indexOf(m_playingPath);
            // Cleared only after the ended entry has been looked up by this path, so PlayingEntry
            // reports nothing while the follower is opened.
            m_playingPath.clear();
            if (ended >= 0 && ShouldContinueAfterEnd(quint32(Playlist.Entries.size()),
                                                     quint32(ended), RepeatMode)) {
                // CurrentIndex is set to the ended entry so that SelectNextTrack steps on from it.
                Playlist.CurrentIndex = quint32(ended);
                ::SelectNextTrack(Playlist, ShuffleMode, Random);
                PlayFromCurrent();
                return;
            }
            StopEngine();
            NotifyEntryStates();
            return;
        }
        index = quint32(found);
    }
    Playlist.CurrentIndex = *index;
    m_seekTarget.reset();
    if (m_engine->HasVideo()) {
        // A picture after all: opened the usual way, with its window.
        PlayFromCurrent();
        return;
    }
    // Makes the same view updates as TryCurrentTrack, but without Open or Play, since the engine
    // already plays the file.
    ShowCurrentTitle();
    m_view.CloseVideoWindow(HideOnVideo);
    const TTrackInfo info = ReadTrackInfo(path);
    m_view.ShowTrackInfo(info);
    if (info.Failed()) {
        // What the play loop does with an entry it cannot read.
        m_playingPath.clear();
        Failures.Mark(path, info.Error);
        ::SelectNextTrack(Playlist, ShuffleMode, Random);
        PlayFromCurrent();
        return;
    }
    Failures.Forget(path);
    m_playingPath = path;
    const std::int64_t length = info.DurationMs ? *info.DurationMs : m_engine->GetLength();
    m_view.SetDurationText(FormatDuration(length));
    m_view.SetPositionBars(0);
    m_view.SetTrayHint(TrayHintText(m_view.TagArtistText(), m_view.TagTitleText(),
                                    DisplayNameOfEntry(path), m_view.DurationText()));
    LineUpNext();
    NotifyEntryStates();
    if (StateChanged)
        StateChanged();
}
