/*
 * Checks the bytes that the PCX5 writers put into track and waypoint files. The tests write
 * through platform::OutputFile, close it and read the file back whole, then compare it with a
 * golden file or literal text, or cut it into lines and check lengths and columns. writtenTrack
 * makes the track files, headers first; linesOf does the cutting and checks the line ends on the
 * way. File names are relative and reused, so each test sets up a TempDir before it writes.
 * Columns count from 1 and string offsets from 0, hence the subtractions of one.
 */
#include "formats/pcx5.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/packed_point.h"
#include "support/temp_dir.h"

namespace plotkeep::formats {
namespace {

using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;

using plotkeep::testing::littleEndian;
using plotkeep::testing::pointOf;

// PLOTKEEP_GOLDEN must be defined as a string naming the root of the golden files; the name is
// looked up in its formats directory.
std::string golden(const std::string& name) {
    return readFile(std::string(PLOTKEEP_GOLDEN) + "/formats/" + name);
}

// The lines of a file, each of which must end in CR LF.
std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    // The bytes "a\r\n\r\n" give the two lines "a" and "": a CR LF at the very end starts no
    // further line, and no bytes give no lines.
    while (begin < bytes.size()) {
        std::size_t end = bytes.find("\r\n", begin);
        EXPECT_NE(end, std::string::npos) << "last line has no CR LF";
        // The failed expectation above does not stop the test, so the rest of the bytes is taken
        // as the last line; begin then passes the size and the loop ends.
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(begin, end - begin));
        // A lone CR or LF does not separate lines here, so it would stay inside the line and is
        // reported.
        EXPECT_EQ(lines.back().find_first_of("\r\n"), std::string::npos) << lines.back();
        begin = end + 2;
    }
    return lines;
}

// 5 June 1998 12:34:56, in seconds since 31 December 1989.
constexpr std::uint32_t kJune1998 = 265984496;

// Raw position and time values as pointOf takes them. The flag newLine asks writtenTrack for a
// track header ahead of the point.
struct TrackPoint {
    std::uint32_t latitude;
    std::uint32_t longitude;
    std::uint32_t time;
    bool newLine;
};

// Two track lines: the first point's flag opens the line the header above
// already introduces; the fourth point's flag repeats the header.
const std::vector<TrackPoint> kTwoLines = {
    {2246551, 762837, kJune1998, true},          // N4812.34597 E01622.12249
    {0x3FFFFF, 0x800000, kJune1998 + 1, false},  // W18000.00000
    {0xC00000, 0x7FFFFF, 446947199, false},      // 28-FEB-04 23:59:59
    {1, 0xFFFFFF, 573177600, true},              // 29-FEB-08
    {0xFFFFFF, 0, 0, false},                     // before 1995
};

// For kTwoLines the track headers stand before the first and the fourth point, two in all. An
// empty list still gives the file header and one track header.
std::string writtenTrack(const std::vector<TrackPoint>& points) {
    {
        platform::OutputFile out("out.trk");
        writePcx5Header(out);
        writeTrackHeader(out);
        bool first = true;
        for (const TrackPoint& p : points) {
            if (p.newLine && !first) writeTrackHeader(out);
            first = false;
            writeTrackLine(out, pointOf(p.latitude, p.longitude, p.time));
        }
        // The file is closed, and out destroyed at the end of the block, before the same name is
        // opened for reading; otherwise bytes not yet written out could be missing.
        out.close();
    }
    return readFile("out.trk");
}

TEST(Pcx5, TrackFileMatchesGolden) {
    TempDir dir;
    EXPECT_EQ(writtenTrack(kTwoLines), golden("two_lines.trk"));
}

TEST(Pcx5, WaypointFileMatchesGolden) {
    TempDir dir;
    {
        platform::OutputFile out("out.wpt");
        writePcx5Header(out);
        writeWaypointHeader(out);
        // Identifiers and comments come padded with blanks, which stay.
        writeWaypointLine(out, "HOME  ", pointOf(2246551, 762837, kJune1998),
                          "FRONT DOOR                              ");
        // Identifier and comment fill their 6 and 40 characters without padding, and time 0 lies
        // before the calendar's start in 1995.
        writeWaypointLine(out, "CAMP01", pointOf(0xC00000, 0x800000, 0),
                          "LAKE SHORE NORTH END BY THE OLD BOATHOUS");
        out.close();
    }
    EXPECT_EQ(readFile("out.wpt"), golden("waypoints.wpt"));
}

TEST(Pcx5, EmptyTrackIsTheHeadersInElevenLines) {
    TempDir dir;
    const std::string bytes = writtenTrack({});
    EXPECT_EQ(bytes.substr(0, 2), "\r\n");
    std::vector<std::string> lines = linesOf(bytes);
    // A wrong count ends the test here, which keeps the index into the 11 lengths below within the
    // array.
    ASSERT_EQ(lines.size(), 11u);
    const std::size_t lengths[] = {0, 26, 12, 0, 89, 100, 0, 20, 13, 0, 60};
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), lengths[i]) << "line " << i + 1 << ": " << lines[i];
}

