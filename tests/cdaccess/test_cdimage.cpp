// A CUE/BIN image written here (three audio tracks of known samples and a
// data track) read through our sheet reader and extracted through the ripper; the
// ripper's loop on a scripted extraction service.
#include "cdaccess/cddrives.h"
#include "cdaccess/cdimage.h"
#include "cdaccess/cdripper.h"
#include "cdaccess/disclayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t SectorBytes = 2352;
constexpr int TrackSectors = 150; // two seconds each
constexpr int Tracks = 4;         // the fourth is data

using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t U32At(const Bytes& b, std::size_t o) {
    return b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (static_cast<std::uint32_t>(b[o + 3]) << 24);
}

// A tone per track with a little noise, so that no two sectors are alike.
Bytes TrackSamples(int track) {
    Bytes out(TrackSectors * SectorBytes);
    std::uint32_t noise = 12345u * static_cast<std::uint32_t>(track + 1);
    const double freq = 220.0 * (track + 1);
    for (std::size_t i = 0; i < out.size() / 4; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double v = 9000.0 * std::sin(2 * M_PI * freq * static_cast<double>(i) / 44100.0);
        const auto left = static_cast<std::int16_t>(v + static_cast<int>((noise >> 24) & 0x3F));
        const auto right =
            static_cast<std::int16_t>(-v / 2 + static_cast<int>((noise >> 16) & 0x3F));
        out[4 * i] = static_cast<std::uint8_t>(left);
        out[4 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(left) >> 8);
        out[4 * i + 2] = static_cast<std::uint8_t>(right);
        out[4 * i + 3] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(right) >> 8);
    }
    return out;
}

class CdImage : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = fs::temp_directory_path() / ("lorimel-cdimage-" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
        std::ofstream bin(s_dir / "disc.bin", std::ios::binary);
        for (int t = 0; t < Tracks; ++t) {
            Bytes samples = t < 3 ? TrackSamples(t) : Bytes(TrackSectors * SectorBytes, 0x5A);
            bin.write(reinterpret_cast<const char*>(samples.data()),
                      static_cast<std::streamsize>(samples.size()));
        }
        std::ofstream cue(s_dir / "disc.cue");
        cue << "FILE \"disc.bin\" BINARY\n";
        for (int t = 0; t < Tracks; ++t)
            cue << "  TRACK 0" << t + 1 << (t < 3 ? " AUDIO\n" : " MODE1/2352\n")
                << "    INDEX 01 00:0" << 2 * t << ":00\n";
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    static std::string Cue() { return (s_dir / "disc.cue").string(); }
    static fs::path s_dir;
};

fs::path CdImage::s_dir;

TEST_F(CdImage, TocAnswerOfTheSheet) {
    WCDTOC answer;
    ASSERT_EQ(ImageReadTOC(Cue(), answer), 0);
    EXPECT_EQ(answer[2], 1);
    EXPECT_EQ(answer[3], 4);
    TCdToc toc;
    ConvertTOC(answer, toc);
    ASSERT_EQ(toc.TrackCount, 4);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const auto& e = toc.Entries[static_cast<std::size_t>(k)];
        EXPECT_EQ(e.Minute, 0);
        EXPECT_EQ(e.Second, 2 + 2 * k); // 150 frames of lead-in
        EXPECT_EQ(e.Frame, 0);
        EXPECT_EQ(e.IsAudio, k < 3 ? CdTrackAudio : 0u);
    }
    EXPECT_EQ(toc.LeadOutMinute, 0);
    EXPECT_EQ(toc.LeadOutSecond, 10);
    EXPECT_EQ(toc.LeadOutFrame, 0);

    EXPECT_EQ(ImageReadTOC((s_dir / "missing.cue").string(), answer), -1);
}

