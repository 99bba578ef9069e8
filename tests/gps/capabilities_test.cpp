// The capability record: from a protocol array, each D entry taken by the
// A entry before it; from the table for the products that send none.

#include "gps/capabilities.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace plotkeep::gps {
namespace {

using formats::garmin::ProductData;

// Packs each entry into three bytes, the tag and then the number with its low byte first: {'D',
// 312}, which is 138h, becomes 'D', 38h, 01h. A number above 65535 would lose its upper bits.
std::vector<std::uint8_t> arrayOf(const std::vector<std::pair<char, unsigned>>& entries) {
    std::vector<std::uint8_t> bytes;
    for (auto [tag, number] : entries) {
        bytes.push_back(static_cast<std::uint8_t>(tag));
        bytes.push_back(static_cast<std::uint8_t>(number));
        bytes.push_back(static_cast<std::uint8_t>(number >> 8));
    }
    return bytes;
}

// An eTrex Venture HC: A400 D110 after the track entries, so "the last
// D1xx seen" would take the proximity type for the waypoints.
TEST(Capabilities, EachDataTypeBelongsToTheApplicationProtocolBeforeIt) {
    Capabilities c = capabilitiesOfArray(
        ProductData{695, 260, "eTrex Venture HC"},
        arrayOf({{'P', 0},   {'L', 1},    {'A', 10},  {'A', 100}, {'D', 110}, {'A', 201},
                 {'D', 202}, {'D', 110},  {'D', 210}, {'A', 302}, {'D', 312}, {'D', 302},
                 {'A', 400}, {'D', 109},  {'A', 500}, {'D', 501}, {'T', 1},   {'A', 800},
                 {'D', 800}, {'A', 1006}, {'D', 1009}}));
    EXPECT_TRUE(c.fromArray);
    EXPECT_EQ(c.waypointType, 110u);
    // The three D entries after A201 fill the route's types in the order they come: 202 the
    // header, 110 the point, 210 the link.
    EXPECT_EQ(c.routeProtocol, 201u);
    EXPECT_EQ(c.routeHeaderType, 202u);
    EXPECT_EQ(c.routePointType, 110u);
    EXPECT_EQ(c.routeLinkType, 210u);
    // A302 takes its two types the same way, 312 for the header and 302 for the points; the D109
    // after A400 must not reach any field checked here.
    EXPECT_EQ(c.trackProtocol, 302u);
    EXPECT_EQ(c.trackHeaderType, 312u);
    EXPECT_EQ(c.trackPointType, 302u);
    EXPECT_EQ(c.identifierLength, 14u);
    EXPECT_EQ(c.charset, Charset::windows1252);
    // The array lists A800 as well, but the text stays empty for a unit that also offers
    // waypoints, routes and tracks.
    EXPECT_EQ(realtimeOnlyText(c), "");
}

// Unknown and repeated tags, a D before any A, a cut-off last entry, a
// protocol whose types did not all come.
TEST(Capabilities, StrangeArraysGiveWhatTheyClearlySay) {
    // D300 comes before any A and belongs to nothing. The first A100 takes D108, and neither D999
    // nor the D103 of the second A100 may replace it.
    std::vector<std::uint8_t> array = arrayOf({{'D', 300},
                                               {'X', 7},
                                               {'A', 100},
                                               {'D', 108},
                                               {'D', 999},
                                               {'A', 100},
                                               {'D', 103},
                                               {'A', 301},
                                               {'D', 310},
                                               {'A', 201},
                                               {'D', 202},
                                               {'D', 108}});
    // Twelve whole entries make 36 bytes; this 37th is a tag without its number, and the entries
    // before it must still count.
    array.push_back('A');
    Capabilities c = capabilitiesOfArray(ProductData{130, 315, "eTrex"}, array);
    EXPECT_EQ(c.waypointType, 108u);
    // A301 is followed by D310 alone, with no type for the points, so the whole protocol counts as
    // not offered.
    EXPECT_FALSE(c.trackProtocol);
    // A201 got its header and point types, 202 and 108, but no link type.
    EXPECT_FALSE(c.routeProtocol);
    EXPECT_EQ(c.identifierLength, 6u);

    // With no entries the types stay unset, yet the identifier length still has a value to work
    // with, 10 here against 6 for the eTrex above.
    Capabilities empty = capabilitiesOfArray(ProductData{1, 100, "?"}, {});
    EXPECT_FALSE(empty.waypointType);
    EXPECT_FALSE(empty.trackProtocol);
    EXPECT_EQ(empty.identifierLength, 10u);
}

TEST(Capabilities, ARealtimeOnlyUnitSaysWhatItOffers) {
    Capabilities c = capabilitiesOfArray(ProductData{1260, 300, "GPS 18"}, arrayOf({{'P', 0},
                                                                                    {'L', 1},
                                                                                    {'A', 10},
                                                                                    {'A', 500},
                                                                                    {'D', 501},
                                                                                    {'A', 600},
                                                                                    {'D', 600},
                                                                                    {'A', 700},
                                                                                    {'D', 700},
                                                                                    {'A', 800},
                                                                                    {'D', 800}}));
    // A500, A600 and A700 are in the array too, but they do not keep the unit from counting as
    // realtime only.
    EXPECT_EQ(realtimeOnlyText(c), "A800 realtime position only");
}

// One row of the table test: a product and version, and the types expected for them. An empty
// trackPoint means that the product has no track log type.
struct TableCase {
    unsigned product;
    int version;
    unsigned waypoint;
    unsigned routeHeader;
    std::optional<unsigned> trackPoint;
};

TEST(Capabilities, ProductsWithoutAnArrayByIdAndVersion) {
    // Some products appear at several versions because the waypoint type depends on it: product 29
    // has D101 at 399 and D102 at 400, and product 77 goes from D100 at 250 to D103 at 301.
    const TableCase cases[] = {
        {13, 230, 100, 200, 300u},        {41, 230, 100, 201, 300u}, {77, 250, 100, 201, 300u},
        {77, 301, 103, 201, 300u},        {77, 460, 103, 201, 300u}, {73, 206, 103, 201, 300u},
        {72, 205, 104, 201, 300u},        {29, 399, 101, 201, 300u}, {29, 400, 102, 201, 300u},
        {7, 100, 100, 200, std::nullopt},
    };
    for (const TableCase& t : cases) {
        SCOPED_TRACE(std::to_string(t.product) + " " + std::to_string(t.version));
        std::optional<Capabilities> c = capabilitiesOfTable(ProductData{
            static_cast<std::uint16_t>(t.product), static_cast<std::int16_t>(t.version), "GPS"});
        // A fatal check, since the lines below dereference the optional; a product missing from
        // the table ends the test here.
        ASSERT_TRUE(c);
        EXPECT_FALSE(c->fromArray);
        EXPECT_EQ(c->waypointType, t.waypoint);
        EXPECT_EQ(c->routeProtocol, 200u);
        EXPECT_EQ(c->routeHeaderType, t.routeHeader);
        // Route points use the same type as waypoints in every row, so one column serves for both.
        EXPECT_EQ(c->routePointType, t.waypoint);
        // Both sides are optionals, so for product 7 this holds only if the record has no track
        // point type either.
        EXPECT_EQ(c->trackPointType, t.trackPoint);
        EXPECT_EQ(c->identifierLength, 6u);
    }
    // A product that is not in the table gives no record at all, rather than one with default
    // types.
    EXPECT_FALSE(capabilitiesOfTable(ProductData{130, 315, "eTrex"}));
    EXPECT_FALSE(capabilitiesOfTable(ProductData{177, 360, "GPSMAP 76"}));
    EXPECT_EQ(capabilitiesOfTable(ProductData{20, 100, "GPS 150"})->linkProtocol, 2u);
}

}  // namespace
}  // namespace plotkeep::gps
