// The program's upload to every model of the simulated receiver held
// against gpsbabel's upload of the same GPX (`gpsbabel -i gpx -f FILE -o
// garmin -F PORT`): both leave the same data in the receiver, names,
// positions to one semicircle, altitudes to 0.1 m, routes in order, tracks
// with their names and segments; the receiver, which checks every packet
// in its model's types, finds nothing wrong with the program's. gpsbabel
// then downloads back what the program uploaded, and so does the program.
//
// Where gpsbabel 1.8.0 differs, the program follows the layouts and the
// comparison says so:
// - it closes a route upload with the waypoints' command (7), not the
//   routes' (4): a problem the receiver tells;
// - to an A200 receiver it sends a blank route point in place of each link
//   (the receiver leaves them out, telling each);
// - before each track to an A300 receiver it sends a point of its own at
//   0/0, which the comparison passes over;
// - it leaves a D201 route header's comment (the route's name) blank;
// - downloading, it keeps the blanks that pad a D100-D104 route point's
//   identifier;
// - to an A302 receiver (the eTrex Venture HC) it sends no track at all:
//   the program's is held against the file instead.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/gpx_reader.h"
#include "gps/gpsbabel_host.h"
#include "platform/files.h"
#include "sim/data_models.h"
#include "sim/models.h"
#include "sim/receiver.h"
#include "support/temp_dir.h"

