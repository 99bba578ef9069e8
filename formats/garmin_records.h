#pragma once
// The Garmin data types: a decoder and an encoder for each, both run by
// its one layout. The data of a packet, all numbers little-endian
// (formats/little_endian.h), a position as latitude s32 then longitude s32
// in semicircles (2^31 = 180 degrees), times u32 in seconds since
// 1989-12-31 00:00 UTC:
//
//   D100 waypoint  ident 6, posn, unused u32, comment 40                  58
//   D101           D100, proximity f32, symbol u8                         63
//   D102           D100, proximity f32, symbol u16                        64
//   D103           D100, symbol u8, display u8                            60
//   D104           D100, proximity f32, symbol u16, display u8            65
//   D105           posn, symbol u16, ident string                     11-61
//   D106           class u8, subclass 13, posn, symbol u16, ident string,
//                  link string
//   D107           D100, symbol u8, display u8, proximity f32, colour u8  65
//   D108           class, colour, display, attributes (u8 each), symbol
//                  u16, subclass 18, posn, altitude f32, depth f32,
//                  proximity f32, state 2, country 2, then six strings:
//                  ident, comment, facility, city, address, crossroad
//   D109           dtyp u8 (1), class u8, colour and display in one byte
//                  (colour bits 0-4, display bits 5-6), attributes u8,
//                  symbol u16, subclass 18, posn, altitude, depth,
//                  proximity, state 2, country 2, ete u32, six strings
//   D110           D109 with temperature f32, time u32 and category u16
//                  after the ete, then the six strings
//   D200 route header  number u8                                           1
//   D201               number u8, comment 20                              21
//   D202               ident string
//   D210 route link    class u16, subclass 18, ident string
//   D300 track point   posn, time, new-track u8                           13
//   D301               posn, time, altitude f32, depth f32, new-track u8  21
//   D302               posn, time, altitude, depth, temperature f32,
//                      new-track u8                                       25
//   D304               posn, time, altitude, distance f32, heart rate u8,
//                      cadence u8, sensor u8 (no new-track flag)           23
//   D310 track header  display u8, colour u8, ident string
//   D311               index u16                                           2
//   D312               as D310
//
// A string is NUL-ended; the D108-D110 strings hold at most 51, 51, 31, 25,
// 51 and 51 bytes with their NUL, the others 51. A float of 1.0e25 (read
// back as about 9.9999996e24) means "not known", as a time of 0, 7FFFFFFFh
// or FFFFFFFFh does. The decoders refuse data shorter or longer than its
// layout and a string that runs past the packet or its bound: they never
// read past the data they are given.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plotkeep::formats::garmin {

using Data = std::span<const std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;

// The receivers' "not known" float, and the test for it.
inline constexpr float kUnknown = 1.0e25f;
inline bool isKnown(float value) {
    return value == value && !(value >= 1.0e24f || value <= -1.0e24f);
}
inline std::optional<float> known(float value) {
    return isKnown(value) ? std::optional<float>(value) : std::nullopt;
}
// The time stamps that mean "no time".
inline constexpr std::uint32_t kNoTime = 0xFFFFFFFF;
inline bool isTime(std::uint32_t stamp) {
    return stamp != 0 && stamp != 0x7FFFFFFF && stamp != 0xFFFFFFFF;
}

// The product data (id 255): product id, software version (in hundredths:
// 301 is 3.01), and the description, its first NUL-ended string.
struct ProductData {
    std::uint16_t productId = 0;
    std::int16_t softwareVersion = 0;
    std::string description;
};
// Nothing for data shorter than the two numbers; a description without its
// NUL is taken up to the end of the data.
std::optional<ProductData> decodeProductData(Data data);
Bytes encodeProductData(const ProductData& product);

struct Waypoint {
    std::string identifier;  // D100-D104, D107: 6 bytes as sent
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    std::uint32_t unused = 0;   // the 4 bytes after a D100 position
    std::string comment;        // D100-D104, D107: 40 bytes as sent
    float altitude = kUnknown;  // metres
    float depth = kUnknown;
    float proximity = kUnknown;
    float temperature = kUnknown;  // degrees Celsius
    std::uint32_t time = kNoTime;
    std::uint16_t symbol = 0;
    std::uint8_t display = 0;
    std::uint8_t colour = 0;
    std::uint8_t wptClass = 0;
    std::uint8_t attributes = 0;
    std::array<std::uint8_t, 18> subclass{};
    std::string state;    // 2 bytes as sent, D108-D110
    std::string country;  // 2 bytes as sent
    std::uint32_t ete = 0xFFFFFFFF;
    std::uint16_t category = 0;
    std::string facility;
    std::string city;
    std::string address;
    std::string crossRoad;
    std::string link;  // D106
    bool operator==(const Waypoint&) const = default;
};

struct RouteHeader {
    std::uint8_t number = 0;  // D200, D201
    std::string comment;      // D201: 20 bytes as sent
    std::string identifier;   // D202
    bool operator==(const RouteHeader&) const = default;
};

struct RouteLink {
    std::uint16_t linkClass = 0;
    std::array<std::uint8_t, 18> subclass{};
    std::string identifier;
    bool operator==(const RouteLink&) const = default;
};

struct TrackPoint {
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    std::uint32_t time = kNoTime;
    float altitude = kUnknown;
    float depth = kUnknown;
    float temperature = kUnknown;
    float distance = kUnknown;
    std::uint8_t newTrack = 0;  // as sent: a receiver sends 1 for a new track
    std::uint8_t heartRate = 0;
    std::uint8_t cadence = 0;
    std::uint8_t sensor = 0;
    bool operator==(const TrackPoint&) const = default;
};

struct TrackHeader {
    std::string identifier;  // D310, D312
    bool display = true;
    std::uint8_t colour = 0;
    std::uint16_t index = 0;  // D311
    bool operator==(const TrackHeader&) const = default;
};

// Whether this program knows the layout of the type.
bool isWaypointType(unsigned type);
bool isRouteHeaderType(unsigned type);
bool isRouteLinkType(unsigned type);
bool isTrackPointType(unsigned type);
bool isTrackHeaderType(unsigned type);
// Whether the waypoint type has an altitude (D108-D110).
bool hasAltitude(unsigned type);
// The identifier length of a type with a fixed one (6), else nothing.
std::optional<std::size_t> fixedIdentifierLength(unsigned type);

// Nothing for a type not known, data of the wrong size, a string without
// its NUL within the data or its bound.
std::optional<Waypoint> decodeWaypoint(unsigned type, Data data);
std::optional<RouteHeader> decodeRouteHeader(unsigned type, Data data);
std::optional<RouteLink> decodeRouteLink(unsigned type, Data data);
std::optional<TrackPoint> decodeTrackPoint(unsigned type, Data data);
std::optional<TrackHeader> decodeTrackHeader(unsigned type, Data data);

// The data of the type. Fixed texts are padded with blanks or cut to their
// field; strings are cut to their bound less the NUL. Empty for a type
// not known.
Bytes encodeWaypoint(unsigned type, const Waypoint& waypoint);
Bytes encodeRouteHeader(unsigned type, const RouteHeader& header);
Bytes encodeRouteLink(unsigned type, const RouteLink& link);
Bytes encodeTrackPoint(unsigned type, const TrackPoint& point);
Bytes encodeTrackHeader(unsigned type, const TrackHeader& header);

}  // namespace plotkeep::formats::garmin
