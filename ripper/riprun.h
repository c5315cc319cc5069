#pragma once
// One processing run's steps, as the worker calls them: the start and end
// steps on the window's thread, and per track, on the worker's, the check
// mark, the table of contents, the output line, the extraction, the
// encoding with its tag and the removal of the intermediate files. A
// track's step hands what touches the window (the view, the boxes, the
// verification's calls) to the window's thread and waits for it.
#include "encoders/riptagwriter.h"
#include "ripper/riptracks.h"
#include "ripper/trackprocesser.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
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

// The encoders a run hands its files to; each raises its error.
struct TRipEncoders {
    std::function<void(const QString& wav, const QString& mp3)> EncodeMp3;
    // False when nothing was converted and the user has been told (the
    // plug-in is missing): the track's files stay as they are.
    std::function<bool(const QString& wav, const QString& ogg, const QString& tag)> EncodeOgg;
    // Writes the tag side file the Ogg encoder reads.
    std::function<void(const QString& tag, const TTrackValues& values)> WriteTagFile;
    // Asks the encode under way to end after the chunk in hand (the
    // encoder then raises its error).
    std::function<void()> Stop;
    // The encoder of a format with a class of its own (FLAC, Opus), unset
    // for the others: the extension of its files without the dot, the
    // format its tags are written in, and the encoding of one file (the
    // job's stop and progress are the set's own).
    QString FileExtension;
    TRipTagFormat FileTagFormat = TRipTagFormat::Flac;
    std::function<TEncodeStatus(TEncodeJob job)> EncodeFile;
    // Writes the tags on a finished file, still under its temporary name
    // (WriteRipTags); unset, the files keep what their encoder wrote.
    std::function<void(const QString& path, TRipTagFormat format, const TRipTagFields& fields)>
        WriteTags;
};

// A track's tag fields from its values; trackTotal is the number of the
// disc's last audio track (0 when unknown).
TRipTagFields RipTagFields(const TTrackValues& values, int trackTotal);

class TRipRun : public ITrackSteps {
public:
    // replace: per line of the output list, whether the user chose to
    // replace files already at its names; no other existing file is ever
    // replaced (the track then fails with the cause).
    TRipRun(IRipRunView& view, const TRipTracks& tracks, const QStringList& outputList,
            TCdRipper& ripper, TRipEncoders encoders, QString format, bool deleteWav,
            QList<bool> replace = {});

    void BeginRun() override;
    int TrackCount() override;
    void ProcessTrack(int index) override;
    void EndRun() override;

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
    void DoTrack(int index);
    // Puts the track's files in place, all under one name: base, where
    // none of them would replace a file the user did not choose to replace
    // (`chosen`) nor one this run made; else the first free " (n)". Once
    // the first file stands, firstStands is called with its name (a later
    // file's failure then leaves it standing, told as the track's done).
    void PutInPlace(const QString& base, const std::vector<TTrackFile>& files,
                    const QStringList& chosen,
                    const std::function<void(const QString&)>& firstStands);
    // Writes the track's tags on its finished file, still under its
    // temporary name.
    void TagFile(const QString& path, TRipTagFormat format, int index, TRipTagFields fields);
    // The number of the disc's last audio track.
    int TrackTotal() const;
    // A track's failure: the status shows it; a box shows it once per cause
    // in a run (a destination that refuses every file says so once).
    void ReportFailure(const QString& text, const QString& cause);

    TWindowView m_windowView;
    IRipRunView& m_view;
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
};

// The ID3v1 tag of a track from its values.
void TagFromValues(const QString& path, const TTrackValues& values);