// A sheet reads the BIN its FILE line names (relative to the sheet's
// folder, or a whole path), whatever the sheet itself is called and
// whatever other BIN lies beside it.
TEST_F(CdImage, SheetReadsTheBinItNames) {
    const fs::path other = s_dir / "other";
    fs::create_directories(other / "sub");
    // A BIN named after the sheet, of other samples, must not be read.
    {
        std::ofstream decoy(other / "named.bin", std::ios::binary);
        const Bytes zeros(Tracks * TrackSectors * SectorBytes, 0);
        decoy.write(reinterpret_cast<const char*>(zeros.data()),
                    static_cast<std::streamsize>(zeros.size()));
    }
    fs::copy_file(s_dir / "disc.bin", other / "sub" / "Disc One.bin",
                  fs::copy_options::overwrite_existing);
    const struct {
        const char* sheet;
        std::string file;
    } cases[] = {
        {"named.cue", "sub/Disc One.bin"},
        {"elsewhere.cue", "../disc.bin"},
        {"absolute.cue", (s_dir / "disc.bin").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        const Bytes raw = ReadAll(s_dir / "disc.cue");
        std::string text(raw.begin(), raw.end());
        text.replace(text.find("disc.bin"), 8, c.file);
        const fs::path sheet = other / c.sheet;
        std::ofstream(sheet) << text;
        WCDTOC answer;
        ASSERT_EQ(ImageReadTOC(sheet.string(), answer), 0);
        TCdRipper ripper(MakeCdExtractor(sheet.string()));
        TRipToc toc;
        ASSERT_EQ(ripper.ReadToc(toc), CdTocRead);
        EXPECT_EQ(toc.TrackCount, 4);
        const fs::path wav = other / "track2.wav";
        ripper.RipTrack(toc, 2, wav.string());
        const Bytes file = ReadAll(wav);
        ASSERT_EQ(file.size(), 44 + TrackSectors * SectorBytes);
        EXPECT_TRUE(Bytes(file.begin() + 44, file.end()) == TrackSamples(1));
    }
}

TEST_F(CdImage, ImageNamedAsTheDriveComesFirst) {
    ::setenv("LORIMEL_CD_DEVICE", Cue().c_str(), 1);
    TCdRoms drives;
    ASSERT_TRUE(GetCdRomDrives(drives));
    EXPECT_EQ(drives.Slots[0].Device, Cue());
    TCdToc toc;
    EXPECT_EQ(ReadCdTOC(drives, 0, toc), 0);
    EXPECT_EQ(toc.TrackCount, 4);
    EXPECT_EQ(toc.Entries[3].IsAudio, 0u);
    ::unsetenv("LORIMEL_CD_DEVICE");
    SetConfiguredCdDevice(Cue());
    EXPECT_EQ(ConfiguredCdDevice(), Cue());
    SetConfiguredCdDevice("");
}

TEST_F(CdImage, EveryAudioTrackIsExtractedSampleForSample) {
    TCdRipper ripper(MakeCdExtractor(Cue()));
    TRipToc toc;
    ASSERT_EQ(ripper.ReadToc(toc), CdTocRead);
    EXPECT_EQ(toc.DiscType, CdDiscMixed);
    EXPECT_EQ(toc.FirstTrack, 1);
    EXPECT_EQ(toc.LastTrack, 4);
    EXPECT_EQ(toc.TrackCount, 4);
    EXPECT_EQ(toc.LeadOut, SectorToMsf(4 * TrackSectors));
    EXPECT_EQ(toc.Entries[3].Audio, 0);
    EXPECT_TRUE(ripper.HasAudio(toc));

    int done = 0;
    int events = 0;
    std::vector<std::uint16_t> progress;
    ripper.OnRipProgress = [&](std::uint16_t p) { progress.push_back(p); };
    ripper.OnRipDone = [&] { ++done; };
    ripper.ProcessEvents = [&] { ++events; };
    for (int t = 1; t <= 3; ++t) {
        SCOPED_TRACE(t);
        const fs::path wav = s_dir / ("track" + std::to_string(t) + ".wav");
        progress.clear();
        ripper.RipTrack(toc, static_cast<std::uint8_t>(t), wav.string());
        const Bytes file = ReadAll(wav);
        ASSERT_EQ(file.size(), 44 + TrackSectors * SectorBytes);
        EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
        EXPECT_EQ(U32At(file, 4), file.size() - 8);
        EXPECT_EQ(U32At(file, 24), 44100u);
        EXPECT_EQ(U32At(file, 40), file.size() - 44);
        EXPECT_TRUE(Bytes(file.begin() + 44, file.end()) == TrackSamples(t - 1));
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 100);
        for (std::size_t i = 1; i < progress.size(); ++i)
            EXPECT_NE(progress[i], progress[i - 1]);
        EXPECT_EQ(ripper.LastReadErrors(), 0);
    }
    EXPECT_EQ(done, 3);
    EXPECT_GT(events, 3);

    const fs::path data = s_dir / "track4.wav";
    ripper.RipTrack(toc, 4, data.string());
    ripper.RipTrack(toc, 5, (s_dir / "track5.wav").string());
    ripper.RipTrack(toc, 0, (s_dir / "track0.wav").string());
    EXPECT_FALSE(fs::exists(data));
    EXPECT_FALSE(fs::exists(s_dir / "track5.wav"));
    EXPECT_FALSE(fs::exists(s_dir / "track0.wav"));
}

