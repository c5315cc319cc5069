#pragma once
// TLameCoder turns WAV files into MP3 files through libmp3lame: a list of
// input files and a parallel list of output files are encoded one after the
// other, with events for the run, each file and the progress within a file.
// The ripper window configures it and the worker runs it once per track, on
// the worker's thread; a run on the application's thread processes pending
// events after every chunk so the window stays responsive.
//
// Every file gets an encoder of its own, set up from the properties as they
// stand when the file starts. The input's sample rate and channel count come
// from its WAV header; SampleRate is the rate of the MP3 (the encoder
// resamples), so a lower rate keeps the play time. A file without "WAVE" at
// bytes 8..11 is taken whole as 16-bit CD audio (44100 Hz, two channels, or
// one when Mode is MONO).
#include "support/errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

struct lame_global_struct;

// The quality presets (scoped: the encoder library's header has global
// names of its own such as STEREO and MONO).
enum class MPEG_QUALITY : int {
    NORMAL_QUALITY = 0,
    LOW_QUALITY = 1,
    HIGH_QUALITY = 2,
    VOICE_QUALITY = 3
};
// The channel modes.
enum class TLameMode : int { STEREO = 0, JSTEREO = 1, DUALCHANNEL = 2, MONO = 3 };

// The encoder library's version numbers: the library's own (major, minor)
// and those of the encoding engine within it.
struct TLameVersion {
    std::uint8_t DLLMajorVersion = 0;
    std::uint8_t DLLMinorVersion = 0;
    std::uint8_t MajorVersion = 0;
    std::uint8_t MinorVersion = 0;

    // The numbers of the libmp3lame in use.
    static TLameVersion Read();
};

// An encoding failure: "Read Error", "Write Error", "Write error" (the final
// flush), "beEncodeChunk failed " plus the encoder's error number, or a
// text naming an input that is no PCM the encoder takes.
class ELameError : public ELorimelError {
public:
    using ELorimelError::ELorimelError;
};

// The owner of one encoder instance of libmp3lame; move-only.
class TLameHandle {
public:
    TLameHandle() noexcept = default;
    // A new instance; an empty owner when the library cannot make one.
    static TLameHandle Create();
    ~TLameHandle();
    TLameHandle(TLameHandle&& other) noexcept;
    TLameHandle& operator=(TLameHandle&& other) noexcept;
    TLameHandle(const TLameHandle&) = delete;
    TLameHandle& operator=(const TLameHandle&) = delete;

    lame_global_struct* Get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != nullptr; }
    void Reset() noexcept;

private:
    lame_global_struct* m_handle = nullptr;
};

class TLameCoder {
public:
    TLameCoder();
    ~TLameCoder();
    TLameCoder(const TLameCoder&) = delete;
    TLameCoder& operator=(const TLameCoder&) = delete;

    // Hz of the MP3; the input's rate is read from its header.
    std::int32_t SampleRate = 44100;
    // kbit/s; the minimum bit rate when VBR is on.
    std::int32_t Bitrate = 128;
    // kbit/s; the maximum bit rate when VBR is on.
    std::int32_t MaxBitrate = 320;
    MPEG_QUALITY Quality = MPEG_QUALITY::NORMAL_QUALITY;
    TLameMode Mode = TLameMode::STEREO;
    // The header bits of every frame.
    bool Private = false;
    bool CRC = true;
    bool Copyright = false;
    bool Original = false;
    // A VBR (Xing) header in front of the frames. A CBR file gets its Info
    // frame in that place whatever this says: players take the exact length
    // (the encoder's delay and padding) from it.
    bool WriteVBRHeader = false;
    // 0 (best) to 9.
    std::int32_t VBRQuality = 4;
    // File pairs with the same index; the two lists are filled separately.
    QStringList InputFiles;
    QStringList OutputFiles;
    // Read when the coder is made.
    TLameVersion LameVersion;

    bool EnableVBR() const { return m_enableVBR; }
    // Also sets WriteVBRHeader to the same value.
    void SetEnableVBR(bool enable);

    // Start and end of a whole run.
    std::function<void()> OnBeginProcess;
    std::function<void()> OnEndProcess;
    // Begin of a file (its index and input name) and its end (index and
    // output name).
    std::function<void(std::uint16_t index, const QString& fileName)> OnBeginFile;
    std::function<void(std::uint16_t index, const QString& fileName)> OnEndFile;
    // Whole percent of the current file's audio consumed.
    std::function<void(std::uint16_t percentComplete)> OnProgress;
    // Runs after every chunk; by default processes the application's
    // pending events (when there is an application and this is its thread).
    std::function<void()> ProcessMessages;

    // Sets up a new encoder for input of the given rate and channel count
    // from the properties and sizes the output buffer; 0 on success, else
    // the encoder's (negative) result.
    int PrepareCoder(std::uint32_t inputSampleRate, int inputChannels);
    // The encoder's last bytes into the output buffer: 0 and their count in
    // byteCount, else the encoder's (negative) result.
    int UnPrepareCoder(std::size_t& byteCount);
    // Releases the output buffer and the encoder.
    void CloseCoder();
    // Encodes every file pair (see the class comment). Raises ELameError on
    // the first failure: that file's output is left as it was before the
    // run, the encoder is closed and no further event is raised. A call
    // from one of the run's own event handlers raises ELameError too.
    void ProcessFiles();
    // Asks the run under way to end after the chunk in hand (an event
    // handler that runs between chunks calls it, or another thread): the
    // file in hand raises ELameError and its output is left as it was
    // before the run.
    void Stop() { m_stopRequested = true; }

private:
    void ProcessFile(int index);

    bool m_enableVBR = false;
    bool m_running = false;
    std::atomic<bool> m_stopRequested{false};
    TLameHandle m_lame;
    // Frames per input chunk, and the output buffer sized for one chunk.
    int m_framesPerChunk = 0;
    QByteArray m_output;
};
