// The settings file against a full disk, a disk that cannot be written and
// a name that is no regular file: each gives its message, the file on disk
// stays as it was, and the program goes on.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fake_console.h"
#include "platform/fake_serial_port.h"
#include "shell/app.h"
#include "support/fault_injection.h"
#include "support/temp_dir.h"

namespace plotkeep::shell {
namespace {

namespace fs = std::filesystem;
using platform::FakeConsole;
using plotkeep::testing::makeFifo;
using plotkeep::testing::namesIn;
using plotkeep::testing::openDescriptors;
using plotkeep::testing::readFile;
using plotkeep::testing::ScratchMount;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

const std::string kSaved = "2\r\n2\r\n1\r\n#\r\n*\r\n16\r\n";

// Runs the program until the script runs out; the screen it stopped at, as
// one text of all its cells, so that a message wrapped at a row's end is
// found.
std::string runUntilTheKeysEnd(FakeConsole& console) {
    platform::FakeSerialPorts ports;
    platform::FakeClock clock;
    platform::Devices devices{console, ports, clock};
    try {
        runProgram(devices);
    } catch (const platform::ScriptEnded&) {
    }
    std::string cells;
    for (int row = 1; row <= platform::Screen::kRows; ++row) cells += console.screen().rowText(row);
    return cells;
}

// Works in a directory of its own file system, made current for the test.
class SettingsOnItsOwnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!disk.mounted()) GTEST_SKIP() << "cannot mount a file system here";
        writeFile("disk/plotkeep.ini", kSaved);
        fs::current_path("disk");
    }
    void TearDown() override { fs::current_path(dir.path()); }

    // Setup, reset to the defaults, save; then a key for the message.
    void expectSaveFailsWith(std::string_view message) {
        int descriptors = openDescriptors();
        FakeConsole console;
        console.type("479");
        std::string screen = runUntilTheKeysEnd(console);
        EXPECT_NE(screen.find(message), std::string::npos) << screen;
        EXPECT_EQ(readFile("plotkeep.ini"), kSaved);
        for (const std::string& name : namesIn("."))
            EXPECT_FALSE(name.starts_with(".plotkeep-")) << name;
        EXPECT_EQ(openDescriptors(), descriptors);
        // The next activity: the main menu after the key, then setup again.
        FakeConsole next;
        next.type("479k4");
        runUntilTheKeysEnd(next);
        EXPECT_EQ(next.row(2), "SETUP Plotkeep ...") << next.dump();
    }

    TempDir dir;
    ScratchMount disk{"disk", 1 << 20};
};

TEST_F(SettingsOnItsOwnDisk, SaveOnAFullDiskKeepsTheSettingsFile) {
    fs::current_path(dir.path());
    disk.fillUpTo(0);
    fs::current_path("disk");
    expectSaveFailsWith("Disk full !");
}

TEST_F(SettingsOnItsOwnDisk, SaveOnAReadOnlyDiskKeepsTheSettingsFile) {
    fs::current_path(dir.path());
    if (!disk.makeReadOnly()) GTEST_SKIP() << "cannot make the file system read-only";
    fs::current_path("disk");
    expectSaveFailsWith("File access error !");
}

TEST(SettingsFile, ThatIsAFifoIsPassedOverAtOnceWithItsMessage) {
    TempDir dir;
    makeFifo("plotkeep.ini");
    FakeConsole console;
    console.type("k");
    runUntilTheKeysEnd(console);
    EXPECT_EQ(console.beeps(), 1);
    EXPECT_EQ(console.row(17), " (5)...QUIT");

    FakeConsole waiting;
    runUntilTheKeysEnd(waiting);
    EXPECT_EQ(waiting.row(1), "File access error !");
}

}  // namespace
}  // namespace plotkeep::shell
