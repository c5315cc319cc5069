// Ogg Vorbis: identification header, comments, the granule position near the
// end, and the play time and bit rate worked out from them.
#include "media/oggvorbis.h"
#include "mediafixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fixtures;

namespace {

// Identification header shared by most cases: two channels, 44100 Hz, nominal 128000 bit/s. The
// case with no end page takes its duration from this nominal rate.
const Bytes kStereo = VorbisIdent(2, 44100, 128000);

// Builds a whole file with a fixed vendor. FileSize reports total: the all_fields case passes
// 1000000 and expects it back. The default granule of 88200 samples at 44100 Hz is why so many
// cases expect a Duration of 2.0.
Bytes Ogg(const std::vector<std::string>& comments, const Bytes& ident = kStereo,
          std::size_t total = 20000, std::uint64_t granule = 44100 * 2) {
    return OggVorbisFile(ident, VorbisComments("Lorimel test encoder", comments), total, granule);
}

// Joins the parts in the order given, so page order in a hand-built file follows the list.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        Put(out, p);
    return out;
}

// A comment header as taggers write it with a cover picture: the picture's
// string is far longer than a page.
Bytes PictureComments() {
    return VorbisComments("Lorimel test encoder",
                          {"TITLE=Before", "METADATA_BLOCK_PICTURE=" + std::string(300000, 'P'),
                           "ARTIST=After the picture", "ALBUM=Last", "TRACKNUMBER=7"});
}

// Comments in pages of one segment each, so that page headers fall inside
// lengths and texts.
Bytes ManyComments() {
    // The title comment is 306 bytes. That is more than one 255-byte segment, so with one segment
    // per page it is split across pages, and it also exceeds the 250 bytes the reader keeps.
    std::vector<std::string> comments{"TITLE=Title " + std::string(300, 't'), "GENRE=Genre"};
    // A hundred short comments make many pages; the last one, "Comment 99", is the one the case
    // expects to win.
    for (int i = 0; i < 100; ++i)
        comments.push_back("COMMENT=Comment " + std::to_string(i));
    return VorbisComments("v", comments);
}

// A comment header that announces five comments but ends after two.
Bytes CutCommentHeader() {
    // The header holds the packet type and "vorbis" (7 bytes), the vendor length (4) and "vendor"
    // (6). The erase below removes 1 + 4 + 11 bytes: the framing byte, the length field and the 11
    // bytes of "ALBUM=Three".
    Bytes comments = VorbisComments("vendor", {"TITLE=One", "ARTIST=Two", "ALBUM=Three"});
    // Drop the framing byte and the last comment with its length.
    comments.erase(comments.end() - (1 + 4 + 11), comments.end());
    // Overwrites the low byte of the little-endian comment count at 7 + 4 + 6 = 17, so the header
    // claims 5 comments while only TITLE and ARTIST remain.
    comments[7 + 4 + 6] = 5;
    // The first page carries the beginning-of-stream flag 0x02 and the identification header. The
    // comment packet goes on a raw second page and no audio page follows, which is why the case
    // expects Samples to stay 0.
    return Cat({OggPage(0x02, 0, 0, {kStereo}), OggPageRaw(0, 0, 1, {255}, comments)});
}

// One table case: check receives the reader and ReadStream's result, so cases that don't care
// about the result ignore the bool.
struct OggCase {
    const char* name;
    Bytes bytes;
    std::function<void(const TOggVorbis&, bool)> check;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const OggCase& c, std::ostream* os) {
    *os << c.name;
}

class OggRead : public testing::TestWithParam<OggCase> {};

