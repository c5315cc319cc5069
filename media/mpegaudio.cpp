#include "media/mpegaudio.h"

#include "media/bytecursor.h"
#include "media/mediatext.h"

#include <algorithm>
#include <cmath>

namespace {

using TBitRateRow = std::array<std::int16_t, 16>;

// kbit/s by bit-rate index: MPEG-1 Layers I, II, III, then the lower sampling
// frequencies of MPEG-2 (and 2.5) for Layer I and for Layers II and III.
constexpr std::array<TBitRateRow, 5> kBitRates = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
}};

// Hz by version (1..3) and sampling index.
constexpr std::array<std::array<std::int32_t, 4>, 3> kSampleRates = {{
    {44100, 48000, 32000, -1},
    {22050, 24000, 16000, -1},
    {11025, 12000, 8000, -1},
}};

// Version index by the two version bits: 00 MPEG-2.5, 01 reserved, 10 MPEG-2, 11 MPEG-1.
constexpr std::array<std::int32_t, 4> kVersionByBits = {3, 0, 2, 1};

constexpr std::array<std::string_view, 4> kLayerNames = {"?!!", "I", "II", "III"};

constexpr std::size_t kBlockSize = 128;

// Writers that add a tag instead of updating the one there leave several in
// a row; more than this is no tagging program's work.
constexpr int kMaxId3v2Tags = 16;
constexpr std::int64_t kId3v2HeaderSize = 10;
constexpr std::uint8_t kId3v2FooterFlag = 0x10;

bool HasId(std::span<const std::uint8_t> bytes, std::string_view id) {
    return bytes.size() >= id.size() && std::equal(id.begin(), id.end(), bytes.begin());
}

// The bytes taken by an ID3v2 tag at `at` (header, body and footer), or 0 when
// none begins there or it would run past the `left` bytes that remain. The
// body size is synchsafe (7 bits a byte) and counts the stored bytes whether
// or not the tag is unsynchronised; a footer repeats the 10-byte header.
std::int64_t Id3v2TagSize(TMediaStream& stream, std::int64_t at, std::int64_t left) {
    if (left < kId3v2HeaderSize)
        return 0;
    std::array<std::uint8_t, kId3v2HeaderSize> header{};
    stream.Seek(at);
    stream.ReadBuffer(header);
    if (!HasId(header, "ID3") || header[3] == 0xFF || header[4] == 0xFF)
        return 0;
    std::int64_t body = 0;
    for (std::size_t i = 6; i < 10; ++i) {
        if (header[i] >= 0x80)
            return 0;
        body = (body << 7) | header[i];
    }
    const std::int64_t size =
        kId3v2HeaderSize + body + ((header[5] & kId3v2FooterFlag) != 0 ? kId3v2HeaderSize : 0);
    return size <= left ? size : 0;
}
constexpr std::size_t kCarried = 4;

} // namespace

std::int32_t TMpegFrameHdr::SamplesPerFrame() const {
    switch (Layer()) {
    case 1:
        return 384;
    case 2:
        return 1152;
    case 3:
        return VersionIndex == 1 ? 1152 : 576;
    default:
        return 0;
    }
}

std::string_view TMpegFrameHdr::LayerName() const {
    return kLayerNames[static_cast<std::size_t>(Layer())];
}

