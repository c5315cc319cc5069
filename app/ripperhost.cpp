#include "app/ripperhost.h"

#include "appearance/colorscheme.h"
#include "download/encodercheck.h"
#include "ripper/solcaro.h"
#include "support/programfolder.h"
#include "support/supportlanguage.h"
#include "toolkit/application.h"
#include "toolkit/component.h"
#include "toolkit/dialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <type_traits>
#include <utility>

namespace {

// The library's entry points as its header declares them.
using AbiFn = decltype(&_SolcaroAbi);
using StartFn = decltype(&_StartCdRipper);
using GetFormFn = decltype(&_GetMainForm);
using VoidFn = decltype(&_Minimize);
static_assert(std::is_same_v<VoidFn, decltype(&_Restore)>);

const QString HostName = QStringLiteral("RipperHost");

// The host whose ripper runs: the library's close handler is a plain
// function without arguments.
TRipperHost* ActiveHost = nullptr;

// Runs under the library's code: nothing may unwind into it.
void OnRipperClosedHandler() noexcept {
    try {
        if (ActiveHost)
            ActiveHost->OnRipperClosed();
    } catch (...) {
        try {
            TApplication::ShowCurrentException();
        } catch (...) {
        }
    }
}

QString ErrorTitle() {
    return Translate(QStringLiteral("TTL_DLL_ERRORE"), QStringLiteral("Errore DLL"));
}

QString MissingText() {
    return Translate(QStringLiteral("MSG_DLL_CDRIPPER_MANCANTE"),
                     QStringLiteral("Impossibile trovare la libreria 'libSolcaro.so'"));
}

QString CallErrorText() {
    return Translate(QStringLiteral("MSG_DLL_CDRIPPER_ERRORE"),
                     QStringLiteral("Errore nella invocazione della libreria 'libSolcaro.so'"));
}

// A library that is there but does not load: the loader says why.
QString LoadErrorText(const QString& reason) {
    return MissingText() + QStringLiteral("\n\n") + reason;
}

// Counts a call into or from the library while it lasts.
class TLibraryCall {
public:
    explicit TLibraryCall(int& calls) : m_calls(calls) { ++m_calls; }
    ~TLibraryCall() { --m_calls; }
    TLibraryCall(const TLibraryCall&) = delete;
    TLibraryCall& operator=(const TLibraryCall&) = delete;

private:
    int& m_calls;
};

QString FolderOf(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

} // namespace

TRipperHost::TEnvironment TRipperHost::DefaultEnvironment() {
    TEnvironment environment;
    // Beside the executable, then the installed tree's lib/lorimel wherever
    // the tree was put, then the folder the build was configured to install to.
    environment.LibraryFolders = RipperLibraryFolders();
    environment.SystemEncoderPresent = [] {
        return static_cast<bool>(TLibraryHandle::Open(QString::fromLatin1(EncoderFileName)));
    };
    environment.RunDownload = [] { return RunEncoderDownload(); };
    return environment;
}

TRipperHost::TRipperHost(QTimer* deinitTimer, TForm* owner)
    : QObject(owner), m_owner(owner), m_deinitTimer(deinitTimer) {
    setObjectName(HostName);
    if (deinitTimer)
        connect(deinitTimer, &QTimer::timeout, this, &TRipperHost::AsyncDeinitTimerTimer);
}

TRipperHost::~TRipperHost() {
    // The main window goes: a ripper window still open goes first, then
    // the library.
    if (m_library && !m_closed)
        m_window = RipperWindow();
    Unload();
}

void TRipperHost::Report(const QString& text) const {
    if (m_owner)
        m_owner->ReportError(text, ErrorTitle());
}

QString TRipperHost::FindLibrary() const {
    for (const QString& folder : Environment.LibraryFolders) {
        const QString path = FolderOf(folder) + QString::fromLatin1(LibraryFileName);
        if (QFile::exists(path))
            return path;
    }
    return {};
}

void TRipperHost::Start() {
    // Closed and waiting for the unload tick: the user who has just closed
    // the ripper opens it again. The unload is done now (or, while the
    // released window still ends its work, once it has gone).
    if (m_library && m_closed) {
        if (m_window) {
            if (!std::exchange(m_startWhenGone, true))
                connect(m_window, &QObject::destroyed, this, [this] {
                    QMetaObject::invokeMethod(this, &TRipperHost::StartWhenGone,
                                              Qt::QueuedConnection);
                });
            return;
        }
        if (m_libraryCalls == 0)
            Unload();
    }
    if (m_library) {
        Report(Translate(QStringLiteral("MSG_DLL_CDRIPPER_SINGLETON"),
                         QStringLiteral("Il modulo Cd Ripper risulta già in esecuzione")));
        return;
    }
    StartRipper();
}

bool TRipperHost::EnsureEncoderLibrary() {
    const QString local = ProgramFolder() + QString::fromLatin1(EncoderFileName);
    if (QFile::exists(local)) {
        // Tried in a process of its own before the player loads it: a file
        // left by an earlier download may be anything.
        if (FindInFolders(Environment.LibraryFolders, QString::fromLatin1(EncoderCheckerName))
                .isEmpty()) {
            Report(EncoderLoadProblem(local, Environment.LibraryFolders));
            return false;
        }
        const QString problem = EncoderLoadProblem(local, Environment.LibraryFolders);
        if (problem.isEmpty())
            return true;
        // It cannot serve the ripper: it goes, and the download is offered
        // again.
        if (!QFile::remove(local)) {
            Report(problem);
            return false;
        }
        Report(Translate("MSG_ENCODER_RIMOSSO",
                         "La libreria di encoding '%1' non può servire il Cd Ripper ed è "
                         "stata rimossa:\n%2")
                   .arg(local, problem));
    }
    if (Environment.SystemEncoderPresent && Environment.SystemEncoderPresent())
        return true;
    if (!Environment.RunDownload)
        return false;
    const TDownloadRun download = Environment.RunDownload();
    if (!download.Problem.isEmpty())
        Report(download.Problem);
    return download.Result == mrOk;
}

void TRipperHost::StartRipper() {
    try {
        if (!EnsureEncoderLibrary())
            return;
        const QString path = FindLibrary();
        if (path.isEmpty()) {
            Report(MissingText());
            return;
        }
        QString error;
        // The program folder's encoder goes first, so that the library's
        // link to it is met wherever the program is installed.
        const QString encoder = ProgramFolder() + QString::fromLatin1(EncoderFileName);
        if (QFile::exists(encoder)) {
            m_encoder = TLibraryHandle::Open(encoder, &error, true);
            if (!m_encoder) {
                Report(LoadErrorText(error));
                return;
            }
        }
        m_library = TLibraryHandle::Open(path, &error);
        if (!m_library) {
            m_encoder.Close();
            Report(LoadErrorText(error));
            return;
        }
        // A library of another build is not called at all.
        AbiFn abi = nullptr;
        if (!m_library.Resolve("_SolcaroAbi", abi) || abi() != SOLCARO_ABI) {
            Unload();
            Report(LoadErrorText(Translate("MSG_DLL_ALTRA_VERSIONE",
                                           "la libreria è di un'altra versione del programma")));
            return;
        }
        StartFn start = nullptr;
        if (!m_library.Resolve("_StartCdRipper", start)) {
            Report(CallErrorText());
            Unload();
            return;
        }
        // Before the call: the library may report its end while starting.
        m_closed = false;
        ActiveHost = this;
        const QByteArray scheme = QFile::encodeName(CurrentSchemePath());
        const QByteArray language = CurrentLanguage().toUtf8();
        {
            TLibraryCall call(m_libraryCalls);
            start(scheme.constData(), language.constData(), &OnRipperClosedHandler);
        }
        // The main window closed while the ripper was starting (a box shown
        // meanwhile): its window goes now.
        if (std::exchange(m_releaseAfterCall, false))
            MainWindowClosing();
    } catch (...) {
        TApplication::ShowCurrentException();
    }
}

void TRipperHost::OnRipperClosed() {
    if (!m_library || m_closed)
        return;
    TLibraryCall call(m_libraryCalls);
    // The library stays loaded for now in every case: its code is on the
    // stack below this call. The unload timer takes it away.
    MarkClosed();
    GetFormFn getMainForm = nullptr;
    if (!m_library.Resolve("_GetMainForm", getMainForm)) {
        Report(CallErrorText());
        return;
    }
    m_window = static_cast<QWidget*>(getMainForm());
    if (!m_window)
        return;
    m_window->close();
    if (m_window)
        m_window->deleteLater();
}

void TRipperHost::StartWhenGone() {
    if (!std::exchange(m_startWhenGone, false) || m_window)
        return;
    Start();
}

void TRipperHost::AsyncDeinitTimerTimer() {
    // Nor while the released window is still there: it may be finishing a
    // track, with the library's code under this tick.
    if (!m_closed || m_libraryCalls > 0 || m_window)
        return;
    Unload();
}

void TRipperHost::MarkClosed() {
    m_closed = true;
    // The player does not wake up for nothing while no ripper waits to go.
    if (m_deinitTimer && !m_deinitTimer->isActive())
        m_deinitTimer->start();
}

void TRipperHost::Unload() {
    // Its window goes before its code, in case the release has not run yet.
    delete m_window.data();
    m_library.Close();
    m_encoder.Close();
    m_closed = false;
    if (m_deinitTimer)
        m_deinitTimer->stop();
    if (ActiveHost == this)
        ActiveHost = nullptr;
}

void TRipperHost::CallEntry(const char* name) const {
    if (!m_library || m_closed)
        return;
    VoidFn entry = nullptr;
    if (m_library.Resolve(name, entry))
        entry();
}

void TRipperHost::Minimize() {
    CallEntry("_Minimize");
}

void TRipperHost::Restore() {
    CallEntry("_Restore");
}

void TRipperHost::MainWindowClosing() {
    m_startWhenGone = false;
    // Not from under a call of the library still running: it may use its
    // window when the call goes on.
    if (!m_library || m_closed)
        return;
    if (m_libraryCalls > 0) {
        m_releaseAfterCall = true;
        return;
    }
    m_window = RipperWindow();
    MarkClosed();
    // Released, not deleted here: the program's end may come while the
    // ripper's own code runs (a dialog, a box, a track's step), which
    // cannot be left half done. The window hides at once, stops its run
    // and goes as soon as its code has returned.
    if (m_window) {
        m_window->hide();
        m_window->deleteLater();
    }
}

QWidget* TRipperHost::RipperWindow() const {
    GetFormFn getMainForm = nullptr;
    if (!m_library || m_closed || !m_library.Resolve("_GetMainForm", getMainForm))
        return nullptr;
    return static_cast<QWidget*>(getMainForm());
}

TRipperHost& RipperHostOf(TForm* owner, QTimer* deinitTimer) {
    if (auto* host = owner->findChild<TRipperHost*>(HostName, Qt::FindDirectChildrenOnly))
        return *host;
    return *new TRipperHost(deinitTimer, owner);
}

void RipperMinimize(QObject* owner) {
    if (auto* host = owner->findChild<TRipperHost*>(HostName, Qt::FindDirectChildrenOnly))
        host->Minimize();
}

void RipperMainWindowClosing(QObject* owner) {
    if (auto* host = owner->findChild<TRipperHost*>(HostName, Qt::FindDirectChildrenOnly))
        host->MainWindowClosing();
}

void RipperRestore(QObject* owner) {
    if (auto* host = owner->findChild<TRipperHost*>(HostName, Qt::FindDirectChildrenOnly))
        host->Restore();
}
