// The tags of every format, read from files that ffmpeg and the formats' own
// encoders (lame, flac, opusenc, oggenc) make at test time with text beyond
// ASCII and an embedded cover; and damaged or foreign files, which give
// nothing and leave the file as it was.
#include "media/filetags.h"
#include "media/mp3tag.h"
#include "mediafixtures.h"
#include "runtool.h"

#include <gtest/gtest.h>

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <sys/stat.h>

using namespace fixtures;

namespace {

const std::string kTitle = "Canción ☃ 歌";
const std::string kArtist = "Björk Ø";
const std::string kAlbum = "Álbum «Ünïcode»";
const std::string kAlbumArtist = "Vários Artistas";

struct TMade {
    const char* name;
    const char* file;
    // The tool and its arguments; "@in" is the tone (a WAV), "@png" the
    // cover, "@out" the file made.
    std::vector<std::string> command;
    bool picture;
};

std::vector<std::string> Ffmpeg(std::vector<std::string> codec, bool cover) {
    std::vector<std::string> c{"ffmpeg", "-v", "error", "-y", "-i", "@in"};
    if (cover)
        c.insert(c.end(), {"-i", "@png", "-map", "0:a", "-map", "1:v", "-c:v", "copy",
                           "-disposition:v", "attached_pic"});
    c.insert(c.end(), {"-metadata", "title=" + kTitle, "-metadata", "artist=" + kArtist,
                       "-metadata", "album=" + kAlbum, "-metadata", "album_artist=" + kAlbumArtist,
                       "-metadata", "track=3/9"});
    c.insert(c.end(), codec.begin(), codec.end());
    c.push_back("@out");
    return c;
}

const std::vector<TMade>& MadeFiles() {
    static const std::vector<TMade> rows = {
        {"ffmpeg MP3, ID3v2 only", "a.mp3",
         Ffmpeg({"-c:a", "libmp3lame", "-id3v2_version", "3", "-write_id3v1", "0"}, true), true},
        {"ffmpeg MP3, ID3v2.4 and ID3v1", "b.mp3",
         Ffmpeg({"-c:a", "libmp3lame", "-id3v2_version", "4", "-write_id3v1", "1"}, false), false},
        {"ffmpeg FLAC", "c.flac", Ffmpeg({"-c:a", "flac"}, true), true},
        {"ffmpeg Opus", "d.opus", Ffmpeg({"-c:a", "libopus"}, false), false},
        {"ffmpeg Ogg Vorbis", "e.ogg", Ffmpeg({"-c:a", "libvorbis"}, false), false},
        {"ffmpeg M4A (AAC)", "f.m4a", Ffmpeg({"-c:a", "aac"}, true), true},
        // ffmpeg stores a cover in ASF as a stream of its own, not a picture
        // attribute: none to find.
        {"ffmpeg WMA", "g.wma", Ffmpeg({"-c:a", "wmav2"}, true), false},
        {"lame, ID3v2 only",
         "h.mp3",
         {"lame", "--quiet", "--id3v2-only", "--tt", kTitle, "--ta", kArtist, "--tl", kAlbum,
          "--tv", "TPE2=" + kAlbumArtist, "--tn", "3/9", "--ti", "@png", "@in", "@out"},
         true},
        {"flac",
         "i.flac",
         {"flac", "--silent", "-f", "-T", "TITLE=" + kTitle, "-T", "ARTIST=" + kArtist, "-T",
          "ALBUM=" + kAlbum, "-T", "ALBUMARTIST=" + kAlbumArtist, "-T", "TRACKNUMBER=3",
          "--picture=@png", "-o", "@out", "@in"},
         true},
        {"opusenc",
         "j.opus",
         {"opusenc", "--quiet", "--title", kTitle, "--artist", kArtist, "--album", kAlbum,
          "--comment", "ALBUMARTIST=" + kAlbumArtist, "--comment", "TRACKNUMBER=3", "--picture",
          "@png", "@in", "@out"},
         true},
        {"oggenc",
         "k.ogg",
         {"oggenc", "--quiet", "-t", kTitle, "-a", kArtist, "-l", kAlbum, "-c",
          "ALBUMARTIST=" + kAlbumArtist, "-N", "3", "-o", "@out", "@in"},
         false},
    };
    return rows;
}

class FileTagsTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string missing = Missing({{"ffmpeg", "ffmpeg"}});
        if (!missing.empty())
            GTEST_SKIP() << missing;
        m_tone = m_dir.File("tone.wav");
        m_png = m_dir.File("cover.png");
        ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                           "sine=frequency=440:duration=2", "-ac", "2", "-ar", "44100", m_tone}),
                  0);
        ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=red:size=8x8",
                           "-frames:v", "1", m_png}),
                  0);
    }

    // Makes the row's file; empty when its tool is not installed.
    std::string Make(const TMade& row) {
        if (!OnPath(row.command.front()))
            return {};
        const std::string out = m_dir.File(row.file);
        std::vector<std::string> command = row.command;
        for (std::string& arg : command) {
            for (const auto& [mark, value] : {std::pair<std::string, std::string>{"@in", m_tone},
                                              {"@png", m_png},
                                              {"@out", out}}) {
                const std::size_t at = arg.find(mark);
                if (at != std::string::npos)
                    arg.replace(at, mark.size(), value);
            }
        }
        EXPECT_EQ(RunTool(command), 0) << row.name;
        return out;
    }

    TTempDir m_dir;
    std::string m_tone;
    std::string m_png;
};