bool TMpegFrameHdr::Decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4)
        return false;
    std::copy_n(bytes.begin(), 4, Bytes.begin());
    VersionIndex = kVersionByBits[(Bytes[1] >> 3) & 3];
    const std::int32_t layer = Layer();
    if (VersionIndex == 0 || layer == 0) {
        BitRate = -1;
    } else {
        const std::size_t row =
            VersionIndex == 1 ? static_cast<std::size_t>(layer - 1) : (layer == 1 ? 3 : 4);
        BitRate = kBitRates[row][static_cast<std::size_t>(BitRateIndex())];
    }
    SampleRate = VersionIndex == 0 ? -1
                                   : kSampleRates[static_cast<std::size_t>(VersionIndex - 1)]
                                                 [static_cast<std::size_t>(SamplingIndex())];
    if (SampleRate <= 0) {
        FrameLength = 0;
    } else {
        // A frame holds SamplesPerFrame samples of BitRateBps / 8 bytes a
        // second. Layer I counts in 4-byte slots, whole slots only; only
        // MPEG-2 and 2.5 Layer III frames are half as long as MPEG-1 ones
        // (their Layer I and II frames hold as many samples as MPEG-1's).
        if (layer == 1)
            FrameLength = (BitRateBps() * 12 / SampleRate) * 4 + PaddingSize();
        else
            FrameLength = BitRateBps() * (SamplesPerFrame() / 8) / SampleRate + PaddingSize();
    }
    Valid = Sync() && VersionIndex != 0 && layer != 0 && BitRate != -1 && SampleRate != -1;
    return Valid;
}

std::int32_t TMpegFrameHdr::FindFrame(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4)
        return -1;
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] & 0xE0) == 0xE0 && Decode(bytes.subspan(i)))
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

TAudioInfo::TAudioInfo() {
    Reset();
}

void TAudioInfo::Reset() {
    Header.Valid = false;
    FirstFrameOffset = -1;
    AudioOffset = -1;
    IsVBR = false;
    VbrFrames = 0;
    VbrBytes = 0;
    Id3v2Bytes = 0;
    DurationMs = 0;
    ID3v1.TagPresent = false;
    FileSize = -1;
    FileAge = -1;
    FileAttr = 0;
}

void TAudioInfo::ReadFile(const std::string& fileName) {
    Reset();
    if (mediatext::TrimControls(fileName).empty())
        return;
    TFileStream stream(fileName, TFileStream::TMode::Read);
    ReadStream(stream, stream.Size());
    FileSize = stream.Size();
    FileAge = PackedFileTime(static_cast<std::int64_t>(stream.Status().st_mtime));
    FileAttr = FileAttributes(fileName, stream.Status());
}

void TAudioInfo::ReadStream(TMediaStream& stream, std::int64_t length) {
    Reset();
    const std::int64_t start = stream.Position();
    length = std::max<std::int64_t>(0, std::min(length, stream.Size() - start));

    // The frames begin behind the ID3v2 tags at the front, if any: a tag's
    // bytes (a cover picture above all) are no audio and may hold a pattern
    // that looks like a frame header.
    std::int64_t audioStart = 0;
    for (int k = 0; k < kMaxId3v2Tags; ++k) {
        const std::int64_t tag = Id3v2TagSize(stream, start + audioStart, length - audioStart);
        if (tag == 0)
            break;
        audioStart += tag;
    }
    Id3v2Bytes = audioStart;

    // First frame: 128-byte blocks, each later one carrying the last 4 bytes
    // of the one before, so a header across a block boundary is still seen.
    std::array<std::uint8_t, kBlockSize> buffer{};
    const std::int64_t scanned = length - audioStart;
    std::int64_t readSoFar = 0;
    std::size_t kept = 0;
    do {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(kBlockSize - kept), scanned - readSoFar));
        stream.Seek(start + audioStart + readSoFar);
        stream.ReadBuffer(std::span(buffer).subspan(kept, want));
        const std::size_t filled = kept + want;
        const std::int32_t found = Header.FindFrame(std::span(buffer).first(filled));
        if (found >= 0) {
            FirstFrameOffset = audioStart + readSoFar - static_cast<std::int64_t>(kept) + found;
            break;
        }
        readSoFar += static_cast<std::int64_t>(want);
        kept = std::min(kCarried, filled);
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(filled - kept),
                  buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
    } while (readSoFar < ScanLimit && readSoFar < scanned);

    // Second frame: a lone sync pattern in other data rarely has a valid
    // header exactly one frame further on.
    TMpegFrameHdr second;
    if (FirstFrameOffset >= 0 && Header.Valid) {
        const std::int64_t next = FirstFrameOffset + Header.FrameLength;
        if (next + 4 < length) {
            std::array<std::uint8_t, 4> bytes{};
            stream.Seek(start + next);
            stream.ReadBuffer(bytes);
            second.Decode(bytes);
            Header.Valid = second.Valid;
        }
    }
    AudioOffset = FirstFrameOffset;

    bool infoFrame = false;
    if (FirstFrameOffset >= 0 && Header.Valid)
        infoFrame = ReadVbrHeader(stream, start, length);

    const std::int64_t tail =
        (FirstFrameOffset >= 0 && Header.Valid) ? FirstFrameOffset + Header.FrameLength : 0;
    stream.Seek(start + tail);
    ID3v1.LoadFromStream(stream, length - tail);

    // An Info frame holds no sound, and its encoder picks its bit rate to
    // make room for the counts, not the stream's: the frame behind it tells
    // the bit rate, and the sound begins there.
    if (infoFrame && second.Valid) {
        AudioOffset = FirstFrameOffset + Header.FrameLength;
        Header = second;
    }

    if (!IsVBR) {
        if (FirstFrameOffset < 0 || Header.BitRate <= 0) {
            DurationMs = 0;
        } else {
            std::int64_t audio = length - AudioOffset;
            if (ID3v1.TagPresent)
                audio -= static_cast<std::int64_t>(kId3v1Size);
            audio = std::max<std::int64_t>(0, audio);
            DurationMs = audio * 8 / Header.BitRateBps() * 1000;
        }
    }
}

