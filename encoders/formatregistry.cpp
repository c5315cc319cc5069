/*
 * Holds the ripper's format table and finds a format by name. Each entry's Configure reads that
 * format's settings from the window's texts once, then gives a maker that builds encoders holding
 * a copy of those settings.
 */
#include "encoders/formatregistry.h"

#include "encoders/flac/flacencoder.h"
#include "encoders/mp3/mp3encoder.h"
#include "encoders/opus/opusencoder.h"
#include "encoders/vorbis/vorbisencoder.h"
#include "encoders/wav/wavencoder.h"

#include <algorithm>

namespace {

// A format's settings are read once; every encoder made afterwards has
// them.
template <typename TEncoder, typename TSettings>
TRipEncoderMaker Configured(const TRipFormatTexts& texts) {
    // Read here, so a bad number raises EConvertError when the format is configured, before any
    // encoder is made.
    const TSettings settings = TSettings::Read(texts);
    return [settings]() -> std::unique_ptr<TRipFileEncoder> {
        return std::make_unique<TEncoder>(settings);
    };
}

} // namespace

const std::vector<TRipFormat>& RipFormats() {
    // Built on the first call and kept for the program's life; the order here is the order the
    // window offers.
    static const std::vector<TRipFormat> formats{
        {QStringLiteral("Mp3"),
         QStringLiteral("mp3"),
         TRipTagFormat::Mp3,
         true,
         {.BitRate = true, .SampleRate = true, .VariableRate = true, .HeaderFlags = true},
         &Configured<TMp3Encoder, TMp3Settings>},
        {QStringLiteral("Ogg"),
         QStringLiteral("ogg"),
         TRipTagFormat::OggVorbis,
         true,
         {.BitRate = true, .SampleRate = true},
         &Configured<TVorbisEncoder, TVorbisSettings>},
        {QStringLiteral("Flac"),
         QStringLiteral("flac"),
         TRipTagFormat::Flac,
         true,
         {.FlacLevel = true},
         &Configured<TFlacEncoder, TFlacSettings>},
        {QStringLiteral("Opus"),
         QStringLiteral("opus"),
         TRipTagFormat::Opus,
         true,
         {.OpusBitRate = true},
         &Configured<TOpusEncoder, TOpusSettings>},
        {QStringLiteral("Wav"),
         QStringLiteral("wav"),
         std::nullopt,
         false,
         {},
         &Configured<TWavEncoder, TWavSettings>},
    };
    return formats;
}

const TRipFormat& RipFormatOf(const QString& name) {
    const std::vector<TRipFormat>& formats = RipFormats();
    // Surrounding blanks and case are ignored: " flac " finds the Flac entry.
    const QString wanted = name.trimmed();
    for (const TRipFormat& format : formats)
        if (format.Name.compare(wanted, Qt::CaseInsensitive) == 0)
            return format;
    // Any name without a match, the empty name included, falls back to the first entry that does
    // not encode, which is the Wav one in this table.
    return *std::find_if(formats.begin(), formats.end(),
                         [](const TRipFormat& format) { return !format.Encodes; });
}
