#include "ripper/riprun.h"

#include "cdaccess/cdripper.h"
#include "cdaccess/imagetexts.h"
#include "encoders/formatregistry.h"
#include "ripper/outputnames.h"
#include "ripper/rippresets.h"
#include "ripper/riptexts.h"
#include "support/errors.h"
#include "support/safefile.h"
#include "toolkit/application.h"
#include "toolkit/messages.h"
#include "verify/crc32.h"

#include "support/freefilename.h"
#include "support/systemerrortext.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <QThread>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace {

// Sets a flag for the lifetime of a step.
class TStepScope {
public:
    explicit TStepScope(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~TStepScope() { m_flag = m_was; }
    TStepScope(const TStepScope&) = delete;
    TStepScope& operator=(const TStepScope&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

} // namespace

TRipTagFields RipTagFields(const TTrackValues& values, int trackTotal) {
    const auto number = [&values](const char* name) {
        bool ok = false;
        const int n = values.Value(name).trimmed().toInt(&ok);
        return ok && n > 0 ? n : 0;
    };
    TRipTagFields f;
    f.Title = values.Value(TrackKey::TrackTitle);
    f.Artist = values.Value(TrackKey::CdArtist);
    f.Album = values.Value(TrackKey::CdTitle);
    // Every file names the album's artist, the track's own when the disc
    // has no other, so that players group the album's files as one.
    f.AlbumArtist = values.Value(TrackKey::AlbumArtist);
    if (f.AlbumArtist.isEmpty())
        f.AlbumArtist = f.Artist;
    f.TrackNumber = number(TrackKey::TrackNumber);
    // A total below the track's own number (a number typed by hand) would
    // say something false: it is left out.
    f.TrackTotal = trackTotal >= f.TrackNumber ? trackTotal : 0;
    f.DiscNumber = number(TrackKey::DiscNumber);
    f.DiscTotal = number(TrackKey::DiscTotal);
    if (f.DiscTotal < f.DiscNumber)
        f.DiscTotal = 0;
    // A disc not known as one of several is the release's only one.
    if (f.DiscNumber == 0) {
        f.DiscNumber = 1;
        f.DiscTotal = 1;
    }
    f.Year = values.Value(TrackKey::CdYear).trimmed();
    f.Genre = values.Value(TrackKey::CdGenre);
    f.MbReleaseId = values.Value(TrackKey::MbReleaseId);
    f.MbRecordingId = values.Value(TrackKey::MbRecordingId);
    f.Isrc = values.Value(TrackKey::Isrc);
    return f;
}

QString ImageUnusableText(const TCdRipper& ripper) {
    if (const TImageError refusal = ripper.Refusal())
        return ImageRefusalText(refusal, ripper.SheetPath());
    if (!ripper.IsImage())
        return {};
    const QString sheet = QString::fromStdString(ripper.SheetPath());
    return RipText::ImageWithoutAudio(QFileInfo(sheet).fileName());
}

QString FileSha256(const QString& path, const std::function<bool()>& stop, QString* error) {
    // Chunks of a size that keeps a stop quick on any disk.
    constexpr qint64 ChunkBytes = 1 << 20;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(ChunkBytes, Qt::Uninitialized);
    for (;;) {
        if (stop && stop()) {
            if (error)
                error->clear();
            return {};
        }
        const qint64 read = file.read(chunk.data(), ChunkBytes);
        if (read < 0) {
            if (error)
                *error = file.errorString();
            return {};
        }
        if (read == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), read));
    }
    return QString::fromLatin1(hash.result().toHex());
}

TRipRun::TRipRun(IRipRunView& view, const TRipTracks& tracks, const QStringList& outputList,
                 TCdRipper& ripper, TRipEncoders encoders, QString format, bool deleteWav,
                 QList<bool> replace)
    : m_windowView(*this, view), m_view(m_windowView), m_windowSide(view), m_tracks(tracks),
      m_outputList(outputList), m_ripper(ripper), m_encoders(std::move(encoders)),
      m_format(std::move(format)), m_deleteWav(deleteWav), m_replace(std::move(replace)) {
    // Between chunks the extraction looks at the run's stop, so that one
    // that came just as a track began is not lost; it serves no events (it
    // runs on the worker).
    m_ripper.ProcessEvents = [this] {
        if (m_stopped)
            m_ripper.Stop();
    };
}

