// Escape at any file-name prompt of any activity: back to the main menu at
// once, without a message, with no file created or changed and the serial
// port closed again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_console.h"
#include "platform/fake_serial_port.h"
#include "shell/app.h"
#include "support/fault_injection.h"
#include "support/screens.h"
#include "support/temp_dir.h"

namespace plotkeep::shell {
namespace {

using platform::FakeConsole;
using plotkeep::testing::kDefaultSettingsFile;
using plotkeep::testing::mainMenuRow;
using plotkeep::testing::namesIn;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

const std::string kOld = "an old file\r\n";

struct EscapeCase {
    // Becomes the last part of the test's name, so gtest allows only letters, digits and
    // underscores in it.
    const char* name;
    std::string keys;  // from the main menu up to the prompt left
};

// gtest finds this through the argument's namespace and prints the case's name in place of its
// keys.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class EscapeAtPrompt : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeAtPrompt, ReturnsToTheMainMenuTouchingNoFile) {
    TempDir dir;
    writeFile("plotkeep.ini", kDefaultSettingsFile);
    // The source files exist so that cases which name one get past the source prompt. The out
    // files are there so that a write to either would show as changed text.
    for (const char* name : {"in.plk", "in.trk", "in.nme", "in.grm", "in.wpt", "out", "out.TXT"})
        writeFile(name, kOld);
    const std::vector<std::string> before = namesIn(".");

    FakeConsole console;
    platform::FakeSerialPorts ports;
    platform::FakeClock clock;
    platform::Devices devices{console, ports, clock};
    console.type(GetParam().keys);
    // Escape comes with text already in the field, so a prompt that accepted the partial name
    // would not end at the main menu unnoticed.
    console.type("half typed\x1b");
    try {
        runProgram(devices);
        // The program must still be waiting for a key when the script runs out; a normal return
        // means that it quit.
        FAIL() << "the script ran on to the end";
    } catch (const platform::ScriptEnded&) {
    }
    EXPECT_EQ(console.row(17), mainMenuRow(17)) << console.dump();
    EXPECT_EQ(console.row(2), mainMenuRow(2));
    EXPECT_EQ(console.beeps(), 0);
    EXPECT_EQ(namesIn("."), before);
    for (const char* name : {"in.plk", "out", "out.TXT"}) EXPECT_EQ(readFile(name), kOld) << name;
    // Also holds as 0 and 0 where a case does not open the port.
    EXPECT_EQ(ports.line().opened(), ports.line().closed());
}

// Menu digits come first, then names ended by Enter: "31in.plk\r" picks 3, then 1, answers the
// source prompt and stops at the target prompt.
INSTANTIATE_TEST_SUITE_P(
    EveryPrompt, EscapeAtPrompt,
    ::testing::Values(EscapeCase{"DownloadPlk", "11"}, EscapeCase{"DownloadPcx5Track", "13"},
                      EscapeCase{"DownloadWaypoints", "12"}, EscapeCase{"Tracklog", "2"},
                      EscapeCase{"ConversionSource", "31"},
                      EscapeCase{"ConversionTarget", "31in.plk\r"},
                      EscapeCase{"AprsWaypointFile", "34in.plk\rout\r"},
                      EscapeCase{"MapSource", "373"}, EscapeCase{"MapTarget", "373in.grm\r"},
                      EscapeCase{"NmeaTarget", "36in.nme\r"}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace plotkeep::shell
