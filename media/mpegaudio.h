#pragma once
// MPEG audio streams: TMpegFrameHdr decodes one 4-byte frame header and finds
// the first valid one in a buffer; TAudioInfo passes over the ID3v2 tags at
// the front of a file, scans for the first frame, checks it against the next
// one, recognises a Xing or VBRI header (and passes over an Info frame, a
// constant-bit-rate file's counts), reads the ID3v1 tag at the end and
// works out the play time. It reads about 10 KB behind the tags and a few
// small pieces elsewhere, never the whole file.
#include "media/id3v1.h"
#include "media/mediastream.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class TMpegFrameHdr {
public:
    // The header bytes as they stand in the stream, byte 0 first.
    std::array<std::uint8_t, 4> Bytes{};
    bool Valid = false;
    // 0 reserved, 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5.
    std::int32_t VersionIndex = 0;
    // kbit/s; 0 free format; -1 invalid.
    std::int32_t BitRate = 0;
    // Hz; -1 invalid.
    std::int32_t SampleRate = 0;
    // Bytes from this header to the next; 0 when SampleRate is not positive.
    std::int32_t FrameLength = 0;

    // False and nothing changed when fewer than 4 bytes are given; else
    // decodes the first 4 and returns Valid.
    bool Decode(std::span<const std::uint8_t> bytes);
    // The offset of the first valid header in the bytes, or -1. The fields
    // keep the last header tried.
    std::int32_t FindFrame(std::span<const std::uint8_t> bytes);

    bool Sync() const { return Bytes[0] == 0xFF && (Bytes[1] & 0xE0) == 0xE0; }
    // 1, 2 or 3; 0 reserved.
    std::int32_t Layer() const { return (4 - ((Bytes[1] >> 1) & 3)) % 4; }
    std::string_view LayerName() const;
    std::int32_t BitRateIndex() const { return Bytes[2] >> 4; }
    std::int32_t SamplingIndex() const { return (Bytes[2] >> 2) & 3; }
    bool Padded() const { return (Bytes[2] & 0x02) != 0; }
    std::int32_t PaddingSize() const { return Padded() ? (Layer() == 1 ? 4 : 1) : 0; }
    // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono.
    std::int32_t ChannelMode() const { return Bytes[3] >> 6; }
    std::int32_t BitRateBps() const { return BitRate * 1000; }
    // Samples a frame holds: 384 for Layer I, 1152 for Layer II, 1152 for
    // MPEG-1 Layer III and 576 for MPEG-2 and 2.5 Layer III; 0 reserved.
    std::int32_t SamplesPerFrame() const;
};

class TAudioInfo {
public:
    TAudioInfo();

    // The first frame found, or the one behind it when that one is an Info
    // frame; its Valid is overwritten by the second-frame check.
    TMpegFrameHdr Header;
    // The ID3v1 tag at the end of the scanned region.
    TID3v1Tag ID3v1;
    // Offset of the first frame header from the start of the region; -1 none.
    // 64-bit: the tags in front may take more than 2 GB.
    std::int64_t FirstFrameOffset = -1;
    // Offset of the first frame of sound: FirstFrameOffset, or the frame
    // behind it when that one is an Info frame; -1 none.
    std::int64_t AudioOffset = -1;
    // Bytes taken by the ID3v2 tags at the front of the region.
    std::int64_t Id3v2Bytes = 0;
    // A Xing or VBRI header was found; its frame and byte counts (0 when it
    // gives none).
    bool IsVBR = false;
    std::uint32_t VbrFrames = 0;
    std::uint32_t VbrBytes = 0;
    // Play time in milliseconds, always whole seconds. 64-bit: a 4 GB file
    // at a low bit rate plays longer than 2^31 ms.
    std::int64_t DurationMs = 0;
    // Bytes searched for the first frame behind the ID3v2 tags.
    std::int32_t ScanLimit = 10240;
    // 64-bit so that files of 4 GB and more report their size; -1 after Reset.
    std::int64_t FileSize = -1;
    // Packed DOS date-time of the last modification; -1 after Reset.
    std::int32_t FileAge = -1;
    std::int32_t FileAttr = 0;

    void Reset();
    // Reads the named file; a blank name leaves the reader reset. Raises
    // EMediaError when the file cannot be opened or read.
    void ReadFile(const std::string& fileName);
    // Scans `length` bytes from the stream's position (fewer when the stream
    // ends sooner).
    void ReadStream(TMediaStream& stream, std::int64_t length);

private:
    // Reads a Xing or VBRI header in the first frame; true when that frame
    // holds an Info header instead.
    bool ReadVbrHeader(TMediaStream& stream, std::int64_t start, std::int64_t length);
};
