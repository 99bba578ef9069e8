// The closing message of every converter stays until a key is pressed for
// it: keys typed while the conversion ran (or typed ahead with the names)
// are dropped, not taken as that key.

#include <gtest/gtest.h>

#include <string>

#include "convert/conversion_menu.h"
#include "convert_test_support.h"

namespace plotkeep::convert {
namespace {

using namespace testkit;
using platform::FakeConsole;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

// One row of the table below: name becomes the test's suffix, and message is a piece of text
// looked for on the final screen.
struct ClosingCase {
    const char* name;
    std::string keys;  // at the conversion menu, the names included
    const char* message;
};

// Found by GoogleTest through argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const ClosingCase& c, std::ostream* os) { *os << c.name; }

class ClosingMessage : public ::testing::TestWithParam<ClosingCase> {
protected:
    // Writes every source for every case, so the names here must match those typed in the table;
    // missing.plk is left out on purpose.
    void SetUp() override {
        writeFile("in.plk", plkFile(straightTrack(100)));
        writeFile("in.trk", golden("track.trk"));
        writeFile("in.nme", fixture("tracklog.nme"));
        writeFile("in.grm", fixture("route.grm"));
        writeFile("in.wpt", fixture("waypoints.wpt"));
    }

    TempDir dir;
};

TEST_P(ClosingMessage, IsNotDismissedByKeysTypedWhileTheConversionRan) {
    FakeConsole console;
    formats::Settings settings = formats::defaultSettings();
    console.type(GetParam().keys);
    console.typeAhead("xy\r");
    // The one key meant for the closing message. If it were dropped as well, the script would run
    // out and runConverter would return false.
    console.type(" ");
    ASSERT_TRUE(runConverter(console, [&] { conversionMenu(console, settings); }))
        << console.dump();
    EXPECT_NE(console.dump().find(GetParam().message), std::string::npos) << console.dump();
    // Three keys: x, y and the return. A smaller count would mean that one of them was taken as an
    // answer.
    EXPECT_EQ(console.keysDropped(), 3);
    EXPECT_FALSE(console.keysLeft());
}

// Keys start with the menu choice, two digits under 7, then each file name ended by a return. The
// names must be unique and alphanumeric, as GoogleTest builds test names from them.
INSTANTIATE_TEST_SUITE_P(
    EveryConverter, ClosingMessage,
    ::testing::Values(
        ClosingCase{"PlkToPcx5", "1in.plk\rout\r", "Conversion complete !"},
        ClosingCase{"PlkToNmea", "2in.plk\rout\r", "Conversion complete !"},
        ClosingCase{"PlkToAprs", "3in.plk\rout\r", "Conversion complete !"},
        ClosingCase{"PlkWithWaypointsToAprs", "4in.plk\rout\rin.wpt\r", "Conversion complete !"},
        ClosingCase{"NmeaToAprs", "5in.nme\rout\r", "Conversion complete !"},
        ClosingCase{"NmeaToGartrip", "6in.nme\rout\r", "Conversion complete !"},
        ClosingCase{"Pcx5ToAprs", "71in.trk\rout\r", "Conversion complete !"},
        ClosingCase{"Pcx5WithWaypointsToAprs", "72in.trk\rout\rin.wpt\r", "Conversion complete !"},
        ClosingCase{"MapToAprs", "73in.grm\rout.map\r", "See content of >out.TXT< !"},
        ClosingCase{"Pcx5ToNmea", "8in.trk\rout\r", "Conversion complete !"},
        ClosingCase{"FailureMessage", "1missing.plk\rout\r", "File not found !"}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace plotkeep::convert
