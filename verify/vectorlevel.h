#pragma once
// Which vector instructions the checksums use: the widest the processor
// offers, unless lowered (the tests compare every level the machine has
// with the plain code; the benchmark prints each level's time).
enum class TVectorLevel {
    Plain,  // tables, one sample at a time
    Wide,   // 128-bit carry-less multiplication, AVX2
    Widest, // AVX-512 with 512-bit carry-less multiplication
};

// The level in use: the lower of the processor's and the limit.
TVectorLevel VectorLevel();
// The processor's own level.
TVectorLevel ProcessorVectorLevel();
// Lowers (or restores) the level used from now on, in this process.
void LimitVectorLevel(TVectorLevel level);
