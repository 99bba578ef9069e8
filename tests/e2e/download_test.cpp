// The download on a real terminal: build/plotkeep under tmux with COM1
// linked to the pseudo-terminal of build/gps-sim.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/sim_process.h"
#include "e2e/tmux.h"
#include "support/screens.h"
#include "support/temp_dir.h"

namespace plotkeep::e2e {
namespace {

using plotkeep::testing::kDefaultSettingsFile;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

// gps-sim running in the background for one test.
struct GpsSim : SimProcess {
    // Wraps the options with garminReceiver, so a test that needs a receiver in NMEA mode builds a
    // SimProcess directly instead.
    explicit GpsSim(std::vector<std::string> options)
        : SimProcess(garminReceiver(std::move(options))) {}
};

// Holds the directory and the tmux session of one test. Members are destroyed in reverse order, so
// session goes before the dir it runs in.
class DownloadOnTerminal : public ::testing::Test {
protected:
    // The settings file has to be there before start() runs the program in the same directory.
    // GTEST_SKIP returns from here, and the test body is then not run.
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        writeFile(dir.path() / "plotkeep.ini", kDefaultSettingsFile);
    }

    TmuxSession& start(GpsSim& sim) { return start(sim.path()); }

    // Links COM1 before the program starts. A second call in the same test would throw, as the
    // link already exists. The menu is checked with EXPECT because ASSERT needs a function
    // returning void, so a failed wait is recorded and the test goes on.
    TmuxSession& start(const std::string& device) {
        std::filesystem::create_symlink(device, dir.path() / "COM1");
        TmuxSession::Options options;
        options.directory = dir.path();
        options.command = {PLOTKEEP_BINARY};
        session.emplace(options);
        EXPECT_TRUE(session->waitForMainMenu());
        return *session;
    }

    TempDir dir;
    std::optional<TmuxSession> session;
};

// Each key waits for the screen it belongs to, so a failure shows which step went wrong. A PCX5
// download also converts, which puts "Converting ...." on row 9 and the closing message on row 12
// rather than row 9.
TEST_F(DownloadOnTerminal, TrackToPcx5FromTheMenus) {
    GpsSim sim({"--track", "120"});
    ASSERT_FALSE(sim.path().empty());
    TmuxSession& tmux = start(sim);
    tmux.type("1");
    ASSERT_TRUE(tmux.waitForRow(2, "Download from GPS ...")) << tmux.capture();
    tmux.type("3");
    ASSERT_TRUE(tmux.waitForRow(17, "Download TRACK to ...")) << tmux.capture();
    tmux.type("WALK.TRK");
    tmux.sendKey("Enter");
    ASSERT_TRUE(tmux.waitForRow(12, "Download complete !")) << tmux.capture();
    EXPECT_EQ(tmux.row(2), "Download TRACK to <WALK.TRK>");
    EXPECT_EQ(tmux.row(6), "100% complete...");
    EXPECT_EQ(tmux.row(9), "Converting ....");
    tmux.type(" ");
    ASSERT_TRUE(tmux.waitForMainMenu()) << tmux.capture();
    // Compared byte for byte, so the golden file holds only for the 120 points asked for above.
    EXPECT_EQ(readFile(dir.path() / "WALK.TRK"),
              readFile(std::filesystem::path(PLOTKEEP_GOLDEN) / "gps" / "walk.trk"));
}

// A later receiver from the menus: its name under the percentage, a .gpx
// name taken as GPX, and a realtime-only unit's line.
TEST_F(DownloadOnTerminal, ALaterReceiverFromTheMenus) {
    GpsSim sim({"--model", "gpsmap76"});
    ASSERT_FALSE(sim.path().empty());
    TmuxSession& tmux = start(sim);
    // Both keys go at once: "1" opens the download menu and "2" picks the track download there.
    tmux.type("12");
    ASSERT_TRUE(tmux.waitForRow(17, "Download TRACK to ...")) << tmux.capture();
    tmux.type("walk.gpx");
    tmux.sendKey("Enter");
    ASSERT_TRUE(tmux.waitForRow(9, "Download complete !")) << tmux.capture();
    EXPECT_EQ(tmux.row(6), "100% complete...");
    // Only the start of the row is compared, which leaves open what follows the name.
    EXPECT_TRUE(tmux.row(7).starts_with("GPSMAP 76")) << tmux.capture();
    tmux.type(" ");
    ASSERT_TRUE(tmux.waitForMainMenu()) << tmux.capture();
    EXPECT_TRUE(readFile(dir.path() / "walk.gpx").starts_with("<?xml"));
}

TEST_F(DownloadOnTerminal, ARealtimeOnlyUnitSaysSo) {
    GpsSim sim({"--model", "realtime"});
    ASSERT_FALSE(sim.path().empty());
    TmuxSession& tmux = start(sim);
    // Menu key, choice and file name in one string: "1", "2", then "T.PLK" for the prompt.
    tmux.type("12T.PLK");
    tmux.sendKey("Enter");
    ASSERT_TRUE(tmux.waitForRow(9, "GPS offers no track log protocol")) << tmux.capture();
    EXPECT_EQ(tmux.row(11), "(A800 realtime position only)");
    tmux.type(" ");
    ASSERT_TRUE(tmux.waitForMainMenu()) << tmux.capture();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "T.PLK"));
}

