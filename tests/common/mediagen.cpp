/*
 * Writes deterministic test media. The WAV and AVI writers build RIFF trees by hand: BeginChunk or
 * BeginList appends a header with a zero size, the body follows, and EndChunk patches that size
 * afterwards, so each inner chunk must end before its parent does. MP3 audio goes through
 * libmp3lame in fixed chunks and then a flush. These three writers hold the whole file in memory
 * and save it in one go through Save, while the other formats come from an ffmpeg child process
 * through RunFfmpeg.
 */
#include "common/mediagen.h"

#include <QByteArray>
#include <QProcess>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <lame/lame.h>

namespace {

constexpr double kTone = 440.0;
constexpr double kPi = 3.14159265358979323846;

// Appends the low 16 bits, low byte first, as RIFF expects.
void PutU16(QByteArray& out, std::uint32_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

void PutU32(QByteArray& out, std::uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// Overwrites four bytes in place, little-endian, so at + 4 must not exceed out.size().
void SetU32(QByteArray& out, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// QSaveFile writes to a temporary file and replaces path only on commit, so a failed write leaves
// any earlier file at path as it was.
bool Save(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

// Mono samples of amplitude 12000, rounded to the nearest integer. Keeping well under 32767 means
// the cast to int16 never overflows.
std::vector<std::int16_t> Sine(std::int64_t samples, int rate, double hz = kTone) {
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(samples));
    for (std::int64_t i = 0; i < samples; ++i)
        pcm[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            std::lround(12000.0 * std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate)));
    return pcm;
}

// Opens a chunk "<id><size>" and returns where its size goes.
qsizetype BeginChunk(QByteArray& out, const char* id) {
    out.append(id, 4);
    const qsizetype at = out.size();
    PutU32(out, 0);
    return at;
}

// The stored size counts from just after the size field to the current end, so it excludes the
// 8-byte header. For example, a fmt chunk with a 16-byte body gets 16. An odd length gets one pad
// byte that is not counted.
void EndChunk(QByteArray& out, qsizetype sizeAt) {
    SetU32(out, sizeAt, static_cast<std::uint32_t>(out.size() - sizeAt - 4));
    if (out.size() % 2)
        out.append('\0');
}

// The 4-byte type follows the size field, so the parent's EndChunk counts it in the list's size.
qsizetype BeginList(QByteArray& out, const char* outer, const char* type) {
    const qsizetype at = BeginChunk(out, outer);
    out.append(type, 4);
    return at;
}

struct TLameDeleter {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

} // namespace

bool WriteSineWav(const QString& path, double seconds, int rate, int channels) {
    return WriteToneWav(path, kTone, seconds, rate, channels);
}

// Rejects a tone at or above half the rate and more than 8 channels. For example, 0.4 s at 8000 Hz
// mono gives 3200 frames, a blockAlign of 2 and 6400 data bytes.
bool WriteToneWav(const QString& path, double hz, double seconds, int rate, int channels) {
    if (seconds < 0 || rate <= 0 || channels <= 0 || channels > 8 || hz <= 0 || hz >= rate / 2.0)
        return false;
    const auto frames = static_cast<std::int64_t>(std::llround(seconds * rate));
    const std::vector<std::int16_t> mono = Sine(frames, rate, hz);
    const std::uint32_t blockAlign = 2u * static_cast<std::uint32_t>(channels);
    const auto dataBytes = static_cast<std::uint32_t>(frames) * blockAlign;

    QByteArray out;
    // 44 is the RIFF header (12) plus the fmt chunk (24) plus the data header (8).
    out.reserve(44 + static_cast<qsizetype>(dataBytes));
    const qsizetype riff = BeginList(out, "RIFF", "WAVE");
    const qsizetype fmt = BeginChunk(out, "fmt ");
    PutU16(out, 1); // PCM
    PutU16(out, static_cast<std::uint32_t>(channels));
    PutU32(out, static_cast<std::uint32_t>(rate));
    // Bytes per second: rate × blockAlign.
    PutU32(out, static_cast<std::uint32_t>(rate) * blockAlign);
    PutU16(out, blockAlign);
    PutU16(out, 16);
    EndChunk(out, fmt);
    const qsizetype data = BeginChunk(out, "data");
    // The same sample goes on every channel, interleaved frame by frame.
    for (const std::int16_t sample : mono)
        for (int c = 0; c < channels; ++c)
            PutU16(out, static_cast<std::uint16_t>(sample));
    EndChunk(out, data);
    // The RIFF size is patched last, so it covers every chunk written before it.
    EndChunk(out, riff);
    return Save(path, out);
}

bool WriteSineMp3(const QString& path, double seconds, int bitrateKbps) {
    if (seconds < 0 || bitrateKbps <= 0)
        return false;
    // For example, 8 kbit/s gives 8000 Hz, 32 gives 22050 and 128 gives 44100.
    const int rate = bitrateKbps <= 16 ? 8000 : bitrateKbps <= 64 ? 22050 : 44100;
    const std::unique_ptr<lame_global_flags, TLameDeleter> lame(lame_init());
    if (!lame)
        return false;
    lame_global_flags* gf = lame.get();
    lame_set_in_samplerate(gf, rate);
    lame_set_out_samplerate(gf, rate);
    lame_set_num_channels(gf, 1);
    lame_set_mode(gf, MONO);
    lame_set_brate(gf, bitrateKbps);
    lame_set_VBR(gf, vbr_off);
    // With no VBR header and no ID3 tag, the file holds only audio frames.
    lame_set_bWriteVbrTag(gf, 0);
    lame_set_write_id3tag_automatic(gf, 0);
    lame_set_quality(gf, 7);
    // A negative result means lame refused these settings, such as a bit rate it cannot use at
    // this rate, and the writer gives up.
    if (lame_init_params(gf) < 0)
        return false;

    const std::vector<std::int16_t> pcm =
        Sine(static_cast<std::int64_t>(std::llround(seconds * rate)), rate);
    constexpr int kChunk = 8192;
    std::vector<unsigned char> buffer(kChunk * 5 / 4 + 7200);
    QByteArray out;
    // Feeds at most kChunk samples per call, which is the count the output buffer is sized from.
    // The last call takes the remainder.
    for (std::size_t at = 0; at < pcm.size(); at += kChunk) {
        const int n = static_cast<int>(std::min<std::size_t>(kChunk, pcm.size() - at));
        // Mono: the right channel is ignored.
        const int written = lame_encode_buffer(gf, pcm.data() + at, pcm.data() + at, n,
                                               buffer.data(), static_cast<int>(buffer.size()));
        if (written < 0)
            return false;
        out.append(reinterpret_cast<const char*>(buffer.data()), written);
    }
    // Emits the samples that lame still holds in its buffers; without it the tail of the tone
    // would be missing.
    const int flushed = lame_encode_flush(gf, buffer.data(), static_cast<int>(buffer.size()));
    if (flushed < 0)
        return false;
    out.append(reinterpret_cast<const char*>(buffer.data()), flushed);
    return Save(path, out);
}

bool WriteTestAvi(const QString& path, int width, int height, int frames, int fps) {
    // Each side is capped at 4096, which keeps stride × h and the per-second rate within 32 bits.
    if (width <= 0 || height <= 0 || frames <= 0 || fps <= 0 || width > 4096 || height > 4096)
        return false;
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    // For example, width 5 gives 15 bytes, which rounds up to 16, leaving one pad byte per row.
    const std::uint32_t stride = (w * 3 + 3) & ~3u; // rows padded to 4 bytes
    const std::uint32_t frameBytes = stride * h;

    QByteArray out;
    const qsizetype riff = BeginList(out, "RIFF", "AVI ");

    const qsizetype hdrl = BeginList(out, "LIST", "hdrl");
    const qsizetype avih = BeginChunk(out, "avih");
    // Integer division, so 3 fps is stored as 333333.
    PutU32(out, 1000000u / static_cast<std::uint32_t>(fps)); // microseconds per frame
    // Largest byte rate: one full frame per frame interval.
    PutU32(out, frameBytes * static_cast<std::uint32_t>(fps));
    PutU32(out, 0);    // padding granularity
    PutU32(out, 0x10); // has an index
    PutU32(out, static_cast<std::uint32_t>(frames));
    PutU32(out, 0); // initial frames
    PutU32(out, 1); // streams
    PutU32(out, frameBytes);
    PutU32(out, w);
    PutU32(out, h);
    for (int i = 0; i < 4; ++i)
        PutU32(out, 0);
    EndChunk(out, avih);

    const qsizetype strl = BeginList(out, "LIST", "strl");
    const qsizetype strh = BeginChunk(out, "strh");
    out.append("vids", 4);
    out.append("DIB ", 4);
    PutU32(out, 0); // flags
    PutU16(out, 0); // priority
    PutU16(out, 0); // language
    PutU32(out, 0); // initial frames
    PutU32(out, 1); // scale
    PutU32(out, static_cast<std::uint32_t>(fps));
    PutU32(out, 0); // start
    PutU32(out, static_cast<std::uint32_t>(frames));
    PutU32(out, frameBytes);
    PutU32(out, 0xFFFFFFFFu); // quality: default
    PutU32(out, 0);           // sample size: varies
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, w);
    PutU16(out, h);
    EndChunk(out, strh);
    const qsizetype strf = BeginChunk(out, "strf");
    // A positive height means the rows are stored bottom-up. Every row of a frame is equal, so the
    // order cannot show.
    PutU32(out, 40); // BITMAPINFOHEADER
    PutU32(out, w);
    PutU32(out, h);
    PutU16(out, 1);  // planes
    PutU16(out, 24); // bits per pixel
    PutU32(out, 0);  // uncompressed RGB
    PutU32(out, frameBytes);
    for (int i = 0; i < 4; ++i)
        PutU32(out, 0);
    EndChunk(out, strf);
    EndChunk(out, strl);
    EndChunk(out, hdrl);

    const qsizetype movi = BeginList(out, "LIST", "movi");
    // movi points at the size field, and the "movi" type sits 4 bytes later.
    const qsizetype moviType = movi + 4; // index offsets count from the "movi" type
    std::vector<std::uint32_t> offsets;
    for (int f = 0; f < frames; ++f) {
        // Taken before the chunk header, so each offset points at its "00db" id.
        offsets.push_back(static_cast<std::uint32_t>(out.size() - moviType));
        const qsizetype chunk = BeginChunk(out, "00db");
        // The channel values wrap at 256. For example, frame 1 gives blue 40, green 90 and red
        // 215, so neighbouring frames differ in colour.
        const char blue = static_cast<char>((f * 40) & 0xFF);
        const char green = static_cast<char>((f * 90) & 0xFF);
        const char red = static_cast<char>(255 - ((f * 40) & 0xFF));
        QByteArray row;
        for (std::uint32_t x = 0; x < w; ++x) {
            row.append(blue);
            row.append(green);
            row.append(red);
        }
        // Pads each row to stride with zeros, exactly as counted in frameBytes.
        row.append(QByteArray(static_cast<qsizetype>(stride - w * 3), '\0'));
        for (std::uint32_t y = 0; y < h; ++y)
            out.append(row);
        EndChunk(out, chunk);
    }
    EndChunk(out, movi);

    // The index comes after movi, with one 16-byte entry per frame in frame order.
    const qsizetype idx1 = BeginChunk(out, "idx1");
    for (const std::uint32_t offset : offsets) {
        out.append("00db", 4);
        PutU32(out, 0x10); // key frame
        PutU32(out, offset);
        PutU32(out, frameBytes);
    }
    EndChunk(out, idx1);
    EndChunk(out, riff);
    return Save(path, out);
}

namespace {

// Prepends options that keep ffmpeg from reading stdin, print only errors, and overwrite path. Its
// stderr passes through to the test's. If ffmpeg cannot start, or is still running after 60 s (it
// is then killed and reaped), the result is false, as it is for a crash or a non-zero exit code.
bool RunFfmpeg(const QStringList& args) {
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-y")} +
                     args);
    if (!ffmpeg.waitForFinished(60000)) {
        ffmpeg.kill();
        ffmpeg.waitForFinished(5000);
        return false;
    }
    return ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

} // namespace

// A second lavfi input adds the sine only when withSound, and -t 1 limits every stream to one
// second.
bool WriteH264Bars(const QString& path, int width, int height, bool withSound) {
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("smptebars=size=%1x%2:rate=10").arg(width).arg(height)};
    if (withSound)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=44100");
    args << QStringLiteral("-t") << QStringLiteral("1") << QStringLiteral("-c:v")
         << QStringLiteral("libx264") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (withSound)
        args << QStringLiteral("-c:a") << QStringLiteral("aac");
    return RunFfmpeg(args << path);
}

// -q:v 2 asks for a fixed high quality, so the picture stays close to the bars.
bool WriteMpeg4BarsAvi(const QString& path, int seconds) {
    return RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("smptebars=size=160x120:rate=10"), QStringLiteral("-t"),
                      QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                      QStringLiteral("-q:v"), QStringLiteral("2"), path});
}

// Maps the sine as audio and one PNG frame of bars as a picture marked attached_pic, which ends up
// in an ID3v2.3 tag.
bool WriteMp3WithCover(const QString& path) {
    return RunFfmpeg({QStringLiteral("-f"),
                      QStringLiteral("lavfi"),
                      QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=440:sample_rate=44100:duration=1"),
                      QStringLiteral("-f"),
                      QStringLiteral("lavfi"),
                      QStringLiteral("-i"),
                      QStringLiteral("smptebars=size=64x64"),
                      QStringLiteral("-frames:v"),
                      QStringLiteral("1"),
                      QStringLiteral("-map"),
                      QStringLiteral("0:a"),
                      QStringLiteral("-map"),
                      QStringLiteral("1:v"),
                      QStringLiteral("-c:a"),
                      QStringLiteral("libmp3lame"),
                      QStringLiteral("-c:v"),
                      QStringLiteral("png"),
                      QStringLiteral("-disposition:v"),
                      QStringLiteral("attached_pic"),
                      QStringLiteral("-id3v2_version"),
                      QStringLiteral("3"),
                      QStringLiteral("-t"),
                      QStringLiteral("1"),
                      path});
}
