// The cover image check over any bytes: it never reads outside them, and
// what it passes has a kind and sides within the limit.
#include "musicbrainz/coverimage.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TImageCheck check = CheckCoverImage(std::span<const std::uint8_t>(data, size));
    if (check.Offset > size)
        std::abort();
    if (check.Ok() && (check.Kind == TImageKind::None || check.Width == 0 || check.Height == 0 ||
                       check.Width > kMaxImageSide || check.Height > kMaxImageSide))
        std::abort();
    return 0;
}
