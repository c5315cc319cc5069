// The check of a downloaded encoder library reads any bytes a server sends.
#include "download/elfcheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)EncoderLibraryProblem(std::span<const std::uint8_t>(data, size));
    return 0;
}
