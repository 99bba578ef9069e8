// The rate change over the scripted fake line: what the host sends, when
// its port changes speed, and how it gets back to 9600 however the
// transfer ends. The fake clock moves with the script.

#include "gps/rate_change.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/jobs.h"
#include "formats/garmin_frame.h"
#include "formats/settings_file.h"
#include "gps/download.h"
#include "gps/garmin_link.h"
#include "gps/packets.h"
#include "platform/fake_console.h"
#include "platform/fake_serial_port.h"
#include "support/temp_dir.h"

namespace plotkeep::gps {
namespace {

using namespace std::chrono_literals;
using platform::FakeLine;

std::string frame(std::uint8_t id, std::vector<std::uint8_t> data) {
    Bytes bytes = encodeFrame(id, data);
    return {bytes.begin(), bytes.end()};
}

std::string ack(std::uint8_t id) { return frame(pid::kAck, {id, 0}); }

std::vector<std::uint8_t> rateBytes(std::uint32_t rate) {
    return {static_cast<std::uint8_t>(rate), static_cast<std::uint8_t>(rate >> 8),
            static_cast<std::uint8_t>(rate >> 16), static_cast<std::uint8_t>(rate >> 24)};
}

// What the host sends for one change to rate, up to the ACK of the answer,
// and the two pings after the switch.
std::string requestFor(std::uint32_t rate) {
    return frame(28, {0, 0}) + frame(48, rateBytes(rate)) + ack(49);
}
std::string pings() { return frame(pid::kCommand, {58, 0}) + frame(pid::kCommand, {58, 0}); }

// A receiver that takes the request and answers answered: its ACKs and
// answer come at once, the ACKs of the pings after its switch.
void takes(FakeLine& line, std::uint32_t answered) {
    line.arrive(ack(28), 5ms);
    line.arrive(ack(48) + frame(49, rateBytes(answered)), 5ms);
    line.arrive(ack(pid::kCommand), 150ms);
    line.arrive(ack(pid::kCommand), 5ms);
}

class RateExchange : public ::testing::Test {
protected:
    std::unique_ptr<platform::SerialPort> ask(unsigned rate) {
        return askForRate(console, clock, std::move(port), rate, linkRate);
    }

