// The simulated receiver as a user runs it: the link it makes goes with it
// however it ends, and a wrong command line says what is wrong.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace plotkeep::e2e {
namespace {

namespace fs = std::filesystem;
using plotkeep::testing::TempDir;

// gps-sim with the options, in the current directory; its stderr comes
// through a pipe, its stdout goes nowhere.
struct Simulator {
    // Above 0 only while there is a child to wait for; -1 before the fork, after a failed one and
    // once status() has collected it. The destructor relies on this, as kill with -1 would signal
    // every process the user may signal.
    pid_t pid = -1;
    // The read end of the child's stderr pipe, or -1 if there is no pipe.
    int err = -1;

    // Forks and runs the simulator. If the pipe fails, both fields stay -1 and the destructor has
    // nothing to do.
    explicit Simulator(std::vector<std::string> options) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) return;
        pid = ::fork();
        // The child does not leave this branch: either execv replaces it or _exit ends it with
        // 127, without running the test program's exit handlers or flushing its copied buffers.
        if (pid == 0) {
            std::freopen("/dev/null", "w", stdout);
            ::dup2(pipeEnds[1], 2);
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
            // The program's own path becomes argv[0]. It is inserted before the pointers are
            // taken, since inserting moves the strings.
            options.insert(options.begin(), PLOTKEEP_GPS_SIM);
            std::vector<char*> argv;
            for (std::string& arg : options) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(PLOTKEEP_GPS_SIM, argv.data());
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        // The parent's write end is closed by now; while it stayed open, errors() would wait for
        // an end of file that could not come.
        err = pipeEnds[0];
    }
    // Ends a child that is still running when a failed ASSERT leaves the test early, and collects
    // it so that no zombie stays behind.
    ~Simulator() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (err >= 0) ::close(err);
    }

    // Its exit status as waitpid gives it; nothing when it has not ended
    // within a minute (then it is killed).
    std::optional<int> status() {
        // Looked at every 5 ms: most cases end at once.
        for (int tries = 0; tries < 12'000; ++tries) {
            int status = 0;
            // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has ended.
            // 12,000 looks of 5 ms make the minute.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                // The number is free for reuse once collected, so the destructor must not signal
                // it.
                pid = -1;
                return status;
            }
            ::usleep(5'000);
        }
        return std::nullopt;
    }
    // What it wrote to stderr, once it has ended.
    std::string errors() const {
        std::string text;
        char block[512];
        // Reads until end of file, which comes when the child has closed its end; called earlier,
        // this would block. The block has no terminating null, hence the length.
        for (ssize_t got; (got = ::read(err, block, sizeof block)) > 0;) text.append(block, got);
        return text;
    }
};

