// The upload and the route download through the real termios port over a
// pseudo-terminal, with the simulated receiver on the other side: what it
// takes, what it gives back, and how an upload ends when the receiver
// stops taking.

#include "gps/upload.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "download_test_support.h"
#include "formats/gpx_reader.h"
#include "platform/files.h"
#include "platform/termios_serial_port.h"
#include "sim/models.h"
#include "sim/receiver.h"

namespace plotkeep::gps {
namespace {

using namespace testkit;
using plotkeep::testing::readFile;
using sim::ReceiverOptions;

// Each byte is the link's DLE, which has to be doubled on the wire, so a mistake in the stuffing
// shows in the position.
constexpr std::int32_t kAllDle = 0x10101010;

// Keeps only the latest call's numbers, so a test that reads it after the transfer sees the final
// count and total.
class CountingReport : public UploadReport {
public:
    void progress(unsigned taken, unsigned of) override {
        last = taken;
        total = of;
    }
    unsigned last = 0;
    unsigned total = 0;
};

// Waypoints whose positions are 0x10 bytes, four of them in each, and whose
// packets' checksums vary through every value.
std::vector<UploadWaypoint> stuffedWaypoints(std::size_t count) {
    std::vector<UploadWaypoint> waypoints;
    for (std::size_t i = 0; i < count; ++i) {
        std::string id = "WP" + std::to_string(1000 + i).substr(1);
        id.resize(kIdentifierLength, ' ');
        std::string comment = "POINT " + std::to_string(i) + " -";
        comment.resize(kCommentLength, ' ');
        // The top byte runs through every value, wrapping as the receiver's
        // 32-bit field would.
        const auto varied = static_cast<std::int32_t>(static_cast<std::uint32_t>(kAllDle) +
                                                      (static_cast<std::uint32_t>(i) << 24));
        waypoints.push_back({id, i % 2 ? kAllDle : varied, -kAllDle, comment});
    }
    return waypoints;
}

// The zero fills the one field that an UploadWaypoint does not carry, so the result can be
// compared directly with what the receiver stored.
sim::Waypoint simWaypointOf(const UploadWaypoint& w) {
    return {w.identifier, w.latitude, w.longitude, 0, w.comment};
}

std::vector<UploadTrackPoint> uploadTrackOf(const std::vector<sim::TrackPoint>& points) {
    std::vector<UploadTrackPoint> track;
    for (const sim::TrackPoint& p : points)
        track.push_back({p.latitude, p.longitude, p.time, p.newTrack});
    return track;
}

// Nine distinct points are split into five and four, so a point that lands in the wrong route is
// noticed. The numbers 1 and 16 leave a gap, which shows that they are kept and not simply counted
// up. One comment has text and the other is all spaces.
std::vector<UploadRoute> someRoutes() {
    std::vector<UploadWaypoint> points = stuffedWaypoints(9);
    std::string comment = "TO THE LAKE";
    comment.resize(kRouteCommentLength, ' ');
    std::string other(kRouteCommentLength, ' ');
    return {{1, comment, {points.begin(), points.begin() + 5}},
            {16, other, {points.begin() + 5, points.end()}}};
}

class UploadOverPty : public DownloadOverPty {
protected:
    UploadEnding upload(UploadKind kind, const UploadData& data) {
        std::unique_ptr<platform::SerialPort> port =
            ports.open(platform::PortChoice::com1, platform::LinkConfig::binaryLink);
        UploadEnding ending = uploadToGps(*console, clock, *port, kind, data, report);
        // The port is closed before the receiver runs until it is quiet, so it has dealt with the
        // last bytes of the host before a test looks at what it holds.
        port.reset();
        receiver->serviceUntilQuiet();
        return ending;
    }

    struct RoutesBack {
        DownloadEnding ending;
        std::vector<UploadRoute> routes;
    };

