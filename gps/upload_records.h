#pragma once
// What an upload sends: waypoints, routes and track points as the receiver
// takes them, their packets, and the fitting of names from other programs
// to what the receiver's keypad could have typed.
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
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gps/packets.h"

namespace plotkeep::gps {

inline constexpr std::size_t kIdentifierLength = 6;
inline constexpr std::size_t kCommentLength = 40;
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

// The receiver's characters: identifiers take A-Z and 0-9 (blanks only to
// pad them), comments A-Z, 0-9, blank and hyphen.
bool isIdentifierCharacter(char c);
bool isCommentCharacter(char c);

// Upper case; an identifier drops every other character, a comment turns
// each character (a UTF-8 sequence counts once) into a blank; cut or padded
// with blanks to length.
std::string fittedIdentifier(std::string_view name);
std::string fittedComment(std::string_view text, std::size_t length = kCommentLength);

// Makes the identifiers of one upload unique and tells every name changed
// ("Home-1 -> HOME1"). A taken identifier gets a number in place of its last
// characters: "HOME", "HOME1", "HOME2", ... "HOM10".
class ReceiverNames {
public:
    using Notice = std::function<void(const std::string&)>;
    explicit ReceiverNames(Notice notice) : notice_(std::move(notice)) {}

    std::string identifier(std::string_view name);
    std::string comment(std::string_view text, std::size_t length = kCommentLength);

private:
    void tell(std::string_view from, std::string_view to) const;

    Notice notice_;
    std::set<std::string> used_;
};

// The routes' numbers: the file's own where it is 0-19 and not taken, the
// others the lowest free ones counting from 1 in the order of the file.
// Nothing when more than 20 routes are given.
std::optional<std::vector<std::uint8_t>> routeNumbers(
    const std::vector<std::optional<unsigned long long>>& fromFile);

}  // namespace plotkeep::gps
