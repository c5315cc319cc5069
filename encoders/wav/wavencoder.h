#pragma once
// TWavEncoder gives a track as the WAV file the extraction wrote: the disc's
// audio as it is, without tags. Where the job's target is the WAV itself it
// keeps it as it stands; any other target gets a whole copy of it.
#include "encoders/formatsettings.h"
#include "encoders/ripfileencoder.h"

// A WAV has no settings of its own.
struct TWavSettings {
    static TWavSettings Read(const TRipFormatTexts&) { return {}; }
};

class TWavEncoder final : public TRipFileEncoder {
public:
    TWavEncoder() = default;
    explicit TWavEncoder(const TWavSettings&) {}
    QString Extension() const override { return QStringLiteral("wav"); }
    TEncodeStatus Encode(const TEncodeJob& job) override;
};
