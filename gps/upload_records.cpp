/*
 * Turns the upload's own waypoints, routes and track points into packet data and, for three of the
 * fixed types, back. Encoding fills a garmin record and hands it, with a data type number, to the
 * codec of formats/garmin_records.h. The overloads without a type number use the constants below;
 * those with one also set the fields that only other types hold. Nothing is kept between calls, so
 * they may come in any order. routeNumbers stands apart: it settles which number each route gets
 * before headers are made.
 */
#include "gps/upload_records.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "formats/garmin_records.h"
#include "formats/little_endian.h"

namespace plotkeep::gps {
namespace {

namespace garmin = formats::garmin;

// The data types of the receivers uploads are for (products 13 and 41).
constexpr unsigned kWaypointType = 100;
constexpr unsigned kShortHeaderType = 200;
constexpr unsigned kLongHeaderType = 201;
constexpr unsigned kTrackPointType = 300;

// Altitude is not copied: the overload of waypointData with a type sets it, for types 108 to 110
// only.
garmin::Waypoint garminWaypointOf(const UploadWaypoint& waypoint) {
    garmin::Waypoint w;
    w.identifier = waypoint.identifier;
    w.latitude = waypoint.latitude;
    w.longitude = waypoint.longitude;
    w.comment = waypoint.comment;
    return w;
}

// Text of blanks only, or none, comes back empty: find_last_not_of then gives npos, and npos + 1
// wraps to 0, so everything is erased. "AB    " gives 1 + 1 = 2 and keeps "AB".
std::string withoutPadding(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The subclass of a user waypoint and of a direct route link: 6 bytes of 0
// and 12 of FFh.
std::array<std::uint8_t, 18> userSubclass() {
    std::array<std::uint8_t, 18> subclass{};
    std::fill(subclass.begin() + 6, subclass.end(), 0xFF);
    return subclass;
}

// Symbols: the waypoint dot.
constexpr std::uint16_t kDotSymbol = 18;           // 16-bit symbol types, and D101
constexpr std::uint8_t kDotSymbolSmall = 0;        // D103, D107
constexpr std::uint8_t kDefaultColour = 0xFF;      // D107, D108, track headers
constexpr std::uint8_t kDefaultColourBits = 0x1F;  // D109, D110
// D104: symbol and name shown; D103, D107, D108-D110: name with symbol.
constexpr std::uint8_t kShowSymbolAndNameD104 = 3;
// D108, D109, D110: the attributes byte a receiver gives its own.
constexpr std::uint8_t kAttributesD108 = 0x60;
constexpr std::uint8_t kAttributesD109 = 0x70;
constexpr std::uint8_t kAttributesD110 = 0x80;
constexpr std::uint16_t kDirectLink = 3;

}  // namespace

// The wrap is tested after rounding, since 179.99999997 also rounds up to 2^31, which an int32
// cannot hold; it becomes -2^31, the value -180 gives directly. 90 degrees give 1073741824.
// Degrees must lie within -180 to 180, as nothing else is brought into range before the cast.
std::int32_t semicirclesOf(double degrees) {
    double value = std::round(degrees * (2147483648.0 / 180.0));
    // 180 degrees east is 180 degrees west.
    if (value >= 2147483648.0) value -= 4294967296.0;
    return static_cast<std::int32_t>(value);
}

Bytes waypointData(const UploadWaypoint& waypoint) {
    return garmin::encodeWaypoint(kWaypointType, garminWaypointOf(waypoint));
}

Bytes routeHeaderData(const UploadRoute& route, RouteHeaderForm form) {
    garmin::RouteHeader header;
    header.number = route.number;
    header.comment = route.comment;
    return garmin::encodeRouteHeader(
        form == RouteHeaderForm::numberAndComment ? kLongHeaderType : kShortHeaderType, header);
}

Bytes trackPointData(const UploadTrackPoint& point) {
    garmin::TrackPoint p;
    p.latitude = point.latitude;
    p.longitude = point.longitude;
    p.time = point.time;
    p.newTrack = point.newTrack;
    return garmin::encodeTrackPoint(kTrackPointType, p);
}

Bytes waypointData(const UploadWaypoint& waypoint, unsigned type) {
    garmin::Waypoint w = garminWaypointOf(waypoint);
    // A type with a fixed identifier length keeps the padding; the others get trimmed strings.
    if (!garmin::fixedIdentifierLength(type)) {
        w.identifier = withoutPadding(w.identifier);
        w.comment = withoutPadding(w.comment);
    }
    w.symbol = type == 103 || type == 107 ? kDotSymbolSmall : kDotSymbol;
    w.display = type == 104 ? kShowSymbolAndNameD104 : 0;
    w.colour = type == 109 || type == 110 ? kDefaultColourBits : kDefaultColour;
    // No proximity alarm: 0 for the older types, the unknown value where
    // the type says so (D108-D110).
    w.proximity = 0.0f;
    if (type >= 108 && type <= 110) {
        w.altitude = waypoint.altitude;
        w.proximity = garmin::kUnknown;
        w.subclass = userSubclass();
        w.state = "  ";
        w.country = "  ";
        w.attributes = type == 108   ? kAttributesD108
                       : type == 109 ? kAttributesD109
                                     : kAttributesD110;
    }
    return garmin::encodeWaypoint(type, w);
}

Bytes routeHeaderData(const UploadRoute& route, unsigned type) {
    garmin::RouteHeader header;
    header.number = route.number;
    header.comment = route.comment;
    // The same text goes in twice, padded as the comment and trimmed as the identifier, so the
    // codec finds it under either field.
    header.identifier = withoutPadding(route.comment);
    return garmin::encodeRouteHeader(type, header);
}

Bytes routeLinkData(unsigned type) {
    garmin::RouteLink link;
    link.linkClass = kDirectLink;
    link.subclass = userSubclass();
    return garmin::encodeRouteLink(type, link);
}

Bytes trackHeaderData(const std::string& name, unsigned type) {
    garmin::TrackHeader header;
    header.identifier = name;
    header.colour = kDefaultColour;
    return garmin::encodeTrackHeader(type, header);
}

Bytes trackPointData(const UploadTrackPoint& point, unsigned type) {
    garmin::TrackPoint p;
    p.latitude = point.latitude;
    p.longitude = point.longitude;
    p.time = point.time;
    p.newTrack = point.newTrack;
    p.altitude = point.altitude;
    return garmin::encodeTrackPoint(type, p);
}

Bytes recordsData(unsigned count) {
    Bytes data;
    // Two bytes, low one first: 300 (012Ch) goes out as 2Ch 01h. A count above 65535 would lose
    // its upper bits.
    formats::le::append16(data, static_cast<std::uint16_t>(count));
    return data;
}

Bytes commandData(unsigned command) { return recordsData(command); }

std::optional<UploadWaypoint> waypointOf(std::span<const std::uint8_t> data) {
    std::optional<garmin::Waypoint> w = garmin::decodeWaypoint(kWaypointType, data);
    if (!w) return std::nullopt;
    // Altitude is not named here, so it stays at its default, unknown.
    return UploadWaypoint{w->identifier, w->latitude, w->longitude, w->comment};
}

std::optional<UploadRoute> routeHeaderOf(std::span<const std::uint8_t> data) {
    // A header without a comment gets 20 blanks, which keeps the comment at the length UploadRoute
    // promises.
    if (auto header = garmin::decodeRouteHeader(kShortHeaderType, data))
        return UploadRoute{header->number, std::string(kRouteCommentLength, ' '), {}};
    if (auto header = garmin::decodeRouteHeader(kLongHeaderType, data))
        return UploadRoute{header->number, header->comment, {}};
    return std::nullopt;
}

// Two passes, so that a later route's own number is never given away to an earlier route without
// one. From 3, none, 3, 25 come 3, 1, 2, 4.
std::optional<std::vector<std::uint8_t>> routeNumbers(
    const std::vector<std::optional<unsigned long long>>& fromFile) {
    // With at most 20 routes for 20 numbers, the second pass always finds a free one.
    // routesFromGpx throws before it collects more, and so takes the result unchecked.
    if (fromFile.size() > kHighestRouteNumber + 1) return std::nullopt;
    std::vector<std::uint8_t> numbers(fromFile.size());
    std::vector<bool> taken(kHighestRouteNumber + 1, false);
    std::vector<bool> own(fromFile.size(), false);
    // Of two routes with the same number, the first in the file keeps it. The range test must come
    // before taken is indexed.
    for (std::size_t i = 0; i < fromFile.size(); ++i)
        if (fromFile[i] && *fromFile[i] <= kHighestRouteNumber && !taken[*fromFile[i]]) {
            numbers[i] = static_cast<std::uint8_t>(*fromFile[i]);
            taken[numbers[i]] = own[i] = true;
        }
    unsigned next = 1;
    for (std::size_t i = 0; i < fromFile.size(); ++i) {
        if (own[i]) continue;
        while (next <= kHighestRouteNumber && taken[next]) ++next;
        // Route 0 is the last one left.
        unsigned number = next <= kHighestRouteNumber ? next : 0;
        numbers[i] = static_cast<std::uint8_t>(number);
        // Marking the number is what moves next on for the following route.
        taken[number] = true;
    }
    return numbers;
}

}  // namespace plotkeep::gps
