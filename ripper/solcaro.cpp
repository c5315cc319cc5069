// The library's exports. Nothing may escape them: an error while the window
// is prepared is shown in the error dialog and the call returns normally.
#include "ripper/solcaro.h"

#include "appearance/colorscheme.h"
#include "ripper/cdtocsource.h"
#include "ripper/formcdripper.h"
#include "support/configurazione.h"
#include "toolkit/application.h"
#include "toolkit/translation.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QPointer>

#include <dlfcn.h>

namespace {

// The window the last start created; null once it is gone.
QPointer<TFormCdRipper> FormCdRipper;

QString CopyArgument(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

// Shows the current exception; a failure to show it is dropped, so that
// nothing leaves the library.
void ShowCurrentExceptionSafely() noexcept {
    try {
        TApplication::ShowCurrentException();
    } catch (...) {
    }
}

// The library has its own copy of the settings store. It is opened on the
// host's settings file (the program folder is the same for the whole
// process) before each window, so the window's placement finds it. Sharing
// the file is safe: every write re-reads it and replaces it whole, and host
// and library run on one thread. The device the settings name stands for
// the drive from this start on.
void OpenSettings() {
    ConfigInit(QStringLiteral("Lorimel"));
    ApplyRipperDeviceSetting();
}

// Qt's network module, which the CDDB look-up loads with this library, ties
// itself to the application object for the rest of the process; it must
// stay when the host unloads this library, so it is kept loaded for good.
void KeepNetworkModuleLoaded() {
    static const bool kept = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<const void*>(&QNetworkAccessManager::staticMetaObject),
                   &info) == 0 ||
            !info.dli_fname)
            return false;
        return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    (void)kept;
}

// Creates and prepares the window, in this order: open the settings, create,
// copy the arguments, remember the handler and the scheme file, paint,
// translate.
TFormCdRipper* PrepareWindow(const char* schemeArg, const char* languageArg,
                             TRipperCloseHandler onClose) {
    KeepNetworkModuleLoaded();
    OpenSettings();
    FormCdRipper = new TFormCdRipper;
    TFormCdRipper* form = FormCdRipper;
    const QString schemeFile = CopyArgument(schemeArg);
    const QString languageName = CopyArgument(languageArg);
    if (onClose)
        form->SetCloseHandler(onClose);
    form->SetSchemeFile(schemeFile);
    ApplyColorScheme(form, schemeFile);
    if (!languageName.isEmpty())
        TranslateForLanguage(form, languageName);
    return form;
}

// A start that failed leaves no window behind, and a host waiting for the
// close handler hears that the ripper is gone.
void DropFailedWindow(TRipperCloseHandler onClose) noexcept {
    try {
        delete FormCdRipper.data();
    } catch (...) {
    }
    if (onClose)
        onClose();
}

} // namespace

extern "C" {

void _StartCdRipper(const char* colourSchemeFile, const char* languageName, void (*onClose)(void)) {
    try {
        PrepareWindow(colourSchemeFile, languageName, onClose)->show();
    } catch (...) {
        ShowCurrentExceptionSafely();
        DropFailedWindow(onClose);
    }
}

int _StartModalCdRipper(const char* colourSchemeFile, const char* languageName) {
    try {
        TFormCdRipper* form = PrepareWindow(colourSchemeFile, languageName, nullptr);
        int result = -1;
        QEventLoop loop;
        QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
        QObject::connect(form, &TFormCdRipper::closing, &loop,
                         [&result](int modalResult) { result = modalResult; });
        form->setWindowModality(Qt::ApplicationModal);
        form->show();
        if (FormCdRipper)
            loop.exec(QEventLoop::DialogExec);
        return result;
    } catch (...) {
        ShowCurrentExceptionSafely();
        DropFailedWindow(nullptr);
        return -1;
    }
}

void* _GetMainForm(void) {
    return static_cast<QWidget*>(FormCdRipper.data());
}

int _SolcaroAbi(void) {
    return SOLCARO_ABI;
}

void _Minimize(void) {
    try {
        if (FormCdRipper)
            FormCdRipper->hide();
    } catch (...) {
        ShowCurrentExceptionSafely();
    }
}

void _Restore(void) {
    try {
        if (FormCdRipper) {
            FormCdRipper->show();
            FormCdRipper->raise();
        }
    } catch (...) {
        ShowCurrentExceptionSafely();
    }
}

} // extern "C"