// Waits up to 5 s (1000 looks of 5 ms) for the link itself, wherever it points.
bool appears(const fs::path& link) {
    for (int tries = 0; tries < 1000 && !fs::is_symlink(link); ++tries) ::usleep(5'000);
    return fs::is_symlink(link);
}

// Runs each case in a fresh directory. The link is looked for under dir.path() but opened as plain
// COM1, so the test relies on TempDir being the current directory, which the child inherits.
TEST(GpsSim, RemovesItsLinkOnEveryWayOut) {
    // How a case ends the simulator; the signal field counts only for bySignal and is 0 otherwise.
    enum class End { bySignal, byHangUp, byItself };
    struct {
        std::vector<std::string> options;
        End end;
        int signal;
    } cases[] = {
        {{}, End::bySignal, SIGINT},
        {{}, End::bySignal, SIGTERM},
        {{"--nmea"}, End::bySignal, SIGTERM},
        {{"--nmea"}, End::bySignal, SIGHUP},
        {{"--hang-up-after", "0"}, End::byHangUp, 0},
        {{"--nmea", "--seconds", "1"}, End::byItself, 0},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, as all of them share the checks below.
        SCOPED_TRACE(::testing::PrintToString(c.options) + " " + std::to_string(c.signal));
        TempDir dir;
        std::vector<std::string> options = {"--link", "COM1"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        Simulator sim(options);
        ASSERT_TRUE(appears(dir.path() / "COM1"));
        // Sent only after the link has appeared, so that there is one to remove.
        if (c.end == End::bySignal) ::kill(sim.pid, c.signal);
        if (c.end == End::byHangUp) {
            // Any byte from the program wakes it, and it hangs up at once.
            int port = ::open("COM1", O_RDWR | O_NOCTTY | O_NONBLOCK);
            ASSERT_GE(port, 0);
            ASSERT_EQ(::write(port, "\x10", 1), 1);
            ::close(port);
        }
        std::optional<int> status = sim.status();
        ASSERT_TRUE(status.has_value());
        // The simulator has to die of the signal itself after removing its link: an ordinary exit
        // with 128 + SIGINT = 130 would fail here.
        if (c.end == End::bySignal) {
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << *status;
        } else {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        }
        // is_symlink looks at the link, while exists would follow it and take one left pointing at
        // a closed pseudo-terminal for gone.
        EXPECT_FALSE(fs::is_symlink(dir.path() / "COM1"));
    }
}

// The simulator may remove only a link that is still its own. Here COM1 is replaced while it runs,
// and the new link must outlive it.
TEST(GpsSim, LeavesALinkPointedElsewhereMeanwhile) {
    TempDir dir;
    Simulator sim({"--link", "COM1"});
    ASSERT_TRUE(appears(dir.path() / "COM1"));
    fs::remove("COM1");
    fs::create_symlink("/dev/ttyUSB0", "COM1");
    ::kill(sim.pid, SIGTERM);
    ASSERT_TRUE(sim.status().has_value());
    // Reads the link's text, so the device need not exist.
    EXPECT_EQ(fs::read_symlink("COM1"), "/dev/ttyUSB0");
}

// Each case expects exit status 2 and the exact text on stderr. For "--track many" that is
// "gps-sim: --track many: not a number (gps-sim --help lists the options)" and a newline, so any
// second line would fail the comparison.
TEST(GpsSim, WrongCommandLineSaysWhyInOneLine) {
    TempDir dir;
    const std::string kHint = " (gps-sim --help lists the options)\n";
    struct {
        std::vector<std::string> options;
        std::string reason;
    } cases[] = {
        {{"--track", "many"}, "--track many: not a number"},
        {{"--track", "-1"}, "--track -1: not a number"},
        {{"--track", "70000"}, "--track 70000: out of range"},
        {{"--product", "42"}, "--product 42: out of range"},
        {{"--nmea", "--piece", "0"}, "--piece 0: out of range"},
        {{"--waypoints"}, "--waypoints needs a value"},
        {{"--tracks", "5"}, "unknown option --tracks"},
        {{"--nmea", "--track", "5"}, "--track is an option of Garmin mode, not of --nmea"},
        {{"--seconds", "5"}, "--seconds is an option of NMEA mode, given without --nmea"},
        {{"--nmea", "--baud", "0"}, "--baud 0: NMEA mode is always paced"},
        {{"--model", "gps99"}, "--model gps99: no such model"},
        {{"--model"}, "--model needs a value"},
        {{"--baud-request", "maybe"}, "--baud-request maybe: yes or no"},
        {{"--model", "etrex", "--product", "41"}, "--product and --model: give one of them"},
        {{"--software", "301"}, "--software is for the models of --model"},
        {{"--capacity", "10"}, "--capacity is for the models of --model"},
        {{"--model", "etrex", "--capacity", "0"}, "--capacity 0: out of range"},
        {{"--model", "gps12", "--software", "0"}, "--software 0: out of range"},
        {{"--extended-product-data", "17"}, "--extended-product-data 17: out of range"},
        {{"--array-delay", "10001"}, "--array-delay 10001: out of range"},
        {{"--model", "etrex", "--extra-bytes", "2"},
         "--extra-bytes is for products 41 and 13, whose records it lengthens"},
        {{"--nmea", "--model", "etrex"}, "--model is an option of Garmin mode, not of --nmea"},
        {{"--nmea", "--baud-request", "yes"},
         "--baud-request is an option of Garmin mode, not of --nmea"},
    };
    for (const auto& c : cases) {
        Simulator sim(c.options);
        std::optional<int> status = sim.status();
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2)
            << ::testing::PrintToString(c.options);
        // Read after status(), when the child's end of the pipe is closed.
        EXPECT_EQ(sim.errors(), "gps-sim: " + c.reason + kHint);
    }
}

// A model's random data, as it holds it: names of the model's length, a
// track per header.
TEST(GpsSim, ServesAModelsData) {
    TempDir dir;
    // With "--hang-up-after 0" the first byte written to the port ends the run; "--dump" names the
    // GPX file examined afterwards.
    Simulator sim({"--link", "COM1", "--model", "gpsmap76", "--track", "40", "--waypoints", "5",
                   "--hang-up-after", "0", "--dump", "held.gpx"});
    ASSERT_TRUE(appears(dir.path() / "COM1"));
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
    int port = ::open("COM1", O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(port, 0);
    ASSERT_EQ(::write(port, "\x10", 1), 1);
    ::close(port);
    std::optional<int> status = sim.status();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    // Read only once the simulator has exited, so the dump is complete.
    std::string held = plotkeep::testing::readFile("held.gpx");
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = held.find(what, at)) != std::string::npos; ++at) ++n;
        return n;
    };
    EXPECT_EQ(count("<wpt "), 5u);
    // The 40 points are spread over four tracks, each with its own name.
    EXPECT_EQ(count("<trk><name>"), 4u);
    EXPECT_EQ(count("<trkpt "), 40u);
    EXPECT_EQ(count("<rte>"), 3u);
    // Finds the first waypoint, then its name: 6 is the length of the opening name tag, so the
    // distance to the closing tag is the length of the name, 10 for this model.
    std::size_t name = held.find("<wpt ");
    name = held.find("<name>", name) + 6;
    EXPECT_EQ(held.find("</name>", name) - name, 10u);
}

}  // namespace
}  // namespace plotkeep::e2e
