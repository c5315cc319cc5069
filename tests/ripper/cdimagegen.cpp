/*
 * Builds a CUE/BIN disc image for tests. CdTrackSamples makes each audio track's raw stereo 16-bit
 * samples, and WriteCdImage appends them, then an optional data track filled with 0x5A, to the
 * .bin in order. Meanwhile it builds a cue sheet whose INDEX 01 times come from a running sector
 * count passed through Msf.
 */
#include "cdimagegen.h"

#include <QDir>
#include <QFile>

#include <cmath>

QByteArray CdTrackSamples(int track, int sectors) {
    QByteArray out(qsizetype(sectors) * kCdSectorBytes, '\0');
    std::uint32_t noise = 12345u * static_cast<std::uint32_t>(track + 1);
    const double freq = 220.0 * (track + 1);
    // Stores v little-endian, low byte first; casting to uint16 keeps the shift defined for
    // negative samples.
    auto put = [&out](qsizetype at, std::int16_t v) {
        out[at] = static_cast<char>(v & 0xFF);
        out[at + 1] = static_cast<char>((static_cast<std::uint16_t>(v) >> 8) & 0xFF);
    };
    // Each 4-byte frame is one left and one right sample, so 588 frames per 2352-byte sector. Left
    // is a tone at 220 Hz times (track + 1) plus noise 0..63; right is minus half the tone plus
    // other noise bits.
    for (qsizetype i = 0; i < out.size() / 4; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double v = 9000.0 * std::sin(2 * M_PI * freq * static_cast<double>(i) / 44100.0);
        put(4 * i, static_cast<std::int16_t>(v + static_cast<int>((noise >> 24) & 0x3F)));
        put(4 * i + 2, static_cast<std::int16_t>(-v / 2 + static_cast<int>((noise >> 16) & 0x3F)));
    }
    return out;
}

namespace {

// Minutes, seconds and frames at 75 frames a second: sector 150 gives "00:02:00", sector 4575
// gives "01:01:00".
QByteArray Msf(int sector) {
    return QStringLiteral("%1:%2:%3")
        .arg(sector / 4500, 2, 10, QLatin1Char('0'))
        .arg((sector / 75) % 60, 2, 10, QLatin1Char('0'))
        .arg(sector % 75, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

} // namespace

QString WriteCdImage(const QString& folder, const QString& name, const TCdImageSpec& spec) {
    QDir().mkpath(folder);
    QFile bin(folder + QLatin1Char('/') + name + QStringLiteral(".bin"));
    QFile cue(folder + QLatin1Char('/') + name + QStringLiteral(".cue"));
    if (!bin.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !cue.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    QByteArray sheet = "FILE \"" + name.toUtf8() + ".bin\" BINARY\n";
    int sector = 0;
    int track = 0;
    // Each INDEX 01 is the sum of earlier track lengths: {150, 150, 150} gives 00:00:00, 00:02:00,
    // 00:04:00.
    for (int sectors : spec.AudioSectors) {
        sheet += "  TRACK " + QByteArray::number(track + 1).rightJustified(2, '0') + " AUDIO\n" +
                 "    INDEX 01 " + Msf(sector) + "\n";
        if (bin.write(CdTrackSamples(track, sectors)) < 0)
            return {};
        sector += sectors;
        ++track;
    }
    if (spec.DataSectors > 0) {
        sheet += "  TRACK " + QByteArray::number(track + 1).rightJustified(2, '0') +
                 " MODE1/2352\n    INDEX 01 " + Msf(sector) + "\n";
        if (bin.write(QByteArray(qsizetype(spec.DataSectors) * kCdSectorBytes, '\x5A')) < 0)
            return {};
    }
    // A short write of the sheet counts as failure too.
    if (cue.write(sheet) != sheet.size())
        return {};
    return cue.fileName();
}
