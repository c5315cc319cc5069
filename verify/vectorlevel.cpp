#include "verify/vectorlevel.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<TVectorLevel> g_limit{TVectorLevel::Widest};

TVectorLevel Probe() {
#if defined(__x86_64__)
    // The library checks that the system saves the wide registers too.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq") &&
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("avx2"))
        return TVectorLevel::Widest;
    if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1") &&
        __builtin_cpu_supports("avx2"))
        return TVectorLevel::Wide;
#endif
    return TVectorLevel::Plain;
}

} // namespace

TVectorLevel ProcessorVectorLevel() {
    static const TVectorLevel level = Probe();
    return level;
}

TVectorLevel VectorLevel() {
    return std::min(ProcessorVectorLevel(), g_limit.load(std::memory_order_relaxed));
}

void LimitVectorLevel(TVectorLevel level) {
    g_limit.store(level, std::memory_order_relaxed);
}
