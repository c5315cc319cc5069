#include "media/id3v1.h"

#include "media/cp1252.h"
#include "media/mediatext.h"

#include <algorithm>
#include <cstring>

namespace {

bool AllAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Many taggers write UTF-8 into the fields: text that is valid UTF-8 is
// taken as such, any other as Windows-1252. A full field may end in a
// sequence its writer cut at the field's length; that sequence is dropped
// only when the text before it holds UTF-8 beyond ASCII, since code-page
// text ending in an accented letter looks the same.
std::string ReadField(std::span<const std::uint8_t> block, std::size_t offset, std::size_t n) {
    const auto field = block.subspan(offset, n);
    const auto zero = std::find(field.begin(), field.end(), std::uint8_t{0});
    const std::string_view raw(reinterpret_cast<const char*>(field.data()),
                               static_cast<std::size_t>(zero - field.begin()));
    const std::string_view text = mediatext::TrimRightControls(raw);
    if (text.size() < n)
        return mediatext::Utf8OrCp1252(text);
    std::string decoded = mediatext::Utf8OrCp1252(text, true);
    if (decoded.size() < text.size() && AllAscii(decoded))
        return cp1252::ToUtf8(text);
    // What stood before the dropped sequence loses its trailing blanks too.
    return std::string(mediatext::TrimRightControls(decoded));
}

// Whether every character of the UTF-8 text has a byte in the code page.
bool InCodePage(std::string_view utf8) {
    const std::string bytes = cp1252::FromUtf8(utf8);
    return cp1252::ToUtf8(bytes) == utf8;
}

// Text the code page can hold is written in it, as every reader expects.
// Other text is written as UTF-8, cut to the field's bytes between two
// characters, which ReadField takes back as UTF-8; so is code-page text
// whose bytes would read as UTF-8 (and so as other text). Broken UTF-8 has
// '?' for what cannot be read.
std::string FieldBytes(const std::string& text, std::size_t n) {
    const std::string prefix = mediatext::Utf8Prefix(text, n);
    const std::string bytes = cp1252::FromUtf8(prefix);
    if (!mediatext::IsValidUtf8(text) ||
        (InCodePage(prefix) && (AllAscii(bytes) || !mediatext::IsValidUtf8(bytes))))
        return bytes;
    return mediatext::Utf8PrefixBytes(text, n);
}

void WriteField(std::span<std::uint8_t, kId3v1Size> block, std::size_t offset, std::size_t n,
                const std::string& text) {
    const std::string bytes = FieldBytes(text, n);
    const std::size_t len = std::min(n, bytes.size());
    std::memcpy(block.data() + offset, bytes.data(), len);
    std::memset(block.data() + offset + len, ' ', n - len);
}

} // namespace

bool ParseId3v1Block(std::span<const std::uint8_t> block, TId3v1Fields& fields) {
    if (block.size() < kId3v1Size || block[0] != 'T' || block[1] != 'A' || block[2] != 'G')
        return false;
    fields.Title = ReadField(block, 3, 30);
    fields.Artist = ReadField(block, 33, 30);
    fields.Album = ReadField(block, 63, 30);
    fields.Year = ReadField(block, 93, 4);
    fields.Comment = ReadField(block, 97, 30);
    if (block[125] != 0 || block[126] == 0) {
        fields.v1Tag = true;
        fields.Track = 0;
    } else {
        fields.v1Tag = false;
        fields.Track = block[126];
    }
    fields.GenreID = block[127];
    return true;
}

void FormatId3v1Block(const TId3v1Fields& fields, std::span<std::uint8_t, kId3v1Size> block) {
    block[0] = 'T';
    block[1] = 'A';
    block[2] = 'G';
    WriteField(block, 3, 30, fields.Title);
    WriteField(block, 33, 30, fields.Artist);
    WriteField(block, 63, 30, fields.Album);
    WriteField(block, 93, 4, fields.Year);
    // An ID3v1.1 tag keeps the comment's last two bytes for the track.
    WriteField(block, 97, fields.v1Tag ? 30 : 28, fields.Comment);
    if (!fields.v1Tag) {
        block[125] = 0;
        block[126] = static_cast<std::uint8_t>(fields.Track & 0xFF);
    }
    block[127] = static_cast<std::uint8_t>(fields.GenreID & 0xFF);
}

std::string GenreName(std::int32_t genreID) {
    if (genreID < 0 || static_cast<std::size_t>(genreID) >= kGenreNames.size())
        return {};
    return std::string(kGenreNames[static_cast<std::size_t>(genreID)]);
}

void TID3v1Tag::LoadFromStream(TMediaStream& stream, std::int64_t length) {
    if (length < static_cast<std::int64_t>(kId3v1Size)) {
        TagPresent = false;
        return;
    }
    std::array<std::uint8_t, kId3v1Size> block{};
    stream.Seek(stream.Position() + length - static_cast<std::int64_t>(kId3v1Size));
    stream.ReadBuffer(block);
    LoadFromBuffer(block);
}

void TID3v1Tag::LoadFromBuffer(std::span<const std::uint8_t> block) {
    TagPresent = false;
    TagModified = false;
    TId3v1Fields fields;
    if (!ParseId3v1Block(block, fields))
        return;
    TagPresent = true;
    Title = std::move(fields.Title);
    Artist = std::move(fields.Artist);
    Album = std::move(fields.Album);
    Year = std::move(fields.Year);
    Comment = std::move(fields.Comment);
    v1Tag = fields.v1Tag;
    Track = fields.Track;
    GenreID = fields.GenreID;
    Genre = GenreName(GenreID);
}
