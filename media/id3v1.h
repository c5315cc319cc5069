/*
 * Declares the ID3v1 block size, the genre name table, a plain struct of decoded block values with
 * the functions that parse and format a block, and TID3v1Tag, which keeps the values of the last
 * tag it read. LoadFromStream reads the last 128 bytes of a byte range into a local array and
 * passes them to LoadFromBuffer. LoadFromBuffer runs ParseId3v1Block into a TId3v1Fields, moves
 * its values into the members and looks the genre name up with GenreName. FormatId3v1Block goes
 * the other way, from TId3v1Fields into a caller's fixed-size block. The only shared state is
 * kGenreNames, which both GenreName and Genres() read.
 */
#pragma once
// The 128-byte ID3v1 tag block at the end of MP3 files (and its v1.1 form with
// a track number), the genre table, and TID3v1Tag, the read-only reader used
// by the MPEG stream scan.
//
// Block layout: "TAG", title 30, artist 30, album 30, year 4, comment 30,
// genre 1. In v1.1 the comment is 28 bytes, byte 125 is 0 and byte 126 is the
// track. Text is UTF-8 in memory; in the block it is written as Windows-1252
// and read as UTF-8 when it is valid UTF-8 (as many taggers write it), else
// as Windows-1252.
#include "media/mediastream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Byte count of one block. ParseId3v1Block refuses shorter spans, FormatId3v1Block takes a span of
// exactly this extent, and LoadFromStream reports no tag when the length is below it. The offsets
// fill it exactly: 3 bytes of "TAG", then 30, 30, 30, 4 and 30 bytes of text end at byte 126, and
// byte 127 is the genre.
inline constexpr std::size_t kId3v1Size = 128;

// The genre names by genre number. Spellings are kept as tagging programs
// wrote them, since the numbers and names travel together in stored files.
inline constexpr std::array<std::string_view, 148> kGenreNames = {"Blues",
                                                                  "Classic Rock",
                                                                  "Country",
                                                                  "Dance",
                                                                  "Disco",
                                                                  "Funk",
                                                                  "Grunge",
                                                                  "Hip-Hop",
                                                                  "Jazz",
                                                                  "Metal",
                                                                  "New Age",
                                                                  "Oldies",
                                                                  "Other",
                                                                  "Pop",
                                                                  "R&B",
                                                                  "Rap",
                                                                  "Reggae",
                                                                  "Rock",
                                                                  "Techno",
                                                                  "Industrial",
                                                                  "Alternative",
                                                                  "Ska",
                                                                  "Death Metal",
                                                                  "Pranks",
                                                                  "Soundtrack",
                                                                  "Euro-Techno",
                                                                  "Ambient",
                                                                  "Trip-Hop",
                                                                  "Vocal",
                                                                  "Jazz+Funk",
                                                                  "Fusion",
                                                                  "Trance",
                                                                  "Classical",
                                                                  "Instrumental",
                                                                  "Acid",
                                                                  "House",
                                                                  "Game",
                                                                  "Sound Clip",
                                                                  "Gospel",
                                                                  "Noise",
                                                                  "AlternRock",
                                                                  "Bass",
                                                                  "Soul",
                                                                  "Punk",
                                                                  "Space",
                                                                  "Meditative",
                                                                  "Instrumental Pop",
                                                                  "Instrumental Rock",
                                                                  "Ethnic",
                                                                  "Gothic",
                                                                  "Darkwave",
                                                                  "Techno-Industrial",
                                                                  "Electronic",
                                                                  "Pop-Folk",
                                                                  "Eurodance",
                                                                  "Dream",
                                                                  "Southern Rock",
                                                                  "Comedy",
                                                                  "Cult",
                                                                  "Gangsta",
                                                                  "Top 40",
                                                                  "Christian Rap",
                                                                  "Pop/Funk",
                                                                  "Jungle",
                                                                  "Native American",
                                                                  "Cabaret",
                                                                  "New Wave",
                                                                  "Psychedelic",
                                                                  "Rave",
                                                                  "Showtunes",
                                                                  "Trailer",
                                                                  "Lo-Fi",
                                                                  "Tribal",
                                                                  "Acid Punk",
                                                                  "Acid Jazz",
                                                                  "Polka",
                                                                  "Retro",
                                                                  "Musical",
                                                                  "Rock & Roll",
                                                                  "Hard Rock",
                                                                  "Folk",
                                                                  "Folk/Rock",
                                                                  "National Folk",
                                                                  "Swing",
                                                                  "Fast Fusion",
                                                                  "Bebob",
                                                                  "Latin",
                                                                  "Revival",
                                                                  "Celtic",
                                                                  "Bluegrass",
                                                                  "Avantgarde",
                                                                  "Gothic Rock",
                                                                  "Progressive Rock",
                                                                  "Psychedelic Rock",
                                                                  "Symphonic Rock",
                                                                  "Slow Rock",
                                                                  "Big Band",
                                                                  "Chorus",
                                                                  "Easy Listening",
                                                                  "Acoustic",
                                                                  "Humour",
                                                                  "Speech",
                                                                  "Chanson",
                                                                  "Opera",
                                                                  "Chamber Music",
                                                                  "Sonata",
                                                                  "Symphony",
                                                                  "Booty Bass",
                                                                  "Primus",
                                                                  "Porn Groove",
                                                                  "Satire",
                                                                  "Slow Jam",
                                                                  "Club",
                                                                  "Tango",
                                                                  "Samba",
                                                                  "Folklore",
                                                                  "Ballad",
                                                                  "Power Ballad",
                                                                  "Rhythmic Soul",
                                                                  "Freestyle",
                                                                  "Duet",
                                                                  "Punk Rock",
                                                                  "Drum Solo",
                                                                  "Acapella",
                                                                  "Euro-House",
                                                                  "Dance Hall",
                                                                  "Goa",
                                                                  "Drum & Bass",
                                                                  "Club-House",
                                                                  "Hardcore",
                                                                  "Terror",
                                                                  "Indie",
                                                                  "BritPop",
                                                                  "Negerpunk",
                                                                  "Polsk Punk",
                                                                  "Beat",
                                                                  "Christian Gangs",
                                                                  "Heavy Metal",
                                                                  "Black Metal",
                                                                  "Crossover",
                                                                  "Contemporary Ch?",
                                                                  "Cristian Rock",
                                                                  "Merengue",
                                                                  "Salsa",
                                                                  "Thrash Metal",
                                                                  "Anime",
                                                                  "JPop",
                                                                  "Synthpop"};

