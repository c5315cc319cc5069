#pragma once
// TVorbisEncoder writes a track as an Ogg Vorbis file through the encoder
// plug-in (libOggVorbis.so, by the hand-off of TOggHandOff), which takes
// the tags of a side file; TagLib then writes them all as the stream's
// comments. Encodes on several threads at once are independent.
#include "encoders/formatsettings.h"
#include "encoders/ripfileencoder.h"

#include <QString>
#include <QStringList>

// What the window chooses for Ogg Vorbis.
struct TVorbisSettings {
    // Hz of the Ogg file and its average bit rate in bit/s.
    int SampleRate = 44100;
    int BitRate = 128000;
    // Where the plug-in is looked for; empty: the program's own folders.
    QStringList LibraryFolders;

    // From the window's rate and bit rate texts: the bit rate as the
    // nearest step the plug-in takes, a text that is no number as the
    // default.
    static TVorbisSettings Read(const TRipFormatTexts& texts);
};

class TVorbisEncoder final : public TRipFileEncoder {
public:
    TVorbisSettings Settings;

    TVorbisEncoder() = default;
    explicit TVorbisEncoder(const TVorbisSettings& settings) : Settings(settings) {}
    QString Extension() const override { return QStringLiteral("ogg"); }
    // Raises EEncoderMissing when the plug-in or its entry point is
    // missing, EOggEncodeError when it could not write the file.
    TEncodeStatus Encode(const TEncodeJob& job) override;
};
