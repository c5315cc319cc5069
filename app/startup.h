#pragma once
// The first instance's side of the hand-off: files that later starts hand
// over reach the main window, and their requests to come forward raise it.
// Files handed over before this call were held and reach it first.
// And the end of the session: a termination signal closes the program as
// closing its main window does.
#include <QObject>
#include <QPointer>

class TFormLorimel;
class TSingleInstance;
class TTerminationSignals;

void ConnectHandOff(TSingleInstance& instance, TFormLorimel& form);

// Closes the program when SIGTERM, SIGINT or SIGHUP arrives, in whatever
// state it is: the main window closes (playback stops, the play modes are
// written) and every event loop ends, a modal box's included, so that the
// program returns from its main loop and releases the engine and the
// single-instance socket on its way out. A signal that arrives before the
// main window exists ends the loops of the boxes shown while it is made;
// the window then closes as soon as it is given.
class TSessionEnd : public QObject {
    Q_OBJECT
public:
    // How long the orderly end may take before the process ends anyway
    // (with status 0) when the watchdog is on: a library that hangs must
    // not keep a logging-out desktop waiting.
    static constexpr int WatchdogMs = 5000;

    explicit TSessionEnd(TTerminationSignals& watch, QObject* parent = nullptr);

    // The program's own end sets it; tests that run inside one process
    // leave it off.
    void SetWatchdog(bool on) noexcept { m_watchdog = on; }

    // The main window from now on; closes it at once when a signal came
    // while it was being made.
    void SetMainWindow(TFormLorimel* form);
    // A signal arrived: the program is to end.
    bool Requested() const noexcept { return m_requested; }

    // What a signal does (tests call it directly).
    void End();

private:
    QPointer<TFormLorimel> m_form;
    bool m_watchdog = false;
    bool m_requested = false;
    bool m_closed = false;
};