namespace plotkeep::cli {
namespace {

namespace fs = std::filesystem;
using gps::runGpsbabel;
using gps::runHost;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

// Names every model takes as they are, so that both hosts send them
// unchanged.
constexpr const char* kUpload = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
<wpt lat="48.2" lon="16.37"><ele>171.5</ele><name>HOME</name><cmt>MY HOUSE</cmt></wpt>
<wpt lat="-33.5" lon="-70.25"><ele>0</ele><name>LAKE2</name></wpt>
<wpt lat="10.125" lon="-3.5"><name>PLAIN</name></wpt>
<rte><name>TRIP</name>
<rtept lat="48.1" lon="16.1"><name>A1</name></rtept>
<rtept lat="48.2" lon="16.2"><name>B2</name></rtept>
<rtept lat="48.3" lon="16.3"><name>C3</name></rtept>
</rte>
<trk><name>MORNING</name><trkseg>
<trkpt lat="48.0" lon="16.0"><ele>200</ele><time>2020-05-01T10:00:00Z</time></trkpt>
<trkpt lat="48.001" lon="16.001"><ele>201.5</ele><time>2020-05-01T10:01:00Z</time></trkpt>
</trkseg></trk>
<trk><name>AFTERNOON</name><trkseg>
<trkpt lat="48.002" lon="16.002"><time>2020-05-01T14:02:00Z</time></trkpt>
</trkseg><trkseg>
<trkpt lat="48.003" lon="16.003"><ele>180</ele><time>2020-05-01T14:03:00Z</time></trkpt>
</trkseg></trk>
</gpx>
)";

std::string withoutPadding(std::string text) {
    text.erase(text.find_last_not_of(std::string(" \0", 2)) + 1);
    return text;
}

void expectSameWaypoint(const sim::Waypoint& ours, const sim::Waypoint& theirs, bool altitude) {
    EXPECT_EQ(withoutPadding(ours.identifier), withoutPadding(theirs.identifier));
    EXPECT_LE(std::abs(ours.latitude - theirs.latitude), 1) << ours.identifier;
    EXPECT_LE(std::abs(ours.longitude - theirs.longitude), 1) << ours.identifier;
    if (altitude) {
        if (ours.altitude >= 1e24f) {
            EXPECT_GE(theirs.altitude, 1e24f) << ours.identifier;
        } else {
            EXPECT_NEAR(ours.altitude, theirs.altitude, 0.1) << ours.identifier;
        }
    }
}

class EveryModelUpload : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (std::system("command -v gpsbabel >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "gpsbabel is not on PATH";
        fs::current_path(dir.path());
        options.model = sim::findModel(GetParam());
        ASSERT_NE(options.model, nullptr);
        types = sim::typesOf(*options.model, options.model->software);
        writeFile("in.gpx", kUpload);
    }
    TempDir dir;
    sim::ReceiverOptions options;
    sim::DataTypes types;
};

TEST_P(EveryModelUpload, LeavesWhatGpsbabelsUploadLeaves) {
    sim::SimulatedReceiver theirs(options);
    sim::SimulatedReceiver ours(options);
    for (const char* kind : {"waypoints", "routes", "track"}) {
        SCOPED_TRACE(kind);
        const std::string flag = std::string("-") + kind[0];
        if (!(kind[0] == 't' && types.track == 302))
            runGpsbabel(theirs,
                        {flag, "-i", "gpx", "-f", "in.gpx", "-o", "garmin", "-F", theirs.path()});
        runHost(ours, {PLOTKEEP_BINARY, "upload", kind, "in.gpx", "--port", ours.path(), "-q"});
    }
    EXPECT_EQ(ours.uploadsTaken(), 3);
    std::string told;
    for (const std::string& p : ours.problems()) told += p + "\n";
    EXPECT_TRUE(ours.problems().empty()) << told;

    const bool altitudes = types.waypoint >= 108;
    ASSERT_EQ(ours.waypoints().size(), 3u);
    ASSERT_EQ(theirs.waypoints().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        expectSameWaypoint(ours.waypoints()[i], theirs.waypoints()[i], altitudes);

    ASSERT_EQ(ours.routes().size(), 1u);
    ASSERT_EQ(theirs.routes().size(), 1u);
    const sim::Route& a = ours.routes()[0];
    const sim::Route& b = theirs.routes()[0];
    // gpsbabel 1.8.0 leaves a D201 header's comment blank; the program
    // sends the route's name there, where its download and gpsbabel's
    // read it back.
    if (types.routeHeader == 201) {
        EXPECT_EQ(withoutPadding(a.comment), "TRIP");
        EXPECT_EQ(withoutPadding(b.comment), "");
    } else {
        EXPECT_EQ(withoutPadding(a.comment), withoutPadding(b.comment));
    }
    ASSERT_EQ(a.points.size(), 3u);
    ASSERT_EQ(b.points.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) expectSameWaypoint(a.points[i], b.points[i], false);
    EXPECT_EQ(a.links.size(), b.links.size());

    // gpsbabel's own points at 0/0 before each A300 track left out.
    std::vector<sim::TrackPoint> theirTrack;
    for (const sim::TrackPoint& p : theirs.track())
        if (!(types.track == 300 && p.latitude == 0 && p.longitude == 0)) theirTrack.push_back(p);
    const std::vector<sim::TrackPoint>& ourTrack = ours.track();
    ASSERT_EQ(ourTrack.size(), 4u);
    if (types.track == 302) {
        const double lat[] = {48.0, 48.001, 48.002, 48.003};
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_LE(std::abs(ourTrack[i].latitude - sim::semicirclesOf(lat[i])), 1);
        EXPECT_NEAR(ourTrack[1].altitude, 201.5, 0.1);
        EXPECT_GE(ourTrack[2].altitude, 1e24f);
    } else {
        ASSERT_EQ(theirTrack.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_LE(std::abs(ourTrack[i].latitude - theirTrack[i].latitude), 1);
            EXPECT_LE(std::abs(ourTrack[i].longitude - theirTrack[i].longitude), 1);
            EXPECT_EQ(ourTrack[i].time, theirTrack[i].time);
            if (types.trackPoint != 300) {
                if (ourTrack[i].altitude >= 1e24f) {
                    EXPECT_GE(theirTrack[i].altitude, 1e24f);
                } else {
                    EXPECT_NEAR(ourTrack[i].altitude, theirTrack[i].altitude, 0.1);
                }
            }
        }
        EXPECT_EQ(ourTrack[3].newTrack, theirTrack[3].newTrack);
        ASSERT_EQ(ours.trackHeaders().size(), theirs.trackHeaders().size());
        for (std::size_t i = 0; i < ours.trackHeaders().size(); ++i) {
            EXPECT_EQ(ours.trackHeaders()[i].name, theirs.trackHeaders()[i].name);
            EXPECT_EQ(ours.trackHeaders()[i].first, theirs.trackHeaders()[i].first);
        }
    }
    if (types.trackHeader != 0) {
        ASSERT_EQ(ours.trackHeaders().size(), 2u);
        EXPECT_EQ(ours.trackHeaders()[0].name, "MORNING");
        EXPECT_EQ(ours.trackHeaders()[1].name, "AFTERNOON");
        EXPECT_EQ(ours.trackHeaders()[1].first, 2u);
    }

    // gpsbabel downloads back what the program uploaded.
    runGpsbabel(
        ours, {"-w", "-r", "-t", "-i", "garmin", "-f", ours.path(), "-o", "gpx", "-F", "back.gpx"});
    platform::InputFile back("back.gpx");
    formats::GpxReader reader(back, "back.gpx");
    std::vector<std::string> names;
    std::size_t trackPoints = 0;
    for (formats::GpxItem item; reader.next(item);) {
        if (item.kind == formats::GpxItem::Kind::TrackPoint) ++trackPoints;
        // gpsbabel 1.8.0 keeps the blanks that pad a D100-D104 route point.
        else
            names.push_back(withoutPadding(item.name));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"HOME", "LAKE2", "PLAIN", "A1", "B2", "C3"}));
    EXPECT_EQ(trackPoints, 4u);

