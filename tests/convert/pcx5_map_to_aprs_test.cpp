/*
 * Drives the converter from PCX5 map files to APRS maps through a fake console, and checks the
 * map, the note written beside it with a MAPLIST entry, and the closing screen. Small builders put
 * together sources from a stored file header, track lines and waypoint lines. mapLinesOf converts
 * such a source and returns the map's lines, leaving the screen in run for shown and the row
 * checks. The tests cover scale and origin, the limits on points and labels, polyline breaks, and
 * which name the note may take without touching a file of the user's.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "convert/conversion_menu.h"
#include "convert_test_support.h"

namespace plotkeep::convert {
namespace {

using namespace testkit;
using platform::FakeConsole;
using plotkeep::testing::readFile;
using plotkeep::testing::writeFile;

// Placed after the three H lines of fileHeader, this is the fourth one and so breaks the polyline,
// which adds two lines to the map. The line counts below include them.
const std::string kTrackHeader = "H  LATITUDE    LONGITUDE    DATE      TIME     ALT    ;track";
const std::string kWaypointHeader = "H  IDNT   LATITUDE    LONGITUDE    DATE      TIME     ALT";

// The file header of a PCX5 file: three "H" lines among others.
std::string fileHeader() {
    // The stored track must contain kTrackHeader exactly; if find missed it, the whole track would
    // come back as the header.
    std::string track = golden("track.trk");
    return track.substr(0, track.find(kTrackHeader));
}

std::string trackLine(int latDegrees, double latMinutes, int lonDegrees, double lonMinutes,
                      char ns = 'N', char ew = 'E') {
    char line[80];
    // Minutes are printed eight wide with zeros in front, 0.36 as 00.36000, so the fields after
    // them keep their columns.
    std::snprintf(line, sizeof line, "T  %c%02d%08.5f %c%03d%08.5f 05-JUN-98 12:34:56 -9999\r\n",
                  ns, latDegrees, latMinutes, ew, lonDegrees, lonMinutes);
    return line;
}

std::string waypointLine(const std::string& name) {
    // The name column is six wide: a short name is filled up with blanks and a longer one is cut.
    std::string padded = (name + "      ").substr(0, 6);
    // The converter cuts minutes to hundredths before dividing. 23.45678 counts as 23.45, which is
    // 0.39083 degrees, so labels read 16.3908 where the full minutes would give 16.3909. East
    // longitudes are negative in the map, hence -16.3908.
    return "W  " + padded + " N4811.11111 E01623.45678 00-JAN-00 00:00:00 -9999\r\n";
}

// A map of n points in one polyline, then the waypoints.
std::string mapOf(int points, int waypoints = 0) {
    std::string map = fileHeader() + kTrackHeader + "\r\n";
    // The remainder by 6000 holds the latitude at 59.99 minutes or less however many points are
    // asked for, so the minutes stay valid.
    for (int i = 0; i < points; ++i)
        map += trackLine(48, (i % 6000) / 100.0, 16, (i % 100) / 100.0);
    if (waypoints > 0) map += kWaypointHeader + "\r\n";
    for (int i = 0; i < waypoints; ++i) map += waypointLine("WP" + std::to_string(i));
    return map;
}

class MapToAprs : public ConverterTest {
protected:
    // This setting becomes the last field of a label, the 8 at the end of the labels expected
    // below.
    void SetUp() override { settings.wprng = "8"; }
    bool convert(const std::string& source, const std::string& target, bool closingKey = true) {
        console.type(source + "\r" + target + "\r");
        if (closingKey) console.type(" ");
        return runConverter(console, [&] { convertPcx5MapToAprs(console, settings); });
    }
    // Converts source into out.map on a console of its own; the screen is
    // left in run.
    std::vector<std::string> mapLinesOf(const std::string& source) {
        writeFile("in.grm", source);
        run = std::make_unique<FakeConsole>();
        run->type("in.grm\rout.map\r ");
        EXPECT_TRUE(runConverter(*run, [&] { convertPcx5MapToAprs(*run, settings); }));
        return linesOf(readFile("out.map"));
    }

    // Whether a row of the screen left in run holds exactly text.
    bool shown(const std::string& text) const {
        // run is null until mapLinesOf has been called, so that must come first. Searching the 25
        // rows spares the caller from knowing which row the message is on.
        for (int row = 1; row <= 25; ++row)
            if (run->row(row) == text) return true;
        return false;
    }

    formats::Settings settings;
    std::unique_ptr<FakeConsole> run;
};

TEST_F(MapToAprs, WorkedExampleFromTheSubmenu) {
    writeFile("ROUTE.GRM", fixture("route.grm"));
    // 7 opens the submenu and 3 picks this converter. No closing key is typed, so the run returns
    // false and the screen stays for the dump.
    EXPECT_FALSE(fromMenu("73ROUTE.GRM\rroute.map\r", settings));
    EXPECT_EQ(readFile("route.map"), golden("route.map"));
    EXPECT_EQ(readFile("route.TXT"), golden("route.TXT"));
    EXPECT_EQ(console.dump(),
              "\n"
              "Map Convert PCX5 to APRS format...\n"
              "\n\n\n"
              "Source File:   (.GRM)  ? ROUTE.GRM\n"
              "\n"
              "Target File:   (.MAP)  ? route.map\n"
              "\n\n\n\n"
              "Converting .\n"
              "\n"
              "Conversion complete !\n"
              "\n\n"
              "NOTE:\n"
              "Add the new Map to your MAPLIST file.\n"
              "See content of >route.TXT< !\n" +
                  std::string(5, '\n'));
    EXPECT_EQ(console.beeps(), 1);
}

TEST_F(MapToAprs, WithoutTrackPointsTheHeaderComesFromTheStartValues) {
    // With no point to move it, the origin stays at -90 and -180. The track header still gives its
    // break, and without waypoints the line that starts the labels is left out.
    std::vector<std::string> lines = mapLinesOf(fileHeader() + kTrackHeader + "\r\n");
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "-90 , LAT of map origin", "-180 , LON of map origin",
                  " 6 , Pixels per degree vert", " 0 , LAT of center", " 0 , LON of center",
                  " 11880 , Map range from center in miles", " 0.25 , Min Zoom",
                  "*Converted from PCX5 Map file >in.grm<", "0,0", " 7 , New Line", "0,-1"}));
    // The fourth line of the note is the MAPLIST entry. It has the map's name in upper case
    // although the name was typed in lower case.
    EXPECT_EQ(linesOf(readFile("out.TXT")).at(3), "OUT.MAP,0,0,11880,");
    EXPECT_EQ(run->row(15), "Conversion complete !");
}

TEST_F(MapToAprs, WaypointsWithoutTrackPointsStillGetTheirLabels) {
    std::vector<std::string> lines = mapLinesOf(fileHeader() + waypointLine("HOME"));
    // Eight header lines, the end of points, the labels' start and one label. No H line follows
    // the file's first three, so there is no break.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[8], "0,-1");
    EXPECT_EQ(lines[9], "0, Labels start here");
    EXPECT_EQ(lines[10], "HOME,48.1851,-16.3908,8");
}

// Only the larger span decides the scale; one position has no span. The
// origin 70.2 is held as 70.19999695, so the centre cut to thousandths is
// 70.199.
TEST_F(MapToAprs, SinglePositionGetsTheFinestScaleAndSignsFollowTheHemispheres) {
    // The origin is the position taken down to a tenth of a degree: -33.7612 gives -33.8 and
    // 70.2057 gives 70.2. A point is written as origin minus position times the scale, longitude
    // first: (70.2 - 70.20567) * 7200 is -40.8, written -41, and (-33.8 + 33.76117) * 7200 is
    // -279.6, written -280.
    std::vector<std::string> lines = mapLinesOf(fileHeader() + kTrackHeader + "\r\n" +
                                                trackLine(33, 45.67890, 70, 12.34567, 'S', 'W'));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "-33.8 , LAT of map origin", " 70.2 , LON of map origin",
                         " 7200 , Pixels per degree vert", "-33.8 , LAT of center",
                         " 70.199 , LON of center", " 0 , Map range from center in miles",
                         " 0.25 , Min Zoom", "*Converted from PCX5 Map file >in.grm<", "0,0",
                         " 7 , New Line", "-41,-280", "0,-1"}));
}

TEST_F(MapToAprs, LabelsAreCutAt199) {
    // The message speaks of reduced labels from 199 waypoints on. Names count from 0, so the last
    // label kept out of 250 is WP198.
    struct {
        int waypoints;
        std::size_t labels;
        std::string message;
    } cases[] = {
        {198, 198, "Conversion complete !"},
        {199, 199, "Conversion complete, Labels reduced !"},
        {250, 199, "Conversion complete, Labels reduced !"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = mapLinesOf(mapOf(5, c.waypoints));
        // 8 header lines, a polyline break each for the two headers, the
        // points, the end of points, the labels' start.
        EXPECT_EQ(lines.size(), 8 + 4 + 5 + 1 + 1 + c.labels) << c.waypoints;
        EXPECT_EQ(lines.back(), "WP" + std::to_string(c.labels - 1) + ",48.1851,-16.3908,8");
        EXPECT_EQ(run->row(15), c.message) << c.waypoints;
    }
}

// Up to 4485 points every (k - 1)th is dropped, k = truncate(n / (n -
// 2990)); above, where k would be 2 or 1 and drop all or none, 2990 are
// kept, spread over the whole file.
TEST_F(MapToAprs, PointsAreThinnedTo2990) {
    // For 4000 points k is 4000 / 1010, cut to 3, so every second point goes and 2000 stay. For
    // 3000, k is 300 and every 299th goes, 10 in all. 4485 is the last count with k = 3; at 4486
    // the quotient falls just below 3, k would be 2, and the even spread takes over.
    struct {
        int points;
        std::size_t written;
    } cases[] = {{2990, 2990}, {2991, 2990}, {3000, 2990}, {4000, 2000},
                 {4485, 2243}, {4486, 2990}, {10000, 2990}};
    for (const auto& c : cases) {
        std::vector<std::string> lines = mapLinesOf(mapOf(c.points, 1));
        // Taken off in turn: the header, the break of the track header, the end of points, the
        // break of the waypoint header, and the labels' start with its one label.
        EXPECT_EQ(lines.size() - 8 - 2 - 1 - 2 - 2, c.written) << c.points << " points";
        EXPECT_TRUE(shown(c.points > 2990 ? "Conversion complete, Points reduced !"
                                          : "Conversion complete !"))
            << c.points << " points";
    }
}

TEST_F(MapToAprs, PointsReducedComesBeforeLabelsReduced) {
    // Both limits are reached here, 3000 points and 199 waypoints, and the message about the
    // points must be the one on the screen.
    mapLinesOf(mapOf(3000, 199));
    EXPECT_TRUE(shown("Conversion complete, Points reduced !"));
}

TEST_F(MapToAprs, LargeMapsKeepPointsEvenlySpread) {
    // Point i on a 100 x 100 grid, 43.2 pixels apart at 7200 per degree,
    // so that each line written tells which point it was.
    std::string map = fileHeader() + kTrackHeader + "\r\n";
    for (int i = 0; i < 10000; ++i) map += trackLine(48, (i / 100) * 0.36, 16, (i % 100) * 0.36);
    std::vector<std::string> lines = mapLinesOf(map);
    // The 43.2 pixels used below hold only at this scale, so the test stops if it differs.
    ASSERT_EQ(lines[2], " 7200 , Pixels per degree vert");
    std::vector<int> kept;
    // The first ten lines are the header and the track header's break, and the last line is the
    // end of points.
    for (std::size_t i = 10; i + 1 < lines.size(); ++i) {
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%d,%d", &x, &y), 2) << lines[i];
        int column = static_cast<int>(std::lround(x / 43.2));
        // The northernmost row lies at 48.594 degrees, which puts the origin at 48.5. Row 0 at
        // 48.0 is half a degree below it, 3600 pixels, and rows further north have smaller y.
        // Columns need no such offset because the grid starts at 16 degrees exactly.
        int row = static_cast<int>(std::lround((3600 - y) / 43.2));
        kept.push_back(row * 100 + column);
    }
    ASSERT_EQ(kept.size(), 2990u);
    // 10000 / 2990 is about 3.34, so the first point kept is the fourth, the gaps are 3 or 4, and
    // the last point of the file survives.
    EXPECT_EQ(kept.front(), 3);
    EXPECT_EQ(kept.back(), 9999);
    for (std::size_t i = 1; i < kept.size(); ++i) {
        int gap = kept[i] - kept[i - 1];
        EXPECT_TRUE(gap == 3 || gap == 4) << "after point " << kept[i - 1];
    }
}

TEST_F(MapToAprs, HeaderLinesAfterTheThirdBreakThePolyline) {
    // Only upper-case letters at the start of a line count. THREE is the third H line and breaks
    // nothing, FOUR and FIVE do, and the lines that start with h, t and w leave no trace, not even
    // a label.
    std::string source =
        "H  ONE\r\nH  TWO\r\nT  N4812.34567 E01622.12345\r\nH  THREE\r\n"
        "h  lower\r\nH  FOUR\r\nT  N4812.34567 E01622.12345\r\n"
        "t  N4812.34567 E01622.12345\r\nH  FIVE\r\nw  LOWER  N4811.11111 E01623.45678\r\n";
    std::vector<std::string> lines = mapLinesOf(source);
    std::vector<std::string> points(lines.begin() + 8, lines.end());
    // 22.12 minutes make the longitude -16.36867 and the origin -16.4, so x is -0.03133 * 7200 =
    // -225.6, written -226.
    EXPECT_EQ(points, (std::vector<std::string>{"-226,-41", "0,0", " 7 , New Line", "-226,-41",
                                                "0,0", " 7 , New Line", "0,-1"}));
}

TEST_F(MapToAprs, LabelNamesLoseTrailingBlanksOnly) {
    // The name is read from its fixed column, so the blank before the second AB belongs to it and
    // stays. South turns the latitude negative and west the longitude positive. A waypoint line
    // that ends after its name gets the position 0,0.
    std::vector<std::string> lines =
        mapLinesOf(fileHeader() +
                   "W  AB     N4811.11111 E01623.45678\r\nW   AB    S4811.11111 W01623.45678\r\n"
                   "W  HOME\r\n");
    std::vector<std::string> labels(lines.end() - 3, lines.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"AB,48.1851,-16.3908,8", " AB,-48.1851,16.3908,8",
                                                "HOME,0,0,8"}));
}

// The note is named after the map, unless that name would be the map
// itself, the source, or leave the map's directory.
TEST_F(MapToAprs, NoteFileNeverOverwritesTheMapOrTheSource) {
    std::filesystem::create_directory("d");
    // The map's last three characters become TXT, so route.map gives route.TXT and MAP gives TXT.
    // Where that will not do, .TXT is added to the whole name: x.TXT would name the map itself, ab
    // is too short, d/ab would lose its directory separator, and trip.map would hit the source
    // trip.TXT.
    struct {
        std::string source;
        std::string map;
        std::string note;
    } cases[] = {
        {"in.grm", "route.map", "route.TXT"},     {"in.grm", "MAP", "TXT"},
        {"in.grm", "x.TXT", "x.TXT.TXT"},         {"in.grm", "ab", "ab.TXT"},
        {"in.grm", "d/ab", "d/ab.TXT"},           {"trip.TXT", "trip.map", "trip.map.TXT"},
        {"link.TXT", "link.map", "link.map.TXT"},
    };
    writeFile("in.grm", fixture("route.grm"));
    writeFile("trip.TXT", fixture("route.grm"));
    ::link("in.grm", "link.TXT");
    for (const auto& c : cases) {
        FakeConsole one;
        one.type(c.source + "\r" + c.map + "\r ");
        ASSERT_TRUE(runConverter(one, [&] { convertPcx5MapToAprs(one, settings); })) << c.map;
        EXPECT_EQ(one.row(20), "See content of >" + c.note + "< !") << c.map;
        EXPECT_TRUE(readFile(c.map).starts_with(" 48.2 , LAT of map origin")) << c.map;
        EXPECT_TRUE(readFile(c.note).starts_with("* Add this line")) << c.map;
        // The source must still hold its original bytes. link.TXT shares its contents with in.grm
        // through a hard link, so writing to one name would change both.
        EXPECT_EQ(readFile(c.source), fixture("route.grm")) << c.map;
        std::filesystem::remove(c.note);
    }
}

// A file of the note's name that this converter did not write (a GARtrip
// track from conversion 6, a note the user edited) is the user's: it was
// replaced. It stays, and the note takes the next name; a note written here
// before is replaced as the map is.
TEST_F(MapToAprs, NoteReplacesOnlyAnEarlierNote) {
    const std::string earlierNote = golden("route.TXT");
    struct {
        const char* name;
        std::string existing;  // ROUTE.TXT before the conversion
        std::string note;      // the name the note takes
    } cases[] = {
        {"GartripTrack", golden("tracklog.txt"), "ROUTE.MAP.TXT"},
        {"EarlierNote", earlierNote, "ROUTE.TXT"},
        {"NoteOfAnotherMap",
         "* Add this line to your APRS MAPLIST file.\r\n"
         "* Place smaller maps BEHIND larger maps !\r\n \r\n"
         "ROUTE.XYZ,1,2,3,\r\n",
         "ROUTE.TXT"},
        {"NoteWithALineAdded", earlierNote + "my own line\r\n", "ROUTE.MAP.TXT"},
        {"NoteCutShort", earlierNote.substr(0, earlierNote.size() - 2), "ROUTE.MAP.TXT"},
        {"NoteWithLfEnds",
         "* Add this line to your APRS MAPLIST file.\n"
         "* Place smaller maps BEHIND larger maps !\n \n"
         "ROUTE.MAP,48.14,-16.48,4,\n",
         "ROUTE.MAP.TXT"},
        {"EmptyFile", "", "ROUTE.MAP.TXT"},
    };
    writeFile("in.grm", fixture("route.grm"));
    for (const auto& c : cases) {
        writeFile("ROUTE.TXT", c.existing);
        // The second name must be free, or a note left there by the case before could affect which
        // name is taken.
        std::filesystem::remove("ROUTE.MAP.TXT");
        FakeConsole one;
        one.type("in.grm\rROUTE.MAP\r ");
        ASSERT_TRUE(runConverter(one, [&] { convertPcx5MapToAprs(one, settings); })) << c.name;
        EXPECT_EQ(one.row(20), "See content of >" + c.note + "< !") << c.name;
        EXPECT_EQ(linesOf(readFile(c.note)).at(3), "ROUTE.MAP,48.14,-16.48,4,") << c.name;
        if (c.note != "ROUTE.TXT") {
            EXPECT_EQ(readFile("ROUTE.TXT"), c.existing) << c.name;
        }
    }
}

TEST_F(MapToAprs, NoteTakesTheNameAfterEveryFileOfTheUsers) {
    writeFile("in.grm", fixture("route.grm"));
    writeFile("ROUTE.TXT", "mine\r\n");
    writeFile("ROUTE.MAP.TXT", "mine too\r\n");
    // A directory occupies a name just as a file does, so the search adds another .TXT and goes
    // on.
    std::filesystem::create_directory("ROUTE.MAP.TXT.TXT");
    EXPECT_TRUE(convert("in.grm", "ROUTE.MAP"));
    EXPECT_EQ(console.row(20), "See content of >ROUTE.MAP.TXT.TXT.TXT< !");
    EXPECT_EQ(readFile("ROUTE.TXT"), "mine\r\n");
    EXPECT_EQ(readFile("ROUTE.MAP.TXT"), "mine too\r\n");
    EXPECT_TRUE(std::filesystem::is_directory("ROUTE.MAP.TXT.TXT"));
    EXPECT_TRUE(readFile("ROUTE.MAP.TXT.TXT.TXT").starts_with("* Add this line"));
}

TEST_F(MapToAprs, JunkAndOverlongLinesAreReadSafely) {
    // The W line is nothing but the letter E after its first character: six of them fill the name
    // column, and with no readable position the label gets 0,0.
    std::string source = "T" + std::string(300000, '9') + "\r\n" + std::string(5000, '\0') +
                         "\r\nW" + std::string(9000, 'E') + "\r\n" + fixture("route.grm");
    std::vector<std::string> lines = mapLinesOf(source);
    EXPECT_EQ(lines.back(), "HOME,48.1851,-16.3908,8");
    EXPECT_EQ(lines[lines.size() - 2], "EEEEEE,0,0,8");
}

}  // namespace
}  // namespace plotkeep::convert
