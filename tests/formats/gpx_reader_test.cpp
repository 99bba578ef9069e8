// The GPX reader and writer on their own: what other programs' files hold
// at the edges of the schema, and the texts a receiver pads.

#include "formats/gpx_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/gpx_writer.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace plotkeep::formats {
namespace {

using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

std::string gpx11(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
           body + "</gpx>\n";
}

std::vector<GpxItem> itemsOf(const std::string& text, long long* leftOut = nullptr) {
    writeFile("in.gpx", text);
    platform::InputFile file("in.gpx");
    GpxReader reader(file, "in.gpx");
    std::vector<GpxItem> items;
    GpxItem item;
    while (reader.next(item)) items.push_back(item);
    if (leftOut != nullptr) *leftOut = reader.leftOut();
    return items;
}

// The failure's words for a file, empty when it is read.
std::string failureOf(const std::string& text) {
    try {
        itemsOf(text);
    } catch (const platform::FileError& error) {
        return error.what();
    }
    return {};
}

TEST(GpxRouteNumber, IsReadAsTheWholeNumberItIs) {
    TempDir dir;
    struct {
        std::string text;
        std::uint64_t number;
    } cases[] = {
        {"19", 19},
        {" +007 ", 7},
        {"-0", 0},
        {"9007199254740993", 9007199254740993u},          // 2^53 + 1
        {"18446744073709551615", 18446744073709551615u},  // 2^64 - 1
    };
    for (const auto& c : cases) {
        std::vector<GpxItem> items = itemsOf(
            gpx11("<rte><number>" + c.text + "</number><rtept lat=\"1\" lon=\"2\"/></rte>"));
        ASSERT_EQ(items.size(), 1u) << c.text;
        EXPECT_EQ(items[0].routeNumber, c.number) << c.text;
    }
}

// A number below 0 is no refusal: the route is numbered in order, told.
// Each track point knows its <trk> and the track's <name>; a <name> of a
// point or of another element is not the track's.
TEST(GpxTrackName, IsGivenWithEachPointOfItsTrack) {
    TempDir dir;
    std::vector<GpxItem> items =
        itemsOf(gpx11("<trk><name>Morning</name><trkseg><trkpt lat=\"1\" lon=\"2\"><name>P</name>"
                      "</trkpt></trkseg><trkseg><trkpt lat=\"1\" lon=\"3\"/></trkseg></trk>"
                      "<trk><trkseg><trkpt lat=\"1\" lon=\"4\"/></trkseg></trk>"));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].track, 1);
    EXPECT_EQ(items[0].trackName, "Morning");
    EXPECT_EQ(items[0].name, "P");
    EXPECT_EQ(items[1].track, 1);
    EXPECT_EQ(items[1].trackName, "Morning");
    EXPECT_TRUE(items[1].startsSegment);
    EXPECT_EQ(items[2].track, 2);
    EXPECT_EQ(items[2].trackName, "");
}

TEST(GpxRouteNumber, ThatIsNoWholeNumberIsRefused) {
    TempDir dir;
    for (const char* text : {"19.0", "1.", "1e1", "18446744073709551616", "", "0x10", "1 2"}) {
        const std::string what = failureOf(gpx11(std::string("<rte><number>") + text +
                                                 "</number><rtept lat=\"1\" lon=\"2\"/></rte>"));
        EXPECT_NE(what.find("is not a whole number"), std::string::npos) << text << ": " << what;
    }
}

// A receiver pads its texts with NUL, TAB or blanks: they go before the text
// is cut, so none is written as a trailing blank, and a text of padding
// only is none.
TEST(GpxWriterText, ControlCharactersBecomeBlanksBeforeTheTextIsCut) {
    TempDir dir;
    platform::OutputFile out("out.gpx");
    GpxWriter gpx(out);
    GpxFix fix;
    gpx.waypoint(fix, std::string("HOME\0\0", 6), "GATE\t \t");
    gpx.waypoint(fix, std::string(6, '\0'), std::string("\0 \x7F", 3));
    gpx.waypoint(fix, "A\tB", "");
    gpx.finish();
    out.close();
    const std::string text = readFile("out.gpx");
    EXPECT_NE(text.find("<name>HOME</name>\n    <cmt>GATE</cmt>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("<wpt lat=\"0.0000000\" lon=\"0.0000000\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<name>A B</name>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<name> "), std::string::npos) << text;
}

}  // namespace
}  // namespace plotkeep::formats

