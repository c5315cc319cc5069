#pragma once
// CRC-32 (the polynomial of zip and PNG, reflected, initial and final value
// all ones) fed in runs of any length; eight bytes a step.
#include <array>
#include <cstdint>
#include <span>

namespace crc32detail {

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

inline constexpr auto kTables = MakeTables();

} // namespace crc32detail

class TCrc32 {
public:
    void Feed(std::span<const std::uint8_t> data) {
        const auto& t = crc32detail::kTables;
        std::uint32_t c = m_state;
        const std::uint8_t* p = data.data();
        std::size_t n = data.size();
        for (; n >= 8; n -= 8, p += 8) {
            const std::uint32_t a =
                c ^ (static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                     (static_cast<std::uint32_t>(p[2]) << 16) |
                     (static_cast<std::uint32_t>(p[3]) << 24));
            c = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^
                t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        }
        for (; n > 0; --n, ++p)
            c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
        m_state = c;
    }
    std::uint32_t Value() const { return ~m_state; }

private:
    std::uint32_t m_state = 0xFFFFFFFFu;
};
