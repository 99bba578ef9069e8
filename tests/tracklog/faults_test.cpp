// The tracklog against the faults of the disk it logs to: full, read-only,
// a missing directory. The log is written straight to its name, so a full
// disk keeps every set saved before it, whole; each fault ends with its
// message, the port closed and no descriptor left open, and the next log
// works.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/fake_console.h"
#include "platform/fake_serial_port.h"
#include "shell/app.h"
#include "support/fault_injection.h"
#include "support/nmea_sum.h"
#include "support/temp_dir.h"
#include "tracklog/tracklog.h"

namespace plotkeep::tracklog {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::FakeClock;
using platform::FakeConsole;
using platform::FakeSerialPorts;
using platform::ScriptEnded;
using testing::namesIn;
using testing::openDescriptors;
using testing::readFile;
using testing::ScratchMount;
using testing::TempDir;
using testing::writeFile;

const std::string kOldLog = "an old log, which must survive\r\n";

// One burst as a receiver sends it, its time in the sentences: about 140
// bytes, so that a set is never a divisor of a page.
std::string burst(int n) {
    std::string t = std::to_string(120000 + n);
    return testing::summed("$GPRMC," + t +
                           ",A,4812.3456,N,01622.1234,E,000.0,360.0,050698,003.1,E") +
           "\r\n" + testing::summed("$GPGLL,4812.3456,N,01622.1234,E," + t + ",A") + "\r\n" +
           testing::summed("$PGRMZ,512,f,3") + "\r\n";
}

// The set saved at burst n's RMC: that RMC with the GLL and RMZ of the one
// before.
std::string savedSet(int n) {
    std::string rmcOf = burst(n).substr(0, burst(n).find("\r\n") + 2);
    std::string before = burst(n - 1);
    return rmcOf + before.substr(before.find("\r\n") + 2);
}

class TracklogFaults : public ::testing::Test {
protected:
    void SetUp() override { descriptors = openDescriptors(); }

    // A receiver sending one burst a second for the given seconds, logged
    // at the 2-second interval into name. Returns the screen; the message
    // of a failure waits for a key the script does not hold.
    std::string log(const std::string& name, int seconds) {
        ports = std::make_unique<FakeSerialPorts>(&clock);
        platform::FakeLine& line = ports->line();
        line.arrive("\r\n" + burst(0));
        for (int n = 1; n <= seconds; ++n) line.arrive(burst(n), 1s);
        line.press("X", 1s);
        FakeConsole console{line};
        platform::Devices devices{console, *ports, clock};
        console.type(name + "\r1");
        try {
            shell::runActivity(console, [&] { realtimeTracklog(devices, settings); });
        } catch (const ScriptEnded&) {
        }
        return console.dump();
    }

    // Its message, the port closed, nothing open; then a log that works.
    void expectCleanEnd(const std::string& screen, const std::string& message) {
        EXPECT_NE(screen.find(message), std::string::npos) << screen;
        EXPECT_EQ(ports->line().opened(), 1);
        EXPECT_EQ(ports->line().closed(), ports->line().opened());
        EXPECT_EQ(openDescriptors(), descriptors);
        std::string next = log("next.nme", 4);
        EXPECT_EQ(readFile("next.nme"), savedSet(2) + savedSet(4)) << next;
        EXPECT_EQ(ports->line().closed(), ports->line().opened());
        EXPECT_EQ(openDescriptors(), descriptors);
    }

    TempDir dir;
    FakeClock clock;
    std::unique_ptr<FakeSerialPorts> ports;  // a new line for each log
    formats::Settings settings = formats::defaultSettings();
    int descriptors = 0;
};

// A page of room takes some thirty sets; the set that does not fit is
// taken back, so the log ends with the last set the screen counted.
TEST_F(TracklogFaults, FullDiskKeepsTheSetsSavedBeforeItWhole) {
    ScratchMount disk("small", 1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    disk.fillUpTo(4096);
    std::string screen = log("small/log.nme", 200);
    std::string saved;
    int sets = 0;
    for (int n = 2; saved.size() < readFile("small/log.nme").size(); n += 2, ++sets)
        saved += savedSet(n);
    EXPECT_GT(sets, 0);
    EXPECT_EQ(readFile("small/log.nme"), saved);
    EXPECT_NE(screen.find(std::to_string(sets) + " Packets saved..."), std::string::npos) << screen;
    expectCleanEnd(screen, "Disk full !");
}

TEST_F(TracklogFaults, TargetOnAReadOnlyDiskKeepsTheOldFile) {
    ScratchMount disk("locked", 1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a file system here";
    writeFile("locked/log.nme", kOldLog);
    if (!disk.makeReadOnly()) GTEST_SKIP() << "cannot make the file system read-only";
    std::string screen = log("locked/log.nme", 4);
    EXPECT_EQ(readFile("locked/log.nme"), kOldLog);
    std::string fresh = log("locked/new.nme", 4);
    EXPECT_NE(fresh.find("File access error !"), std::string::npos) << fresh;
    EXPECT_EQ(namesIn("locked"), std::vector<std::string>{"log.nme"});
    expectCleanEnd(screen, "File access error !");
}

TEST_F(TracklogFaults, TargetInAMissingDirectoryCreatesNothing) {
    std::string screen = log("nodir/log.nme", 4);
    EXPECT_FALSE(fs::exists("nodir"));
    expectCleanEnd(screen, "File access error !");
}

}  // namespace
}  // namespace plotkeep::tracklog
