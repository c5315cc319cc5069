#pragma once
// The ripper's formats, each in one place: the name the window shows, the
// extension of its files, the kind of tag they carry, the window's choices
// its settings are read from, and how its encoders are made. This is the
// only place that maps a format's name to its code; a new format brings its
// folder (encoders/<format>/: its encoder and its settings class) and its
// line here.
#include "encoders/formatsettings.h"
#include "encoders/ripfileencoder.h"
#include "encoders/riptagfields.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The window's choices a format's settings are read from; the window shows
// those of the chosen format.
struct TRipFormatOptions {
    bool BitRate = false;
    bool SampleRate = false;
    // The variable rate box and the maximum bit rate.
    bool VariableRate = false;
    // The original, private and copyright boxes.
    bool HeaderFlags = false;
    bool FlacLevel = false;
    bool OpusBitRate = false;
};

// Makes an encoder of the format at the settings it was configured with;
// each encode that runs beside another has one of its own.
using TRipEncoderMaker = std::function<std::unique_ptr<TRipFileEncoder>()>;

struct TRipFormat {
    // As the window shows it ("Mp3", "Ogg", "Flac", "Opus", "Wav").
    QString Name;
    // The extension of its files, without the dot.
    QString Extension;
    // The tag its files carry; none for a WAV.
    std::optional<TRipTagFormat> Tags;
    // Whether the format makes a file of its own from the extracted WAV
    // (which the user may then delete); the WAV's own format keeps it.
    bool Encodes = true;
    TRipFormatOptions Options;
    // Reads the format's settings from the window's choices, before
    // anything is encoded (raises EConvertError), and gives the maker of
    // its encoders at those settings.
    std::function<TRipEncoderMaker(const TRipFormatTexts& texts)> Configure;
};

// Every format, in the order the window offers them.
const std::vector<TRipFormat>& RipFormats();
// The format a name stands for, whatever its case; the WAV for the empty
// name (the window's empty choice keeps the WAV) and for a name that is no
// format's.
const TRipFormat& RipFormatOf(const QString& name);
