// The upload's packets and the names fitted to the receiver.

#include "gps/upload_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gps/upload_sources.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace plotkeep::gps {
namespace {

TEST(UploadRecords, PacketsHoldTheirFieldsLittleEndian) {
    UploadWaypoint w{"HOME  ", 0x10203040, -2, std::string(40, 'C')};
    Bytes data = waypointData(w);
    // 6 bytes of identifier, 4 of latitude, 4 of longitude, 4 zero bytes and 40 of comment make
    // 58.
    ASSERT_EQ(data.size(), 58u);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 6), "HOME  ");
    // The low byte goes first: -2 is 0xFFFFFFFE and is sent as FE FF FF FF.
    EXPECT_EQ((Bytes{data.begin() + 6, data.begin() + 18}),
              (Bytes{0x40, 0x30, 0x20, 0x10, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(waypointOf(data), w);
    UploadRoute route{7, "TRIP" + std::string(16, ' '), {}};
    EXPECT_EQ(routeHeaderData(route, RouteHeaderForm::numberOnly), Bytes{7});
    EXPECT_EQ(routeHeaderData(route, RouteHeaderForm::numberAndComment).size(), 21u);
    EXPECT_EQ(routeHeaderOf(routeHeaderData(route, RouteHeaderForm::numberAndComment)), route);
    EXPECT_EQ(trackPointData({1, 2, 0x01020304, 1}),
              (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 4, 3, 2, 1, 1}));
    EXPECT_EQ(recordsData(300), (Bytes{0x2C, 0x01}));
}

TEST(UploadRecords, DegreesRoundToTheNearestSemicircle) {
    EXPECT_EQ(semicirclesOf(90.0), 1 << 30);
    EXPECT_EQ(semicirclesOf(-180.0), INT32_MIN);
    // 180 degrees are 2^31 semicircles, one more than an int32 holds, so +180 wraps to the value
    // of -180, which is the same meridian.
    EXPECT_EQ(semicirclesOf(180.0), INT32_MIN);
    EXPECT_EQ(semicirclesOf(180.0 / 2147483648.0 * 0.6), 1);
}

TEST(UploadRecords, NamesAreFittedAndMadeUnique) {
    std::vector<std::string> told;
    formats::WaypointNames names([&](const std::string& notice) { told.push_back(notice); });
    struct Case {
        const char* name;
        const char* identifier;
    };
    const Case cases[] = {
        {"home", "HOME  "}, {"Home-1", "HOME1 "},         {"HOME", "HOME2 "},   {"HOME", "HOME3 "},
        {"--", "WPT1  "},   {"Wien Mitte Bhf", "WIENMI"}, {"WIENMI", "WIENM1"}, {"", "WPT2  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names.newIdentifier(c.name), c.identifier);
    }
    EXPECT_EQ(told.front(), "name \"home\" -> HOME");
    EXPECT_EQ(told[1], "name \"Home-1\" -> HOME1");
    EXPECT_EQ(told[4], "name \"--\" -> WPT1");
    EXPECT_EQ(told.back(), "name (none) -> WPT2");
    EXPECT_EQ(names.comment("caf\xC3\xA9 & bar-1"), "CAFE   BAR-1" + std::string(28, ' '));
    EXPECT_EQ(told.back(), "comment \"caf\xC3\xA9 & bar-1\" -> CAFE   BAR-1");
    EXPECT_EQ(names.comment("\x01\x02", kCommentLength), std::string(kCommentLength, ' '));
    EXPECT_EQ(told.back(), "comment \"??\" -> (none)");
    EXPECT_EQ(formats::fittedComment("trip", kRouteCommentLength), "TRIP" + std::string(16, ' '));
}

// Names known before the first is given: one that fits as it is keeps it,
// the fitted ones take what is left, whatever their order.
TEST(UploadRecords, ANameThatFitsKeepsIt) {
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"HOME-1", "HOME1"}, {"HOME11", "HOME1 "}},
        {{"home", "HOME", "HOME1"}, {"HOME2 ", "HOME  ", "HOME1 "}},
        {{"CAMP", "CAMP", "camp"}, {"CAMP  ", "CAMP1 ", "CAMP2 "}},
        {{"WPT1", ""}, {"WPT1  ", "WPT2  "}},
    };
    for (const auto& [given, expected] : cases) {
        SCOPED_TRACE(given.front());
        std::vector<std::string> told;
        formats::WaypointNames names([&](const std::string& notice) { told.push_back(notice); });
        for (const std::string& name : given) names.reserve(name);
        std::vector<std::string> got;
        for (const std::string& name : given) got.push_back(names.newIdentifier(name));
        EXPECT_EQ(got, expected);
    }
    std::vector<std::string> told;
    formats::WaypointNames names([&](const std::string& notice) { told.push_back(notice); });
    names.reserve("Home-1");
    names.reserve("HOME1");
    names.newIdentifier("Home-1");
    EXPECT_EQ(names.newIdentifier("HOME1"), "HOME1 ");
    EXPECT_EQ(told, (std::vector<std::string>{"name \"Home-1\" -> HOME11"}));
}

