// The realtime tracklog of the real program under tmux, against the
// simulated receiver (gps-sim --nmea) on a pseudo-terminal linked as COM1.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/tmux.h"
#include "support/screens.h"
#include "support/temp_dir.h"

namespace plotkeep::e2e {
namespace {

using plotkeep::testing::kDefaultSettingsFile;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

// Runs two processes for a test: the simulator, a child of the test itself, and the program in its
// tmux session. They meet at COM1 in the test's directory, so a test starts the simulator first,
// then the program, and then goes through the menus with startLogging().
class TracklogOnTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        writeFile(dir.path() / "plotkeep.ini", kDefaultSettingsFile);
    }
    // The program goes first, while the other end of its port is still there; then the simulator
    // is ended and waited for, so it does not stay behind as a zombie.
    void TearDown() override {
        session.reset();
        // A test without a simulator still has -1 here, and kill() with -1 would signal every
        // process the user may signal.
        if (receiver > 0) {
            ::kill(receiver, SIGTERM);
            ::waitpid(receiver, nullptr, 0);
        }
    }

    // The simulator sends from now on; COM1 in the test's directory links
    // to its pseudo-terminal.
    void startReceiver(int seconds) {
        // The seconds set how long the simulator sends: 30 outlasts the tests that log normally,
        // while 4 makes it go away in the middle of one.
        startSimulator({"--nmea", "--seconds", std::to_string(seconds)});
    }
    // gps-sim with the options given.
    void startSimulator(std::vector<std::string> options) {
        receiver = ::fork();
        ASSERT_GE(receiver, 0);
        if (receiver == 0) {
            // Keeps the simulator's output out of the test's own.
            std::freopen("/dev/null", "w", stdout);
            std::vector<std::string> args = {PLOTKEEP_GPS_SIM, "--link", "COM1"};
            args.insert(args.end(), options.begin(), options.end());
            std::vector<char*> argv;
            // The pointers lead into the strings of args, so args must not change from here until
            // execv, which also needs the null pointer at the end.
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(PLOTKEEP_GPS_SIM, argv.data());
            ::_exit(127);
        }
        // The link is the sign that the simulator is ready. It is looked for up to 100 times, 50
        // ms apart, so for about 5 seconds; is_symlink looks at the link itself and not at its
        // target.
        const std::filesystem::path link = dir.path() / "COM1";
        for (int tries = 0; tries < 100 && !std::filesystem::is_symlink(link); ++tries)
            ::usleep(50'000);
        ASSERT_TRUE(std::filesystem::is_symlink(link));
    }

    // From the main menu to the logging screen, logging to track.nme at the
    // 2-second interval.
    void startLogging(TmuxSession& tmux, const std::string& name = "track.nme") {
        // Each key waits for the screen it belongs to, so none is typed at the screen before. The
        // assertions return only from this method, so a caller that must not go on checks
        // HasFatalFailure().
        ASSERT_TRUE(tmux.waitForText("(5)...QUIT")) << tmux.capture();
        tmux.type("2");
        ASSERT_TRUE(tmux.waitForRow(9, "<filename.NME>:      ?")) << tmux.capture();
        tmux.type(name);
        tmux.sendKey("Enter");
        ASSERT_TRUE(tmux.waitForRow(2, "Interval:")) << tmux.capture();
        // Choice 1 is the 2-second interval; the counter at 0 then shows that logging has begun.
        tmux.type("1");
        ASSERT_TRUE(tmux.waitForRow(18, "0 Packets saved...")) << tmux.capture();
    }

    TmuxSession& start() {
        TmuxSession::Options options;
        options.directory = dir.path();
        options.command = {PLOTKEEP_BINARY};
        session.emplace(options);
        return *session;
    }

    TempDir dir;
    // Process id of the simulator, or -1 while none has been started.
    pid_t receiver = -1;
    std::optional<TmuxSession> session;
};

TEST_F(TracklogOnTerminal, LogsSetsFromTheMenusUntilX) {
    startReceiver(30);
    TmuxSession& tmux = start();
    startLogging(tmux);
    // A failed assertion in startLogging() does not end the test by itself.
    if (HasFatalFailure()) return;
    EXPECT_EQ(tmux.row(2), "Realtime TrackLog to <track.nme> ...");
    EXPECT_EQ(tmux.row(4), "Saving $GPRMC, $GPGLL, $PGRMZ");
    EXPECT_EQ(tmux.row(8), "Interval:  2 Seconds");
    EXPECT_EQ(tmux.row(22), "Press <X> to stop TrackLog...");
    // Two sets at 2 seconds each take about 4 seconds, which is close to the default timeout of 5,
    // hence the 8.
    ASSERT_TRUE(tmux.waitForRow(18, "2 Packets saved...", std::chrono::seconds(8)))
        << tmux.capture();
    tmux.type("X");
    ASSERT_TRUE(tmux.waitForText("(5)...QUIT")) << tmux.capture();

    std::string log = readFile(dir.path() / "track.nme");
    ASSERT_GE(log.size(), 2 * 3u);
    std::size_t at = 0;
    for (int line = 0; at < log.size(); ++line) {
        std::size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const char* kinds[] = {"$GPRMC,", "$GPGLL,", "$PGRMZ,"};
        EXPECT_EQ(log.compare(at, 7, kinds[line % 3]), 0) << log.substr(at, end - at);
        at = end + 2;
    }
}

// A target ending in .gpx: GPX track points, valid GPX when X ends it.
TEST_F(TracklogOnTerminal, GpxTargetGetsTrackPoints) {
    startReceiver(30);
    TmuxSession& tmux = start();
    startLogging(tmux, "walk.gpx");
    if (HasFatalFailure()) return;
    EXPECT_EQ(tmux.row(2), "Realtime TrackLog to <walk.gpx> ...");
    ASSERT_TRUE(tmux.waitForRow(18, "2 Packets saved...", std::chrono::seconds(8)))
        << tmux.capture();
    tmux.type("X");
    ASSERT_TRUE(tmux.waitForText("(5)...QUIT")) << tmux.capture();
    const std::string gpx = readFile(dir.path() / "walk.gpx");
    std::size_t points = 0;
    // Stepping one character on from each match keeps find from returning the same one again.
    for (std::size_t at = 0; (at = gpx.find("<trkpt ", at)) != std::string::npos; ++at) ++points;
    // X is typed as soon as the counter shows 2, well before a third point is due 2 seconds later.
    EXPECT_EQ(points, 2u) << gpx;
    EXPECT_TRUE(gpx.ends_with("</trkseg>\n  </trk>\n</gpx>\n")) << gpx;
    // Without xmllint the test ends here and rests on the point count and the closing tags.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) return;
    // The single quotes keep a path with blanks in one piece for the shell.
    const std::string check = "xmllint --noout --schema '" + std::string(PLOTKEEP_FIXTURES) +
                              "/gpx/gpx.xsd' '" + (dir.path() / "walk.gpx").string() +
                              "' 2>/dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0) << gpx;
}

// X before the first set: the old log stays, and the hint row says so
// until a key is pressed.
TEST_F(TracklogOnTerminal, XBeforeTheFirstSetKeepsTheOldLog) {
    writeFile(dir.path() / "track.nme", "old\r\n");
    startReceiver(30);
    TmuxSession& tmux = start();
    startLogging(tmux);
    if (HasFatalFailure()) return;
    // Has to arrive within the first 2 seconds, before a set is due.
    tmux.type("X");
    ASSERT_TRUE(tmux.waitForRow(20, "No set saved: old file kept")) << tmux.capture();
    EXPECT_EQ(readFile(dir.path() / "track.nme"), "old\r\n");
    tmux.type(" ");
    ASSERT_TRUE(tmux.waitForMainMenu()) << tmux.capture();
}

// gps-sim in its Garmin mode answers only when asked, as a receiver left in
// GRMN mode does: the tracklog hears nothing.
TEST_F(TracklogOnTerminal, SilentReceiverIsToldAfterFiveSeconds) {
    startSimulator({"--garmin"});
    TmuxSession& tmux = start();
    startLogging(tmux);
    EXPECT_EQ(tmux.row(20), "");
    // The hint is due after 5 seconds, which is the default timeout too, so the wait is longer.
    ASSERT_TRUE(tmux.waitForRow(20, "No NMEA from GPS: set it to NMEA 4800", 8s)) << tmux.capture();
    // The hint does not end the log: the counter and the X row stay, and X is still needed to
    // leave.
    EXPECT_EQ(tmux.row(18), "0 Packets saved...");
    EXPECT_EQ(tmux.row(22), "Press <X> to stop TrackLog...");
    tmux.type("X");
    ASSERT_TRUE(tmux.waitForText("(5)...QUIT")) << tmux.capture();
    EXPECT_EQ(readFile(dir.path() / "track.nme"), "");
}

TEST_F(TracklogOnTerminal, ReceiverSendingGarminFramesIsTold) {
    startSimulator({"--nmea", "--grmn-frames"});
    TmuxSession& tmux = start();
    startLogging(tmux);
    // Here data does arrive, but in the wrong protocol, so the hint differs from the one for a
    // silent receiver.
    ASSERT_TRUE(tmux.waitForRow(20, "GPS sends GRMN: set it to NMEA 4800", 8s)) << tmux.capture();
    tmux.type("X");
    ASSERT_TRUE(tmux.waitForText("(5)...QUIT")) << tmux.capture();
}

// The simulator sends for 4 seconds and goes: one set saved at 2 s (maybe
// a second one at 4 s), then the message, which waits for a key.
TEST_F(TracklogOnTerminal, UnpluggedReceiverIsToldWithTheSetsSaved) {
    startReceiver(4);
    TmuxSession& tmux = start();
    startLogging(tmux);
    // Only the start of the message is awaited, because the count after it may be 1 or 2.
    ASSERT_TRUE(tmux.waitForText("GPS gone: ", 10s)) << tmux.capture();
    std::string log = readFile(dir.path() / "track.nme");
    std::size_t lines = 0;
    for (std::size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2))
        ++lines;
    // A set is three lines, so the file itself gives the number the message must show: 6 line ends
    // make 2 sets.
    EXPECT_EQ(tmux.row(20), "GPS gone: " + std::to_string(lines / 3) + " sets saved");
    EXPECT_GE(lines, 3u);
    tmux.type(" ");
    ASSERT_TRUE(tmux.waitForMainMenu()) << tmux.capture();
}

TEST_F(TracklogOnTerminal, PortThatCannotBeOpened) {
    // A link may be made to a target that does not exist, so COM1 is there but opening it fails.
    std::filesystem::create_symlink("/nonexistent/ttyUSB0", dir.path() / "COM1");
    TmuxSession& tmux = start();
    ASSERT_TRUE(tmux.waitForText("(5)...QUIT")) << tmux.capture();
    tmux.type("2");
    ASSERT_TRUE(tmux.waitForRow(3, "Serial port not available !")) << tmux.capture();
    EXPECT_EQ(tmux.row(2), "Realtime >NMEA 0183 V2.0< TrackLog ...");
    tmux.type(" ");
    ASSERT_TRUE(tmux.waitForMainMenu()) << tmux.capture();
    // The port is refused before a file name is asked for, so no log may have been created.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "track.nme"));
}

}  // namespace
}  // namespace plotkeep::e2e
