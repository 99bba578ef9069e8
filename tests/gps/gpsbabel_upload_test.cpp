// gpsbabel as the host of uploads: what it sends the simulated receiver
// arrives as gpsbabel shapes it (names of letters and digits only, a link
// point of blank identifier between route points, which the receiver leaves
// out, a first track point of its own at 0/0), so the receiver takes what
// real programs send; and what the program uploads, gpsbabel downloads.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gps/upload.h"
#include "gpsbabel_host.h"
#include "platform/termios_serial_port.h"
#include "sim/receiver.h"
#include "sim/sim_console.h"
#include "support/temp_dir.h"

namespace plotkeep::gps {
namespace {

using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;
using sim::ReceiverOptions;
using sim::SimulatedReceiver;

constexpr const char* kSource = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
<wpt lat="48.2" lon="16.37"><name>HOME</name><cmt>MY HOUSE</cmt></wpt>
<wpt lat="-33.5" lon="-70.25"><name>Lake-2</name><cmt>by the lake</cmt></wpt>
<rte><name>TRIP</name><number>3</number>
<rtept lat="48.1" lon="16.1"><name>A1</name><cmt>FIRST</cmt></rtept>
<rtept lat="48.2" lon="16.2"><name>B2</name><cmt>SECOND</cmt></rtept>
<rtept lat="48.3" lon="16.3"><name>C3</name><cmt>THIRD</cmt></rtept>
</rte>
<trk><trkseg>
<trkpt lat="48.0" lon="16.0"><time>2020-05-01T10:00:00Z</time></trkpt>
<trkpt lat="48.001" lon="16.001"><time>2020-05-01T10:01:00Z</time></trkpt>
</trkseg><trkseg>
<trkpt lat="48.002" lon="16.002"><time>2020-05-01T10:02:00Z</time></trkpt>
</trkseg></trk>
</gpx>
)";

// 2020-05-01 10:00 UTC in seconds since 31 December 1989.
constexpr std::uint32_t kTrackStart = 1588327200u - 631065600u;

std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// A comment as gpsbabel sends it: its letters and digits, ended by a NUL
// in the last of the 40 bytes.
std::string babelComment(const std::string& letters) {
    return padded(letters, kCommentLength - 1) + '\0';
}

class GpsbabelUpload : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v gpsbabel >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "gpsbabel is not on PATH";
    }

    // gpsbabel run on the receiver's device, which is served until it ends.
    void babel(SimulatedReceiver& receiver, std::vector<std::string> arguments) {
        runGpsbabel(receiver, std::move(arguments));
    }

    void uploadTo(SimulatedReceiver& receiver, UploadKind kind, const UploadData& data) {
        std::filesystem::remove("COM1");
        std::filesystem::create_symlink(receiver.path(), "COM1");
        platform::FakeClock clock;
        sim::SimConsole console(receiver, &clock);
        platform::TermiosSerialPorts ports;
        struct : UploadReport {
            void progress(unsigned, unsigned) override {}
        } report;
        auto port = ports.open(platform::PortChoice::com1, platform::LinkConfig::binaryLink);
        UploadEnding ending = uploadToGps(console, clock, *port, kind, data, report);
        port.reset();
        receiver.serviceUntilQuiet();
        ASSERT_EQ(ending.kind, UploadEnding::Kind::whole);
    }

    TempDir dir;
};

