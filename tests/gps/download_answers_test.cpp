// What a download does with what it hears besides its answers: frames of
// another protocol, NMEA text, the receiver's NAKs, records it cannot store,
// more records than announced; and the targets it refuses before it asks
// the receiver for anything.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/jobs.h"
#include "download_test_support.h"
#include "formats/garmin_frame.h"
#include "gps/download.h"
#include "gps/garmin_link.h"
#include "gps/packets.h"
#include "platform/fake_console.h"
#include "platform/fake_serial_port.h"
#include "support/temp_dir.h"

namespace plotkeep::gps {
namespace {

using namespace std::chrono_literals;
using namespace testkit;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;
using sim::ReceiverOptions;

std::string frame(std::uint8_t id, std::vector<std::uint8_t> data) {
    Bytes bytes = encodeFrame(id, data);
    return {bytes.begin(), bytes.end()};
}

using platform::ClosingKeyConsole;

// A track download over the scripted line, which plays the receiver's side
// whatever the program sends.
class DownloadOverFakeLine : public ::testing::Test {
protected:
    void download() {
        console.type("2TRACK.PLK\r");
        platform::Devices devices{console, ports, clock};
        downloadFromGps(devices, formats::defaultSettings(),
                        convert::plkToPcx5OnScreen(devices.console));
        EXPECT_FALSE(console.keysLeft());
    }

    // The receiver's answers up to the first data packet's request.
    void answerUpToTheRecords(unsigned count) {
        for (int i = 0; i < 2; ++i) {
            line.arrive(frame(pid::kAck, {pid::kProductRequest, 0}), 10ms);
            line.arrive(frame(pid::kProductData, {41, 0, 230, 0, 'G', 'P', 'S', 0}), 10ms);
        }
        line.arrive(frame(pid::kAck, {pid::kCommand, 0}), 10ms);
        line.arrive(frame(pid::kRecords, {static_cast<std::uint8_t>(count), 0}), 10ms);
    }

    void trackPoint(std::uint8_t n) {
        line.arrive(frame(pid::kTrackPoint, {n, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}), 10ms);
    }

