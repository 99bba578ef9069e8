#pragma once
// What an upload sends: waypoints, routes and track points as the receiver
// takes them, and their packets. Names from other programs are fitted to
// what the receiver's keypad could have typed by formats/receiver_names.h.
//
// To a receiver of products 13 and 41 (and the others without a protocol
// array of the same types), all numbers little-endian, 2^31 semicircles =
// 180 degrees:
//
//   waypoint (35), route point (30)  identifier 6, latitude s32,
//                                    longitude s32, 4 bytes of 0, comment 40
//   route header (29)                route number u8 (0-19); product 41 adds
//                                    a comment of 20 characters
//   track point (34)                 latitude s32, longitude s32, time u32
//                                    (seconds since 1989-12-31 00:00 UTC),
//                                    new-track flag u8
//
// To any other, each in the type its capabilities name, through the codec
// of formats/garmin_records.h: the fields the source has (name, comment,
// position, altitude and time where the type holds them) and every other
// field at the value a receiver gives a waypoint made on it: the type's
// default symbol (18, the waypoint dot, for a 16-bit symbol; 0, the dot of
// the 8-bit symbols of D103 and D107), the default colour, symbol and name
// shown, unknown depth, proximity and temperature, blank state and country.
// A route link (D210) is a direct line between two points; a track header
// (D310, D312) shows its track in the default colour.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/garmin_records.h"
#include "formats/receiver_names.h"
#include "gps/packets.h"

namespace plotkeep::gps {

using formats::kCommentLength;
using formats::kIdentifierLength;
inline constexpr std::size_t kRouteCommentLength = 20;
inline constexpr unsigned kHighestRouteNumber = 19;

struct UploadWaypoint {
    std::string identifier;  // kIdentifierLength characters, fitted
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    std::string comment;                         // kCommentLength characters, fitted
    float altitude = formats::garmin::kUnknown;  // metres, where the source has it
    bool operator==(const UploadWaypoint&) const = default;
};

struct UploadRoute {
    std::uint8_t number = 0;  // 0 to kHighestRouteNumber
    std::string comment;      // kRouteCommentLength characters, fitted
    std::vector<UploadWaypoint> points;
    bool operator==(const UploadRoute&) const = default;
};

struct UploadTrackPoint {
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    std::uint32_t time = 0;
    std::uint8_t newTrack = 0;
    float altitude = formats::garmin::kUnknown;
    bool operator==(const UploadTrackPoint&) const = default;
};

// Where a track of the source starts: its first point, and its name ("" for
// none: the upload names it TRACK1, TRACK2, ...).
struct UploadTrackStart {
    std::size_t point = 0;
    std::string name;
    bool operator==(const UploadTrackStart&) const = default;
};

// The route header's form: D200 (product 13) or D201 (product 41).
enum class RouteHeaderForm { numberOnly, numberAndComment };

// Degrees to semicircles, rounded to the nearest.
std::int32_t semicirclesOf(double degrees);

Bytes waypointData(const UploadWaypoint& waypoint);
Bytes routeHeaderData(const UploadRoute& route, RouteHeaderForm form);
Bytes trackPointData(const UploadTrackPoint& point);
Bytes recordsData(unsigned count);

// The same in the data type named (one of formats/garmin_records.h).
// Identifiers and comments are sent without the blanks that pad them
// where the type has strings.
Bytes waypointData(const UploadWaypoint& waypoint, unsigned type);
Bytes routeHeaderData(const UploadRoute& route, unsigned type);
Bytes routeLinkData(unsigned type);
Bytes trackHeaderData(const std::string& name, unsigned type);
Bytes trackPointData(const UploadTrackPoint& point, unsigned type);
Bytes commandData(unsigned command);

// And back (D100, D200 or D201); nothing for data of another size.
std::optional<UploadWaypoint> waypointOf(std::span<const std::uint8_t> data);
std::optional<UploadRoute> routeHeaderOf(std::span<const std::uint8_t> data);

// The routes' numbers: the file's own where it is 0-19 and not taken, the
// others the lowest free ones counting from 1 in the order of the file.
// Nothing when more than 20 routes are given.
std::optional<std::vector<std::uint8_t>> routeNumbers(
    const std::vector<std::optional<unsigned long long>>& fromFile);

}  // namespace plotkeep::gps
