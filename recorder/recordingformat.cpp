/*
 * Turns the window's list texts into a format index and formats a recording's figures: elapsed
 * time, file size and the meter position of a peak.
 */
#include "recorder/recordingformat.h"

#include "recorder/pcmformat.h"

#include <algorithm>
#include <cmath>

std::optional<int> FormatIndexOfTexts(const QString& channels, const QString& bits,
                                      const QString& rate) {
    bool isNumber = false;
    // Only the rate must be a number; unknown channel or size texts leave 0 in the format, so
    // PcmFormatIndex gives 0 rather than no value.
    const qlonglong hertz = rate.trimmed().toLongLong(&isNumber);
    if (!isNumber)
        return std::nullopt;
    TPcmFormat format{0, 0, 0};
    if (channels.compare(QLatin1String(ChannelTexts[0]), Qt::CaseInsensitive) == 0)
        format.channels = 2;
    else if (channels.compare(QLatin1String(ChannelTexts[1]), Qt::CaseInsensitive) == 0)
        format.channels = 1;
    if (bits == QLatin1String(SampleSizeTexts[0]))
        format.bits = 16;
    else if (bits == QLatin1String(SampleSizeTexts[1]))
        format.bits = 8;
    // A number past int is no listed rate either.
    format.rate = hertz > 0 && hertz <= 1000000 ? int(hertz) : 0;
    return PcmFormatIndex(format);
}

QString ElapsedText(qint64 milliseconds) {
    // Negative times show as 0:00:00 and hours do not wrap; e.g. 3725000 ms gives 1:02:05.
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString FileSizeText(qint64 bytes) {
    bytes = std::max<qint64>(0, bytes);
    if (bytes < 1000)
        return QStringLiteral("%1 B").arg(bytes);
    static constexpr std::array<const char*, 3> units{"kB", "MB", "GB"};
    double value = double(bytes) / 1000.0;
    size_t unit = 0;
    // Example: 1534000 bytes is 1534 kB, then 1.5 MB; GB is the last unit, so larger sizes stay in
    // GB.
    while (value >= 1000.0 && unit + 1 < units.size()) {
        value /= 1000.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

int MeterPosition(float peak) {
    constexpr double floorDb = -60.0;
    // Zero, negative and NaN peaks all fail this test and read 0.
    if (!(peak > 0.0f))
        return 0;
    // Peaks above 1 count as full scale. Example: 0.1 is -20 dB, and (40 × 100 / 60) rounds to 67.
    const double db = 20.0 * std::log10(std::min(1.0, double(peak)));
    if (db <= floorDb)
        return 0;
    return int(std::lround((db - floorDb) * 100.0 / -floorDb));
}
