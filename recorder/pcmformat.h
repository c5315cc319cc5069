#pragma once
// The recorder's PCM capture formats: 1 or 2 channels, 8 or 16 bits, five
// rates. They are numbered 1-20, ordered by rate, then sample size, then
// channels:
//     index = 4 * r + 1 + (16 bits ? 2 : 0) + (stereo ? 1 : 0)
// with r = 0..4 for 8000, 11025, 22050, 44100, 48000 Hz. Index 0 is "no
// format" and cannot be recorded.
#include <array>

struct TPcmFormat {
    int channels = 2;
    int bits = 16;
    int rate = 44100;

    bool operator==(const TPcmFormat&) const = default;
};

inline constexpr std::array<int, 5> PcmRates = {8000, 11025, 22050, 44100, 48000};
inline constexpr int PcmFormatCount = 20;

// The index of a format, 0 when it is not one of the twenty.
int PcmFormatIndex(const TPcmFormat& format);
// The format of an index 1-20; channels, bits and rate 0 for any other.
TPcmFormat PcmFormatFromIndex(int index);
// True for the twenty formats.
bool IsPcmFormat(const TPcmFormat& format);
