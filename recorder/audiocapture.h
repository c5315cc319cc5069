#pragma once
// The capture behind IAudioRecorder, without Qt's signals, as the sound
// library makes it (soundlibrary.h): everything is called on the owner's
// thread, as for IAudioRecorder, except the two handlers, which the capture
// calls on its own thread. A capture that ends by itself on an error calls
// the end handler; the owner then collects the cause on its thread with
// CollectEnd.
#include "recorder/audiorecorder.h"

#include <functional>

class IAudioCapture {
public:
    virtual ~IAudioCapture() = default;

    virtual void SetDevice(const QString& device) = 0;
    virtual QString Device() const = 0;
    virtual bool SetFormat(const TPcmFormat& format) = 0;
    virtual TPcmFormat Format() const = 0;
    virtual bool Start(const QString& path, bool replaceExisting) = 0;
    virtual bool Stop() = 0;
    virtual bool IsRecording() const = 0;
    virtual QString LastError() const = 0;
    virtual TRecordingStatus TakeStatus() = 0;

    // Called on the capture thread when a recording ends by itself on an
    // error; set before Start.
    virtual void SetEndHandler(std::function<void()> handler) = 0;
    // Called on the capture thread each time another second of the
    // recording has gone to the file (TakeStatus then counts it), and once a
    // second while the device delivers nothing; set before Start.
    virtual void SetProgressHandler(std::function<void()> handler) = 0;
    // After the handler: why the recording ended (LastError says the same);
    // empty when a Stop or Start has collected it already.
    virtual QString CollectEnd() = 0;
};
