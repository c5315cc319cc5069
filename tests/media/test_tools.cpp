// Files made by the encoders users have (lame, oggenc, ffmpeg), read by our
// readers and by ffprobe: rates, channels, bit rates, play times and tags
// must agree. A test whose tools are not installed is skipped and says which
// package brings them.
#include "media/mp3tag.h"
#include "media/mpegaudio.h"
#include "media/oggvorbis.h"
#include "media/wmafile.h"
#include "mediafixtures.h"
#include "runtool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

using namespace fixtures;

namespace {

// What ffprobe says of a file: "sample_rate", "channels", "bit_rate",
// "duration" and the tags as "TAG:NAME" (names upper-cased); the first value
// of each.
std::map<std::string, std::string> Probe(const TTempDir& dir, const std::string& file) {
    // Output goes to one file in the test's directory, so each call overwrites the last. "-of
    // default=nw=1" gives plain key=value lines without section wrappers.
    const std::string out = dir.File("probe.txt");
    EXPECT_EQ(
        RunTool({"ffprobe", "-v", "error", "-show_entries",
                 "stream=sample_rate,channels,bit_rate:format=duration:stream_tags:format_tags",
                 "-of", "default=nw=1", file},
                out),
        0);
    std::map<std::string, std::string> values;
    std::stringstream lines(
        std::string(reinterpret_cast<const char*>(ReadFile(out).data()), ReadFile(out).size()));
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t eq = line.find('=');
        // Lines without '=' carry no value and are skipped.
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        // Only keys starting with "TAG:" are upper-cased, so a tag reads the same whichever case
        // the container stored; other keys stay as ffprobe writes them.
        if (key.rfind("TAG:", 0) == 0)
            for (char& c : key)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // emplace does not replace an existing key, so when a tag appears on both the stream and
        // the format, the first line wins.
        values.emplace(key, line.substr(eq + 1));
    }
    return values;
}

// For a missing key the expectation fails and −1 is returned, so the caller's comparison fails too
// instead of dereferencing end(). strtod gives 0 for text that is not a number.
double Number(const std::map<std::string, std::string>& probe, const std::string& key) {
    const auto it = probe.find(key);
    EXPECT_NE(it, probe.end()) << key;
    return it == probe.end() ? -1 : std::strtod(it->second.c_str(), nullptr);
}

// A 16-bit PCM WAV file of a tone.
void WriteWav(const std::string& path, int rate, int channels, double seconds) {
    // 44100 Hz × 6 s gives 264600 frames; in stereo the data is 264600 × 2 × 2 = 1058400 bytes.
    const auto frames = static_cast<std::size_t>(rate * seconds);
    const std::size_t data = frames * static_cast<std::size_t>(channels) * 2;
    Bytes out;
    Put(out, "RIFF");
    // The RIFF size counts everything after this field: "WAVE" (4), the fmt chunk (8 + 16) and the
    // data chunk header (8), 36 in all, plus the samples.
    PutLE(out, 36 + data, 4);
    Put(out, "WAVEfmt ");
    PutLE(out, 16, 4);
    // Format tag 1 is integer PCM; the channel count and sample rate follow.
    PutLE(out, 1, 2);
    PutLE(out, static_cast<std::uint64_t>(channels), 2);
    PutLE(out, static_cast<std::uint64_t>(rate), 4);
    // Byte rate and block align for 16-bit samples: 44100 × 2 × 2 = 176400 bytes/s, and 4 bytes
    // per frame in stereo.
    PutLE(out, static_cast<std::uint64_t>(rate * channels * 2), 4);
    PutLE(out, static_cast<std::uint64_t>(channels * 2), 2);
    PutLE(out, 16, 2);
    Put(out, "data");
    PutLE(out, data, 4);
    for (std::size_t i = 0; i < frames; ++i) {
        // A 440 Hz sine at amplitude 6000, well inside the 16-bit range; every channel gets the
        // same sample.
        const auto v = static_cast<std::int16_t>(
            6000 * std::sin(2 * 3.14159265 * 440 * static_cast<double>(i) / rate));
        for (int c = 0; c < channels; ++c)
            PutLE(out, static_cast<std::uint16_t>(v), 2);
    }
    WriteFile(path, out);
}

