// The GPX files written here, checked by the tools of the field: the
// published GPX 1.1 schema through xmllint, gpsbabel reading the points,
// times and names back, and GDAL's ogrinfo counting layers and features;
// and gpsbabel's own GPX 1.0 read by us. Each check skips itself when its
// peer is missing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "convert/gpx.h"
#include "convert/recording_report.h"
#include "convert_test_support.h"
#include "formats/gpx_reader.h"
#include "formats/pcx5.h"
#include "platform/files.h"

namespace plotkeep::convert {
namespace {

using namespace testkit;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

// The shell's command -v ends with status 0 just when it finds the program.
bool have(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

int run(const std::string& command) {
    return std::system((command + " >out.txt 2>err.txt").c_str());
}

const std::string kSchema = std::string(PLOTKEEP_FIXTURES) + "/gpx/gpx.xsd";

// A track of four points in two segments, all quarters, one of them at
// 180 degrees east, with and without times; two waypoints in front, one
// with characters that XML escapes.
class GpxPeers : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile("in.plk", plkFile({{0x100000, 0x100000, k1995 + 45296, 1},
                                     {0xFFFFFF - 0x200000, 0x7FFFFF, k1995 + 45297, 0},
                                     {0x3FFFFF, 0xFFFFFF - 0x300000, 0, 1},
                                     {0xFFFFFF - 0x10, 0x800000, k1995 + 86399, 0}}));
        platform::OutputFile out("in.wpt");
        formats::writePcx5Header(out);
        formats::writeWaypointHeader(out);
        out.writeLine(
            "W  HOME   N4812.34567 E01622.12345 00-JAN-00 00:00:00 -9999 "
            "FRONT DOOR & <GATE>                      0.00000e+00     0");
        out.writeLine(
            "W  CAMP 2 S3352.00000 W07012.50000 05-JUN-98 12:34:56   171 "
            "                                         0.00000e+00     0");
        out.close();
        RecordingReport report;
        convertPlkToGpx({"in.plk", "t.gpx", "in.wpt"}, report);
    }