TRipRun::~TRipRun() {
    // A run dropped without its end: the finishing stops at its chunk in
    // hand and its files go.
    if (!m_finishers.empty()) {
        Stop();
        FinishRun(true);
    }
}

bool TRipRun::OnWindow(const std::function<void()>& piece) {
    const auto inStep = [this, &piece] {
        TStepScope scope(m_inStep);
        piece();
    };
    if (!WindowCall) {
        const std::lock_guard lock(m_pieceMutex);
        inStep();
        return true;
    }
    return WindowCall(inStep);
}

bool TRipRun::TWindowView::TrackChecked(int index) {
    bool checked = false;
    m_run.OnWindow([&] { checked = m_view.TrackChecked(index); });
    return checked;
}

void TRipRun::TWindowView::SetRunning(bool running) {
    m_run.OnWindow([&] { m_view.SetRunning(running); });
}

void TRipRun::TWindowView::SetProgressText(const QString& text) {
    m_run.OnWindow([&] { m_view.SetProgressText(text); });
}

void TRipRun::TWindowView::SetCurrentTrack(int index) {
    m_run.OnWindow([&] { m_view.SetCurrentTrack(index); });
}

void TRipRun::BeginRun() {
    TStepScope scope(m_inStep);
    {
        const std::lock_guard lock(m_listsMutex);
        m_reportedCauses.clear();
        m_lastFailure.clear();
        m_failures.clear();
    }
    m_madeFiles.clear();
    m_readWhole.clear();
    m_extrasRead = false;
    m_nextOrder = 0;
    m_nextPlace = 0;
    // The drive's stop holds from here to the run's end.
    m_ripper.BeginRun();
    m_view.SetRunning(true);
}

int TRipRun::TrackCount() {
    return m_tracks.Count();
}

void TRipRun::EndRun() {
    TStepScope scope(m_inStep);
    m_view.SetRunning(false);
    if (m_stopped)
        m_view.SetProgressText(RipText::Cancelled(m_completed));
}

void TRipRun::Stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    m_ripper.Stop();
    if (m_encoders.Stop)
        m_encoders.Stop();
    {
        // Wakes an extraction waiting for room in the queue. The queue's
        // lock is only ever held for a moment, never while the window is
        // waited for, so the window's thread does not wait here.
        const std::lock_guard lock(m_queueMutex);
    }
    m_queueChanged.notify_all();
}

void TRipRun::AddFailure(int index, const QString& cause) {
    const std::lock_guard lock(m_listsMutex);
    m_failures.append({index, cause});
}

void TRipRun::Guarded(int index, const std::function<void()>& part) {
    // The step's boxes and error dialogs show on the window's thread while
    // this one waits.
    std::optional<TWindowCallScope> windowCalls;
    if (WindowCall)
        windowCalls.emplace([this](const std::function<void()>& piece) { return OnWindow(piece); });
    try {
        part();
    } catch (const EWriteError& error) {
        if (!m_stopped) {
            AddFailure(index, error.cause());
            ReportFailure(error.message(), error.cause());
        }
    } catch (const ELorimelError& error) {
        if (!m_stopped) {
            AddFailure(index, error.message());
            ReportFailure(error.message(), error.message());
        }
    } catch (...) {
        // A stop ends the extraction or the encode under way with its
        // error: that is no failure to show.
        if (!m_stopped) {
            AddFailure(index, QString());
            TApplication::ShowCurrentException();
        }
    }
    // Nothing of a track cut short stays: its files go with their
    // temporary names, as none is put in place before the track is done.
}

void TRipRun::ProcessTrack(int index) {
    std::unique_ptr<TFinishJob> job;
    Guarded(index, [&] {
        std::optional<TShow> show;
        {
            const std::lock_guard lock(m_shownMutex);
            if (m_finishing == 0)
                show = TShow{++m_showNumber, -1, index, std::nullopt};
        }
        Show(show);
        job = ExtractTrack(index);
    });
    if (job && !m_stopped) {
        if (!Overlap) {
            Guarded(index, [&] { EncodeTrack(*job, m_encoders); });
            if (job->Ready && !m_stopped)
                Guarded(index, [&] { PlaceTrack(*job); });
        } else {
            if (m_finishers.empty())
                StartFinishers();
            HandOver(std::move(job));
        }
    }
    // A track's files left unfinished by a stop go here with their
    // temporary names.
    job.reset();
    if (AfterStep)
        OnWindow(AfterStep);
}

