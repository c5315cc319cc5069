// The WAV layout reader and the tag side file, with no encoder involved.
#include "encoders/tagsidefile.h"
#include "media/wavefile.h"
#include "wavebytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace wavebytes;

namespace {

// Reads a whole in-memory file through a view stream, so each case needs no file on disk.
TWaveLayout Layout(const Bytes& bytes) {
    TViewStream stream(bytes);
    return ReadWaveLayout(stream);
}

// The layout one case should yield; DataOffset and DataSize are where the samples start and how
// many bytes of them the file really holds.
struct TLayoutCase {
    const char* Name;
    Bytes File;
    bool IsWave;
    bool Complete;
    bool Pcm16;
    std::int64_t DataOffset;
    std::int64_t DataSize;
};

// Format tag 0xFFFE with 22 extra bytes: 16 + 2 + 22 gives a 40-byte format body, 24 more than the
// plain one, which is why this case expects its samples at 44 + 24 = 68.
Bytes Extensible() {
    Bytes fmt = Format(0xFFFE, 2, 48000, 16);
    Put16(fmt, 22);       // extra bytes
    Put16(fmt, 16);       // valid bits
    Put32(fmt, 3);        // channel mask
    Put16(fmt, 1);        // PCM sub-format ...
    fmt.resize(40, 0x10); // ... and the rest of its GUID
    return fmt;
}

// The RIFF and data sizes are all ones, so the real data size comes from the ds64 body (8 + 8 + 8
// + 4 = 28 bytes). Samples start at 12 + 36 + 24 + 8 = 80, followed by `present` zero bytes.
Bytes Rf64(std::uint64_t dataSize, std::size_t present) {
    Bytes out;
    PutId(out, "RF64");
    Put32(out, 0xFFFFFFFF);
    PutId(out, "WAVE");
    Bytes ds64;
    Put64(ds64, 0);
    Put64(ds64, dataSize);
    Put64(ds64, 0);
    Put32(ds64, 0);
    PutChunk(out, "ds64", ds64);
    PutChunk(out, "fmt ", Format(1, 2, 44100, 16));
    PutId(out, "data");
    Put32(out, 0xFFFFFFFF);
    out.resize(out.size() + present, 0);
    return out;
}

} // namespace

