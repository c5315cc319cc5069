/*
 * Checks that a byte buffer holds one whole JPEG or PNG and reads its sides, bit depth and palette
 * size, without decoding any pixels. CheckCoverImage sniffs the leading bytes and hands off to one
 * of two walkers. CheckJpeg walks the segments and skips each scan's entropy-coded data until the
 * end-of-image marker. CheckPng walks the chunks, verifying every CRC, until IEND. Both read
 * through TCursor, whose reads fail instead of running past the end, and report the first fault as
 * a TImageCheck with its kind and byte offset. A side of 0 or over kMaxImageSide is refused as
 * BadSize, with the declared sides.
 */
#include "musicbrainz/coverimage.h"

#include <algorithm>
#include <array>

namespace {

// Reads big-endian values from the bytes; a read past the end fails and
// leaves the cursor where it was.
class TCursor {
public:
    // The cursor keeps only a view of the bytes, so they must outlive it.
    explicit TCursor(std::span<const std::uint8_t> data) : m_data(data) {}

    std::size_t Pos() const { return m_pos; }
    // This cannot underflow. Seek clamps the position, and every read or skip checks Left before
    // advancing, so m_pos never passes the size.
    std::size_t Left() const { return m_data.size() - m_pos; }
    bool AtEnd() const { return m_pos >= m_data.size(); }

