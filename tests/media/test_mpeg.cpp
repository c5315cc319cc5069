// MPEG audio: frame header decoding, the frame search, and the file scan
// (first frame, second-frame check, Xing header, ID3v1 tag, play time).
#include "media/mediaerror.h"
#include "media/mpegaudio.h"
#include "mediafixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace fixtures;

namespace {

// ---- One header ----------------------------------------------------------------

struct HeaderCase {
    const char* name;
    Header bytes;
    bool valid;
    // VersionIndex is 1, 2 or 3 for MPEG-1, 2 and 2.5 in these cases, and 0 for the reserved
    // version.
    int version;
    int layer;
    const char* layerName;
    int bitRate;
    int sampleRate;
    int frameLength; // checked for valid headers and for SampleRate -1
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class MpegHeader : public testing::TestWithParam<HeaderCase> {};

// Decode's result and Valid must agree. For invalid headers, the fields that could still be
// decoded are compared too, with -1 where a field is reserved.
TEST_P(MpegHeader, Decodes) {
    const HeaderCase& c = GetParam();
    TMpegFrameHdr h;
    EXPECT_EQ(h.Decode(c.bytes), c.valid);
    EXPECT_EQ(h.Valid, c.valid);
    EXPECT_EQ(h.VersionIndex, c.version);
    EXPECT_EQ(h.Layer(), c.layer);
    EXPECT_EQ(h.LayerName(), c.layerName);
    EXPECT_EQ(h.BitRate, c.bitRate);
    EXPECT_EQ(h.SampleRate, c.sampleRate);
    // FrameLength is compared for valid headers and where the sample rate is unknown; in the
    // second case it must be 0.
    if (c.valid || c.sampleRate == -1) {
        EXPECT_EQ(h.FrameLength, c.frameLength);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, MpegHeader,
    testing::Values(
        HeaderCase{
            "mpeg1_layer3_128k", {0xFF, 0xFB, 0x90, 0x64}, true, 1, 3, "III", 128, 44100, 417},
        HeaderCase{
            "padded_adds_one_byte", {0xFF, 0xFB, 0x92, 0x64}, true, 1, 3, "III", 128, 44100, 418},
        HeaderCase{"layer1_pads_four_bytes",
                   {0xFF, 0xFF, 0x92, 0x00},
                   true,
                   1,
                   1,
                   "I",
                   288,
                   44100,
                   312 + 4},
        HeaderCase{"layer2", {0xFF, 0xFD, 0x90, 0x00}, true, 1, 2, "II", 160, 44100, 522},
        HeaderCase{"mpeg2_layer1_as_long_as_mpeg1",
                   {0xFF, 0xF7, 0x90, 0x00},
                   true,
                   2,
                   1,
                   "I",
                   144,
                   22050,
                   312},
        HeaderCase{"mpeg2_layer2_as_long_as_mpeg1",
                   {0xFF, 0xF5, 0x90, 0x00},
                   true,
                   2,
                   2,
                   "II",
                   80,
                   22050,
                   522},
        HeaderCase{
            "mpeg2_layer3_mono", {0xFF, 0xF3, 0x90, 0xC4}, true, 2, 3, "III", 80, 22050, 261},
        HeaderCase{"mpeg25_11025", {0xFF, 0xE3, 0x90, 0x64}, true, 3, 3, "III", 80, 11025, 522},
        HeaderCase{"mpeg25_12000", {0xFF, 0xE3, 0x94, 0x64}, true, 3, 3, "III", 80, 12000, 480},
        HeaderCase{"mpeg25_8000", {0xFF, 0xE3, 0x98, 0x64}, true, 3, 3, "III", 80, 8000, 720},
        HeaderCase{
            "free_format_is_valid", {0xFF, 0xFB, 0x02, 0x64}, true, 1, 3, "III", 0, 44100, 1},
        HeaderCase{"bit_rate_index_15", {0xFF, 0xFB, 0xF0, 0x64}, false, 1, 3, "III", -1, 44100, 0},
        HeaderCase{"sampling_index_3", {0xFF, 0xFB, 0x9C, 0x64}, false, 1, 3, "III", 128, -1, 0},
        HeaderCase{"reserved_version", {0xFF, 0xEB, 0x90, 0x64}, false, 0, 3, "III", -1, -1, 0},
        HeaderCase{"reserved_layer", {0xFF, 0xF9, 0x90, 0x64}, false, 1, 0, "?!!", -1, 44100, 0},
        HeaderCase{"no_sync", {0x7F, 0xFB, 0x90, 0x64}, false, 1, 3, "III", 128, 44100, 417}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(Mpeg, DecodeNeedsFourBytes) {
    TMpegFrameHdr h;
    ASSERT_TRUE(h.Decode(kMpeg1L3));
    const std::uint8_t three[] = {0xFF, 0xF3, 0x90};
    // A three-byte buffer is refused. Decode returns false and leaves the previous result as it
    // was, still valid at 44100 Hz.
    EXPECT_FALSE(h.Decode(three));
    EXPECT_TRUE(h.Valid);
    EXPECT_EQ(h.SampleRate, 44100);
}

TEST(Mpeg, SamplesPerFrame) {
    // Version bits 11 MPEG-1, 10 MPEG-2, 00 MPEG-2.5; layer bits 11 I, 10 II, 01 III.
    struct Case {
        std::uint8_t second;
        int samples;
    };
    for (const Case& c : {Case{0xFF, 384}, Case{0xFD, 1152}, Case{0xFB, 1152}, Case{0xF7, 384},
                          Case{0xF5, 1152}, Case{0xF3, 576}, Case{0xE3, 576}, Case{0xF9, 0}}) {
        TMpegFrameHdr h;
        h.Decode(Header{0xFF, c.second, 0x90, 0x64});
        EXPECT_EQ(h.SamplesPerFrame(), c.samples) << int{c.second};
    }
}

TEST(Mpeg, NextFrameFollowsInEveryLayer) {
    // Layer I frames are whole 4-byte slots; MPEG-2 Layer I and II frames
    // hold as many samples as MPEG-1 ones, so the second-frame check must
    // find the next header at these lengths.
    struct Case {
        Header header;
        int length;
    };
    for (const Case& c : {Case{{0xFF, 0xFF, 0x90, 0x00}, 312},    // MPEG-1 I, 288k, 44100
                          Case{{0xFF, 0xFD, 0x90, 0x00}, 522},    // MPEG-1 II, 160k, 44100
                          Case{{0xFF, 0xF7, 0x90, 0x00}, 312},    // MPEG-2 I, 144k, 22050
                          Case{{0xFF, 0xF5, 0x90, 0x00}, 522},    // MPEG-2 II, 80k, 22050
                          Case{{0xFF, 0xF5, 0x88, 0x00}, 576}}) { // MPEG-2 II, 64k, 16000
        // Four frames back to back at the given length. The header counts as valid only if the
        // next one is found one frame length further on.
        const Bytes bytes = Frames(c.header, c.length, 4);
        TViewStream stream(bytes);
        TAudioInfo info;
        info.ReadStream(stream, stream.Size());
        EXPECT_EQ(info.FirstFrameOffset, 0) << c.length;
        // The last case: 144 × 64000 / 16000 = 576 bytes.
        EXPECT_EQ(info.Header.FrameLength, c.length) << int{c.header[1]};
        EXPECT_TRUE(info.Header.Valid) << int{c.header[1]};
    }
}

struct FindCase {
    const char* name;
    Bytes bytes;
    int offset;
};

void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class MpegFind : public testing::TestWithParam<FindCase> {};

// FindFrame returns the offset of the first four bytes that decode as a valid header, or -1.
TEST_P(MpegFind, FirstValidHeader) {
    TMpegFrameHdr h;
    EXPECT_EQ(h.FindFrame(GetParam().bytes), GetParam().offset);
}

// A header must fit wholly in the buffer: three bytes of one at the end give -1, as does a
// two-byte buffer. Where the bytes at an offset do not decode, the search moves on one byte, not a
// whole header, so the header at 1 is found. 300 bytes of 0xFF never decode as a valid header.
INSTANTIATE_TEST_SUITE_P(
    Buffers, MpegFind,
    testing::Values(
        FindCase{"at_start", {0xFF, 0xFB, 0x90, 0x64, 0}, 0},
        FindCase{"reserved_fields_skipped_by_one_byte", {0xFF, 0xFF, 0xFB, 0x90, 0x64}, 1},
        FindCase{"reserved_version_skipped", {0xFF, 0xEB, 0x90, 0x64, 0xFF, 0xFB, 0x90, 0x64}, 4},
        FindCase{"last_four_bytes", {1, 2, 3, 0xFF, 0xFB, 0x90, 0x64}, 3},
        FindCase{"cut_header_at_end", {1, 2, 3, 0xFF, 0xFB, 0x90}, -1},
        FindCase{"none", Bytes(300, 0xFF), -1}, FindCase{"too_short", {0xFF, 0xFB}, -1}),
    [](const testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

// ---- The file scan -------------------------------------------------------------

constexpr Header kMono = {0xFF, 0xFB, 0x90, 0xC4};
constexpr Header kMpeg2 = {0xFF, 0xF3, 0x90, 0x64};  // 80 kbit/s, 22050 Hz, 261 bytes
constexpr Header k32k = {0xFF, 0xFB, 0x10, 0x64};    // 32 kbit/s, 44100 Hz, 104 bytes
constexpr Header kMpeg25 = {0xFF, 0xE3, 0x90, 0x64}; // 80 kbit/s, 11025 Hz, 522 bytes

// Joins the parts in the order given.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        Put(out, p);
    return out;
}

// A 128-byte ID3v1 tag with genre 8 and an empty comment. The scan must report it and leave its
// bytes out of the audio.
Bytes Tag(std::string_view title) {
    return Id3v1(title, "Artist", "Album", "2000", {}, 8);
}

Bytes CbrFourMillionBytes() {
    // 9592 frames of 417 bytes are 3999864 bytes. The zeros after them bring the file with its tag
    // to exactly 4000000, so 3999872 audio bytes × 8 / 128000 = 249.99, cut to 249 s; with the tag
    // counted it would be 250.
    Bytes out = Frames(kMpeg1L3, kMpeg1L3Length, 9592);
    out.resize(4000000 - 128, 0);
    Put(out, Tag("Long"));
    return out;
}

Bytes FalseSyncThenAudio() {
    Bytes junk(600, 0x11);
    // A lone valid header at 50 among filler bytes. 417 bytes further on there is only filler, so
    // the second-frame check fails, yet the scan still reports offset 50.
    std::copy(kMpeg1L3.begin(), kMpeg1L3.end(), junk.begin() + 50);
    return Cat({junk, Frames(kMpeg1L3, kMpeg1L3Length, 40)});
}

Bytes TagAfterLowRateAudio() {
    // 385 frames of 104 bytes are 40040 bytes, cut to 39990. 39990 × 8 / 32000 = 9.99, so 9 s;
    // counting the tag's 128 bytes would give 10.03, so 10 s.
    Bytes out = Frames(k32k, 104, 385);
    out.resize(39990, 0);
    Put(out, Tag("Short"));
    return out;
}

// A tag with a cover picture whose data holds a frame-like pattern.
Bytes PictureTag(std::uint8_t major, std::uint8_t flags, std::size_t imageBytes) {
    // The title frame's body is a zero encoding byte followed by "Song".
    Bytes body = Id3v2Frame("TIT2", Bytes{0, 'S', 'o', 'n', 'g'});
    Put(body, Id3v2Picture(imageBytes, imageBytes / 2));
    Put(body, Zeros(64)); // padding
    // major selects a 2.3 or 2.4 tag, and flags go into the tag header. In the cases, 0x80 marks
    // unsynchronisation and 0x10 a 2.4 footer.
    return Id3v2(major, flags, body);
}

// Audio whose frames take `frames` × 417 bytes, behind `front`.
Bytes Behind(const Bytes& front, int frames) {
    return Cat({front, Frames(kMpeg1L3, kMpeg1L3Length, frames), Tag("Tagged")});
}

int Size(const Bytes& bytes) {
    return static_cast<int>(bytes.size());
}

// A tag that says it takes about 256 MB in front of three frames.
Bytes TagClaimingTooMuch() {
    // The tag header is 10 bytes, so the first frame starts at 110.
    Bytes b = Cat({Id3v2(3, 0, Zeros(100)), Frames(kMpeg1L3, 417, 3)});
    // Byte 6 is the first of the header's four size bytes, seven bits each. 0x7F there means 0x7F
    // << 21 = 266338304 bytes, far past the 1361 that exist.
    b[6] = 0x7F;
    return b;
}

std::int64_t CbrMs(int frames) {
    // Integer division drops the fraction before scaling: 30 frames give 30 × 417 × 8 = 100080,
    // divided by 128000 is 0, so 0 ms.
    return std::int64_t{frames} * 417 * 8 / 128000 * 1000;
}

struct ScanCase {
    const char* name;
    Bytes bytes;
    int firstFrame;
    bool valid;
    bool vbr;
    std::int64_t durationMs;
    bool tag;
};

void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

class MpegScan : public testing::TestWithParam<ScanCase> {};

// Scans the whole stream and checks the first frame, the second-frame check, the VBR flag, the
// play time and the ID3v1 tag. A frame followed by four zero bytes stays valid, while five zero
// bytes fail the check.
TEST_P(MpegScan, Reads) {
    const ScanCase& c = GetParam();
    TViewStream stream(c.bytes);
    TAudioInfo info;
    info.ReadStream(stream, stream.Size());
    EXPECT_EQ(info.FirstFrameOffset, c.firstFrame);
    EXPECT_EQ(info.Header.Valid, c.valid);
    EXPECT_EQ(info.IsVBR, c.vbr);
    EXPECT_EQ(info.DurationMs, c.durationMs);
    EXPECT_EQ(info.ID3v1.TagPresent, c.tag);
    if (c.firstFrame >= 0 && c.valid) {
        EXPECT_EQ(info.Header.LayerName(), "III");
    }
}

TEST(Mpeg, VbrHeaderCounts) {
    // Xing with frames and bytes (flags 3), VBRI, Xing with bytes only.
    Bytes both = XingFrame(kMpeg1L3, 417, 36, 500);
    // The Xing tag starts 36 bytes in, and its 4-byte flags field ends at +7. With flags 3 the
    // frame count sits at +8 and the byte count at +12.
    both[36 + 7] = 3;
    const Bytes count{0x00, 0x01, 0x86, 0xA0}; // 100000
    std::copy(count.begin(), count.end(), both.begin() + 36 + 12);
    Bytes bytesOnly = XingFrame(kMpeg1L3, 417, 36, 0);
    // With flag 2 alone there is no frame count, so the byte count moves up to +8.
    bytesOnly[36 + 7] = 2;
    std::copy(count.begin(), count.end(), bytesOnly.begin() + 36 + 8);
    struct Case {
        Bytes first;
        std::uint32_t frames, bytes;
        std::int64_t ms;
    };
    // 500 frames × 1152 / 44100 = 13.06 s, hence 13000 ms. Without a frame count the play time is
    // 0, although the byte count is still read.
    for (const Case& c : {Case{both, 500, 100000, 13000},
                          Case{VbriFrame(kMpeg1L3, 417, 500, 100000), 500, 100000, 13000},
                          Case{bytesOnly, 0, 100000, 0}}) {
        const Bytes bytes = Cat({c.first, Frames(kMpeg1L3, 417, 3)});
        TViewStream stream(bytes);
        TAudioInfo info;
        info.ReadStream(stream, stream.Size());
        EXPECT_TRUE(info.IsVBR);
        EXPECT_EQ(info.VbrFrames, c.frames);
        EXPECT_EQ(info.VbrBytes, c.bytes);
        EXPECT_EQ(info.DurationMs, c.ms);
    }
}

// An Info frame holds a constant-bit-rate file's counts at whatever bit rate
// makes room for them: it is no frame of sound, and the bit rate and play
// time are those of the frames behind it.
TEST(Mpeg, InfoFrameIsPassedOver) {
    const Header k64k = {0xFF, 0xFB, 0x50, 0x00};        // 64 kbit/s, 44100 Hz, 208 bytes
    const Header kMono2At32k = {0xFF, 0xF3, 0x40, 0xC4}; // MPEG-2 mono, 22050 Hz, 104 bytes
    const Header kMono2At16k = {0xFF, 0xF3, 0x20, 0xC4}; // 16 kbit/s, 52 bytes
    // A Xing frame whose tag at the given offset is renamed "Info".
    const auto info = [](const Header& header, int length, int sideInfo, int frames) {
        Bytes out = XingFrame(header, length, sideInfo, frames);
        const std::string_view id = "Info";
        std::copy(id.begin(), id.end(), out.begin() + sideInfo);
        return out;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        int bitRate;
        std::int64_t audioOffset, ms;
    };
    // In the first case the Info frame's 208 bytes become AudioOffset, and 400 × 417 = 166800
    // bytes × 8 / 128000 = 10.4 s gives 10000 at the frames' 128 kbit/s. In the second, 52000
    // bytes × 8 / 16000 = 26 s, with the tag left out. At the wrong offset the frame counts as
    // audio: 32 kbit/s, AudioOffset 0, and (104 + 52000) × 8 / 32000 = 13.03 gives 13000.
    const Case cases[] = {
        {"mpeg1_info_at_half_the_rate", Cat({info(k64k, 208, 36, 400), Frames(kMpeg1L3, 417, 400)}),
         128, 208, 10000},
        {"mpeg2_mono_info_after_13_bytes",
         Cat({info(kMono2At32k, 104, 13, 1000), Frames(kMono2At16k, 52, 1000), Tag("Info")}), 16,
         104, 26000},
        {"info_at_the_wrong_place_is_not_seen",
         Cat({info(kMono2At32k, 104, 21, 1000), Frames(kMono2At16k, 52, 1000)}), 32, 0, 13000},
    };
    for (const Case& c : cases) {
        TViewStream stream(c.bytes);
        TAudioInfo reader;
        reader.ReadStream(stream, stream.Size());
        EXPECT_EQ(reader.FirstFrameOffset, 0) << c.name;
        EXPECT_TRUE(reader.Header.Valid) << c.name;
        EXPECT_FALSE(reader.IsVBR) << c.name;
        EXPECT_EQ(reader.Header.BitRate, c.bitRate) << c.name;
        EXPECT_EQ(reader.AudioOffset, c.audioOffset) << c.name;
        EXPECT_EQ(reader.DurationMs, c.ms) << c.name;
    }
}

// CBR play times are cut to whole seconds, while VBR counts round to the nearest one: 1000 × 1152
// / 44100 = 26.12 gives 26000, and 100 × 576 / 22050 = 2.61 gives 3000. The search reaches offset
// 10292 but not 10293. For the false sync the time runs from 50 to the end: (550 + 16680) × 8 /
// 128000 = 1.08, so 1000. An ID3v2 size that runs past the end is not passed over, so the frame at
// 110 is found by the search itself.
INSTANTIATE_TEST_SUITE_P(
    Files, MpegScan,
    testing::Values(
        ScanCase{"cbr_whole_seconds_without_the_tag", CbrFourMillionBytes(), 0, true, false, 249000,
                 true},
        ScanCase{"tag_bytes_are_not_audio", TagAfterLowRateAudio(), 0, true, false, 9000, true},
        ScanCase{"frame_at_10292_is_found",
                 Cat({Zeros(10292), Frames(kMpeg1L3, kMpeg1L3Length, 40)}), 10292, true, false,
                 (40 * 417 * 8 / 128000) * 1000, false},
        ScanCase{"frame_at_10293_is_beyond_the_scan",
                 Cat({Zeros(10293), Frames(kMpeg1L3, kMpeg1L3Length, 40)}), -1, false, false, 0,
                 false},
        ScanCase{"header_across_two_blocks", Cat({Zeros(126), Frames(kMpeg1L3, kMpeg1L3Length, 3)}),
                 126, true, false, 0, false},
        ScanCase{"false_sync_is_not_passed_over", FalseSyncThenAudio(), 50, false, false,
                 ((600 - 50 + 40 * 417) * 8 / 128000) * 1000, false},
        ScanCase{"xing_frame_count",
                 Cat({XingFrame(kMpeg1L3, 417, 36, 1000), Frames(kMpeg1L3, 417, 3)}), 0, true, true,
                 26000, false},
        ScanCase{"xing_without_frame_count",
                 Cat({XingFrame(kMpeg1L3, 417, 36, -1), Frames(kMpeg1L3, 417, 3)}), 0, true, true,
                 0, false},
        ScanCase{"xing_mono_mpeg1_after_21_bytes",
                 Cat({XingFrame(kMono, 417, 21, 2000), Frames(kMono, 417, 3)}), 0, true, true,
                 52000, false},
        ScanCase{"xing_stereo_mpeg2_after_21_bytes",
                 Cat({XingFrame(kMpeg2, 261, 21, 100), Frames(kMpeg2, 261, 3), Tag("VBR")}), 0,
                 true, true, 3000, true},
        ScanCase{"xing_at_the_wrong_place_is_not_seen",
                 Cat({XingFrame(kMpeg1L3, 417, 21, 1000), Frames(kMpeg1L3, 417, 3)}), 0, true,
                 false, 0, false},
        ScanCase{"xing_mpeg25_576_samples_a_frame",
                 Cat({XingFrame(kMpeg25, 522, 21, 200), Frames(kMpeg25, 522, 3)}), 0, true, true,
                 10000, false},
        ScanCase{"vbri_mpeg1",
                 Cat({VbriFrame(kMpeg1L3, 417, 1000, 90000), Frames(kMpeg1L3, 417, 3)}), 0, true,
                 true, 26000, false},
        ScanCase{"vbri_mpeg2_576_samples_a_frame",
                 Cat({VbriFrame(kMpeg2, 261, 100, 9000), Frames(kMpeg2, 261, 3), Tag("VBRI")}), 0,
                 true, true, 3000, true},
        ScanCase{"vbri_of_another_version_is_not_read",
                 Cat({VbriFrame(kMpeg1L3, 417, 1000, 90000, 2), Frames(kMpeg1L3, 417, 3)}), 0, true,
                 false, 0, false},
        ScanCase{"id3v2_picture_with_a_false_sync", Behind(PictureTag(3, 0, 5000), 30),
                 Size(PictureTag(3, 0, 5000)), true, false, CbrMs(30), true},
        ScanCase{"id3v2_longer_than_the_scan_limit", Behind(PictureTag(3, 0, 30000), 30),
                 Size(PictureTag(3, 0, 30000)), true, false, CbrMs(30), true},
        // The size counts the stored bytes of an unsynchronised tag.
        ScanCase{"id3v2_unsynchronised", Behind(PictureTag(3, 0x80, 5000), 30),
                 Size(PictureTag(3, 0x80, 5000)), true, false, CbrMs(30), true},
        // A 2.4 tag with a footer, then a second tag: both are passed over.
        ScanCase{"id3v2_footer_then_another_tag",
                 Behind(Cat({PictureTag(4, 0x10, 600), PictureTag(3, 0, 5000)}), 30),
                 Size(PictureTag(4, 0x10, 600)) + Size(PictureTag(3, 0, 5000)), true, false,
                 CbrMs(30), true},
        ScanCase{"id3v2_size_past_the_end_is_not_passed_over", TagClaimingTooMuch(), 110, true,
                 false, 0, false},
        ScanCase{"id3v2_only", Id3v2(3, 0, Zeros(300)), -1, false, false, 0, false},
        ScanCase{"second_header_not_valid", Cat({Frame(kMpeg1L3, 417), Zeros(5)}), 0, false, false,
                 0, false},
        ScanCase{"frame_at_the_end_stands_alone", Cat({Frame(kMpeg1L3, 417), Zeros(4)}), 0, true,
                 false, 0, false},
        ScanCase{"empty", Bytes{}, -1, false, false, 0, false},
        ScanCase{"tag_only", Tag("Only"), -1, false, false, 0, true}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(Mpeg, ScanStartsAtTheStreamPositionAndStaysInsideTheRegion) {
    // A frame before the region must not be seen; the region's length is cut
    // to the stream, and its tag is the one at the region's end.
    const Bytes bytes =
        Cat({Frames(kMpeg1L3, 417, 2), Zeros(300), Frames(k32k, 104, 390), Tag("Here")});
    TViewStream stream(bytes);
    // 834 bytes skip the two 417-byte frames. The offset of 300 is counted from this position, not
    // from the stream's start.
    stream.Seek(834);
    TAudioInfo info;
    // A region of 1 << 30 is far larger than the stream, so it is cut to what the stream holds,
    // and the tag is found at the true end.
    info.ReadStream(stream, 1 << 30);
    EXPECT_EQ(info.FirstFrameOffset, 300);
    EXPECT_EQ(info.Header.BitRate, 32);
    EXPECT_TRUE(info.Header.Valid);
    ASSERT_TRUE(info.ID3v1.TagPresent);
    EXPECT_EQ(info.ID3v1.Title, "Here");
    // 390 × 104 = 40560 bytes × 8 / 32000 = 10.1 s, so 10000 ms.
    EXPECT_EQ(info.DurationMs, (390 * 104 * 8 / 32000) * 1000);
}

// Play times of files of 4 GB and more, with a stream that reports the size
// and holds only the frames at the front and the tag at the end.
struct LargeCase {
    const char* name;
    Header header;
    int frameLength;
    std::int64_t size;
};

void PrintTo(const LargeCase& c, std::ostream* os) {
    *os << c.name;
}

class MpegLarge : public testing::TestWithParam<LargeCase> {};

TEST_P(MpegLarge, DurationDoesNotOverflow) {
    const LargeCase& c = GetParam();
    // The stream reports c.size but holds only the bytes placed in it: four frames at the front
    // and the tag at the end.
    TSparseStream stream(c.size);
    stream.Place(0, Frames(c.header, c.frameLength, 4));
    stream.Place(c.size - 128, Tag("Big"));
    TAudioInfo info;
    info.ReadStream(stream, c.size);
    TMpegFrameHdr h;
    ASSERT_TRUE(h.Decode(c.header));
    EXPECT_TRUE(info.Header.Valid);
    EXPECT_TRUE(info.ID3v1.TagPresent);
    // The expected value is computed in 64 bits. (5 << 30) − 128 bytes × 8 is about 4.3 × 10^10,
    // past 32 bits, and gives 335544 s at 128 kbit/s.
    const std::int64_t seconds = (c.size - 128) * 8 / h.BitRateBps();
    EXPECT_EQ(info.DurationMs, seconds * 1000);
}

// At 8 kbit/s, (4 << 30) + 77 − 128 bytes give 4294967 s, which is 4294967000 ms, past 2^31.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MpegLarge,
    testing::Values(LargeCase{"five_gigabytes_at_128k", kMpeg1L3, 417, std::int64_t{5} << 30},
                    LargeCase{"longer_than_2_31_ms_at_8k",
                              {0xFF, 0xE3, 0x18, 0x64},
                              72,
                              (std::int64_t{4} << 30) + 77}),
    [](const testing::TestParamInfo<LargeCase>& info) { return std::string(info.param.name); });

TEST(Mpeg, ReadFileOfSparseFileBeyondFourGigabytes) {
    TTempDir dir;
    const std::string path = dir.File("big.mp3");
    // 2^32 + 4096 bytes, of which only the first three frames are written; the rest is zeros.
    const std::int64_t size = (std::int64_t{1} << 32) + 4096;
    WriteFile(path, Frames(kMpeg1L3, 417, 3));
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
    TAudioInfo info;
    info.ReadFile(path);
    EXPECT_EQ(info.FileSize, size);
    // There is no tag, so the whole size counts: 34359771136 / 128000 = 268435.7 s, hence
    // 268435000 ms.
    EXPECT_EQ(info.DurationMs, size * 8 / 128000 * 1000);
}

TEST(Mpeg, ReadFileStoresFileFactsAndResetsOnABlankName) {
    TTempDir dir;
    const std::string path = dir.File(".hidden.mp3");
    const Bytes bytes = Cat({Frames(k32k, 104, 400), Tag("File")});
    WriteFile(path, bytes);
    ::chmod(path.c_str(), 0444);

    TAudioInfo info;
    info.ReadFile(path);
    EXPECT_EQ(info.FileSize, static_cast<std::int64_t>(bytes.size()));
    EXPECT_NE(info.FileAge, -1);
    EXPECT_EQ(info.FileAttr, 0x01 | 0x02);
    // 400 × 104 = 41600 bytes × 8 / 32000 = 10.4 s, so 10000 ms, with the tag's bytes left out.
    EXPECT_EQ(info.DurationMs, 10000);
    EXPECT_EQ(info.ID3v1.Title, "File");

    // A blank name raises nothing, and every field returns to its empty value.
    info.ReadFile("  ");
    EXPECT_EQ(info.FileSize, -1);
    EXPECT_EQ(info.FileAge, -1);
    EXPECT_EQ(info.FileAttr, 0);
    EXPECT_EQ(info.FirstFrameOffset, -1);
    EXPECT_FALSE(info.Header.Valid);
    EXPECT_FALSE(info.ID3v1.TagPresent);
    EXPECT_EQ(info.DurationMs, 0);

    EXPECT_THROW(info.ReadFile(dir.File("missing.mp3")), EMediaError);
    // FileSize still reads -1 after the failed read.
    EXPECT_EQ(info.FileSize, -1);
}

} // namespace