// Header words at their 1-based columns, blanks between them.
TEST(Pcx5, HeaderWordsStandInTheirColumns) {
    TempDir dir;
    std::vector<std::string> track = linesOf(writtenTrack({}));
    {
        platform::OutputFile out("out.wpt");
        writeWaypointHeader(out);
        out.close();
    }
    std::vector<std::string> waypoint = linesOf(readFile("out.wpt"));
    ASSERT_EQ(waypoint.size(), 2u);
    EXPECT_EQ(waypoint[0], "");
    EXPECT_EQ(waypoint[1].size(), 128u);

    // The member line refers into track or waypoint, so those vectors must stay unchanged while
    // cases is in use.
    const struct {
        const std::string& line;
        std::vector<std::pair<std::size_t, std::string>> words;
    } cases[] = {
        {track[4],
         {{4, "R"},
          {6, "DATUM"},
          {28, "IDX"},
          {32, "DA"},
          {46, "DF"},
          {60, "DX"},
          {74, "DY"},
          {88, "DZ"}}},
        {track[5],
         {{4, "G"},
          {6, "WGS84"},
          {28, "103"},
          {32, "+0.000000e+00"},
          {46, "+0.000000e+00"},
          {60, "+0.000000e+00"},
          {74, "+0.000000e+00"},
          {88, "+0.000000e+00"}}},
        {track[10],
         {{4, "LATITUDE"},
          {16, "LONGITUDE"},
          {29, "DATE"},
          {39, "TIME"},
          {48, "ALT"},
          {55, ";track"}}},
        {waypoint[1],
         {{4, "IDNT"},
          {11, "LATITUDE"},
          {23, "LONGITUDE"},
          {36, "DATE"},
          {46, "TIME"},
          {55, "ALT"},
          {61, "DESCRIPTION"},
          {102, "PROXIMITY"},
          {115, "SYMBOL"},
          {122, ";waypts"}}},
    };
    for (const auto& c : cases) {
        // The expected line is blanks of the actual length with the words laid over them, so a
        // stray character between two words shows as a difference.
        std::string expected(c.line.size(), ' ');
        // The first character is taken from the line itself and so is not compared; the listed
        // words start at column 4 or later.
        expected[0] = c.line[0];
        // For {28, "IDX"} the word replaces offsets 27 to 29. A word running over the end makes
        // expected longer than the line, which fails as well.
        for (const auto& [column, word] : c.words) expected.replace(column - 1, word.size(), word);
        EXPECT_EQ(c.line, expected);
    }
}

TEST(Pcx5, TrackLineFieldsStandInTheReadersColumns) {
    TempDir dir;
    std::vector<std::string> lines = linesOf(writtenTrack({{0x3FFFFF, 0x800000, kJune1998, true}}));
    ASSERT_EQ(lines.size(), 12u);
    // Eleven header lines come first. The point's newLine flag adds no further header, because it
    // is the first point.
    const std::string& line = lines[11];
    EXPECT_EQ(line.size(), 52u);
    EXPECT_EQ(line.substr(0, 3), "T  ");
    EXPECT_EQ(line.substr(trackColumns::kLatitude - 1, 11), "N9000.00000");
    EXPECT_EQ(line.substr(trackColumns::kLongitude - 1, 12), "W18000.00000");
    EXPECT_EQ(line.substr(trackColumns::kDate - 1, 9), "05-JUN-98");
    EXPECT_EQ(line.substr(trackColumns::kTime - 1, 8), "12:34:56");
    // pointOf is given no altitude, and the line ends in -9999: offset 46 and 6 characters make
    // the 52.
    EXPECT_EQ(line.substr(46), " -9999");
}

TEST(Pcx5, WaypointLineFieldsStandInTheReadersColumns) {
    TempDir dir;
    {
        platform::OutputFile out("out.wpt");
        // The comment is 39 blanks and a Z, 40 characters from offset 60, so the Z must land at
        // offset 99, the comment's last place. No headers are written, which makes this line the
        // first.
        writeWaypointLine(out, "A     ", pointOf(0xC00000, 0x800000, kJune1998),
                          std::string(39, ' ') + "Z");
        out.close();
    }
    std::vector<std::string> lines = linesOf(readFile("out.wpt"));
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    EXPECT_EQ(line.size(), 118u);
    EXPECT_EQ(line.substr(0, 3), "W  ");
    EXPECT_EQ(line.substr(waypointColumns::kIdentifier - 1, 6), "A     ");
    EXPECT_EQ(line.substr(waypointColumns::kLatitude - 1, 11), "S9000.00000");
    EXPECT_EQ(line.substr(waypointColumns::kLongitude - 1, 12), "W18000.00000");
    EXPECT_EQ(line.substr(35, 9), "05-JUN-98");
    EXPECT_EQ(line.substr(45, 8), "12:34:56");
    EXPECT_EQ(line.substr(53, 7), " -9999 ");
    EXPECT_EQ(line[99], 'Z');
    EXPECT_EQ(line.substr(100), " 0.00000e+00     0");
}

// Blanks on both sides of the text must be kept, and an empty text must still produce its CR LF.
TEST(Pcx5, OutputLineIsTheTextAndCrLf) {
    TempDir dir;
    {
        platform::OutputFile out("out.txt");
        writeOutputLine(out, " text  ");
        writeOutputLine(out, "");
        out.close();
    }
    EXPECT_EQ(readFile("out.txt"), " text  \r\n\r\n");
}

}  // namespace
}  // namespace plotkeep::formats