void TRipRun::StartFinishers() {
    int count = Finishers > 0 ? Finishers : static_cast<int>(std::thread::hardware_concurrency());
    count = std::clamp(count, 1, MaxFinishers);
    if (!m_encoders.Another)
        count = 1;
    for (int i = 0; i < count; ++i) {
        auto finisher = std::make_unique<TFinisher>();
        TFinisher* f = finisher.get();
        if (count == 1) {
            // One track at a time: the one being encoded is always the one
            // in view.
            f->Encoders = m_encoders;
        } else {
            TEncoderProgress told;
            told.FileBegins = [this, f] {
                Tell(
                    *f, [](TFinishJob& job) { job.Began = true; },
                    [](const TEncoderProgress& to) {
                        if (to.FileBegins)
                            to.FileBegins();
                    });
            };
            told.Progress = [this, f](int percent) {
                Tell(
                    *f, [percent](TFinishJob& job) { job.Percent = percent; },
                    [percent](const TEncoderProgress& to) {
                        if (to.Progress)
                            to.Progress(percent);
                    });
            };
            told.FileEnds = [this, f] {
                Tell(
                    *f, [](TFinishJob& job) { job.Ended = true; },
                    [](const TEncoderProgress& to) {
                        if (to.FileEnds)
                            to.FileEnds();
                    });
            };
            f->Encoders = m_encoders.Another(std::move(told));
        }
        m_finishers.push_back(std::move(finisher));
    }
    for (const auto& finisher : m_finishers)
        finisher->Thread = std::thread([this, f = finisher.get()] { FinishLoop(*f); });
}

void TRipRun::Tell(TFinisher& finisher, const std::function<void(TFinishJob&)>& keep,
                   const std::function<void(const TEncoderProgress&)>& tell) {
    const std::lock_guard lock(m_shownMutex);
    TFinishJob* job = finisher.Job;
    if (!job)
        return;
    if (job->InView)
        tell(m_encoders.Progress);
    else
        keep(*job);
}

bool TRipRun::HandOver(std::unique_ptr<TFinishJob> job) {
    {
        std::unique_lock lock(m_queueMutex);
        // The extraction stays ahead by a few tracks at most: those being
        // encoded, the one waiting for them, and those encoded before an
        // earlier one that is still being encoded.
        const int handedOver = static_cast<int>(m_finishers.size()) + FinishQueue;
        m_queueChanged.wait(lock, [this, handedOver] {
            return m_stopped ||
                   (static_cast<int>(m_queue.size()) < FinishQueue && m_finishing < handedOver);
        });
        if (m_stopped)
            return false;
    }
    // Only this thread hands over: the room waited for stays. The two locks
    // are never held together.
    {
        const std::lock_guard shown(m_shownMutex);
        ++m_finishing;
        job->Serial = m_extractionSerial;
        job->Order = m_nextOrder++;
        m_live.emplace(job->Order, job.get());
    }
    {
        const std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(job));
    }
    m_queueChanged.notify_all();
    return true;
}

std::optional<TRipRun::TShow> TRipRun::TakeTurn() {
    if (m_live.empty() || m_stopped)
        return std::nullopt;
    const auto& [order, job] = *m_live.begin();
    if (job->InView)
        return std::nullopt;
    return TShow{++m_showNumber, order, -1, std::nullopt};
}