    platform::FakeClock clock;
    platform::FakeSerialPorts ports{&clock};
    FakeLine& line = ports.line();
    platform::FakeConsole console{line};
    std::unique_ptr<platform::SerialPort> port =
        ports.open(platform::PortChoice::com1, platform::LinkConfig::binaryLink);
    LinkRate linkRate;
};

TEST_F(RateExchange, ReceiverThatTakesTheRateIsTakenThereAndBack) {
    takes(line, 115200);
    takes(line, 9600);
    auto fast = ask(115200);
    EXPECT_EQ(linkRate.rate, 115200u);
    EXPECT_EQ(line.speed(), 115200u);
    fast.reset();
    std::string there = requestFor(115200);
    std::string back = there + pings() + requestFor(9600);
    EXPECT_EQ(line.written(), back + pings());
    // Each switch after the ACK of the answer, before the pings.
    std::vector<FakeLine::SpeedChange> changes = {{there.size(), 115200}, {back.size(), 9600}};
    EXPECT_EQ(line.speedChanges(), changes);
    EXPECT_EQ(line.closed(), 1);
    EXPECT_FALSE(linkRate.declined);
    EXPECT_FALSE(linkRate.lost);
    EXPECT_EQ(linkRate.rate, 115200u);
}

TEST_F(RateExchange, SwitchWaitsAfterTheAckOfTheAnswer) {
    takes(line, 57600);
    auto start = clock.now();
    line.hangUp(1s);  // the way back fails at once
    auto fast = ask(57600);
    // Two answers of 5 ms, the pause, the pings' 50 ms left of 150 and 5.
    EXPECT_EQ(clock.now() - start, 10ms + 100ms + 55ms);
}

// The answer is what the receiver's clock makes of the rate; the port
// takes the standard rate it stands for.
TEST_F(RateExchange, AnswerWithinFivePercentStandsForTheStandardRate) {
    struct Case {
        std::uint32_t answered;
        unsigned rate;
    };
    for (Case c :
         {Case{38361, 38400}, Case{19200, 19200}, Case{112000, 115200}, Case{59000, 57600}}) {
        SCOPED_TRACE(c.answered);
        platform::FakeClock caseClock;
        platform::FakeSerialPorts casePorts{&caseClock};
        platform::FakeConsole caseConsole{casePorts.line()};
        takes(casePorts.line(), c.answered);
        takes(casePorts.line(), 9600);
        LinkRate rate;
        auto fast =
            askForRate(caseConsole, caseClock,
                       casePorts.open(platform::PortChoice::com1, platform::LinkConfig::binaryLink),
                       c.rate, rate);
        EXPECT_EQ(casePorts.line().speed(), c.rate);
        fast.reset();
        EXPECT_EQ(casePorts.line().speed(), 9600u);
        EXPECT_FALSE(rate.lost);
    }
}

TEST_F(RateExchange, SilentReceiverStaysAtTheUsualRate) {
    line.arrive("x", 30s);
    platform::SerialPort* before = port.get();
    auto start = clock.now();
    auto same = ask(115200);
    EXPECT_EQ(same.get(), before);
    EXPECT_TRUE(linkRate.declined);
    EXPECT_EQ(linkRate.rate, 9600u);
    // Not the link's ten seconds: a receiver that takes it answers at once.
    EXPECT_EQ(clock.now() - start, 2s);
    EXPECT_TRUE(line.speedChanges().empty());
    EXPECT_EQ(line.written(), frame(28, {0, 0}));
}

// An older receiver ACKs what it does not know, and answers nothing.
TEST_F(RateExchange, ReceiverThatAcksButDoesNotAnswerStays) {
    line.arrive(ack(28), 5ms);
    line.arrive(ack(48), 5ms);
    line.arrive("x", 30s);
    auto same = ask(38400);
    EXPECT_TRUE(linkRate.declined);
    EXPECT_TRUE(line.speedChanges().empty());
    EXPECT_EQ(line.written(), frame(28, {0, 0}) + frame(48, rateBytes(38400)));
}

// A rate no port takes is not ACKed, so the receiver is not moved there.
TEST_F(RateExchange, AnswerOfNoStandardRateIsNotTaken) {
    line.arrive(ack(28), 5ms);
    line.arrive(ack(48) + frame(49, rateBytes(76800)), 5ms);
    line.arrive("x", 30s);
    auto same = ask(115200);
    EXPECT_TRUE(linkRate.declined);
    EXPECT_TRUE(line.speedChanges().empty());
    EXPECT_EQ(line.written(), frame(28, {0, 0}) + frame(48, rateBytes(115200)));
}

TEST_F(RateExchange, UsualRateAsksNothing) {
    auto same = ask(9600);
    EXPECT_FALSE(linkRate.declined);
    EXPECT_EQ(line.written(), "");
}

TEST_F(RateExchange, PingsNotAnsweredEndWithThePortBackAtTheUsualRate) {
    line.arrive(ack(28), 5ms);
    line.arrive(ack(48) + frame(49, rateBytes(115200)), 5ms);
    line.arrive("x", 30s);
    auto start = clock.now();
    try {
        ask(115200);
        ADD_FAILURE() << "the link went on";
    } catch (const LinkStopped& stop) {
        EXPECT_EQ(stop.reason, LinkStopped::Reason::noAnswer);
    }
    EXPECT_TRUE(linkRate.lost);
    EXPECT_EQ(line.speed(), 9600u);
    EXPECT_EQ(line.speedChanges().size(), 2u);
    EXPECT_EQ(line.closed(), 1);
    // The pings' 2 s, and as long for the way back, which nobody answers.
    EXPECT_EQ(clock.now() - start, 10ms + 100ms + 2s + 2s);
}

TEST_F(RateExchange, LinkLostAtTheFastRateLeavesThePortAtTheUsualRate) {
    takes(line, 115200);
    line.arrive("x", 30s);
    auto fast = ask(115200);
    fast.reset();
    EXPECT_TRUE(linkRate.lost);
    EXPECT_EQ(line.speed(), 9600u);
    EXPECT_EQ(line.closed(), 1);
}

TEST_F(RateExchange, LineHungUpAtTheFastRateLeavesThePortAtTheUsualRate) {
    takes(line, 115200);
    line.hangUp(1s);
    auto fast = ask(115200);
    fast.reset();
    EXPECT_TRUE(linkRate.lost);
    EXPECT_EQ(line.closed(), 1);
}

TEST_F(RateExchange, EscapeDuringTheRequestEndsIt) {
    line.press("\x1b", 5ms);
    try {
        ask(115200);
        ADD_FAILURE() << "the link went on";
    } catch (const LinkStopped& stop) {
        EXPECT_EQ(stop.reason, LinkStopped::Reason::aborted);
    }
    EXPECT_TRUE(line.speedChanges().empty());
}

using platform::ClosingKeyConsole;

// The menu's track download with the rate of plotkeep.ini.
class MenuDownloadAtRate : public ::testing::Test {
protected:
    void download(const std::string& baud) {
        console.type("2TRACK.PLK\r");
        platform::Devices devices{console, ports, clock};
        formats::Settings settings = formats::defaultSettings();
        settings.baud = baud;
        downloadFromGps(devices, settings, convert::plkToPcx5OnScreen(devices.console));
        EXPECT_FALSE(console.keysLeft());
    }