// Picture bytes that begin like a JPEG file and hold frame-like patterns
// (an MPEG-1 Layer I header at 32 kHz) here and there.
Bytes Picture(std::size_t size) {
    // Filler 0x5A, then the JPEG start-of-image and JFIF APP0 bytes at the front.
    Bytes out(size, 0x5A);
    const Bytes start{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0};
    std::copy(start.begin(), start.end(), out.begin());
    // From offset 1000, every 3000 bytes, a 4-byte frame-like header is planted; "at + 4 < size"
    // keeps it inside the buffer. Inside a tag, these let the MP3 test check that the first frame
    // found lies behind the tag.
    for (std::size_t at = 1000; at + 4 < size; at += 3000) {
        const Bytes sync{0xFF, 0xFF, 0x18, 0x00};
        std::copy(sync.begin(), sync.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return out;
}

std::string Base64(const Bytes& bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Packs up to three bytes into 24 bits, big-endian, with missing bytes as zero; each 6-bit
        // group then picks a digit.
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) |
                                (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        // One leftover byte yields two digits and "==", two yield three digits and "=". For
        // example, 60042 bytes are 20014 full groups, or 80056 characters.
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// The value of a METADATA_BLOCK_PICTURE comment: a front cover.
std::string PictureComment(const Bytes& image) {
    // FLAC picture block with big-endian fields. It holds picture type 3 (front cover), MIME
    // length 10 with "image/jpeg", an empty description, four zero fields for width, height, depth
    // and colours, then the data length and the data.
    Bytes block;
    PutBE(block, 3, 4);
    PutBE(block, 10, 4);
    Put(block, "image/jpeg");
    PutBE(block, 0, 4);
    for (int i = 0; i < 4; ++i)
        PutBE(block, 0, 4);
    PutBE(block, image.size(), 4);
    Put(block, image);
    // The 42 header bytes plus a 60000-byte image give 60042 bytes, or 80056 base64 characters,
    // the 80 KB the Ogg test mentions.
    return Base64(block);
}

// Each test gets its own temporary directory for its inputs, its outputs and probe.txt.
class Tools : public testing::Test {
protected:
    TTempDir dir;
};

struct Mp3Case {
    const char* name;
    std::vector<std::string> lameArgs; // options before the input
    // rate is the sample rate expected in the first frame's header; vbr is whether the reader
    // should report VBR.
    int rate;
    bool vbr;
};

void PrintTo(const Mp3Case& c, std::ostream* os) {
    *os << c.name;
}

class ToolsMp3 : public testing::TestWithParam<Mp3Case> {
protected:
    TTempDir dir;
};

TEST_P(ToolsMp3, AgreesWithFfprobe) {
    // Each pair gives a tool and its package; a non-empty result skips the test and becomes the
    // skip message.
    const std::string missing = Missing({{"lame", "lame"}, {"ffprobe", "ffmpeg"}});
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const Mp3Case& c = GetParam();
    const std::string wav = dir.File("tone.wav");
    const std::string cover = dir.File("cover.jpg");
    const std::string mp3 = dir.File("out.mp3");
    WriteWav(wav, 44100, 2, 6.0);
    WriteFile(cover, Picture(40000));
    // --tt sets the title and --ti embeds the 40000-byte picture in the ID3v2 tag. The case's
    // options come after these and before the input and output files.
    std::vector<std::string> command{"lame", "--quiet", "--tt", "Covered", "--ti", cover};
    command.insert(command.end(), c.lameArgs.begin(), c.lameArgs.end());
    command.push_back(wav);
    command.push_back(mp3);
    ASSERT_EQ(RunTool(command), 0);

    TAudioInfo info;
    info.ReadFile(mp3);
    const auto probe = Probe(dir, mp3);
    // The tag holds the 40 KB picture: the frames begin behind it.
    EXPECT_GT(info.Id3v2Bytes, 40000);
    // The planted frame-like patterns lie inside the tag, so the first frame must not be found
    // before the tag ends.
    EXPECT_GE(info.FirstFrameOffset, info.Id3v2Bytes);
    EXPECT_TRUE(info.Header.Valid);
    EXPECT_EQ(info.Header.LayerName(), "III");
    EXPECT_EQ(info.Header.SampleRate, c.rate);
    EXPECT_EQ(info.Header.SampleRate, Number(probe, "sample_rate"));
    EXPECT_EQ(info.IsVBR, c.vbr);
    if (!c.vbr) {
        // ffprobe reports bit/s and the header gives kbit/s, hence the × 1000. For VBR files the
        // first frame's rate is not the file's, so it is not compared.
        EXPECT_EQ(info.Header.BitRate * 1000, Number(probe, "bit_rate"));
    }
    // Whole seconds: cut for constant bit rates, rounded for VBR headers.
    const double seconds = Number(probe, "duration");
    EXPECT_NEAR(static_cast<double>(info.DurationMs) / 1000, seconds, c.vbr ? 0.5 : 1.0) << seconds;
    // Prints both readings to the log so differences within the tolerances can still be seen.
    std::cout << "[ ours ] " << c.name << ": " << info.Header.SampleRate << " Hz, "
              << (c.vbr ? std::string("VBR") : std::to_string(info.Header.BitRate) + " kbit/s")
              << ", " << info.DurationMs << " ms; ffprobe: " << Number(probe, "sample_rate")
              << " Hz, " << seconds << " s\n";
}

// The expected rate equals the --resample target, or 44100 when none is given. -V selects VBR, -b
// a constant rate, and "-m m" mono.
INSTANTIATE_TEST_SUITE_P(
    Encodings, ToolsMp3,
    testing::Values(
        Mp3Case{"cbr_mpeg1", {"-b", "128"}, 44100, false},
        Mp3Case{"vbr_mpeg1", {"-V", "4"}, 44100, true},
        Mp3Case{"vbr_mpeg2_22050", {"-V", "4", "--resample", "22.05"}, 22050, true},
        Mp3Case{"vbr_mpeg25_11025", {"-V", "4", "--resample", "11.025"}, 11025, true},
        Mp3Case{"vbr_mpeg25_8000", {"-V", "4", "--resample", "8", "-m", "m"}, 8000, true},
        Mp3Case{"cbr_mpeg25_12000", {"-b", "32", "--resample", "12"}, 12000, false},
        Mp3Case{
            "cbr_mpeg2_mono_22050", {"-b", "32", "-m", "m", "--resample", "22.05"}, 22050, false}),
    [](const testing::TestParamInfo<Mp3Case>& info) { return std::string(info.param.name); });

struct FfmpegMp3Case {
    const char* name;
    std::vector<std::string> args; // output options
    bool vbr;
};

void PrintTo(const FfmpegMp3Case& c, std::ostream* os) {
    *os << c.name;
}

class ToolsFfmpegMp3 : public testing::TestWithParam<FfmpegMp3Case> {
protected:
    TTempDir dir;
};

// ffmpeg puts an Info (or, for VBR, a Xing) frame first, at whatever bit rate
// holds it: the rate and length are the sound's, as ffprobe says.
TEST_P(ToolsFfmpegMp3, AgreesWithFfprobe) {
    const std::string missing = Missing({{"ffmpeg", "ffmpeg"}, {"ffprobe", "ffmpeg"}});
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const FfmpegMp3Case& c = GetParam();
    const std::string mp3 = dir.File("sine.mp3");
    // lavfi's sine source generates a 10-second tone directly, so no WAV is written; "-y"
    // overwrites an existing output.
    std::vector<std::string> command{"ffmpeg", "-v", "error",     "-y",   "-f",
                                     "lavfi",  "-i", "sine=d=10", "-c:a", "libmp3lame"};
    // Case options go between the codec choice and the output file.
    command.insert(command.end(), c.args.begin(), c.args.end());
    command.push_back(mp3);
    ASSERT_EQ(RunTool(command), 0);

    TAudioInfo info;
    info.ReadFile(mp3);
    const auto probe = Probe(dir, mp3);
    EXPECT_TRUE(info.Header.Valid);
    EXPECT_EQ(info.Header.SampleRate, Number(probe, "sample_rate"));
    EXPECT_EQ(info.IsVBR, c.vbr);
    if (!c.vbr) {
        EXPECT_EQ(info.Header.BitRate * 1000, Number(probe, "bit_rate"));
    }
    EXPECT_NEAR(static_cast<double>(info.DurationMs) / 1000, Number(probe, "duration"),
                c.vbr ? 0.5 : 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, ToolsFfmpegMp3,
    testing::Values(FfmpegMp3Case{"cbr_128k", {"-b:a", "128k"}, false},
                    FfmpegMp3Case{"cbr_stereo_320k", {"-ac", "2", "-b:a", "320k"}, false},
                    FfmpegMp3Case{"cbr_48000_32k", {"-ar", "48000", "-b:a", "32k"}, false},
                    FfmpegMp3Case{"cbr_mpeg2_22050", {"-ar", "22050", "-b:a", "64k"}, false},
                    FfmpegMp3Case{"cbr_mpeg25_8000", {"-ar", "8000", "-b:a", "16k"}, false},
                    FfmpegMp3Case{"vbr_stereo", {"-ac", "2", "-q:a", "4"}, true},
                    FfmpegMp3Case{"vbr_mpeg2_mono", {"-ar", "22050", "-q:a", "4"}, true}),
    [](const testing::TestParamInfo<FfmpegMp3Case>& info) { return std::string(info.param.name); });

// A VBRI header as its encoder writes it, built here (no tool installed here
// writes one).
TEST_F(Tools, VbriAgreesWithFfprobe) {
    const std::string missing = Missing({{"ffprobe", "ffmpeg"}});
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const Header header = {0xFF, 0xF3, 0x90, 0x64}; // MPEG-2, 80 kbit/s, 22050 Hz
    const std::string mp3 = dir.File("vbri.mp3");
    // At 80 kbit/s and 22050 Hz an MPEG-2 Layer III frame is 72 × 80000 / 22050 = 261.2 bytes, or
    // 261 without padding. That matches the 261 and the 1000 × 261 = 261000 passed here.
    Bytes bytes = VbriFrame(header, 261, 1000, 261000);
    // Only 20 frames follow the VBRI frame. A length taken from the header's 1000 frames (1000 ×
    // 576 / 22050 ≈ 26.1 s) is far from one counted from the frames present, about 0.55 s.
    Put(bytes, Frames(header, 261, 20));
    WriteFile(mp3, bytes);
    TAudioInfo info;
    info.ReadFile(mp3);
    const auto probe = Probe(dir, mp3);
    EXPECT_TRUE(info.IsVBR);
    EXPECT_EQ(info.VbrFrames, 1000u);
    EXPECT_NEAR(static_cast<double>(info.DurationMs) / 1000, Number(probe, "duration"), 0.5);
}

// MPEG-2 Layer II frames are as long as MPEG-1 ones: the next frame is found
// where it is and the first one stands.
TEST_F(Tools, Mp2AtLowRatesAgreesWithFfprobe) {
    const std::string missing = Missing({{"ffmpeg", "ffmpeg"}, {"ffprobe", "ffmpeg"}});
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const std::string wav = dir.File("tone.wav");
    WriteWav(wav, 44100, 2, 3.0);
    // Both are MPEG-2 sample rates; each 64 kbit/s Layer II file is checked against ffprobe's rate
    // and bit rate.
    for (const char* rate : {"22050", "16000"}) {
        const std::string mp2 = dir.File(std::string("low") + rate + ".mp2");
        ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", wav, "-ar", rate, "-c:a", "mp2",
                           "-b:a", "64k", mp2}),
                  0);
        TAudioInfo info;
        info.ReadFile(mp2);
        const auto probe = Probe(dir, mp2);
        EXPECT_TRUE(info.Header.Valid) << rate;
        EXPECT_EQ(info.Header.LayerName(), "II");
        EXPECT_EQ(info.Header.SampleRate, Number(probe, "sample_rate"));
        EXPECT_EQ(info.Header.BitRate * 1000, Number(probe, "bit_rate"));
    }
}

// ffmpeg writes the ID3v1 fields in UTF-8: they read as the text given.
// (It writes the ID3v1 tag only beside its ID3v2 one, which is left alone.)
TEST_F(Tools, Id3v1InUtf8FromFfmpeg) {
    const std::string missing = Missing({{"ffmpeg", "ffmpeg"}});
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const std::string wav = dir.File("tone.wav");
    const std::string mp3 = dir.File("tagged.mp3");
    WriteWav(wav, 44100, 2, 1.0);
    // The album is cut by the 30-byte field in the middle of its last "ó".
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", wav, "-write_id3v1", "1", "-metadata",
                       "title=Canci\u00F3n", "-metadata", "artist=\u00D1and\u00FA", "-metadata",
                       "album=\u00D1" + std::string(27, 'a') + "\u00F3", mp3}),
              0);
    Tmp3Tag tag;
    tag.LoadFromFile(mp3);
    ASSERT_TRUE(tag.TagPresent());
    // Title and artist fit their 30-byte fields and read back whole as UTF-8.
    EXPECT_EQ(tag.Title(), "Canci\u00F3n");
    EXPECT_EQ(tag.Artist(), "\u00D1and\u00FA");
    // "Ñ" (2 bytes), 27 × "a" and "ó" (2 bytes) make 31 bytes. The 30-byte field keeps only the
    // first byte of "ó", and the reader drops that partial character, leaving 29 bytes.
    EXPECT_EQ(tag.Album(), "\u00D1" + std::string(27, 'a'));
}