// A stopped extraction leaves nothing: no file cut short stands under the
// track's name, and no temporary file is left beside it.
TEST_F(CdImage, StoppedExtractionLeavesNoFile) {
    TCdRipper ripper(MakeCdExtractor(Cue()));
    TRipToc toc;
    ASSERT_EQ(ripper.ReadToc(toc), CdTocRead);
    int chunks = 0;
    ripper.ProcessEvents = [&] {
        if (++chunks == 2)
            ripper.Stop();
    };
    const fs::path wav = s_dir / "stopped.wav";
    ripper.RipTrack(toc, 2, wav.string());
    EXPECT_FALSE(ripper.LastRipComplete());
    EXPECT_FALSE(fs::exists(wav));
    for (const auto& entry : fs::directory_iterator(s_dir))
        EXPECT_NE(entry.path().filename().string().rfind(".lorimel-", 0), 0u) << entry.path();
}

// A stop asked for between two reads of a run holds for the next read,
// whichever it is, until the next run begins.
TEST_F(CdImage, StopBetweenTwoReadsHoldsUntilTheNextRun) {
    TCdRipper ripper(MakeCdExtractor(Cue()));
    TRipToc toc;
    ASSERT_EQ(ripper.ReadToc(toc), CdTocRead);
    std::size_t bytes = 0;
    const auto count = [&bytes](std::span<const std::uint8_t> pcm) { bytes += pcm.size(); };
    const std::size_t whole = TrackSamples(1).size();
    ripper.BeginRun();
    EXPECT_TRUE(ripper.ReadTrack(toc, 2, count));
    EXPECT_EQ(bytes, whole);
    ripper.Stop();
    bytes = 0;
    EXPECT_FALSE(ripper.ReadTrack(toc, 2, count));
    const fs::path wav = s_dir / "after-stop.wav";
    ripper.RipTrack(toc, 2, wav.string());
    EXPECT_FALSE(ripper.LastRipComplete());
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_EQ(bytes, 0u);
    ripper.BeginRun();
    EXPECT_TRUE(ripper.ReadTrack(toc, 2, count));
    EXPECT_EQ(bytes, whole);
}