    // And so does the program's own download, to the altitudes.
    std::vector<formats::GpxItem> items;
    for (const char* kind : {"waypoints", "routes", "track"}) {
        const std::string file = std::string("own-") + kind + ".gpx";
        runHost(ours, {PLOTKEEP_BINARY, "download", kind, "--port", ours.path(), "-o", file, "-q"});
        platform::InputFile in(file);
        formats::GpxReader own(in, file);
        for (formats::GpxItem item; own.next(item);) items.push_back(item);
    }
    platform::InputFile source("in.gpx");
    formats::GpxReader file(source, "in.gpx");
    std::size_t i = 0;
    for (formats::GpxItem item; file.next(item); ++i) {
        ASSERT_LT(i, items.size());
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].kind, item.kind);
        EXPECT_NEAR(items[i].latitude, item.latitude, 1e-7);
        EXPECT_NEAR(items[i].longitude, item.longitude, 1e-7);
        if (item.kind != formats::GpxItem::Kind::TrackPoint) {
            EXPECT_EQ(items[i].name, item.name);
        }
        const bool kept = item.kind == formats::GpxItem::Kind::TrackPoint ? types.trackPoint != 300
                                                                          : types.waypoint >= 108;
        if (kept && item.elevation) {
            ASSERT_TRUE(items[i].elevation);
            EXPECT_NEAR(*items[i].elevation, *item.elevation, 0.1);
        }
        if (item.kind == formats::GpxItem::Kind::TrackPoint) {
            EXPECT_EQ(items[i].time, item.time);
            EXPECT_EQ(items[i].startsSegment, item.startsSegment);
            if (types.trackHeader != 0) {
                EXPECT_EQ(items[i].trackName, item.trackName);
            }
        }
    }
    EXPECT_EQ(i, items.size());
}

INSTANTIATE_TEST_SUITE_P(Models, EveryModelUpload, ::testing::ValuesIn(sim::dataModels()),
                         sim::modelTestName);

class LaterReceiverUpload : public ::testing::Test {
protected:
    void SetUp() override { fs::current_path(dir.path()); }
    // The program's upload; its standard error into err, its exit status.
    int upload(sim::SimulatedReceiver& receiver, const std::string& kind, const std::string& file,
               std::string& err) {
        int status = -1;
        runHost(receiver, {PLOTKEEP_BINARY, "upload", kind, file, "--port", receiver.path()},
                &status);
        err = readFile("babel.err");
        return status;
    }
    TempDir dir;
};

// A unit of realtime positions only: one line, at once, nothing sent.
TEST_F(LaterReceiverUpload, WithoutTheProtocolEndsWithOneLine) {
    writeFile("in.gpx", kUpload);
    sim::ReceiverOptions options;
    options.model = sim::findModel("realtime");
    sim::SimulatedReceiver receiver(options);
    const std::pair<const char*, const char*> kinds[] = {
        {"waypoints", "waypoint"}, {"routes", "route"}, {"track", "track log"}};
    for (const auto& [kind, what] : kinds) {
        std::string err;
        EXPECT_EQ(upload(receiver, kind, "in.gpx", err), 1);
        EXPECT_EQ(err, "plotkeep: upload: " + receiver.path() + ": GPS offers no " + what +
                           " protocol (A800 realtime position only)\n");
    }
    EXPECT_EQ(receiver.dataPacketsTaken(), 0u);
}

