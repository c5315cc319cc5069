#include "ripper/trackprocesser.h"

#include "toolkit/application.h"

#include <QCoreApplication>

TTrackProcesser::TTrackProcesser(ITrackSteps& steps, QObject* context)
    : m_steps(steps), m_context(context) {}

TTrackProcesser::~TTrackProcesser() {
    AbandonAndWait();
}

void TTrackProcesser::AbandonAndWait() {
    m_abandoned = true;
    m_cancel = true;
    // A step the worker is waiting for is dropped with its queued call, which
    // lets the worker go on and end; a call posted just now goes the same way
    // on the next round.
    while (isRunning()) {
        if (m_context)
            QCoreApplication::removePostedEvents(m_context, QEvent::MetaCall);
        wait(10);
    }
}

bool TTrackProcesser::OnWindowThread(const std::function<void()>& step) {
    if (m_abandoned)
        return false;
    QObject* context = m_context.data();
    if (!context)
        return false;
    bool ran = false;
    const auto run = [this, &step, &ran] {
        if (m_abandoned)
            return;
        ran = true;
        try {
            step();
        } catch (...) {
            TApplication::ShowCurrentException();
        }
    };
    if (QThread::currentThread() == context->thread())
        run();
    else
        QMetaObject::invokeMethod(context, run, Qt::BlockingQueuedConnection);
    return ran;
}

void TTrackProcesser::run() {
    // The flag starts clear (a worker makes one run); a cancel or a close
    // that came before this first step must not be undone by it.
    if (!OnWindowThread([this] { m_steps.BeginRun(); }))
        return;
    for (int i = 0;; ++i) {
        int count = 0;
        if (!OnWindowThread([this, &count] { count = m_steps.TrackCount(); }))
            break;
        if (i >= count)
            break;
        m_index = i;
        // The track's own step, on this thread; it hands its window work
        // over itself.
        try {
            m_steps.ProcessTrack(i);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            OnWindowThread([error] { std::rethrow_exception(error); });
        }
        if (m_abandoned)
            break;
        // A cancel ends the run at once, without the pause.
        if (m_cancel)
            break;
        msleep(PauseMs);
        if (m_cancel)
            break;
    }
    // What the tracks' steps left going ends before the run does, also
    // when the window goes.
    try {
        m_steps.FinishRun(m_abandoned);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        OnWindowThread([error] { std::rethrow_exception(error); });
    }
    if (m_abandoned)
        return;
    OnWindowThread([this] { m_steps.EndRun(); });
}
