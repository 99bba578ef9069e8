/*
 * Builds the Capabilities record of a receiver by one of two routes: a lookup of its product
 * number and software version in a fixed table, or a walk over its protocol array. Both start from
 * withProduct and end in setIdentifierRule, which needs the waypoint type settled first. The array
 * walk keeps a list of pointers to the fields that the coming D entries fill, and drops a route or
 * track protocol left without its types. Two text helpers work beside this: one turns receiver
 * strings into UTF-8, the other words the case of a receiver with position data but no transfer.
 */
#include "gps/capabilities.h"

#include <algorithm>
#include <array>

#include "formats/little_endian.h"
#include "formats/receiver_names.h"

namespace plotkeep::gps {
namespace {

// A product without a protocol array, from the table of the Garmin
// interface document: for software versions from fromVersion on (the
// next row of the same product, with a higher fromVersion, takes over),
// its waypoint type, route header type (route points are waypoints) and
// track point type (0: no track log). L002 units have no track log.
struct ProductRow {
    std::uint16_t productId;
    int fromVersion;
    std::uint16_t waypoint;
    std::uint16_t routeHeader;
    std::uint16_t trackPoint;
    std::uint8_t link;
};

// The lookup keeps the last row that fits, so rows of one product must stand in ascending
// fromVersion. Product 29 at version 399 gets waypoint type 101, at 400 type 102; with its two
// rows swapped it would get 101 at both.
constexpr ProductRow kProductsWithoutArray[] = {
    {7, 0, 100, 200, 0, 1},     {13, 0, 100, 200, 300, 1},   {14, 0, 100, 200, 0, 1},
    {15, 0, 151, 200, 0, 1},    {18, 0, 100, 200, 300, 1},   {20, 0, 150, 201, 0, 2},
    {22, 0, 152, 200, 300, 1},  {23, 0, 100, 200, 300, 1},   {24, 0, 100, 200, 300, 1},
    {25, 0, 100, 200, 300, 1},  {29, 0, 101, 201, 300, 1},   {29, 400, 102, 201, 300, 1},
    {31, 0, 100, 201, 300, 1},  {33, 0, 150, 201, 0, 2},     {34, 0, 150, 201, 0, 2},
    {35, 0, 100, 200, 300, 1},  {36, 0, 152, 200, 300, 1},   {39, 0, 151, 201, 300, 1},
    {41, 0, 100, 201, 300, 1},  {42, 0, 100, 200, 300, 1},   {44, 0, 101, 201, 300, 1},
    {45, 0, 152, 201, 300, 1},  {47, 0, 100, 201, 300, 1},   {48, 0, 154, 201, 300, 1},
    {49, 0, 102, 201, 300, 1},  {50, 0, 152, 201, 300, 1},   {52, 0, 150, 201, 0, 2},
    {53, 0, 152, 201, 300, 1},  {55, 0, 100, 201, 300, 1},   {56, 0, 100, 201, 300, 1},
    {59, 0, 100, 201, 300, 1},  {61, 0, 100, 201, 300, 1},   {62, 0, 100, 201, 300, 1},
    {64, 0, 150, 201, 0, 2},    {71, 0, 155, 201, 300, 1},   {72, 0, 104, 201, 300, 1},
    {73, 0, 103, 201, 300, 1},  {74, 0, 100, 201, 300, 1},   {76, 0, 102, 201, 300, 1},
    {77, 0, 100, 201, 300, 1},  {77, 301, 103, 201, 300, 1}, {87, 0, 103, 201, 300, 1},
    {88, 0, 102, 201, 300, 1},  {95, 0, 103, 201, 300, 1},   {96, 0, 103, 201, 300, 1},
    {97, 0, 103, 201, 300, 1},  {98, 0, 150, 201, 0, 2},     {100, 0, 103, 201, 300, 1},
    {105, 0, 103, 201, 300, 1}, {106, 0, 103, 201, 300, 1},  {112, 0, 152, 201, 300, 1},
};

// The identifier of a waypoint type with strings, by product.
struct IdentifierRule {
    std::uint16_t productId;
    std::size_t length;
    Charset charset;
};
constexpr IdentifierRule kIdentifierRules[] = {
    {130, 6, Charset::upperAscii},    // eTrex
    {155, 20, Charset::upperAscii},   // GPS V
    {177, 10, Charset::upperAscii},   // GPSMAP 76
    {695, 14, Charset::windows1252},  // eTrex Venture HC
};
constexpr std::size_t kDefaultIdentifierLength = 10;

// A fixed length that belongs to the waypoint type wins over the product's row. Otherwise the
// defaults are set first and a matching row replaces them, so an unlisted product keeps 10
// characters of upperAscii.
void setIdentifierRule(Capabilities& c) {
    if (c.waypointType) {
        if (std::optional<std::size_t> fixed =
                formats::garmin::fixedIdentifierLength(*c.waypointType)) {
            c.identifierLength = *fixed;
            c.charset = Charset::upperAscii;
            return;
        }
    }
    c.identifierLength = kDefaultIdentifierLength;
    c.charset = Charset::upperAscii;
    for (const IdentifierRule& rule : kIdentifierRules)
        if (rule.productId == c.productId) {
            c.identifierLength = rule.length;
            c.charset = rule.charset;
        }
}

Capabilities withProduct(const formats::garmin::ProductData& product) {
    Capabilities c;
    c.productId = product.productId;
    c.softwareVersion = product.softwareVersion;
    c.description = product.description;
    return c;
}

// The D entries an A entry takes, in order; empty for one that takes none
// this program reads.
std::vector<std::optional<unsigned>*> slotsOf(Capabilities& c, unsigned protocol) {
    switch (protocol) {
        case 100:
            return {&c.waypointType};
        case 200:
            return {&c.routeHeaderType, &c.routePointType};
        case 201:
            return {&c.routeHeaderType, &c.routePointType, &c.routeLinkType};
        case 300:
            return {&c.trackPointType};
        case 301:
        case 302:
            return {&c.trackHeaderType, &c.trackPointType};
    }
    return {};
}

// A200 and A201 share one field, as do A300 to A302, so the first of a group that is named shuts
// out the others. A100 has no such field; the caller tracks it with a flag.
std::optional<unsigned>* protocolSlotOf(Capabilities& c, unsigned protocol) {
    if (protocol == 100) return nullptr;
    if (protocol == 200 || protocol == 201) return &c.routeProtocol;
    if (protocol >= 300 && protocol <= 302) return &c.trackProtocol;
    return nullptr;
}

}  // namespace

// Download::run tries this first and takes an empty result as the sign to wait for the protocol
// array.
std::optional<Capabilities> capabilitiesOfTable(const formats::garmin::ProductData& product) {
    const ProductRow* found = nullptr;
    for (const ProductRow& row : kProductsWithoutArray)
        if (row.productId == product.productId && product.softwareVersion >= row.fromVersion)
            found = &row;
    if (found == nullptr) return std::nullopt;
    Capabilities c = withProduct(product);
    c.linkProtocol = found->link;
    c.waypointType = found->waypoint;
    c.routeHeaderType = found->routeHeader;
    c.routePointType = found->waypoint;
    // Their route protocol is A200, with no links between the points.
    c.routeProtocol = 200;
    // With 0 both track fields stay empty, which is how the record says that there is no track
    // log.
    if (found->trackPoint != 0) {
        c.trackProtocol = 300;
        c.trackPointType = found->trackPoint;
    }
    setIdentifierRule(c);
    return c;
}

// For example, A201 D202 D110 D210 gives route protocol 201, header type 202, point type 110 and
// link type 210.
Capabilities capabilitiesOfArray(const formats::garmin::ProductData& product,
                                 std::span<const std::uint8_t> array) {
    Capabilities c = withProduct(product);
    c.fromArray = true;
    std::vector<std::optional<unsigned>*> slots;
    std::size_t next = 0;
    bool waypointsTaken = false;
    // One or two bytes left over at the end are no whole entry and are passed over.
    for (std::size_t at = 0; at + 3 <= array.size(); at += 3) {
        const char tag = static_cast<char>(array[at]);
        const unsigned number = formats::le::u16(array, at + 1);
        if (tag == 'D') {
            // D entries beyond the protocol's list, or after an entry that set up no list, fall
            // through here unstored.
            if (next < slots.size()) *slots[next++] = number;
            continue;
        }
        // Any tag but D ends the list of the A entry before it, so a later D cannot land in that
        // protocol's fields.
        slots.clear();
        next = 0;
        if (tag == 'L') c.linkProtocol = number;
        if (tag != 'A') continue;
        // Noted before the checks below, so that repeated protocols and those without a transfer
        // here are listed too; realtimeOnlyText searches this list.
        c.applicationProtocols.push_back(number);
        // A transfer protocol named twice keeps its first types.
        std::optional<unsigned>* protocol = protocolSlotOf(c, number);
        if (number == 100) {
            if (waypointsTaken) continue;
            waypointsTaken = true;
        } else if (protocol == nullptr || protocol->has_value()) {
            continue;
        } else {
            *protocol = number;
        }
        slots = slotsOf(c, number);
    }
    // A protocol whose types did not all come cannot be used.
    if (c.trackProtocol && (!c.trackPointType || (*c.trackProtocol != 300 && !c.trackHeaderType)))
        c.trackProtocol.reset();
    if (c.routeProtocol &&
        (!c.routeHeaderType || !c.routePointType || (*c.routeProtocol == 201 && !c.routeLinkType)))
        c.routeProtocol.reset();
    if (!waypointsTaken) c.waypointType.reset();
    // Comes after the walk because the waypoint type decides whether the product's row is looked
    // at.
    setIdentifierRule(c);
    return c;
}

std::string utf8Of(std::string_view text, Charset charset) {
    if (charset == Charset::windows1252) return formats::utf8OfWindows1252(text);
    std::string out;
    for (char c : text) {
        // Through unsigned char, since a signed char of 0x80 or more would turn into a huge number
        // and spoil the shifts below.
        const unsigned code = static_cast<unsigned char>(c);
        if (code < 0x80) {
            out += c;
        } else {
            // The byte is taken as the code point of the same number, at most 0xFF, so two bytes
            // are enough: 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::string realtimeOnlyText(const Capabilities& c) {
    const auto& a = c.applicationProtocols;
    // A protocol cleared for missing types counts as no transfer here.
    if (c.waypointType || c.routeProtocol || c.trackProtocol) return {};
    // The lowest number present is named, whatever the order in the array. A product from the
    // table has an empty list and gets an empty text.
    for (unsigned pvt : {800u, 801u, 802u})
        if (std::find(a.begin(), a.end(), pvt) != a.end())
            return "A" + std::to_string(pvt) + " realtime position only";
    return {};
}

}  // namespace plotkeep::gps