void TRipRun::Show(const std::optional<TShow>& show) {
    if (!show)
        return;
    OnWindow([this, &show] {
        const std::lock_guard lock(m_shownMutex);
        // A later decision has been shown already.
        if (show->Number < m_shownNumber)
            return;
        m_shownNumber = show->Number;
        if (show->TurnOrder < 0) {
            if (show->Track >= 0)
                m_windowSide.SetCurrentTrack(show->Track);
            if (show->Text)
                m_windowSide.SetProgressText(*show->Text);
            return;
        }
        // The track may have been finished meanwhile.
        const auto live = m_live.find(show->TurnOrder);
        if (live == m_live.end() || live->second->InView || m_stopped)
            return;
        TFinishJob& job = *live->second;
        // From here its encoders tell the window themselves, after what is
        // told now (under the same lock): from where its extraction ended,
        // then what its encoding told so far.
        job.InView = true;
        m_windowSide.SetCurrentTrack(job.Index);
        m_windowSide.SetProgressText(job.Shown);
        const TEncoderProgress& to = m_encoders.Progress;
        if (job.Began && to.FileBegins)
            to.FileBegins();
        if (job.Ended) {
            if (to.FileEnds)
                to.FileEnds();
        } else if (job.Percent >= 0 && to.Progress) {
            to.Progress(job.Percent);
        }
    });
}