// The values of one tag block.
struct TId3v1Fields {
    // Decoded by ReadField from bytes 3 to 32. The bytes are cut at the first zero and stripped of
    // trailing bytes of 32 or lower, then kept as they are when valid UTF-8 and converted from
    // Windows-1252 otherwise. When all 30 bytes are used, a final broken sequence is dropped only
    // if what remains holds non-ASCII UTF-8. For example, 29 ASCII bytes followed by one byte of
    // 0xC0 or above are all read as Windows-1252, since the remainder would be plain ASCII.
    std::string Title;
    // Bytes 33 to 62, read and written by the same rules as Title.
    std::string Artist;
    // Bytes 63 to 92, read and written by the same rules as Title.
    std::string Album;
    // Bytes 93 to 96, kept as text and not parsed as a number. FormatId3v1Block writes at most 4
    // bytes of it and pads shorter text with spaces.
    std::string Year;
    // Read from bytes 97 to 126 in both layouts. In a v1.1 block byte 125 is zero, so the zero cut
    // already ends the comment within 28 bytes. FormatId3v1Block writes 30 bytes when v1Tag is
    // true and 28 otherwise, so a longer comment is cut on write; UTF-8 output is cut between two
    // characters.
    std::string Comment;
    // ParseId3v1Block sets this true when byte 125 is nonzero or byte 126 is zero, and the block
    // then has no track. False means the v1.1 layout, with the track in byte 126. A v1.1 block
    // whose track byte is zero therefore reads back as true with Track 0. When it is true,
    // FormatId3v1Block leaves bytes 125 and 126 to the comment.
    bool v1Tag = false;
    // 1 to 255 after parsing a v1.1 block, 0 otherwise. Only the low 8 bits are written, so 257 is
    // stored as 1. A Track of 0 written with v1Tag false reads back as v1Tag true.
    std::int32_t Track = 0;
    // The raw byte 127 after parsing, so 0 to 255, of which 148 to 255 have no name in
    // kGenreNames. Only the low 8 bits are written, so -1 goes out as 255.
    std::int32_t GenreID = 0;
};

// Reads a block of at least 128 bytes; false (and nothing changed) when it
// does not begin with "TAG". Fields are cut at their first zero byte and lose
// trailing characters of code 32 or lower.
bool ParseId3v1Block(std::span<const std::uint8_t> block, TId3v1Fields& fields);
// Fills a 128-byte block; unused field bytes are spaces. The comment takes 30
// bytes in v1.0; in v1.1 bytes 125 and 126 hold 0 and the track.
void FormatId3v1Block(const TId3v1Fields& fields, std::span<std::uint8_t, kId3v1Size> block);

// The name of a genre number of the 148-entry table; empty for others.
std::string GenreName(std::int32_t genreID);

// Holds the values of the last tag block it found, as public members filled only by the two Load
// methods. None of its methods writes to a stream.
class TID3v1Tag {
public:
    // Cleared at the start of every LoadFromBuffer, and by LoadFromStream when the length is under
    // 128. It is set only after a block that starts with "TAG". When it ends false, the text and
    // number members still hold what an earlier successful load left.
    bool TagPresent = false;
    // Cleared by LoadFromBuffer whether or not it finds a tag. A LoadFromStream call that returns
    // early on a short length leaves it unchanged.
    bool TagModified = false;
    // Copied from TId3v1Fields::v1Tag with the same meaning: true when the block carried no track
    // number.
    bool v1Tag = false;
    std::string Title;
    std::string Artist;
    std::string Album;
    // Copied from the parse: 0 unless the block had the v1.1 layout with a nonzero track byte.
    std::int32_t Track = 0;
    std::string Comment;
    std::string Year;
    // -1 until a tag is loaded, which GenreName turns into an empty name. After a load it is the
    // raw genre byte, 0 to 255.
    std::int32_t GenreID = -1;
    // Set from GenreID by GenreName, and only during LoadFromBuffer. It is therefore empty for
    // numbers 148 to 255 and does not follow a later change to GenreID.
    std::string Genre;

    // The genre table shared by every reader: the 148 names, each at the
    // position that is its number.
    static std::span<const std::string_view> Genres() { return kGenreNames; }

    // Reads the 128 bytes that end at (position + length); no tag when the
    // length is under 128. A read past the end raises EMediaReadError.
    // Fields of an earlier read stay when the new block holds no tag.
    void LoadFromStream(TMediaStream& stream, std::int64_t length);
    // Takes the tag from the first 128 bytes of block and ignores any bytes after them. A shorter
    // span, or one not starting with "TAG", leaves TagPresent false and every value member as it
    // was. Both flags are cleared before the parse, and Genre is looked up only after GenreID is
    // set.
    void LoadFromBuffer(std::span<const std::uint8_t> block);
};
