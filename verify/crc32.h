#pragma once
// CRC-32 (the polynomial of zip and PNG, reflected, initial and final value
// all ones) fed in runs of any length. Long runs fold 64 or 256 bytes a step
// with carry-less multiplication where the processor has it, eight bytes a
// step through tables elsewhere.
#include <cstdint>
#include <span>

class TCrc32 {
public:
    void Feed(std::span<const std::uint8_t> data);
    std::uint32_t Value() const { return ~m_state; }

private:
    std::uint32_t m_state = 0xFFFFFFFFu;
};