void TRipRun::FinishLoop(TFinisher& finisher) {
    for (;;) {
        std::unique_ptr<TFinishJob> job;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueChanged.wait(lock, [this] { return m_queueClosed || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        m_queueChanged.notify_all();
        if (!m_stopped) {
            std::optional<TShow> show;
            {
                // The window follows the track, unless an earlier one is
                // still being finished (it then comes when that one is
                // done).
                const std::lock_guard lock(m_shownMutex);
                finisher.Job = job.get();
                show = TakeTurn();
            }
            Show(show);
            Guarded(job->Index, [&] { EncodeTrack(*job, finisher.Encoders); });
            const std::lock_guard lock(m_shownMutex);
            finisher.Job = nullptr;
        }
        Encoded(std::move(job));
    }
}

void TRipRun::Encoded(std::unique_ptr<TFinishJob> job) {
    std::unique_lock lock(m_placeMutex);
    m_encodedJobs.emplace(job->Order, std::move(job));
    // The thread putting files in place takes this one in its turn.
    if (m_placing)
        return;
    m_placing = true;
    for (;;) {
        const auto next = m_encodedJobs.find(m_nextPlace);
        if (next == m_encodedJobs.end())
            break;
        std::unique_ptr<TFinishJob> placed = std::move(next->second);
        m_encodedJobs.erase(next);
        lock.unlock();
        if (placed->Ready && !m_stopped)
            Guarded(placed->Index, [&] { PlaceTrack(*placed); });
        FinishingEnded(std::move(placed));
        lock.lock();
        ++m_nextPlace;
    }
    m_placing = false;
}

void TRipRun::FinishRun(bool abandoned) {
    if (abandoned)
        Stop();
    // The tracks AccurateRip cannot vouch for are read again while the last
    // one is encoded; an image's files are read for their digests instead.
    if (!abandoned && !m_stopped)
        SecondReads();
    if (!abandoned && m_ripper.IsImage())
        DigestImage();
    if (!m_finishers.empty()) {
        {
            const std::lock_guard lock(m_queueMutex);
            m_queueClosed = true;
        }
        m_queueChanged.notify_all();
        for (const auto& finisher : m_finishers)
            finisher->Thread.join();
        m_finishers.clear();
        {
            // The tracks leave the list the window follows before they go.
            const std::lock_guard shown(m_shownMutex);
            m_live.clear();
            m_finishing = 0;
        }
        {
            const std::lock_guard lock(m_queueMutex);
            m_queue.clear();
            m_queueClosed = false;
        }
        const std::lock_guard placing(m_placeMutex);
        m_encodedJobs.clear();
    }
    // Every track is finished now: the album's own work (its gain in each
    // file's tags) takes them all. Its boxes show on the window.
    if (AfterLastTrack && !abandoned && !m_stopped) {
        std::optional<TWindowCallScope> windowCalls;
        if (WindowCall)
            windowCalls.emplace(
                [this](const std::function<void()>& piece) { return OnWindow(piece); });
        AfterLastTrack();
    }
}

void TRipRun::ShowExtraction(const QString& text, int index) {
    std::optional<TShow> show;
    {
        const std::lock_guard lock(m_shownMutex);
        m_extractionText = text;
        m_extractionTrack = index;
        ++m_extractionSerial;
        if (m_finishing == 0)
            show = TShow{++m_showNumber, -1, index, text};
    }
    Show(show);
}

void TRipRun::FinishingEnded(std::unique_ptr<TFinishJob> job) {
    const int serial = job->Serial;
    {
        const std::lock_guard shown(m_shownMutex);
        --m_finishing;
        m_live.erase(job->Order);
    }
    // No other thread reaches the track now: its files go unless they were
    // put in place.
    job.reset();
    {
        // Room for the extraction to hand over one more.
        const std::lock_guard queue(m_queueMutex);
    }
    m_queueChanged.notify_all();
    std::optional<TShow> show;
    {
        const std::lock_guard lock(m_shownMutex);
        if (m_stopped)
            return;
        if (!m_live.empty())
            show = TakeTurn();
        // Nothing waits for its finishing: the window follows the
        // extraction, when it has gone on since that track.
        else if (m_extractionSerial > serial)
            show = TShow{++m_showNumber, -1, m_extractionTrack, m_extractionText};
    }
    Show(show);
}

void TRipRun::DigestImage() {
    if (!ImageRead || m_readWhole.isEmpty())
        return;
    QList<TRipLogImageFile> files;
    for (const std::string& name : m_ripper.ImageFiles()) {
        TRipLogImageFile file;
        file.Path = QString::fromStdString(name);
        const auto stopped = [this] { return bool(m_stopped); };
        file.Sha256 = FileSha256(file.Path, stopped, &file.Error);
        if (file.Sha256.isEmpty() && file.Error.isEmpty())
            file.Error = RipText::DigestStopped();
        files << file;
    }
    const QString sheet = QString::fromStdString(m_ripper.SheetPath());
    OnWindow([&] { ImageRead(sheet, files); });
}

void TRipRun::SecondReads() {
    // The same bytes come from an image at every read: a second read
    // would only repeat the first.
    if (!WantsSecondRead || m_readWhole.isEmpty() || !m_lastToc || m_ripper.IsImage())
        return;
    for (const int index : std::as_const(m_readWhole)) {
        // The verification may still be waiting for its database.
        std::optional<bool> wanted;
        for (;;) {
            if (m_stopped)
                return;
            OnWindow([&] { wanted = WantsSecondRead(index); });
            if (wanted.has_value())
                break;
            QThread::msleep(50);
        }
        if (!*wanted)
            continue;
        ShowExtraction(RipText::SecondRead(index + 1), index);
        TCrc32 crc;
        const bool whole =
            m_ripper.ReadTrack(*m_lastToc, static_cast<std::uint8_t>(index + 1),
                               [&crc](std::span<const std::uint8_t> pcm) { crc.Feed(pcm); });
        if (m_stopped)
            return;
        if (!whole) {
            // A second read that cannot be made leaves the first as it is.
            ShowExtraction(RipText::SecondReadFailed(index + 1), index);
            continue;
        }
        if (SecondReadDone)
            OnWindow([&] { SecondReadDone(index, crc.Value()); });
    }
}

void TRipRun::ReportFailure(const QString& text, const QString& cause) {
    {
        const std::lock_guard lock(m_listsMutex);
        m_lastFailure = text;
    }
    m_view.SetProgressText(text);
    {
        const std::lock_guard lock(m_listsMutex);
        if (m_reportedCauses.contains(cause))
            return;
        m_reportedCauses << cause;
    }
    ShowMessageBox(TMsgKind::Error, text, RipText::FailureTitle(), mbOK);
}

namespace {

// An encoder's error names the temporary file it wrote: the user knows the
// file by its final name.
[[noreturn]] void RethrowNamed(const TSafeFile& file) {
    try {
        throw;
    } catch (const EWriteError& error) {
        throw EWriteError(QString(error.message()).replace(file.TempPath(), file.Target()),
                          error.cause());
    } catch (const ELorimelError& error) {
        throw ELorimelError(QString(error.message()).replace(file.TempPath(), file.Target()));
    }
}

} // namespace

std::unique_ptr<TRipRun::TFinishJob> TRipRun::ExtractTrack(int index) {
    if (m_stopped || !m_view.TrackChecked(index))
        return nullptr;
    const QString line = m_outputList.value(index);
    if (line.isEmpty() || line == QLatin1String(NotSelectedLine))
        return nullptr;
    TRipToc toc;
    const int tocRead = m_ripper.ReadToc(toc);
    if (tocRead != CdTocRead || !m_ripper.HasAudio(toc)) {
        // A disc taken out or gone unreadable since the scan fails the
        // track; an image says why it cannot be read.
        QString cause = ImageUnusableText(m_ripper);
        if (cause.isEmpty())
            cause = RipText::DiscUnreadable(tocRead == CdTocNoDisc);
        AddFailure(index, cause);
        ReportFailure(RipText::TrackNotRead(index + 1, cause), cause);
        return nullptr;
    }
    // A data track has no audio to extract.
    if (index >= toc.TrackCount || !toc.Entries[std::size_t(index)].Audio)
        return nullptr;
    const QString base = OutputBase(line);
    ShowExtraction(RipText::Extracting(index + 1), index);
    if (!m_extrasRead) {
        m_extrasRead = true;
        if (ExtrasRead) {
            const TDiscExtras extras = m_ripper.Extras();
            OnWindow([&] { ExtrasRead(extras); });
        }
    }
    if (BeforeExtract)
        OnWindow([&] { BeforeExtract(toc, index); });
    // Every file is written under a temporary name and put in place whole;
    // what a stop cuts short goes with its temporary name.
    auto job = std::make_unique<TFinishJob>();
    job->Index = index;
    job->Line = line;
    job->Wav = std::make_unique<TSafeFile>(base + QStringLiteral(".wav"));
    TSafeFile& wav = *job->Wav;
    if (!m_ripper.RipTrackTo(toc, static_cast<std::uint8_t>(index + 1), wav)) {
        if (m_stopped)
            return nullptr;
        if (!m_ripper.LastWriteError().isEmpty())
            throw EWriteError(WriteErrorMessage(wav.Target(), m_ripper.LastWriteError()),
                              m_ripper.LastWriteError());
        // One box for a disc that cannot be read, whichever tracks it stops.
        AddFailure(index, RipText::ReadStopped());
        ReportFailure(RipText::RipFailed(index + 1, wav.Target()), RipText::ReadStopped());
        return nullptr;
    }
    if (m_stopped)
        return nullptr;
    m_readWhole << index;
    m_lastToc = std::make_unique<TRipToc>(toc);
    job->ReadErrors = m_ripper.LastReadErrors();
    job->Shown = job->ReadErrors > 0 ? RipText::RipDoneWithErrors(index + 1, job->ReadErrors,
                                                                  m_ripper.LastJitterErrors())
                                     : RipText::RipDone(index + 1);
    ShowExtraction(job->Shown, index);
    // The track's values as the window holds them now.
    OnWindow([&] {
        job->Values = m_tracks.Values(index);
        job->TrackTotal = TrackTotal();
    });
    return job;
}

void TRipRun::EncodeTrack(TFinishJob& finish, const TRipEncoders& encoders) {
    const int index = finish.Index;
    const QString& line = finish.Line;
    TSafeFile& wav = *finish.Wav;
    const QString base = OutputBase(line);
    const TRipFormat& format = RipFormatOf(m_format);
    // The WAV is only a step on the way to an encoded file; it is kept when
    // it is the result or the user wants it.
    const bool keepWav = !format.Encodes || !m_deleteWav;
    // The files the user chose to replace: those the list showed for the line.
    finish.Chosen = m_replace.value(index) ? LineFiles(line, m_format, keepWav) : QStringList();
    finish.PlaceWav = keepWav;
    if (!encoders.Encode) {
        finish.PlaceWav = true;
        finish.Ready = true;
        return;
    }
    // A format that encodes writes a file of its own; the WAV's own
    // format is given the WAV as its target, which it keeps as it is.
    const QString extension = QLatin1Char('.') + format.Extension;
    std::unique_ptr<TSafeFile> file =
        format.Encodes ? std::make_unique<TSafeFile>(base + extension) : nullptr;
    TSafeFile& target = file ? *file : wav;
    TEncodeJob job;
    job.WaveFile = wav.TempPath();
    job.TargetFile = target.TempPath();
    job.Tags = RipTagFields(finish.Values, finish.TrackTotal);
    job.CompleteTags = [this, index](TRipTagFields& fields) {
        if (CompleteTags)
            CompleteTags(index, fields);
    };
    try {
        if (encoders.Encode(std::move(job)) == TEncodeStatus::Stopped || m_stopped)
            return;
    } catch (const EEncoderMissing& missing) {
        if (m_stopped)
            return;
        // The user is told; the WAV the encoder did not convert is all the
        // track has: it stays, under a free name unless the user chose to
        // replace the WAV that is there.
        ShowMessageBox(TMsgKind::Error, missing.message(), missing.Title(), mbOK);
        finish.PlaceWav = true;
        finish.Ready = true;
        return;
    } catch (...) {
        RethrowNamed(target);
    }
    if (file) {
        finish.Encoded = std::move(file);
        finish.EncodedExtension = extension;
    }
    finish.Ready = true;
}

void TRipRun::PlaceTrack(TFinishJob& finish) {
    // The track's files are whole: none of them goes any more.
    const auto done = [this, index = finish.Index,
                       readErrors = finish.ReadErrors](const QString& kept) {
        {
            const std::lock_guard lock(m_listsMutex);
            m_completed << index + 1;
        }
        if (AfterTrack)
            OnWindow([&] { AfterTrack(index, kept, readErrors); });
    };
    std::vector<TTrackFile> files;
    if (finish.Encoded)
        files.push_back({finish.Encoded.get(), finish.EncodedExtension});
    if (finish.PlaceWav)
        files.push_back({finish.Wav.get(), QStringLiteral(".wav")});
    PutInPlace(OutputBase(finish.Line), files, finish.Chosen, done);
}

int TRipRun::TrackTotal() const {
    int last = 0;
    for (int i = 0; i < m_tracks.Count(); ++i) {
        bool ok = false;
        const int n = m_tracks.Values(i).Value(TrackKey::TrackNumber).trimmed().toInt(&ok);
        if (ok && !m_tracks.IsData(i))
            last = std::max(last, n);
    }
    return last;
}

void TRipRun::PutInPlace(const QString& base, const std::vector<TTrackFile>& files,
                         const QStringList& chosen,
                         const std::function<void(const QString&)>& firstStands) {
    // A file may be replaced only where the user chose so, and never when
    // this run made it (two lines of one name).
    const auto replaceable = [this, &chosen](const QString& path) {
        return chosen.contains(path) && !m_madeFiles.contains(path);
    };
    const auto taken = [this, &files, &replaceable](const QString& stem) {
        for (const TTrackFile& file : files) {
            const QString path = stem + file.Extension;
            if (m_madeFiles.contains(path))
                return true;
            const QFileInfo info(path);
            if ((info.exists() || info.isSymLink()) && !replaceable(path))
                return true;
        }
        return false;
    };
    // Room for the longest of the track's extensions (".flac" is longer
    // than the others).
    int room = ExtensionRoomBytes;
    for (const TTrackFile& file : files)
        room = std::max(room, int(file.Extension.toUtf8().size()));
    const auto freeStem = [&] { return FreeNumberedStem(base, room, taken); };
    // All of the track's files under one name: the line's own, else the
    // first free " (n)".
    QString stem = taken(base) ? freeStem() : base;
    for (std::size_t i = 0; i < files.size(); ++i) {
        TSafeFile& file = *files[i].File;
        QString target = stem + files[i].Extension;
        if (stem == base && replaceable(target)) {
            file.Commit(TReplace::Allowed);
        } else {
            // A file that took the name since the look is left alone too.
            for (int attempt = 0; !stem.isEmpty() && !file.CommitIfFree(target); ++attempt) {
                if (attempt == 2)
                    stem.clear();
                else
                    stem = freeStem();
                target = stem + files[i].Extension;
            }
            if (stem.isEmpty()) {
                file.Discard();
                throw EWriteError(
                    WriteErrorMessage(base + files[i].Extension, SystemErrorText(EEXIST)),
                    SystemErrorText(EEXIST));
            }
        }
        m_madeFiles << file.Target();
        if (i == 0)
            firstStands(file.Target());
    }
}
