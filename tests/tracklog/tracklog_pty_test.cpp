// The tracklog over a pseudo-terminal through the program's termios port
// (COM1 in the test's directory links to it), against the simulated
// receiver in a process of its own sending at 4800-baud pace: real poll(),
// the line and the program's clock both ten times faster than real time
// (kSpeed), so a second of the receiver's is a tenth of one here and the
// moments below are written as the receiver's seconds over kSpeed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "formats/nmea.h"
#include "platform/clock.h"
#include "platform/scaled_clock.h"
#include "platform/termios_serial_port.h"
#include "sim/nmea_sender.h"
#include "sim/receiver_pty.h"
#include "support/temp_dir.h"
#include "tracklog/line_reader.h"
#include "tracklog/polling_console.h"
#include "tracklog/tracklog.h"

namespace plotkeep::tracklog {
namespace {

using namespace std::chrono_literals;
using testing::readFile;
using testing::TempDir;

constexpr int kSpeed = 10;

struct Set {
    std::string rmc, gll, rmz;
    bool operator==(const Set&) const = default;
};

// The sets a log may hold for the bytes the receiver sent: after every line
// read, the latest sound line of each kind, once all three have come.
std::vector<Set> possibleSets(const std::string& sent) {
    LineReader reader;
    std::span<const std::uint8_t> input(reinterpret_cast<const std::uint8_t*>(sent.data()),
                                        sent.size());
    std::vector<Set> sets;
    Set latest;
    while (reader.take(input)) {
        const std::string& line = reader.line();
        formats::SentenceType type = formats::sentenceType(line);
        if (formats::isSound(line, type)) {
            if (type == formats::SentenceType::rmc) latest.rmc = line;
            if (type == formats::SentenceType::gll) latest.gll = line;
            if (type == formats::SentenceType::altitude) latest.rmz = line;
        }
        if (!latest.rmc.empty() && !latest.gll.empty() && !latest.rmz.empty())
            sets.push_back(latest);
    }
    return sets;
}

std::vector<Set> setsOf(const std::string& log) {
    std::vector<Set> sets;
    std::size_t at = 0;
    auto next = [&](std::string& line) {
        std::size_t end = log.find("\r\n", at);
        if (end == std::string::npos) return false;
        line = log.substr(at, end - at);
        at = end + 2;
        return true;
    };
    for (Set set; next(set.rmc) && next(set.gll) && next(set.rmz);) sets.push_back(set);
    EXPECT_EQ(at, log.size()) << "the log ends in a part of a set";
    return sets;
}

// Every saved set is the state after some line, later lines for later sets.
void expectSetsOfTheStream(const std::vector<Set>& saved, const std::string& sent) {
    std::vector<Set> possible = possibleSets(sent);
    std::size_t from = 0;
    for (const Set& set : saved) {
        while (from < possible.size() && !(possible[from] == set)) ++from;
        ASSERT_LT(from, possible.size()) << "not a set of the stream, or out of order:\n"
                                         << set.rmc << "\n"
                                         << set.gll << "\n"
                                         << set.rmz;
        ++from;
    }
}

class TracklogOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            pty_ = std::make_unique<sim::ReceiverPty>();
        } catch (const std::exception& error) {
            GTEST_SKIP() << error.what();
        }
        std::filesystem::create_symlink(pty_->devicePath(), "COM1");
    }
    void TearDown() override {
        if (receiver_ > 0) {
            ::kill(receiver_, SIGKILL);
            ::waitpid(receiver_, nullptr, 0);
        }
    }

    // The receiver starts sending now, from a process of its own. Without
    // keepLine, this process lets go of the receiver's end, so the line
    // hangs up when the receiver is done.
    void startReceiver(const std::vector<std::string>& bursts, bool keepLine = true) {
        for (const std::string& burst : bursts) sent_ += burst;
        receiver_ = ::fork();
        ASSERT_GE(receiver_, 0);
        if (receiver_ == 0) {
            sim::LinePace pace;
            pace.speed = kSpeed;
            sim::sendBursts(pty_->fd(), bursts, pace);
            ::_exit(0);
        }
        if (!keepLine) pty_->close();
    }

    void run(std::string_view keys = "log.nme\r1") {
        console_.type(keys);
        platform::Devices devices{console_, ports_, clock_};
        realtimeTracklog(devices, settings_);
    }

    TempDir dir_;
    std::unique_ptr<sim::ReceiverPty> pty_;
    pid_t receiver_ = -1;
    std::string sent_;
    PollingConsole console_ = spedUp();
    platform::TermiosSerialPorts ports_;
    platform::ScaledClock clock_{kSpeed};

    static PollingConsole spedUp() {
        PollingConsole console;
        console.setSpeed(kSpeed);
        return console;
    }
    formats::Settings settings_ = formats::defaultSettings();
};

