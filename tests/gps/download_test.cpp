// The download through the real termios port over a pseudo-terminal, with
// the simulated receiver on the other side, run in the same poll().

#include "gps/download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "convert/jobs.h"
#include "download_test_support.h"
#include "platform/fake_serial_port.h"
#include "platform/termios_serial_port.h"
#include "shell/app.h"
#include "sim/models.h"
#include "sim/receiver.h"
#include "support/temp_dir.h"

namespace plotkeep::gps {
namespace {

using namespace testkit;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;
using sim::ReceiverOptions;
using sim::SimulatedReceiver;

// 16 points: the records packet carries a stuffed count.
TEST_F(DownloadOverPty, TrackToPlk) {
    ReceiverOptions options;
    // Sixteen is 10h, the DLE byte that frames every packet, so the receiver must send it doubled
    // inside the records packet. A count without a 10h byte would not exercise this.
    options.track = sim::walkingTrack(16);
    startReceiver(options);
    download('2', "TRACK.PLK");
    // Each point gives 3 + 3 + 4 + 1 = 11 bytes, so the 16 points make 176 bytes ahead of the end
    // marker.
    EXPECT_EQ(readFile("TRACK.PLK"), plkOf(options.track));
    EXPECT_EQ(console->row(2), "Download TRACK to <TRACK.PLK>");
    EXPECT_EQ(console->row(6), "100% complete...");
    EXPECT_EQ(console->row(9), "Download complete !");
    EXPECT_EQ(console->beeps(), 1);
    EXPECT_EQ(receiver->transfersCompleted(), 1);
    // No NAK may be needed: a resend could otherwise hide a stuffed packet that was misread the
    // first time.
    EXPECT_EQ(receiver->naksReceived(), 0);
}

TEST_F(DownloadOverPty, TrackToPcx5) {
    ReceiverOptions options;
    // The count belongs to the golden file walk.trk, which is compared whole. faults_test.cpp
    // expects the same file from its own 120 points, so the three change together.
    options.track = sim::walkingTrack(120);
    startReceiver(options);
    download('3', "TRACK.TRK");
    EXPECT_EQ(readFile("TRACK.TRK"), golden("walk.trk"));
    EXPECT_EQ(console->row(2), "Download TRACK to <TRACK.TRK>");
    EXPECT_EQ(console->row(6), "100% complete...");
    // A PCX5 track is received into a temporary file and converted afterwards, so row 9 goes to
    // the conversion and the closing message moves down to row 12.
    EXPECT_EQ(console->row(9), "Converting ....");
    EXPECT_EQ(console->row(12), "Download complete !");
    EXPECT_FALSE(leftoverTemporaryFiles());
}

TEST_F(DownloadOverPty, WaypointsToPcx5) {
    ReceiverOptions options;
    options.productId = 13;
    // Seven waypoints match points.wpt, which is compared whole; faults_test.cpp uses the same
    // product number and count against it.
    options.waypoints = sim::someWaypoints(7);
    startReceiver(options);
    download('1', "POINTS.WPT");
    EXPECT_EQ(readFile("POINTS.WPT"), golden("points.wpt"));
    EXPECT_EQ(console->row(2), "Download WAYPOINTS to <POINTS.WPT>");
    EXPECT_EQ(console->row(9), "Download complete !");
}

// The old download wrote "temp.plk" in the user's directory and deleted it.
TEST_F(DownloadOverPty, UsersTempPlkSurvivesAPcx5Download) {
    writeFile("temp.plk", "the user's own file");
    ReceiverOptions options;
    options.track = sim::walkingTrack(3);
    startReceiver(options);
    download('3', "T.TRK");
    EXPECT_EQ(console->row(12), "Download complete !");
    // Comparing the content, not just the presence, also catches a download that overwrites the
    // file and leaves it there.
    EXPECT_EQ(readFile("temp.plk"), "the user's own file");
    EXPECT_FALSE(leftoverTemporaryFiles());
}

TEST_F(DownloadOverPty, EveryPointOfAStuffedRandomTrackArrives) {
    ReceiverOptions options;
    options.track = sim::stuffedTrack(2000, 1998);
    startReceiver(options);
    download('2', "STUFFED.PLK");
    EXPECT_EQ(readFile("STUFFED.PLK"), plkOf(options.track));
    // The file alone would come out right even if some stuffed packets were refused and sent
    // again; the zero shows that all were decoded at the first try.
    EXPECT_EQ(receiver->naksReceived(), 0);
    EXPECT_EQ(console->row(9), "Download complete !");
}

// Counts whose records packet is stuffed (16, 4112: a 10h byte; 211, 466: a
// checksum of 10h), and a single point, which the old download refused.
class RecordCounts : public DownloadOverPty, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(RecordCounts, AllPointsArrive) {
    ReceiverOptions options;
    options.track = sim::stuffedTrack(GetParam(), static_cast<unsigned>(GetParam()));
    startReceiver(options);
    download('2', "N.PLK");
    EXPECT_EQ(readFile("N.PLK"), plkOf(options.track));
    EXPECT_EQ(console->row(6), "100% complete...");
}

// The count travels low byte first. 4112 is 1010h, so both of its bytes are stuffed. 211 is D3h
// 00h and 466 is D2h 01h: the bytes of both add up to D3h, which gives the two packets the same
// checksum, 10h.
INSTANTIATE_TEST_SUITE_P(Stuffed, RecordCounts, ::testing::Values(1, 16, 211, 466, 4112));

TEST_F(DownloadOverPty, DamagedPacketsAreAskedForAgain) {
    ReceiverOptions options;
    options.track = sim::stuffedTrack(40, 3);
    // Each packet listed is damaged once, 5 and 6 one right after the other, so four NAKs are
    // expected below. The file comparison shows that a resend neither loses a point nor stores it
    // twice.
    options.corruptOnce = {0, 5, 6, 39};
    startReceiver(options);
    download('2', "NAK.PLK");
    EXPECT_EQ(readFile("NAK.PLK"), plkOf(options.track));
    EXPECT_EQ(receiver->naksReceived(), 4);
    EXPECT_EQ(console->row(9), "Download complete !");
}

// A refused count receives nothing: no file takes a name that was free (the
// cut-short table in faults_test.cpp keeps an old file of the name).
TEST_F(DownloadOverPty, FewerRecordsThanAnnouncedCreatesNoFile) {
    ReceiverOptions options;
    options.track = sim::walkingTrack(3);
    options.announcedRecords = 4;
    startReceiver(options);
    download('2', "SHORT.PLK");
    EXPECT_EQ(console->row(9), "Improper number of records received !");
    EXPECT_FALSE(std::filesystem::exists("SHORT.PLK"));
    EXPECT_FALSE(leftoverTemporaryFiles());
}

// A receiver that holds nothing ended with "Improper number of records
// received !", so a daily download from cron failed every day: it is a
// whole download of nothing, the cause told under the message.
struct EmptyCase {
    const char* name;
    char key;
    const char* target;
    const char* cause;
    std::string expected;
};

void PrintTo(const EmptyCase& e, std::ostream* os) { *os << e.name; }

class EmptyReceiver : public DownloadOverPty, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyReceiver, GivesAWholeEmptyDownload) {
    startReceiver({});
    writeFile(GetParam().target, "old");
    download(GetParam().key, GetParam().target);
    EXPECT_EQ(console->row(GetParam().key == '3' ? 12 : 9), "Download complete !")
        << console->dump();
    if (GetParam().key != '3') {
        EXPECT_EQ(console->row(11), GetParam().cause);
    } else {
        // Found by fuzzing: with no percentage written, the conversion's
        // dots and the message went up into the receiver's name.
        EXPECT_EQ(console->row(6), "100% complete...");
        EXPECT_EQ(console->row(9), "Converting .");
    }
    EXPECT_EQ(readFile(GetParam().target), GetParam().expected);
    EXPECT_EQ(receiver->transfersCompleted(), 1);
    EXPECT_FALSE(leftoverTemporaryFiles());
}

INSTANTIATE_TEST_SUITE_P(
    Choices, EmptyReceiver,
    ::testing::Values(EmptyCase{"Plk", '2', "E.PLK", "GPS holds no track points", "00000000000"},
                      EmptyCase{
                          "Pcx5", '3', "E.TRK", "",
                          golden("walk.trk").substr(0, golden("walk.trk").find("\r\nT  ") + 2)},
                      EmptyCase{"Waypoints", '1', "E.WPT", "GPS holds no waypoints",
                                golden("points.wpt").substr(0, golden("points.wpt").find("W  "))}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(DownloadOverPty, FullDiskClosesThePort) {
    ReceiverOptions options;
    options.track = sim::walkingTrack(30);
    startReceiver(options);
    // On Linux /dev/full opens normally and fails each write with "no space left", so the error
    // comes from writing and not from opening the target.
    download('2', "/dev/full");
    EXPECT_EQ(console->row(7), "Disk full !");
    // The receiver is not started anew, so this download must open the same device again. A port
    // still held by the failed one would be refused as in use.
    download('2', "FULL.PLK");
    EXPECT_EQ(readFile("FULL.PLK"), plkOf(options.track));
}

// A pseudo-terminal starts cooked: it would echo, turn CR into LF and eat
// the XON and XOFF bytes 11h and 13h unless the port is set raw.
TEST_F(DownloadOverPty, PortPassesEveryByteUnchanged) {
    startReceiver({});
    std::unique_ptr<platform::SerialPort> port =
        ports.open(platform::PortChoice::com1, platform::LinkConfig::binaryLink);
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    port->write({reinterpret_cast<const std::uint8_t*>(all.data()), all.size()});
    // The receiver takes them as noise, without a frame to answer.
    std::uint8_t got[512];
    // Reading the master side directly bypasses the simulated receiver, so the bytes are compared
    // as the port sent them.
    int master = receiver->fd();
    std::string seen;
    // A read may return a part of the bytes or none, so the pieces are collected until all 256
    // values are there.
    while (seen.size() < all.size()) {
        ssize_t n = ::read(master, got, sizeof got);
        if (n > 0) seen.append(reinterpret_cast<char*>(got), static_cast<std::size_t>(n));
    }
    EXPECT_EQ(seen, all);
}

TEST_F(DownloadOverPty, PortInUseIsNotAvailable) {
    ReceiverOptions options;
    options.track = sim::walkingTrack(3);
    startReceiver(options);
    {
        // Holds the port until the end of this block, where the pointer closes it; the download
        // after the block depends on that.
        auto first = ports.open(platform::PortChoice::com1, platform::LinkConfig::textLink);
        EXPECT_THROW(ports.open(platform::PortChoice::com1, platform::LinkConfig::binaryLink),
                     platform::PortUnavailable);
        // No file name is typed, because the port is tried before the name is asked for. The
        // fixture's download() would type one, so the steps are spelled out here.
        console->type("2");
        console->typeLater(" ");
        platform::Devices devices{*console, ports, clock};
        downloadFromGps(devices, settings, convert::plkToPcx5OnScreen(devices.console));
        EXPECT_EQ(console->row(14), "Serial port not available !");
    }
    download('2', "FREE.PLK");
    EXPECT_EQ(readFile("FREE.PLK"), plkOf(options.track));
}

TEST(SerialPortNames, Com1IsTheLocalFileWhenThereIsOne) {
    TempDir dir;
    EXPECT_EQ(platform::devicePathOf(platform::PortChoice::com1), "/dev/ttyS0");
    EXPECT_EQ(platform::devicePathOf(platform::PortChoice::com2), "/dev/ttyS1");
    // The link leads nowhere, yet its name still wins over /dev/ttyS1: the lookup must look at the
    // link itself, not at what it points to.
    std::filesystem::create_symlink("/nowhere", "COM2");
    EXPECT_EQ(platform::devicePathOf(platform::PortChoice::com2), "COM2");
    writeFile("COM1", "not a device");
    EXPECT_EQ(platform::devicePathOf(platform::PortChoice::com1), "COM1");
    platform::TermiosSerialPorts ports;
    // Finding the name does not make it a port: a plain file and a dangling link are both refused,
    // but not until they are opened.
    EXPECT_THROW(ports.open(platform::PortChoice::com1, platform::LinkConfig::binaryLink),
                 platform::PortUnavailable);
    EXPECT_THROW(ports.open(platform::PortChoice::com2, platform::LinkConfig::textLink),
                 platform::PortUnavailable);
}

TEST(DownloadMenu, PortNotAvailableWhereTheCursorStands) {
    TempDir dir;
    platform::FakeConsole console;
    platform::FakeClock clock;
    platform::FakeSerialPorts ports(&clock);
    ports.makeUnavailable();
    platform::Devices devices{console, ports, clock};
    // The x is no menu key and is passed over, 2 chooses the track and the space answers the
    // message. No name is asked for, so all three keys are used up.
    console.type("x2 ");
    downloadFromGps(devices, formats::defaultSettings(),
                    convert::plkToPcx5OnScreen(devices.console));
    EXPECT_EQ(console.row(13), "(4)...Return");
    EXPECT_EQ(console.row(14), "Serial port not available !");
    EXPECT_EQ(console.beeps(), 1);
    EXPECT_FALSE(console.keysLeft());
}

TEST(DownloadMenu, ReturnLeavesThePortAlone) {
    platform::FakeConsole console;
    platform::FakeClock clock;
    platform::FakeSerialPorts ports(&clock);
    platform::Devices devices{console, ports, clock};
    // 5, 9 and a choose nothing and the menu keeps waiting; 4 returns.
    console.type("59a4");
    downloadFromGps(devices, formats::defaultSettings(),
                    convert::plkToPcx5OnScreen(devices.console));
    EXPECT_EQ(console.row(2), "Download from GPS ...");
    EXPECT_EQ(console.row(6), "(1)...Waypoints (PCX5 Format)");
    EXPECT_EQ(console.row(8), "(2)...TrackLog  (PLK  Format)");
    EXPECT_EQ(console.row(10), "(3)...TrackLog  (PCX5 Format)");
    EXPECT_EQ(ports.line().opened(), 0);
    EXPECT_FALSE(console.keysLeft());
}

TEST(DownloadMenu, Com2WhenIntfIsTwo) {
    TempDir dir;
    platform::FakeConsole console;
    platform::FakeClock clock;
    platform::FakeSerialPorts ports(&clock);
    platform::Devices devices{console, ports, clock};
    formats::Settings settings = formats::defaultSettings();
    settings.intf = "2";
    // The keys are the choice, the name with Enter, Escape while the first answer is awaited, and
    // a space for the closing message.
    console.type("2X.PLK\r\x1b ");
    downloadFromGps(devices, settings, convert::plkToPcx5OnScreen(devices.console));
    EXPECT_EQ(ports.line().choice(), platform::PortChoice::com2);
    EXPECT_EQ(ports.line().config(), platform::LinkConfig::binaryLink);
    // The abort must close the port too, and exactly once.
    EXPECT_EQ(ports.line().closed(), 1);
    // The first request goes out with a CR after it.
    EXPECT_EQ(ports.line().written(), std::string("\x10\xFE\x01\x20\xE1\x10\x03\r", 8));
    EXPECT_EQ(console.row(9), "Download aborted !");
}

}  // namespace
}  // namespace plotkeep::gps

namespace plotkeep::gps {
namespace {

using namespace testkit;
using plotkeep::testing::readFile;

// A later receiver from the menu: its own description under the
// percentage, a name ending in .gpx (any case) taken as GPX, its several
// named tracks in a PCX5 track with their altitudes.
TEST_F(DownloadOverPty, ALaterReceiverFromTheMenu) {
    sim::ReceiverOptions options;
    options.model = sim::findModel("etrex-venture-hc");
    ASSERT_NE(options.model, nullptr);
    sim::fillWithModelData(options, *options.model, 120, 12, 7);
    startReceiver(options);

    download('2', "Track.Gpx");
    EXPECT_EQ(console->row(9), "Download complete !") << console->dump();
    EXPECT_EQ(console->row(7), std::string(options.model->description).substr(0, 40));
    const std::string gpx = readFile("Track.Gpx");
    EXPECT_TRUE(gpx.starts_with("<?xml")) << gpx.substr(0, 100);
    EXPECT_EQ(std::count(gpx.begin(), gpx.end(), '\n') > 120, true);
    std::size_t tracks = 0;
    for (std::size_t at = 0; (at = gpx.find("<trk>", at)) != std::string::npos; ++at) ++tracks;
    EXPECT_EQ(tracks, options.trackHeaders.size());

    download('3', "TRACK.TRK");
    EXPECT_EQ(console->row(9), "Download complete !") << console->dump();
    const std::string trk = readFile("TRACK.TRK");
    std::size_t names = 0;
    for (std::size_t at = 0; (at = trk.find("\r\nH  TN ", at)) != std::string::npos; ++at) ++names;
    EXPECT_EQ(names, options.trackHeaders.size());
    // Some points carry the receiver's "unknown", some an altitude of 0.0,
    // which is a real one.
    EXPECT_NE(trk.find(" -9999\r\n"), std::string::npos);
    EXPECT_NE(trk.find("     0\r\n"), std::string::npos);

    download('1', "POINTS.WPT");
    EXPECT_EQ(console->row(9), "Download complete !") << console->dump();
    const std::string wpt = readFile("POINTS.WPT");
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = wpt.find("\r\nW  ", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, options.waypoints.size());
}

}  // namespace
}  // namespace plotkeep::gps
