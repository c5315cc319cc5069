#include "media/oggvorbis.h"

#include "media/bytecursor.h"
#include "media/mediatext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// The identification header sits at 28 when the first page has one segment:
// 27 bytes of page header plus the one-byte segment table.
constexpr std::int64_t kIdentOffset = 28;
constexpr std::size_t kIdentSize = 30;

constexpr std::size_t kCommentSearchBytes = 250;
constexpr std::size_t kCommentSearchPositions = 244;

constexpr std::size_t kPageWindow = 250;
constexpr std::size_t kPageSearchPositions = 241;
constexpr std::int64_t kPageStep = 240;
constexpr int kPageWindows = 50;

// A file with more comments than this is not a tagging program's work; the
// count only bounds the walk, which also ends at the end of the data.
constexpr std::uint32_t kMaxComments = 4096;

// A page walk ends after this many pages even when the packet it looks for
// has not ended.
constexpr int kMaxPages = 1 << 16;
constexpr std::size_t kPageHeaderSize = 27;

// One run of a packet's bytes inside a page body.
struct TPart {
    std::int64_t at;
    std::int64_t length;
};

// The bytes of one packet, spread over the bodies of several pages, read as
// one stream.
class TPacketStream final : public TMediaStream {
public:
    TPacketStream(TMediaStream& file, std::vector<TPart> parts)
        : m_file(file), m_parts(std::move(parts)) {
        m_starts.reserve(m_parts.size());
        for (const TPart& part : m_parts) {
            m_starts.push_back(m_size);
            m_size += part.length;
        }
    }
    std::int64_t Size() const override { return m_size; }

protected:
    std::size_t ReadAt(std::int64_t position, std::span<std::uint8_t> buffer) override {
        if (position < 0 || position >= m_size)
            return 0;
        // The part that holds the position: the last one starting at or before it.
        auto k = static_cast<std::size_t>(
            std::upper_bound(m_starts.begin(), m_starts.end(), position) - m_starts.begin() - 1);
        std::size_t done = 0;
        for (; k < m_parts.size() && done < buffer.size(); ++k) {
            const std::int64_t into = position + static_cast<std::int64_t>(done) - m_starts[k];
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(
                m_parts[k].length - into, static_cast<std::int64_t>(buffer.size() - done)));
            m_file.Seek(m_parts[k].at + into);
            const std::size_t got = m_file.Read(buffer.subspan(done, n));
            done += got;
            if (got < n)
                break;
        }
        return done;
    }

private:
    TMediaStream& m_file;
    std::vector<TPart> m_parts;
    // Where each part begins in the packet.
    std::vector<std::int64_t> m_starts;
    std::int64_t m_size = 0;
};

// Where the packet numbered `wanted` (0 the first) of the logical stream that
// begins the file lies, following the pages' segment tables; at most
// `maxBytes` of it. Empty when the pages do not lead to it. A packet cut short
// by the end of the file or of its pages gives the part that is there.
std::vector<TPart> FindPacket(TMediaStream& file, int wanted, std::int64_t maxBytes) {
    std::vector<TPart> parts;
    std::int64_t total = 0;
    std::int64_t page = 0;
    std::uint32_t serial = 0;
    int packet = 0;
    const std::int64_t size = file.Size();
    std::array<std::uint8_t, kPageHeaderSize + 255> header{};
    for (int k = 0; k < kMaxPages && page + static_cast<std::int64_t>(kPageHeaderSize) <= size;
         ++k) {
        file.Seek(page);
        file.ReadBuffer(std::span(header).first(kPageHeaderSize));
        TByteCursor cursor(header);
        const auto capture = cursor.Bytes(4);
        if (std::memcmp(capture.data(), "OggS", 4) != 0 || cursor.U8() != 0)
            break;
        cursor.Skip(1 + 8);
        const std::uint32_t pageSerial = cursor.U32LE();
        cursor.Skip(4 + 4);
        const std::uint8_t segments = cursor.U8();
        if (k == 0)
            serial = pageSerial;
        const std::int64_t lacingAt = page + static_cast<std::int64_t>(kPageHeaderSize);
        if (lacingAt + segments > size)
            break;
        const auto lacing = std::span(header).subspan(kPageHeaderSize, segments);
        file.ReadBuffer(lacing);
        std::int64_t at = lacingAt + segments;
        for (const std::uint8_t length : lacing) {
            if (pageSerial == serial && packet == wanted) {
                const std::int64_t take = std::max<std::int64_t>(
                    0, std::min<std::int64_t>({length, maxBytes - total, size - at}));
                if (!parts.empty() && parts.back().at + parts.back().length == at)
                    parts.back().length += take;
                else if (take > 0)
                    parts.push_back({at, take});
                total += take;
                if (take < length || length < 255)
                    return parts;
            }
            if (pageSerial == serial && length < 255)
                ++packet;
            at += length;
        }
        page = at;
    }
    return parts;
}