TEST_F(FileTagsTest, EveryFormatGivesItsTagsLengthAndCover) {
    const Bytes png = ReadFile(m_png);
    for (const TMade& row : MadeFiles()) {
        SCOPED_TRACE(row.name);
        const std::string path = Make(row);
        if (path.empty())
            continue; // tool not installed
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        const TFileTags tags = ReadFileTags(path);
        EXPECT_EQ(tags.Title, kTitle);
        EXPECT_EQ(tags.Artist, kArtist);
        EXPECT_EQ(tags.Album, kAlbum);
        EXPECT_EQ(tags.AlbumArtist, kAlbumArtist);
        EXPECT_EQ(tags.Track, 3);
        // Encoder delay and padding stay well under a tenth of a second.
        EXPECT_NEAR(double(tags.LengthMs), 2000.0, 100.0);
        if (row.picture) {
            EXPECT_EQ(tags.PictureMime, "image/png");
            EXPECT_EQ(tags.Picture, png);
        } else {
            EXPECT_TRUE(tags.Picture.empty());
            EXPECT_TRUE(tags.PictureMime.empty());
        }
        // Only the tags asked for are read.
        const TFileTags bare = ReadFileTags(path, {.Length = false, .Picture = false});
        EXPECT_EQ(bare.Title, kTitle);
        EXPECT_EQ(bare.LengthMs, -1);
        EXPECT_TRUE(bare.Picture.empty());
        // The same from the bytes alone, the format found by content.
        EXPECT_EQ(ReadFileTagsFromBytes(ReadFile(path)).Title, kTitle);
        // Reading never writes.
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

// Pictures written by TagLib's own writer: a front cover wins over one of
// another kind stored before it, and a picture of another kind stands in
// when it is the only one, its type found from its bytes when the tag
// names none ("JPG", as old ID3v2 writes it, or nothing).
TEST_F(FileTagsTest, FrontCoverFirstElseAnyPicture) {
    const Bytes png = ReadFile(m_png);
    const TagLib::ByteVector pngBytes(reinterpret_cast<const char*>(png.data()),
                                      static_cast<unsigned>(png.size()));
    const TagLib::ByteVector jpeg("\xFF\xD8\xFF\xE0 not really a JPEG", 22);

    const std::string wma = Make(MadeFiles().at(6));
    ASSERT_FALSE(wma.empty());
    {
        TagLib::ASF::File file(wma.c_str());
        ASSERT_TRUE(file.isValid());
        TagLib::ASF::Picture other;
        other.setType(TagLib::ASF::Picture::Artist);
        other.setPicture(jpeg);
        TagLib::ASF::Picture front;
        front.setType(TagLib::ASF::Picture::FrontCover);
        front.setMimeType("image/png");
        front.setPicture(pngBytes);
        file.tag()->addAttribute("WM/Picture", TagLib::ASF::Attribute(other));
        file.tag()->addAttribute("WM/Picture", TagLib::ASF::Attribute(front));
        ASSERT_TRUE(file.save());
    }
    TFileTags tags = ReadFileTags(wma);
    EXPECT_EQ(tags.PictureMime, "image/png");
    EXPECT_EQ(tags.Picture, png);

    const std::string mp3 = Make(MadeFiles().at(1));
    ASSERT_FALSE(mp3.empty());
    {
        TagLib::MPEG::File file(mp3.c_str());
        ASSERT_TRUE(file.isValid());
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::BackCover);
        frame->setMimeType("JPG");
        frame->setPicture(jpeg);
        file.ID3v2Tag(true)->addFrame(frame);
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone));
    }
    tags = ReadFileTags(mp3);
    EXPECT_EQ(tags.PictureMime, "image/jpeg");
    EXPECT_EQ(tags.Picture, Bytes(jpeg.begin(), jpeg.end()));
}

