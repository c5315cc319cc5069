#pragma once
// The player's side of the CD ripper: loads libSolcaro.so when the user asks
// for the ripper (after making sure the MP3 encoder library is there),
// starts its window, hides and shows it with the main window, and unloads
// the library on a tick of the main window's unload timer after the ripper
// window was closed, never from inside the library's own call. At most one
// ripper runs at a time. What goes wrong on the way is reported to the main
// window that owns the host (TForm::ReportError), which shows it.
#include "download/downloadlibrary.h"
#include "playback/libraryhandle.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QTimer;
class TForm;

class TRipperHost : public QObject {
    Q_OBJECT
public:
    static constexpr const char* LibraryFileName = "libSolcaro.so";
    static constexpr const char* EncoderFileName = "libmp3lame.so.0";

    // What the host asks of the system; tests replace parts of it.
    struct TEnvironment {
        // Folders searched for the library, in order, each ending in "/".
        QStringList LibraryFolders;
        // Whether the system's loader finds the encoder library.
        std::function<bool()> SystemEncoderPresent;
        // Runs the encoder download window modally: its modal result, or
        // why it could not be shown.
        std::function<TDownloadRun()> RunDownload;
    };
    // The executable's folder, then the installed library folder; the
    // system's loader; the download window.
    static TEnvironment DefaultEnvironment();

    // Unloads on the ticks of `deinitTimer` (the main window's), which the
    // host runs only while a closed library waits to be unloaded. `owner`,
    // the main window, is told every problem.
    TRipperHost(QTimer* deinitTimer, TForm* owner);
    ~TRipperHost() override;

    TEnvironment Environment = DefaultEnvironment();

    // The menu item and the playlist window's button: refused (reported to
    // the owner) while a ripper window is open; else StartRipper. A ripper closed and
    // waiting to be unloaded is unloaded first (or, while its window still
    // ends its work, the start comes once the window has gone).
    void Start();
    // True when the encoder library is present, or the download window
    // obtained it. A program folder's copy that cannot serve is removed,
    // and the owner told so, before the download is offered.
    bool EnsureEncoderLibrary();
    void StartRipper();
    // The library's close handler: closes and releases its window.
    void OnRipperClosed();
    // The unload timer's tick.
    void AsyncDeinitTimerTimer();
    // The main window was minimised or restored.
    void Minimize();
    void Restore();
    // The main window closes: a ripper window still open is released now,
    // so that it cannot refuse the program's end; the library goes with
    // the host.
    void MainWindowClosing();

    bool Loaded() const { return static_cast<bool>(m_library); }
    bool Closed() const { return m_closed; }
    // The ripper window while the ripper runs, else null.
    QWidget* RipperWindow() const;

private:
    QString FindLibrary() const;
    void Unload();
    // The library's window has closed: the unload timer runs until the
    // library has gone.
    void MarkClosed();
    void StartWhenGone();
    void CallEntry(const char* name) const;
    // Tells the owner, under the title of the library errors.
    void Report(const QString& text) const;

    TForm* m_owner;
    TLibraryHandle m_encoder;
    TLibraryHandle m_library;
    QPointer<QTimer> m_deinitTimer;
    bool m_closed = false;
    // Calls into the library, or from it into the host, still running: a
    // box shown meanwhile runs the event loop, and its timer tick must not
    // take the library's code away from under them.
    int m_libraryCalls = 0;
    QPointer<QWidget> m_window;
    // A start asked for while the released window ends its work.
    bool m_startWhenGone = false;
    // The main window closed during a call into the library.
    bool m_releaseAfterCall = false;
};

// The host of a main window, made at the first call; `deinitTimer` is the
// window's unload timer.
TRipperHost& RipperHostOf(TForm* owner, QTimer* deinitTimer);
// The main window's hooks: nothing happens while no host was made.
void RipperMinimize(QObject* owner);
void RipperRestore(QObject* owner);
void RipperMainWindowClosing(QObject* owner);
