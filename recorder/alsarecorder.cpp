#include "media/wavwriter.h"
#include "recorder/alsahandles.h"
#include "recorder/alsasound.h"
#include "support/supportlanguage.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The device's buffer rides out a slow disk (the writer flushes to the
// device every 30 seconds); the period sets how often the thread wakes.
// Stopping does not wait for either.
constexpr unsigned BufferMicroseconds = 2000000;
constexpr unsigned PeriodMicroseconds = 100000;
// How long the capture thread waits for the device before it looks at the
// stop request again.
constexpr int WaitMilliseconds = 200;
// How long the capture thread rests after a device that said it was ready
// gave nothing.
constexpr int EmptyReadPauseMilliseconds = 10;
// How much audio the capture thread gathers before it writes to the file:
// the interval at which the writer keeps the header current.
constexpr std::size_t BatchMilliseconds = 1000;
// Peaks are kept as integers of this full scale, so they fit an atomic.
constexpr unsigned PeakScale = 32768;

// Sets up the device for interleaved capture in the format; ALSA's code
// and the step that failed when the device refuses.
int ConfigureCapture(snd_pcm_t* pcm, const TPcmFormat& format, const char*& step) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    const snd_pcm_format_t sample = format.bits == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8;
    unsigned rate = unsigned(format.rate);
    unsigned buffer = BufferMicroseconds;
    unsigned period = PeriodMicroseconds;
    auto refuse = [&step](const char* what, int code) {
        step = what;
        return code;
    };
    int rc = 0;
    if ((rc = snd_pcm_hw_params_any(pcm, hw)) < 0)
        return refuse("no configuration", rc);
    if ((rc = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1)) < 0 ||
        (rc = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return refuse("interleaved access", rc);
    if ((rc = snd_pcm_hw_params_set_format(pcm, hw, sample)) < 0)
        return refuse("sample format", rc);
    if ((rc = snd_pcm_hw_params_set_channels(pcm, hw, unsigned(format.channels))) < 0)
        return refuse("channels", rc);
    if ((rc = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr)) < 0)
        return refuse("rate", rc);
    if (rate != unsigned(format.rate))
        return refuse("rate", -EINVAL);
    if ((rc = snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer, nullptr)) < 0 ||
        (rc = snd_pcm_hw_params_set_period_time_near(pcm, hw, &period, nullptr)) < 0)
        return refuse("buffer", rc);
    if ((rc = snd_pcm_hw_params(pcm, hw)) < 0)
        return refuse("configuration", rc);
    return 0;
}

void RaisePeak(std::atomic<unsigned>& peak, unsigned value) {
    unsigned current = peak.load(std::memory_order_relaxed);
    while (value > current &&
           !peak.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
    }
}

// The loudest sample of each channel in a block of interleaved frames.
// The samples are taken in runs of a fixed number of lanes, each lane
// keeping its own maximum, so that the compiler turns the loop into vector
// instructions; with an even lane count a lane always holds one channel.
std::array<unsigned, 2> BlockPeaks(const std::uint8_t* data, std::size_t frames,
                                   const TPcmFormat& format) {
    constexpr std::size_t Lanes = 32;
    const std::size_t samples = frames * std::size_t(format.channels);
    const unsigned last = unsigned(format.channels) - 1;
    // Distance from silence, scaled to 16 bits for 8-bit samples.
    auto magnitude = [&format, data](std::size_t i) -> unsigned {
        if (format.bits == 16)
            return unsigned(
                std::abs(int(std::int16_t(std::uint16_t(data[2 * i] | (data[2 * i + 1] << 8))))));
        return unsigned(std::abs(int(data[i]) - 128)) << 8;
    };
    std::array<unsigned, Lanes> lane{};
    const std::size_t runs = samples / Lanes * Lanes;
    if (format.bits == 16) {
        for (std::size_t i = 0; i < runs; i += Lanes)
            for (std::size_t k = 0; k < Lanes; ++k) {
                const std::size_t at = 2 * (i + k);
                const auto s = std::int16_t(std::uint16_t(data[at] | (data[at + 1] << 8)));
                lane[k] = std::max(lane[k], unsigned(std::abs(int(s))));
            }
    } else {
        for (std::size_t i = 0; i < runs; i += Lanes)
            for (std::size_t k = 0; k < Lanes; ++k)
                lane[k] = std::max(lane[k], unsigned(std::abs(int(data[i + k]) - 128)) << 8);
    }
    std::array<unsigned, 2> peak{0, 0};
    for (std::size_t k = 0; k < Lanes; ++k)
        peak[k & last] = std::max(peak[k & last], lane[k]);
    for (std::size_t i = runs; i < samples; ++i)
        peak[i & last] = std::max(peak[i & last], magnitude(i));
    if (format.channels == 1)
        peak[1] = peak[0];
    return peak;
}