// ID3v1 is Tmp3Tag's (its text rule differs); a file with only that tag
// gives nothing here, and a file with both gives the ID3v2 text.
TEST_F(FileTagsTest, Id3v1IsLeftToTheOwnReader) {
    const std::string both = Make(MadeFiles().at(1));
    ASSERT_FALSE(both.empty());
    Tmp3Tag v1;
    v1.SetTitle("Vecchio");
    v1.SetArtist("Cantante");
    v1.SetAlbum("Raccolta");
    v1.SaveToFile(both);
    EXPECT_EQ(ReadFileTags(both).Title, kTitle);

    const std::string only = m_dir.File("v1.mp3");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", m_tone, "-map_metadata", "-1", "-c:a",
                       "libmp3lame", "-id3v2_version", "0", only}),
              0);
    v1.SaveToFile(only);
    Tmp3Tag back;
    back.LoadFromFile(only);
    ASSERT_EQ(back.Title(), "Vecchio");
    const TFileTags tags = ReadFileTags(only);
    EXPECT_TRUE(tags.NoText());
    EXPECT_NEAR(double(tags.LengthMs), 2000.0, 100.0);
    EXPECT_TRUE(tags.Id3v1Title.empty());

    // Asked for, the ID3v1 title comes through the same open file, apart
    // from the other fields.
    TFileTagsRequest withV1;
    withV1.Id3v1Title = true;
    const TFileTags fromBoth = ReadFileTags(both, withV1);
    EXPECT_EQ(fromBoth.Title, kTitle);
    EXPECT_EQ(fromBoth.Id3v1Title, "Vecchio");
    const TFileTags fromOnly = ReadFileTags(only, withV1);
    EXPECT_TRUE(fromOnly.NoText());
    EXPECT_EQ(fromOnly.Id3v1Title, "Vecchio");
    EXPECT_EQ(fromOnly.Id3v1Artist, "Cantante");
    EXPECT_EQ(fromOnly.Id3v1Album, "Raccolta");
    EXPECT_NEAR(double(fromOnly.LengthMs), 2000.0, 100.0);
}

// Damaged, foreign, empty and missing files and what is not a file: no
// text, no picture, no crash, no wait.
TEST_F(FileTagsTest, DamagedOrForeignFilesGiveNothing) {
    const std::string flac = Make(MadeFiles().at(2));
    const std::string mp3 = Make(MadeFiles().at(0));
    ASSERT_FALSE(flac.empty());
    ASSERT_FALSE(mp3.empty());
    const Bytes flacBytes = ReadFile(flac);
    const Bytes mp3Bytes = ReadFile(mp3);
    Bytes garbage(4096);
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<std::uint8_t>(i * 7919 % 251);
    const struct {
        const char* name;
        const char* file;
        Bytes bytes;
    } rows[] = {
        {"FLAC cut inside its comment", "cut.flac",
         Bytes(flacBytes.begin(), flacBytes.begin() + 60)},
        {"ID3v2 cut inside its first frame's header", "cut.mp3",
         Bytes(mp3Bytes.begin(), mp3Bytes.begin() + 16)},
        {"garbage under a known extension", "noise.m4a", garbage},
        {"garbage under an unknown extension", "noise.xyz", garbage},
        {"empty file", "empty.ogg", {}},
        {"text file", "notes.wma", Bytes{'h', 'e', 'l', 'l', 'o'}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = m_dir.File(row.file);
        WriteFile(path, row.bytes);
        for (const TFileTags& tags : {ReadFileTags(path), ReadFileTagsFromBytes(row.bytes)}) {
            EXPECT_TRUE(tags.NoText());
            EXPECT_TRUE(tags.Picture.empty());
        }
    }
    EXPECT_TRUE(ReadFileTags(m_dir.File("missing.flac")).NoText());
    EXPECT_TRUE(ReadFileTags(m_dir.File("")).NoText()); // a folder
    // A named pipe without a writer: nothing, at once.
    const std::string pipe = m_dir.File("pipe.mp3");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_TRUE(ReadFileTags(pipe).NoText());
}

} // namespace
