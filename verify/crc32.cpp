#include "verify/crc32.h"

#include "verify/vectorlevel.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr std::array<std::array<std::uint32_t, 256>, 8> MakeTables() {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t s = 1; s < 8; ++s)
        for (std::size_t i = 0; i < 256; ++i)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

constexpr auto kTables = MakeTables();

std::uint32_t ByTables(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
    const auto& t = kTables;
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t a =
            c ^
            (static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
             (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
        c = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^
            t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; --n, ++p)
        c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c;
}

#if defined(__x86_64__)

__m128i Load(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x folded 128 bits forward onto next.
__attribute__((target("pclmul"))) __m128i Fold(__m128i x, __m128i next, __m128i k) {
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), next), low);
}

// Folding by carry-less multiplication. The constants are the reflected
// x^(d+32) and x^(d-32) mod P, shifted left one bit, for folding a 128-bit
// lane d bits forward (d = 2048 and 512 for the 512-bit lanes, 512 for four
// 128-bit lanes, 128 for one), then x^64, then P and floor(x^64/P) for the
// Barrett reduction.
constexpr long long kFold2048Low = 0x011542778a, kFold2048High = 0x01322d1430;
constexpr long long kFold512Low = 0x0154442bd4, kFold512High = 0x01c6e41596;
constexpr long long kFold128Low = 0x01751997d0, kFold128High = 0x00ccaa009e;

// x, a 128-bit fold accumulator, then n more bytes (a multiple of 16)
// folded in and reduced to the 32-bit state.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t Reduce(__m128i x1, const std::uint8_t* p,
                                                              std::size_t n) {
    const __m128i k3k4 = _mm_set_epi64x(kFold128High, kFold128Low);
    const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    for (; n >= 16; n -= 16, p += 16)
        x1 = Fold(x1, Load(p), k3k4);

    // 128 bits to 64, then Barrett reduction to 32.
    const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), k5k0, 0x00), x2);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask), poly, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, mask), poly, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

// Four 128-bit lanes, 64 bytes a step. n is at least 64 and a multiple of
// 16; c is the running (inverted) state.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t
ByFolding(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
    const __m128i k1k2 = _mm_set_epi64x(kFold512High, kFold512Low);
    const __m128i k3k4 = _mm_set_epi64x(kFold128High, kFold128Low);

    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x2 = Load(p + 16);
    __m128i x3 = Load(p + 32);
    __m128i x4 = Load(p + 48);
    p += 64;
    n -= 64;
    while (n >= 64) {
        const __m128i x5 = _mm_clmulepi64_si128(x1, k1k2, 0x00);
        const __m128i x6 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
        const __m128i x7 = _mm_clmulepi64_si128(x3, k1k2, 0x00);
        const __m128i x8 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
        x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k1k2, 0x11), x5), Load(p));
        x2 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x2, k1k2, 0x11), x6), Load(p + 16));
        x3 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x3, k1k2, 0x11), x7), Load(p + 32));
        x4 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x4, k1k2, 0x11), x8), Load(p + 48));
        p += 64;
        n -= 64;
    }
    x1 = Fold(x1, x2, k3k4);
    x1 = Fold(x1, x3, k3k4);
    x1 = Fold(x1, x4, k3k4);
    return Reduce(x1, p, n);
}

// The compiler's own AVX-512 header trips its uninitialised-value warning
// (its "undefined" vectors).
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define LORIMEL_WIDEST "avx512f,vpclmulqdq,pclmul,sse4.1"

// Each 128-bit lane of x folded forward onto next (k holds the two
// constants of the distance in every lane).
__attribute__((target(LORIMEL_WIDEST))) __m512i Fold512(__m512i x, __m512i next, __m512i k) {
    // 0x96: the exclusive or of the three.
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00),
                                     _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96);
}

// Four 512-bit lanes, 256 bytes a step; n is at least 256 and a multiple of
// 16.
__attribute__((target(LORIMEL_WIDEST))) std::uint32_t
ByWidestFolding(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
    const __m512i k2048 = _mm512_broadcast_i32x4(_mm_set_epi64x(kFold2048High, kFold2048Low));
    const __m512i k512 = _mm512_broadcast_i32x4(_mm_set_epi64x(kFold512High, kFold512Low));
    const __m128i k128 = _mm_set_epi64x(kFold128High, kFold128Low);

    __m512i x0 = _mm512_xor_si512(_mm512_loadu_si512(p),
                                  _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(c))));
    __m512i x1 = _mm512_loadu_si512(p + 64);
    __m512i x2 = _mm512_loadu_si512(p + 128);
    __m512i x3 = _mm512_loadu_si512(p + 192);
    p += 256;
    n -= 256;
    for (; n >= 256; n -= 256, p += 256) {
        x0 = Fold512(x0, _mm512_loadu_si512(p), k2048);
        x1 = Fold512(x1, _mm512_loadu_si512(p + 64), k2048);
        x2 = Fold512(x2, _mm512_loadu_si512(p + 128), k2048);
        x3 = Fold512(x3, _mm512_loadu_si512(p + 192), k2048);
    }
    x1 = Fold512(x0, x1, k512);
    x2 = Fold512(x1, x2, k512);
    x3 = Fold512(x2, x3, k512);
    for (; n >= 64; n -= 64, p += 64)
        x3 = Fold512(x3, _mm512_loadu_si512(p), k512);
    // The four lanes of the last 64 bytes into one.
    __m128i x = _mm512_extracti32x4_epi32(x3, 0);
    x = Fold(x, _mm512_extracti32x4_epi32(x3, 1), k128);
    x = Fold(x, _mm512_extracti32x4_epi32(x3, 2), k128);
    x = Fold(x, _mm512_extracti32x4_epi32(x3, 3), k128);
    // The rest runs in the 128-bit instructions' older encoding: with the
    // wide registers' upper halves still in use each of them would wait on
    // those halves (the compiler leaves this out of the jump to Reduce).
    _mm256_zeroupper();
    return Reduce(x, p, n);
}

#pragma GCC diagnostic pop

#endif

} // namespace

void TCrc32::Feed(std::span<const std::uint8_t> data) {
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
#if defined(__x86_64__)
    const TVectorLevel level = n >= 64 ? CrcVectorLevel() : TVectorLevel::Plain;
    if (level != TVectorLevel::Plain) {
        const std::size_t folded = n & ~std::size_t{15};
        m_state = level == TVectorLevel::Widest && folded >= 256
                      ? ByWidestFolding(m_state, p, folded)
                      : ByFolding(m_state, p, folded);
        p += folded;
        n -= folded;
    }
#endif
    m_state = ByTables(m_state, p, n);
}