// Each case gets a fresh reader over an in-memory view of its bytes.
TEST_P(OggRead, Reads) {
    TViewStream stream(GetParam().bytes);
    TOggVorbis ogg;
    const bool ok = ogg.ReadStream(stream);
    GetParam().check(ogg, ok);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OggRead,
    testing::Values(OggCase{"all_fields",
                            Ogg({"TITLE=Song", "ARTIST=Band", "ALBUM=Disc", "TRACKNUMBER=3/12",
                                 "DATE=2003", "GENRE=Rock", "COMMENT=Fine", "ENCODER=other"},
                                kStereo, 1000000, 10 * 44100),
                            [](const TOggVorbis& o, bool ok) {
                                EXPECT_TRUE(ok);
                                EXPECT_TRUE(o.Valid);
                                EXPECT_EQ(o.FileSize, 1000000);
                                EXPECT_EQ(o.Channels, 2);
                                EXPECT_EQ(o.SampleRate, 44100);
                                // BitRateNominal is in kbit/s: the header's 128000 bit/s gives
                                // 128.
                                EXPECT_EQ(o.BitRateNominal, 128);
                                EXPECT_EQ(o.Samples, 441000);
                                EXPECT_EQ(o.Title, "Song");
                                EXPECT_EQ(o.Artist, "Band");
                                EXPECT_EQ(o.Album, "Disc");
                                // TRACKNUMBER "3/12" gives 3; the part after the slash is dropped.
                                EXPECT_EQ(o.Track, 3);
                                EXPECT_EQ(o.Date, "2003");
                                EXPECT_EQ(o.Genre, "Rock");
                                EXPECT_EQ(o.Comment, "Fine");
                                // ENCODER=other leaves Vendor alone, so the header's vendor string
                                // stands.
                                EXPECT_EQ(o.Vendor, "Lorimel test encoder");
                                EXPECT_DOUBLE_EQ(o.Duration(), 10.0);
                                // BitRate() comes from file size and duration, not the nominal
                                // rate: 1000000 bytes × 8 / 10 s = 800000 bit/s, so 800.
                                EXPECT_EQ(o.BitRate(), 800);
                            }},
                    OggCase{"names_ignore_case_and_later_ones_win",
                            Ogg({"title=Lower", "Artist=First", "ARTIST=Second", "no equals sign"}),
                            [](const TOggVorbis& o, bool) {
                                EXPECT_EQ(o.Title, "Lower");
                                EXPECT_EQ(o.Artist, "Second");
                                // The comment without '=' ends up in Vendor, replacing the
                                // header's vendor string.
                                EXPECT_EQ(o.Vendor, "no equals sign");
                            }},
                    OggCase{"six_channels_and_nominal_rate_out_of_range",
                            Ogg({}, VorbisIdent(6, 44100, 500000)),
                            [](const TOggVorbis& o, bool) {
                                EXPECT_EQ(o.Channels, 6);
                                // A nominal 500000 bit/s is reported as 0 rather than 500.
                                EXPECT_EQ(o.BitRateNominal, 0);
                                EXPECT_DOUBLE_EQ(o.Duration(), 2.0);
                            }},
                    OggCase{"any_rate_and_count_the_header_can_state",
                            Ogg({}, VorbisIdent(255, 192000, 128000), 20000, 192000 * 2),
                            [](const TOggVorbis& o, bool) {
                                EXPECT_EQ(o.Channels, 255);
                                EXPECT_EQ(o.SampleRate, 192000u);
                                EXPECT_DOUBLE_EQ(o.Duration(), 2.0);
                                // 20000 bytes × 8 / 2 s = 80000 bit/s, so 80, whatever the channel
                                // count.
                                EXPECT_EQ(o.BitRate(), 80);
                            }},
                    OggCase{"rate_96000", Ogg({}, VorbisIdent(2, 96000, 128000), 20000, 96000 * 3),
                            [](const TOggVorbis& o, bool) {
                                EXPECT_EQ(o.SampleRate, 96000u);
                                // 288000 samples at 96000 Hz give 3.0 s.
                                EXPECT_DOUBLE_EQ(o.Duration(), 3.0);
                            }},
                    OggCase{"picture_makes_the_comments_run_over_pages",
                            OggVorbisFile(kStereo, PictureComments(), 20000, 44100 * 2, 17),
                            [](const TOggVorbis& o, bool) {
                                // The title comes before the 300000-byte picture and the other
                                // tags follow it. With 17 segments per page the comment packet
                                // spans many pages, and the reader must still reach the tags after
                                // the picture.
                                EXPECT_EQ(o.Title, "Before");
                                EXPECT_EQ(o.Artist, "After the picture");
                                EXPECT_EQ(o.Album, "Last");
                                EXPECT_EQ(o.Track, 7);
                                EXPECT_DOUBLE_EQ(o.Duration(), 2.0);
                            }},
                    OggCase{"strings_cut_by_page_boundaries",
                            OggVorbisFile(kStereo, ManyComments(), 20000, 44100 * 2, 1),
                            [](const TOggVorbis& o, bool) {
                                EXPECT_EQ(o.Title,
                                          "Title " + std::string(238, 't')); // 250 bytes kept
                                // Later COMMENT fields replace earlier ones, so the last of the
                                // hundred wins even though page headers cut through lengths and
                                // texts.
                                EXPECT_EQ(o.Comment, "Comment 99");
                                EXPECT_EQ(o.Genre, "Genre");
                            }},
                    OggCase{"no_page_near_the_end_uses_the_nominal_rate",
                            Cat({OggPage(0x02, 0, 0, {kStereo}),
                                 OggPage(0, 0, 1, {VorbisComments("v", {"TITLE=T"})}),
                                 OggFillerPage(60000, 2)}),
                            [](const TOggVorbis& o, bool) {
                                // No page near the end carries a granule, so Samples stays 0.
                                EXPECT_EQ(o.Samples, 0);
                                EXPECT_EQ(o.Title, "T");
                                // Duration falls back to size over the nominal rate: FileSize /
                                // 128 / 2 / 125 * 2 equals FileSize × 8 / 128000 seconds.
                                EXPECT_DOUBLE_EQ(o.Duration(), static_cast<double>(o.FileSize) /
                                                                   128 / 2 / 125 * 2);
                            }},
                    OggCase{"long_string_kept_to_250_bytes_and_the_next_read_in_place",
                            Ogg({"TITLE=" + std::string(400, 'x'), "ARTIST=After"}),
                            [](const TOggVorbis& o, bool) {
                                // "TITLE=" plus 244 bytes makes the 250 kept. The other 156 bytes
                                // are skipped by the length field, so ARTIST is read from its own
                                // place.
                                EXPECT_EQ(o.Title, std::string(244, 'x'));
                                EXPECT_EQ(o.Artist, "After");
                            }},
                    OggCase{"utf8_cut_inside_a_character_and_latin1_text",
                            Ogg({"TITLE=" + std::string(243, 'a') + "\u00E8", "ARTIST=Caf\xE9",
                                 "ALBUM=Caff\u00E8"}),
                            [](const TOggVorbis& o, bool) {
                                // 6 + 243 + 2 bytes of "è" is 251, over 250. Cutting at 250 would
                                // split the character, so the whole character is dropped.
                                EXPECT_EQ(o.Title, std::string(243, 'a'));
                                // The lone byte 0xE9 is read as Latin-1 and comes back as "é" in
                                // UTF-8; the album's valid UTF-8 passes unchanged.
                                EXPECT_EQ(o.Artist, "Caf\u00E9");
                                EXPECT_EQ(o.Album, "Caff\u00E8");
                            }},
                    OggCase{"cut_comment_header_keeps_what_was_read", CutCommentHeader(),
                            [](const TOggVorbis& o, bool ok) {
                                // A header that ends early still counts as a read: comments read
                                // before the end are kept and the rest stay empty.
                                EXPECT_TRUE(ok);
                                EXPECT_TRUE(o.Valid);
                                EXPECT_EQ(o.Title, "One");
                                EXPECT_EQ(o.Artist, "Two");
                                EXPECT_EQ(o.Album, "");
                                EXPECT_EQ(o.Samples, 0);
                            }},
                    OggCase{"not_vorbis", Cat({OggPage(0x02, 0, 0, {Bytes(30, 'v')}), Zeros(500)}),
                            [](const TOggVorbis& o, bool ok) {
                                // ReadStream returns true for a readable page that is not Vorbis,
                                // but Valid is false and FileSize is left at 0.
                                EXPECT_TRUE(ok);
                                EXPECT_FALSE(o.Valid);
                                EXPECT_EQ(o.FileSize, 0);
                            }},
                    OggCase{"shorter_than_the_identification_header", Bytes(57, 0),
                            [](const TOggVorbis& o, bool ok) {
                                // The smallest first page is 27 header bytes, 1 lacing byte and
                                // the 30-byte identification packet, 58 in all. 57 zero bytes fall
                                // one short, and ReadStream itself returns false.
                                EXPECT_FALSE(ok);
                                EXPECT_FALSE(o.Valid);
                            }}),
    [](const testing::TestParamInfo<OggCase>& info) { return std::string(info.param.name); });