// "what \"path\": the system's cause"; a failure that was not the
// system's (the path is no regular file) says so.
QString FileErrorText(const QString& key, const QString& text, const QString& path,
                      int errorNumber) {
    const QString cause = errorNumber != 0 ? SystemErrorText(errorNumber)
                                           : Translate(QStringLiteral("MSG_RECNOTAFILE"),
                                                       QStringLiteral("non è un file normale"));
    return Translate(key, text).arg(path) + QStringLiteral(": ") + cause;
}

class TAlsaRecorder final : public IAudioCapture {
public:
    TAlsaRecorder() = default;
    ~TAlsaRecorder() override { Stop(); }
    TAlsaRecorder(const TAlsaRecorder&) = delete;
    TAlsaRecorder& operator=(const TAlsaRecorder&) = delete;

    void SetDevice(const QString& device) override { m_device = device; }
    QString Device() const override { return m_device; }

    bool SetFormat(const TPcmFormat& format) override {
        if (IsRecording())
            return Fail(Translate(QStringLiteral("MSG_RECFORMATBUSY"),
                                  QStringLiteral("Il formato non può cambiare durante la "
                                                 "registrazione")));
        if (!IsPcmFormat(format))
            return Fail(Translate(QStringLiteral("MSG_RECNOPCM"),
                                  QStringLiteral("Formato non PCM: %1 canali, %2 bit, %3 Hz"))
                            .arg(format.channels)
                            .arg(format.bits)
                            .arg(format.rate));
        m_format = format;
        m_error.clear();
        return true;
    }
    TPcmFormat Format() const override { return m_format; }

    bool Start(const QString& path, bool replaceExisting) override;
    bool Stop() override;
    bool IsRecording() const override { return m_thread.joinable() && !m_ended.load(); }
    QString LastError() const override { return m_error; }
    TRecordingStatus TakeStatus() override;
    void SetEndHandler(std::function<void()> handler) override {
        m_endHandler = std::move(handler);
    }
    void SetProgressHandler(std::function<void()> handler) override {
        m_progressHandler = std::move(handler);
    }
    QString CollectEnd() override;

private:
    bool Fail(const QString& error) {
        m_error = error;
        return false;
    }
    void Capture();
    // Joins an ended capture thread; its error, empty when it ended well.
    QString Join();

    QString m_device = QStringLiteral("default");
    TPcmFormat m_format;
    int m_recordingRate = 44100; // the rate of the running or last recording
    QString m_error;
    std::function<void()> m_endHandler;
    std::function<void()> m_progressHandler;

    // Shared with the capture thread while it runs.
    TPcmHandle m_pcm;
    TWavWriter m_writer;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    // Why the thread ended, written by it before m_ended; the text is made
    // on the owner's thread, where translations are read.
    enum class TThreadEnd { Stopped, DeviceGone, CaptureFailed, WriteFailed };
    TThreadEnd m_threadEnd = TThreadEnd::Stopped;
    int m_threadCode = 0; // ALSA's code, or the system's error number
    QString m_path;
    std::atomic<std::int64_t> m_frames{0};
    std::atomic<std::int64_t> m_fileBytes{0};
    std::array<std::atomic<unsigned>, 2> m_peak{};
};