bool IsPacketHeader(std::span<const std::uint8_t> bytes, std::uint8_t type) {
    static constexpr std::string_view kVorbis = "vorbis";
    return bytes.size() >= 7 && bytes[0] == type &&
           std::memcmp(bytes.data() + 1, kVorbis.data(), kVorbis.size()) == 0;
}

} // namespace

TOggVorbis::TOggVorbis() {
    Reset();
}

void TOggVorbis::Reset() {
    Valid = false;
    FileSize = 0;
    Channels = 0;
    SampleRate = 0;
    BitRateNominal = 0;
    Samples = 0;
    Title.clear();
    Artist.clear();
    Album.clear();
    Track = 0;
    Date.clear();
    Genre.clear();
    Comment.clear();
    Vendor.clear();
}

bool TOggVorbis::ReadFile(const std::string& fileName) {
    Reset();
    try {
        TFileStream stream(fileName, TFileStream::TMode::Read);
        return ReadStream(stream);
    } catch (const EMediaError&) {
        Reset();
        return false;
    }
}

bool TOggVorbis::ReadStream(TMediaStream& stream) {
    Reset();
    std::array<std::uint8_t, kIdentSize> ident{};
    try {
        stream.Seek(kIdentOffset);
        stream.ReadBuffer(ident);
    } catch (const EMediaError&) {
        return false;
    }
    if (!IsPacketHeader(ident, 1))
        return true;

    Valid = true;
    FileSize = stream.Size();
    TByteCursor cursor(ident);
    cursor.Seek(11);
    const std::uint8_t channels = cursor.U8();
    const std::uint32_t sampleRate = cursor.U32LE();
    cursor.Skip(4);
    const auto nominal = static_cast<std::int32_t>(cursor.U32LE()) / 1000;
    Channels = channels;
    SampleRate = sampleRate;
    BitRateNominal = (nominal >= 16 && nominal <= 350) ? static_cast<std::uint16_t>(nominal) : 0;

    ReadComments(stream);
    ReadSamples(stream);
    return true;
}

void TOggVorbis::ReadComments(TMediaStream& stream) {
    // The comment header is the second packet; a picture in it makes it run
    // over many pages, whose headers lie between its bytes.
    try {
        std::vector<TPart> parts = FindPacket(stream, 1, MaxCommentPacket);
        if (!parts.empty()) {
            TPacketStream packet(stream, std::move(parts));
            std::array<std::uint8_t, 7> type{};
            if (packet.Read(type) == type.size() && IsPacketHeader(type, 3)) {
                ReadCommentStrings(packet, static_cast<std::int64_t>(type.size()));
                return;
            }
        }
    } catch (const EMediaError&) {
    }

    // Bytes that are not in pages as they should be: look for the header near
    // the front and read on from there.
    std::int64_t start = 0;
    try {
        std::array<std::uint8_t, kCommentSearchBytes> head{};
        stream.Seek(0);
        const std::size_t got = stream.Read(head);
        const std::span<const std::uint8_t> bytes(head.data(), got);
        for (std::size_t i = 0; i < kCommentSearchPositions && i + 7 <= bytes.size(); ++i) {
            if (IsPacketHeader(bytes.subspan(i), 3)) {
                start = static_cast<std::int64_t>((i + 7) % 256);
                break;
            }
        }
    } catch (const EMediaError&) {
    }
    ReadCommentStrings(stream, start);
}

