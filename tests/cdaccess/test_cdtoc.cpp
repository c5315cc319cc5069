// The READ TOC answer decoded, built from ioctl records, and the drive list
// on a machine without drives.
#include "cdaccess/cddrives.h"
#include "cdaccess/cdtoc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One 8-byte track descriptor as Answer lays it out: the track number, the control nibble and the
// minute, second and frame where the track starts.
struct Desc {
    std::uint8_t track, control, m, s, f;
};

// Builds a READ TOC answer in a value-initialized WCDTOC, so every byte it does not set is zero,
// including the two length bytes at 0 and 1. Bytes 2 and 3 get the first and last track, and
// descriptor i starts at 4 + 8*i, so the third one sits at byte 20. In each descriptor, byte 1
// carries 0x10 with the control in its low nibble, byte 2 holds the track number and bytes 5 to 7
// hold the M:S:F address.
WCDTOC Answer(std::uint8_t first, std::uint8_t last, const std::vector<Desc>& descs) {
    WCDTOC a{};
    a[2] = first;
    a[3] = last;
    for (std::size_t i = 0; i < descs.size(); ++i) {
        std::uint8_t* d = a.data() + 4 + 8 * i;
        d[1] = static_cast<std::uint8_t>(0x10 | descs[i].control);
        d[2] = descs[i].track;
        d[5] = descs[i].m;
        d[6] = descs[i].s;
        d[7] = descs[i].f;
    }
    return a;
}

struct Expected {
    std::uint8_t m, s, f;
    bool audio;
};

// One named answer with the TrackCount ConvertTOC must report, the entries to check from index 0
// (an empty list checks none) and the lead-out it must decode.
struct TocCase {
    const char* name;
    WCDTOC answer;
    int trackCount;
    std::vector<Expected> tracks;
    Expected leadOut;
};

void PrintTo(const TocCase& c, std::ostream* os) {
    *os << c.name;
}

// Tracks 1 to 99 at minute t/2, second t%60 and frame t%75, followed by the lead-out (0xAA) at
// 70:01:02, so track 99 sits at 49:39:24. The same list serves the 99-track answer and, under a
// header claiming 100 tracks, the answer that must be rejected.
std::vector<Desc> NinetyNine() {
    std::vector<Desc> d;
    for (int t = 1; t <= 99; ++t)
        d.push_back({static_cast<std::uint8_t>(t), 0, static_cast<std::uint8_t>(t / 2),
                     static_cast<std::uint8_t>(t % 60), static_cast<std::uint8_t>(t % 75)});
    d.push_back({0xAA, 0, 70, 1, 2});
    return d;
}

// Going by the expectations, control bits 0x1, 0x2 and 0x8 leave a track audio and 0x4 makes it
// data. The count follows last - first + 1: 6 - 5 + 1 = 2, and all zeros give 0 - 0 + 1 = 1. A
// header of 10 and 2 would give -7, and 100 tracks would reach past the answer; both expect 0
// tracks and a zero lead-out.
const std::vector<TocCase> Cases = {
    {"first track 1, copy bit and pre-emphasis are audio",
     Answer(1, 3,
            {{1, 0x2, 0, 2, 0}, {2, 0x1, 3, 10, 5}, {3, 0x8, 5, 0, 74}, {0xAA, 0x0, 7, 1, 1}}),
     3,
     {{0, 2, 0, true}, {3, 10, 5, true}, {5, 0, 74, true}},
     {7, 1, 1, true}},
    {"first track not 1 counts last - first + 1",
     Answer(5, 6, {{5, 0, 0, 2, 0}, {6, 0, 1, 0, 0}, {0xAA, 0, 2, 0, 0}}),
     2,
     {{0, 2, 0, true}, {1, 0, 0, true}},
     {2, 0, 0, true}},
    {"mixed mode: data track (4 and 6) is not audio",
     Answer(1, 3, {{1, 0x4, 0, 2, 0}, {2, 0x0, 10, 0, 0}, {3, 0x6, 20, 0, 0}, {0xAA, 0, 30, 0, 0}}),
     3,
     {{0, 2, 0, false}, {10, 0, 0, true}, {20, 0, 0, false}},
     {30, 0, 0, true}},
    {"99 tracks, lead-out in the last descriptor",
     Answer(1, 99, NinetyNine()),
     99,
     {},
     {70, 1, 2, true}},
    {"lead-out only", Answer(1, 0, {{0xAA, 0, 1, 2, 3}}), 0, {}, {1, 2, 3, true}},
    {"all zeros give the formula's one track", WCDTOC{}, 1, {{0, 0, 0, true}}, {0, 0, 0, true}},
    {"last below first reads nothing", Answer(10, 2, {{10, 0, 1, 1, 1}}), 0, {}, {0, 0, 0, true}},
    {"100 tracks would put the lead-out past the answer",
     Answer(1, 100, NinetyNine()),
     0,
     {},
     {0, 0, 0, true}},
};