TEST(Ogg, CommentPacketIsReadUpToItsCap) {
    const Bytes bytes = OggVorbisFile(kStereo, PictureComments(), 20000, 44100 * 2, 17);
    TViewStream stream(bytes);
    TOggVorbis ogg;
    // The picture's comment alone is 300000 bytes, so a 200000-byte cap stops inside it. The title
    // before it is kept, while ARTIST and TRACKNUMBER after it are never reached.
    ogg.MaxCommentPacket = 200000;
    ASSERT_TRUE(ogg.ReadStream(stream));
    EXPECT_EQ(ogg.Title, "Before");
    EXPECT_EQ(ogg.Artist, "");
    EXPECT_EQ(ogg.Track, 0);
    // The granule near the end is still read after the comment packet is cut.
    EXPECT_DOUBLE_EQ(ogg.Duration(), 2.0);
}

struct TrackCase {
    const char* text;
    int track;
};

class OggTrack : public testing::TestWithParam<TrackCase> {};

TEST_P(OggTrack, Number) {
    // Each text goes in as the only comment, TRACKNUMBER=<text>.
    const Bytes bytes = Ogg({std::string("TRACKNUMBER=") + GetParam().text});
    TViewStream stream(bytes);
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.ReadStream(stream));
    EXPECT_EQ(ogg.Track, GetParam().track) << GetParam().text;
}

