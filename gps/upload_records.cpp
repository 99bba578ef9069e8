#include "gps/upload_records.h"

#include <cmath>

namespace plotkeep::gps {
namespace {

void put16(Bytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putText(Bytes& out, std::string_view text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        out.push_back(static_cast<std::uint8_t>(i < text.size() ? text[i] : ' '));
}

std::uint32_t get32(std::span<const std::uint8_t> data, std::size_t at) {
    return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
           static_cast<std::uint32_t>(data[at + 2]) << 16 |
           static_cast<std::uint32_t>(data[at + 3]) << 24;
}

std::string textOf(std::span<const std::uint8_t> data, std::size_t at, std::size_t length) {
    return std::string(reinterpret_cast<const char*>(data.data()) + at, length);
}

constexpr std::size_t kWaypointDataSize = 58;
constexpr std::size_t kShortHeaderSize = 1;
constexpr std::size_t kLongHeaderSize = 1 + kRouteCommentLength;

}  // namespace

std::optional<RouteHeaderForm> routeHeaderFormOf(unsigned productId) {
    switch (productId) {
        case 13:
            return RouteHeaderForm::numberOnly;
        case 41:
            return RouteHeaderForm::numberAndComment;
    }
    return std::nullopt;
}

std::int32_t semicirclesOf(double degrees) {
    double value = std::round(degrees * (2147483648.0 / 180.0));
    // 180 degrees east is 180 degrees west.
    if (value >= 2147483648.0) value -= 4294967296.0;
    return static_cast<std::int32_t>(value);
}

Bytes waypointData(const UploadWaypoint& waypoint) {
    Bytes data;
    data.reserve(kWaypointDataSize);
    putText(data, waypoint.identifier, kIdentifierLength);
    put32(data, static_cast<std::uint32_t>(waypoint.latitude));
    put32(data, static_cast<std::uint32_t>(waypoint.longitude));
    put32(data, 0);
    putText(data, waypoint.comment, kCommentLength);
    return data;
}

Bytes routeHeaderData(const UploadRoute& route, RouteHeaderForm form) {
    Bytes data{route.number};
    if (form == RouteHeaderForm::numberAndComment)
        putText(data, route.comment, kRouteCommentLength);
    return data;
}

Bytes trackPointData(const UploadTrackPoint& point) {
    Bytes data;
    put32(data, static_cast<std::uint32_t>(point.latitude));
    put32(data, static_cast<std::uint32_t>(point.longitude));
    put32(data, point.time);
    data.push_back(point.newTrack);
    return data;
}

Bytes recordsData(unsigned count) {
    Bytes data;
    put16(data, count);
    return data;
}

Bytes commandData(unsigned command) { return recordsData(command); }

std::optional<UploadWaypoint> waypointOf(std::span<const std::uint8_t> data) {
    if (data.size() != kWaypointDataSize) return std::nullopt;
    return UploadWaypoint{textOf(data, 0, kIdentifierLength),
                          static_cast<std::int32_t>(get32(data, 6)),
                          static_cast<std::int32_t>(get32(data, 10)),
                          textOf(data, 18, kCommentLength)};
}

std::optional<UploadRoute> routeHeaderOf(std::span<const std::uint8_t> data) {
    if (data.size() == kShortHeaderSize)
        return UploadRoute{data[0], std::string(kRouteCommentLength, ' '), {}};
    if (data.size() == kLongHeaderSize)
        return UploadRoute{data[0], textOf(data, 1, kRouteCommentLength), {}};
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> routeNumbers(
    const std::vector<std::optional<unsigned long long>>& fromFile) {
    if (fromFile.size() > kHighestRouteNumber + 1) return std::nullopt;
    std::vector<std::uint8_t> numbers(fromFile.size());
    std::vector<bool> taken(kHighestRouteNumber + 1, false);
    std::vector<bool> own(fromFile.size(), false);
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
        taken[number] = true;
    }
    return numbers;
}

}  // namespace plotkeep::gps
