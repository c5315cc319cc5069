#pragma once
// The layout of a WAV file (the encoders' input, a disc image's audio):
// where the samples are and what they are. The chunks are walked through the bounds-checked cursor,
// so a declared size never reaches past the file: a data chunk that claims more than the file holds
// (a rip cut short, a streamed file whose sizes were never filled in) is taken up to the end of the
// file. RF64 files (the recorder's files past 4 GiB) are read through their 64-bit sizes. No Qt.
#include "media/mediastream.h"

#include <bit>
#include <cstdint>
#include <string>

struct TWaveLayout {
    // "WAVE" stands at bytes 8..11; otherwise the file is headerless PCM.
    bool IsWave = false;
    // A format chunk and a data chunk were found.
    bool Complete = false;
    std::uint16_t FormatTag = 0;
    std::uint16_t Channels = 0;
    std::uint32_t SampleRate = 0;
    std::uint16_t BlockAlign = 0;
    std::uint16_t BitsPerSample = 0;
    // The samples: offset from the start of the file and byte count, always
    // within the file.
    std::int64_t DataOffset = 0;
    std::int64_t DataSize = 0;

    // 16-bit integer PCM with one or two channels: what the encoders take.
    bool Is16BitPcm() const;
};

// Reads the layout from the stream's start. Never raises: a file that is
// not "WAVE" gives IsWave false, a broken one Complete false. A headerless
// file (IsWave false) is described as all of its bytes from 0.
TWaveLayout ReadWaveLayout(TMediaStream& stream);

// A 16-bit sample as the file stores it (little-endian) in the machine's
// order.
inline std::int16_t FromLittleEndian(std::int16_t stored) {
    if constexpr (std::endian::native == std::endian::big) {
        const auto raw = static_cast<std::uint16_t>(stored);
        return static_cast<std::int16_t>(static_cast<std::uint16_t>((raw >> 8) | (raw << 8)));
    }
    return stored;
}