    // The receiver's routes through the download plotkeep download routes
    // runs, read back out of its GPX file in the upload's fixed-length form.
    RoutesBack routesBack() {
        class QuietReport : public DownloadReport {
        public:
            void started() override {}
            void progress(unsigned, unsigned) override {}
        } quiet;
        RoutesBack back;
        platform::Devices devices{*console, ports, clock};
        back.ending = downloadToFile(
            devices, ports.open(platform::PortChoice::com1, platform::LinkConfig::binaryLink),
            DownloadChoice::RoutesGpx, "BACK.GPX", quiet,
            [](const std::string&, platform::OutputFile&) { ADD_FAILURE() << "no conversion"; });
        receiver->serviceUntilQuiet();
        if (back.ending.kind != DownloadEnding::Kind::whole) return back;
        auto padded = [](std::string text, std::size_t length) {
            text.resize(length, ' ');
            return text;
        };
        platform::InputFile in("BACK.GPX");
        formats::GpxReader reader(in, "BACK.GPX");
        for (formats::GpxItem item; reader.next(item);) {
            EXPECT_EQ(item.kind, formats::GpxItem::Kind::RoutePoint);
            if (item.route > static_cast<long long>(back.routes.size()))
                back.routes.push_back({static_cast<std::uint8_t>(item.routeNumber.value_or(0)),
                                       padded(item.routeName, kRouteCommentLength),
                                       {}});
            back.routes.back().points.push_back(
                {padded(item.name, kIdentifierLength), semicirclesOf(item.latitude),
                 semicirclesOf(item.longitude), padded(item.comment, kCommentLength)});
        }
        return back;
    }