bool TAlsaRecorder::Start(const QString& path, bool replaceExisting) {
    if (m_thread.joinable() && m_ended.load())
        Join();
    if (IsRecording())
        return Fail(Translate(QStringLiteral("MSG_RECRUNNING"),
                              QStringLiteral("Una registrazione è già in corso")));
    if (!IsPcmFormat(m_format))
        return Fail(
            Translate(QStringLiteral("MSG_RECNOFORMAT"), QStringLiteral("Nessun formato scelto")));
    if (path.trimmed().isEmpty())
        return Fail(Translate(QStringLiteral("MSG_RECNOFILE"),
                              QStringLiteral("Nessun file di destinazione")));

    const QByteArray device = m_device.toLocal8Bit();
    snd_pcm_t* raw = nullptr;
    int rc = snd_pcm_open(&raw, device.constData(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (rc < 0)
        return Fail(AlsaErrorText(Translate(QStringLiteral("MSG_RECOPENDEVICE"),
                                            QStringLiteral("Impossibile aprire il dispositivo "
                                                           "di acquisizione \"%1\""))
                                      .arg(m_device),
                                  rc));
    TPcmHandle pcm(raw);
    const char* step = "";
    rc = ConfigureCapture(pcm.get(), m_format, step);
    if (rc < 0)
        return Fail(AlsaErrorText(Translate(QStringLiteral("MSG_RECFORMATREFUSED"),
                                            QStringLiteral("Il dispositivo di acquisizione "
                                                           "\"%1\" non registra %2 canali, %3 "
                                                           "bit, %4 Hz (%5)"))
                                      .arg(m_device)
                                      .arg(m_format.channels)
                                      .arg(m_format.bits)
                                      .arg(m_format.rate)
                                      .arg(QLatin1String(step)),
                                  rc));

    TWavWriter writer;
    const TWavFormat wav{std::uint16_t(m_format.channels), std::uint16_t(m_format.bits),
                         std::uint32_t(m_format.rate)};
    TWavWriterOptions options;
    options.exclusive = !replaceExisting;
    // The header is rewritten every second whatever happens, so a crash of
    // the program loses at most that. Against a power cut the data is
    // flushed to the device as often as the system's own write-back sends
    // out dirty pages (30 s), not more: each flush costs the capture thread
    // the write-back of everything since the last one.
    options.syncInterval = std::chrono::seconds(30);
    if (!writer.Open(QFile::encodeName(path).toStdString(), wav, options))
        return Fail(FileErrorText(QStringLiteral("MSG_RECCREATEFILE"),
                                  QStringLiteral("Impossibile creare il file \"%1\""), path,
                                  writer.ErrorNumber()));
    if ((rc = snd_pcm_start(pcm.get())) < 0) {
        writer.Close();
        return Fail(AlsaErrorText(Translate(QStringLiteral("MSG_RECSTARTCAPTURE"),
                                            QStringLiteral("Impossibile avviare l'acquisizione")),
                                  rc));
    }

    m_pcm = std::move(pcm);
    m_writer = std::move(writer);
    m_stop = false;
    m_ended = false;
    m_threadEnd = TThreadEnd::Stopped;
    m_threadCode = 0;
    m_path = path;
    m_frames = 0;
    m_recordingRate = m_format.rate;
    m_fileBytes = std::int64_t(m_writer.FileBytes());
    for (auto& p : m_peak)
        p = 0;
    m_error.clear();
    m_thread = std::thread([this] { Capture(); });
    return true;
}

void TAlsaRecorder::Capture() {
    const std::size_t frameBytes = std::size_t(m_format.channels) * std::size_t(m_format.bits / 8);
    snd_pcm_uframes_t chunk = 0;
    snd_pcm_uframes_t bufferSize = 0;
    if (snd_pcm_get_params(m_pcm.get(), &bufferSize, &chunk) < 0 || chunk == 0)
        chunk = snd_pcm_uframes_t(m_format.rate / 10);
    // The periods read are gathered and go to the file a second at a time,
    // together with the header that describes them: one write of the data
    // and one of the header a second instead of one for every period. The
    // file then never holds audio its header does not describe yet, and a
    // crash of the program loses no more than before (the header's second).
    const std::size_t batchFrames =
        std::max<std::size_t>(chunk, std::size_t(m_format.rate) * BatchMilliseconds / 1000);
    // Silence to start with (8-bit samples are unsigned): a device that
    // claims more frames than it filled leaves no full-scale noise.
    std::vector<std::uint8_t> buffer((batchFrames + chunk) * frameBytes,
                                     m_format.bits == 8 ? 0x80 : 0);
    std::size_t gathered = 0; // bytes of whole frames waiting in the buffer
    TThreadEnd end = TThreadEnd::Stopped;
    int code = 0;
    // Writes the first `bytes` gathered; what was read past them (less than
    // a period) starts the next second.
    auto flush = [&](std::size_t bytes) {
        const bool ok = m_writer.Write(std::span(buffer.data(), bytes));
        std::memmove(buffer.data(), buffer.data() + bytes, gathered - bytes);
        gathered -= bytes;
        m_fileBytes.store(std::int64_t(m_writer.FileBytes()), std::memory_order_relaxed);
        return ok;
    };
    const std::size_t batchBytes = batchFrames * frameBytes;
    // Since when the device has delivered nothing (or since the last report
    // of that).
    auto quietSince = std::chrono::steady_clock::now();

    while (!m_stop.load(std::memory_order_relaxed)) {
        const int ready = snd_pcm_wait(m_pcm.get(), WaitMilliseconds);
        snd_pcm_sframes_t n = 0;
        std::uint8_t* const at = buffer.data() + gathered;
        if (ready < 0)
            n = ready;
        else if (ready > 0)
            n = snd_pcm_readi(m_pcm.get(), at, chunk);
        if (ready == 0 || n == -EAGAIN) {
            // A device that said it was ready but had nothing to give may
            // say so again at once: a pause keeps this thread from spinning.
            if (n == -EAGAIN)
                std::this_thread::sleep_for(std::chrono::milliseconds(EmptyReadPauseMilliseconds));
            // A device that stalls without an error: the owner still hears
            // once a second, and sees the time stand and the levels fall.
            const auto now = std::chrono::steady_clock::now();
            if (now - quietSince >= std::chrono::milliseconds(BatchMilliseconds)) {
                quietSince = now;
                if (m_progressHandler)
                    m_progressHandler();
            }
            continue;
        }
        quietSince = std::chrono::steady_clock::now();
        if (n == -EPIPE || n == -ESTRPIPE) {
            // An overrun (the disk held us up) or a suspend: the samples in
            // between are lost, the recording goes on.
            int rc = n == -ESTRPIPE ? snd_pcm_resume(m_pcm.get()) : -1;
            if (rc < 0)
                rc = snd_pcm_prepare(m_pcm.get());
            if (rc >= 0)
                rc = snd_pcm_start(m_pcm.get());
            if (rc >= 0)
                continue;
            n = rc;
        }
        if (n < 0) {
            end = n == -ENODEV || n == -EBADFD || n == -EIO ? TThreadEnd::DeviceGone
                                                            : TThreadEnd::CaptureFailed;
            code = int(n);
            break;
        }
        const std::size_t frames = std::size_t(n);
        const std::array<unsigned, 2> peak = BlockPeaks(at, frames, m_format);
        RaisePeak(m_peak[0], peak[0]);
        RaisePeak(m_peak[1], peak[1]);
        gathered += frames * frameBytes;
        m_frames.fetch_add(std::int64_t(frames), std::memory_order_relaxed);
        if (gathered >= batchBytes) {
            // Exactly a second, so that each report counts one more.
            if (!flush(batchBytes)) {
                end = TThreadEnd::WriteFailed;
                code = m_writer.ErrorNumber();
                break;
            }
            // Another second is in the file: the owner may show it.
            if (m_progressHandler)
                m_progressHandler();
        }
    }
    m_pcm.Reset();
    // What was gathered since the last second goes to the file first.
    if (gathered > 0 && m_writer.IsOpen() && !flush(gathered) && end == TThreadEnd::Stopped) {
        end = TThreadEnd::WriteFailed;
        code = m_writer.ErrorNumber();
    }
    if (m_writer.IsOpen() && !m_writer.Close() && end == TThreadEnd::Stopped) {
        end = TThreadEnd::WriteFailed;
        code = m_writer.ErrorNumber();
    }
    m_fileBytes.store(std::int64_t(m_writer.FileBytes()));
    m_threadEnd = end;
    m_threadCode = code;
    m_ended = true;
    if (end != TThreadEnd::Stopped && m_endHandler)
        m_endHandler();
}

QString TAlsaRecorder::Join() {
    if (m_thread.joinable())
        m_thread.join();
    switch (m_threadEnd) {
    case TThreadEnd::Stopped:
        return {};
    case TThreadEnd::DeviceGone:
        return AlsaErrorText(Translate(QStringLiteral("MSG_RECDEVICEGONE"),
                                       QStringLiteral("Il dispositivo di acquisizione non è più "
                                                      "disponibile")),
                             m_threadCode);
    case TThreadEnd::CaptureFailed:
        return AlsaErrorText(Translate(QStringLiteral("MSG_RECCAPTUREFAILED"),
                                       QStringLiteral("Acquisizione non riuscita")),
                             m_threadCode);
    case TThreadEnd::WriteFailed:
        return FileErrorText(QStringLiteral("MSG_RECWRITEFILE"),
                             QStringLiteral("Impossibile scrivere il file \"%1\""), m_path,
                             m_threadCode);
    }
    return {};
}

QString TAlsaRecorder::CollectEnd() {
    // Stop (or a new Start) may have collected the thread already.
    if (!m_thread.joinable() || !m_ended.load())
        return {};
    m_error = Join();
    return m_error;
}

bool TAlsaRecorder::Stop() {
    if (!m_thread.joinable()) {
        m_error.clear();
        return true;
    }
    m_stop = true;
    const QString error = Join();
    m_error = error;
    return error.isEmpty();
}

TRecordingStatus TAlsaRecorder::TakeStatus() {
    TRecordingStatus status;
    status.elapsedMs = m_frames.load() * 1000 / std::max(1, m_recordingRate);
    status.fileBytes = m_fileBytes.load();
    for (std::size_t i = 0; i < 2; ++i)
        status.peak[i] = float(m_peak[i].exchange(0)) / float(PeakScale);
    return status;
}

} // namespace

std::unique_ptr<IAudioCapture> NewAlsaCapture() {
    return std::make_unique<TAlsaRecorder>();
}