TEST_F(Tools, OggAgreesWithFfprobe) {
    const std::string missing = Missing({{"oggenc", "vorbis-tools"}, {"ffprobe", "ffmpeg"}});
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const std::string wav = dir.File("six.wav");
    const std::string ogg = dir.File("six.ogg");
    // A 3-second, 6-channel, 96 kHz tone. The -c options add comments in order, so the picture
    // sits between TITLE and ARTIST.
    WriteWav(wav, 96000, 6, 3.0);
    // The picture (80 KB as text) makes the comment packet run over pages.
    ASSERT_EQ(RunTool({"oggenc", "-Q", "-q", "2", "-c", "TITLE=Before the picture", "-c",
                       "METADATA_BLOCK_PICTURE=" + PictureComment(Picture(60000)), "-c",
                       "ARTIST=After the picture", "-c", "TRACKNUMBER=4/9", wav, "-o", ogg}),
              0);
    TOggVorbis reader;
    ASSERT_TRUE(reader.ReadFile(ogg));
    const auto probe = Probe(dir, ogg);
    EXPECT_TRUE(reader.Valid);
    EXPECT_EQ(reader.Channels, 6);
    // Channels and rate are checked both against fixed values and against ffprobe.
    EXPECT_EQ(reader.Channels, Number(probe, "channels"));
    EXPECT_EQ(reader.SampleRate, 96000u);
    EXPECT_EQ(reader.SampleRate, Number(probe, "sample_rate"));
    // Duration must match within 0.01 s, much tighter than the MP3 tests.
    EXPECT_NEAR(reader.Duration(), Number(probe, "duration"), 0.01);
    EXPECT_EQ(reader.Title, probe.at("TAG:TITLE"));
    EXPECT_EQ(reader.Artist, probe.at("TAG:ARTIST"));
    // Reading ARTIST shows the reader got past the picture that runs over pages.
    EXPECT_EQ(reader.Artist, "After the picture");
    // "4/9" gives track 4.
    EXPECT_EQ(reader.Track, 4);
    // int{} makes Channels print as a number whatever its integer type.
    std::cout << "[ ours ] ogg: " << int{reader.Channels} << " ch, " << reader.SampleRate << " Hz, "
              << reader.Duration() << " s; ffprobe: " << probe.at("channels") << " ch, "
              << probe.at("sample_rate") << " Hz, " << probe.at("duration") << " s\n";
}