    bool U8(std::uint8_t& v) {
        if (Left() < 1)
            return false;
        v = m_data[m_pos++];
        return true;
    }
    bool U16(std::uint16_t& v) {
        if (Left() < 2)
            return false;
        // For example, the bytes 0x01 0x02 give 0x0102.
        v = static_cast<std::uint16_t>((m_data[m_pos] << 8) | m_data[m_pos + 1]);
        m_pos += 2;
        return true;
    }
    bool U32(std::uint32_t& v) {
        if (Left() < 4)
            return false;
        v = (std::uint32_t(m_data[m_pos]) << 24) | (std::uint32_t(m_data[m_pos + 1]) << 16) |
            (std::uint32_t(m_data[m_pos + 2]) << 8) | std::uint32_t(m_data[m_pos + 3]);
        m_pos += 4;
        return true;
    }
    // A position inside the bytes or at their end.
    void Seek(std::size_t pos) { m_pos = pos < m_data.size() ? pos : m_data.size(); }
    // A failed skip moves nothing. Callers that ignore the result have checked beforehand that the
    // bytes are there.
    bool Skip(std::size_t n) {
        if (Left() < n)
            return false;
        m_pos += n;
        return true;
    }
    // The next n bytes without moving; empty when fewer are left.
    std::span<const std::uint8_t> Peek(std::size_t n) const {
        // Used for the one-byte look-ahead in scans, and to take a PNG chunk's type and data in
        // one piece for its CRC.
        return Left() < n ? std::span<const std::uint8_t>() : m_data.subspan(m_pos, n);
    }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

// Builds a fresh check rather than the partial result, so sides or depth read before the fault are
// not reported with it.
TImageCheck Fault(TImageKind kind, TImageFault fault, std::size_t offset) {
    TImageCheck check;
    check.Kind = kind;
    check.Fault = fault;
    check.Offset = offset;
    return check;
}

// Both sides must be from 1 to kMaxImageSide inclusive; a zero side is refused like an oversized
// one.
bool SaneSides(std::uint32_t width, std::uint32_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// An image whose sides are refused, with the sides it declared.
TImageCheck SizeFault(TImageKind kind, std::size_t offset, std::uint32_t width,
                      std::uint32_t height) {
    // The declared sides are kept so that the message can show them.
    TImageCheck bad = Fault(kind, TImageFault::BadSize, offset);
    bad.Width = width;
    bad.Height = height;
    return bad;
}

// ---- JPEG

bool IsFrameMarker(std::uint8_t m) {
    // SOF0-SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// These are RST0 to RST7. They appear inside a scan and carry no length.
bool IsRestartMarker(std::uint8_t m) {
    return m >= 0xD0 && m <= 0xD7;
}

// Walks the entropy-coded data of a scan to the marker that ends it; the
// cursor is left after that marker's 0xFF, on its code.
bool SkipEntropyData(TCursor& c) {
    // For example, in "… FF 00 … FF D3 … FF FF D9", the stuffed byte and the restart marker are
    // passed over. The fill 0xFF is handled one byte at a time, and the walk stops on D9. Running
    // out of bytes before a marker returns false.
    for (;;) {
        std::uint8_t b = 0;
        if (!c.U8(b))
            return false;
        if (b != 0xFF)
            continue;
        const std::span<const std::uint8_t> next = c.Peek(1);
        if (next.empty())
            return false;
        // A stuffed 0xFF, a restart marker or fill bytes stay inside the scan.
        if (next[0] == 0x00 || IsRestartMarker(next[0])) {
            c.Skip(1);
            continue;
        }
        // This 0xFF is left unread, so the next pass reads it as the possible start of a marker.
        if (next[0] == 0xFF)
            continue;
        // The marker's code is next.
        return true;
    }
}

// Segments must follow each other directly, each introduced by 0xFF. Exactly one frame header and
// at least one scan are required before the end-of-image marker.
TImageCheck CheckJpeg(std::span<const std::uint8_t> data) {
    constexpr TImageKind kind = TImageKind::Jpeg;
    TCursor c(data);
    // Cannot fail: the caller has seen at least FF D8 FF.
    c.Skip(2); // the start of image, looked at by the caller
    TImageCheck result;
    result.Kind = kind;
    bool frame = false;
    bool scanned = false;
    // Set after a scan: its marker's 0xFF was taken already.
    bool markerOpen = false;
    for (;;) {
        // at is the offset of the marker's 0xFF and is reported for Damaged. Right after a scan it
        // is the offset of the code, since that 0xFF was already taken.
        const std::size_t at = c.Pos();
        std::uint8_t b = 0;
        if (!markerOpen) {
            if (!c.U8(b))
                return Fault(kind, TImageFault::Truncated, c.Pos());
            if (b != 0xFF)
                return Fault(kind, TImageFault::Damaged, at);
        }
        markerOpen = false;
        std::uint8_t marker = 0xFF;
        // Fill bytes before the marker.
        while (marker == 0xFF) {
            if (!c.U8(marker))
                return Fault(kind, TImageFault::Truncated, c.Pos());
        }
        if (marker == 0xD9) { // end of image
            if (!frame || !scanned)
                return Fault(kind, TImageFault::Damaged, at);
            result.Fault = TImageFault::None;
            return result;
        }
        // A zero code, a second start of image or a restart marker outside a scan cannot start a
        // segment.
        if (marker == 0x00 || marker == 0xD8 || IsRestartMarker(marker))
            return Fault(kind, TImageFault::Damaged, at);
        if (marker == 0x01) // TEM: no length
            continue;
        std::uint16_t length = 0;
        if (!c.U16(length))
            return Fault(kind, TImageFault::Truncated, c.Pos());
        // The length counts its own two bytes, so a value below 2 is impossible. For example, a
        // length of 17 leaves a 15-byte body.
        if (length < 2)
            return Fault(kind, TImageFault::Damaged, at);
        const std::size_t body = c.Pos();
        const std::size_t bodyLength = std::size_t(length) - 2;
        // The segment runs past the data, so Truncated is reported at the data's end.
        if (c.Left() < bodyLength)
            return Fault(kind, TImageFault::Truncated, data.size());
        if (IsFrameMarker(marker)) {
            if (frame)
                return Fault(kind, TImageFault::Damaged, at); // one frame per image
            std::uint8_t precision = 0, components = 0;
            std::uint16_t height = 0, width = 0;
            if (!c.U8(precision) || !c.U16(height) || !c.U16(width) || !c.U8(components))
                return Fault(kind, TImageFault::Damaged, at);
            // A frame body is 6 bytes plus 3 per component. For example, 3 components need a
            // length field of 2 + 6 + 9 = 17.
            if ((precision != 8 && precision != 12 && precision != 16) || components == 0 ||
                components > 4 || bodyLength != 6 + 3 * std::size_t(components))
                return Fault(kind, TImageFault::Damaged, at);
            if (!SaneSides(width, height))
                return SizeFault(kind, at, width, height);
            result.Width = width;
            result.Height = height;
            // For example, 8-bit precision with 3 components gives a depth of 24.
            result.Depth = std::uint32_t(precision) * components;
            frame = true;
        } else if (marker == 0xDA) { // start of scan
            if (!frame)
                return Fault(kind, TImageFault::Damaged, at);
            std::uint8_t components = 0;
            // A scan header is 4 bytes plus 2 per component. For example, 3 components need a body
            // of 10.
            if (!c.U8(components) || components == 0 || components > 4 ||
                bodyLength != 4 + 2 * std::size_t(components))
                return Fault(kind, TImageFault::Damaged, at);
        }
        // Seeking to the declared end skips segments not parsed here, such as tables and comments,
        // and any unread rest of the ones that were parsed. The body was checked to fit, so this
        // seek never clamps.
        c.Seek(body + bodyLength);
        // The entropy-coded data follows the scan header directly and has no length, so it is
        // walked byte by byte.
        if (marker == 0xDA) {
            if (!SkipEntropyData(c))
                return Fault(kind, TImageFault::Truncated, data.size());
            scanned = true;
            markerOpen = true; // the scan's end marker's 0xFF is behind
        }
    }
}

// ---- PNG

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// A chunk longer than this is damage (the format's own limit).
constexpr std::uint32_t kPngMaxChunk = 0x7FFFFFFFu;

// Built once, through the static in Crc32. It holds one entry per byte value for the CRC-32 that
// PNG computes over each chunk's type and data.
std::array<std::uint32_t, 256> CrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Starts and ends with all bits inverted, and handles one byte per table lookup.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    static const std::array<std::uint32_t, 256> table = CrcTable();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Each of the four type bytes must be an ASCII letter; anything else is taken as damage, not as an
// unknown chunk.
bool ChunkTypeLetters(std::span<const std::uint8_t> type) {
    for (const std::uint8_t b : type)
        if (!((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')))
            return false;
    return true;
}

// The samples of one pixel for a PNG's colour type.
std::uint32_t PngChannels(std::uint8_t colour) {
    // For example, RGBA gives 4 samples, so with a depth of 8 a pixel has 32 bits.
    switch (colour) {
    case 2: // RGB
        return 3;
    case 4: // grey with alpha
        return 2;
    case 6: // RGBA
        return 4;
    default: // grey, palette index
        return 1;
    }
}

// Lists the bit depths allowed for each colour type. Any other colour type is refused.
bool SaneIhdr(std::uint8_t depth, std::uint8_t colour) {
    switch (colour) {
    case 0: // grey
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: // palette
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: // RGB
    case 4: // grey with alpha
    case 6: // RGBA
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

// The CRC of every chunk is checked, even chunks not otherwise read. IHDR must come first, and at
// least one IDAT must come before IEND. Bytes after IEND are not looked at.
TImageCheck CheckPng(std::span<const std::uint8_t> data) {
    constexpr TImageKind kind = TImageKind::Png;
    TCursor c(data);
    c.Skip(kPngSignature.size());
    TImageCheck result;
    result.Kind = kind;
    bool header = false;
    bool imageData = false;
    std::uint8_t colourType = 0;
    // The counter is used only to tell whether a chunk is the first one.
    for (int chunk = 0;; ++chunk) {
        const std::size_t at = c.Pos();
        std::uint32_t length = 0;
        if (!c.U32(length))
            return Fault(kind, TImageFault::Truncated, data.size());
        if (length > kPngMaxChunk)
            return Fault(kind, TImageFault::Damaged, at);
        // Type and data are taken together because the CRC covers both. An empty span means the
        // chunk runs past the end.
        const std::span<const std::uint8_t> typed = c.Peek(4 + std::size_t(length));
        if (typed.empty())
            return Fault(kind, TImageFault::Truncated, data.size());
        const std::span<const std::uint8_t> type = typed.first(4);
        if (!ChunkTypeLetters(type))
            return Fault(kind, TImageFault::Damaged, at);
        const auto is = [&type](const char* name) {
            return type[0] == std::uint8_t(name[0]) && type[1] == std::uint8_t(name[1]) &&
                   type[2] == std::uint8_t(name[2]) && type[3] == std::uint8_t(name[3]);
        };
        // Cannot fail, since the Peek showed the bytes are there.
        c.Skip(typed.size());
        std::uint32_t crc = 0;
        if (!c.U32(crc))
            return Fault(kind, TImageFault::Truncated, data.size());
        if (crc != Crc32(typed))
            return Fault(kind, TImageFault::Damaged, at);
        // The header comes first and once.
        if ((chunk == 0) != is("IHDR"))
            return Fault(kind, TImageFault::Damaged, at);
        if (is("IHDR")) {
            if (length != 13)
                return Fault(kind, TImageFault::Damaged, at);
            // The reads need no checks here: a length of 13 holds exactly two 4-byte sides and
            // five 1-byte fields.
            TCursor h(typed.subspan(4));
            std::uint32_t width = 0, height = 0;
            std::uint8_t depth = 0, colour = 0, compression = 0, filter = 0, interlace = 0;
            h.U32(width);
            h.U32(height);
            h.U8(depth);
            h.U8(colour);
            h.U8(compression);
            h.U8(filter);
            h.U8(interlace);
            // Compression and filter method 0 are the only ones accepted, and interlace must be 0
            // or 1.
            if (!SaneIhdr(depth, colour) || compression != 0 || filter != 0 || interlace > 1)
                return Fault(kind, TImageFault::Damaged, at);
            if (!SaneSides(width, height))
                return SizeFault(kind, at, width, height);
            result.Width = width;
            result.Height = height;
            // For example, 16-bit RGB gives 48, and an 8-bit palette index gives 8.
            result.Depth = std::uint32_t(depth) * PngChannels(colour);
            colourType = colour;
            header = true;
        } else if (is("PLTE")) {
            // Counted only for palette images, at 3 bytes per entry: a 768-byte PLTE gives 256
            // colours. IHDR is always first, so colourType is known by now.
            if (colourType == 3)
                result.Colours = length / 3;
        } else if (is("IDAT")) {
            imageData = true;
        } else if (is("IEND")) {
            // IEND must be empty and must follow both the header and some image data.
            if (!header || !imageData || length != 0)
                return Fault(kind, TImageFault::Damaged, at);
            result.Fault = TImageFault::None;
            return result;
        }
    }
}

} // namespace

// A JPEG is recognised by FF D8 FF, its start of image followed by the first marker's 0xFF. A PNG
// needs its full 8-byte signature.
TImageCheck CheckCoverImage(std::span<const std::uint8_t> data) {
    if (data.empty())
        return Fault(TImageKind::None, TImageFault::Empty, 0);
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return CheckJpeg(data);
    if (data.size() >= kPngSignature.size() &&
        std::equal(kPngSignature.begin(), kPngSignature.end(), data.begin()))
        return CheckPng(data);
    // A start of either cut short is a truncation, not another kind.
    if (data.size() < 3 && data[0] == 0xFF && (data.size() < 2 || data[1] == 0xD8))
        return Fault(TImageKind::Jpeg, TImageFault::Truncated, data.size());
    // A buffer shorter than the signature that matches its start is reported as a truncated PNG.
    if (data.size() < kPngSignature.size() &&
        std::equal(data.begin(), data.end(), kPngSignature.begin()))
        return Fault(TImageKind::Png, TImageFault::Truncated, data.size());
    // Nothing in the bytes was recognised, so the offset is 0. A short buffer such as FF 00 ends
    // here too.
    return Fault(TImageKind::None, TImageFault::NotImage, 0);
}