void TOggVorbis::ReadCommentStrings(TMediaStream& stream, std::int64_t start) {
    std::string trackText;
    try {
        TStreamCursor cursor(stream);
        cursor.Seek(start);
        // The vendor string, then the count, then the comments.
        std::uint32_t left = 1;
        bool vendorDone = false;
        while (left > 0) {
            const std::uint32_t length = cursor.U32LE();
            const std::string raw = cursor.Text(length, kMaxCommentBytes);
            const std::string text = mediatext::Utf8OrCp1252(raw, length > raw.size());
            const std::size_t eq = text.find('=');
            if (eq == std::string::npos) {
                Vendor = text;
            } else {
                const std::string name =
                    mediatext::UpperAscii(std::string_view(text).substr(0, eq));
                std::string value = text.substr(eq + 1);
                if (name == "TITLE")
                    Title = std::move(value);
                else if (name == "ARTIST")
                    Artist = std::move(value);
                else if (name == "ALBUM")
                    Album = std::move(value);
                else if (name == "TRACKNUMBER")
                    trackText = std::move(value);
                else if (name == "DATE")
                    Date = std::move(value);
                else if (name == "GENRE")
                    Genre = std::move(value);
                else if (name == "COMMENT")
                    Comment = std::move(value);
            }
            --left;
            if (!vendorDone) {
                vendorDone = true;
                left = std::min(cursor.U32LE(), kMaxComments);
            }
        }
    } catch (const EMediaError&) {
        // A comment header cut short keeps what was read before the cut.
    }

    std::string_view number = mediatext::TrimControls(trackText);
    number = number.substr(0, number.find('/'));
    const auto value = mediatext::ParseInt(number);
    Track = static_cast<std::uint8_t>(value ? (*value & 0xFF) : 0);
}

void TOggVorbis::ReadSamples(TMediaStream& stream) {
    const std::int64_t size = stream.Size();
    try {
        std::array<std::uint8_t, kPageWindow> window{};
        for (int i = 1; i <= kPageWindows; ++i) {
            const std::int64_t at = size - (kPageStep * i + 10);
            if (at < 0)
                return;
            stream.Seek(at);
            stream.ReadBuffer(window);
            for (std::size_t p = 0; p < kPageSearchPositions; ++p) {
                if (window[p] != 'O' || window[p + 1] != 'g' || window[p + 2] != 'g' ||
                    window[p + 3] != 'S')
                    continue;
                // The granule position: 64 bits from 6 bytes after "OggS". Its
                // high half may lie past the window when the page is cut short.
                TByteCursor low(std::span<const std::uint8_t>(window).subspan(p + 6, 4));
                std::uint64_t granule = low.U32LE();
                const std::int64_t highAt = at + static_cast<std::int64_t>(p) + 10;
                if (highAt + 4 <= size) {
                    std::array<std::uint8_t, 4> high{};
                    stream.Seek(highAt);
                    stream.ReadBuffer(high);
                    granule |= static_cast<std::uint64_t>(TByteCursor(high).U32LE()) << 32;
                }
                Samples = static_cast<std::int64_t>(granule);
                return;
            }
        }
    } catch (const EMediaError&) {
    }
}

double TOggVorbis::Duration() const {
    if (Samples > 0)
        return SampleRate > 0 ? static_cast<double>(Samples) / SampleRate : 0.0;
    if (BitRateNominal != 0 && Channels != 0)
        return static_cast<double>(FileSize) / BitRateNominal / Channels / 125 * 2;
    return 0.0;
}

std::uint16_t TOggVorbis::BitRate() const {
    const double duration = Duration();
    if (duration <= 0)
        return 0;
    const double rate = std::nearbyint(static_cast<double>(FileSize) / duration / 125);
    if (!(rate < std::numeric_limits<std::uint16_t>::max()))
        return std::numeric_limits<std::uint16_t>::max();
    return static_cast<std::uint16_t>(rate);
}