// Latin letters with accents become their letters, before what the
// receiver cannot take is dropped (identifiers) or made a blank (comments).
TEST(UploadRecords, AccentedLettersAreTransliterated) {
    const std::pair<const char*, const char*> identifiers[] = {
        {"M\xC3\xBCnchen", "MUNCHE"},     // München
        {"\xC3\xA9t\xC3\xA9", "ETE   "},  // été
        {"Stra\xC3\x9F"
         "e",
         "STRASS"},  // Straße
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "LODZ  "},                       // Łódź
        {"\xC3\x86r\xC3\xB8", "AERO  "},  // Ærø
        {"\xE2\x82\xAC"
         "5",
         "5     "},  // €5: no letter of the table
        {"a\xC3\x97"
         "b",
         "AB    "},  // a×b
    };
    for (const auto& [name, identifier] : identifiers) {
        SCOPED_TRACE(name);
        EXPECT_EQ(formats::fittedIdentifier(name), identifier);
    }
    EXPECT_EQ(formats::fittedComment("M\xC3\xBCnchen \xE2\x82\xAC"
                                     "5 \xC3\xA6",
                                     14),
              "MUNCHEN  5 AE ");
    EXPECT_EQ(formats::transliterated("Fran\xC3\xA7ois \xE2\x82\xAC"), "Francois \xE2\x82\xAC");
    // A longer identifier of other rules.
    formats::NameRules ten;
    ten.identifierLength = 10;
    EXPECT_EQ(formats::fittedIdentifier("M\xC3\xBCnchen Hbf", ten), "MUNCHENHBF");
}

// The names of the later receivers: longer identifiers, and for the
// eTrex Venture HC mixed case in Windows-1252 bytes, a letter it lacks
// in its ASCII form, what it cannot hold dropped; the changes told in
// UTF-8.
TEST(UploadRecords, NamesOfOtherLengthsAndCharacters) {
    formats::NameRules mixed;
    mixed.identifierLength = 14;
    mixed.charset = formats::NameCharset::windows1252;
    const std::pair<const char*, const char*> identifiers[] = {
        {"Gr\xC3\xB6\xC3\x9F"
         "e Haus",
         "Gr\xF6\xDF"
         "e Haus    "},  // Größe Haus
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "L\xF3"
         "dz          "},  // Łódź
        {"\xE2\x82\xAC"
         "5 caf\xC3\xA9",
         "\x80"
         "5 caf\xE9       "},  // €5 café
        {" Lake\x01 shore north", "Lake shore nor"},
        {"\xE4\xB8\xAD"
         "A",
         "A             "},  // a CJK letter dropped
    };
    for (const auto& [name, identifier] : identifiers) {
        SCOPED_TRACE(name);
        EXPECT_EQ(formats::fittedIdentifier(name, mixed), identifier);
    }
    EXPECT_EQ(
        formats::fittedComment("Caf\xC3\xA9 \xE4\xB8\xAD!", 8, formats::NameCharset::windows1252),
        "Caf\xE9  ! ");
    std::vector<std::string> told;
    formats::WaypointNames names([&](const std::string& notice) { told.push_back(notice); }, mixed);
    names.reserve(
        "Gr\xC3\xB6\xC3\x9F"
        "e Haus");
    EXPECT_EQ(names.newIdentifier("Gr\xC3\xB6\xC3\x9F"
                                  "e Haus"),
              "Gr\xF6\xDF"
              "e Haus    ");
    EXPECT_EQ(names.newIdentifier("Gr\xC3\xB6\xC3\x9F"
                                  "e Haus"),
              "Gr\xF6\xDF"
              "e Haus1   ");
    EXPECT_EQ(names.newIdentifier("\xC5\x81\xC3\xB3"
                                  "d\xC5\xBA"),
              "L\xF3"
              "dz          ");
    EXPECT_EQ(told, (std::vector<std::string>{"name \"Gr\xC3\xB6\xC3\x9F"
                                              "e Haus\" -> Gr\xC3\xB6\xC3\x9F"
                                              "e Haus1",
                                              "name \"\xC5\x81\xC3\xB3"
                                              "d\xC5\xBA\" -> L\xC3\xB3"
                                              "dz"}));
    formats::NameRules twenty;
    twenty.identifierLength = 20;
    EXPECT_EQ(formats::fittedIdentifier("Lake shore north side 2", twenty), "LAKESHORENORTHSIDE2 ");
}