namespace plotkeep::formats {
namespace {

// Some programs write the root in no namespace; it is read as the version
// it gives, or 1.1, and told on one line.
TEST(GpxRoot, InNoNamespaceIsReadAsItsVersionAndTold) {
    TempDir dir;
    struct {
        std::string version;
        GpxVersion read;
        std::string told;
    } cases[] = {
        {" version=\"1.1\"", GpxVersion::v1_1, "<gpx> in no namespace: read as GPX 1.1"},
        {" version=\"1.0\"", GpxVersion::v1_0, "<gpx> in no namespace: read as GPX 1.0"},
        {"", GpxVersion::v1_1, "<gpx> in no namespace: read as GPX 1.1"},
    };
    for (const auto& c : cases) {
        writeFile("in.gpx", "<?xml version=\"1.0\"?>\n<gpx" + c.version +
                                " creator=\"ridewithgps\"><trk><trkseg><trkpt lat=\"1.5\" "
                                "lon=\"2\"><ele>3</ele></trkpt></trkseg></trk></gpx>\n");
        platform::InputFile file("in.gpx");
        std::vector<std::string> told;
        GpxReader reader(file, "in.gpx", [&](const std::string& line) { told.push_back(line); });
        GpxItem item;
        ASSERT_TRUE(reader.next(item)) << c.version;
        EXPECT_EQ(item.latitude, 1.5);
        EXPECT_EQ(item.elevation, 3.0);
        EXPECT_FALSE(reader.next(item));
        EXPECT_EQ(reader.version(), c.read);
        EXPECT_EQ(told, std::vector<std::string>{c.told});
    }
}

// A value that cannot be read leaves its point out, counted; the rest of
// the file is read.
TEST(GpxValues, UnreadableOnesLeaveThePointOutAndAreCounted) {
    TempDir dir;
    const char* points[] = {
        "<trkpt lat=\"1e1\" lon=\"1\"/>",
        "<trkpt lat=\"1\" lon=\"abc\"/>",
        // An element inside the point after the value that cannot be read.
        "<trkpt lat=\"1e1\" lon=\"1\"><name>A</name></trkpt>",
        "<trkpt lat=\"1\" lon=\"1\"><time></time></trkpt>",
        "<trkpt lat=\"1\" lon=\"1\"><time>2026-12-25T10:20:30 CET</time></trkpt>",
        "<trkpt lat=\"1\" lon=\"1\"><ele>1e3</ele></trkpt>",
    };
    std::string body = "<wpt lat=\"5\" lon=\"6\"><time>noon</time></wpt><trk><trkseg>";
    for (const char* point : points) body += point + std::string("<trkpt lat=\"2\" lon=\"3\"/>");
    long long leftOut = 0;
    std::vector<GpxItem> items = itemsOf(gpx11(body + "</trkseg></trk>"), &leftOut);
    EXPECT_EQ(leftOut, 7);
    ASSERT_EQ(items.size(), 6u);
    for (const GpxItem& item : items) {
        EXPECT_EQ(item.kind, GpxItem::Kind::TrackPoint);
        EXPECT_EQ(item.latitude, 2);
    }
}

// libxml2's words for three failures say nothing a user can act on.
TEST(GpxFailures, EmptyNotGpxAndCutShortSayWhatTheyAre) {
    TempDir dir;
    const std::string whole = gpx11(
        "<trk><trkseg><trkpt lat=\"1\" lon=\"1\"></trkpt>\n"
        "<trkpt lat=\"2\" lon=\"2\"></trkpt></trkseg></trk>");
    struct {
        std::string text;
        std::string says;
    } cases[] = {
        {"", "in.gpx: empty file"},
        {"$GPRMC,102030,A,4807.038,N,01131.000,W,000.0,000.0,251226,003.1,W*76\r\n",
         "in.gpx: not a GPX file (no <gpx> root)"},
        {"<?xml version=\"1.0\"?>\n", "in.gpx: not a GPX file (no <gpx> root)"},
        {whole.substr(0, whole.find("<trkpt lat=\"2\"") + 10), "in.gpx: cut short at line 4"},
        {whole.substr(0, whole.find("</trkseg>") + 3), "in.gpx: cut short at line 4"},
        {whole.substr(0, whole.size() - 2), "in.gpx: cut short at line 4"},
        {whole.substr(0, whole.find("<trk>") + 3), "in.gpx: cut short at line 3"},
        // Not cut short: libxml2's words.
        {gpx11("<trk></wpt>"), "in.gpx: line 3: Opening and ending tag mismatch"},
    };
    for (const auto& c : cases) {
        const std::string what = failureOf(c.text);
        EXPECT_TRUE(what.starts_with(c.says)) << what << " for\n" << c.text;
    }
}

}  // namespace
}  // namespace plotkeep::formats
