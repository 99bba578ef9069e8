/*
 * Converts waypoints, routes and track points to packet data and back, and fits names from other
 * programs to the receiver's characters. On the way out, the functions ending in Data only lay out
 * bytes, so names must be fitted and route numbers chosen before they are called. On the way in,
 * waypointOf and routeHeaderOf check the size before anything is read by fixed offset. The one
 * lasting state is the set of identifiers a ReceiverNames has handed out, so a single object must
 * see every identifier that has to be unique.
 */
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

// Appends exactly length bytes, cutting a long text and padding a short one with blanks, so that a
// fixed-size field cannot shift the ones after it.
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

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string_view withoutTrailingBlanks(std::string_view text) {
    std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

// A name as a terminal can show it: control characters as "?".
std::string shown(std::string_view name) {
    std::string text(withoutTrailingBlanks(name));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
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
    // 90 degrees gives 1073741824; 180 gives 2^31, one more than an s32 holds, and the next step
    // wraps it to -2^31.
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
    // The offsets below hold only for exactly 58 bytes: 6 identifier, 4 latitude, 4 longitude, 4
    // passed over, 40 comment.
    if (data.size() != kWaypointDataSize) return std::nullopt;
    return UploadWaypoint{textOf(data, 0, kIdentifierLength),
                          static_cast<std::int32_t>(get32(data, 6)),
                          static_cast<std::int32_t>(get32(data, 10)),
                          textOf(data, 18, kCommentLength)};
}

std::optional<UploadRoute> routeHeaderOf(std::span<const std::uint8_t> data) {
    // The size alone tells the two forms apart. A header without a comment gets one of 20 blanks,
    // so the comment has its full length in either case.
    if (data.size() == kShortHeaderSize)
        return UploadRoute{data[0], std::string(kRouteCommentLength, ' '), {}};
    if (data.size() == kLongHeaderSize)
        return UploadRoute{data[0], textOf(data, 1, kRouteCommentLength), {}};
    return std::nullopt;
}

bool isIdentifierCharacter(char c) { return isLetterOrDigit(c); }

bool isCommentCharacter(char c) { return isLetterOrDigit(c) || c == ' ' || c == '-'; }

std::string fittedIdentifier(std::string_view name) {
    std::string identifier;
    for (char c : name) {
        // Upper case comes first, since isIdentifierCharacter refuses lower-case letters. Dropped
        // characters do not count towards the six: "St. Anton" becomes "STANTO".
        c = upper(c);
        if (isIdentifierCharacter(c)) identifier += c;
        if (identifier.size() == kIdentifierLength) break;
    }
    identifier.resize(kIdentifierLength, ' ');
    return identifier;
}

std::string fittedComment(std::string_view text, std::size_t length) {
    std::string comment;
    for (char c : text) {
        // UTF-8 continuation bytes are skipped and the lead byte becomes the blank, so "Zürich"
        // gives "Z RICH" with one blank, not two.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
        c = upper(c);
        comment += isCommentCharacter(c) ? c : ' ';
        if (comment.size() == length) break;
    }
    comment.resize(length, ' ');
    return comment;
}

void ReceiverNames::tell(std::string_view from, std::string_view to) const {
    // Padding alone is no change worth telling, hence the comparison without trailing blanks.
    // notice_ may be empty, and calling an empty std::function throws.
    if (notice_ && withoutTrailingBlanks(from) != withoutTrailingBlanks(to))
        notice_(shown(from) + " -> " + std::string(withoutTrailingBlanks(to)));
}

std::string ReceiverNames::identifier(std::string_view name) {
    std::string candidate = fittedIdentifier(name);
    std::string base(withoutTrailingBlanks(candidate));
    // A name with nothing the receiver takes still needs an identifier.
    if (base.empty()) base = "WPT";
    // Each try starts from base, not from the last candidate, so the numbers replace one another:
    // a second and third "WAYPOINT" become "WAYPO1" and "WAYPO2", the tenth repeat "WAYP10". A
    // name with no usable character enters the loop at once and becomes "WPT1".
    for (unsigned number = 1; withoutTrailingBlanks(candidate).empty() || used_.count(candidate);
         ++number) {
        std::string digits = std::to_string(number);
        candidate = base.substr(0, std::min(base.size(), kIdentifierLength - digits.size())) + digits;
        candidate.resize(kIdentifierLength, ' ');
    }
    used_.insert(candidate);
    tell(name, candidate);
    return candidate;
}

std::string ReceiverNames::comment(std::string_view text, std::size_t length) {
    std::string fitted = fittedComment(text, length);
    tell(text, fitted);
    return fitted;
}

// Works in two passes, so that a route's own number is never given away to an earlier route
// without one. For 3, 3, none and 25 the first pass keeps only the first 3; the second hands out
// 1, 2 and, as 3 is taken, 4.
std::optional<std::vector<std::uint8_t>> routeNumbers(
    const std::vector<std::optional<unsigned long long>>& fromFile) {
    // With at most 20 routes, one still waiting for a number finds a free one: if 1 to 19 are
    // gone, 0 is left.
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
