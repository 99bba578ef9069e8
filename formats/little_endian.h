#pragma once
// Little-endian numbers in a span of bytes, the byte order of the Garmin
// link and of the PLK record. Every reader and writer of those bytes goes
// through these, so no code of the program shifts bytes of its own.
//
// A read or write past the end of the span throws std::out_of_range: the
// record decoders check a packet's size first, so for them that is a fault
// of the program, never of the data.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace plotkeep::formats::le {

using Bytes = std::span<const std::uint8_t>;

inline void need(std::size_t size, std::size_t at, std::size_t width) {
    if (at > size || size - at < width)
        throw std::out_of_range("little-endian field past its bytes");
}

inline std::uint16_t u16(Bytes bytes, std::size_t at = 0) {
    need(bytes.size(), at, 2);
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
inline std::int16_t s16(Bytes bytes, std::size_t at = 0) {
    return static_cast<std::int16_t>(u16(bytes, at));
}
// Three bytes, as a PLK record keeps the upper part of a position.
inline std::uint32_t u24(Bytes bytes, std::size_t at = 0) {
    need(bytes.size(), at, 3);
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16;
}
inline std::uint32_t u32(Bytes bytes, std::size_t at = 0) {
    need(bytes.size(), at, 4);
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}
inline std::int32_t s32(Bytes bytes, std::size_t at = 0) {
    return static_cast<std::int32_t>(u32(bytes, at));
}
// An IEEE 754 single, as the receivers send altitudes, depths and
// distances.
inline float f32(Bytes bytes, std::size_t at = 0) { return std::bit_cast<float>(u32(bytes, at)); }

// Writes into bytes at at.
inline void put16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
    need(bytes.size(), at, 2);
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void put32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    need(bytes.size(), at, 4);
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void putFloat(std::span<std::uint8_t> bytes, std::size_t at, float value) {
    put32(bytes, at, std::bit_cast<std::uint32_t>(value));
}

// Appends to a packet being built.
inline void append16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void append32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void appendFloat(std::vector<std::uint8_t>& out, float value) {
    append32(out, std::bit_cast<std::uint32_t>(value));
}

}  // namespace plotkeep::formats::le