    TempDir dir;
};

TEST_F(GpxPeers, XmllintFindsTheFileValidAgainstTheSchema) {
    if (!have("xmllint")) GTEST_SKIP() << "xmllint is not on PATH (libxml2-utils)";
    // xmllint ends with a status other than 0 when the file breaks the schema, and its reasons go
    // to err.txt.
    EXPECT_EQ(run("xmllint --noout --schema " + kSchema + " t.gpx"), 0) << readFile("err.txt");
}

TEST_F(GpxPeers, GpsbabelReadsThePointsTimesAndNamesBack) {
    if (!have("gpsbabel")) GTEST_SKIP() << "gpsbabel is not on PATH";
    // The target "-" sends the table to standard output, which run puts in out.txt. With utc=0 the
    // times do not depend on the time zone of the machine.
    ASSERT_EQ(run("gpsbabel -t -i gpx -f t.gpx -o unicsv,utc=0 -F -"), 0) << readFile("err.txt");
    std::string track = readFile("out.txt");
    std::erase(track, '\r');
    // Raw 0x100000 is 1048576 * 90 / 4194303 = 22.500005 degrees of latitude. The second point
    // went in as 180 degrees east and comes back as -180, the same meridian. The third has no
    // time, so its last two columns are empty.
    EXPECT_EQ(track,
              "No,Latitude,Longitude,Date,Time\n"
              "1,22.500005,22.500003,1995/01/01,12:34:56\n"
              "2,-45.000011,-180.000000,1995/01/01,12:34:57\n"
              "3,90.000000,-67.500008,,\n"
              "4,-0.000343,-180.000000,1995/01/01,23:59:59\n");
    ASSERT_EQ(run("gpsbabel -w -i gpx -f t.gpx -o unicsv,utc=0 -F -"), 0) << readFile("err.txt");
    std::string waypoints = readFile("out.txt");
    std::erase(waypoints, '\r');
    // HOME has no altitude or time, so those columns stay empty. CAMP 2 was written without a
    // comment, and gpsbabel gives its name as the description.
    EXPECT_EQ(waypoints,
              "No,Latitude,Longitude,Name,Altitude,Description,Date,Time\n"
              "1,48.205761,16.368724,\"HOME\",,\"FRONT DOOR & <GATE>\",,\n"
              "2,-33.866667,-70.208333,\"CAMP 2\",171.0,\"CAMP 2\",1998/06/05,12:34:56\n");
}

TEST_F(GpxPeers, OgrinfoListsTheLayersAndTheirFeatures) {
    if (!have("ogrinfo")) GTEST_SKIP() << "ogrinfo is not on PATH (gdal-bin)";
    ASSERT_EQ(run("ogrinfo -ro -so -al t.gpx"), 0) << readFile("err.txt");
    std::istringstream lines(readFile("out.txt"));
    std::string line;
    std::string counts;
    // Only the layer names and counts are kept, so extents and other details that ogrinfo prints
    // cannot upset the comparison.
    while (std::getline(lines, line))
        if (line.starts_with("Layer name: ") || line.starts_with("Feature Count: "))
            counts += line + "\n";
    // The two segments belong to one track, hence one feature in tracks and four in track_points.
    EXPECT_EQ(counts,
              "Layer name: waypoints\nFeature Count: 2\n"
              "Layer name: routes\nFeature Count: 0\n"
              "Layer name: tracks\nFeature Count: 1\n"
              "Layer name: route_points\nFeature Count: 0\n"
              "Layer name: track_points\nFeature Count: 4\n");
}

// gpsbabel's GPX 1.0 of the same file comes back to the same PLK.
TEST_F(GpxPeers, GpsbabelsGpx10IsReadToTheSameTrack) {
    if (!have("gpsbabel")) GTEST_SKIP() << "gpsbabel is not on PATH";
    ASSERT_EQ(run("gpsbabel -t -w -i gpx -f t.gpx -o gpx,gpxver=1.0 -F babel.gpx"), 0)
        << readFile("err.txt");
    ASSERT_NE(readFile("babel.gpx").find("http://www.topografix.com/GPX/1/0"), std::string::npos);
    RecordingReport report;
    convertGpxToPlk({"t.gpx", "ours.plk"}, report);
    ConversionResult summary = convertGpxToPlk({"babel.gpx", "theirs.plk"}, report);
    EXPECT_EQ(summary.trackPoints, 4);
    EXPECT_EQ(readFile("theirs.plk"), readFile("ours.plk"));
}

// The points of a GPX file, read by the program's own reader.
std::vector<formats::GpxItem> gpxPoints(const std::string& name) {
    platform::InputFile file(name);
    formats::GpxReader reader(file, name);
    std::vector<formats::GpxItem> points;
    formats::GpxItem item;
    while (reader.next(item)) points.push_back(item);
    return points;
}

// GPX to NMEA is read by gpsbabel with the same points and times, each
// point's date taken from its RMC sentence, as the program's own NMEA to
// GPX reads it.
TEST(GpxToNmea, GpsbabelAndTheProgramReadTheSamePointsAndTimes) {
    if (!have("gpsbabel")) GTEST_SKIP() << "gpsbabel is not on PATH";
    TempDir dir;
    writeFile("in.gpx",
              "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
              "<trk><trkseg>"
              "<trkpt lat=\"48.1173\" lon=\"11.5166667\"><time>2026-12-25T10:20:30Z</time></trkpt>"
              "<trkpt lat=\"-33.8\" lon=\"-70.2\"><time>2026-12-25T23:59:59Z</time></trkpt>"
              // gpsbabel takes a two-digit year as 20yy, so 1990 to 1999 are
              // not asked of it.
              "<trkpt lat=\"0.5\" lon=\"179.5\"><time>2003-01-02T03:04:05Z</time></trkpt>"
              "</trkseg></trk></gpx>");
    RecordingReport report;
    EXPECT_EQ(convertGpxToNmea({"in.gpx", "out.nme"}, report).trackPoints, 3);
    ASSERT_EQ(run("gpsbabel -i nmea -f out.nme -o gpx -F babel.gpx"), 0) << readFile("err.txt");
    convertNmeaToGpx({"out.nme", "ours.gpx"}, report);
    const std::vector<formats::GpxItem> theirs = gpxPoints("babel.gpx");
    const std::vector<formats::GpxItem> ours = gpxPoints("ours.gpx");
    const std::vector<formats::GpxItem> source = gpxPoints("in.gpx");
    ASSERT_EQ(theirs.size(), source.size()) << readFile("babel.gpx");
    ASSERT_EQ(ours.size(), source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        SCOPED_TRACE(i);
        for (const formats::GpxItem* read : {&theirs[i], &ours[i]}) {
            EXPECT_NEAR(read->latitude, source[i].latitude, 1e-5);
            EXPECT_NEAR(read->longitude, source[i].longitude, 1e-5);
            EXPECT_EQ(read->time, source[i].time);
        }
    }
}

// Every source's GPX is valid, not only the PLK one.
TEST(GpxSchema, EverySourcesGpxIsValid) {
    if (!have("xmllint")) GTEST_SKIP() << "xmllint is not on PATH (libxml2-utils)";
    TempDir dir;
    platform::OutputFile out("in.trk");
    formats::writePcx5Header(out);
    formats::writeTrackHeader(out);
    out.writeLine("T  N4812.34567 E18000.00000 05-JUN-98 12:34:56 -9999");
    out.writeLine("T  S9000.00000 W17959.99999 00-JAN-00 00:00:00   171");
    out.close();
    writeFile("in.nme",
              "$GPRMC,102030,A,4807.038,N,01131.000,W,000.0,000.0,251226,003.1,W*76\r\n"
              "$PGRMZ,1000,f,3*2A\r\n");
    struct Source {
        const char* name;
        ConversionResult (*convert)(const ConversionFiles&, ConversionReport&);
    };
    for (Source source :
         {Source{"in.trk", convertPcx5TrackToGpx}, Source{"in.nme", convertNmeaToGpx}}) {
        RecordingReport report;
        EXPECT_EQ(source.convert({source.name, "t.gpx"}, report).trackPoints,
                  2 - (source.convert == convertNmeaToGpx));
        EXPECT_EQ(run("xmllint --noout --schema " + kSchema + " t.gpx"), 0)
            << source.name << ": " << readFile("err.txt");
    }
}

}  // namespace
}  // namespace plotkeep::convert
