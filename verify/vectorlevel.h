#pragma once
// Which vector instructions the checksums use: the widest the processor
// offers, unless lowered (the tests compare every level the machine has
// with the plain code; the benchmark prints each level's time). The CRC-32
// and the AccurateRip products rest on different instructions, so each
// takes the widest level of its own that the processor has.
enum class TVectorLevel {
    Plain,  // tables, one sample at a time
    Wide,   // 128-bit carry-less multiplication (CRC-32), AVX2 (products)
    Widest, // 512-bit carry-less multiplication (CRC-32), AVX-512 (products)
};

// What the processor offers, with the system's saving of the wide
// registers (AVX2 and AVX-512 count only when it saves them).
struct TVectorFeatures {
    bool Pclmul = false;
    bool Sse41 = false;
    bool Avx2 = false;
    bool Avx512f = false;
    bool Vpclmulqdq = false;
};

// The widest level the CRC-32 and the products can use with these features.
TVectorLevel CrcLevelFor(const TVectorFeatures& features);
TVectorLevel ProductsLevelFor(const TVectorFeatures& features);

// The level in use for each: the lower of the processor's and the limit.
TVectorLevel CrcVectorLevel();
TVectorLevel ProductsVectorLevel();
// The higher of the two.
TVectorLevel VectorLevel();
// The processor's own level, the higher of the two.
TVectorLevel ProcessorVectorLevel();
// Lowers (or restores) the level used from now on, in this process.
void LimitVectorLevel(TVectorLevel level);
