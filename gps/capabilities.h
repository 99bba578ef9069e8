#pragma once
// Which data types a receiver speaks: one small record that every transfer
// reads its types from, filled from the receiver's protocol array (packet
// 253) or, for the products that send none, from the table of them.
//
// The protocol array is a run of 3-byte entries: a tag ('P' physical, 'L'
// link, 'A' application, 'D' data, 'T' and others) and a 16-bit number.
// Each D entry belongs to the A entry just before it, in the order that
// protocol lists its types: A100 waypoint; A200 route header, point;
// A201 route header, point, link; A300 point; A301 and A302 track header,
// point. The D entries of any other A entry (A400 proximity, A500 almanac,
// ...) are passed over, and so are repeated transfer protocols.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/garmin_records.h"

namespace plotkeep::gps {

// How a receiver spells its identifiers.
enum class Charset {
    upperAscii,   // A-Z, 0-9, a few signs, as the keypad types them
    windows1252,  // mixed case, code page 1252 (never UTF-8 bytes)
};

struct Capabilities {
    unsigned productId = 0;
    int softwareVersion = 0;  // in hundredths: 301 is 3.01
    std::string description;
    bool fromArray = false;     // else from the table of products without one
    unsigned linkProtocol = 1;  // L001; L002 (panel-mount units) is not spoken here
    std::optional<unsigned> waypointType;
    std::optional<unsigned> routeProtocol;  // 200 or 201
    std::optional<unsigned> routeHeaderType;
    std::optional<unsigned> routePointType;
    std::optional<unsigned> routeLinkType;    // A201 only
    std::optional<unsigned> trackProtocol;    // 300, 301 or 302
    std::optional<unsigned> trackHeaderType;  // A301, A302
    std::optional<unsigned> trackPointType;
    // Identifier length of the waypoint type: 6 for the fixed ones, else
    // the product's.
    std::size_t identifierLength = 10;
    Charset charset = Charset::upperAscii;
    // Every A entry of the array, for telling what a receiver offers instead.
    std::vector<unsigned> applicationProtocols;
};

// The capabilities of a product that sends no protocol array; nothing
// for a product not in the table, which must send one.
std::optional<Capabilities> capabilitiesOfTable(const formats::garmin::ProductData& product);

// The capabilities a protocol array gives a product.
Capabilities capabilitiesOfArray(const formats::garmin::ProductData& product,
                                 std::span<const std::uint8_t> array);

// "A800 realtime position only", when the receiver offers position data
// but no transfer at all; else empty.
std::string realtimeOnlyText(const Capabilities& capabilities);

}  // namespace plotkeep::gps
