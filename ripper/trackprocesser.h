#pragma once
// The worker of a processing run. It only paces the run: every step runs on
// the window's thread through a blocking queued call, so no two steps ever
// run at once and the steps may use the window freely. Between tracks it
// pauses and looks at its cancel flag.
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>

// The steps of a run, called on the window's thread in this order: BeginRun;
// for each index below TrackCount, ProcessTrack (which handles its own
// errors); EndRun, in every case.
class ITrackSteps {
public:
    virtual ~ITrackSteps() = default;
    virtual void BeginRun() = 0;
    virtual int TrackCount() = 0;
    virtual void ProcessTrack(int index) = 0;
    virtual void EndRun() = 0;
};

class TTrackProcesser : public QThread {
    Q_OBJECT
public:
    static constexpr int PauseMs = 200;

    // `context` lives on the window's thread; the steps run there.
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

protected:
    void run() override;

private:
    // Runs a step on the window's thread and waits for it; false when the
    // run was abandoned.
    bool OnWindowThread(const std::function<void()>& step);

    ITrackSteps& m_steps;
    QPointer<QObject> m_context;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_abandoned{false};
    std::atomic<int> m_index{-1};
};
