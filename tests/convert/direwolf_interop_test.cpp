// The APRS histories written here, read by direwolf's decode_aprs: every
// line must come through as a position report with the position, symbol
// and altitude it was written from. The expected values are taken from the
// sources by their own field separators, not by the converters' columns.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "convert/conversion_menu.h"
#include "convert_test_support.h"
#include "decode_aprs.h"

namespace plotkeep::convert {
namespace {

using namespace testkit;
using platform::FakeConsole;
using plotkeep::testing::readFile;
using plotkeep::testing::writeFile;

// Degrees of "4807.038" and its hemisphere letter, the minutes cut to two
// decimals as the history lines carry them.
double cutDegrees(const std::string& field, const std::string& hemisphere, int degreeDigits) {
    double degrees = std::stod(field.substr(0, degreeDigits));
    double minutes = std::floor(std::stod(field.substr(degreeDigits)) * 100 + 1e-6) / 100;
    double value = degrees + minutes / 60;
    return hemisphere == "S" || hemisphere == "W" ? -value : value;
}

std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
    return fields;
}

class DirewolfInterop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDecodeAprs()) GTEST_SKIP() << "decode_aprs (direwolf) is not on PATH";
    }

    std::vector<Report> decode(const std::string& history) { return decodeAprs(linesOf(history)); }

    void expectReports(const std::vector<Report>& got, const std::vector<Report>& expected) {
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].latitude, expected[i].latitude, 1e-6) << "line " << i + 1;
            EXPECT_NEAR(got[i].longitude, expected[i].longitude, 1e-6) << "line " << i + 1;
            EXPECT_EQ(got[i].symbol, expected[i].symbol) << "line " << i + 1;
            EXPECT_EQ(got[i].hasAltitude, expected[i].hasAltitude) << "line " << i + 1;
            EXPECT_EQ(got[i].altitude, expected[i].altitude) << "line " << i + 1;
        }
    }

    plotkeep::testing::TempDir dir;
};

// What a receiver's sets should give: each $GPRMC line's position, the
// altitude of the $PGRMZ line after it, in whole feet.
std::vector<Report> expectedFromNmea(const std::string& source, const std::string& symbol) {
    std::vector<Report> reports;
    for (const std::string& line : linesOf(source)) {
        std::vector<std::string> f = split(line, ',');
        if (line.starts_with("$GPRMC")) {
            reports.push_back({cutDegrees(f.at(3), f.at(4), 2), cutDegrees(f.at(5), f.at(6), 3),
                               symbol, true, 0});
        } else if (line.starts_with("$PGRMZ") && !reports.empty()) {
            reports.back().altitude = std::stol(f.at(1));
        }
    }
    return reports;
}

TEST_F(DirewolfInterop, ReadsEveryLineOfAnNmeaLogConvertedToAprs) {
    formats::Settings settings;
    settings.aprs1 = ">";
    for (const char* log : {"garmin38", "garmin48", "tn204"}) {
        std::string source = readFile(std::filesystem::path(PLOTKEEP_FIXTURES) / "nmea" /
                                      (std::string(log) + ".nme"));
        writeFile("in.nme", source);
        FakeConsole console;
        console.type("in.nme\rout.hst\r ");
        ASSERT_TRUE(runConverter(console, [&] { convertNmeaToAprs(console, settings); }));
        expectReports(decode(readFile("out.hst")),
                      expectedFromNmea(source, "normal car (side view)"));
    }
}

// The altitude digits are copied as text: one with a decimal point is no
// APRS altitude, and decode_aprs keeps it as a comment.
TEST_F(DirewolfInterop, ReadsTheTracklogSetsWithTheirAltitudes) {
    formats::Settings settings;
    settings.aprs1 = "/";
    writeFile("in.nme", fixture("tracklog.nme"));
    FakeConsole console;
    console.type("in.nme\rout.hst\r ");
    ASSERT_TRUE(runConverter(console, [&] { convertNmeaToAprs(console, settings); }));
    std::vector<Report> expected = expectedFromNmea(fixture("tracklog.nme"), "Red Dot");
    expected[1].altitude = 0;  // "-12": below sea level is written as 0
    expected[2] = {expected[2].latitude, expected[2].longitude, "Red Dot", false, 0};  // "93.5"
    expectReports(decode(readFile("out.hst")), expected);
}

// The waypoints and the track points of PCX5 files, by their blank-separated
// columns: "T  N4812.34567 E01622.12345 ..." and "W  HOME   N4812... E0...".
std::vector<Report> expectedFromPcx5(const std::string& text, char kind,
                                     const std::string& symbol) {
    std::vector<Report> reports;
    for (const std::string& line : linesOf(text)) {
        if (line.empty() || line[0] != kind) continue;
        std::vector<std::string> f;
        for (const std::string& field : split(line, ' '))
            if (!field.empty()) f.push_back(field);
        std::size_t at = kind == 'W' ? 2 : 1;
        const std::string& lat = f.at(at);
        const std::string& lon = f.at(at + 1);
        reports.push_back({cutDegrees(lat.substr(1), lat.substr(0, 1), 2),
                           cutDegrees(lon.substr(1), lon.substr(0, 1), 3), symbol, false, 0});
    }
    return reports;
}

TEST_F(DirewolfInterop, ReadsEveryLineOfATrackWithWaypointsConvertedToAprs) {
    formats::Settings settings;
    settings.aprs1 = "/";
    settings.aprs2 = "\\";
    writeFile("in.trk", golden("track.trk"));
    writeFile("in.wpt", fixture("waypoints.wpt"));
    FakeConsole console;
    console.type("in.trk\rout.hst\rin.wpt\r ");
    ASSERT_TRUE(runConverter(
        console, [&] { convertTrackToAprs(console, TrackSource::Pcx5, true, settings); }));
    std::vector<Report> expected =
        expectedFromPcx5(fixture("waypoints.wpt"), 'W', "Triangle DF primary symbol");
    for (const Report& point : expectedFromPcx5(golden("track.trk"), 'T', "Red Dot"))
        expected.push_back(point);
    expectReports(decode(readFile("out.hst")), expected);
}

}  // namespace
}  // namespace plotkeep::convert
