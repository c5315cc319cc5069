#pragma once
// Capture from a sound device into a RIFF WAVE file.
//
//     std::unique_ptr<IAudioRecorder> recorder = CreateAlsaRecorder();
//     recorder->SetDevice(mixer->DestinationDevice(mixer->Destination()));
//     if (!recorder->SetFormatIndex(16) || !recorder->Start(path))
//         status->Show(MSG_RECERROR, recorder->LastError());
//     connect(recorder.get(), &IAudioRecorder::Failed, ...);   // stopped by itself
//     connect(recorder.get(), &IAudioRecorder::Progressed, ...); // once a second
//     ...
//     if (!recorder->Stop())                                  // stops and finalises
//         status->Show(MSG_ERRORSTOPREC, recorder->LastError());
//
// Capture runs on a thread of its own; everything here is called on the
// thread that owns the recorder (the window's), and the Failed signal is
// delivered there too. The WAV file's header is kept current while
// recording, so the file plays even when the program dies. When the capture
// or the file fails (the device went away, the disk is full), the recorder
// keeps everything captured until then in a playable file, becomes idle and
// emits Failed with the cause; LastError() says the same.
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

#include "recorder/pcmformat.h"

// What a running (or the last) recording has done so far.
struct TRecordingStatus {
    // Captured audio, from the frames written.
    std::int64_t elapsedMs = 0;
    // The WAV file's size, header included.
    std::int64_t fileBytes = 0;
    // The loudest sample of each channel since the previous TakeStatus, as a
    // fraction of full scale (0-1); for mono both hold the one channel.
    std::array<float, 2> peak{};
};

class IAudioRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~IAudioRecorder() override = default;

    // The capture device, an ALSA PCM name; "default" until set. Takes
    // effect at the next Start.
    virtual void SetDevice(const QString& device) = 0;
    virtual QString Device() const = 0;

    // The format of the next recording; false (LastError) for anything but
    // the twenty PCM formats or while recording. Stereo 16-bit 44100 Hz
    // until set.
    virtual bool SetFormat(const TPcmFormat& format) = 0;
    virtual TPcmFormat Format() const = 0;
    // SetFormat(PcmFormatFromIndex(index)); index 0 fails ("no PCM format").
    bool SetFormatIndex(int index);

    // Opens the device and the file and starts capturing. An existing file
    // is replaced only when `replaceExisting` is true; otherwise the start
    // fails (EEXIST) and the file stays as it was. False with LastError()
    // when already recording, when the device refuses the format or cannot
    // be opened, or the file cannot be created; nothing is left running
    // then. The texts are in the language in force.
    virtual bool Start(const QString& path, bool replaceExisting = true) = 0;
    // Stops capturing, waits for the capture thread and finalises the file.
    // True when the file was finalised, and when nothing was recording;
    // false with LastError() when finalising failed, or when the recording
    // had already ended on an error that Failed has not reported yet (it
    // is then not reported again).
    virtual bool Stop() = 0;
    virtual bool IsRecording() const = 0;
    // The cause of the last failure; empty after a successful call.
    virtual QString LastError() const = 0;
    // Elapsed time, size and the peaks since the last call (resets them).
    virtual TRecordingStatus TakeStatus() = 0;

signals:
    // The recording ended by itself on an error; the file holds what was
    // captured until then. Delivered on the recorder's own thread.
    void Failed(const QString& error);
    // Another second of the recording has gone to the file, or a second
    // passed in which the device delivered nothing: the time to show the
    // progress (TakeStatus). About once a second while recording; delivered
    // on the recorder's own thread.
    void Progressed();
};

// Records from ALSA (snd_pcm) with our own WAV writer, through the sound
// library (soundlibrary.h); when that cannot serve, every Start fails with
// the cause.
std::unique_ptr<IAudioRecorder> CreateAlsaRecorder(QObject* parent = nullptr);
