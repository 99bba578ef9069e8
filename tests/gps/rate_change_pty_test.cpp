// The rate change through the real termios port over a pseudo-terminal,
// with the simulated receiver on the other side: a receiver that keeps
// 9600 is downloaded from there.

#include <gtest/gtest.h>

#include <string>

#include "download_test_support.h"
#include "gps/rate_change.h"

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

}  // namespace
}  // namespace plotkeep::gps
