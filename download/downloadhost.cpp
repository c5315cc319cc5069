/*
 * Opens the encoder download library and runs its window from the player. ResolveRun checks the
 * library's build number and looks up its run entry point. RunEncoderDownload passes the current
 * language to that entry point and maps a negative result to mrNone.
 */
#include "download/downloadlibrary.h"

#include "playback/programlibrary.h"
#include "support/programfolder.h"
#include "support/supportlanguage.h"
#include "toolkit/dialogs.h"

#include <QDir>

namespace {

// Why the library cannot run the window; empty when it can (and `run` is
// then set).
QString ResolveRun(TProgramLibrary& library, TDownloadRunFn& run) {
    if (!library.CheckBuild(kDownloadAbiSymbol, kDownloadAbi) ||
        !library.Resolve(kDownloadRunSymbol, run))
        return library.Error();
    return {};
}

} // namespace

TDownloadRun RunEncoderDownload(TProgramLibrary& library) {
    TDownloadRunFn run = nullptr;
    const QString problem = ResolveRun(library, run);
    if (!problem.isEmpty())
        return {mrNone, Translate("MSG_DOWNLOAD_LIBRERIA",
                                  "Impossibile aprire la finestra di download dell'encoder:\n%1")
                            .arg(problem)};
    // The UTF-8 bytes stay alive in language for the whole call, since the library gets only the
    // pointer.
    const QByteArray language = CurrentLanguage().toUtf8();
    const int result = run(language.constData());
    return {result < 0 ? int(mrNone) : result, {}};
}

TDownloadRun RunEncoderDownload() {
    // The library object is made at the first call and kept for the rest of the process, so later
    // calls reuse it.
    static TProgramLibrary library(kDownloadLibraryFileName);
    return RunEncoderDownload(library);
}

void CleanDownloadTemporaryFolder() {
    QDir(ProgramFolder() + QLatin1String(kDownloadTemporaryFolder)).removeRecursively();
}
