// The encoders' WAV layout reader over any bytes, and the tag side file
// parser over the same bytes: the samples found must lie inside the data,
// and no value may outgrow its cap.
#include "encoders/tagsidefile.h"
#include "media/mediastream.h"
#include "media/wavefile.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TViewStream stream(std::span<const std::uint8_t>(data, size));
    const TWaveLayout layout = ReadWaveLayout(stream);
    const auto total = static_cast<std::int64_t>(size);
    if (layout.DataOffset < 0 || layout.DataSize < 0 || layout.DataOffset > total ||
        layout.DataSize > total - layout.DataOffset)
        std::abort();
    if (!layout.IsWave && (layout.DataOffset != 0 || layout.DataSize != total))
        std::abort();
    if (layout.Is16BitPcm() && layout.BlockAlign != layout.Channels * 2)
        std::abort();

    const TTagSideValues values =
        ParseTagSideFile(std::string_view(reinterpret_cast<const char*>(data), size));
    if (values.Title.size() > 4096 || values.Artist.size() > 4096)
        std::abort();
    // What is written reads back as written, control characters aside.
    const TTagSideValues again = ParseTagSideFile(FormatTagSideFile(values));
    if (again.Title.size() != values.Title.size())
        std::abort();
    return 0;
}