bool TAudioInfo::ReadVbrHeader(TMediaStream& stream, std::int64_t start, std::int64_t length) {
    // Xing: behind the side information, "Xing", a flags word, then the
    // frame count (flag 1) and the byte count (flag 2). "Info" in its place
    // is the same header in a constant-bit-rate file: no VBR, but neither is
    // its frame the first of the sound.
    const bool mono = Header.ChannelMode() == 3;
    const std::int64_t sideInfo = Header.VersionIndex == 1 ? (mono ? 21 : 36) : (mono ? 13 : 21);
    std::array<std::uint8_t, 16> bytes{};
    std::int64_t at = FirstFrameOffset + sideInfo;
    if (at + 12 < length) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(16, length - at));
        const auto xing = std::span(bytes).first(n);
        stream.Seek(start + at);
        stream.ReadBuffer(xing);
        TByteCursor cursor(xing);
        const auto id = cursor.Bytes(4);
        if (HasId(id, "Info"))
            return true;
        if (HasId(id, "Xing")) {
            IsVBR = true;
            const std::uint32_t flags = cursor.U32BE();
            if ((flags & 1) != 0)
                VbrFrames = cursor.U32BE();
            if ((flags & 2) != 0 && cursor.Has(4))
                VbrBytes = cursor.U32BE();
        }
    }
    // VBRI: 32 bytes behind the frame header, whatever the channel mode:
    // "VBRI", version 1, delay, quality, then the byte and frame counts.
    at = FirstFrameOffset + 4 + 32;
    std::array<std::uint8_t, 18> vbri{};
    if (!IsVBR && at + static_cast<std::int64_t>(vbri.size()) <= length) {
        stream.Seek(start + at);
        stream.ReadBuffer(vbri);
        TByteCursor cursor(vbri);
        if (HasId(cursor.Bytes(4), "VBRI") && cursor.U16BE() == 1) {
            IsVBR = true;
            cursor.Skip(4);
            VbrBytes = cursor.U32BE();
            VbrFrames = cursor.U32BE();
        }
    }
    if (IsVBR && Header.SampleRate > 0) {
        const double seconds =
            static_cast<double>(Header.SamplesPerFrame()) / Header.SampleRate * VbrFrames;
        DurationMs = static_cast<std::int64_t>(std::nearbyint(seconds)) * 1000;
    }
    return false;
}
