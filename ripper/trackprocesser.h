#pragma once
// The worker of a processing run. The start, the count and the end of the
// run are steps on the window's thread (blocking queued calls); a track's
// step runs on the worker itself, so the long work of a track (reading the
// disc, encoding, writing) never holds up the window. A track's step hands
// what touches the window to the window's thread through OnWindowThread and
// waits for it meanwhile, so the window and the worker never work on the
// same objects at once. Between tracks the worker pauses and looks at its
// cancel flag.
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>

// The steps of a run, in this order: BeginRun; for each index below
// TrackCount, ProcessTrack (which handles its own errors); FinishRun, which
// ends what the tracks' steps left going (abandoned: at once); EndRun,
// unless abandoned. All but ProcessTrack and FinishRun are called on the
// window's thread; those two on the worker's.
class ITrackSteps {
public:
    virtual ~ITrackSteps() = default;
    virtual void BeginRun() = 0;
    virtual int TrackCount() = 0;
    virtual void ProcessTrack(int index) = 0;
    virtual void FinishRun(bool abandoned) { (void)abandoned; }
    virtual void EndRun() = 0;
};

class TTrackProcesser : public QThread {
    Q_OBJECT
public:
    static constexpr int PauseMs = 200;

    // `context` lives on the window's thread; the window's steps run there.
    TTrackProcesser(ITrackSteps& steps, QObject* context);
    ~TTrackProcesser() override;

    // No further track starts (the steps stop the one in progress
    // themselves), and the run ends without its pause.
    void Cancel() { m_cancel = true; }
    bool Cancelled() const { return m_cancel; }
    int CurrentIndex() const { return m_index; }
    // The window is going away without waiting: the worker makes no
    // further step, and this returns once it has ended. Call on the
    // window's thread, never from inside a step.
    void AbandonAndWait();

    // Runs a step on the window's thread and waits for it; false when the
    // run was abandoned and the step did not run. Called there, the step
    // runs at once. An error the step raises is shown there.
    bool OnWindowThread(const std::function<void()>& step);

protected:
    void run() override;

private:

    ITrackSteps& m_steps;
    QPointer<QObject> m_context;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_abandoned{false};
    std::atomic<int> m_index{-1};
};