TEST(WaveLayout, FindsTheSamplesAndNeverReachesPastTheFile) {
    const Bytes cd = Format(1, 2, 44100, 16);
    const Bytes list = [] {
        Bytes b;
        PutChunk(b, "LIST",
                 Bytes{'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 3, 0, 0, 0, 'a', 'b', 'c'});
        return b;
    }();
    const Bytes broken = [&] {
        Bytes b = Wave(cd, 8, Bytes(8, 1));
        // Bytes 16 and 17 are the low half of the format chunk's size field (12-byte RIFF header
        // plus 4-byte id), so the size becomes 65535, far past the end.
        b[16] = 0xFF; // the format chunk claims the rest of the file and more
        b[17] = 0xFF;
        return b;
    }();
    const std::vector<TLayoutCase> cases{
        {"header only (44 bytes)", Wave(cd, 0, {}), true, true, true, 44, 0},
        {"canonical", Wave(cd, 16, Bytes(16, 7)), true, true, true, 44, 16},
        // A tool's LIST chunk ahead of the data is no audio.
        {"chunk before data", Wave(cd, 16, Bytes(16, 7), list), true, true, true, 44 + 24, 16},
        // A rip cut short: the header promises more than there is.
        {"data size beyond the file", Wave(cd, 1000000, Bytes(40, 7)), true, true, true, 44, 40},
        {"streamed, size unknown", Wave(cd, 0xFFFFFFFF, Bytes(12, 7)), true, true, true, 44, 12},
        {"mono 22050", Wave(Format(1, 1, 22050, 16), 4, Bytes(4, 7)), true, true, true, 44, 4},
        {"8-bit is not taken", Wave(Format(1, 2, 44100, 8), 4, Bytes(4, 7)), true, true, false, 44,
         4},
        {"float is not taken", Wave(Format(3, 2, 44100, 32), 8, Bytes(8, 7)), true, true, false, 44,
         8},
        {"extensible PCM", Wave(Extensible(), 8, Bytes(8, 7)), true, true, true, 68, 8},
        {"RF64 with its 64-bit size", Rf64(20, 20), true, true, true, 80, 20},
        {"RF64 size beyond the file", Rf64(std::uint64_t{1} << 33, 20), true, true, true, 80, 20},
        {"format chunk runs past the end", broken, true, false, false, 0, 0},
        {"no data chunk",
         [&] {
             // Cutting at 36 = 12 + 8 + 16 keeps the format chunk and drops the data chunk's
             // header.
             Bytes b = Wave(cd, 0, {});
             b.resize(36);
             return b;
         }(),
         true, false, false, 0, 0},
        {"no WAVE: all bytes are samples", Bytes(100, 3), false, false, false, 0, 100},
        {"empty file", Bytes{}, false, false, false, 0, 0},
    };
    for (const TLayoutCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TWaveLayout layout = Layout(c.File);
        EXPECT_EQ(layout.IsWave, c.IsWave);
        EXPECT_EQ(layout.Complete, c.Complete);
        // Whether the format counts as 16-bit PCM is only judged once the layout is complete, so
        // broken files expect false here.
        EXPECT_EQ(layout.Complete && layout.Is16BitPcm(), c.Pcm16);
        EXPECT_EQ(layout.DataOffset, c.DataOffset);
        EXPECT_EQ(layout.DataSize, c.DataSize);
    }
}

// Missing values still get their key with nothing after "=". Each CR and LF inside a value becomes
// one space, so "Line\r\nbreak" comes out with two spaces.
TEST(TagSideFile, SixLinesInOrderWithBareKeysForMissingValues) {
    TTagSideValues values;
    values.TrackNumber = "3";
    values.Artist = "Città Vecchia";
    values.Year = "1999";
    values.Title = "Line\r\nbreak";
    EXPECT_EQ(FormatTagSideFile(values), "TRACKNUMBER=3\r\nARTIST=Città Vecchia\r\nALBUM=\r\n"
                                         "GENRE=\r\nYEAR=1999\r\nTITLE=Line  break\r\n");
    // A compilation's track: the album's artist on a seventh line.
    values.AlbumArtist = "Vari\nArtisti";
    EXPECT_EQ(FormatTagSideFile(values), "TRACKNUMBER=3\r\nARTIST=Città Vecchia\r\nALBUM=\r\n"
                                         "GENRE=\r\nYEAR=1999\r\nTITLE=Line  break\r\n"
                                         "ALBUMARTIST=Vari Artisti\r\n");
}

// Keys match in any case, a value runs from the first "=" to the line end, lines without "=" are
// skipped, and a repeated key keeps its last value. A value is cut to 4096 bytes, so the
// 10000-byte genre comes back at that size.
TEST(TagSideFile, ParsesWhatOthersWriteToo) {
    const TTagSideValues parsed = ParseTagSideFile(
        "title=Lower case key\nARTIST=A=B\r\nnoise line\r\nALBUM=First\r\nALBUM=Last\r\n"
        "GENRE=" +
        std::string(10000, 'g'));
    EXPECT_EQ(parsed.Title, "Lower case key");
    EXPECT_EQ(parsed.Artist, "A=B");
    EXPECT_EQ(parsed.Album, "Last");
    EXPECT_EQ(parsed.Genre.size(), 4096u);
    EXPECT_EQ(parsed.TrackNumber, "");

    // Every value comes back as UTF-8, whatever wrote the file.
    struct TCase {
        const char* Name;
        std::string File;
        std::string Title;
    };
    // A leading byte order mark is dropped. Text that is not valid UTF-8 is read as the Western
    // code page and re-encoded, so 0xE8 becomes two bytes.
    const std::vector<TCase> cases{
        {"byte order mark before the first key", "\xEF\xBB\xBFTITLE=Caff\xC3\xA8\r\n",
         "Caff\xC3\xA8"},
        {"Western code page", "TITLE=Caff\xE8 \x80 5\r\n", "Caff\xC3\xA8 \xE2\x82\xAC 5"},
        {"cut between characters",
         "TITLE=a" +
             [] {
                 std::string s;
                 for (int i = 0; i < 2100; ++i)
                     s += "\xC3\xA8";
                 return s;
             }(),
         "a" +
             [] {
                 std::string s;
                 for (int i = 0; i < 2047; ++i)
                     s += "\xC3\xA8";
                 return s;
             }()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string title = ParseTagSideFile(c.File).Title;
        EXPECT_EQ(title.size(), c.Title.size());
        EXPECT_TRUE(title == c.Title);
    }
}

TEST(TagSideFile, WriteReplacesTheFileAndReadsBack) {
    // The process id keeps parallel runs from sharing the folder.
    const auto dir =
        std::filesystem::temp_directory_path() / ("lorimel-tagside-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "01 Track.tag").string();
    // Older content longer than the new text shows that the file is replaced, not overwritten in
    // place, where old bytes could linger at its end.
    std::ofstream(path) << "old content that is longer than the new one\n";
    TTagSideValues values{"1", "Artist", "Album", "Rock", "2001", "Title", "Various"};
    WriteTagSideFile(path, values);
    TTagSideValues back;
    ASSERT_TRUE(ReadTagSideFile(path, back));
    EXPECT_EQ(back, values);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1); // no temporary left
    // A file that does not exist reads as false rather than throwing.
    EXPECT_FALSE(ReadTagSideFile((dir / "missing.tag").string(), back));
    // Writing into a folder that does not exist throws instead.
    EXPECT_THROW(WriteTagSideFile((dir / "no" / "such" / "folder.tag").string(), values),
                 std::runtime_error);
    std::filesystem::remove_all(dir);
}
