#pragma once
// The entry points of libLorimelTags.so, the library that holds the TagLib
// reader (filetags.h) for the player, which opens it when it first reads a
// file's tags. The structures cross as they are: the library is built with
// the program, and TagsAbi tells a library of another build apart.
#include "media/filetags.h"

#include <cstddef>
#include <cstdint>

inline constexpr const char* kTagsLibraryFileName = "libLorimelTags.so";

// Changes whenever TFileTags, TFileTagsRequest or an entry point changes.
inline constexpr int kTagsAbi = 2;

extern "C" {
using TTagsAbiFn = int (*)();
// Fill *out (an empty TFileTags) as ReadFileTags and ReadFileTagsFromBytes do.
using TReadFileTagsFn = void (*)(const char* path, std::size_t pathLength,
                                 const TFileTagsRequest* request, TFileTags* out);
using TReadFileTagsFromBytesFn = void (*)(const std::uint8_t* bytes, std::size_t size,
                                          const TFileTagsRequest* request, TFileTags* out);
}

inline constexpr const char* kTagsAbiSymbol = "LorimelTagsAbi";
inline constexpr const char* kReadFileTagsSymbol = "LorimelReadFileTags";
inline constexpr const char* kReadFileTagsFromBytesSymbol = "LorimelReadFileTagsFromBytes";
