#include "verify/vectorlevel.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<TVectorLevel> g_limit{TVectorLevel::Widest};

TVectorFeatures Probe() {
    TVectorFeatures f;
#if defined(__x86_64__)
    // The library checks that the system saves the wide registers too.
    f.Pclmul = __builtin_cpu_supports("pclmul");
    f.Sse41 = __builtin_cpu_supports("sse4.1");
    f.Avx2 = __builtin_cpu_supports("avx2");
    f.Avx512f = __builtin_cpu_supports("avx512f");
    f.Vpclmulqdq = __builtin_cpu_supports("vpclmulqdq");
#endif
    return f;
}

const TVectorFeatures& Processor() {
    static const TVectorFeatures features = Probe();
    return features;
}

TVectorLevel Limited(TVectorLevel level) {
    return std::min(level, g_limit.load(std::memory_order_relaxed));
}

} // namespace

TVectorLevel CrcLevelFor(const TVectorFeatures& f) {
    if (!f.Pclmul || !f.Sse41)
        return TVectorLevel::Plain;
    return f.Avx512f && f.Vpclmulqdq ? TVectorLevel::Widest : TVectorLevel::Wide;
}

TVectorLevel ProductsLevelFor(const TVectorFeatures& f) {
    if (!f.Avx2)
        return TVectorLevel::Plain;
    // Processors before the 512-bit carry-less multiplication slow their
    // clock for AVX-512's multiplications: they keep to AVX2.
    return f.Avx512f && f.Vpclmulqdq ? TVectorLevel::Widest : TVectorLevel::Wide;
}

TVectorLevel CrcVectorLevel() {
    static const TVectorLevel level = CrcLevelFor(Processor());
    return Limited(level);
}

TVectorLevel ProductsVectorLevel() {
    static const TVectorLevel level = ProductsLevelFor(Processor());
    return Limited(level);
}

TVectorLevel ProcessorVectorLevel() {
    return std::max(CrcLevelFor(Processor()), ProductsLevelFor(Processor()));
}

TVectorLevel VectorLevel() {
    return Limited(ProcessorVectorLevel());
}

void LimitVectorLevel(TVectorLevel level) {
    g_limit.store(level, std::memory_order_relaxed);
}
