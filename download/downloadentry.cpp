// libLorimelDownload.so: the encoder download window and Qt's network
// module it needs, behind the entry points of downloadlibrary.h.
#include "download/downloadlibrary.h"
#include "download/formdownloadlame.h"
#include "support/configurazione.h"
#include "support/supportlanguage.h"
#include "toolkit/application.h"

#define LORIMEL_EXPORT extern "C" __attribute__((visibility("default")))

LORIMEL_EXPORT int LorimelDownloadAbi() {
    return kDownloadAbi;
}

LORIMEL_EXPORT int LorimelDownloadRun(const char* languageName) {
    try {
        // This copy of the store and of the language is the library's own:
        // it is opened on the player's file (one program folder for the
        // whole process) before each window, so that the window reads the
        // settings as they are now.
        ConfigInit(QStringLiteral("Lorimel"));
        const QString language = languageName ? QString::fromUtf8(languageName) : QString();
        SetCurrentLanguage(language);
        // The window loads the table of a language; the built-in texts need
        // none, whatever an earlier window loaded.
        if (language.isEmpty())
            ResetMessageTable();
        return TFormDownloadLame::Execute();
    } catch (...) {
        try {
            TApplication::ShowCurrentException();
        } catch (...) {
        }
        return -1;
    }
}
