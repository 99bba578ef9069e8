// The progress dots of every converter, row 13, one table. Two rules share
// them. The PLK readers draw a dot before the first read and before every
// fortieth further one; the end marker is a read of its own, so n points
// give 1 + n / 40 dots. The text readers draw a dot for the first record
// and every fortieth after it, none for an empty source; the map counts
// the track points of both its passes and then its labels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/conversion_menu.h"
#include "convert_test_support.h"

namespace plotkeep::convert {
namespace {

using namespace testkit;
using platform::FakeConsole;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

enum class Source { Plk, Pcx5Track, NmeaRmc, NmeaGll, Map };

const std::string kTrackLine = "T  N4812.34597 E01130.99935 05-JUN-98 12:34:56 -9999\r\n";
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
const std::string kGll = "$GPGLL,4807.04,N,01131.00,E,123519,A*2A";
const std::string kRmz = "$PGRMZ,1493,f,3*24";

struct DotsCase {
    const char* name;
    // The keys that start it at the conversion menu.
    const char* menuKeys;
    Source source;
    // Points or records, and for the map its waypoints.
    int count;
    int waypoints;
    int dots;
    // Lines of the target; -1 where they are not the point.
    int targetLines;
};

void PrintTo(const DotsCase& c, std::ostream* os) { *os << c.name; }

std::string sourceOf(const DotsCase& c) {
    if (c.source == Source::Plk) return plkFile(straightTrack(c.count));
    if (c.source == Source::NmeaRmc || c.source == Source::NmeaGll) {
        std::string text;
        for (int i = 0; i < c.count; ++i)
            text += (c.source == Source::NmeaRmc ? kRmc : kGll) + "\r\n" + kRmz + "\r\n";
        return text;
    }
    // The golden track's headers, its own track header last.
    std::string track = golden("track.trk");
    std::string text = track.substr(0, track.find("\r\nT  ") + 2);
    for (int i = 0; i < c.count; ++i) text += kTrackLine;
    if (c.waypoints > 0) text += "H  IDNT   LATITUDE    LONGITUDE    DATE      TIME     ALT\r\n";
    for (int i = 0; i < c.waypoints; ++i)
        text += "W  WP" + std::to_string(i) +
                "    N4811.11111 E01623.45678 00-JAN-00 00:00:00 -9999\r\n";
    return text;
}

class ProgressDots : public ::testing::TestWithParam<DotsCase> {
protected:
    TempDir dir;
    FakeConsole console;
};

// The script ends at the closing message, which leaves its screen standing.
TEST_P(ProgressDots, CountOnTheConvertingRow) {
    const DotsCase& c = GetParam();
    writeFile("in", sourceOf(c));
    console.type(std::string(c.menuKeys) + "in\rout\r");
    EXPECT_FALSE(
        runConverter(console, [&] { conversionMenu(console, formats::defaultSettings()); }));
    EXPECT_EQ(dotsOn(console, 13), c.dots) << console.dump();
    EXPECT_NE(console.dump().find("complete !"), std::string::npos) << console.dump();
    if (c.targetLines >= 0) {
        EXPECT_EQ(linesOf(readFile("out")).size(), static_cast<std::size_t>(c.targetLines));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryConverter, ProgressDots,
    ::testing::Values(
        DotsCase{"PlkToPcx5_OnePointGivesTheFirstDot", "1", Source::Plk, 1, 0, 1, 12},
        DotsCase{"PlkToPcx5_39PointsAndTheMarkerAreForty", "1", Source::Plk, 39, 0, 1, 50},
        DotsCase{"PlkToPcx5_TheMarkerAfter40PointsIsThe41stRead", "1", Source::Plk, 40, 0, 2, 51},
        DotsCase{"PlkToPcx5_79PointsAndTheMarkerAreEighty", "1", Source::Plk, 79, 0, 2, 90},
        DotsCase{"PlkToPcx5_80PointsGiveTheThirdDot", "1", Source::Plk, 80, 0, 3, 91},
        DotsCase{"PlkToNmea_39PointsAndTheMarkerAreForty", "2", Source::Plk, 39, 0, 1, 39},
        DotsCase{"PlkToNmea_TheMarkerAfter40PointsIsThe41stRead", "2", Source::Plk, 40, 0, 2, 40},
        DotsCase{"PlkToNmea_80PointsGiveTheThirdDot", "2", Source::Plk, 80, 0, 3, 80},
        DotsCase{"PlkToAprs_TheMarkerAloneIsARead", "3", Source::Plk, 0, 0, 1, 0},
        DotsCase{"PlkToAprs_39PointsAndTheMarkerAreForty", "3", Source::Plk, 39, 0, 1, 39},
        DotsCase{"PlkToAprs_TheMarkerAfter40PointsIsThe41stRead", "3", Source::Plk, 40, 0, 2, 40},
        DotsCase{"PlkToAprs_80PointsGiveTheThirdDot", "3", Source::Plk, 80, 0, 3, 80},
        DotsCase{"NmeaToAprs_TheFirstRmcRecordGivesADot", "5", Source::NmeaRmc, 1, 0, 1, 1},
        DotsCase{"NmeaToAprs_40RmcRecordsStayAtOneDot", "5", Source::NmeaRmc, 40, 0, 1, 40},
        DotsCase{"NmeaToAprs_The41stRmcRecordGivesTheSecond", "5", Source::NmeaRmc, 41, 0, 2, 41},
        DotsCase{"NmeaToAprs_The81stRmcRecordGivesTheThird", "5", Source::NmeaRmc, 81, 0, 3, 81},
        DotsCase{"NmeaToAprs_TheFirstGllRecordGivesADot", "5", Source::NmeaGll, 1, 0, 1, 1},
        DotsCase{"NmeaToAprs_40GllRecordsStayAtOneDot", "5", Source::NmeaGll, 40, 0, 1, 40},
        DotsCase{"NmeaToAprs_The41stGllRecordGivesTheSecond", "5", Source::NmeaGll, 41, 0, 2, 41},
        DotsCase{"NmeaToAprs_The81stGllRecordGivesTheThird", "5", Source::NmeaGll, 81, 0, 3, 81},
        // The GARtrip text has two header lines.
        DotsCase{"NmeaToGartrip_TheFirstRecordGivesADot", "6", Source::NmeaRmc, 1, 0, 1, 3},
        DotsCase{"NmeaToGartrip_40RecordsStayAtOneDot", "6", Source::NmeaRmc, 40, 0, 1, 42},
        DotsCase{"NmeaToGartrip_The41stRecordGivesTheSecond", "6", Source::NmeaRmc, 41, 0, 2, 43},
        DotsCase{"NmeaToGartrip_The81stRecordGivesTheThird", "6", Source::NmeaRmc, 81, 0, 3, 83},
        DotsCase{"Pcx5ToAprs_HeadersAloneGiveNoDot", "71", Source::Pcx5Track, 0, 0, 0, 0},
        DotsCase{"Pcx5ToAprs_40TrackLinesStayAtOneDot", "71", Source::Pcx5Track, 40, 0, 1, 40},
        DotsCase{"Pcx5ToAprs_The41stTrackLineGivesTheSecond", "71", Source::Pcx5Track, 41, 0, 2,
                 41},
        DotsCase{"Pcx5ToAprs_80TrackLinesStayAtTwoDots", "71", Source::Pcx5Track, 80, 0, 2, 80},
        DotsCase{"Pcx5ToAprs_The81stTrackLineGivesTheThird", "71", Source::Pcx5Track, 81, 0, 3, 81},
        DotsCase{"MapToAprs_HeadersAloneGiveNoDot", "73", Source::Map, 0, 0, 0, -1},
        DotsCase{"MapToAprs_TheFirstPointOfTheExtentPassGivesADot", "73", Source::Map, 1, 0, 1, -1},
        DotsCase{"MapToAprs_20PointsReadTwiceAreForty", "73", Source::Map, 20, 0, 1, -1},
        DotsCase{"MapToAprs_21PointsReadTwiceGiveTheSecondDot", "73", Source::Map, 21, 0, 2, -1},
        DotsCase{"MapToAprs_40PointsReadTwiceStayAtTwoDots", "73", Source::Map, 40, 0, 2, -1},
        DotsCase{"MapToAprs_ALabelAfter41PointsReadTwiceIsThe83rd", "73", Source::Map, 41, 1, 3,
                 -1},
        DotsCase{"Pcx5ToNmea_HeadersAloneGiveNoDot", "8", Source::Pcx5Track, 0, 0, 0, 0},
        DotsCase{"Pcx5ToNmea_TheFirstTrackLineGivesADot", "8", Source::Pcx5Track, 1, 0, 1, 1},
        DotsCase{"Pcx5ToNmea_40TrackLinesStayAtOneDot", "8", Source::Pcx5Track, 40, 0, 1, 40},
        DotsCase{"Pcx5ToNmea_The41stTrackLineGivesTheSecond", "8", Source::Pcx5Track, 41, 0, 2, 41},
        DotsCase{"Pcx5ToNmea_The81stTrackLineGivesTheThird", "8", Source::Pcx5Track, 81, 0, 3, 81}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace plotkeep::convert