TEST_F(Tools, WmaAgreesWithFfprobe) {
    const std::string missing = Missing({{"ffmpeg", "ffmpeg"}, {"ffprobe", "ffmpeg"}});
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const std::string wav = dir.File("tone.wav");
    const std::string wma = dir.File("loud.wma");
    WriteWav(wav, 44100, 2, 3.0);
    // wmav2 at 320k with title, artist and track metadata; the reader's values are then compared
    // with ffprobe's TAG: keys.
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "wmav2", "-b:a", "320k",
                       "-metadata", "title=Loud", "-metadata", "artist=Band", "-metadata",
                       "track=7", wma}),
              0);
    TWMAfile reader;
    ASSERT_TRUE(reader.ReadFile(wma));
    const auto probe = Probe(dir, wma);
    EXPECT_TRUE(reader.Valid);
    // BitRate is in kbit/s: 320 here, and 320000 in ffprobe's bit/s.
    EXPECT_EQ(reader.BitRate, 320);
    EXPECT_EQ(reader.BitRate * 1000, Number(probe, "bit_rate"));
    EXPECT_EQ(reader.SampleRate, Number(probe, "sample_rate"));
    EXPECT_EQ(reader.Channels, Number(probe, "channels"));
    EXPECT_EQ(reader.Title, probe.at("TAG:TITLE"));
    EXPECT_EQ(reader.Artist, probe.at("TAG:ARTIST"));
    // The track is compared as text, the form in which ffprobe gives its tags.
    EXPECT_EQ(std::to_string(reader.Track), probe.at("TAG:TRACK"));
    // Duration is in seconds and must match within 0.1 s.
    EXPECT_NEAR(reader.Duration, Number(probe, "duration"), 0.1);
    // Prints both readings to the log beside the test result.
    std::cout << "[ ours ] wma: " << reader.Duration << " s, " << reader.BitRate << " kbit/s, "
              << reader.SampleRate << " Hz, track " << reader.Track
              << "; ffprobe: " << probe.at("duration") << " s, " << probe.at("bit_rate")
              << " bit/s, " << probe.at("sample_rate") << " Hz, track " << probe.at("TAG:TRACK")
              << "\n";
}

} // namespace