class ConvertToc : public testing::TestWithParam<TocCase> {};

TEST_P(ConvertToc, DecodesTracksAndLeadOut) {
    const TocCase& c = GetParam();
    TCdToc toc;
    // Entry 98 is the last of the 99 entries. The value planted here must be gone after ConvertTOC
    // whenever fewer than 98 tracks were decoded.
    toc.Entries[98].Minute = 77; // stale values are cleared
    ConvertTOC(c.answer, toc);
    ASSERT_EQ(toc.TrackCount, c.trackCount);
    for (std::size_t k = 0; k < c.tracks.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(toc.Entries[k].Minute, c.tracks[k].m);
        EXPECT_EQ(toc.Entries[k].Second, c.tracks[k].s);
        EXPECT_EQ(toc.Entries[k].Frame, c.tracks[k].f);
        EXPECT_EQ(toc.Entries[k].IsAudio, c.tracks[k].audio ? CdTrackAudio : 0u);
    }
    // The 99-track case lists no entries, so only its last one is checked: track 99 from
    // NinetyNine, at second 39 and frame 24.
    if (c.trackCount == 99) {
        EXPECT_EQ(toc.Entries[98].Second, 99 % 60);
        EXPECT_EQ(toc.Entries[98].Frame, 99 % 75);
    } else if (c.trackCount < 98) {
        EXPECT_EQ(toc.Entries[98].Minute, 0);
    }
    EXPECT_EQ(toc.LeadOutMinute, c.leadOut.m);
    EXPECT_EQ(toc.LeadOutSecond, c.leadOut.s);
    EXPECT_EQ(toc.LeadOutFrame, c.leadOut.f);
}

INSTANTIATE_TEST_SUITE_P(Answers, ConvertToc, testing::ValuesIn(Cases));

// A drive read succeeds only when the answer lists tracks ConvertTOC decodes.
TEST(TocAnswer, HasTracksOnlyWhenTheHeaderIsDecodable) {
    // Each answer is paired with whether TocAnswerHasTracks must accept it. The all-zero answer is
    // refused here even though ConvertTOC reports one track for it.
    const struct {
        WCDTOC answer;
        bool hasTracks;
    } cases[] = {
        {Answer(1, 3, {{1, 0, 0, 2, 0}, {0xAA, 0, 7, 1, 1}}), true},
        {Answer(5, 6, {{5, 0, 0, 2, 0}}), true},
        {Answer(1, 99, NinetyNine()), true},
        {WCDTOC{}, false},
        {Answer(1, 0, {{0xAA, 0, 1, 2, 3}}), false},
        {Answer(10, 2, {{10, 0, 1, 1, 1}}), false},
        {Answer(1, 100, NinetyNine()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer[2]) * 1000 + c.answer[3]);
        EXPECT_EQ(TocAnswerHasTracks(c.answer), c.hasTracks);
    }
}

// The records must yield, byte for byte, the answer Answer builds from the same values. In each
// record the first field is the track, the third is the control and the last three are the M:S:F
// address.
TEST(IoctlFallback, RecordsGiveTheDrivesAnswer) {
    const std::vector<TIoctlTocEntry> entries = {{3, 1, 0x0, 0, 2, 0}, {4, 1, 0x4, 4, 30, 70}};
    const WCDTOC answer = TocFromIoctlEntries(3, 4, entries, {0xAA, 1, 0x4, 9, 59, 74});
    const WCDTOC expected =
        Answer(3, 4, {{3, 0x0, 0, 2, 0}, {4, 0x4, 4, 30, 70}, {0xAA, 0x4, 9, 59, 74}});
    std::vector<std::uint8_t> want(expected.begin(), expected.end());
    // Answer leaves the length bytes zero, so only the expected copy gets the 26 here.
    want[1] = 2 + 3 * 8; // data length: the three descriptors and two bytes
    EXPECT_EQ(std::vector<std::uint8_t>(answer.begin(), answer.end()), want);

    TCdToc toc;
    // Decoding the built answer closes the loop: track 4's control 0x4 makes entry 1 a data track,
    // and the lead-out second comes through as 59.
    ConvertTOC(answer, toc);
    EXPECT_EQ(toc.TrackCount, 2);
    EXPECT_EQ(toc.Entries[1].IsAudio, 0u);
    EXPECT_EQ(toc.LeadOutSecond, 59);

    // More than 99 records: the lead-out still fits in the answer.
    const std::vector<TIoctlTocEntry> many(120, TIoctlTocEntry{1, 1, 0, 1, 1, 1});
    const WCDTOC capped = TocFromIoctlEntries(1, 99, many, {0xAA, 1, 0, 5, 6, 7});
    EXPECT_EQ(capped[4 + 99 * 8 + 2], 0xAA);
    EXPECT_EQ(capped[4 + 99 * 8 + 7], 7);
}