TEST_F(TracklogOverPty, BurstsEverySecondGiveWholeSetsAsSentAtTheTwoSecondInterval) {
    std::vector<std::string> bursts;
    for (int n = 0; n < 7; ++n) bursts.push_back(sim::nmeaBurst(n));
    startReceiver(bursts);
    console_.pressAfter(7500ms / kSpeed, "X");
    run();

    std::vector<Set> saved = setsOf(readFile("log.nme"));
    // Saves come just after 2, 4 and 6 seconds.
    EXPECT_GE(saved.size(), 2u);
    EXPECT_LE(saved.size(), 3u);
    for (const Set& set : saved) {
        EXPECT_NE(sent_.find("\r\n" + set.rmc + "\r\n"), std::string::npos) << set.rmc;
        EXPECT_NE(sent_.find("\r\n" + set.gll + "\r\n"), std::string::npos) << set.gll;
        EXPECT_NE(sent_.find("\r\n" + set.rmz + "\r\n"), std::string::npos) << set.rmz;
    }
    expectSetsOfTheStream(saved, sent_);
}

TEST_F(TracklogOverPty, XStopsTheLogWhileTheReceiverIsSilent) {
    startReceiver({sim::nmeaBurst(0)});
    console_.pressAfter(1500ms / kSpeed, "x");
    // Without a reaction the console gives up 3 s after the key.
    run();
    EXPECT_EQ(readFile("log.nme"), "");
    EXPECT_EQ(console_.row(2), "");
}

TEST_F(TracklogOverPty, ReceiverThatHangsUpEndsTheLogKeepingWhatWasSaved) {
    startReceiver({sim::nmeaBurst(0), sim::nmeaBurst(1), sim::nmeaBurst(2)}, false);
    // No key: the hang-up ends the log, and its message waits for one.
    EXPECT_THROW(run(), platform::ScriptEnded);
    std::vector<Set> saved = setsOf(readFile("log.nme"));
    EXPECT_EQ(saved.size(), 1u);
    expectSetsOfTheStream(saved, sent_);
    EXPECT_EQ(console_.row(20), "GPS gone: 1 sets saved");
    EXPECT_EQ(console_.beeps(), 1);
}

// A receiver that is off, or left in GRMN mode and waiting to be asked:
// nothing comes. A key at 4.5 s, then the log waits without a limit; the
// console ends the run a second (of real time) after it.
TEST_F(TracklogOverPty, SilentReceiverGetsItsHintAfterFiveSeconds) {
    console_.setIdleLimit(1s);
    console_.pressAfter(4500ms / kSpeed, "a");
    EXPECT_THROW(run(), platform::ScriptEnded);
    EXPECT_EQ(console_.row(20), "No NMEA from GPS: set it to NMEA 4800");
    EXPECT_EQ(console_.row(18), "0 Packets saved...");
    // Waits: the first, the key, the limit, the wait after the hint.
    EXPECT_LE(console_.waits(), 5);
}

TEST_F(TracklogOverPty, ReceiverInGrmnModeGetsItsHint) {
    std::vector<std::string> bursts;
    for (int n = 0; n < 7; ++n) bursts.push_back(sim::grmnBurst(n));
    startReceiver(bursts);
    console_.setIdleLimit(1s);
    EXPECT_THROW(run(), platform::ScriptEnded);
    EXPECT_EQ(console_.row(20), "GPS sends GRMN: set it to NMEA 4800");
    EXPECT_EQ(readFile("log.nme"), "");
}

// COM1 as the log's name once opened the line itself and wrote the sets
// back into it, to the receiver. Refused before anything is written.
TEST_F(TracklogOverPty, TheOpenPortIsNoTarget) {
    for (const std::string& name : {std::string("COM1"), pty_->devicePath()}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(run(name + "\r1"), platform::FileError);
        EXPECT_TRUE(std::filesystem::is_symlink("COM1"));
    }
}

struct Replay {
    const char* name;
    std::size_t fewest, most;  // sets at the 2-second interval
};

// ctest shows the case by its name, not as a dump of its bytes.
void PrintTo(const Replay& c, std::ostream* os) { *os << c.name; }

class TracklogReplay : public TracklogOverPty, public ::testing::WithParamInterface<Replay> {};

TEST_P(TracklogReplay, RecordedLogGivesTheSetsOfItsLines) {
    const Replay& replay = GetParam();
    std::string log = readFile(std::string(PLOTKEEP_FIXTURES) + "/nmea/" + replay.name + ".nme");
    std::vector<std::string> bursts = sim::burstsOf(log);
    startReceiver(bursts);
    console_.pressAfter(
        std::chrono::milliseconds(std::chrono::seconds(bursts.size()) + 1s) / kSpeed, "x");
    run();
    std::vector<Set> saved = setsOf(readFile("log.nme"));
    EXPECT_GE(saved.size(), replay.fewest);
    EXPECT_LE(saved.size(), replay.most);
    expectSetsOfTheStream(saved, log);
}

// A burst from each $GPRMC to the next, one a second.
INSTANTIATE_TEST_SUITE_P(TracklogOverPty, TracklogReplay,
                         ::testing::Values(Replay{"garmin38", 2, 3}, Replay{"garmin48", 2, 4},
                                           Replay{"tn204", 1, 2}, Replay{"foretrex-201", 4, 6},
                                           Replay{"garmin17n", 0, 0}),
                         [](const auto& test) {
                             std::string name = test.param.name;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace plotkeep::tracklog