// The read offset shifts what is read by whole samples; what lies beyond the
// disc's ends reads as zeros. The observer sees exactly the bytes written.
TEST_F(CdImage, ReadOffsetShiftsTheSamplesAndTheObserverSeesThem) {
    Bytes disc;
    for (int t = 0; t < 3; ++t) {
        const Bytes samples = TrackSamples(t);
        disc.insert(disc.end(), samples.begin(), samples.end());
    }
    const std::size_t trackBytes = TrackSectors * SectorBytes;
    struct {
        int track;
        int offset;
        bool audioOnly;      // the table ends after track 3, as on a disc without data
        std::ptrdiff_t from; // first byte of the disc's audio read; before 0 are zeros
    } const cases[] = {
        {2, 0, false, static_cast<std::ptrdiff_t>(trackBytes)},
        {2, 6, false, static_cast<std::ptrdiff_t>(trackBytes) + 24},
        {2, -6, false, static_cast<std::ptrdiff_t>(trackBytes) - 24},
        {2, 1000, false, static_cast<std::ptrdiff_t>(trackBytes) + 4000},
        {1, -6, false, -24},
        {1, -700, false, -2800},
        {3, 6, true, static_cast<std::ptrdiff_t>(2 * trackBytes) + 24},
        // The data track after the last audio track is no audio: zeros.
        {3, 6, false, static_cast<std::ptrdiff_t>(2 * trackBytes) + 24},
        {3, 600, true, static_cast<std::ptrdiff_t>(2 * trackBytes) + 2400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "track " << c.track << " offset " << c.offset);
        TCdRipper ripper(MakeCdExtractor(Cue()));
        TRipToc toc;
        ASSERT_EQ(ripper.ReadToc(toc), CdTocRead);
        if (c.audioOnly) {
            toc.TrackCount = 3;
            toc.LeadOut = toc.Entries[3].Start;
        }
        ripper.SetReadOffset(c.offset);
        Bytes seen;
        ripper.OnSamples = [&](std::span<const std::uint8_t> s) {
            seen.insert(seen.end(), s.begin(), s.end());
        };
        int done = 0;
        ripper.OnRipDone = [&] { ++done; };
        const fs::path wav = s_dir / "offset.wav";
        ripper.RipTrack(toc, static_cast<std::uint8_t>(c.track), wav.string());
        const Bytes file = ReadAll(wav);
        ASSERT_EQ(file.size(), 44 + trackBytes);
        EXPECT_EQ(U32At(file, 40), trackBytes);
        EXPECT_EQ(done, 1);
        Bytes expected(trackBytes, 0);
        for (std::size_t i = 0; i < trackBytes; ++i) {
            const std::ptrdiff_t at = c.from + static_cast<std::ptrdiff_t>(i);
            if (at >= 0 && at < static_cast<std::ptrdiff_t>(disc.size()))
                expected[i] = disc[static_cast<std::size_t>(at)];
        }
        EXPECT_TRUE(Bytes(file.begin() + 44, file.end()) == expected);
        EXPECT_TRUE(seen == expected);
    }
}

TEST_F(CdImage, RipperWithoutServiceUsesTheConfiguredImage) {
    ::setenv("LORIMEL_CD_DEVICE", Cue().c_str(), 1);
    TCdRipper ripper;
    ::unsetenv("LORIMEL_CD_DEVICE");
    TRipToc toc;
    EXPECT_EQ(ripper.ReadToc(toc), CdTocRead);
    EXPECT_EQ(toc.TrackCount, 4);
}

TEST(CdRipperNoDisc, MissingImageIsNoDisc) {
    TCdRipper ripper(MakeCdExtractor("/nonexistent/disc.cue"));
    TRipToc toc;
    toc.DiscType = CdDiscAudio;
    EXPECT_EQ(ripper.ReadToc(toc), CdTocNoDisc);
    EXPECT_EQ(toc.DiscType, CdDiscNoAudio);
    EXPECT_FALSE(ripper.HasAudio(toc));
}

// ---- The loop on a scripted service ---------------------------------------------

struct Chunk {
    int code;
    std::int32_t bytes;
    int percent;
};

class TScripted final : public ICdExtractor {
public:
    std::deque<Chunk> Chunks;
    std::vector<TExtractTocEntry> Toc; // the last entry is the lead-out
    std::int32_t OpenedFirst = -1, OpenedLast = -1;
    int Percent = 0;
    int Closed = 0;

