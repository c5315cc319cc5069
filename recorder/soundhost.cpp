// The program's side of libLorimelSound.so: the library is opened by the
// first mixer, recorder or volume made, and each is made there.
#include "recorder/audiocapture.h"
#include "recorder/audiomixer.h"
#include "recorder/soundlibrary.h"

#include "playback/programlibrary.h"
#include "support/supportlanguage.h"

#include <QMetaObject>

namespace {

// The three entry points found in the library, or all null with the library's error text when the
// build check or any look-up failed.
struct TSoundEntries {
    TSoundMixerFn Mixer = nullptr;
    TSoundCaptureFn Capture = nullptr;
    TSoundVolumeFn Volume = nullptr;
    QString Error;
};

const TSoundEntries& Entries() {
    // Both statics are made on the first call of any entry getter: the library is opened then and
    // stays open until the program exits. The lambda runs once, so a failure is remembered and
    // never retried.
    static TProgramLibrary library(kSoundLibraryFileName);
    static const TSoundEntries entries = [] {
        TSoundEntries found;
        if (!library.CheckBuild(kSoundAbiSymbol, kSoundAbi) ||
            !library.Resolve(kSoundMixerSymbol, found.Mixer) ||
            !library.Resolve(kSoundCaptureSymbol, found.Capture) ||
            !library.Resolve(kSoundVolumeSymbol, found.Volume)) {
            // Clearing all three keeps a partly resolved set from being used: either every entry
            // is offered or none is.
            found = {};
            found.Error = library.Error();
        }
        return found;
    }();
    return entries;
}

// Reads one entry through a member pointer. When it is null and the caller passed an error string,
// the localized message gets the library's cause in place of %1.
template <class F> F Entry(F TSoundEntries::*member, QString* error) {
    const TSoundEntries& entries = Entries();
    if (!(entries.*member) && error)
        *error = Translate("MSG_SOUND_LIBRERIA", "Impossibile usare la scheda audio: %1")
                     .arg(entries.Error);
    return entries.*member;
}

// The UTF-8 bytes live in a temporary that lasts to the end of the full expression, long enough
// for the entry point to read constData().
QByteArray LanguageName() {
    return CurrentLanguage().toUtf8();
}

QString NotMadeText() {
    return Translate("MSG_SOUND_NON_CREATO",
                     "Impossibile usare la scheda audio: la libreria '%1' non ha risposto")
        .arg(QLatin1String(kSoundLibraryFileName));
}

// Stands for the mixer when the library cannot make one: no destinations,
// and every change fails with the cause.
class TUnavailableMixer final : public IAudioMixer {
public:
    explicit TUnavailableMixer(QString error) : m_error(std::move(error)) {}

    QStringList Destinations() const override { return {}; }
    QString DestinationDevice(int) const override { return {}; }
    bool SelectDestination(int) override { return false; }
    // Destination and line are -1, the index that selects nothing in the empty lists above.
    int Destination() const override { return -1; }
    QStringList Lines() const override { return {}; }
    bool SelectLine(int) override { return false; }
    int Line() const override { return -1; }
    int Volume() const override { return 0; }
    bool SetVolume(int) override { return false; }
    bool Mute() const override { return false; }
    bool SetMute(bool) override { return false; }
    QString LastError() const override { return m_error; }

private:
    QString m_error;
};

// Never returns null. A missing library, or a library that made nothing, yields a
// TUnavailableMixer carrying the cause, so callers always get an object whose LastError explains
// the failure.
std::unique_ptr<IAudioMixer> MakeMixer(const char* device) {
    QString error;
    const TSoundMixerFn make = SoundMixerEntry(&error);
    if (!make)
        return std::make_unique<TUnavailableMixer>(error);
    std::unique_ptr<IAudioMixer> mixer(make(device, LanguageName().constData()));
    if (!mixer)
        return std::make_unique<TUnavailableMixer>(NotMadeText());
    return mixer;
}

// The recorder on the library's capture. Failed and Progressed are emitted
// here, on the owner's thread, once the capture thread has said that it
// ended or that another second went by; a recorder without a capture (the
// library cannot serve) fails every start with the cause.
class TLibraryRecorder final : public IAudioRecorder {
public:
    TLibraryRecorder(std::unique_ptr<IAudioCapture> capture, QString error, QObject* parent)
        : IAudioRecorder(parent), m_capture(std::move(capture)), m_error(std::move(error)) {
        if (!m_capture)
            return;
        // The handlers are called from the capture thread. Each one only queues a call on this
        // object, so Ended and Progressed run on the owner's thread.
        m_capture->SetEndHandler([this] {
            QMetaObject::invokeMethod(
                this, [this] { Ended(); }, Qt::QueuedConnection);
        });
        m_capture->SetProgressHandler([this] {
            QMetaObject::invokeMethod(
                this, [this] { emit Progressed(); }, Qt::QueuedConnection);
        });
    }
    // The capture thread is joined before this object goes.
    ~TLibraryRecorder() override { m_capture.reset(); }