    // A receiver of one track point, from the product request on.
    void transfer() {
        for (int i = 0; i < 2; ++i) {
            line.arrive(ack(pid::kProductRequest), 10ms);
            line.arrive(frame(pid::kProductData, {41, 0, 230, 0, 'G', 'P', 'S', 0}), 10ms);
        }
        line.arrive(ack(pid::kCommand) + frame(pid::kRecords, {1, 0}), 10ms);
        line.arrive(frame(pid::kTrackPoint, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}), 10ms);
        line.arrive(frame(pid::kTransferComplete, {6, 0}), 10ms);
    }

    plotkeep::testing::TempDir dir;
    platform::FakeClock clock;
    platform::FakeSerialPorts ports{&clock};
    FakeLine& line = ports.line();
    ClosingKeyConsole console{line};
};

TEST_F(MenuDownloadAtRate, RunsAtTheRateOfTheSettingAndEndsAtTheUsualOne) {
    takes(line, 115200);
    transfer();
    takes(line, 9600);
    download("115200");
    EXPECT_EQ(console.row(9), "Download complete !") << console.dump();
    EXPECT_EQ(console.row(4), "");
    EXPECT_EQ(console.row(11), "");
    ASSERT_EQ(line.speedChanges().size(), 2u);
    EXPECT_EQ(line.speedChanges()[0].speed, 115200u);
    EXPECT_EQ(line.speed(), 9600u);
    EXPECT_TRUE(std::filesystem::exists("TRACK.PLK"));
}

TEST_F(MenuDownloadAtRate, ReceiverThatKeepsTheUsualRateIsToldAndDownloadedFrom) {
    line.arrive("", 2100ms);  // nothing while the request waits
    transfer();
    download("38400");
    EXPECT_EQ(console.row(4), "GPS stays at 9600 baud") << console.dump();
    EXPECT_EQ(console.row(9), "Download complete !");
    EXPECT_TRUE(line.speedChanges().empty());
    EXPECT_TRUE(std::filesystem::exists("TRACK.PLK"));
}

TEST_F(MenuDownloadAtRate, LinkLostAtTheFastRateTellsTheWayOut) {
    takes(line, 57600);
    line.arrive(ack(pid::kProductRequest), 10ms);
    line.arrive("x", 60s);
    download("57600");
    EXPECT_EQ(console.row(9), "No answer from GPS !") << console.dump();
    EXPECT_EQ(console.row(11), "Link lost: switch the GPS off and on");
    EXPECT_EQ(line.speed(), 9600u);
    EXPECT_FALSE(std::filesystem::exists("TRACK.PLK"));
}

// A transfer that ends by its data, the receiver then not heard on the way
// back: the ending and its cause as ever, the way out under them.
TEST_F(MenuDownloadAtRate, WayBackLostAfterAnEndingByTheDataTellsTheWayOutToo) {
    takes(line, 115200);
    for (int i = 0; i < 2; ++i) {
        line.arrive(ack(pid::kProductRequest), 10ms);
        line.arrive(frame(pid::kProductData, {41, 0, 230, 0, 'G', 'P', 'S', 0}), 10ms);
    }
    line.arrive(ack(pid::kCommand) + frame(pid::kRecords, {1, 0}), 10ms);
    line.arrive(frame(pid::kTrackPoint, {0, 1, 2, 3, 4}), 10ms);  // no track point's size
    line.arrive("x", 60s);
    download("115200");
    EXPECT_EQ(console.row(9), "Improper number of records received !") << console.dump();
    EXPECT_NE(console.row(11), "");
    EXPECT_EQ(console.row(12), "Link lost: switch the GPS off and on");
    EXPECT_EQ(line.speed(), 9600u);
    EXPECT_FALSE(std::filesystem::exists("TRACK.PLK"));
}

// The pings not heard at the new rate: the exchange's ending under the
// header, with the way out.
TEST_F(MenuDownloadAtRate, PingsNotHeardEndUnderTheHeader) {
    line.arrive(ack(28), 5ms);
    line.arrive(ack(48) + frame(49, rateBytes(115200)), 5ms);
    line.arrive("x", 60s);
    download("115200");
    EXPECT_EQ(console.row(2), "Download TRACK to <TRACK.PLK>") << console.dump();
    EXPECT_EQ(console.row(9), "No answer from GPS !");
    EXPECT_EQ(console.row(11), "Link lost: switch the GPS off and on");
    EXPECT_EQ(line.speed(), 9600u);
    EXPECT_FALSE(std::filesystem::exists("TRACK.PLK"));
}

// No rate set, or one the program does not offer: 9600 and nothing asked.
TEST_F(MenuDownloadAtRate, UsualOrUnknownRateAsksNothing) {
    for (std::string baud : {"", "9600", "4800", "fast"}) {
        SCOPED_TRACE(baud);
        platform::FakeSerialPorts casePorts{&clock};
        ClosingKeyConsole caseConsole{casePorts.line()};
        FakeLine& caseLine = casePorts.line();
        for (int i = 0; i < 2; ++i) {
            caseLine.arrive(ack(pid::kProductRequest), 10ms);
            caseLine.arrive(frame(pid::kProductData, {41, 0, 230, 0, 'G', 'P', 'S', 0}), 10ms);
        }
        caseLine.arrive(ack(pid::kCommand) + frame(pid::kRecords, {0, 0}), 10ms);
        caseLine.arrive("x", 60s);
        caseConsole.type("2TRACK.PLK\r");
        platform::Devices devices{caseConsole, casePorts, clock};
        formats::Settings settings = formats::defaultSettings();
        settings.baud = baud;
        downloadFromGps(devices, settings, convert::plkToPcx5OnScreen(devices.console));
        EXPECT_EQ(caseLine.written().substr(0, 3), "\x10\xfe\x01");
        EXPECT_EQ(caseConsole.row(4), "");
    }
}

TEST(RateOfText, TakesTheRatesOffered) {
    struct Case {
        std::string_view text;
        std::optional<unsigned> rate;
    };
    for (Case c :
         {Case{"", 9600u}, Case{"9600", 9600u}, Case{"19200", 19200u}, Case{"38400", 38400u},
          Case{"57600", 57600u}, Case{"115200", 115200u}, Case{"4800", std::nullopt},
          Case{"115200 ", std::nullopt}, Case{"+19200", std::nullopt}, Case{"38361", std::nullopt},
          Case{"99999999999", std::nullopt}, Case{"fast", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rateOfText(c.text), c.rate);
    }
}

}  // namespace
}  // namespace plotkeep::gps
