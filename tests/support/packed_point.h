#pragma once
// A point's texts made from the numbers of its packed fields, as a PLK
// record stores them: 24-bit latitude and longitude, 32-bit time, each
// little-endian.

#include <array>
#include <cstdint>

#include "formats/point_text.h"

namespace plotkeep::testing {

template <std::size_t N>
std::array<std::uint8_t, N> littleEndian(std::uint32_t value) {
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

inline formats::PointText pointOf(std::uint32_t latitude, std::uint32_t longitude,
                                  std::uint32_t time) {
    return formats::formatPoint(littleEndian<3>(latitude), littleEndian<3>(longitude),
                                littleEndian<4>(time));
}

}  // namespace plotkeep::testing
