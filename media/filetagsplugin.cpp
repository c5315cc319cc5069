// libLorimelTags.so: the TagLib reader behind the entry points of
// filetagsplugin.h. Nothing throws out of it (ReadFileTags never throws;
// a failed allocation of the result leaves it empty).
#include "media/filetagsplugin.h"

#include <new>
#include <span>
#include <string>

#define LORIMEL_EXPORT extern "C" __attribute__((visibility("default")))

LORIMEL_EXPORT int LorimelTagsAbi() {
    return kTagsAbi;
}

LORIMEL_EXPORT void LorimelReadFileTags(const char* path, std::size_t pathLength,
                                        const TFileTagsRequest* request, TFileTags* out) noexcept {
    try {
        *out = ReadFileTags(std::string(path, pathLength), *request);
    } catch (const std::bad_alloc&) {
        *out = TFileTags{};
    }
}

LORIMEL_EXPORT void LorimelReadFileTagsFromBytes(const std::uint8_t* bytes, std::size_t size,
                                                 const TFileTagsRequest* request,
                                                 TFileTags* out) noexcept {
    try {
        *out = ReadFileTagsFromBytes(std::span<const std::uint8_t>(bytes, size), *request);
    } catch (const std::bad_alloc&) {
        *out = TFileTags{};
    }
}
