#pragma once
// WAV files built byte by byte, so that a test can give every size field the
// value it is about.
#include <cstdint>
#include <string>
#include <vector>

namespace wavebytes {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
inline void Put64(Bytes& out, std::uint64_t v) {
    Put32(out, static_cast<std::uint32_t>(v));
    Put32(out, static_cast<std::uint32_t>(v >> 32));
}
inline void PutId(Bytes& out, const char* id) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(id[i]));
}
inline void PutChunk(Bytes& out, const char* id, const Bytes& body) {
    PutId(out, id);
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2)
        out.push_back(0);
}
inline Bytes Format(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                    std::uint16_t bits) {
    Bytes fmt;
    const auto align = static_cast<std::uint16_t>(channels * bits / 8);
    Put16(fmt, tag);
    Put16(fmt, channels);
    Put32(fmt, rate);
    Put32(fmt, rate * align);
    Put16(fmt, align);
    Put16(fmt, bits);
    return fmt;
}
// RIFF/WAVE with a format chunk, optional chunks before the data, and a
// data chunk whose declared size may differ from the samples that follow.
inline Bytes Wave(const Bytes& fmt, std::uint32_t declaredData, const Bytes& samples,
                  const Bytes& before = {}) {
    Bytes out;
    PutId(out, "RIFF");
    Put32(out, 0); // filled below
    PutId(out, "WAVE");
    PutChunk(out, "fmt ", fmt);
    out.insert(out.end(), before.begin(), before.end());
    PutId(out, "data");
    Put32(out, declaredData);
    out.insert(out.end(), samples.begin(), samples.end());
    const auto riff = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    return out;
}

} // namespace wavebytes
