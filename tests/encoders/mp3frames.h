#pragma once
// Walks the frames of an MP3 file that has no tags in front, with the
// project's frame header decoder: the play time, the rates and the header
// bits every frame carries.
#include "media/mpegaudio.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <set>

struct TMp3Frames {
    int Frames = 0;
    // A first frame holding a Xing/Info header (not audio).
    bool HeaderFrame = false;
    std::int64_t Samples = 0;
    int SampleRate = 0;
    std::set<int> BitRates;
    // Bits seen set in every audio frame, and in none.
    bool AllPrivate = true, AnyPrivate = false;
    bool AllCrc = true, AnyCrc = false;
    bool AllCopyright = true, AnyCopyright = false;
    bool AllOriginal = true, AnyOriginal = false;
    // Bytes left over that are no frame.
    std::int64_t Trailing = 0;

    double Seconds() const { return SampleRate > 0 ? double(Samples) / SampleRate : 0; }

    static TMp3Frames Read(const QString& path) {
        TMp3Frames out;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        const QByteArray data = file.readAll();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
        std::int64_t pos = 0;
        // Bounded by the file: every step moves forward by a frame.
        while (pos + 4 <= data.size()) {
            TMpegFrameHdr header;
            header.Decode({bytes + pos, 4});
            if (!header.Valid || header.FrameLength <= 0)
                break;
            const QByteArray frame = data.mid(pos, header.FrameLength);
            if (out.Frames == 0 && (frame.contains("Xing") || frame.contains("Info"))) {
                out.HeaderFrame = true;
            } else {
                out.Samples += header.SamplesPerFrame();
                out.SampleRate = header.SampleRate;
                out.BitRates.insert(header.BitRate);
                const bool priv = header.Bytes[2] & 0x01;
                const bool crc = (header.Bytes[1] & 0x01) == 0;
                const bool copyright = header.Bytes[3] & 0x08;
                const bool original = header.Bytes[3] & 0x04;
                out.AllPrivate &= priv;
                out.AnyPrivate |= priv;
                out.AllCrc &= crc;
                out.AnyCrc |= crc;
                out.AllCopyright &= copyright;
                out.AnyCopyright |= copyright;
                out.AllOriginal &= original;
                out.AnyOriginal |= original;
            }
            ++out.Frames;
            pos += header.FrameLength;
        }
        out.Trailing = data.size() - pos;
        return out;
    }
};