// ListCdDevices takes an information file and a device folder. With neither usable, or with an
// empty folder, the list is empty. From the folder it keeps sr0 and sr1 but neither srx nor sda,
// in sorted order. From the information file it joins each listed name to the given folder, again
// sorted.
TEST(Drives, DeviceListFromInfoFileOrDeviceFolder) {
    const auto dir = std::filesystem::temp_directory_path() / "lorimel-cdaccess-drives";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "dev");
    EXPECT_TRUE(ListCdDevices((dir / "missing").string(), (dir / "nodev").string()).empty());
    EXPECT_TRUE(ListCdDevices((dir / "missing").string(), (dir / "dev").string()).empty());

    std::ofstream(dir / "dev" / "sr1") << "";
    std::ofstream(dir / "dev" / "sr0") << "";
    std::ofstream(dir / "dev" / "srx") << "";
    std::ofstream(dir / "dev" / "sda") << "";
    const std::string dev = (dir / "dev").string();
    EXPECT_EQ(ListCdDevices((dir / "missing").string(), dev),
              (std::vector<std::string>{dev + "/sr0", dev + "/sr1"}));

    // The drive name row is tab-separated and lists sr1 before sr0, so the expected order comes
    // from sorting, not from the file.
    std::ofstream(dir / "info") << "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n"
                                   "drive name:\t\tsr1\tsr0\ndrive speed:\t\t24\t48\n";
    EXPECT_EQ(ListCdDevices((dir / "info").string(), "/dev"),
              (std::vector<std::string>{"/dev/sr0", "/dev/sr1"}));
    std::filesystem::remove_all(dir);
}

TEST(Drives, NoDriveAndUnopenableDeviceFailWithoutWaiting) {
    EXPECT_TRUE(InterfaceInstalled());
    EXPECT_EQ(getOsVersion(), -1);
    ::unsetenv("LORIMEL_CD_DEVICE");
    TCdRoms drives;
    drives.ActiveDrive = 3;
    const bool found = GetCdRomDrives(drives);
    EXPECT_EQ(found, drives.DriveCount > 0);
    EXPECT_EQ(drives.ActiveDrive, 3); // owned by the caller
    // The count can be pinned to zero only when the machine lists no device. On a machine with
    // drives, the count depends on them.
    if (ListCdDevices().empty()) {
        EXPECT_EQ(drives.DriveCount, 0);
    }

    TCdToc toc;
    // Index 30 lies beyond any drive found here. ReadCdTOC returns 1 for every failure checked
    // below.
    EXPECT_EQ(ReadCdTOC(drives, 30, toc), 1);
    TCdRoms fake;
    fake.DriveCount = 2;
    fake.Slots[0].Device = "/nonexistent/sr9";
    fake.Slots[1].Device = "/dev/null"; // opens, but answers no SCSI command
    EXPECT_EQ(ReadCdTOC(fake, 0, toc), 1);
    EXPECT_EQ(ReadCdTOC(fake, 1, toc), 1);
    EXPECT_EQ(toc.TrackCount, 0);

    // A device name the file system refuses (too long) and a drive count
    // beyond the slots fail instead of throwing or reading past the table.
    fake.Slots[0].Device = "/" + std::string(5000, 'x');
    EXPECT_EQ(ReadCdTOC(fake, 0, toc), 1);
    fake.DriveCount = 200;
    EXPECT_EQ(ReadCdTOC(fake, 150, toc), 1);
}

// The INQUIRY texts sit at fixed offsets: vendor in bytes 8 to 15, product in 16 to 31, revision
// in 32 to 35 and the vendor-specific part in 36 to 55. Each keeps its padding spaces, and the
// description joins the first three without a separator.
TEST(Drives, InquiryTextsAreVerbatim) {
    std::array<std::uint8_t, 100> data{};
    const std::string text = "VENDOR  PRODUCT NAME    1.0aSPECIFIC BYTES HERE ";
    std::copy(text.begin(), text.end(), data.begin() + 8);
    TCdRom drive;
    FillInquiryTexts(data.data(), data.size(), drive);
    EXPECT_EQ(drive.Vendor, "VENDOR  ");
    EXPECT_EQ(drive.ProductId, "PRODUCT NAME    ");
    EXPECT_EQ(drive.Revision, "1.0a");
    EXPECT_EQ(drive.VendorSpecific, "SPECIFIC BYTES HERE ");
    EXPECT_EQ(drive.Description, "VENDOR  PRODUCT NAME    1.0a");
    TCdRom shortAnswer;
    // A 20-byte answer ends inside the product field. Only bytes 16 to 19 make it into ProductId,
    // and the revision, which lies wholly past the end, comes out empty.
    FillInquiryTexts(data.data(), 20, shortAnswer);
    EXPECT_EQ(shortAnswer.ProductId, "PROD");
    EXPECT_EQ(shortAnswer.Revision, "");
}

} // namespace
