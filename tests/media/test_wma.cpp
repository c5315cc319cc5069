// WMA (ASF): stream properties, content and extended content descriptions,
// the validity checks, and the header walk's failures.
#include "media/wmafile.h"
#include "mediafixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fixtures;

namespace {

const Bytes kProps = AsfFileProperties(128000);
// Two channels at 44100 Hz, with a byte rate of 16000 per second. The reader's BitRate is that
// byte rate times 8 over 1000, so 16000 gives 128 kbit/s. The rows below bear this out with 8000
// giving 64, 40000 giving 320 and 576000 giving 4608.
const Bytes kAudio = AsfStreamProperties(2, 44100, 16000);

// Builds the 4-byte little-endian value that a DWORD descriptor (value type 3 in the extended
// content description) carries.
Bytes Number32(std::uint32_t v) {
    Bytes b;
    PutLE(b, v, 4);
    return b;
}

// Holds a content description and an extended one, with a padding object after them. The DWORD
// custom value and the 300-byte picture must be passed over. " wm/title " is expected to give
// Title despite its spaces and lower case, and to replace "Title CD".
Bytes FullFile() {
    return AsfFile(
        {kProps, kAudio, AsfContent("Title CD", "Author CD", "(c) nobody", "Desc CD", "G"),
         AsfExtended({Descriptor{"WM/Custom", 3, Number32(77)},
                      Descriptor{"WM/Picture", 1, Bytes(300, 0xAB)},
                      TextDescriptor("WM/AlbumTitle", "Album X"), TextDescriptor("WM/Track", "5"),
                      TextDescriptor("WM/Year", "2004"), TextDescriptor("WM/Genre", "Jazz"),
                      TextDescriptor(" wm/title ", "Ext Title")}),
         AsfObject(kAsfPadding, Bytes(500, 0))});
}

// Cutting at 200 bytes ends the data inside the header objects, so the header walk runs out of
// bytes.
Bytes Truncated() {
    Bytes b = FullFile();
    b.resize(200);
    return b;
}

// The ASF header object has its own 30-byte head: a 16-byte GUID, an 8-byte size, a 4-byte object
// count and 2 reserved bytes. The first child's GUID follows, so its little-endian size sits at 30
// + 16 = 46.
Bytes WithFirstObjectSize(std::uint64_t size) {
    Bytes b = AsfFile({kProps, kAudio});
    for (int i = 0; i < 8; ++i)
        b[30 + 16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    return b;
}

// One row of the read suite. The name is both the printed parameter and the test's name, and check
// receives the reader together with what ReadStream returned.
struct WmaCase {
    const char* name;
    Bytes bytes;
    std::function<void(const TWMAfile&, bool)> check;
};

// Without this, gtest would print each parameter as a dump of its bytes.
void PrintTo(const WmaCase& c, std::ostream* os) {
    *os << c.name;
}

class WmaRead : public testing::TestWithParam<WmaCase> {};

TEST_P(WmaRead, Reads) {
    TViewStream stream(GetParam().bytes);
    TWMAfile wma;
    const bool ok = wma.ReadStream(stream);
    GetParam().check(wma, ok);
}

// The state a reader must be left in after a failed read or a failed validity check: not valid,
// with numbers zeroed and texts emptied.
void ExpectReset(const TWMAfile& w) {
    EXPECT_FALSE(w.Valid);
    EXPECT_EQ(w.Channels, 0);
    EXPECT_EQ(w.SampleRate, 0);
    EXPECT_EQ(w.BitRate, 0);
    EXPECT_EQ(w.Title, "");
    EXPECT_EQ(w.Artist, "");
}

INSTANTIATE_TEST_SUITE_P(Files, WmaRead,
                         testing::Values(
                             WmaCase{"content_and_extended_descriptions", FullFile(),
                                     [](const TWMAfile& w, bool ok) {
                                         // A successful read of FullFile.
                                         EXPECT_TRUE(ok);
                                         EXPECT_TRUE(w.Valid);
                                         // FileSize is the whole stream's length. Duration is the
                                         // size over the 128000 maximum bit rate, since kProps
                                         // gives no usable play time here.
                                         EXPECT_EQ(w.FileSize,
                                                   static_cast<std::int64_t>(FullFile().size()));
                                         EXPECT_EQ(w.Channels, 2);
                                         EXPECT_EQ(w.SampleRate, 44100);
                                         EXPECT_EQ(w.BitRate, 128);
                                         EXPECT_DOUBLE_EQ(w.Duration,
                                                          static_cast<double>(w.FileSize) * 8 /
                                                              128000);
                                         // The extended " wm/title " replaces the content title.
                                         // Artist and Comment come from the content description's
                                         // author and description.
                                         EXPECT_EQ(w.Title, "Ext Title");
                                         EXPECT_EQ(w.Artist, "Author CD");
                                         EXPECT_EQ(w.Album, "Album X");
                                         EXPECT_EQ(w.Track, 5);
                                         EXPECT_EQ(w.Year, "2004");
                                         EXPECT_EQ(w.Genre, "Jazz");
                                         EXPECT_EQ(w.Comment, "Desc CD");
                                     }},
                             WmaCase{"number_value_with_a_known_name_sets_nothing",
                                     AsfFile({kProps, kAudio,
                                              AsfExtended({Descriptor{"WM/Year", 3, Number32(2004)},
                                                           TextDescriptor("WM/Genre", "Pop")})}),
                                     [](const TWMAfile& w, bool ok) {
                                         // The read succeeds, but a DWORD stored under WM/Year
                                         // fills no field. The text descriptor after it is still
                                         // read.
                                         EXPECT_TRUE(ok);
                                         EXPECT_EQ(w.Year, "");
                                         EXPECT_EQ(w.Genre, "Pop");
                                     }},
                             WmaCase{
                                 "texts_trimmed_cut_and_decoded",
                                 AsfFile({kProps, kAudio,
                                          AsfContent("  Caff\u00E8 \U0001F600 \t",
                                                     std::string(300, 'a'), "", "", ""),
                                          AsfExtended({TextDescriptor("WM/Track", "abc"),
                                                       TextDescriptor("WM/AlbumTitle", "Next")})}),
                                 [](const TWMAfile& w, bool) {
                                     // The title has its surrounding spaces and tab removed. The
                                     // accented letter and the character outside the basic plane
                                     // survive decoding.
                                     EXPECT_EQ(w.Title, "Caff\u00E8 \U0001F600");
                                     // The 300-character author is cut to 250 characters.
                                     EXPECT_EQ(w.Artist, std::string(250, 'a'));
                                     // A track text that is not a number gives 0.
                                     EXPECT_EQ(w.Track, 0);
                                     EXPECT_EQ(w.Album, "Next");
                                 }},
                             WmaCase{"last_stream_properties_win",
                                     AsfFile({kProps, kAudio, AsfStreamProperties(1, 22050, 8000)}),
                                     [](const TWMAfile& w, bool) {
                                         // The second stream properties object replaces the first:
                                         // 8000 bytes/s × 8 / 1000 = 64.
                                         EXPECT_EQ(w.Channels, 1);
                                         EXPECT_EQ(w.SampleRate, 22050);
                                         EXPECT_EQ(w.BitRate, 64);
                                     }},
                             WmaCase{"320_kbit",
                                     AsfFile({AsfFileProperties(320000),
                                              AsfStreamProperties(2, 44100, 40000),
                                              AsfContent("T", "", "", "", "")}),
                                     [](const TWMAfile& w, bool ok) {
                                         EXPECT_TRUE(ok);
                                         EXPECT_TRUE(w.Valid);
                                         // 40000 bytes/s gives 320 kbit/s, and the file still
                                         // passes the validity checks.
                                         EXPECT_EQ(w.BitRate, 320);
                                         EXPECT_EQ(w.Title, "T");
                                     }},
                             WmaCase{"lossless_stereo_at_96_khz",
                                     AsfFile({AsfFileProperties(4700000),
                                              AsfStreamProperties(2, 96000, 576000)}),
                                     [](const TWMAfile& w, bool) {
                                         EXPECT_TRUE(w.Valid);
                                         // 576000 × 8 / 1000 = 4608. This stays under the 32-bit
                                         // PCM rate for two channels at 96000 Hz, which is 768000
                                         // bytes/s.
                                         EXPECT_EQ(w.BitRate, 4608);
                                     }},
                             WmaCase{"beyond_32_bit_pcm_fails_the_checks",
                                     AsfFile({kProps, AsfStreamProperties(1, 8000, 32001),
                                              AsfContent("T", "", "", "", "")}),
                                     [](const TWMAfile& w, bool ok) {
                                         // One mono channel of 32-bit samples at 8000 Hz is 32000
                                         // bytes/s, and 32001 is one over. The read succeeds, but
                                         // the checks reset everything.
                                         EXPECT_TRUE(ok);
                                         ExpectReset(w);
                                     }},
                             WmaCase{"no_file_properties_fails_the_checks", AsfFile({kAudio}),
                                     [](const TWMAfile& w, bool ok) {
                                         // A header without a File Properties object reads without
                                         // error but is not valid.
                                         EXPECT_TRUE(ok);
                                         EXPECT_FALSE(w.Valid);
                                     }},
                             WmaCase{"not_asf", Bytes(4000, 'R'),
                                     [](const TWMAfile& w, bool ok) {
                                         // Data that is not ASF is no read failure; it only leaves
                                         // the reader not valid.
                                         EXPECT_TRUE(ok);
                                         EXPECT_FALSE(w.Valid);
                                     }},
                             WmaCase{"header_cut_short", Truncated(),
                                     [](const TWMAfile& w, bool ok) {
                                         // A header cut short makes ReadStream fail and reset the
                                         // reader.
                                         EXPECT_FALSE(ok);
                                         ExpectReset(w);
                                     }},
                             WmaCase{"object_too_small_to_move_on", WithFirstObjectSize(0),
                                     [](const TWMAfile& w, bool ok) {
                                         // A child size of 0 cannot move the walk forward, so the
                                         // read fails instead of looping.
                                         EXPECT_FALSE(ok);
                                         ExpectReset(w);
                                     }},
                             WmaCase{"object_size_beyond_the_file",
                                     WithFirstObjectSize(std::uint64_t{1} << 31),
                                     [](const TWMAfile& w, bool ok) {
                                         // A size of 2^31 reaches past the end of the stream.
                                         EXPECT_FALSE(ok);
                                         ExpectReset(w);
                                     }},
                             WmaCase{"shorter_than_a_guid", Bytes(10, 0x30),
                                     [](const TWMAfile& w, bool ok) {
                                         // Ten bytes cannot hold the 16-byte header GUID.
                                         EXPECT_FALSE(ok);
                                         ExpectReset(w);
                                     }}),
                         [](const testing::TestParamInfo<WmaCase>& info) {
                             return std::string(info.param.name);
                         });

// Writes v little-endian in the given width, so one helper makes WORD, DWORD and QWORD values, as
// well as values of the wrong length.
Bytes Number(std::uint64_t v, int bytes) {
    Bytes b;
    PutLE(b, v, bytes);
    return b;
}

struct TrackCase {
    const char* name;
    std::vector<Descriptor> descriptors;
    int track;
};

void PrintTo(const TrackCase& c, std::ostream* os) {
    *os << c.name;
}

class WmaTrack : public testing::TestWithParam<TrackCase> {};

// Each row is just a list of extended descriptors, placed after the standard file and stream
// properties.
TEST_P(WmaTrack, Number) {
    const Bytes bytes = AsfFile({kProps, kAudio, AsfExtended(GetParam().descriptors)});
    TViewStream stream(bytes);
    TWMAfile wma;
    ASSERT_TRUE(wma.ReadStream(stream));
    EXPECT_EQ(wma.Track, GetParam().track);
}

// WM/TrackNumber wins over WM/Track in either order. Numbers are taken as WORD, DWORD or QWORD. A
// DWORD only 2 bytes long is skipped and leaves the earlier track 2 in place, and a blank
// WM/TrackNumber leaves the track as it was.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, WmaTrack,
    testing::Values(
        TrackCase{"track_alone", {TextDescriptor("WM/Track", "4")}, 4},
        TrackCase{"track_number_after_track",
                  {TextDescriptor("WM/Track", "4"), TextDescriptor("WM/TrackNumber", "5")},
                  5},
        TrackCase{"track_number_before_track",
                  {TextDescriptor("WM/TrackNumber", "5"), TextDescriptor("WM/Track", "4")},
                  5},
        TrackCase{"track_number_as_dword",
                  {Descriptor{"WM/TrackNumber", 3, Number(9, 4)}, TextDescriptor("WM/Track", "8")},
                  9},
        TrackCase{"track_number_as_qword", {Descriptor{"WM/TrackNumber", 4, Number(12, 8)}}, 12},
        TrackCase{"track_as_word", {Descriptor{"WM/Track", 5, Number(3, 2)}}, 3},
        TrackCase{"number_of_the_wrong_length_is_skipped",
                  {TextDescriptor("WM/Track", "2"), Descriptor{"WM/TrackNumber", 3, Number(9, 2)},
                   TextDescriptor("WM/Genre", "After")},
                  2},
        TrackCase{"blank_track_number_leaves_the_track",
                  {TextDescriptor("WM/Track", "6"), TextDescriptor("WM/TrackNumber", " ")},
                  6}),
    [](const testing::TestParamInfo<TrackCase>& info) { return std::string(info.param.name); });

// The play time is the File Properties object's play duration less its
// preroll; where that gives none, the size over the maximum bit rate.
TEST(Wma, PlayTime) {
    struct Case {
        const char* name;
        std::uint64_t playDuration; // 100 ns
        std::uint64_t preroll;      // ms
        std::uint32_t flags;
        double expected; // < 0: the size over the maximum bit rate
    };
    // The play duration is counted in 100 ns units and the preroll in ms. So 91,000,000 is 9.1 s,
    // and less 3.1 s that gives 6.0 s. 24,000,000 gives 2.4 s, and flag 2 does not get in its way.
    // Flag 1, a zero duration, a preroll of 5 s against 1.0 s, and all-ones values each fall back
    // to the size rule.
    const Case cases[] = {
        {"play duration less preroll", 91'000'000, 3100, 0, 6.0},
        {"no preroll", 24'000'000, 0, 2, 2.4},
        {"broadcast has no duration", 91'000'000, 3100, 1, -1},
        {"no play duration", 0, 3100, 0, -1},
        {"preroll past the play duration", 10'000'000, 5000, 0, -1},
        {"largest values", ~std::uint64_t{0}, ~std::uint64_t{0}, 0, -1},
    };
    for (const Case& c : cases) {
        const Bytes file =
            AsfFile({AsfFileProperties(128000, c.playDuration, c.preroll, c.flags), kAudio});
        TViewStream stream(file);
        TWMAfile wma;
        ASSERT_TRUE(wma.ReadStream(stream)) << c.name;
        ASSERT_TRUE(wma.Valid) << c.name;
        // A negative expectation is worked out from this case's own file size and the 128000
        // maximum bit rate.
        const double expected =
            c.expected >= 0 ? c.expected : static_cast<double>(file.size()) * 8 / 128000;
        EXPECT_NEAR(wma.Duration, expected, 1e-6) << c.name;
    }
}

// A 5 GiB sparse stream with the header placed at offset 0. The size needs 64 bits, and the
// fallback duration is 5·2^30·8 / 128000 = 335544.32 s.
TEST(Wma, FilesBeyondFourGigabytes) {
    const std::int64_t size = std::int64_t{5} << 30;
    TSparseStream stream(size);
    stream.Place(0, AsfFile({kProps, kAudio}, 0));
    TWMAfile wma;
    ASSERT_TRUE(wma.ReadStream(stream));
    EXPECT_TRUE(wma.Valid);
    EXPECT_EQ(wma.FileSize, size);
    EXPECT_DOUBLE_EQ(wma.Duration, static_cast<double>(size) * 8 / 128000);
}

TEST(Wma, ReadFile) {
    TTempDir dir;
    const std::string path = dir.File("song.wma");
    WriteFile(path, FullFile());
    TWMAfile wma;
    EXPECT_TRUE(wma.ReadFile(path));
    EXPECT_EQ(wma.Title, "Ext Title");
    // A failed ReadFile also clears what the successful read before it had set.
    EXPECT_FALSE(wma.ReadFile(dir.File("missing.wma")));
    ExpectReset(wma);
}

} // namespace