TEST_F(GpsbabelUpload, ItsUploadsArriveAsItShapesThem) {
    for (std::uint16_t product : {std::uint16_t{41}, std::uint16_t{13}}) {
        SCOPED_TRACE(product);
        writeFile("in.gpx", kSource);
        ReceiverOptions options;
        options.productId = product;
        SimulatedReceiver receiver(options);
        for (const char* what : {"-w", "-r", "-t"})
            babel(receiver,
                  {what, "-i", "gpx", "-f", "in.gpx", "-o", "garmin", "-F", receiver.path()});
        EXPECT_EQ(receiver.uploadsTaken(), 3);

        auto at = [](double lat, double lon, const char* id, const char* cmt) {
            return sim::Waypoint{padded(id, 6), semicirclesOf(lat), semicirclesOf(lon), 0,
                                 babelComment(cmt)};
        };
        std::vector<sim::Waypoint> waypoints{at(48.2, 16.37, "HOME", "MYHOUSE"),
                                             at(-33.5, -70.25, "LAKE2", "BYTHELAKE")};
        ASSERT_EQ(receiver.waypoints().size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(receiver.waypoints()[i].identifier, waypoints[i].identifier);
            EXPECT_EQ(receiver.waypoints()[i].latitude, waypoints[i].latitude);
            EXPECT_EQ(receiver.waypoints()[i].longitude, waypoints[i].longitude);
            EXPECT_EQ(receiver.waypoints()[i].comment, waypoints[i].comment);
        }

        ASSERT_EQ(receiver.routes().size(), 1u);
        const sim::Route& route = receiver.routes()[0];
        EXPECT_EQ(route.number, 3);
        std::vector<std::string> names;
        for (const sim::Waypoint& w : route.points) names.push_back(w.identifier);
        EXPECT_EQ(names, (std::vector<std::string>{"A1    ", "B2    ", "C3    "}));
        ASSERT_EQ(route.points.size(), 3u);
        EXPECT_EQ(route.points[2].latitude, semicirclesOf(48.3));
        // The link points between them.
        EXPECT_EQ(receiver.problems().size(), 2u);

        // Its own first point, then the file's, a new track line at each
        // segment.
        std::vector<sim::TrackPoint> track{
            {semicirclesOf(48.0), semicirclesOf(16.0), kTrackStart, 1},
            {semicirclesOf(48.001), semicirclesOf(16.001), kTrackStart + 60, 0},
            {semicirclesOf(48.002), semicirclesOf(16.002), kTrackStart + 120, 1}};
        ASSERT_EQ(receiver.track().size(), 4u);
        EXPECT_EQ(receiver.track()[0].latitude, 0);
        EXPECT_EQ(receiver.track()[0].longitude, 0);
        EXPECT_EQ(
            std::vector<sim::TrackPoint>(receiver.track().begin() + 1, receiver.track().end()),
            track);
    }
}

// What the program uploaded, gpsbabel downloads: the same names, comments,
// positions (to gpsbabel's nine decimals), route and track times.
TEST_F(GpsbabelUpload, ItDownloadsWhatTheProgramUploaded) {
    ReceiverOptions options;
    SimulatedReceiver receiver(options);
    UploadData data;
    data.waypoints = {
        {"HOME  ", semicirclesOf(48.2), semicirclesOf(16.37), padded("MY HOUSE", 40)},
        {"LAKE2 ", semicirclesOf(-33.5), semicirclesOf(-70.25), padded("BY THE LAKE", 40)}};
    data.routes = {{3, padded("TRIP", 20), {data.waypoints[1], data.waypoints[0]}}};
    data.track = {{semicirclesOf(48.0), semicirclesOf(16.0), kTrackStart, 1},
                  {semicirclesOf(48.001), semicirclesOf(16.001), kTrackStart + 60, 0}};
    uploadTo(receiver, UploadKind::waypoints, data);
    uploadTo(receiver, UploadKind::routes, data);
    uploadTo(receiver, UploadKind::track, data);
    babel(receiver,
          {"-w", "-r", "-t", "-i", "garmin", "-f", receiver.path(), "-o", "gpx", "-F", "back.gpx"});
    std::string back = readFile("back.gpx");
    auto at = [](const char* element, double lat, double lon) {
        char text[96];
        std::snprintf(text, sizeof text, "<%s lat=\"%.9f\" lon=\"%.9f\">", element,
                      sim::degreesOf(semicirclesOf(lat)), sim::degreesOf(semicirclesOf(lon)));
        return std::string(text);
    };
    // gpsbabel writes no route number; it keeps the header's comment blanks.
    for (const std::string& expected :
         {at("wpt", 48.2, 16.37), std::string("<name>HOME</name>"),
          std::string("<cmt>MY HOUSE</cmt>"), at("wpt", -33.5, -70.25),
          std::string("<name>LAKE2</name>"), std::string("<cmt>BY THE LAKE</cmt>"),
          std::string("<name>TRIP"), at("rtept", -33.5, -70.25), at("trkpt", 48.001, 16.001),
          std::string("<time>2020-05-01T10:01:00Z</time>")})
        EXPECT_NE(back.find(expected), std::string::npos) << expected << "\n" << back;
    EXPECT_LT(back.find(at("rtept", -33.5, -70.25)), back.find(at("rtept", 48.2, 16.37)));
}

}  // namespace
}  // namespace plotkeep::gps
