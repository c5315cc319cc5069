/*
 * Byte-level text helpers for tag fields: checking and stepping through UTF-8, cutting it by
 * characters or by bytes, trimming bytes of 32 or lower, choosing between UTF-8 and Windows-1252,
 * turning UTF-16LE into UTF-8, ASCII case folding and integer parsing. SequenceLength is the
 * single stepping rule shared by validation, both prefix functions and ReadField's cut handling.
 * Windows-1252 conversion and UTF-8 encoding are left to the cp1252 functions.
 */
#include "media/mediatext.h"

#include "media/cp1252.h"

#include <algorithm>

namespace mediatext {

namespace {

// Length of the sequence starting at i, or 0 when the byte there does not
// start a complete, well-formed sequence (the same stepping as cp1252::FromUtf8).
std::size_t SequenceLength(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Lead bytes of the form 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx need 0 to 3 continuation
    // bytes. Any other lead, such as a stray continuation byte or 0xF8 and above, gives -1.
    const int extra = b < 0x80         ? 0
                      : (b >> 5) == 6  ? 1
                      : (b >> 4) == 14 ? 2
                      : (b >> 3) == 30 ? 3
                                       : -1;
    // i + extra must be a valid index, so a sequence cut off by the end of s counts as malformed.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size())
        return 0;
    for (int k = 1; k <= extra; ++k)
        if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80)
            return 0;
    return static_cast<std::size_t>(extra) + 1;
}

// Strict validity: no overlong forms, no surrogates, nothing above U+10FFFF.
bool ValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t len = SequenceLength(s, i);
        if (len == 0)
            return false;
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (len > 1) {
            // 0x7F >> len keeps the payload bits of the lead byte: 5 for two bytes, 4 for three, 3
            // for four. For C0 80 this gives 0, below the 0x80 minimum, so the overlong form is
            // refused.
            char32_t cp = b0 & (0x7F >> len);
            for (std::size_t k = 1; k < len; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            const char32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
            if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return false;
        }
        i += len;
    }
    return true;
}

} // namespace

bool IsValidUtf8(std::string_view bytes) {
    return ValidUtf8(bytes);
}

// Returns the longest prefix of at most maxBytes that splits no well-formed sequence, counting a
// malformed byte as one. For 61 C3 A9 with maxBytes 2 the result is just 61.
std::string Utf8PrefixBytes(std::string_view utf8, std::size_t maxBytes) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t len = std::max<std::size_t>(SequenceLength(utf8, i), 1);
        if (i + len > maxBytes)
            break;
        i += len;
    }
    return std::string(utf8.substr(0, i));
}

// Returns the first n characters, where each malformed byte counts as one character. The result
// can therefore be up to four times n bytes long.
std::string Utf8Prefix(std::string_view utf8, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t count = 0; count < n && i < utf8.size(); ++count) {
        const std::size_t len = SequenceLength(utf8, i);
        i += len == 0 ? 1 : len;
    }
    return std::string(utf8.substr(0, i));
}

std::string_view TrimRightControls(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.substr(0, end);
}

std::string_view TrimControls(std::string_view text) {
    text = TrimRightControls(text);
    std::size_t begin = 0;
    while (begin < text.size() && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    return text.substr(begin);
}

// With cut set, only a broken sequence at the end is forgiven. Up to three continuation bytes and
// the lead before them are dropped, but only when everything before the lead is valid; otherwise
// the whole input is taken as Windows-1252. Input ending 41 E2 82 thus gives "A".
std::string Utf8OrCp1252(std::string_view bytes, bool cut) {
    if (ValidUtf8(bytes))
        return std::string(bytes);
    if (!cut)
        return cp1252::ToUtf8(bytes);
    // A sequence cut by a length limit: drop its lead and continuation bytes.
    std::size_t end = bytes.size();
    std::size_t back = 0;
    while (end > 0 && back < 3 && (static_cast<unsigned char>(bytes[end - 1]) & 0xC0) == 0x80) {
        --end;
        ++back;
    }
    if (end > 0 && static_cast<unsigned char>(bytes[end - 1]) >= 0xC0) {
        const std::string_view head = bytes.substr(0, end - 1);
        if (ValidUtf8(head))
            return std::string(head);
    }
    return cp1252::ToUtf8(bytes);
}

// A trailing odd byte is ignored. A high surrogate followed by a low one becomes one code point,
// so D83D DE00 gives 0x1F600. Any unpaired surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() / 2);
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t k) {
        return static_cast<char32_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
    };
    for (std::size_t k = 0; k < units; ++k) {
        const char32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 &&
            unit(k + 1) <= 0xDFFF) {
            cp1252::AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
            ++k;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            cp1252::AppendUtf8(out, 0xFFFD);
        } else {
            cp1252::AppendUtf8(out, u);
        }
    }
    return out;
}

char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = UpperAscii(c);
    return out;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}

// Accepts an optional sign and at least one digit, and nothing else, not even spaces. The loop
// allows 2147483648 so that -2147483648 parses, and the check after each digit keeps the int64
// from overflowing. Without a minus sign, that same value is refused once the sign has been
// applied.
std::optional<std::int32_t> ParseInt(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace mediatext