    void SetDevice(const QString& device) override {
        if (m_capture)
            m_capture->SetDevice(device);
        else
            m_device = device;
    }
    QString Device() const override { return m_capture ? m_capture->Device() : m_device; }
    bool SetFormat(const TPcmFormat& format) override {
        if (m_capture)
            return m_capture->SetFormat(format);
        m_format = format;
        return true;
    }
    TPcmFormat Format() const override { return m_capture ? m_capture->Format() : m_format; }
    bool Start(const QString& path, bool replaceExisting) override {
        return m_capture && m_capture->Start(path, replaceExisting);
    }
    // With no capture there is nothing to stop, so Stop reports success. Start fails instead, and
    // LastError then gives the cause kept in m_error.
    bool Stop() override { return !m_capture || m_capture->Stop(); }
    bool IsRecording() const override { return m_capture && m_capture->IsRecording(); }
    QString LastError() const override { return m_capture ? m_capture->LastError() : m_error; }
    TRecordingStatus TakeStatus() override {
        return m_capture ? m_capture->TakeStatus() : TRecordingStatus();
    }

private:
    void Ended() {
        // CollectEnd gives the end's error text; an empty text is a normal end and emits nothing.
        const QString error = m_capture->CollectEnd();
        if (!error.isEmpty())
            emit Failed(error);
    }

    std::unique_ptr<IAudioCapture> m_capture;
    QString m_error;
    QString m_device = QStringLiteral("default");
    TPcmFormat m_format;
};

} // namespace

TSoundMixerFn SoundMixerEntry(QString* error) {
    return Entry(&TSoundEntries::Mixer, error);
}

TSoundCaptureFn SoundCaptureEntry(QString* error) {
    return Entry(&TSoundEntries::Capture, error);
}

TSoundVolumeFn SoundVolumeEntry(QString* error) {
    return Entry(&TSoundEntries::Volume, error);
}

bool IAudioRecorder::SetFormatIndex(int index) {
    // The index goes through PcmFormatFromIndex and then the ordinary SetFormat, so both paths
    // keep the same rules.
    return SetFormat(PcmFormatFromIndex(index));
}

std::unique_ptr<IAudioMixer> CreateAlsaMixer() {
    return MakeMixer(nullptr);
}

std::unique_ptr<IAudioMixer> CreateAlsaMixer(const QString& device) {
    // The local 8-bit bytes are kept in name while MakeMixer runs, which keeps constData valid.
    const QByteArray name = device.toLocal8Bit();
    return MakeMixer(name.constData());
}

std::unique_ptr<IAudioRecorder> CreateAlsaRecorder(QObject* parent) {
    QString error;
    std::unique_ptr<IAudioCapture> capture;
    // A missing entry leaves its cause in error; an entry that made nothing replaces it with the
    // generic text. In both cases the recorder is still made, and every start fails with that
    // cause.
    if (const TSoundCaptureFn make = SoundCaptureEntry(&error)) {
        capture.reset(make(LanguageName().constData()));
        if (!capture)
            error = NotMadeText();
    }
    return std::make_unique<TLibraryRecorder>(std::move(capture), error, parent);
}
