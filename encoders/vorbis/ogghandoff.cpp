#include "encoders/vorbis/ogghandoff.h"

#include "playback/libraryhandle.h"
#include "support/programfolder.h"
#include "support/supportlanguage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <array>
#include <chrono>
#include <future>
#include <thread>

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

QString FolderOf(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// A plug-in call under way: the percentage it last reported, and whether it
// is to stop. Its callback is a plain C function without an argument of
// ours; it runs on the thread that called convert, which holds its call
// here. Each encode calls from a thread of its own, so calls made at once
// never see each other's.
struct TCallState {
    std::atomic<int> Percent{-1};
    const std::atomic<bool>* Stop = nullptr;
};
thread_local TCallState* CurrentCall = nullptr;

extern "C" int ForwardProgress(int percent) {
    TCallState* call = CurrentCall;
    if (!call)
        return 0;
    call->Percent = percent;
    return call->Stop && call->Stop->load() ? 1 : 0;
}

// How often the calling thread looks at the plug-in's progress and serves
// its events while it waits.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

EEncoderMissing LibraryMissing(const char* key, const char* builtIn) {
    return EEncoderMissing(
        Translate(QString::fromLatin1(key), QString::fromUtf8(builtIn)),
        Translate(QStringLiteral("TTL_DLL_ERRORE"), QStringLiteral("Errore DLL")));
}

} // namespace

// The program's library folders (beside the executable, then the installed
// tree's lib/lorimel wherever it was put), then the configured install folder.
QStringList TOggHandOff::DefaultLibraryFolders() {
    QStringList folders = ::LibraryFolders();
    const QString configured = FolderOf(QStringLiteral(LORIMEL_INSTALL_LIBDIR));
    if (!folders.contains(configured))
        folders.append(configured);
    return folders;
}

int TOggHandOff::BitRateFor(const QString& bitRateText) {
    bool ok = false;
    int kbps = bitRateText.trimmed().toInt(&ok);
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
    return ok ? rate : kDefaultSampleRate;
}

QString TOggHandOff::FindLibrary() const {
    for (const QString& folder : LibraryFolders) {
        const QString path = FolderOf(folder) + QString::fromLatin1(LibraryFileName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

void TOggHandOff::Encode(const QString& wavFile, const QString& oggFile, const QString& tagFile,
                         int sampleRate, int bitRate) {
    const QString path = FindLibrary();
    TLibraryHandle library = path.isEmpty() ? TLibraryHandle() : TLibraryHandle::Open(path);
    if (!library)
        throw LibraryMissing("MSG_DLL_OGGVORBIS_MANCANTE", "libOggVorbis.so mancante");
    TOggConvertFunction convert = nullptr;
    if (!library.Resolve(EntryName, convert))
        throw LibraryMissing("MSG_DLL_OGGVORBIS_ERRORE",
                             "Errore in libOggVorbis.so. Funzione mancante.");
    // The plug-in works on a thread of its own; this thread shows its
    // progress and serves the window's events until it returns.
    m_stopRequested = false;
    TCallState state;
    state.Stop = &m_stopRequested;
    const QByteArray wav = QFile::encodeName(wavFile);
    const QByteArray ogg = QFile::encodeName(oggFile);
    const QByteArray tag = QFile::encodeName(tagFile);
    std::promise<int> promise;
    std::future<int> done = promise.get_future();
    std::thread encoder([&] {
        // This thread's call, for the plug-in's callback.
        CurrentCall = &state;
        try {
            promise.set_value(convert(wav.constData(), ogg.constData(), tag.constData(), sampleRate,
                                      bitRate, 0, &ForwardProgress));
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
        CurrentCall = nullptr;
    });
    int shown = -1;
    const auto showProgress = [&] {
        const int percent = state.Percent.load();
        if (percent >= 0 && percent != shown) {
            shown = percent;
            if (OnProgress)
                OnProgress(percent);
        }
    };
    try {
        while (done.wait_for(kPollInterval) != std::future_status::ready) {
            showProgress();
            if (ProcessMessages)
                ProcessMessages();
            else if (QCoreApplication::instance() &&
                     QCoreApplication::instance()->thread() == QThread::currentThread())
                QCoreApplication::processEvents();
        }
    } catch (...) {
        // A handler that failed while the plug-in works: the plug-in is
        // stopped and waited for before the error goes on.
        m_stopRequested = true;
        encoder.join();
        throw;
    }
    encoder.join();
    showProgress();
    const int result = done.get();
    const bool stopped = m_stopRequested.exchange(false);
    // A plug-in that does not stop finishes its file: what was stopped
    // leaves nothing.
    if (stopped && result == 0)
        QFile::remove(oggFile);
    library.Close();
    if (stopped)
        throw EOggEncodeError(Translate(QStringLiteral("MSG_OGG_COMPRESSIONE_INTERROTTA"),
                                        QStringLiteral("Compressione Ogg interrotta: %1"))
                                  .arg(oggFile));
    if (OnFinished)
        OnFinished(Translate(QStringLiteral("LBL_ENCDONE"),
                             QStringLiteral("Compressione traccia completata")));
    if (result != 0)
        throw EOggEncodeError(Translate(QStringLiteral("MSG_OGG_COMPRESSIONE_FALLITA"),
                                        QStringLiteral("Compressione Ogg non riuscita: %1"))
                                  .arg(oggFile));
}