// Names fitted to the GPSMAP 76's ten characters, each change told.
TEST_F(LaterReceiverUpload, TellsTheNamesFittedToTheModel) {
    writeFile("in.gpx",
              "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
              "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
              "<wpt lat=\"1\" lon=\"2\"><name>Lake shore north</name></wpt>"
              "<wpt lat=\"1\" lon=\"3\"><name>CAMP</name></wpt></gpx>\n");
    sim::ReceiverOptions options;
    options.model = sim::findModel("gpsmap76");
    sim::SimulatedReceiver receiver(options);
    std::string err;
    EXPECT_EQ(upload(receiver, "waypoints", "in.gpx", err), 0) << err;
    EXPECT_EQ(err, "plotkeep: upload: name \"Lake shore north\" -> LAKESHOREN\n");
    ASSERT_EQ(receiver.waypoints().size(), 2u);
    EXPECT_EQ(receiver.waypoints()[0].identifier, "LAKESHOREN");
}

// The PCX5 track of a receiver's named tracks, downloaded and sent back:
// a track after each name line, the same points.
TEST_F(LaterReceiverUpload, APcx5TrackKeepsItsTracks) {
    sim::ReceiverOptions options;
    options.model = sim::findModel("gpsmap76");
    sim::fillWithModelData(options, *options.model, 60, 0, 5);
    sim::SimulatedReceiver held(options);
    runHost(held, {PLOTKEEP_BINARY, "download", "track", "--port", held.path(), "-o", "t.trk"});
    sim::ReceiverOptions empty;
    empty.model = options.model;
    sim::SimulatedReceiver receiver(empty);
    std::string err;
    EXPECT_EQ(upload(receiver, "track", "t.trk", err), 0) << err;
    EXPECT_TRUE(receiver.problems().empty()) << receiver.problems().front();
    ASSERT_EQ(receiver.track().size(), held.track().size());
    for (std::size_t i = 0; i < held.track().size(); ++i) {
        EXPECT_LE(std::abs(receiver.track()[i].latitude - held.track()[i].latitude), 1 << 8) << i;
        // A time that is none (FFFFFFFFh) is none in the file, sent as 0.
        const std::uint32_t time = held.track()[i].time;
        EXPECT_EQ(receiver.track()[i].time, time == 0xFFFFFFFF ? 0 : time) << i;
    }
    ASSERT_EQ(receiver.trackHeaders().size(), held.trackHeaders().size());
    for (std::size_t i = 0; i < held.trackHeaders().size(); ++i)
        EXPECT_EQ(receiver.trackHeaders()[i].first, held.trackHeaders()[i].first) << i;
}

// 10,000 waypoints to a GPS 12, which holds 500: it refuses the 501st;
// the upload ends with what it took, and the source is as it was.
TEST_F(LaterReceiverUpload, AFullReceiverIsCountedAndTheSourceKept) {
    std::string gpx =
        "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    for (int i = 0; i < 10000; ++i)
        gpx += "<wpt lat=\"1\" lon=\"" + std::to_string(i / 10000.0) + "\"><name>P" +
               std::to_string(i) + "</name></wpt>\n";
    gpx += "</gpx>\n";
    writeFile("many.gpx", gpx);
    sim::ReceiverOptions options;
    options.model = sim::findModel("gps12");
    sim::SimulatedReceiver receiver(options);
    std::string err;
    EXPECT_EQ(upload(receiver, "waypoints", "many.gpx", err), 1);
    EXPECT_TRUE(err.ends_with("plotkeep: upload: the GPS took 500 of 10000 waypoints\n")) << err;
    EXPECT_EQ(readFile("many.gpx"), gpx);
    ASSERT_FALSE(receiver.problems().empty());
    EXPECT_NE(receiver.problems().front().find("memory full at 500"), std::string::npos);
}

}  // namespace
}  // namespace plotkeep::cli