// A leading number before a slash counts and surrounding spaces are ignored. Text without a
// leading number, or with too large a number, gives 0. The expected 2 for "258" is 258 − 256.
INSTANTIATE_TEST_SUITE_P(Texts, OggTrack,
                         testing::Values(TrackCase{"3/12", 3}, TrackCase{"07", 7},
                                         TrackCase{" 5 ", 5}, TrackCase{"five", 0},
                                         TrackCase{"", 0}, TrackCase{"/4", 0},
                                         TrackCase{"99999999999", 0}, TrackCase{"258", 2}));

// A 5 GB file whose last page is past 2^32 samples.
TEST(Ogg, FilesBeyondFourGigabytes) {
    // 5 × 2^30 = 5368709120 bytes, beyond what 32 bits can hold; only the two regions given to
    // Place are filled.
    const std::int64_t size = std::int64_t{5} << 30;
    const Bytes head = Ogg({"TITLE=Big"}, kStereo, 3000, 0);
    TSparseStream stream(size);
    // Only the first 2000 bytes of a 3000-byte file with granule 0 are placed, so the granule must
    // come from the page near the real end.
    stream.Place(0, Bytes(head.begin(), head.begin() + 2000));
    // 4410000000 samples, above 2^32 = 4294967296, so the granule needs more than 32 bits.
    const std::uint64_t granule = std::uint64_t{44100} * 100000;
    // The final page, flag 0x04 (end of stream in Ogg), sits 200 bytes before the end of the
    // stream.
    stream.Place(size - 200, OggPage(0x04, granule, 99, {Bytes(100, 1)}));
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.ReadStream(stream));
    EXPECT_EQ(ogg.FileSize, size);
    EXPECT_EQ(ogg.Samples, static_cast<std::int64_t>(granule));
    EXPECT_DOUBLE_EQ(ogg.Duration(), 100000.0);
    // 5368709120 × 8 / 100000 s = 429496.7 bit/s, and BitRate() gives 429.
    EXPECT_EQ(ogg.BitRate(), 429);
}

TEST(Ogg, ReadFile) {
    TTempDir dir;
    const std::string path = dir.File("song.ogg");
    WriteFile(path, Ogg({"TITLE=On disk"}));
    TOggVorbis ogg;
    EXPECT_TRUE(ogg.ReadFile(path));
    EXPECT_EQ(ogg.Title, "On disk");
    EXPECT_FALSE(ogg.ReadFile(dir.File("missing.ogg")));
    // A failed ReadFile clears what the earlier successful read set.
    EXPECT_FALSE(ogg.Valid);
    EXPECT_EQ(ogg.Title, "");
}

} // namespace
