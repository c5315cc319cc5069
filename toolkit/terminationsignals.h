#pragma once
// The end of the session as signals bring it: SIGTERM (the desktop logs
// out, `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal went
// away). The process's handler of each only writes the signal's number
// into a pipe; TTerminationSignals reads the pipe in the event loop and
// reports each signal there, where the program can close in order.
//
// Libraries loaded later may set handlers of their own for these signals
// (video and audio output libraries do); ReclaimTerminationSignals puts
// ours back, and whoever loads such a library calls it afterwards. A
// signal that was ignored when the program started (`nohup` ignores
// SIGHUP) stays ignored.
#include <QObject>
#include <memory>

class QSocketNotifier;

// Installs the handlers for the whole process; later calls do what
// ReclaimTerminationSignals does. The handlers serve every thread and no
// signal is blocked, so programs started later inherit nothing of this.
// Raises ELorimelError when the pipe cannot be made.
void InstallTerminationSignals();
// Puts our handlers back where another took their place, and lets the
// calling thread receive the signals. Does nothing before
// InstallTerminationSignals.
void ReclaimTerminationSignals() noexcept;

class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    // Reads what the handlers write (InstallTerminationSignals first; a
    // signal caught before this object exists is reported once the event
    // loop runs).
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;

signals:
    // One of the three signals arrived.
    void received(int signalNumber);

private:
    void ReadPending();

    std::unique_ptr<QSocketNotifier> m_notifier;
};
