#include "media/wavefile.h"

#include "media/bytecursor.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Chunks looked at before the data chunk; a file with more is no WAV file
// of ours to read.
constexpr int kMaxChunks = 256;
// A 32-bit size that stands for "see the 64-bit size" (RF64) or "unknown"
// (a stream whose header was never finished).
constexpr std::uint32_t kSizeUnknown = 0xFFFFFFFF;

bool IsId(std::span<const std::uint8_t> bytes, const char* id) {
    return std::memcmp(bytes.data(), id, 4) == 0;
}

void ReadFormat(TStreamCursor& cursor, std::uint32_t size, TWaveLayout& layout) {
    if (size < 16)
        throw EMediaReadError();
    layout.FormatTag = cursor.U16LE();
    layout.Channels = cursor.U16LE();
    layout.SampleRate = cursor.U32LE();
    cursor.Skip(4); // bytes per second
    layout.BlockAlign = cursor.U16LE();
    layout.BitsPerSample = cursor.U16LE();
    std::uint32_t done = 16;
    if (layout.FormatTag == kFormatExtensible && size >= 40) {
        // cbSize, valid bits, channel mask, then the sub-format GUID whose
        // first two bytes are the format tag.
        cursor.Skip(8);
        layout.FormatTag = cursor.U16LE();
        done = 26;
    }
    cursor.Skip(size - done);
}

} // namespace

bool TWaveLayout::Is16BitPcm() const {
    return FormatTag == kFormatPcm && BitsPerSample == 16 && (Channels == 1 || Channels == 2) &&
           BlockAlign == Channels * 2 && SampleRate > 0;
}

TWaveLayout ReadWaveLayout(TMediaStream& stream) {
    TWaveLayout layout;
    const std::int64_t fileSize = stream.Size();
    layout.DataSize = fileSize;
    std::array<std::uint8_t, 12> riff{};
    stream.Seek(0);
    if (stream.Read(riff) != riff.size() || !IsId(std::span(riff).subspan(8, 4), "WAVE"))
        return layout;
    layout.IsWave = true;
    layout.DataSize = 0;
    const bool rf64 = IsId(std::span(riff).first(4), "RF64");
    std::uint64_t dataSize64 = 0;
    bool haveFormat = false;
    try {
        TStreamCursor cursor(stream);
        for (int i = 0; i < kMaxChunks && cursor.Has(8); ++i) {
            std::array<std::uint8_t, 4> id{};
            cursor.Read(id);
            const std::uint32_t size = cursor.U32LE();
            if (IsId(id, "data")) {
                layout.DataOffset = cursor.Position();
                const auto left = static_cast<std::uint64_t>(cursor.Remaining());
                std::uint64_t declared = size;
                if (size == kSizeUnknown)
                    declared = rf64 && dataSize64 != 0 ? dataSize64 : left;
                layout.DataSize = static_cast<std::int64_t>(std::min(declared, left));
                layout.Complete = haveFormat;
                return layout;
            }
            if (!cursor.Has(size))
                break;
            if (IsId(id, "fmt ")) {
                ReadFormat(cursor, size, layout);
                haveFormat = true;
            } else if (IsId(id, "ds64") && rf64 && size >= 16) {
                cursor.Skip(8); // RIFF size
                dataSize64 = cursor.U64LE();
                cursor.Skip(size - 16);
            } else {
                cursor.Skip(size);
            }
            if (size % 2 != 0 && cursor.Has(1))
                cursor.Skip(1);
        }
    } catch (const EMediaError&) {
    }
    layout.DataOffset = 0;
    layout.DataSize = 0;
    return layout;
}
