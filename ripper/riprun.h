#pragma once
// One processing run's steps, as the worker calls them: the start and end
// steps on the window's thread, and per track, on the worker's, the check
// mark, the table of contents, the output line and the extraction; then
// the track's finishing: the encoding with its tag and the putting in place
// of its files. With Overlap set the finishing runs on threads of its own,
// so that tracks are encoded while the next one is read, and their files are
// put in place in the tracks' order, as one thread would. A step hands what
// touches the window (the view, the boxes, the verification's calls) to the
// window's thread and waits for it.
#include "cdaccess/discimage.h"
#include "encoders/ripfileencoder.h"
#include "ripper/riptracks.h"
#include "ripper/trackprocesser.h"
#include "verify/riplog.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class TCdRipper;
class TSafeFile;
struct TRipToc;

// What a run reads from the window and shows in it; called on the window's
// thread.
class IRipRunView {
public:
    virtual ~IRipRunView() = default;
    virtual bool TrackChecked(int index) = 0;
    // Caption "Annulla" and controls disabled while running; back after.
    virtual void SetRunning(bool running) = 0;
    virtual void SetProgressText(const QString& text) = 0;
    virtual void SetCurrentTrack(int index) = 0;
};

// What the window shows while a file is encoded; called on the thread that
// encodes.
struct TEncoderProgress {
    std::function<void(int percent)> Progress;
    std::function<void()> FileBegins;
    std::function<void()> FileEnds;
};

// The encoder a run hands its tracks to, of whichever format; it raises its
// error.
struct TRipEncoders {
    // Encodes one track into the job's target and writes its tags there
    // (the job's stop and progress are the set's own). Unset, a track
    // keeps its WAV alone.
    std::function<TEncodeStatus(TEncodeJob job)> Encode;
    // Asks the encode under way to end after the chunk in hand, and any
    // later one at once.
    std::function<void()> Stop;
    // What this encoder tells the window as it works.
    TEncoderProgress Progress;
    // An encoder of its own beside this one, for a track encoded while
    // another is: the same format, settings and stop, telling `progress`
    // instead of the window. Unset, one track is encoded at a time.
    std::function<TRipEncoders(TEncoderProgress progress)> Another;
};

// A track's tag fields from its values; trackTotal is the number of the
// disc's last audio track (0 when unknown).
TRipTagFields RipTagFields(const TTrackValues& values, int trackTotal);

// Why the ripper's disc cannot be ripped when it is an image: its refusal
// (the sheet, the line, the cause), or an image without audio. Empty for a
// drive, whose missing disc the caller words itself.
QString ImageUnusableText(const TCdRipper& ripper);

// The SHA-256 of a file's bytes (lower-case hex), read a chunk at a time;
// `stop` is asked between chunks. Empty, with the cause in error (empty
// when stopped), when the file could not be read whole.
QString FileSha256(const QString& path, const std::function<bool()>& stop, QString* error);

class TRipRun : public ITrackSteps {
public:
    // replace: per line of the output list, whether the user chose to
    // replace files already at its names; no other existing file is ever
    // replaced (the track then fails with the cause).
    TRipRun(IRipRunView& view, const TRipTracks& tracks, const QStringList& outputList,
            TCdRipper& ripper, TRipEncoders encoders, QString format, bool deleteWav,
            QList<bool> replace = {});
    ~TRipRun() override;

    void BeginRun() override;
    int TrackCount() override;
    void ProcessTrack(int index) override;
    void FinishRun(bool abandoned) override;
    void EndRun() override;

    // A track's finishing (encoding, tag, files put in place) runs on a
    // thread of the run's own while the next track is extracted; at most
    // FinishQueue tracks wait for one. Unset, ProcessTrack finishes its
    // track itself. Set before the first track.
    bool Overlap = false;
    static constexpr int FinishQueue = 1;
    // How many tracks are encoded at once with Overlap, each by encoders of
    // its own (TRipEncoders::Another; without it, one): 0 for as many as
    // the machine has cores, at most MaxFinishers. Set before the first
    // track.
    int Finishers = 0;
    static constexpr int MaxFinishers = 4;

    // Runs a piece of a track's step on the window's thread and waits for
    // it (the worker's OnWindowThread); false when it was dropped. Unset,
    // the pieces run where the step does.
    std::function<bool(const std::function<void()>&)> WindowCall;

