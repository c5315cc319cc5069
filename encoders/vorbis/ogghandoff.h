#pragma once
// The hand-off of one track to the Ogg Vorbis encoder plug-in
// (libOggVorbis.so): the library is loaded for the track and unloaded after
// it, its entry point "convert" turns the WAV file into the Ogg file with the
// tags of the side file, and hands back the progress. A missing library or
// entry point is raised as EEncoderMissing, for the caller to tell the user.
// The plug-in runs on a thread of its own meanwhile; the calling thread (the
// ripper's worker, or the window thread, which then serves its events) runs
// ProcessMessages and shows the progress until the file is written.
//
// The plug-in's progress callback has no argument of the caller's: it finds
// its call through a variable of the thread the plug-in runs on, which each
// encode sets on its own thread. Encodes in several threads at once keep
// their progress and stops apart.
#include "encoders/ripfileencoder.h"
#include "support/errors.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

extern "C" {
// The plug-in's progress callback: whole percent of the track. A non-zero
// result asks the plug-in to stop and leave no Ogg file (a plug-in that
// does not know this finishes the file, which is then removed).
using TOggProgressCallback = int (*)(int percent);
// The plug-in's entry point: WAV path, Ogg path, tag side file path (all
// UTF-8), sample rate in Hz, bit rate in bit/s, reserved (0), progress
// callback. 0 when the Ogg file was written.
using TOggConvertFunction = int (*)(const char* wavFile, const char* oggFile, const char* tagFile,
                                    int sampleRate, int bitRate, int reserved,
                                    TOggProgressCallback progress);
}

// The plug-in ran but could not write the Ogg file.
class EOggEncodeError : public ELorimelError {
public:
    using ELorimelError::ELorimelError;
};

class TOggHandOff {
public:
    static constexpr const char* LibraryFileName = "libOggVorbis.so";
    static constexpr const char* EntryName = "convert";

    // The executable's folder, then <prefix>/lib/lorimel beside its bin
    // folder, then the library folder the build was configured for.
    static QStringList DefaultLibraryFolders();
    // Folders searched for the library, in order, each ending in "/".
    QStringList LibraryFolders = DefaultLibraryFolders();

    // The bit rate combo's text (kbit/s) as the bit/s the plug-in takes:
    // the nearest step of the table at or below it, 80000 below 96, 128000
    // when the text is no number.
    static int BitRateFor(const QString& bitRateText);
    // The sample rate combo's text in Hz; 44100 when it is no number.
    static int SampleRateFor(const QString& sampleRateText);

    // The plug-in's progress, in whole percent.
    std::function<void(int percent)> OnProgress;
    // The track is done: the label text to show (translated), after which
    // the caller sets the progress bar to 0.
    std::function<void(const QString& doneText)> OnFinished;

    // Runs on the calling thread while the plug-in works, every few
    // milliseconds; by default processes the application's pending events
    // when that is the application's thread.
    std::function<void()> ProcessMessages;

    // Encodes one track at the rate (Hz) and bit rate (bit/s) given. Raises
    // EEncoderMissing when the library or its entry point is missing (no
    // file is written), EOggEncodeError when the plug-in reports that it
    // could not write the file, or was stopped.
    void Encode(const QString& wavFile, const QString& oggFile, const QString& tagFile,
                int sampleRate, int bitRate);
    // The same with the rate and bit rate as the window's combos hold them
    // (SampleRateFor, BitRateFor).
    void Encode(const QString& wavFile, const QString& oggFile, const QString& tagFile,
                const QString& sampleRateText, const QString& bitRateText) {
        Encode(wavFile, oggFile, tagFile, SampleRateFor(sampleRateText), BitRateFor(bitRateText));
    }
    // Asks the encode under way to end (from an event handler that runs
    // meanwhile); no Ogg file is left of it.
    void Stop() { m_stopRequested = true; }

private:
    QString FindLibrary() const;

    std::atomic<bool> m_stopRequested{false};
};
