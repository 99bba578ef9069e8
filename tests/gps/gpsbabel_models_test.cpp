// gpsbabel as the independent host of every model the simulated receiver
// can be, before any test of the program trusts it: gpsbabel's download
// gives back what the receiver holds (names, positions to 1e-7 degree,
// altitudes to 0.1 m, times, tracks, segments, route order), its upload of
// a GPX leaves in the receiver what the file holds, checked packet by
// packet in the model's types, and its rate change to 115200 works.
//
// Where gpsbabel 1.8.0 differs from the layouts it is said at the case.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "gpsbabel_host.h"
#include "sim/data_models.h"
#include "sim/models.h"
#include "sim/receiver.h"
#include "support/temp_dir.h"

namespace plotkeep::gps {
namespace {

using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;
using sim::ReceiverOptions;
using sim::SimulatedReceiver;

// The little of GPX these comparisons need, read from either side.
struct Point {
    double lat = 0;
    double lon = 0;
    std::optional<double> ele;
    std::string time;
    std::string name;
};
struct Track {
    std::string name;
    std::vector<std::vector<Point>> segments;
};
struct Route {
    std::string name;
    std::vector<Point> points;
};
struct Gpx {
    std::vector<Point> waypoints;
    std::vector<Route> routes;
    std::vector<Track> tracks;
};

std::string unescaped(std::string text) {
    for (auto [from, to] :
         {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
        for (std::size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, std::string(from).size(), to);
    return text;
}

// The text of the first <tag> in text, if any.
std::optional<std::string> element(const std::string& text, const std::string& tag) {
    std::size_t open = text.find("<" + tag + ">");
    if (open == std::string::npos) return std::nullopt;
    open += tag.size() + 2;
    return unescaped(text.substr(open, text.find("</" + tag + ">", open) - open));
}

double attribute(const std::string& tag, const char* name) {
    std::size_t at = tag.find(std::string(name) + "=\"");
    return std::stod(tag.substr(at + std::string(name).size() + 2));
}

Gpx parseGpx(const std::string& text) {
    Gpx gpx;
    enum { top, route, track } where = top;
    for (std::size_t at = 0; (at = text.find('<', at)) != std::string::npos;) {
        std::size_t end = text.find('>', at);
        std::string tag = text.substr(at + 1, end - at - 1);
        std::string word = tag.substr(0, tag.find_first_of(" /"));
        if (word == "wpt" || word == "rtept" || word == "trkpt") {
            std::size_t close = text.find("</" + word + ">", end);
            std::string inner = text.substr(end + 1, close - end - 1);
            Point p;
            p.lat = attribute(tag, "lat");
            p.lon = attribute(tag, "lon");
            if (auto ele = element(inner, "ele")) p.ele = std::stod(*ele);
            p.time = element(inner, "time").value_or("");
            p.name = element(inner, "name").value_or("");
            if (word == "wpt") gpx.waypoints.push_back(p);
            if (word == "rtept") gpx.routes.back().points.push_back(p);
            if (word == "trkpt") gpx.tracks.back().segments.back().push_back(p);
            at = close;
            continue;
        }
        if (word == "rte") {
            gpx.routes.emplace_back();
            where = route;
        } else if (word == "trk") {
            gpx.tracks.emplace_back();
            where = track;
        } else if (word == "trkseg") {
            gpx.tracks.back().segments.emplace_back();
        } else if (word == "name" && where != top) {
            std::string name = unescaped(text.substr(end + 1, text.find('<', end) - end - 1));
            if (where == route && gpx.routes.back().points.empty()) gpx.routes.back().name = name;
            if (where == track && gpx.tracks.back().segments.empty()) gpx.tracks.back().name = name;
        }
        at = end;
    }
    return gpx;
}

// gpsbabel 1.8.0 gives every point of a type without altitude (D100-D104,
// D300) an altitude of 0.
void withoutAltitude(std::vector<Point>& points) {
    for (Point& p : points)
        if (p.ele == 0.0) p.ele.reset();
}

// gpsbabel 1.8.0 writes the unknown altitude of a track point (1.0e25) as
// a number, and no altitude or time of route points at all.
void withoutUnknownAltitude(std::vector<Point>& points) {
    for (Point& p : points)
        if (p.ele >= 1e24) p.ele.reset();
}

void asRoutePoints(std::vector<Point>& points) {
    for (Point& p : points) {
        p.ele.reset();
        p.time.clear();
    }
}

// gpsbabel 1.8.0 takes the Windows-1252 names of route points for UTF-8
// (those of waypoints, routes and tracks it converts): each letter beyond
// ASCII comes out as U+FFFD.
std::string asMisread(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xE0) == 0xC0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

void expectSamePoint(const Point& ours, const Point& theirs, bool named = true) {
    if (named) {
        EXPECT_EQ(ours.name, theirs.name);
    }
    EXPECT_NEAR(ours.lat, theirs.lat, 1e-7) << ours.name;
    EXPECT_NEAR(ours.lon, theirs.lon, 1e-7) << ours.name;
    EXPECT_EQ(ours.ele.has_value(), theirs.ele.has_value()) << ours.name;
    if (ours.ele && theirs.ele) {
        EXPECT_NEAR(*ours.ele, *theirs.ele, 0.1) << ours.name;
    }
    EXPECT_EQ(ours.time, theirs.time) << ours.name;
}

class GpsbabelModels : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (std::system("command -v gpsbabel >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "gpsbabel is not on PATH";
        model = sim::findModel(GetParam());
        ASSERT_NE(model, nullptr);
        types = sim::typesOf(*model, model->software);
        options.model = model;
    }

    const sim::Model* model = nullptr;
    sim::DataTypes types;
    ReceiverOptions options;
    TempDir dir;
};

TEST_P(GpsbabelModels, ItsDownloadIsWhatTheReceiverHolds) {
    sim::fillWithModelData(options, *model, 120, 12, 7);
    SimulatedReceiver receiver(options);
    runGpsbabel(receiver, {"-w", "-r", "-t", "-i", "garmin", "-f", receiver.path(), "-o", "gpx",
                           "-F", "out.gpx"});
    Gpx ours = parseGpx(sim::gpxOf(receiver));
    Gpx theirs = parseGpx(readFile("out.gpx"));
    if (types.waypoint <= 104) {
        withoutAltitude(theirs.waypoints);
        for (Route& r : theirs.routes) withoutAltitude(r.points);
    }
    for (Track& t : theirs.tracks)
        for (auto& segment : t.segments) {
            if (types.trackPoint == 300) withoutAltitude(segment);
            withoutUnknownAltitude(segment);
        }
    for (Route& r : ours.routes) {
        asRoutePoints(r.points);
        for (Point& p : r.points) p.name = asMisread(p.name);
    }

    ASSERT_EQ(theirs.waypoints.size(), ours.waypoints.size());
    for (std::size_t i = 0; i < ours.waypoints.size(); ++i)
        expectSamePoint(ours.waypoints[i], theirs.waypoints[i]);

    // gpsbabel names a D201 route by its comment, a D202 one by its name;
    // the points come in order, the links between them left out.
    ASSERT_EQ(theirs.routes.size(), ours.routes.size());
    for (std::size_t r = 0; r < ours.routes.size(); ++r) {
        EXPECT_EQ(theirs.routes[r].name, ours.routes[r].name);
        ASSERT_EQ(theirs.routes[r].points.size(), ours.routes[r].points.size());
        for (std::size_t i = 0; i < ours.routes[r].points.size(); ++i)
            expectSamePoint(ours.routes[r].points[i], theirs.routes[r].points[i]);
    }

    // One track per header (A301, A302), one for a log without (A300);
    // a segment at each new-track flag inside.
    ASSERT_EQ(theirs.tracks.size(), ours.tracks.size());
    for (std::size_t t = 0; t < ours.tracks.size(); ++t) {
        if (types.trackHeader != 0) {
            EXPECT_EQ(theirs.tracks[t].name, ours.tracks[t].name);
        }
        ASSERT_EQ(theirs.tracks[t].segments.size(), ours.tracks[t].segments.size()) << t;
        for (std::size_t s = 0; s < ours.tracks[t].segments.size(); ++s) {
            ASSERT_EQ(theirs.tracks[t].segments[s].size(), ours.tracks[t].segments[s].size());
            for (std::size_t i = 0; i < ours.tracks[t].segments[s].size(); ++i)
                expectSamePoint(ours.tracks[t].segments[s][i], theirs.tracks[t].segments[s][i],
                                false);
        }
    }
    EXPECT_EQ(receiver.transfersCompleted(), 3);
    EXPECT_TRUE(receiver.problems().empty()) << receiver.problems().front();
}

constexpr const char* kUpload = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
<wpt lat="48.2" lon="16.37"><ele>171.5</ele><name>Größe Haus</name><cmt>MY HOUSE</cmt></wpt>
<wpt lat="-33.5" lon="-70.25"><ele>0</ele><name>LAKE SHORE NORTH SIDE 2</name></wpt>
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
<trk><name>Nachmittag</name><trkseg>
<trkpt lat="48.002" lon="16.002"><time>2020-05-01T14:02:00Z</time></trkpt>
</trkseg><trkseg>
<trkpt lat="48.003" lon="16.003"><ele>180</ele><time>2020-05-01T14:03:00Z</time></trkpt>
</trkseg></trk>
</gpx>
)";

void expectAt(std::int32_t lat, std::int32_t lon, double degreesLat, double degreesLon) {
    EXPECT_LE(std::abs(lat - sim::semicirclesOf(degreesLat)), 1) << degreesLat;
    EXPECT_LE(std::abs(lon - sim::semicirclesOf(degreesLon)), 1) << degreesLon;
}

// gpsbabel's upload of a GPX in the model's own types, taken and checked by
// the receiver packet by packet (sizes, string ends, identifiers, links,
// track headers): what it keeps is the file's data, names as gpsbabel fits
// them to the model.
TEST_P(GpsbabelModels, ItsUploadIsTakenInTheModelsTypes) {
    writeFile("in.gpx", kUpload);
    SimulatedReceiver receiver(options);
    for (const char* what : {"-w", "-r", "-t"}) {
        // gpsbabel 1.8.0 uploads no track to a receiver with A302: it takes
        // A302 for a fitness unit's course and stops without a word.
        if (std::string(what) == "-t" && types.track == 302) continue;
        runGpsbabel(receiver,
                    {what, "-i", "gpx", "-f", "in.gpx", "-o", "garmin", "-F", receiver.path()});
    }
    EXPECT_EQ(receiver.uploadsTaken(), types.track == 302 ? 2 : 3);

    // Names as long as the model takes, in its characters: Windows-1252
    // for the eTrex Venture HC, whose name is kept whole.
    const auto& w = receiver.waypoints();
    ASSERT_EQ(w.size(), 3u);
    expectAt(w[0].latitude, w[0].longitude, 48.2, 16.37);
    expectAt(w[1].latitude, w[1].longitude, -33.5, -70.25);
    expectAt(w[2].latitude, w[2].longitude, 10.125, -3.5);
    if (model->mixedCase) {
        EXPECT_EQ(w[0].identifier,
                  "Gr\xF6\xDF"
                  "e Haus");
    }
    for (const sim::Waypoint& p : w) {
        std::string name = p.identifier.substr(0, p.identifier.find('\0'));
        EXPECT_LE(name.size(), types.waypoint <= 104 ? 6u : model->identifierLength) << name;
    }
    if (types.waypoint >= 108) {
        EXPECT_NEAR(w[0].altitude, 171.5, 0.1);
        EXPECT_NEAR(w[1].altitude, 0.0, 0.1);
        EXPECT_GE(w[2].altitude, 1e24f);
    }

    // The route in order; for A201 a link between every two points.
    ASSERT_EQ(receiver.routes().size(), 1u);
    const sim::Route& route = receiver.routes()[0];
    ASSERT_EQ(route.points.size(), 3u);
    expectAt(route.points[0].latitude, route.points[0].longitude, 48.1, 16.1);
    expectAt(route.points[2].latitude, route.points[2].longitude, 48.3, 16.3);
    if (types.routeHeader == 202) {
        EXPECT_EQ(route.comment, "TRIP");
    }
    EXPECT_EQ(route.links.size(), types.route == 201 ? 2u : 0u);

    // A track per <trk> after its header; for A300 gpsbabel 1.8.0 puts a
    // point of its own at 0/0 before each track instead.
    if (types.trackHeader != 0 && types.track != 302) {
        ASSERT_EQ(receiver.trackHeaders().size(), 2u);
        EXPECT_EQ(receiver.trackHeaders()[0].name, "MORNING");
        EXPECT_EQ(receiver.trackHeaders()[1].name, "Nachmittag");
        EXPECT_EQ(receiver.trackHeaders()[1].first, 2u);
        const auto& t = receiver.track();
        ASSERT_EQ(t.size(), 4u);
        expectAt(t[3].latitude, t[3].longitude, 48.003, 16.003);
        EXPECT_NEAR(t[1].altitude, 201.5, 0.1);
        EXPECT_GE(t[2].altitude, 1e24f);
        EXPECT_EQ(t[3].newTrack, 1);
    } else if (types.track == 300) {
        EXPECT_EQ(receiver.track().size(), 6u);
    }

    // gpsbabel 1.8.0 sends a blank point for each link of an A200 route,
    // which the receiver leaves out, and closes a route upload with the
    // waypoints' command (7), not the routes' (4); nothing else is wrong.
    std::size_t linkPoints = (types.route == 200 ? 2 : 0) + 1;
    std::string told;
    for (const std::string& p : receiver.problems()) told += p + "\n";
    EXPECT_EQ(receiver.problems().size(), linkPoints) << told;
}

// A receiver whose memory is full refuses the waypoints beyond it with a
// NAK each, and keeps what fitted. gpsbabel 1.8.0 goes on past the NAK and
// ends as if all had gone: the refusal shows only at the receiver.
TEST_P(GpsbabelModels, AFullReceiverRefusesTheRest) {
    writeFile("in.gpx", kUpload);
    options.waypointCapacity = 2;
    SimulatedReceiver receiver(options);
    int status = -1;
    runGpsbabel(receiver,
                {"-w", "-i", "gpx", "-f", "in.gpx", "-o", "garmin", "-F", receiver.path()},
                &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(receiver.uploadsTaken(), 1);
    ASSERT_EQ(receiver.waypoints().size(), 2u);
    expectAt(receiver.waypoints()[1].latitude, receiver.waypoints()[1].longitude, -33.5, -70.25);
    ASSERT_FALSE(receiver.problems().empty());
    EXPECT_NE(receiver.problems().front().find("memory full at 2"), std::string::npos)
        << receiver.problems().front();
}

INSTANTIATE_TEST_SUITE_P(EveryModel, GpsbabelModels, ::testing::ValuesIn(sim::dataModels()),
                         sim::modelTestName);

class GpsbabelRate : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v gpsbabel >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "gpsbabel is not on PATH";
    }
    TempDir dir;
};

// gpsbabel asks for 115200 after the product data and for 9600 again at
// the end; the receiver takes both, and the track comes whole between.
TEST_F(GpsbabelRate, DownloadsATrackAt115200) {
    ReceiverOptions options;
    options.model = sim::findModel("etrex");
    options.baudRequest = true;
    sim::fillWithModelData(options, *options.model, 400, 0, 3);
    SimulatedReceiver receiver(options);
    runGpsbabel(receiver, {"-t", "-i", "garmin,baud=115200", "-f", receiver.path(), "-o", "gpx",
                           "-F", "out.gpx"});
    Gpx theirs = parseGpx(readFile("out.gpx"));
    std::size_t points = 0;
    for (const Track& t : theirs.tracks)
        for (const auto& segment : t.segments) points += segment.size();
    EXPECT_EQ(points, options.track.size());
    EXPECT_EQ(receiver.rateChanges(), 2);
    EXPECT_EQ(receiver.rateFallbacks(), 0);
    EXPECT_EQ(receiver.lineRate(), 9600u);
    EXPECT_EQ(receiver.transfersCompleted(), 1);
}

// Extended product data before the product data is passed over by gpsbabel
// too.
TEST_F(GpsbabelRate, TakesExtendedProductDataFirst) {
    ReceiverOptions options;
    options.model = sim::findModel("gpsmap76");
    options.extendedProductData = 2;
    sim::fillWithModelData(options, *options.model, 50, 0, 3);
    SimulatedReceiver receiver(options);
    runGpsbabel(receiver,
                {"-t", "-i", "garmin", "-f", receiver.path(), "-o", "gpx", "-F", "out.gpx"});
    Gpx theirs = parseGpx(readFile("out.gpx"));
    EXPECT_EQ(theirs.tracks.size(), options.trackHeaders.size());
    EXPECT_EQ(receiver.transfersCompleted(), 1);
}

}  // namespace
}  // namespace plotkeep::gps