    // Whether a step's window part is under way (window handlers may run
    // inside one). Read on the window's thread.
    bool InStep() const { return m_inStep; }
    // Ends the run as soon as it can: the extraction or encoding under way
    // stops after its chunk in hand, the files of the interrupted track are
    // removed and no further track starts. The end step says what was done.
    void Stop();
    bool Stopped() const { return m_stopped; }
    // The text of the run's last failure (empty when none failed).
    const QString& LastFailure() const { return m_lastFailure; }
    // The 1-based numbers of the tracks whose files were made whole.
    const QList<int>& CompletedTracks() const { return m_completed; }
    // The tracks that failed (index in the list) with their causes.
    const QList<QPair<int, QString>>& Failures() const { return m_failures; }
    // Called on the window's thread when a track's step has ended.
    std::function<void()> AfterStep;
    // Around a track's extraction, on the window's thread: before it, with
    // the table and the track's index; after the track's files are made,
    // with the file that stays and the read errors the extraction counted.
    std::function<void(const TRipToc& toc, int index)> BeforeExtract;
    std::function<void(int index, const QString& file, long readErrors)> AfterTrack;
    // Completes a track's tag fields before they are written on its file
    // (gains, cover), on the worker's thread; the fields come filled from
    // the track's values.
    std::function<void(int index, TRipTagFields& fields)> CompleteTags;
    // After the run's last track, on the worker's thread (its boxes shown on
    // the window's), unless the run was stopped: the work on the album's
    // files as a whole.
    std::function<void()> AfterLastTrack;

    // The second read, after the last track's extraction: on the window's
    // thread, whether the track (index) is to be read once more; empty
    // while that cannot be told yet (asked again shortly). Unset: no track
    // is read twice.
    std::function<std::optional<bool>(int index)> WantsSecondRead;
    // On the window's thread: the CRC-32 of the samples of the track's
    // second read.
    std::function<void(int index, std::uint32_t crc)> SecondReadDone;
    // What the disc tells beyond its table, read once in a run with the
    // first track's table; on the window's thread, before that track's
    // BeforeExtract.
    std::function<void(const TDiscExtras& extras)> ExtrasRead;
    // A run on a disc image, after its last track: its sheet and the files
    // it reads, each with its SHA-256 computed on the worker's thread (left
    // out, with the cause, once the run was stopped); on the window's
    // thread. An image is never read a second time: its bytes are the same
    // at every read, so a second read proves nothing.
    std::function<void(const QString& sheet, const QList<TRipLogImageFile>& files)> ImageRead;
    // Whether what the extraction reports may show now: no earlier track
    // waits for its finishing or is being finished (the window shows the
    // track that will be done next). Any thread.
    bool ExtractionShown() const { return m_finishing == 0; }

private:
    // A file of a track and the extension its name takes.
    struct TTrackFile {
        TSafeFile* File;
        QString Extension;
    };
    // The view as the worker sees it: every call made on the window's thread.
    class TWindowView : public IRipRunView {
    public:
        TWindowView(TRipRun& run, IRipRunView& view) : m_run(run), m_view(view) {}
        bool TrackChecked(int index) override;
        void SetRunning(bool running) override;
        void SetProgressText(const QString& text) override;
        void SetCurrentTrack(int index) override;

