#include "recorder/pcmformat.h"

#include <algorithm>

int PcmFormatIndex(const TPcmFormat& format) {
    const auto rate = std::find(PcmRates.begin(), PcmRates.end(), format.rate);
    if (rate == PcmRates.end() || (format.channels != 1 && format.channels != 2) ||
        (format.bits != 8 && format.bits != 16))
        return 0;
    const int r = int(rate - PcmRates.begin());
    return 4 * r + 1 + (format.bits == 16 ? 2 : 0) + (format.channels == 2 ? 1 : 0);
}

TPcmFormat PcmFormatFromIndex(int index) {
    if (index < 1 || index > PcmFormatCount)
        return {0, 0, 0};
    const int i = index - 1;
    return {(i & 1) ? 2 : 1, (i & 2) ? 16 : 8, PcmRates[std::size_t(i / 4)]};
}

bool IsPcmFormat(const TPcmFormat& format) {
    return PcmFormatIndex(format) != 0;
}
