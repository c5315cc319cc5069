#pragma once
// What the sheet and table fuzzers share: files of lengths taken from their
// names, and the checks of a disc laid out: whole (its runs of samples
// follow one another from sector 0 to the lead-out, each inside its file),
// its tracks in order; a refusal names a cause.
#include "cdaccess/discimage.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

inline TImageError Probe(const std::string& name, EFileRequest request, TImageFileInfo& info) {
    std::uint32_t h = 2166136261u;
    for (const char c : name)
        h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    if (h % 7 == 0) {
        TImageError e;
        e.Code = EImageError::FileMissing;
        return e;
    }
    info.Path = name;
    info.Data = request == EFileRequest::Motorola ? EImageData::Big : EImageData::Little;
    info.DataOffset = h % 3 == 0 ? 44 : 0;
    info.DataBytes = static_cast<std::int64_t>(h % 200000) * 4;
    return {};
}

} // namespace

// Runs one parser on the bytes and checks what it gives.
inline int FuzzDiscImage(const std::uint8_t* data, std::size_t size,
                         TImageResult (*parse)(std::string_view, const TImageProbe&)) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TImageResult result = parse(bytes, Probe);
    if (!result.Disc) {
        if (result.Error.Code == EImageError::None)
            std::abort();
        return 0;
    }
    const TDiscImage& disc = *result.Disc;
    if (disc.Tracks.empty() || disc.Tracks.size() > 99 ||
        disc.Extras.Tracks.size() != disc.Tracks.size() || disc.LeadOut < 0)
        std::abort();
    std::int64_t at = 0;
    for (const TImageSpan& span : disc.Spans) {
        if (span.Start != at || span.Samples <= 0)
            std::abort();
        if (span.File >= static_cast<int>(disc.Files.size()) || span.Offset < 0)
            std::abort();
        at += span.Samples;
    }
    if (at != std::int64_t{disc.LeadOut} * kImageSamplesPerSector)
        std::abort();
    for (std::size_t i = 1; i < disc.Tracks.size(); ++i)
        if (disc.Tracks[i].Start < disc.Tracks[i - 1].Start ||
            disc.Tracks[i].Number != disc.Tracks[i - 1].Number + 1)
            std::abort();
    for (std::size_t i = 0; i < disc.Tracks.size(); ++i)
        if (disc.Extras.Tracks[i].Index00 > disc.Tracks[i].Start || disc.Tracks[i].Start < 0)
            std::abort();
    return 0;
}