    // Passed to the upload and the route download alike, so the counts of an upload have to be
    // read before routesBack is called.
    CountingReport report;
};

TEST_F(UploadOverPty, WaypointsComeBackAsTheyWent) {
    UploadData data;
    data.waypoints = stuffedWaypoints(40);
    std::vector<sim::Waypoint> expected;
    for (const UploadWaypoint& w : data.waypoints) expected.push_back(simWaypointOf(w));

    // What a receiver that held them all along gives in a download.
    ReceiverOptions holding;
    // The file saved from this receiver is the yardstick: the upload is right when a download
    // after it gives the same bytes.
    holding.waypoints = expected;
    startReceiver(holding);
    download('1', "HELD.WPT");

    // This receiver starts with nothing, so the waypoints found in it later can only have come
    // from the upload.
    startReceiver(ReceiverOptions{});
    UploadEnding ending = upload(UploadKind::waypoints, data);
    EXPECT_EQ(ending.kind, UploadEnding::Kind::whole);
    EXPECT_EQ(ending.taken, 40u);
    EXPECT_EQ(report.last, 40u);
    EXPECT_EQ(receiver->waypoints(), expected);
    EXPECT_EQ(receiver->uploadsTaken(), 1);
    EXPECT_TRUE(receiver->problems().empty());
    download('1', "BACK.WPT");
    EXPECT_EQ(readFile("BACK.WPT"), readFile("HELD.WPT"));
}

TEST_F(UploadOverPty, TrackComesBackByteForByte) {
    std::vector<sim::TrackPoint> points = sim::stuffedTrack(60, 7);
    UploadData data;
    data.track = uploadTrackOf(points);
    startReceiver(ReceiverOptions{});
    UploadEnding ending = upload(UploadKind::track, data);
    EXPECT_EQ(ending.kind, UploadEnding::Kind::whole);
    // Checks what the receiver stored before the download below, so a failure tells which of the
    // two directions went wrong.
    EXPECT_EQ(receiver->track(), points);
    download('2', "BACK.PLK");
    EXPECT_EQ(readFile("BACK.PLK"), plkOf(points));
}

TEST_F(UploadOverPty, RoutesComeBackWithNumbersOrderAndPoints) {
    for (unsigned product : {41u, 13u}) {
        SCOPED_TRACE(product);
        ReceiverOptions options;
        options.productId = static_cast<std::uint16_t>(product);
        startReceiver(options);
        UploadData data;
        data.routes = someRoutes();
        UploadEnding ending = upload(UploadKind::routes, data);
        EXPECT_EQ(ending.kind, UploadEnding::Kind::whole);
        EXPECT_EQ(ending.taken, 2u);
        EXPECT_EQ(report.total, 11u);  // headers and points
        RoutesBack back = routesBack();
        EXPECT_EQ(back.ending.kind, DownloadEnding::Kind::whole);
        std::vector<UploadRoute> expected = data.routes;
        // The GPS 75's header has no comment.
        if (product == 13)
            for (UploadRoute& route : expected) route.comment.assign(kRouteCommentLength, ' ');
        EXPECT_EQ(back.routes, expected);
    }
}

TEST_F(UploadOverPty, ANakedPacketIsSentAgain) {
    ReceiverOptions options;
    options.nakPackets = {3, 4, 9};  // host packets: request, ACK, records, data...
    startReceiver(options);
    UploadData data;
    data.waypoints = stuffedWaypoints(10);
    UploadEnding ending = upload(UploadKind::waypoints, data);
    EXPECT_EQ(ending.kind, UploadEnding::Kind::whole);
    // Still ten: a waypoint sent a second time must not be stored twice.
    EXPECT_EQ(receiver->waypoints().size(), 10u);
    EXPECT_EQ(receiver->naksSent(), 3);
    // One resend for each NAK, neither more nor fewer.
    EXPECT_EQ(receiver->resendsReceived(), 3);
}

TEST_F(UploadOverPty, APacketNakedMoreThanThreeTimesEndsWithTheCount) {
    ReceiverOptions options;
    options.nakFrom = 9;  // the sixth waypoint and every packet after it
    startReceiver(options);
    UploadData data;
    data.waypoints = stuffedWaypoints(10);
    UploadEnding ending = upload(UploadKind::waypoints, data);
    EXPECT_EQ(ending.kind, UploadEnding::Kind::stopped);
    EXPECT_EQ(ending.reason, LinkStopped::Reason::transmissionError);
    EXPECT_EQ(ending.taken, 5u);
    EXPECT_EQ(receiver->naksSent(), 1 + kResendsOnNak);
    EXPECT_EQ(uploadFailureText(UploadKind::waypoints, ending), "the GPS took 5 of 10 waypoints");
}

// The receiver stops answering, goes away, or the program is told to end:
// each ends the upload with the count of what was taken.
TEST_F(UploadOverPty, AnUploadCutShortTellsWhatWasTaken) {
    using Receiver = void (*)(ReceiverOptions&);
    using Host = void (*)(sim::SimConsole&);
    struct Case {
        const char* name;
        Receiver receiver;
        Host host;
        UploadEnding::Kind kind;
        LinkStopped::Reason reason;
    };
    Receiver answering = [](ReceiverOptions&) {};
    Host waiting = [](sim::SimConsole&) {};
    const Case cases[] = {
        {"silence", [](ReceiverOptions& o) { o.silentAfter = 7; }, waiting,
         UploadEnding::Kind::stopped, LinkStopped::Reason::noAnswer},
        {"hang-up", [](ReceiverOptions& o) { o.hangUpAfter = 7; }, waiting,
         UploadEnding::Kind::stopped, LinkStopped::Reason::hungUp},
        {"SIGTERM",
         answering,
         [](sim::SimConsole& c) { c.signalAfter(7, SIGTERM); },
         UploadEnding::Kind::terminated,
         {}},
        {"Ctrl-C",
         answering,
         [](sim::SimConsole& c) { c.signalAfter(7, SIGINT); },
         UploadEnding::Kind::terminated,
         {}},
        {"Escape", answering, [](sim::SimConsole& c) { c.pressEscapeAfter(7); },
         UploadEnding::Kind::stopped, LinkStopped::Reason::aborted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiverOptions options;
        c.receiver(options);
        startReceiver(options);
        c.host(*console);
        UploadData data;
        data.waypoints = stuffedWaypoints(30);
        auto start = clock.now();
        UploadEnding ending = upload(UploadKind::waypoints, data);
        EXPECT_EQ(ending.kind, c.kind);
        if (c.kind == UploadEnding::Kind::stopped) {
            EXPECT_EQ(ending.reason, c.reason);
        }
        EXPECT_LE(ending.taken, 7u);
        EXPECT_GE(ending.taken, 6u);
        EXPECT_LE(clock.now() - start, kSilenceLimit);
        EXPECT_EQ(uploadFailureText(UploadKind::waypoints, ending),
                  "the GPS took " + std::to_string(ending.taken) + " of 30 waypoints");
        // Nothing is kept of an upload that did not close.
        EXPECT_TRUE(receiver->waypoints().empty());
    }
}

// A receiver without a protocol array is sent the types of its row in the
// table: the GPS 12 (product 77) takes D201 headers and D100 points.
TEST_F(UploadOverPty, AProductOfTheTableIsSentItsTypes) {
    ReceiverOptions options;
    options.productId = 77;
    startReceiver(options);
    UploadData data;
    data.routes = someRoutes();
    UploadEnding ending = upload(UploadKind::routes, data);
    EXPECT_EQ(ending.kind, UploadEnding::Kind::whole);
    EXPECT_EQ(ending.productId, 77u);
    EXPECT_EQ(receiver->routes().size(), 2u);
    EXPECT_TRUE(receiver->problems().empty()) << receiver->problems().front();
}

// A unit of realtime positions only has no protocol for any kind: each
// upload ends at once, decided from its array, before any data.
TEST_F(UploadOverPty, AReceiverWithoutTheProtocolEndsAtOnce) {
    const std::pair<UploadKind, const char*> kinds[] = {
        {UploadKind::waypoints, "GPS offers no waypoint protocol (A800 realtime position only)"},
        {UploadKind::routes, "GPS offers no route protocol (A800 realtime position only)"},
        {UploadKind::track, "GPS offers no track log protocol (A800 realtime position only)"},
    };
    for (const auto& [kind, text] : kinds) {
        SCOPED_TRACE(text);
        ReceiverOptions options;
        options.model = sim::findModel("realtime");
        startReceiver(options);
        UploadData data;
        data.waypoints = stuffedWaypoints(3);
        data.routes = someRoutes();
        data.track = uploadTrackOf(sim::stuffedTrack(5, 1));
        auto start = clock.now();
        UploadEnding ending = upload(kind, data);
        EXPECT_EQ(ending.kind, UploadEnding::Kind::notOffered);
        EXPECT_EQ(uploadFailureText(kind, ending), text);
        EXPECT_LT(clock.now() - start, std::chrono::seconds(1));
        EXPECT_EQ(receiver->dataPacketsTaken(), 0u);
    }
}

// Waypoints as the source names them, sent to each model in its own type:
// names fitted to its identifier length and characters (Windows-1252 bytes
// for the eTrex Venture HC), altitudes where the type has them, the type's
// default symbol; the receiver finds nothing wrong.
TEST_F(UploadOverPty, WaypointsGoInEachModelsType) {
    struct Case {
        const char* model;
        std::vector<std::string> identifiers;
        std::uint16_t symbol;  // as the receiver keeps it (18: not in the type)
    };
    const Case cases[] = {
        {"gps12-old", {"GROSSE", "LAKESH", "PLAIN "}, 18},
        {"gps12", {"GROSSE", "LAKESH", "PLAIN "}, 0},
        {"gps2plus", {"GROSSE", "LAKESH", "PLAIN "}, 0},
        {"gps3", {"GROSSE", "LAKESH", "PLAIN "}, 18},
        {"etrex", {"GROSSE", "LAKESH", "PLAIN"}, 18},
        {"gpsmap76", {"GROSSEHAUS", "LAKESHOREN", "PLAIN"}, 18},
        {"gpsv", {"GROSSEHAUS", "LAKESHORENORTHSIDE2", "PLAIN"}, 18},
        {"etrex-venture-hc",
         {"Gr\xF6\xDF"
          "e Haus",
          "LAKE SHORE NOR", "PLAIN"},
         18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        ReceiverOptions options;
        options.model = sim::findModel(c.model);
        ASSERT_NE(options.model, nullptr);
        startReceiver(options);
        UploadData data;
        data.waypoints = {
            {"Gr\xC3\xB6\xC3\x9F"
             "e Haus",
             sim::semicirclesOf(48.2), sim::semicirclesOf(16.37), "My house", 171.5f},
            {"LAKE SHORE NORTH SIDE 2", sim::semicirclesOf(-33.5), sim::semicirclesOf(-70.25), "",
             0.0f},
            {"PLAIN", sim::semicirclesOf(10.125), sim::semicirclesOf(-3.5), ""},
        };
        struct Told : CountingReport {
            void notice(const std::string& text) override { told.push_back(text); }
            std::vector<std::string> told;
        } told;
        std::unique_ptr<platform::SerialPort> port =
            ports.open(platform::PortChoice::com1, platform::LinkConfig::binaryLink);
        UploadEnding ending =
            uploadToGps(*console, clock, *port, UploadKind::waypoints, data, told);
        port.reset();
        receiver->serviceUntilQuiet();
        EXPECT_EQ(ending.kind, UploadEnding::Kind::whole);
        EXPECT_EQ(ending.taken, 3u);
        EXPECT_TRUE(receiver->problems().empty()) << receiver->problems().front();
        const std::vector<sim::Waypoint>& held = receiver->waypoints();
        ASSERT_EQ(held.size(), 3u);
        const bool altitudes =
            sim::typesOf(*options.model, options.model->software).waypoint >= 108;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(held[i].identifier, c.identifiers[i]) << i;
            EXPECT_EQ(held[i].latitude, data.waypoints[i].latitude);
            EXPECT_EQ(held[i].symbol, c.symbol);
            if (altitudes) {
                EXPECT_EQ(held[i].altitude, data.waypoints[i].altitude);
            }
        }
        // Every change told; a name the model takes whole is not changed.
        auto toldOf = [&](const std::string& start) {
            return std::any_of(told.told.begin(), told.told.end(),
                               [&](const std::string& t) { return t.starts_with(start); });
        };
        EXPECT_EQ(toldOf("name \"Gr\xC3\xB6\xC3\x9F"
                         "e Haus\" -> "),
                  !options.model->mixedCase);
        EXPECT_TRUE(toldOf("name \"LAKE SHORE NORTH SIDE 2\" -> "));
    }
}

// Routes to each model: a header in its type, the points in its waypoint
// type, for A201 a link between every two points and none after the last;
// the records packet counts headers and links, the transfer closes with
// the routes' command (the receiver checks both).
TEST_F(UploadOverPty, RoutesGoInEachModelsType) {
    for (const char* model : {"gps12", "gps3", "etrex", "gpsmap76", "gpsv", "etrex-venture-hc"}) {
        SCOPED_TRACE(model);
        ReceiverOptions options;
        options.model = sim::findModel(model);
        startReceiver(options);
        const sim::DataTypes types = sim::typesOf(*options.model, options.model->software);
        UploadData data;
        data.routes = {{0, "Trip north", {}}, {0, "", {}}};
        const char* names[] = {"A1", "B2", "C3", "D4", "E5"};
        for (int i = 0; i < 5; ++i)
            data.routes[i < 3 ? 0 : 1].points.push_back(
                {names[i], sim::semicirclesOf(48.1 + i / 10.0), sim::semicirclesOf(16.1), ""});
        data.routes[0].number = 1;
        data.routes[1].number = 2;
        UploadEnding ending = upload(UploadKind::routes, data);
        EXPECT_EQ(ending.kind, UploadEnding::Kind::whole);
        EXPECT_EQ(ending.taken, 2u);
        const unsigned links = types.routeLink != 0 ? 3 : 0;
        EXPECT_EQ(report.total, 2u + 5u + links);
        EXPECT_TRUE(receiver->problems().empty()) << receiver->problems().front();
        const std::vector<sim::Route>& held = receiver->routes();
        ASSERT_EQ(held.size(), 2u);
        ASSERT_EQ(held[0].points.size(), 3u);
        ASSERT_EQ(held[1].points.size(), 2u);
        EXPECT_EQ(held[0].links.size(), types.routeLink != 0 ? 2u : 0u);
        EXPECT_EQ(held[1].points[1].latitude, data.routes[1].points[1].latitude);
        if (types.routeHeader == 202) {
            EXPECT_EQ(held[0].comment, options.model->mixedCase ? "Trip north" : "TRIP NORTH");
        } else {
            EXPECT_EQ(held[0].number, 1u);
        }
    }
}

// A track per <trk> to the models with track headers, each after its
// header (named as the source names it, else TRACK1, TRACK2, ...), the
// points in D301/D302 with their altitude or the unknown value; the
// segments of a track by the new-track flag.
TEST_F(UploadOverPty, TracksGoInEachModelsType) {
    for (const char* model : {"gps12", "etrex", "gpsmap76", "etrex-venture-hc"}) {
        SCOPED_TRACE(model);
        ReceiverOptions options;
        options.model = sim::findModel(model);
        startReceiver(options);
        const sim::DataTypes types = sim::typesOf(*options.model, options.model->software);
        UploadData data;
        for (int i = 0; i < 5; ++i) {
            UploadTrackPoint p{sim::semicirclesOf(48.0 + i / 1000.0), sim::semicirclesOf(16.0),
                               0x30000000u + static_cast<std::uint32_t>(i) * 60,
                               static_cast<std::uint8_t>(i == 0 || i == 2 || i == 3)};
            if (i != 2) p.altitude = 200.0f + static_cast<float>(i);
            data.track.push_back(p);
        }
        data.trackStarts = {{0, "Morning"}, {2, ""}, {4, "Late"}};
        UploadEnding ending = upload(UploadKind::track, data);
        EXPECT_EQ(ending.kind, UploadEnding::Kind::whole);
        EXPECT_EQ(ending.taken, 5u);
        EXPECT_TRUE(receiver->problems().empty()) << receiver->problems().front();
        const std::vector<sim::TrackPoint>& held = receiver->track();
        ASSERT_EQ(held.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(held[i].latitude, data.track[i].latitude) << i;
            EXPECT_EQ(held[i].time, data.track[i].time) << i;
            EXPECT_EQ(held[i].newTrack, data.track[i].newTrack) << i;
        }
        if (types.trackHeader == 0) {
            EXPECT_TRUE(receiver->trackHeaders().empty());
            continue;
        }
        EXPECT_EQ(held[1].altitude, 201.0f);
        EXPECT_GE(held[2].altitude, 1e24f);
        const std::vector<sim::TrackHeader>& headers = receiver->trackHeaders();
        ASSERT_EQ(headers.size(), 3u);
        EXPECT_EQ(headers[0].name, options.model->mixedCase ? "Morning" : "MORNING");
        EXPECT_EQ(headers[1].name, "TRACK2");
        EXPECT_EQ(headers[2].name, options.model->mixedCase ? "Late" : "LATE");
        EXPECT_EQ(headers[1].first, 2u);
        EXPECT_EQ(headers[2].first, 4u);
    }
}

// A source of 10,000 waypoints to a receiver that holds 500: it refuses the
// 501st (a NAK each time it comes again); the upload ends with what it
// took, and the source is not touched.
TEST_F(UploadOverPty, AFullReceiverEndsTheUploadWithWhatItTook) {
    ReceiverOptions options;
    options.model = sim::findModel("gps12");
    ASSERT_EQ(options.model->waypointCapacity, 500u);
    startReceiver(options);
    UploadData data;
    data.waypoints = stuffedWaypoints(10000);
    const UploadData before = data;
    UploadEnding ending = upload(UploadKind::waypoints, data);
    EXPECT_EQ(ending.kind, UploadEnding::Kind::stopped);
    EXPECT_EQ(ending.reason, LinkStopped::Reason::transmissionError);
    EXPECT_EQ(ending.taken, 500u);
    EXPECT_EQ(uploadFailureText(UploadKind::waypoints, ending),
              "the GPS took 500 of 10000 waypoints");
    ASSERT_FALSE(receiver->problems().empty());
    EXPECT_NE(receiver->problems().front().find("memory full at 500"), std::string::npos);
    EXPECT_EQ(data.waypoints, before.waypoints);
}

}  // namespace
}  // namespace plotkeep::gps
