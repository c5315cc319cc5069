#pragma once
// The ripper window's choices that the formats' settings are read from, as
// its combos and boxes hold them. Each format reads its own settings class
// from them (encoders/<format>/), and a text that should be a number and is
// not is refused before anything is encoded.
#include "support/errors.h"

#include <QString>
#include <QStringList>

struct TRipFormatTexts {
    // kbit/s, the maximum with a variable rate, and Hz (MP3 and Ogg).
    QString BitRate;
    QString MaxBitRate;
    QString SampleRate;
    // The MP3 header's choices.
    bool VBR = false;
    bool Original = false;
    bool Private = false;
    bool Copyright = false;
    // The FLAC level (0-8) and the Opus bit rate (kbit/s).
    QString FlacLevel;
    QString OpusBitRate;
    // Where a format that encodes through a plug-in library looks for it;
    // empty for the program's own folders.
    QStringList PluginFolders;
};

// A text that should have been a number.
class EConvertError : public ELorimelError {
public:
    using ELorimelError::ELorimelError;
};

// A combo's text as a whole number; raises EConvertError ("'x' is not a
// valid integer value") when it holds none.
inline int ComboNumber(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}
