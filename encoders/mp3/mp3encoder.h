#pragma once
// TMp3Encoder writes a track as an MP3 file through the encoder driver on
// libmp3lame (TLameCoder), with an ID3v1 tag at its end and an ID3v2.4 tag
// at its start.
#include "encoders/formatsettings.h"
#include "encoders/ripfileencoder.h"

#include <QString>

// What the window chooses for MP3.
struct TMp3Settings {
    // kbit/s: the bit rate (the minimum with a variable rate) and the
    // maximum with a variable rate.
    int Bitrate = 128;
    int MaxBitrate = 320;
    // Hz of the MP3; the encoder resamples.
    int SampleRate = 44100;
    bool VBR = false;
    // The header bits of every frame.
    bool Original = false;
    bool Private = false;
    bool Copyright = false;

    // From the window's combos and boxes; raises EConvertError when a
    // combo holds no number.
    static TMp3Settings Read(const TRipFormatTexts& texts);
};

class TMp3Encoder final : public TRipFileEncoder {
public:
    TMp3Settings Settings;

    TMp3Encoder() = default;
    explicit TMp3Encoder(const TMp3Settings& settings) : Settings(settings) {}
    QString Extension() const override { return QStringLiteral("mp3"); }
    // Raises ELameError for what the encoder library meets (a file it
    // cannot read or write), EEncodeError for the tags.
    TEncodeStatus Encode(const TEncodeJob& job) override;
};

// Writes the ID3v1 tag at the file's end (replacing one that is there):
// title, artist, album, year, genre and track number, each cut to what
// the tag holds.
void WriteId3v1Tag(const QString& path, const TRipTagFields& tags);