// The packets of each later type, field by field at their offsets.
TEST(UploadRecords, PacketsOfEachType) {
    UploadWaypoint w{"HOME      ", 0x01020304, -1, "MY HOUSE" + std::string(42, ' '), 171.5f};
    const Bytes kUnknown = {0x51, 0x59, 0x04, 0x69};  // 1.0e25f, little-endian
    auto at = [](const Bytes& data, std::size_t from, std::size_t size) {
        return Bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                     data.begin() + static_cast<std::ptrdiff_t>(from + size));
    };
    // D103: symbol 0 (the dot of its own symbols), name shown; D104: the
    // 16-bit dot, no proximity, symbol and name shown.
    Bytes d103 = waypointData({"HOME  ", 1, 2, std::string(40, ' ')}, 103);
    ASSERT_EQ(d103.size(), 60u);
    EXPECT_EQ(at(d103, 58, 2), (Bytes{0, 0}));
    Bytes d104 = waypointData({"HOME  ", 1, 2, std::string(40, ' ')}, 104);
    ASSERT_EQ(d104.size(), 65u);
    EXPECT_EQ(at(d104, 58, 7), (Bytes{0, 0, 0, 0, 18, 0, 3}));
    // D108: class 0, default colour, display 0, attributes 60h, symbol 18,
    // a user waypoint's subclass, altitude, unknown depth and proximity,
    // blank state and country, the strings without their padding.
    Bytes d108 = waypointData(w, 108);
    EXPECT_EQ(at(d108, 0, 6), (Bytes{0, 0xFF, 0, 0x60, 18, 0}));
    Bytes subclass(18, 0xFF);
    std::fill(subclass.begin(), subclass.begin() + 6, 0);
    EXPECT_EQ(at(d108, 6, 18), subclass);
    EXPECT_EQ(at(d108, 24, 8), (Bytes{4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(at(d108, 32, 4), (Bytes{0, 0x80, 0x2B, 0x43}));  // 171.5
    EXPECT_EQ(at(d108, 36, 4), kUnknown);
    EXPECT_EQ(at(d108, 40, 4), kUnknown);
    EXPECT_EQ(std::string(d108.begin() + 44, d108.end()),
              std::string("    HOME\0MY HOUSE\0\0\0\0\0", 22));
    // D109: dtyp 1, colour bits default, attributes 70h, ete unknown.
    Bytes d109 = waypointData(w, 109);
    EXPECT_EQ(at(d109, 0, 4), (Bytes{1, 0, 0x1F, 0x70}));
    EXPECT_EQ(at(d109, 48, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(d109.size(), 52u + 18u);
    // D110: attributes 80h, unknown temperature, no time, category 0.
    Bytes d110 = waypointData(w, 110);
    EXPECT_EQ(d110[3], 0x80);
    EXPECT_EQ(at(d110, 52, 10), (Bytes{0x51, 0x59, 0x04, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(formats::garmin::decodeWaypoint(110, d110)->identifier, "HOME");
    // A string longer than its type holds is cut, its NUL kept.
    w.identifier = std::string(60, 'A');
    EXPECT_EQ(formats::garmin::decodeWaypoint(108, waypointData(w, 108))->identifier,
              std::string(50, 'A'));

    // D202 route header: the name as a string; D210: a direct link.
    UploadRoute route{3, "TRIP" + std::string(16, ' '), {}};
    EXPECT_EQ(routeHeaderData(route, 202), (Bytes{'T', 'R', 'I', 'P', 0}));
    EXPECT_EQ(routeHeaderData(route, 201),
              routeHeaderData(route, RouteHeaderForm::numberAndComment));
    Bytes link = routeLinkData(210);
    ASSERT_EQ(link.size(), 21u);
    EXPECT_EQ(at(link, 0, 2), (Bytes{3, 0}));
    EXPECT_EQ(at(link, 2, 18), subclass);
    EXPECT_EQ(link[20], 0);
    // D310/D312 header: shown, default colour, the name.
    EXPECT_EQ(trackHeaderData("AM", 310), (Bytes{1, 0xFF, 'A', 'M', 0}));
    EXPECT_EQ(trackHeaderData("AM", 312), trackHeaderData("AM", 310));
    // D301: altitude, unknown depth, flag; D302 adds an unknown temperature.
    UploadTrackPoint p{1, 2, 3, 1, 171.5f};
    Bytes d301 = trackPointData(p, 301);
    EXPECT_EQ(d301, (Bytes{1, 0, 0,    0,    2,    0,    0,    0,    3,    0, 0,
                           0, 0, 0x80, 0x2B, 0x43, 0x51, 0x59, 0x04, 0x69, 1}));
    Bytes d302 = trackPointData(p, 302);
    ASSERT_EQ(d302.size(), 25u);
    EXPECT_EQ(at(d302, 20, 5), (Bytes{0x51, 0x59, 0x04, 0x69, 1}));
    p.altitude = formats::garmin::kUnknown;
    EXPECT_EQ(at(trackPointData(p, 301), 12, 4), kUnknown);
    // D100 and D300 as they always were.
    EXPECT_EQ(waypointData(w, 100), waypointData(w));
    EXPECT_EQ(trackPointData(p, 300), trackPointData(p));
}

TEST(UploadRecords, RouteNumbersFromTheFileOrInOrderFromOne) {
    using N = std::optional<unsigned long long>;
    // The usable numbers 5 and 1 are set aside first, then the others fill the gaps from one: 2, 3
    // and 4. The 25 is not kept and counts as no number.
    EXPECT_EQ(routeNumbers({N(), N(5), N(25), N(), N(1)}),
              (std::vector<std::uint8_t>{2, 5, 3, 4, 1}));
    // Zero is kept when the file gives it, but only once: the second route gets the first free
    // number from one.
    EXPECT_EQ(routeNumbers({N(0), N(0)}), (std::vector<std::uint8_t>{0, 1}));
    EXPECT_FALSE(routeNumbers(std::vector<N>(21)));
}

// The upload reads PCX5 lines as every reader of them does: two-digit
// years 1990 to 2089, a date that cannot be read no time.
TEST(UploadRecords, Pcx5TracksAreReadAsTheConversionsReadThem) {
    testing::TempDir dir;
    const std::string lines[] = {
        "T  N4812.34567 E01622.12345 05-JUN-98 12:00:00 -9999",
        "T  N4812.34567 E01622.12345 01-JAN-00 00:00:01 -9999",
        "T  N4812.34567 E01622.12345 00-JAN-00 00:00:00 -9999",
        "T  N4812.34567 E01622.12345 01-JAN-93 00:00:00 -9999",
        "T  N4812.34567 E01622.12345 31-DEC-89 00:00:00 -9999",
        "T  N4812.34567 E01622.12345 31-FEB-98 00:00:00 -9999",
        "T  S0000.00000 W18000.00000 05-XYZ-98 12:00:00 -9999",
        "T  N9912.34567 E01622.12345 05-JUN-98 12:00:00 -9999",
    };
    std::string file;
    for (const std::string& line : lines) file += line + "\r\n";
    testing::writeFile("t.trk", file);
    platform::InputFile in("t.trk");
    UploadSource source = trackFromPcx5(in);
    EXPECT_EQ(source.leftOut, 1u);  // latitude 99
    ASSERT_EQ(source.data.track.size(), 7u);
    const std::uint32_t times[] = {157852800u + 1251u * 86400u + 12u * 3600u,
                                   946684801u - 631065600u,
                                   0,
                                   725846400u - 631065600u,   // 1993, not 2093
                                   3786825600u - 631065600u,  // 2089
                                   0,
                                   0};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(source.data.track[i].time, times[i]) << i;
    // 48 degrees 12.34567 minutes, to the nearest semicircle; 180 degrees
    // west as the receiver holds it.
    EXPECT_EQ(source.data.track[0].latitude, semicirclesOf(48 + 12.34567 / 60));
    EXPECT_EQ(source.data.track[0].longitude, semicirclesOf(16 + 22.12345 / 60));
    EXPECT_EQ(source.data.track[6].latitude, 0);
    EXPECT_EQ(source.data.track[6].longitude, INT32_MIN);
}

// A route point of a waypoint's name at another place is another waypoint
// to the receiver, which files route points as waypoints: it gets a name
// of its own, and the waypoints are named as their own upload names them.
TEST(UploadRecords, RoutePointsDoNotTakeTheWaypointsNames) {
    testing::TempDir dir;
    testing::writeFile("in.gpx",
                       "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
                       "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                       "<wpt lat=\"1\" lon=\"1\"><name>Camp-1</name></wpt>"
                       "<wpt lat=\"2\" lon=\"2\"><name>CAMP</name></wpt>"
                       "<wpt lat=\"3\" lon=\"3\"><name>CAMP1</name></wpt>"
                       "<rte><name>Trip</name><rtept lat=\"2\" lon=\"2\"><name>CAMP</name></rtept>"
                       "<rtept lat=\"5\" lon=\"5\"><name>CAMP</name></rtept>"
                       "<rtept lat=\"6\" lon=\"6\"><name>Camp1</name></rtept>"
                       "<rtept lat=\"1\" lon=\"1\"><name>Camp-1</name></rtept></rte></gpx>\n");
    std::vector<std::string> told;
    auto notice = [&](const std::string& line) { told.push_back(line); };
    for (int pass = 0; pass < 2; ++pass) {
        told.clear();
        platform::InputFile waypointsFile("in.gpx");
        UploadSource waypoints = waypointsFromGpx(waypointsFile, "in.gpx");
        nameForReceiver(UploadKind::waypoints, waypoints.data, {}, notice);
        ASSERT_EQ(waypoints.data.waypoints.size(), 3u);
        EXPECT_EQ(waypoints.data.waypoints[0].identifier, "CAMP11");
        EXPECT_EQ(waypoints.data.waypoints[1].identifier, "CAMP  ");
        EXPECT_EQ(waypoints.data.waypoints[2].identifier, "CAMP1 ");
        EXPECT_EQ(told, (std::vector<std::string>{"name \"Camp-1\" -> CAMP11"}));
        told.clear();
        platform::InputFile routesFile("in.gpx");
        UploadSource routes = routesFromGpx(routesFile, "in.gpx");
        nameForReceiver(UploadKind::routes, routes.data, {}, notice);
        ASSERT_EQ(routes.data.routes.size(), 1u);
        std::vector<std::string> identifiers;
        for (const UploadWaypoint& point : routes.data.routes[0].points)
            identifiers.push_back(point.identifier);
        EXPECT_EQ(identifiers, (std::vector<std::string>{"CAMP  ", "CAMP2 ", "CAMP12", "CAMP11"}));
        EXPECT_EQ(told,
                  (std::vector<std::string>{"route name \"Trip\" -> TRIP", "name \"CAMP\" -> CAMP2",
                                            "name \"Camp1\" -> CAMP12"}));
    }
}

}  // namespace
}  // namespace plotkeep::gps