// At 9600 baud the transfer takes seconds: the screen follows it, and
// Escape ends it at once.
TEST_F(DownloadOnTerminal, EscapeEndsASlowTransfer) {
    // At about nine seconds for 300 points, 3000 take some ninety, and 1 % (30 records) stays up
    // for nearly a second: long enough to be seen, and far from the end when Escape comes.
    GpsSim sim({"--track", "3000", "--baud", "9600"});
    ASSERT_FALSE(sim.path().empty());
    TmuxSession& tmux = start(sim);
    tmux.type("12SLOW.PLK");
    tmux.sendKey("Enter");
    ASSERT_TRUE(tmux.waitForRow(6, "1% complete...")) << tmux.capture();
    tmux.sendKey("Escape");
    ASSERT_TRUE(tmux.waitForRow(9, "Download aborted !")) << tmux.capture();
    tmux.type(" ");
    ASSERT_TRUE(tmux.waitForMainMenu()) << tmux.capture();
}

// A receiver left in NMEA mode: the download says so at once, with what to
// set, instead of "No answer from GPS !" alone after ten seconds.
TEST_F(DownloadOnTerminal, ReceiverInNmeaModeIsToldAtOnce) {
    SimProcess sim(nmeaReceiver({}));
    ASSERT_FALSE(sim.path().empty());
    TmuxSession& tmux = start(sim.path());
    tmux.type("12NMEA.PLK");
    tmux.sendKey("Enter");
    // Waits for the hint, since the message on row 9 would also come from a silent receiver.
    ASSERT_TRUE(tmux.waitForRow(11, "GPS sends NMEA: set it to GRMN/GRMN")) << tmux.capture();
    EXPECT_EQ(tmux.row(9), "No answer from GPS !");
    tmux.type(" ");
    ASSERT_TRUE(tmux.waitForMainMenu()) << tmux.capture();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "NMEA.PLK"));
}

TEST_F(DownloadOnTerminal, PortThatCannotBeOpened) {
    // create_symlink does not look at its target, so COM1 exists but leads nowhere and opening it
    // fails.
    TmuxSession& tmux = start("/nonexistent/ttyUSB0");
    // No file name follows: the port's message comes without one having been typed.
    tmux.type("13");
    ASSERT_TRUE(tmux.waitForRow(14, "Serial port not available !")) << tmux.capture();
    tmux.type(" ");
    ASSERT_TRUE(tmux.waitForMainMenu()) << tmux.capture();
}

}  // namespace
}  // namespace plotkeep::e2e