    private:
        TRipRun& m_run;
        IRipRunView& m_view;
    };
    // Runs `piece` on the window's thread (through WindowCall) as a part of
    // the step under way; false when it was dropped.
    bool OnWindow(const std::function<void()>& piece);
    // A track whose extraction is whole, on its way to its finishing.
    struct TFinishJob {
        int Index = 0;
        QString Line;
        std::unique_ptr<TSafeFile> Wav;
        TTrackValues Values;
        int TrackTotal = 0;
        long ReadErrors = 0;
        // What the window showed as its extraction ended.
        QString Shown;
        // The extraction's texts shown so far when it was handed over.
        int Serial = 0;
        // Its place among the tracks handed over, from 0.
        int Order = 0;
        // After its encoding: whether it has files to put in place, the
        // encoded one (none for a WAV, or a format whose encoder is
        // missing) with its extension, whether the WAV goes beside it,
        // and the files the user chose to replace.
        bool Ready = false;
        std::unique_ptr<TSafeFile> Encoded;
        QString EncodedExtension;
        bool PlaceWav = false;
        QStringList Chosen;
        // Whether the window follows this track, and what its encoders
        // told while it did not (the window hears it when it does).
        bool InView = false;
        bool Began = false;
        int Percent = -1;
        bool Ended = false;
    };
    // A thread that finishes tracks, with its encoders and the track in
    // its hands.
    struct TFinisher {
        std::thread Thread;
        TRipEncoders Encoders;
        TFinishJob* Job = nullptr;
    };
    // Runs a part of a track's step, showing its failure.
    void Guarded(int index, const std::function<void()>& part);
    // The extraction part; empty when the track has nothing to finish.
    std::unique_ptr<TFinishJob> ExtractTrack(int index);
    // Encoding and tag, the files left under their temporary names; then
    // the files put in place.
    void EncodeTrack(TFinishJob& finish, const TRipEncoders& encoders);
    void PlaceTrack(TFinishJob& finish);
    // Starts the finishing threads.
    void StartFinishers();
    // A finishing thread's loop, and the hand-over to the threads (waits
    // while the queue is full; false when the run stopped).
    void FinishLoop(TFinisher& finisher);
    bool HandOver(std::unique_ptr<TFinishJob> job);
    // An encoded track: its files and those of the tracks after it that
    // wait are put in place, in the tracks' order.
    void Encoded(std::unique_ptr<TFinishJob> job);
    // What a finisher's encoders tell goes to the window while its track
    // is in view, else it is kept for when it is.
    void Tell(TFinisher& finisher, const std::function<void(TFinishJob&)>& keep,
              const std::function<void(const TEncoderProgress&)>& tell);
    // What the window is to show, decided under m_shownMutex and shown
    // after it is released (no lock is held while the window is waited
    // for): a track's turn (its order), else a track and a text. The
    // number orders the decisions: one overtaken by a later is dropped.
    struct TShow {
        int Number = 0;
        int TurnOrder = -1;
        int Track = -1;
        std::optional<QString> Text;
    };
    // The window is to follow the first track still to be finished, when it
    // does not yet. Called with m_shownMutex held.
    std::optional<TShow> TakeTurn();
    // Shows a decision on the window's thread, unless a later one has.
    void Show(const std::optional<TShow>& show);
    // Reads once more the tracks the verification asks for.
    void SecondReads();
    // Hands the image's sheet and files, with their digests, to ImageRead.
    void DigestImage();
    // A text of the extraction's: shown unless a track ahead of it is
    // being finished, kept for when none is.
    void ShowExtraction(const QString& text, int index);
    // The finishing of a track is over: it leaves the tracks the window may
    // follow before it goes, then the next track to be finished shows, else
    // the extraction when it has gone on since.
    void FinishingEnded(std::unique_ptr<TFinishJob> job);
    void AddFailure(int index, const QString& cause);
    // Puts the track's files in place, all under one name: base, where
    // none of them would replace a file the user did not choose to replace
    // (`chosen`) nor one this run made; else the first free " (n)". Once
    // the first file stands, firstStands is called with its name (a later
    // file's failure then leaves it standing, told as the track's done).
    void PutInPlace(const QString& base, const std::vector<TTrackFile>& files,
                    const QStringList& chosen,
                    const std::function<void(const QString&)>& firstStands);
    // The number of the disc's last audio track.
    int TrackTotal() const;
    // A track's failure: the status shows it; a box shows it once per cause
    // in a run (a destination that refuses every file says so once).
    void ReportFailure(const QString& text, const QString& cause);

    TWindowView m_windowView;
    IRipRunView& m_view;
    // The view itself, called on the window's thread.
    IRipRunView& m_windowSide;
    const TRipTracks& m_tracks;
    const QStringList& m_outputList;
    TCdRipper& m_ripper;
    TRipEncoders m_encoders;
    QString m_format;
    bool m_deleteWav;
    QList<bool> m_replace;
    QStringList m_reportedCauses;
    QString m_lastFailure;
    // The files this run has put in place.
    QStringList m_madeFiles;
    // Set and read on the window's thread only.
    bool m_inStep = false;
    std::atomic<bool> m_stopped{false};
    QList<int> m_completed;
    QList<QPair<int, QString>> m_failures;
    // Guards the lists above, the reported causes and the last failure:
    // both threads of a run add to them.
    mutable std::recursive_mutex m_listsMutex;
    // Without a window call the pieces of both threads run where they are
    // asked for, one at a time.
    std::recursive_mutex m_pieceMutex;
    // The tracks whose first read was whole, in order.
    QList<int> m_readWhole;
    // Whether this run has read the disc's extras.
    bool m_extrasRead = false;
    std::unique_ptr<TRipToc> m_lastToc;
    // The finishing threads and their queue.
    std::vector<std::unique_ptr<TFinisher>> m_finishers;
    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<std::unique_ptr<TFinishJob>> m_queue;
    bool m_queueClosed = false;
    // Tracks handed over and not yet finished, and the order of the next.
    std::atomic<int> m_finishing{0};
    int m_nextOrder = 0;
    // Under m_shownMutex: the tracks handed over and not yet finished, by
    // their order.
    std::map<int, TFinishJob*> m_live;
    // Encoded tracks waiting for those before them; the order of the next
    // to put in place, and whether a thread is putting them in place.
    std::mutex m_placeMutex;
    std::map<int, std::unique_ptr<TFinishJob>> m_encodedJobs;
    int m_nextPlace = 0;
    bool m_placing = false;
    // The extraction's last text and track, shown again after a finishing.
    std::mutex m_shownMutex;
    QString m_extractionText;
    int m_extractionTrack = -1;
    int m_extractionSerial = 0;
    // The number of the last decision taken (under m_shownMutex) and of the
    // last shown (on the window's thread).
    int m_showNumber = 0;
    int m_shownNumber = 0;
};
