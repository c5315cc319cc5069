// CUE sheets of any bytes, laid out against files of made-up lengths.
#include "fuzz/discimagefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzDiscImage(data, size, ParseCueSheet);
}
