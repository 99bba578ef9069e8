// A conversion once took a signal only when it drew a progress dot, so Ctrl-C
// waited until a long stretch of lines without records (or a whole file of
// them) had been read through. Every source is now read with the signals
// let through before each read of the disk.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "convert/conversion_menu.h"
#include "convert/convert_test_support.h"
#include "support/temp_dir.h"

namespace plotkeep::convert {
namespace {

using namespace testkit;
using plotkeep::testing::writeFile;

struct SignalCase {
    const char* name;
    const char* keys;  // at the conversion menu, up to the source name
    const char* source;
    bool asksForWaypoints;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class ConversionSignals : public ConverterTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(ConversionSignals, AreLetThroughWhileTheSourceIsRead) {
    const SignalCase& c = GetParam();
    writeFile("in.plk", plkFile(straightTrack(3)));
    writeFile("in.trk", golden("track.trk"));
    writeFile("in.nme", fixture("tracklog.nme"));
    writeFile("in.wpt", fixture("waypoints.wpt"));
    std::string keys = std::string(c.keys) + c.source + "\rout.txt\r";
    if (c.asksForWaypoints) keys += "in.wpt\r";
    EXPECT_TRUE(fromMenu(keys + " ", formats::defaultSettings())) << console.dump();
    EXPECT_NE(console.dump().find("complete !"), std::string::npos) << console.dump();
    EXPECT_GT(console.signalChecks(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryConverter, ConversionSignals,
    ::testing::Values(SignalCase{"PlkToPcx5", "1", "in.plk", false},
                      SignalCase{"PlkToNmea", "2", "in.plk", false},
                      SignalCase{"PlkToAprs", "3", "in.plk", false},
                      SignalCase{"PlkWithWaypointsToAprs", "4", "in.plk", true},
                      SignalCase{"NmeaToAprs", "5", "in.nme", false},
                      SignalCase{"NmeaToGartrip", "6", "in.nme", false},
                      SignalCase{"Pcx5ToAprs", "71", "in.trk", false},
                      SignalCase{"Pcx5WithWaypointsToAprs", "72", "in.trk", true},
                      SignalCase{"MapToAprs", "73", "in.trk", false},
                      SignalCase{"Pcx5ToNmea", "8", "in.trk", false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace plotkeep::convert
