/*
 * Reads and writes the tag side file as plain bytes with POSIX calls. FormatTagSideFile and
 * ParseTagSideFile convert between TTagSideValues and text, both driven by the one key table
 * kKeys. WriteTagSideFile and ReadTagSideFile move that text to and from disk, writing through a
 * temporary file in the same folder that is renamed over the target. Parsing turns every value
 * into UTF-8 of bounded length, falling back to the Western code page when the bytes are not valid
 * UTF-8.
 */
#include "encoders/tagsidefile.h"

#include "encoders/tempnames.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes of one value that are kept.
constexpr std::size_t kMaxValueBytes = 4096;
// Bytes of a file that are read.
constexpr std::size_t kMaxFileBytes = 1 << 20;

// Links a key's text to the member it fills, so the format and parse loops share one table.
struct TKey {
    const char* Name;
    std::string TTagSideValues::*Field;
};
// The order here is the order of the written lines; the first kAlwaysWritten entries are written
// even when empty.
constexpr std::array<TKey, 8> kKeys{{
    {"TRACKNUMBER", &TTagSideValues::TrackNumber},
    {"ARTIST", &TTagSideValues::Artist},
    {"ALBUM", &TTagSideValues::Album},
    {"GENRE", &TTagSideValues::Genre},
    {"YEAR", &TTagSideValues::Year},
    {"TITLE", &TTagSideValues::Title},
    {"ALBUMARTIST", &TTagSideValues::AlbumArtist},
    {"DISCNUMBER", &TTagSideValues::DiscNumber},
}};
// The keys from here on are written only when they have a value.
constexpr std::size_t kAlwaysWritten = 6;

// Only a is upper-cased, so b must already be upper case, as every name in kKeys is; "Album"
// matches "ALBUM", and a name of another length fails at once.
bool SameKey(std::string_view a, const char* b) {
    if (a.size() != std::strlen(b))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != b[i])
            return false;
    }
    return true;
}

// Bytes below 0x20 and DEL become blanks, so a value holding CR LF stays on one line; bytes from
// 0x80 up, and so UTF-8 sequences, pass unchanged.
std::string OneLine(const std::string& value) {
    std::string out = value;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return out;
}

// Bytes 0x80..0x9F of the Windows Western code page, which older side files
// were written in; 0 where it has no character.
constexpr std::array<char16_t, 32> kWesternHigh{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The length of the UTF-8 sequence at text[i], 0 when it is none.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    char32_t code = 0;
    // 0xC0 and 0xC1 are left out as leads because every two-byte sequence starting with them is
    // overlong.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // Too few bytes remain for the sequence, as when a value ends partway through one.
    if (text.size() - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Three- and four-byte forms of smaller code points are overlong, and surrogates and values
    // above U+10FFFF are no characters; E0 80 80, for example, gives 0.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8Length(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A value as UTF-8 of at most kMaxValueBytes, cut between characters. A
// value that is no UTF-8 comes from a file in the Western code page.
std::string ValueText(std::string_view raw) {
    std::string text;
    if (IsUtf8(raw)) {
        // A few bytes past the limit are kept, so the cut below can see whether the byte at
        // kMaxValueBytes starts a character.
        text = std::string(raw.substr(0, kMaxValueBytes + 4));
    } else {
        // Stops once past the limit; bytes 0xA0 to 0xFF keep their own value as code point, and
        // bytes 0x80 to 0x9F take the table's character or U+FFFD where it has none.
        for (std::size_t i = 0; i < raw.size() && text.size() <= kMaxValueBytes; ++i) {
            const auto byte = static_cast<unsigned char>(raw[i]);
            char32_t code = byte;
            if (byte >= 0x80 && byte < 0xA0)
                code = kWesternHigh[byte - 0x80] != 0 ? kWesternHigh[byte - 0x80] : U'\uFFFD';
            AppendUtf8(text, code);
        }
    }
    if (text.size() > kMaxValueBytes) {
        std::size_t cut = kMaxValueBytes;
        // Steps back over continuation bytes, so the cut falls before a character's first byte; a
        // two-byte character at bytes 4095 and 4096 is dropped whole, leaving 4095 bytes.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

std::runtime_error WriteFailure(const std::string& path, int error) {
    return std::runtime_error("Unable to write to " + path + ": " + std::strerror(error));
}

} // namespace

std::string FormatTagSideFile(const TTagSideValues& values) {
    std::string text;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const TKey& key = kKeys[i];
        // An empty Title still gives "TITLE=" and CR LF, while an empty DiscNumber gives no line.
        if (i >= kAlwaysWritten && (values.*key.Field).empty())
            continue;
        text += key.Name;
        text += '=';
        text += OneLine(values.*key.Field);
        text += "\r\n";
    }
    return text;
}

TTagSideValues ParseTagSideFile(std::string_view text) {
    TTagSideValues values;
    // A byte order mark some editors put in front of UTF-8.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline; npos then takes the rest of the text and ends the
        // loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Only the first '=' splits, so a value may itself contain '='; a line with no '=' is
        // skipped.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view name = line.substr(0, equals);
        // Every match assigns, so a later line of the same key overwrites an earlier one.
        for (const TKey& key : kKeys)
            if (SameKey(name, key.Name))
                values.*key.Field = ValueText(line.substr(equals + 1));
    }
    return values;
}

void WriteTagSideFile(const std::string& path, const TTagSideValues& values) {
    const std::string text = FormatTagSideFile(values);
    // A short name of its own beside the file: it fits wherever the file does.
    const std::size_t slash = path.rfind('/');
    std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                       TagSideFileTempPrefix + "XXXXXX";
    // mkstemp fills in the six X's in place and creates the file exclusively, so two writers never
    // share a temporary.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw WriteFailure(path, errno);
    std::size_t done = 0;
    int error = 0;
    // write may take fewer bytes than asked; EINTR retries, and a return of 0 counts as EIO so the
    // loop cannot spin.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file private; the side file is an ordinary one.
    if (error == 0 && ::fchmod(fd, 0644) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // A rename within one folder replaces the old file in a single step, so a reader sees the old
    // text or the new.
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    // Every failure removes the temporary, and the message names the target path.
    if (error != 0) {
        ::unlink(temp.c_str());
        throw WriteFailure(path, error);
    }
}

bool ReadTagSideFile(const std::string& path, TTagSideValues& values) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // The buffer size is the read limit: at most kMaxFileBytes are taken.
    std::string text(kMaxFileBytes, '\0');
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        // A result of 0 is end of file; a negative result also ends the loop, with ok already
        // false.
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // values is assigned only on success; after a failure the caller's object is left as it was.
    if (!ok)
        return false;
    text.resize(done);
    // text now holds just the bytes read, so parsing never sees the unused zero bytes.
    values = ParseTagSideFile(text);
    return true;
}
