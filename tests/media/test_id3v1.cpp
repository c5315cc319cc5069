// ID3v1 tags: reading blocks, the setters' rules, writing blocks and files.
#include "media/mediaerror.h"
#include "media/mp3tag.h"
#include "mediafixtures.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace fixtures;

namespace {

// Builds a 30-byte comment field and overwrites its last two bytes. In a block the comment starts
// at 97, so these are block bytes 125 and 126. A zero at 125 and a nonzero 126 make a v1.1 tag
// with that track; any other pair leaves v1.0 with track 0.
Bytes Comment(std::string_view text, std::uint8_t byte28 = 0, std::uint8_t byte29 = 0) {
    Bytes c = Field(text, 30);
    c[28] = byte28;
    c[29] = byte29;
    return c;
}

// ---- Reading a block --------------------------------------------------------

struct ParseCase {
    // PrintTo prints the name, and the instantiation's name generator returns it, so it must be a
    // unique, valid gtest name.
    const char* name;
    Bytes block;
    bool present;
    std::string title;
    std::string comment;
    // v1Tag is true for v1.0 (30-byte comment, no track) and false for v1.1. It and track are
    // compared only when present is true.
    bool v1Tag;
    int track;
    // genreID is the raw genre byte as read. genre is its table name, or empty where the table has
    // none.
    int genreID;
    std::string genre;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class Id3v1Parse : public testing::TestWithParam<ParseCase> {};

// Loads one block into both the tag component and the plain reader and checks that they decode the
// same fields. Loading alone must not mark the component modified.
TEST_P(Id3v1Parse, ComponentAndReaderAgree) {
    const ParseCase& c = GetParam();
    Tmp3Tag tag;
    tag.LoadFromBuffer(c.block);
    EXPECT_EQ(tag.TagPresent(), c.present);
    EXPECT_FALSE(tag.TagModified());
    EXPECT_EQ(tag.Title(), c.title);
    EXPECT_EQ(tag.Comment(), c.comment);
    EXPECT_EQ(tag.GenreID(), c.genreID);
    EXPECT_EQ(tag.Genre(), c.genre);
    // For a block that is no tag, only the cleared fields above are checked. v1Tag, Track and the
    // reader are left out.
    if (!c.present)
        return;
    EXPECT_EQ(tag.v1Tag(), c.v1Tag);
    EXPECT_EQ(tag.Track(), c.track);

    // The reader exposes the same values as public fields instead of methods.
    TID3v1Tag reader;
    reader.LoadFromBuffer(c.block);
    EXPECT_TRUE(reader.TagPresent);
    EXPECT_EQ(reader.Title, c.title);
    EXPECT_EQ(reader.Comment, c.comment);
    EXPECT_EQ(reader.v1Tag, c.v1Tag);
    EXPECT_EQ(reader.Track, c.track);
    EXPECT_EQ(reader.GenreID, c.genreID);
    EXPECT_EQ(reader.Genre, c.genre);
}

// Artist, album and year are fixed, so each case varies only the title, the 30 comment bytes and
// the genre byte.
Bytes Block(std::string_view title, const Bytes& comment, std::uint8_t genre) {
    return Id3v1(title, "Artist", "Album", "1999", comment, genre);
}

// Dropping the last byte leaves 127 bytes, one short of a tag, and that must read as no tag at
// all.
Bytes Shortened(Bytes block) {
    block.pop_back();
    return block;
}

// Copies raw bytes over the title field (bytes 3 to 32, after "TAG"). Cases can then hold blanks,
// control bytes or a zero that the text helpers would not produce. Callers pass a 30-byte field.
Bytes WithTitle(Bytes block, const Bytes& title30) {
    std::copy(title30.begin(), title30.end(), block.begin() + 3);
    return block;
}

// In utf8_cut_at_the_field_end the field is ó (two bytes), 27 'a' and a lone 0xC3, 30 bytes in
// all; the cut lead byte is dropped. In the next case the space and 0x07 it leaves at the end go
// too. windows_1252_full_field also ends in a lead-like byte but has no whole UTF-8 sequence
// before it, and its 0xE9 reads as é. In windows_1252_that_is_no_utf8, 0xE9 followed by a space is
// no UTF-8, so even the valid pair 0xC3 0xB3 is read in the code page, as Ã³.
INSTANTIATE_TEST_SUITE_P(
    Blocks, Id3v1Parse,
    testing::Values(
        ParseCase{"v11_track", Block("Song", Comment("Nice", 0, 7), 17), true, "Song", "Nice",
                  false, 7, 17, "Rock"},
        ParseCase{"v10_when_125_and_126_zero", Block("Song", Comment("Nice", 0, 0), 0), true,
                  "Song", "Nice", true, 0, 0, "Blues"},
        ParseCase{"v10_when_125_set", Block("Song", Field("123456789012345678901234567890", 30), 0),
                  true, "Song", "123456789012345678901234567890", true, 0, 0, "Blues"},
        ParseCase{"v10_byte125_set_ignores_126", Block("Song", Comment("Nice", 'x', 9), 0), true,
                  "Song", "Nice", true, 0, 0, "Blues"},
        ParseCase{"trailing_blanks_and_controls_go_leading_stay",
                  WithTitle(Block("", Comment(""), 1), Field("  Intro \t\x01", 30, ' ')), true,
                  "  Intro", "", true, 0, 1, "Classic Rock"},
        ParseCase{"field_ends_at_first_zero",
                  WithTitle(Block("", Comment(""), 1), Field(std::string_view("AB\0CD", 5), 30)),
                  true, "AB", "", true, 0, 1, "Classic Rock"},
        ParseCase{"windows_1252_text", Block("\x80 caf\xE9", Comment(""), 1), true,
                  "\u20AC caf\u00E9", "", true, 0, 1, "Classic Rock"},
        // Taggers that write UTF-8 (ffmpeg among them): valid UTF-8 is
        // taken as such, and a sequence cut by the field's length goes.
        ParseCase{"utf8_text", Block("Canci\xC3\xB3n \xE2\x82\xAC", Comment(""), 1), true,
                  "Canci\u00F3n \u20AC", "", true, 0, 1, "Classic Rock"},
        ParseCase{"utf8_cut_at_the_field_end",
                  WithTitle(Block("", Comment(""), 1),
                            Field("\xC3\xB3" + std::string(27, 'a') + "\xC3", 30)),
                  true, "\u00F3" + std::string(27, 'a'), "", true, 0, 1, "Classic Rock"},
        ParseCase{"utf8_cut_after_blanks_loses_them",
                  WithTitle(Block("", Comment(""), 1),
                            Field("\xC3\xB3" + std::string(25, 'a') + " \x07\xC3", 30)),
                  true, "\u00F3" + std::string(25, 'a'), "", true, 0, 1, "Classic Rock"},
        ParseCase{"windows_1252_full_field_ending_in_an_accent",
                  WithTitle(Block("", Comment(""), 1), Field(std::string(29, 'a') + "\xE9", 30)),
                  true, std::string(29, 'a') + "\u00E9", "", true, 0, 1, "Classic Rock"},
        ParseCase{"windows_1252_that_is_no_utf8", Block("caf\xE9 \xC3\xB3", Comment(""), 1), true,
                  "caf\u00E9 \u00C3\u00B3", "", true, 0, 1, "Classic Rock"},
        ParseCase{"last_genre", Block("T", Comment(""), 147), true, "T", "", true, 0, 147,
                  "Synthpop"},
        ParseCase{"genre_148_has_no_name", Block("T", Comment(""), 148), true, "T", "", true, 0,
                  148, ""},
        ParseCase{"genre_255_is_none", Block("T", Comment(""), 255), true, "T", "", true, 0, 255,
                  ""},
        ParseCase{"no_tag_leaves_cleared_state", Bytes(128, 'x'), false, "", "", false, 0, 94, ""},
        ParseCase{"short_block_is_no_tag", Shortened(Block("T", Comment(""), 0)), false, "", "",
                  false, 0, 94, ""}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// A fresh tag has GenreID 0 ("Blues"), while a failed load leaves 94 with an empty name, so the
// cleared state is not the constructed one. The component's genre table has 149 entries, one more
// than the reader's 148, and the extra entry at 148 is empty.
TEST(Id3v1, InitialStateAndTables) {
    Tmp3Tag tag;
    EXPECT_EQ(tag.GenreID(), 0);
    EXPECT_EQ(tag.Genre(), "Blues");
    EXPECT_FALSE(tag.TagPresent());
    EXPECT_FALSE(tag.TagModified());
    EXPECT_FALSE(tag.v1Tag());
    EXPECT_EQ(tag.Track(), 0);
    ASSERT_EQ(Tmp3Tag::Genres().size(), 149u);
    EXPECT_EQ(Tmp3Tag::Genres()[17], "Rock");
    EXPECT_EQ(Tmp3Tag::Genres()[143], "Salsa");
    EXPECT_EQ(Tmp3Tag::Genres()[148], "");
    EXPECT_EQ(TID3v1Tag::Genres().size(), 148u);
    EXPECT_FALSE(Tmp3Tag::About().empty());
}

// Reading and writing back a tag written with space padding gives the same bytes.
TEST(Id3v1, ReadThenWriteKeepsTheBytes) {
    // A v1.1 comment: 28 space-padded bytes, a zero, then track 7, which makes the 30 bytes of the
    // field.
    Bytes v11 = Field("Nice one", 28, ' ');
    Put(v11, Bytes{0, 7});
    // Both comment forms go through the same round trip: v1.1 with a track, and v1.0 with all 30
    // bytes used.
    for (const Bytes& comment : {v11, Field("Thirty characters of comment!!", 30)}) {
        Bytes block;
        Put(block, "TAG");
        Put(block, Field("Intro", 30, ' '));
        // The artist starts with a code-page byte. Getting the same single byte back shows the
        // writer re-encodes text it read from the code page, instead of writing UTF-8.
        Put(block, Field("\xC9"
                         "dith",
                         30, ' '));
        Put(block, Field("Album", 30, ' '));
        Put(block, Field("2001", 4, ' '));
        Put(block, comment);
        // The genre byte ends the block: 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes.
        block.push_back(13);

        Tmp3Tag tag;
        tag.LoadFromBuffer(block);
        // The output starts zeroed, so matching the input shows the writer itself pads every field
        // with blanks.
        Bytes out(128, 0);
        tag.SaveToBuffer(out);
        EXPECT_EQ(out, block);
    }
}

// ---- Setters and the written block -----------------------------------------

struct SetCase {
    const char* name;
    // Runs on a fresh tag before the save. It may also hold expectations about the state before
    // saving.
    std::function<void(Tmp3Tag&)> change;
    // Receives the tag after the save and the 128 bytes written.
    std::function<void(const Tmp3Tag&, const Bytes&)> check;
};

void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.name;
}

class Id3v1Setters : public testing::TestWithParam<SetCase> {};

// Each case changes a fresh tag and saves into a buffer prefilled with 0xEE, so any byte the
// writer skipped would show. It then checks that saving clears the modified flag and writes the
// "TAG" marker.
TEST_P(Id3v1Setters, ValuesAndBlock) {
    Tmp3Tag tag;
    GetParam().change(tag);
    Bytes block(128, 0xEE);
    tag.SaveToBuffer(block);
    EXPECT_FALSE(tag.TagModified());
    ASSERT_EQ(std::string(block.begin(), block.begin() + 3), "TAG");
    GetParam().check(tag, block);
}

// Returns n bytes from offset as a string. Within the block the fields start at 3 (title), 33
// (artist), 63 (album), 93 (year), 97 (comment) and 127 (genre).
std::string At(const Bytes& b, std::size_t offset, std::size_t n) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(offset),
                       b.begin() + static_cast<std::ptrdiff_t>(offset + n));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, Id3v1Setters,
    testing::Values(SetCase{"title_padded_with_spaces", [](Tmp3Tag& t) { t.SetTitle("Intro"); },
                            [](const Tmp3Tag& t, const Bytes& b) {
                                EXPECT_EQ(t.Title(), "Intro");
                                // Fields are padded with blanks, not zeros: five letters, then 25
                                // spaces.
                                EXPECT_EQ(At(b, 3, 30), "Intro" + std::string(25, ' '));
                                // An artist that was never set is written as 30 blanks.
                                EXPECT_EQ(At(b, 33, 30), std::string(30, ' '));
                            }},
                    SetCase{"genre_by_name_ignores_case",
                            [](Tmp3Tag& t) {
                                t.SetGenre("rock");
                                // A changed genre marks the tag modified, and the save in the test
                                // body must clear the flag again.
                                EXPECT_TRUE(t.TagModified());
                            },
                            [](const Tmp3Tag& t, const Bytes& b) {
                                EXPECT_EQ(t.GenreID(), 17);
                                // The lookup matched entry 17 without regard to case, but the name
                                // keeps the spelling it was given.
                                EXPECT_EQ(t.Genre(), "rock");
                                EXPECT_EQ(b[127], 17);
                            }},
                    SetCase{"unknown_genre_is_written_as_none",
                            [](Tmp3Tag& t) { t.SetGenre("Polka Punk"); },
                            [](const Tmp3Tag& t, const Bytes& b) {
                                // A name that is not in the table gives GenreID -1, and -1 goes
                                // out as the byte 255.
                                EXPECT_EQ(t.GenreID(), -1);
                                EXPECT_EQ(t.Genre(), "Polka Punk");
                                EXPECT_EQ(b[127], 255);
                            }},
                    // No genre is 255: byte 148 names a genre to other readers.
                    SetCase{"empty_genre_is_written_as_none", [](Tmp3Tag& t) { t.SetGenre(""); },
                            [](const Tmp3Tag& t, const Bytes& b) {
                                EXPECT_EQ(t.GenreID(), -1);
                                EXPECT_EQ(t.Genre(), "");
                                EXPECT_EQ(b[127], 255);
                            }},
                    SetCase{"empty_entry_by_number_is_written_as_none",
                            [](Tmp3Tag& t) { t.SetGenreID(148); },
                            [](const Tmp3Tag& t, const Bytes& b) {
                                // Entry 148 exists only as an empty name, so choosing it by number
                                // is treated like an empty genre: -1, written as 255.
                                EXPECT_EQ(t.GenreID(), -1);
                                EXPECT_EQ(t.Genre(), "");
                                EXPECT_EQ(b[127], 255);
                            }},
                    SetCase{"genre_by_number_names_it", [](Tmp3Tag& t) { t.SetGenreID(147); },
                            [](const Tmp3Tag& t, const Bytes& b) {
                                EXPECT_EQ(t.Genre(), "Synthpop");
                                EXPECT_EQ(b[127], 147);
                            }},
                    SetCase{"track_selects_v11",
                            [](Tmp3Tag& t) {
                                t.SetComment("123456789012345678901234567890");
                                t.SetTrack(5);
                            },
                            [](const Tmp3Tag& t, const Bytes& b) {
                                // A nonzero track makes the tag v1.1 (v1Tag false). Only 28
                                // comment bytes fit before the zero at 125 and the track at 126,
                                // even though the comment was set first.
                                EXPECT_FALSE(t.v1Tag());
                                EXPECT_EQ(At(b, 97, 28), "1234567890123456789012345678");
                                EXPECT_EQ(b[125], 0);
                                EXPECT_EQ(b[126], 5);
                            }},
                    SetCase{"track_zero_selects_v10",
                            [](Tmp3Tag& t) {
                                // Going back to track 0 makes the tag v1.0 again, so a
                                // 30-character comment set afterwards is written whole.
                                t.SetTrack(5);
                                t.SetTrack(0);
                                t.SetComment("123456789012345678901234567890");
                            },
                            [](const Tmp3Tag& t, const Bytes& b) {
                                EXPECT_TRUE(t.v1Tag());
                                EXPECT_EQ(At(b, 97, 30), "123456789012345678901234567890");
                            }},
                    SetCase{"v11_comment_cut_to_28",
                            [](Tmp3Tag& t) {
                                t.SetTrack(1);
                                t.SetComment("123456789012345678901234567890");
                            },
                            [](const Tmp3Tag& t, const Bytes&) {
                                // With the track set first, the stored comment itself is cut to 28
                                // characters, not just the bytes written.
                                EXPECT_EQ(t.Comment(), "1234567890123456789012345678");
                            }},
                    SetCase{"lengths_count_characters",
                            [](Tmp3Tag& t) {
                                t.SetTitle("\u00E8" + std::string(35, 'a'));
                                t.SetYear("20245");
                                t.SetArtist("Caff\u00E8 \u20AC");
                            },
                            [](const Tmp3Tag& t, const Bytes& b) {
                                // Limits count characters, not bytes: è and 29 'a' make 30 though
                                // è takes two bytes in UTF-8. On output è becomes one code-page
                                // byte. The five-character year keeps its first four.
                                EXPECT_EQ(t.Title(), "\u00E8" + std::string(29, 'a'));
                                EXPECT_EQ(At(b, 3, 30), "\xE8" + std::string(29, 'a'));
                                EXPECT_EQ(t.Year(), "2024");
                                EXPECT_EQ(At(b, 93, 4), "2024");
                                // The seven characters of the artist take seven bytes in the code
                                // page, one each for è and €.
                                EXPECT_EQ(At(b, 33, 7), "Caff\xE8 \x80");
                            }},
                    SetCase{"same_values_do_not_mark_modified",
                            [](Tmp3Tag& t) {
                                // Each setter gets the value the fresh tag already holds, so none
                                // of them marks it modified. GenreID 0 is then written as byte 0.
                                t.SetTitle("");
                                t.SetGenre("Blues");
                                t.SetGenreID(0);
                                t.SetTrack(0);
                                t.Setv1Tag(false);
                                EXPECT_FALSE(t.TagModified());
                            },
                            [](const Tmp3Tag&, const Bytes& b) { EXPECT_EQ(b[127], 0); }}),
    [](const testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

// Text the code page holds is written in it; other text as UTF-8, cut
// between characters, which reads back as it was written.
TEST(Id3v1, TextBeyondTheCodePageIsWrittenAsUtf8) {
    // Joins the given number of copies of text.
    const auto Repeat = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += text;
        return out;
    };
    const std::string ri = "\u65E5"; // three bytes of UTF-8
    const struct {
        const char* name;
        std::string text;
        std::string field; // the album's bytes, blanks after them
        std::string read;  // the album read back
    } cases[] = {
        {"code page", "Caff\u00E8 \u20AC", "Caff\xE8 \x80", "Caff\u00E8 \u20AC"},
        {"outside the code page", "\u65E5\u672C", "\u65E5\u672C", "\u65E5\u672C"},
        {"mixed", "Caf\u00E8 \u65E5", "Caf\u00E8 \u65E5", "Caf\u00E8 \u65E5"},
        // "a" and ten three-byte characters: 31 bytes, the last one goes.
        {"cut between characters", "a" + Repeat(ri, 10), "a" + Repeat(ri, 9), "a" + Repeat(ri, 9)},
        // Code-page bytes that would read as UTF-8, and so as other text.
        {"code page that reads as UTF-8", "\u00C3\u00A9", "\u00C3\u00A9", "\u00C3\u00A9"},
    };
    // For each case the album is set on a fresh tag and saved. Its 30 bytes are compared with the
    // expected bytes padded with blanks, then read back through a second tag. In the mixed case è
    // goes out as two UTF-8 bytes, not as its code-page byte, because the field is written in one
    // encoding throughout.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tmp3Tag tag;
        tag.SetAlbum(c.text);
        Bytes block(128, 0xEE);
        tag.SaveToBuffer(block);
        std::string field = c.field;
        field.resize(30, ' ');
        EXPECT_EQ(At(block, 63, 30), field);
        Tmp3Tag read;
        read.LoadFromBuffer(block);
        EXPECT_EQ(read.Album(), c.read);
    }
    // Beside a track number the comment has 28 bytes: no character is cut
    // by the track's two.
    Tmp3Tag tag;
    // With track 7 the comment has 28 bytes. Twelve three-byte characters need 36; nine take 27,
    // and the 28th byte is a blank, so no character is split.
    tag.SetTrack(7);
    tag.SetComment(Repeat(ri, 12));
    Bytes block(128, 0xEE);
    tag.SaveToBuffer(block);
    Tmp3Tag read;
    read.LoadFromBuffer(block);
    EXPECT_EQ(read.Comment(), Repeat(ri, 9));
    EXPECT_EQ(read.Track(), 7);
}

TEST(Id3v1, SmallBufferIsRefused) {
    Tmp3Tag tag;
    // 127 bytes is one short of a tag, so the save must raise EMediaError instead of writing part
    // of a block.
    Bytes block(127, 0);
    try {
        tag.SaveToBuffer(block);
        FAIL() << "no error";
    } catch (const EMediaError& e) {
        EXPECT_STREQ(e.what(), "TID3v1Tag.Save: Buffer too small");
    }
}

// ---- Files -------------------------------------------------------------------

Bytes Audio(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

struct FileCase {
    const char* name;
    Bytes content;
    std::size_t kept; // bytes before the tag that must stay as they are
    std::size_t size; // size after saving
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class Id3v1SaveFile : public testing::TestWithParam<FileCase> {};

// Writes the content to a temporary file and saves a tag with a title, track and genre. It then
// checks the new size, that the first kept bytes are unchanged, and that a fresh load reads the
// values back.
TEST_P(Id3v1SaveFile, OnlyTheTagChanges) {
    const FileCase& c = GetParam();
    TTempDir dir;
    const std::string path = dir.File("track.mp3");
    WriteFile(path, c.content);

    Tmp3Tag tag;
    tag.SetTitle("New title");
    tag.SetTrack(9);
    tag.SetGenre("Jazz");
    tag.SaveToFile(path);

    const Bytes after = ReadFile(path);
    ASSERT_EQ(after.size(), c.size);
    EXPECT_TRUE(std::equal(c.content.begin(),
                           c.content.begin() + static_cast<std::ptrdiff_t>(c.kept), after.begin()));
    Tmp3Tag read;
    read.LoadFromFile(path);
    EXPECT_TRUE(read.TagPresent());
    EXPECT_EQ(read.Title(), "New title");
    EXPECT_EQ(read.Track(), 9);
    EXPECT_EQ(read.Genre(), "Jazz");
}

Bytes AudioWithTag() {
    Bytes b = Audio(5000);
    // 5000 audio bytes followed by a 128-byte tag (genre 3), which the save must overwrite in
    // place.
    Put(b, Id3v1("Old", "Old", "Old", "1970", Comment("Old"), 3));
    return b;
}

// 5000 bytes without a tag grow to 5128. With a tag they stay at 5128, since the old tag is
// replaced. 100 bytes, shorter than a tag, grow to 228, and an empty file becomes just the
// 128-byte tag.
INSTANTIATE_TEST_SUITE_P(
    Files, Id3v1SaveFile,
    testing::Values(FileCase{"appends_to_file_without_tag", Audio(5000), 5000, 5128},
                    FileCase{"replaces_existing_tag", AudioWithTag(), 5000, 5128},
                    FileCase{"appends_to_file_shorter_than_a_tag", Audio(100), 100, 228},
                    FileCase{"appends_to_empty_file", Bytes{}, 0, 128}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(Id3v1, FilesThatCannotBeWrittenRaiseAndStayAsTheyWere) {
    TTempDir dir;
    Tmp3Tag tag;
    tag.SetTitle("x");

    const std::string missing = dir.File("missing.mp3");
    EXPECT_THROW(tag.SaveToFile(missing), EMediaError);
    // Saving does not create a missing file; it raises, and the file still does not exist
    // afterwards.
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A name with nothing after the directory must raise as well.
    EXPECT_THROW(tag.SaveToFile(dir.File("")), EMediaError);

    const std::string fifo = dir.File("pipe.mp3");
    // A FIFO is no regular file, and saving to it must raise.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(tag.SaveToFile(fifo), EMediaError);

    // Root can write a 0444 file, so the permission case runs only for other users.
    if (::geteuid() != 0) {
        const std::string locked = dir.File("locked.mp3");
        WriteFile(locked, Audio(300));
        ::chmod(locked.c_str(), 0444);
        EXPECT_THROW(tag.SaveToFile(locked), EMediaError);
        // After the failed save the read-only file still holds exactly its original 300 bytes.
        EXPECT_EQ(ReadFile(locked), Audio(300));
    }
    // None of the failed saves cleared the modified flag, so the tag still counts as unsaved.
    EXPECT_TRUE(tag.TagModified());
}

TEST(Id3v1, ReadingAFileThatIsNotThereRaises) {
    TTempDir dir;
    Tmp3Tag tag;
    EXPECT_THROW(tag.LoadFromFile(dir.File("missing.mp3")), EMediaError);
}

TEST(Id3v1, StreamRegionShorterThanATagHasNone) {
    Bytes bytes = AudioWithTag();
    TMemoryStream stream(bytes);
    Tmp3Tag tag;
    // The first load covers the whole stream and finds the tag at its end.
    tag.LoadFromStream(stream, stream.Size());
    EXPECT_TRUE(tag.TagPresent());
    EXPECT_EQ(tag.Title(), "Old");
    stream.Seek(0);
    // The second load covers only 127 bytes from the front, one short of a tag. The tag is
    // reported absent, and the fields fall back to the cleared state with GenreID 94.
    tag.LoadFromStream(stream, 127);
    EXPECT_FALSE(tag.TagPresent());
    EXPECT_EQ(tag.Title(), "");
    EXPECT_EQ(tag.GenreID(), 94);
}

// A tag appended to a file beyond 4 GB lands at the right place (sparse file).
TEST(Id3v1, FilesBeyondFourGigabytes) {
    TTempDir dir;
    const std::string path = dir.File("huge.mp3");
    // 2^32 + 1000 bytes, so the tag's offset does not fit in 32 bits.
    const std::int64_t size = (std::int64_t{1} << 32) + 1000;
    {
        WriteFile(path, {});
        // The file is extended to the full size without any audio bytes being written.
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
    }
    Tmp3Tag tag;
    tag.SetTitle("Far away");
    // The first save appends the tag after the zeros.
    tag.SaveToFile(path);
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(path)), size + 128);
    tag.SetTitle("Replaced");
    // The second save finds the tag just written at the end and replaces it, so the size stays at
    // size + 128.
    tag.SaveToFile(path);
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(path)), size + 128);
    Tmp3Tag read;
    read.LoadFromFile(path);
    EXPECT_EQ(read.Title(), "Replaced");
}

} // namespace
