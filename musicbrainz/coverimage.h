#pragma once
// The check of a fetched cover image before it is saved or embedded: only
// a whole JPEG or PNG of sane size passes. The bytes are walked with a
// cursor that never reads past their end: a JPEG from its start-of-image
// marker through its segments (a frame header of sane size among them)
// and its scans to the end-of-image marker; a PNG from its signature and
// header chunk through every chunk (each CRC checked) to its end chunk,
// with image data on the way. No pixel is decoded.
#include <cstddef>
#include <cstdint>
#include <span>

enum class TImageKind { None, Jpeg, Png };

enum class TImageFault {
    None,
    Empty,
    NotImage,  // neither a JPEG nor a PNG start
    Truncated, // the bytes end inside the image
    Damaged,   // a marker, segment or chunk that cannot be
    BadSize,   // no width or height, or a side beyond kMaxImageSide
};

// The longest side a cover may have, in pixels.
inline constexpr std::uint32_t kMaxImageSide = 16384;

struct TImageCheck {
    TImageKind Kind = TImageKind::None;
    TImageFault Fault = TImageFault::Empty;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    // Bits per pixel, over all channels (24 for an 8-bit RGB image; an
    // indexed PNG's bits per index), and the entries of an indexed PNG's
    // palette (0 for any other image).
    std::uint32_t Depth = 0;
    std::uint32_t Colours = 0;
    std::size_t Offset = 0; // where the fault was found
    bool Ok() const { return Fault == TImageFault::None; }
};

TImageCheck CheckCoverImage(std::span<const std::uint8_t> data);
