#pragma once
// What the default engine played, caught as raw PCM: libmpv's pcm output
// writes signed 16-bit stereo samples at 44.1 kHz into a file instead of a
// sound device, as fast as it decodes. Tests point LORIMEL_MPV_OPTIONS at
// CaptureOptions, play, release the engine (which closes the file) and look
// at the samples.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

inline constexpr int kCaptureRate = 44100;
inline constexpr int kCaptureChannels = 2;

inline QByteArray CaptureOptions(const QString& pcmPath) {
    return QStringLiteral("ao=pcm,ao-pcm-file=%1,ao-pcm-waveheader=no,audio-format=s16,"
                          "audio-channels=stereo,audio-samplerate=%2,vo=null")
        .arg(pcmPath)
        .arg(kCaptureRate)
        .toUtf8();
}

// The frames of a capture, the channels interleaved.
inline std::vector<std::int16_t> ReadCapture(const QString& pcmPath) {
    QFile file(pcmPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<std::int16_t> samples(std::size_t(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// The longest run of frames, from frame `from` to frame `to`, in which
// every channel is silent (a sample of at most one step either side).
inline std::int64_t LongestSilentRun(const std::vector<std::int16_t>& samples, std::int64_t from,
                                     std::int64_t to) {
    std::int64_t best = 0;
    std::int64_t run = 0;
    const auto frames = std::int64_t(samples.size()) / kCaptureChannels;
    for (std::int64_t f = std::max<std::int64_t>(from, 0); f < std::min(to, frames); ++f) {
        bool silent = true;
        for (int c = 0; c < kCaptureChannels; ++c)
            silent = silent && std::abs(int(samples[std::size_t(f * kCaptureChannels + c)])) <= 1;
        run = silent ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// The root mean square of every sample.
inline double Rms(const std::vector<std::int16_t>& samples) {
    if (samples.empty())
        return 0;
    double sum = 0;
    for (const std::int16_t s : samples)
        sum += double(s) * double(s);
    return std::sqrt(sum / double(samples.size()));
}

// The frames from the first to the last that is not silent.
struct TSoundSpan {
    std::int64_t first = 0;
    std::int64_t end = 0; // one past the last
};
inline TSoundSpan SoundSpan(const std::vector<std::int16_t>& samples) {
    const auto frames = std::int64_t(samples.size()) / kCaptureChannels;
    const auto silent = [&](std::int64_t f) {
        for (int c = 0; c < kCaptureChannels; ++c)
            if (std::abs(int(samples[std::size_t(f * kCaptureChannels + c)])) > 1)
                return false;
        return true;
    };
    TSoundSpan span;
    while (span.first < frames && silent(span.first))
        ++span.first;
    span.end = frames;
    while (span.end > span.first && silent(span.end - 1))
        --span.end;
    return span;
}
