// The rate change through the real termios port over a pseudo-terminal,
// with the simulated receiver on the other side: the download at the rate
// of the setting and the way back to 9600 however it ends, a receiver
// that keeps 9600 downloaded from there, a link lost at the fast rate.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "download_test_support.h"
#include "gps/rate_change.h"
#include "platform/signal_watch.h"

namespace plotkeep::gps {
namespace {

using namespace testkit;
using plotkeep::testing::readFile;
using sim::ReceiverOptions;

// A receiver of 1995 ACKs the request as any packet it does not know and
// never answers it: the download goes on at 9600, told on its row.
TEST_F(DownloadOverPty, ReceiverWithoutTheRateChangeIsDownloadedAtTheUsualRate) {
    ReceiverOptions options;
    options.track = sim::walkingTrack(16);
    startReceiver(options);
    settings.baud = "115200";
    download('2', "TRACK.PLK");
    EXPECT_EQ(readFile("TRACK.PLK"), plkOf(options.track));
    EXPECT_EQ(console->row(4), "GPS stays at 9600 baud") << console->dump();
    EXPECT_EQ(console->row(9), "Download complete !");
    EXPECT_EQ(console->row(11), "");
    EXPECT_EQ(receiver->transfersCompleted(), 1);
}

class RateOverPty : public DownloadOverPty {
protected:
    // A receiver that takes the rate change, its two seconds on the test's
    // clock.
    ReceiverOptions takingTheRate(bool takes = true) {
        ReceiverOptions options;
        options.track = sim::walkingTrack(40);
        options.baudRequest = takes;
        options.clock = [this] { return sim::SteadyTime(clock.now().time_since_epoch()); };
        return options;
    }
};

TEST_F(RateOverPty, TrackComesAtTheFastRateAndBothEndAtTheUsualOne) {
    for (std::string rate : {"115200", "57600", "38400", "19200"}) {
        SCOPED_TRACE(rate);
        ReceiverOptions options = takingTheRate();
        startReceiver(options);
        settings.baud = rate;
        download('2', "TRACK.PLK");
        EXPECT_EQ(readFile("TRACK.PLK"), plkOf(options.track));
        EXPECT_EQ(console->row(4), "") << console->dump();
        EXPECT_EQ(console->row(9), "Download complete !");
        EXPECT_EQ(console->row(11), "");
        // There and back: two changes, each kept by its two pings.
        EXPECT_EQ(receiver->rateChanges(), 2);
        EXPECT_EQ(receiver->rateFallbacks(), 0);
        EXPECT_EQ(receiver->lineRate(), 9600u);
        EXPECT_TRUE(receiver->problems().empty()) << receiver->problems().front();
    }
}

// "no": 48 is ACKed and never answered; nothing goes at another speed.
TEST_F(RateOverPty, ReceiverThatRefusesIsDownloadedAtTheUsualRate) {
    ReceiverOptions options = takingTheRate(false);
    startReceiver(options);
    settings.baud = "115200";
    download('2', "TRACK.PLK");
    EXPECT_EQ(readFile("TRACK.PLK"), plkOf(options.track));
    EXPECT_EQ(console->row(4), "GPS stays at 9600 baud") << console->dump();
    EXPECT_EQ(console->row(9), "Download complete !");
    EXPECT_EQ(receiver->rateChanges(), 0);
    EXPECT_TRUE(receiver->problems().empty()) << receiver->problems().front();
}

TEST_F(RateOverPty, LinkLostAtTheFastRateEndsWithTheWayOut) {
    ReceiverOptions options = takingTheRate();
    options.silentAfter = 5;
    startReceiver(options);
    settings.baud = "57600";
    download('2', "TRACK.PLK");
    EXPECT_EQ(console->row(9), "No answer from GPS !") << console->dump();
    EXPECT_EQ(console->row(11), "Link lost: switch the GPS off and on");
    EXPECT_FALSE(std::filesystem::exists("TRACK.PLK"));
}

// Escape and a signal in the middle of the transfer: the way back runs as
// the download unwinds, and the signal still ends the program.
TEST_F(RateOverPty, EscapeOrSignalAtTheFastRateTakesTheReceiverBack) {
    for (bool signal : {false, true}) {
        SCOPED_TRACE(signal ? "SIGTERM" : "Escape");
        startReceiver(takingTheRate());
        settings.baud = "115200";
        if (signal)
            console->signalAfter(10, SIGTERM);
        else
            console->pressEscapeAfter(10);
        console->type("2TRACK.PLK\r");
        console->typeLater(" ");
        platform::Devices devices{*console, ports, clock};
        bool terminated = false;
        try {
            downloadFromGps(devices, settings, convert::plkToPcx5OnScreen(devices.console));
        } catch (const platform::Terminated& end) {
            terminated = end.signal == SIGTERM;
        }
        receiver->serviceUntilQuiet();
        EXPECT_EQ(terminated, signal);
        if (!signal) {
            EXPECT_EQ(console->row(9), "Download aborted !") << console->dump();
        }
        EXPECT_EQ(receiver->rateChanges(), 2);
        EXPECT_EQ(receiver->lineRate(), 9600u);
        EXPECT_FALSE(std::filesystem::exists("TRACK.PLK"));
    }
}

}  // namespace
}  // namespace plotkeep::gps