    TempDir dir;
    platform::FakeClock clock;
    platform::FakeSerialPorts ports{&clock};
    platform::FakeLine& line = ports.line();
    ClosingKeyConsole console{line};
};

// A device that keeps sending frames of another protocol, damaged ones
// among them, used to restart the ten seconds at every frame: 30 s of them
// took 40 s to give up. Now the answer is due ten seconds after the last
// one that moved the transfer on, before the first answer as in the middle
// of the records.
class ForeignFrames : public DownloadOverFakeLine, public ::testing::WithParamInterface<bool> {};

TEST_P(ForeignFrames, DoNotHoldTheDownloadOpen) {
    const bool duringTheRecords = GetParam();
    if (duringTheRecords) {
        answerUpToTheRecords(5);
        trackPoint(1);
        trackPoint(2);
    }
    std::string damaged = frame(51, std::vector<std::uint8_t>(64, 0x55));
    damaged[7] ^= 1;
    for (int i = 0; i < 60; ++i)
        line.arrive(i % 4 == 3 ? damaged : frame(51, std::vector<std::uint8_t>(64, 0x33)), 500ms);
    auto start = clock.now();
    download();
    EXPECT_EQ(console.row(9), "No answer from GPS !") << console.dump();
    EXPECT_LT(clock.now() - start, 11s);
    EXPECT_FALSE(std::filesystem::exists("TRACK.PLK"));
    if (duringTheRecords) {
        EXPECT_EQ(console.row(6), "40% complete...");
    }
}

INSTANTIATE_TEST_SUITE_P(Phases, ForeignFrames, ::testing::Bool(), [](const auto& param) {
    return param.param ? "DuringTheRecords" : "BeforeTheFirstAnswer";
});

// A receiver left in NMEA mode (at the download's speed) sends sentences; the
// download tells so at the second one instead of after ten seconds.
TEST_F(DownloadOverFakeLine, NmeaTextInsteadOfFramesEndsAtOnceWithItsCause) {
    const std::string burst =
        "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
        "$GPGLL,4916.45,N,12311.12,W,225444,A*31\r\n$PGRMZ,246,f,3*1B\r\n";
    for (int i = 0; i < 20; ++i)
        for (std::size_t at = 0; at < burst.size(); at += 16)
            line.arrive(burst.substr(at, 16), 30ms);
    auto start = clock.now();
    download();
    EXPECT_EQ(console.row(9), "No answer from GPS !") << console.dump();
    EXPECT_EQ(console.row(11), "GPS sends NMEA: set it to GRMN/GRMN");
    EXPECT_LT(clock.now() - start, 3s);
    EXPECT_EQ(console.beeps(), 1);
    EXPECT_FALSE(std::filesystem::exists("TRACK.PLK"));
}

// The receiver NAKs one packet of the program's (counted from 1: the first
// request, the ACK and the second request, the ACK and the command, the ACK
// of the records, the ACKs of the ten points): that packet goes again and
// the download goes on. The old download passed a NAK over where it waited
// for the product data and counted it as a record in the loop, answering it
// with an ACK of its own, so either way the receiver waited for ever. (A
// NAKed ACK of the product data, packet 2, is sent again too, but the
// receiver cannot tell it from packet 4, the same ACK.)
class NakedPacket : public DownloadOverPty, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(NakedPacket, IsSentAgainAndTheDownloadGoesOn) {
    ReceiverOptions options;
    options.track = sim::walkingTrack(10);
    options.nakPackets = {GetParam()};
    startReceiver(options);
    download('2', "NAK.PLK");
    EXPECT_EQ(console->row(9), "Download complete !") << console->dump();
    EXPECT_EQ(readFile("NAK.PLK"), plkOf(options.track));
    EXPECT_EQ(console->row(6), "100% complete...");
    EXPECT_EQ(receiver->naksSent(), 1);
    EXPECT_EQ(receiver->resendsReceived(), 1);
    EXPECT_EQ(receiver->transfersCompleted(), 1);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, NakedPacket, ::testing::Values(1, 3, 5, 6, 7, 12, 16));

TEST_F(DownloadOverPty, PacketNakedAfterThreeResendsIsATransmissionError) {
    ReceiverOptions options;
    options.track = sim::walkingTrack(10);
    options.nakFrom = 9;
    startReceiver(options);
    writeFile("NAK.PLK", "kept");
    download('2', "NAK.PLK");
    EXPECT_EQ(console->row(9), "Transmission error !") << console->dump();
    EXPECT_EQ(receiver->naksSent(), 4);
    EXPECT_EQ(receiver->resendsReceived(), 3);
    EXPECT_EQ(readFile("NAK.PLK"), "kept");
    // Packet 9 is the ACK of the third point.
    EXPECT_EQ(console->row(6), "30% complete...");
}

// A receiver that announces fewer records than it sends took the percent
// past 100 ("250% complete...").
TEST_F(DownloadOverPty, MoreRecordsThanAnnouncedShowAHundredPercent) {
    ReceiverOptions options;
    options.track = sim::walkingTrack(5);
    options.announcedRecords = 2;
    startReceiver(options);
    download('2', "MORE.PLK");
    EXPECT_EQ(console->row(6), "100% complete...");
    EXPECT_EQ(console->row(9), "Download complete !");
    EXPECT_EQ(readFile("MORE.PLK"), plkOf(options.track));
}

// Later receivers send longer records: track points with altitude and depth
// (21 bytes), waypoints with a symbol and its display (60 bytes). The old
// download passed every one of them over and said "Download complete !"
// with an empty file.
struct UnknownData {
    const char* name;
    char key;
    const char* target;
    std::size_t extra;
    const char* cause;
};

void PrintTo(const UnknownData& u, std::ostream* os) { *os << u.name; }

class RecordsOfALaterModel : public DownloadOverPty,
                             public ::testing::WithParamInterface<UnknownData> {};

TEST_P(RecordsOfALaterModel, EndWithTheirSize) {
    ReceiverOptions options;
    options.track = sim::walkingTrack(30);
    options.waypoints = sim::someWaypoints(30);
    options.extraDataBytes = GetParam().extra;
    startReceiver(options);
    writeFile(GetParam().target, "kept");
    download(GetParam().key, GetParam().target);
    EXPECT_EQ(console->row(9), "Improper number of records received !") << console->dump();
    EXPECT_EQ(console->row(11), GetParam().cause);
    EXPECT_EQ(console->beeps(), 1);
    EXPECT_EQ(readFile(GetParam().target), "kept");
    EXPECT_FALSE(leftoverTemporaryFiles());
}

INSTANTIATE_TEST_SUITE_P(Choices, RecordsOfALaterModel,
                         ::testing::Values(UnknownData{"Waypoints", '1', "W.WPT", 2,
                                                       "GPS data of 60 bytes: model not known"},
                                           UnknownData{"TrackPlk", '2', "T.PLK", 8,
                                                       "GPS data of 21 bytes: model not known"},
                                           UnknownData{"TrackPcx5", '3', "T.TRK", 12,
                                                       "GPS data of 25 bytes: model not known"}),
                         [](const auto& param) { return std::string(param.param.name); });

// A target that is the open port itself: the old download wrote its records
// into the line and said "Download complete !". Refused before anything is
// sent; the next download works.
struct PortName {
    const char* name;
    char key;
    bool devicePath;  // else COM1
};

void PrintTo(const PortName& p, std::ostream* os) { *os << p.name; }

class TargetThatIsThePort : public DownloadOverPty,
                            public ::testing::WithParamInterface<PortName> {};

TEST_P(TargetThatIsThePort, IsAFileAccessError) {
    ReceiverOptions options;
    options.track = sim::walkingTrack(3);
    options.waypoints = sim::someWaypoints(3);
    startReceiver(options);
    std::string target = GetParam().devicePath ? receiver->path() : "COM1";
    download(GetParam().key, target);
    EXPECT_NE(console->dump().find("File access error !"), std::string::npos) << console->dump();
    EXPECT_EQ(console->dump().find("Download complete !"), std::string::npos);
    EXPECT_EQ(receiver->bytesOnWire(), 0u);
    EXPECT_TRUE(std::filesystem::is_symlink("COM1"));
    EXPECT_FALSE(leftoverTemporaryFiles());

    download('2', "AFTER.PLK");
    EXPECT_EQ(readFile("AFTER.PLK"), plkOf(options.track));
}

INSTANTIATE_TEST_SUITE_P(Names, TargetThatIsThePort,
                         ::testing::Values(PortName{"WaypointsToCom1", '1', false},
                                           PortName{"TrackPlkToCom1", '2', false},
                                           PortName{"TrackPcx5ToCom1", '3', false},
                                           PortName{"WaypointsToTheDevice", '1', true},
                                           PortName{"TrackPlkToTheDevice", '2', true},
                                           PortName{"TrackPcx5ToTheDevice", '3', true}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace plotkeep::gps

#include "formats/garmin_records.h"

namespace plotkeep::gps {
namespace {

namespace garmin = formats::garmin;

std::vector<std::uint8_t> protocolArray(const std::vector<std::pair<char, unsigned>>& entries) {
    std::vector<std::uint8_t> bytes;
    for (auto [tag, number] : entries) {
        bytes.push_back(static_cast<std::uint8_t>(tag));
        bytes.push_back(static_cast<std::uint8_t>(number));
        bytes.push_back(static_cast<std::uint8_t>(number >> 8));
    }
    return bytes;
}

class LaterReceiverOverFakeLine : public DownloadOverFakeLine {
protected:
    void download(char key, const std::string& target) {
        console.type(std::string(1, key) + target + "\r");
        platform::Devices devices{console, ports, clock};
        downloadFromGps(devices, formats::defaultSettings(),
                        convert::plkToPcx5OnScreen(devices.console));
        EXPECT_FALSE(console.keysLeft());
    }

    // An eTrex's answers: product data, its protocol array, the records.
    void eTrexUpToTheRecords(unsigned count) {
        line.arrive(frame(pid::kAck, {pid::kProductRequest, 0}), 10ms);
        line.arrive(frame(pid::kExtendedProductData, {'x', 0}), 10ms);
        line.arrive(frame(pid::kProductData, {130, 0, 59, 1, 'e', 'T', 'r', 'e', 'x', 0}), 10ms);
        line.arrive(frame(pid::kProtocolArray, protocolArray({{'P', 0},
                                                              {'L', 1},
                                                              {'A', 10},
                                                              {'A', 100},
                                                              {'D', 108},
                                                              {'A', 201},
                                                              {'D', 202},
                                                              {'D', 108},
                                                              {'D', 210},
                                                              {'A', 301},
                                                              {'D', 310},
                                                              {'D', 301}})),
                    10ms);
        line.arrive(frame(pid::kAck, {pid::kCommand, 0}), 10ms);
        line.arrive(frame(pid::kRecords, {static_cast<std::uint8_t>(count), 0}), 10ms);
    }
    void data(std::uint8_t id, const std::vector<std::uint8_t>& bytes) {
        line.arrive(frame(id, bytes), 10ms);
    }
    void transferComplete() { line.arrive(frame(pid::kTransferComplete, {6, 0}), 10ms); }
};

// Times of 0, 0x7FFFFFFF and 0xFFFFFFFF are no times: the GPX has no
// <time> for them (it had 1989-12-31T00:00:00Z and a time in 2126), and a
// PCX5 track shows them as it shows 0 (it showed 06-FEB-26).
class TimesThatAreNoTimes : public LaterReceiverOverFakeLine,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(TimesThatAreNoTimes, AreWrittenAsNone) {
    const std::string target = GetParam();
    const bool gpx = target.ends_with(".gpx");
    answerUpToTheRecords(4);
    for (std::uint32_t time : {0u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x10000000u}) {
        garmin::TrackPoint p;
        p.latitude = 0x22000000;
        p.longitude = 0x0B000000;
        p.time = time;
        data(pid::kTrackPoint, garmin::encodeTrackPoint(300, p));
    }
    transferComplete();
    download(gpx ? '2' : '3', target);
    const std::string written = readFile(target);
    const std::string noTime = gpx ? "<time>" : "00-JAN-00 00:00:00";
    std::size_t found = 0;
    for (std::size_t at = 0; (at = written.find(noTime, at)) != std::string::npos; ++at) ++found;
    EXPECT_EQ(console.row(gpx ? 9 : 12), "Download complete !") << console.dump();
    EXPECT_EQ(found, gpx ? 1u : 3u) << written;
}

INSTANTIATE_TEST_SUITE_P(Targets, TimesThatAreNoTimes, ::testing::Values("T.gpx", "T.TRK"),
                         [](const auto& param) {
                             return std::string(param.param).ends_with("gpx") ? "Gpx" : "Pcx5";
                         });

// What an eTrex sends that does not fit its types ends the download with
// the count's message and the record's cause; the old file stays.
struct BadRecord {
    const char* name;
    char key;
    std::uint8_t id;
    std::vector<std::uint8_t> data;
    const char* cause;
};

void PrintTo(const BadRecord& b, std::ostream* os) { *os << b.name; }

class RecordsThatDoNotFit : public LaterReceiverOverFakeLine,
                            public ::testing::WithParamInterface<BadRecord> {};

TEST_P(RecordsThatDoNotFit, EndWithTheirCause) {
    const BadRecord& bad = GetParam();
    eTrexUpToTheRecords(2);
    data(bad.id, bad.data);
    transferComplete();
    const std::string target = bad.key == '1' ? "W.WPT" : "T.PLK";
    writeFile(target, "kept");
    download(bad.key, target);
    EXPECT_EQ(console.row(7), "eTrex");
    EXPECT_EQ(console.row(9), "Improper number of records received !") << console.dump();
    EXPECT_EQ(console.row(11), bad.cause);
    EXPECT_EQ(readFile(target), "kept");
}

std::vector<std::uint8_t> d108WithoutItsLastNul() {
    garmin::Waypoint w;
    w.identifier = "SUMMIT";
    std::vector<std::uint8_t> bytes = garmin::encodeWaypoint(108, w);
    bytes.back() = 'X';
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordsThatDoNotFit,
                         ::testing::Values(BadRecord{"WaypointStringWithoutItsNul", '1',
                                                     pid::kWaypoint, d108WithoutItsLastNul(),
                                                     "GPS data of 60 bytes: not a D108 record"},
                                           BadRecord{"ShortTrackPoint", '2', pid::kTrackPoint,
                                                     std::vector<std::uint8_t>(20, 1),
                                                     "GPS data of 20 bytes: not a D301 record"},
                                           BadRecord{"LongTrackPoint", '2', pid::kTrackPoint,
                                                     std::vector<std::uint8_t>(22, 1),
                                                     "GPS data of 22 bytes: not a D301 record"},
                                           BadRecord{"TrackHeaderWithoutItsNul",
                                                     '2',
                                                     pid::kTrackHeader,
                                                     {1, 0, 'A', 'B'},
                                                     "GPS data of 4 bytes: not a D310 record"}),
                         [](const auto& param) { return std::string(param.param.name); });

// The eTrex's several tracks: one PLK file, a new line at each header.
TEST_F(LaterReceiverOverFakeLine, TracksBecomeNewLinesOfOnePlkFile) {
    eTrexUpToTheRecords(5);
    data(pid::kTrackHeader, garmin::encodeTrackHeader(310, {"ONE", true, 0, 0}));
    garmin::TrackPoint p;
    p.latitude = 0x01020304;
    p.time = 0x20000000;
    data(pid::kTrackPoint, garmin::encodeTrackPoint(301, p));
    data(pid::kTrackPoint, garmin::encodeTrackPoint(301, p));
    data(pid::kTrackHeader, garmin::encodeTrackHeader(310, {"TWO", true, 0, 0}));
    data(pid::kTrackPoint, garmin::encodeTrackPoint(301, p));
    transferComplete();
    download('2', "T.PLK");
    EXPECT_EQ(console.row(9), "Download complete !") << console.dump();
    const std::string plk = readFile("T.PLK");
    ASSERT_EQ(plk.size(), 4u * 11);
    EXPECT_EQ(plk[10], 1);
    EXPECT_EQ(plk[21], 0);
    EXPECT_EQ(plk[32], 1);
    EXPECT_EQ(plk.substr(0, 3), "\x03\x02\x01");
}

// A receiver whose array lists no track log protocol: decided from the
// array, with no command sent for it.
TEST_F(LaterReceiverOverFakeLine, ARealtimeOnlyUnitEndsAtOnce) {
    line.arrive(frame(pid::kAck, {pid::kProductRequest, 0}), 10ms);
    line.arrive(frame(pid::kProductData, {0xEC, 4, 44, 1, 'G', 'P', 'S', ' ', '1', '8', 0}), 10ms);
    line.arrive(frame(pid::kProtocolArray,
                      protocolArray({{'P', 0}, {'L', 1}, {'A', 10}, {'A', 800}, {'D', 800}})),
                10ms);
    auto start = clock.now();
    download('2', "T.PLK");
    EXPECT_EQ(console.row(9), "GPS offers no track log protocol") << console.dump();
    EXPECT_EQ(console.row(11), "(A800 realtime position only)");
    EXPECT_LT(clock.now() - start, 1s);
    EXPECT_FALSE(std::filesystem::exists("T.PLK"));
    EXPECT_EQ(line.written().find(std::string("\x10\x0a", 2)), std::string::npos);
}

// Found by fuzzing: a link protocol of two digits was told as "L0065" and
// its line ran past the row. A link other than L001, or a type not known,
// ends at once with a line that fits.
TEST_F(LaterReceiverOverFakeLine, AnotherLinkProtocolIsToldOnItsRow) {
    line.arrive(frame(pid::kAck, {pid::kProductRequest, 0}), 10ms);
    line.arrive(frame(pid::kProductData, {130, 0, 59, 1, 'e', 'T', 'r', 'e', 'x', 0}), 10ms);
    line.arrive(frame(pid::kProtocolArray,
                      protocolArray({{'L', 65}, {'A', 10}, {'A', 301}, {'D', 310}, {'D', 301}})),
                10ms);
    download('2', "T.PLK");
    EXPECT_EQ(console.row(9), "GPS link protocol L065 not known") << console.dump();
    EXPECT_FALSE(std::filesystem::exists("T.PLK"));
}

// An eTrex Venture HC writes its names in Windows-1252: the euro sign at
// 80h is no ISO 8859-1 control character in its GPX.
TEST_F(LaterReceiverOverFakeLine, Windows1252NamesInGpx) {
    line.arrive(frame(pid::kAck, {pid::kProductRequest, 0}), 10ms);
    line.arrive(frame(pid::kProductData, {0xB7, 2, 4, 1, 'V', 'e', 'n', 't', 'u', 'r', 'e', 0}),
                10ms);
    line.arrive(frame(pid::kProtocolArray, protocolArray({{'L', 1}, {'A', 100}, {'D', 110}})),
                10ms);
    line.arrive(frame(pid::kAck, {pid::kCommand, 0}), 10ms);
    line.arrive(frame(pid::kRecords, {1, 0}), 10ms);
    garmin::Waypoint w;
    w.identifier = "Caf\xE9 \x80";
    w.comment = "\x8A";
    data(pid::kWaypoint, garmin::encodeWaypoint(110, w));
    line.arrive(frame(pid::kTransferComplete, {7, 0}), 10ms);
    download('1', "W.gpx");
    EXPECT_EQ(console.row(9), "Download complete !") << console.dump();
    const std::string gpx = readFile("W.gpx");
    EXPECT_NE(gpx.find("<name>Caf\xC3\xA9 \xE2\x82\xAC</name>"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<cmt>\xC5\xA0</cmt>"), std::string::npos) << gpx;
}

// A receiver that babbles on past anything a count can announce is cut
// off there, not believed for ever.
TEST_F(LaterReceiverOverFakeLine, MoreRecordsThanAnyCountAreRefused) {
    answerUpToTheRecords(5);
    std::string points;
    for (unsigned i = 0; i < 0x10000; ++i)
        points += frame(pid::kTrackPoint, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0});
    line.arrive(points, 10ms);
    transferComplete();
    writeFile("T.PLK", "kept");
    download('2', "T.PLK");
    EXPECT_EQ(console.row(9), "Improper number of records received !") << console.dump();
    EXPECT_EQ(readFile("T.PLK"), "kept");
}

}  // namespace
}  // namespace plotkeep::gps