    bool Ready() const override { return true; }
    bool IsMediaLoaded() override { return true; }
    int ReadToc() override { return 0; }
    int NumTocEntries() override { return static_cast<int>(Toc.size()) - 1; }
    TExtractTocEntry GetTocEntry(int i) override { return Toc.at(static_cast<std::size_t>(i)); }
    void StopPlayTrack() override {}
    int OpenRipper(std::int32_t& size, std::int32_t first, std::int32_t last) override {
        OpenedFirst = first;
        OpenedLast = last;
        size = 8;
        return 0;
    }
    int RipChunk(std::uint8_t* buffer, std::int32_t& bytes) override {
        if (Chunks.empty())
            return 9;
        const Chunk c = Chunks.front();
        Chunks.pop_front();
        bytes = c.bytes;
        Percent = c.percent;
        std::memset(buffer, 0x11, 8);
        return c.code;
    }
    int PercentCompleted() override { return Percent; }
    void CloseRipper() override { ++Closed; }
};

TEST(CdRipperLoop, RangesProgressAndEmptyTrack) {
    auto owned = std::make_unique<TScripted>();
    TScripted& lib = *owned;
    lib.Toc = {{0, 0, 1}, {1000, 0, 2}, {2000, 4, 3}, {2500, 0, 0xAA}};
    TCdRipper ripper(std::move(owned));
    TRipToc toc;
    ASSERT_EQ(ripper.ReadToc(toc), CdTocRead);
    EXPECT_EQ(toc.DiscType, CdDiscMixed);
    EXPECT_EQ(toc.Entries[1].Start, 0x000F19u); // sector 1000 + 150 frames = 0:15:25

    std::vector<std::uint16_t> progress;
    int done = 0;
    ripper.OnRipProgress = [&](std::uint16_t p) { progress.push_back(p); };
    ripper.OnRipDone = [&] { ++done; };
    const fs::path dir =
        fs::temp_directory_path() / ("lorimel-riploop-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    // Every track but the last ends one sector before the next one.
    lib.Chunks = {{0, 8, 10}, {0, 8, 10}, {3, 0, 10}, {0, 8, 50}, {4, 0, 50}};
    ripper.RipTrack(toc, 1, (dir / "a.wav").string());
    EXPECT_EQ(lib.OpenedFirst, 0);
    EXPECT_EQ(lib.OpenedLast, 999);
    EXPECT_EQ(progress, (std::vector<std::uint16_t>{10, 50, 100}));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(fs::file_size(dir / "a.wav"), 44u + 24u); // the jitter chunk wrote nothing

    // The end of the track with no data: a valid empty WAV (36 and 0).
    lib.Chunks = {{4, 0, 0}};
    progress.clear();
    ripper.RipTrack(toc, 2, (dir / "b.wav").string());
    const Bytes empty = ReadAll(dir / "b.wav");
    ASSERT_EQ(empty.size(), 44u);
    EXPECT_EQ(U32At(empty, 4), 36u);
    EXPECT_EQ(U32At(empty, 40), 0u);
    EXPECT_EQ(progress, std::vector<std::uint16_t>{100}); // the end is always reported
    EXPECT_EQ(done, 2);

    // A failure mid-way leaves no file under the name.
    lib.Chunks = {{0, 8, 30}, {7, 0, 30}};
    ripper.RipTrack(toc, 2, (dir / "c.wav").string());
    EXPECT_FALSE(ripper.LastRipComplete());
    EXPECT_FALSE(fs::exists(dir / "c.wav"));
    EXPECT_EQ(lib.Closed, 3);

    // The next extraction reports its first percentage even when the
    // previous one stopped at the same value.
    lib.Chunks = {{0, 8, 30}, {4, 0, 30}};
    progress.clear();
    ripper.RipTrack(toc, 2, (dir / "d.wav").string());
    EXPECT_EQ(progress, (std::vector<std::uint16_t>{30, 100}));
    fs::remove_all(dir);
}

// The read offset reads no data track's sectors as audio: next to a data
// track the shifted range ends (or starts) as at the disc's ends.
TEST(CdRipperLoop, ReadOffsetStopsAtDataTracks) {
    struct {
        const char* name;
        std::vector<TExtractTocEntry> toc;
        std::uint8_t track;
        int offset;
        std::int32_t first, last; // the sectors asked for
    } const cases[] = {
        {"audio, data", {{0, 0, 1}, {1000, 0, 2}, {2000, 4, 3}, {2500, 0, 0xAA}}, 2, 6, 1000, 1999},
        {"audio, audio",
         {{0, 0, 1}, {1000, 0, 2}, {2000, 0, 3}, {2500, 0, 0xAA}},
         2,
         6,
         1000,
         2000},
        {"data, audio",
         {{0, 4, 1}, {1000, 0, 2}, {2000, 0, 3}, {2500, 0, 0xAA}},
         2,
         -6,
         1000,
         1999},
        {"audio, audio, back", {{0, 0, 1}, {1000, 0, 2}, {2500, 0, 0xAA}}, 2, -6, 999, 2499},
    };
    const fs::path wav =
        fs::temp_directory_path() / ("lorimel-ripdata-" + std::to_string(::getpid()) + ".wav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<TScripted>();
        TScripted& lib = *owned;
        lib.Toc = c.toc;
        TCdRipper ripper(std::move(owned));
        ripper.ProcessEvents = nullptr;
        TRipToc toc;
        ASSERT_EQ(ripper.ReadToc(toc), CdTocRead);
        ripper.SetReadOffset(c.offset);
        lib.Chunks = {{4, 0, 0}};
        ripper.RipTrack(toc, c.track, wav.string());
        EXPECT_EQ(lib.OpenedFirst, c.first);
        EXPECT_EQ(lib.OpenedLast, c.last);
    }
    fs::remove(wav);
}

// A disc that serves whatever range is opened, a chunk of sectors at a time,
// and tells where its last session starts.
class TSessionDisc final : public ICdExtractor {
public:
    std::vector<TExtractTocEntry> Toc; // the last entry is the lead-out
    std::int32_t SessionStart = -1;
    std::int32_t OpenedFirst = -1, OpenedLast = -1;

    bool Ready() const override { return true; }
    bool IsMediaLoaded() override { return true; }
    int ReadToc() override { return 0; }
    int NumTocEntries() override { return static_cast<int>(Toc.size()) - 1; }
    TExtractTocEntry GetTocEntry(int i) override { return Toc.at(static_cast<std::size_t>(i)); }
    std::int32_t LastSessionStart() override { return SessionStart; }
    void StopPlayTrack() override {}
    int OpenRipper(std::int32_t& size, std::int32_t first, std::int32_t last) override {
        OpenedFirst = first;
        OpenedLast = last;
        m_next = first;
        size = ChunkSectors * static_cast<std::int32_t>(SectorBytes);
        return 0;
    }
    int RipChunk(std::uint8_t* buffer, std::int32_t& bytes) override {
        bytes = 0;
        if (m_next > OpenedLast)
            return RipChunkEnd;
        const std::int32_t sectors = std::min(ChunkSectors, OpenedLast - m_next + 1);
        std::memset(buffer, 0x33, static_cast<std::size_t>(sectors) * SectorBytes);
        m_next += sectors;
        bytes = sectors * static_cast<std::int32_t>(SectorBytes);
        return RipChunkData;
    }
    int PercentCompleted() override {
        return static_cast<int>(std::int64_t{m_next - OpenedFirst} * 99 /
                                (OpenedLast - OpenedFirst + 1));
    }
    void CloseRipper() override {}

private:
    static constexpr std::int32_t ChunkSectors = 200;
    std::int32_t m_next = 0;
};

// An enhanced CD: two audio tracks, then a data track in a second session
// that starts 11400 sectors (the first session's lead-out, the second's
// lead-in and pre-gap) after the audio ends. The last audio track ends
// with its session, as the disc identifications and the checksums take
// it; a table that does not tell its sessions (a disc image) keeps the
// track up to the data track, as such an image holds no gap.
TEST(CdRipperSessions, LastAudioTrackEndsWithItsSession) {
    constexpr std::int32_t AudioEnd = 2600;
    constexpr std::int32_t DataStart = AudioEnd + 11400;
    const std::vector<TExtractTocEntry> enhanced = {
        {0, 0, 1}, {1000, 0, 2}, {DataStart, 4, 3}, {DataStart + 3000, 0, 0xAA}};
    const std::vector<TExtractTocEntry> gapless = {
        {0, 0, 1}, {1000, 0, 2}, {3000, 4, 3}, {6000, 0, 0xAA}};
    struct {
        const char* name;
        const std::vector<TExtractTocEntry>& toc;
        std::int32_t sessionStart;
        std::uint8_t track;
        int offset;
        std::int32_t openedLast;
        std::int64_t sectors; // in the WAV
    } const cases[] = {
        // clang-format off
        {"enhanced CD",              enhanced, DataStart, 2, 0, AudioEnd - 1,  AudioEnd - 1000},
        {"enhanced CD, read offset", enhanced, DataStart, 2, 6, AudioEnd - 1,  AudioEnd - 1000},
        {"enhanced CD, first track", enhanced, DataStart, 1, 0, 999,           1000},
        {"sessions unknown",         enhanced, -1,        2, 0, DataStart - 1, DataStart - 1000},
        {"one session",              enhanced, 0,         2, 0, DataStart - 1, DataStart - 1000},
        {"no room for the gap",      gapless,  3000,      2, 0, 2999,          2000},
        // clang-format on
    };
    const fs::path wav =
        fs::temp_directory_path() / ("lorimel-session-" + std::to_string(::getpid()) + ".wav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<TSessionDisc>();
        TSessionDisc& disc = *owned;
        disc.Toc = c.toc;
        disc.SessionStart = c.sessionStart;
        TCdRipper ripper(std::move(owned));
        ripper.ProcessEvents = nullptr;
        TRipToc toc;
        ASSERT_EQ(ripper.ReadToc(toc), CdTocRead);
        EXPECT_EQ(toc.LastSessionStart, c.sessionStart > 0 ? c.sessionStart : -1);
        ripper.SetReadOffset(c.offset);
        std::vector<std::uint16_t> progress;
        ripper.OnRipProgress = [&](std::uint16_t p) { progress.push_back(p); };
        std::int64_t seen = 0;
        ripper.OnSamples = [&](std::span<const std::uint8_t> s) {
            seen += static_cast<std::int64_t>(s.size());
        };
        ripper.RipTrack(toc, c.track, wav.string());
        EXPECT_TRUE(ripper.LastRipComplete());
        EXPECT_EQ(disc.OpenedFirst, c.track == 1 ? 0 : 1000);
        EXPECT_EQ(disc.OpenedLast, c.openedLast);
        const std::int64_t bytes = c.sectors * static_cast<std::int64_t>(SectorBytes);
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(wav)), 44 + bytes);
        EXPECT_EQ(seen, bytes);
        // What the verification takes for the track's length.
        EXPECT_EQ(SectorsToRip(toc, c.track), c.sectors);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 100);
        if (c.openedLast == AudioEnd - 1) {
            // The length the disc identifications give the track.
            const TDiscLayout audio = AudioSession(DiscLayoutOf(toc));
            ASSERT_EQ(audio.Tracks.size(), 2u);
            EXPECT_EQ(audio.LeadOut - audio.Tracks[1].Start, c.sectors);
        }
    }
    fs::remove(wav);
}

TEST(PackedMsf, Arithmetic) {
    struct {
        std::int32_t sector;
        std::uint32_t msf;
    } const cases[] = {
        {0, 0x000200}, {-150, 0}, {74, 0x00024A}, {4350, 0x010000}, {449849, 0x633B4A}};
    for (const auto& c : cases) {
        EXPECT_EQ(SectorToMsf(c.sector), c.msf) << c.sector;
        EXPECT_EQ(MsfToSector(c.msf), c.sector) << c.sector;
    }
}

} // namespace
