// The tags of any format over any bytes: no crash, no hang, and what comes
// back keeps its limits.
#include "media/filetags.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TFileTags tags = ReadFileTagsFromBytes(std::span<const std::uint8_t>(data, size));
    if (tags.Picture.size() > kMaxTagPictureBytes || tags.Picture.size() > size)
        std::abort();
    // A type is given only with a picture, and always as "kind/subtype".
    if (!tags.PictureMime.empty() &&
        (tags.Picture.empty() || tags.PictureMime.find('/') == std::string::npos))
        std::abort();
    if (tags.Track < 0 || tags.LengthMs < -1)
        std::abort();
    return 0;
}
