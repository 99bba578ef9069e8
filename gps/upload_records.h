#pragma once
// What an upload sends: waypoints, routes and track points as the receiver
// takes them, and their packets. Names from other programs are fitted to
// what the receiver's keypad could have typed by formats/receiver_names.h.
//
// Packet data, all numbers little-endian, 2^31 semicircles = 180 degrees:
//
//   waypoint (35), route point (30)  identifier 6, latitude s32,
//                                    longitude s32, 4 bytes of 0, comment 40
//   route header (29)                route number u8 (0-19); product 41 adds
//                                    a comment of 20 characters
//   track point (34)                 latitude s32, longitude s32, time u32
//                                    (seconds since 1989-12-31 00:00 UTC),
//                                    new-track flag u8

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
    std::string comment;  // kCommentLength characters, fitted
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
    bool operator==(const UploadTrackPoint&) const = default;
};

// The route header's form, chosen by the product id of the receiver.
enum class RouteHeaderForm { numberOnly, numberAndComment };
// Nothing for a product whose data types are not the ones uploads send.
std::optional<RouteHeaderForm> routeHeaderFormOf(unsigned productId);

// Degrees to semicircles, rounded to the nearest.
std::int32_t semicirclesOf(double degrees);

Bytes waypointData(const UploadWaypoint& waypoint);
Bytes routeHeaderData(const UploadRoute& route, RouteHeaderForm form);
Bytes trackPointData(const UploadTrackPoint& point);
Bytes recordsData(unsigned count);
Bytes commandData(unsigned command);

// And back, for the route download; nothing for data of another size.
std::optional<UploadWaypoint> waypointOf(std::span<const std::uint8_t> data);
std::optional<UploadRoute> routeHeaderOf(std::span<const std::uint8_t> data);

// The routes' numbers: the file's own where it is 0-19 and not taken, the
// others the lowest free ones counting from 1 in the order of the file.
// Nothing when more than 20 routes are given.
std::optional<std::vector<std::uint8_t>> routeNumbers(
    const std::vector<std::optional<unsigned long long>>& fromFile);

}  // namespace plotkeep::gps
