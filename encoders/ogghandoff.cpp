/*
 * Hands a WAV track to the Ogg Vorbis plug-in library. The library file is searched for in a list
 * of folders, loaded, and its entry point resolved; the window's bit rate and sample rate texts
 * become numbers; the call gets a plain C progress callback that reaches the OnProgress handler
 * through a thread-local pointer set for the call's length. A missing library or entry point is
 * shown as a message and answered false, while a non-zero plug-in result raises EOggEncodeError
 * after OnFinished has run.
 */
#include "encoders/ogghandoff.h"

#include "playback/libraryhandle.h"
#include "support/programfolder.h"
#include "support/supportlanguage.h"
#include "toolkit/messages.h"

#include <QFile>
#include <QFileInfo>

#include <array>

namespace {

struct TBitRateStep {
    int FromKbps;
    int BitsPerSecond;
};
// The bit rate combo's value (kbit/s) from which each rate applies.
constexpr std::array<TBitRateStep, 8> kBitRateSteps{{
    {320, 320000},
    {256, 256000},
    {224, 224000},
    {192, 192000},
    {160, 160000},
    {128, 128000},
    {112, 112000},
    {96, 96000},
}};
constexpr int kLowestBitRate = 80000;
constexpr int kDefaultKbps = 128;
constexpr int kDefaultSampleRate = 44100;

// Ensures a trailing slash so a file name can be appended; "/opt/lib" becomes "/opt/lib/", and
// "/opt/lib/" stays as it is.
QString FolderOf(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The progress handler of the plug-in call under way; the plug-in's callback is a
// plain C function and finds its way back through it. Only the window
// thread hands tracks off.
thread_local const std::function<void(int)>* CurrentProgress = nullptr;

extern "C" int ForwardProgress(int percent) {
    // The answer is always 0, so the plug-in is never asked to stop from here.
    if (CurrentProgress && *CurrentProgress)
        (*CurrentProgress)(percent);
    return 0;
}

// Sets the running hand-off for the length of one plug-in call.
class TCurrentCall {
public:
    // The previous pointer is kept and put back on destruction, so the hand-off is undone even
    // when the scope is left by an exception.
    explicit TCurrentCall(const std::function<void(int)>* progress) : m_saved(CurrentProgress) {
        CurrentProgress = progress;
    }
    ~TCurrentCall() { CurrentProgress = m_saved; }
    TCurrentCall(const TCurrentCall&) = delete;
    TCurrentCall& operator=(const TCurrentCall&) = delete;

private:
    const std::function<void(int)>* m_saved;
};

void ShowLibraryError(const char* key, const char* builtIn) {
    // Message and title are looked up by key; the built-in texts are used when no translation has
    // them.
    ShowErrorByKeys(QString::fromLatin1(key), QString::fromUtf8(builtIn),
                    QStringLiteral("TTL_DLL_ERRORE"), QStringLiteral("Errore DLL"));
}

} // namespace

// The program's library folders (beside the executable, then the installed
// tree's lib/lorimel wherever it was put), then the configured install folder.
QStringList TOggHandOff::DefaultLibraryFolders() {
    QStringList folders = ::LibraryFolders();
    const QString configured = FolderOf(QStringLiteral(LORIMEL_INSTALL_LIBDIR));
    // Appended only when absent, so the same folder is not searched twice.
    if (!folders.contains(configured))
        folders.append(configured);
    return folders;
}

int TOggHandOff::BitRateFor(const QString& bitRateText) {
    bool ok = false;
    int kbps = bitRateText.trimmed().toInt(&ok);
    // A text that is not a number counts as 128 kbit/s, giving 128000; anything below 96, such as
    // 64, falls through to 80000.
    if (!ok)
        kbps = kDefaultKbps;
    for (const TBitRateStep& step : kBitRateSteps)
        if (kbps >= step.FromKbps)
            return step.BitsPerSecond;
    return kLowestBitRate;
}

int TOggHandOff::SampleRateFor(const QString& sampleRateText) {
    bool ok = false;
    const int rate = sampleRateText.trimmed().toInt(&ok);
    // A text that is not a number gives 44100; a number, even 0 or negative, is passed on as it
    // is, and the plug-in takes a non-positive rate to mean the WAV's own.
    return ok ? rate : kDefaultSampleRate;
}

QString TOggHandOff::FindLibrary() const {
    // Folders are tried in list order; the first that holds the file wins, and an empty string
    // means none does.
    for (const QString& folder : LibraryFolders) {
        const QString path = FolderOf(folder) + QString::fromLatin1(LibraryFileName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

bool TOggHandOff::Encode(const QString& wavFile, const QString& oggFile, const QString& tagFile,
                         const QString& sampleRateText, const QString& bitRateText) {
    const QString path = FindLibrary();
    // An empty path gives an empty handle, so a missing file and a failed load reach the same
    // message.
    TLibraryHandle library = path.isEmpty() ? TLibraryHandle() : TLibraryHandle::Open(path);
    if (!library) {
        ShowLibraryError("MSG_DLL_OGGVORBIS_MANCANTE", "libOggVorbis.so mancante");
        return false;
    }
    TOggConvertFunction convert = nullptr;
    if (!library.Resolve(EntryName, convert)) {
        ShowLibraryError("MSG_DLL_OGGVORBIS_ERRORE", "Errore in libOggVorbis.so. Funzione mancante.");
        return false;
    }
    int result = 0;
    {
        const TCurrentCall call(&OnProgress);
        result =
            convert(QFile::encodeName(wavFile).constData(), QFile::encodeName(oggFile).constData(),
                    QFile::encodeName(tagFile).constData(), SampleRateFor(sampleRateText),
                    BitRateFor(bitRateText), 0, &ForwardProgress);
    }
    library.Close();
    // Runs whether or not the conversion succeeded, before any failure is raised.
    if (OnFinished)
        OnFinished(Translate(QStringLiteral("LBL_ENCDONE"),
                             QStringLiteral("Compressione traccia completata")));
    if (result != 0)
        throw EOggEncodeError(Translate(QStringLiteral("MSG_OGG_COMPRESSIONE_FALLITA"),
                                        QStringLiteral("Compressione Ogg non riuscita: %1"))
                                  .arg(oggFile));
    return true;
}
