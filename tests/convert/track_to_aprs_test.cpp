/*
 * Converts PLK and PCX5 tracks to APRS history lines on a fake console and checks the target, the
 * screen and what is refused. The tests put their sources in place, type the answers ahead, then
 * run the converter directly or through the conversion menu. The keys have to follow the order of
 * the prompts: source, target, then the waypoint name when combining. In the history the waypoints
 * go ahead of the track. The symbols come from the settings, so a test that changes them does so
 * before its run.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/conversion_menu.h"
#include "convert_test_support.h"

namespace plotkeep::convert {
namespace {

using namespace testkit;
using platform::FakeConsole;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

// aprs1 ends up on the track points and aprs2 on the waypoints. Both are set because a default
// Settings is the case without symbols, which has its own test.
formats::Settings symbols() {
    formats::Settings settings;
    settings.aprs1 = "/";
    settings.aprs2 = "\\";
    return settings;
}

class TrackToAprs : public ConverterTest {
protected:
    // Types the names (the waypoint name only when combining) and, with
    // closingKey, the key the closing message waits for.
    bool convert(TrackSource kind, const std::string& source, const std::string& target,
                 const std::string* waypoints = nullptr, bool closingKey = true) {
        console.type(source + "\r" + target + "\r");
        // A null pointer leaves out the waypoint prompt; a pointer to an empty string still brings
        // it up and answers it with Enter alone.
        if (waypoints != nullptr) console.type(*waypoints + "\r");
        if (closingKey) console.type(" ");
        return runConverter(
            console, [&] { convertTrackToAprs(console, kind, waypoints != nullptr, settings); });
    }
    bool fromMenu(const std::string& keys) { return ConverterTest::fromMenu(keys, settings); }

    formats::Settings settings = symbols();
};

// A first start has no plotkeep.ini and so no symbols: the menus write the
// reset ones, as the command line does; a symbol of more than one
// character is refused before the target is touched.
TEST_F(TrackToAprs, EmptySymbolsAreTheResetOnesAndLongOnesAreRefused) {
    writeFile("in.plk", plkFile(kGoldenTrack));
    writeFile("in.wpt", fixture("waypoints.wpt"));
    settings = formats::Settings{};
    std::string waypoints = "in.wpt";
    EXPECT_TRUE(convert(TrackSource::Plk, "in.plk", "out.hst", &waypoints));
    EXPECT_EQ(readFile("out.hst"), golden("track_with_waypoints.hst"));

    settings.aprs1 = "AB";
    // This text would be lost if the target were opened for writing before the symbol is checked.
    writeFile("out.hst", "old");
    FakeConsole run;
    run.type("3in.plk\rout.hst\r ");
    EXPECT_TRUE(runConverter(run, [&] { conversionMenu(run, settings); }));
    EXPECT_EQ(readFile("out.hst"), "old");
    EXPECT_NE(run.dump().find("File access error !"), std::string::npos) << run.dump();
}

TEST_F(TrackToAprs, EachMenuEntryWritesItsGoldenHistory) {
    writeFile("in.plk", plkFile(kGoldenTrack));
    writeFile("in.trk", golden("track.trk"));
    writeFile("in.wpt", fixture("waypoints.wpt"));
    // Both source formats must give the same bytes: 3 and 71 share one golden file, 4 and 72 the
    // other.
    struct {
        std::string keys;
        std::string golden;
    } cases[] = {
        {"3in.plk\rout.hst\r ", "track.hst"},
        {"4in.plk\rout.hst\rin.wpt\r ", "track_with_waypoints.hst"},
        {"71in.trk\rout.hst\r ", "track.hst"},
        {"72in.trk\rout.hst\rin.wpt\r ", "track_with_waypoints.hst"},
    };
    for (const auto& c : cases) {
        FakeConsole run;
        run.type(c.keys);
        EXPECT_TRUE(runConverter(run, [&] { conversionMenu(run, settings); })) << c.keys;
        EXPECT_EQ(readFile("out.hst"), golden(c.golden)) << c.keys;
        // A key left over would mean that a prompt was skipped or the run ended early.
        EXPECT_FALSE(run.keysLeft());
    }
}

TEST_F(TrackToAprs, ScreenWithoutWaypoints) {
    writeFile("in.trk", golden("track.trk"));
    EXPECT_FALSE(convert(TrackSource::Pcx5, "in.trk", "out.hst", nullptr, false));
    EXPECT_EQ(console.dump(),
              "\n"
              "Track Convert PCX5 to APRS format...\n"
              "\n\n\n"
              "Source File:   (.TRK)  ? in.trk\n"
              "\n"
              "Target File:   (.HST)  ? out.hst\n"
              "\n\n\n\n"
              "Converting .\n"
              "\n"
              "Conversion complete !\n" +
                  std::string(10, '\n'));
    EXPECT_EQ(console.beeps(), 1);
}

TEST_F(TrackToAprs, ScreenWithWaypoints) {
    writeFile("in.plk", plkFile(kGoldenTrack));
    writeFile("in.wpt", fixture("waypoints.wpt"));
    std::string waypoints = "in.wpt";
    EXPECT_FALSE(convert(TrackSource::Plk, "in.plk", "out.hst", &waypoints, false));
    // The waypoint prompt takes rows 10 and 11 and moves the dots from row 13 to 16 and the
    // closing message from 15 to 18; with seven empty rows below, the dump is again 25 rows.
    EXPECT_EQ(console.dump(),
              "\n"
              "Track Convert PLK to APRS format...\n"
              "\n\n\n"
              "Source File:   (.PLK)  ? in.plk\n"
              "\n"
              "Target File:   (.HST)  ? out.hst\n"
              "\n"
              "Waypoint File\n"
              "   to combine: (.WPT)  ? in.wpt\n"
              "\n\n\n\n"
              "Converting .\n"
              "\n"
              "Conversion complete !\n" +
                  std::string(7, '\n'));
}

TEST_F(TrackToAprs, EmptyWaypointNameConvertsTheTrackAloneOnTheLowerRows) {
    writeFile("in.plk", plkFile(kGoldenTrack));
    // Its address is not null, so the prompt is shown and the lower rows are used although no file
    // is combined.
    std::string none;
    EXPECT_TRUE(convert(TrackSource::Plk, "in.plk", "out.hst", &none));
    EXPECT_EQ(readFile("out.hst"), golden("track.hst"));
    EXPECT_EQ(console.row(16), "Converting .");
    EXPECT_EQ(console.row(18), "Conversion complete !");
}

TEST_F(TrackToAprs, WaypointFileWithoutWaypointLinesAddsNothing) {
    writeFile("in.plk", plkFile(kGoldenTrack));
    std::vector<std::string> lines = linesOf(fixture("waypoints.wpt"));
    std::string headersOnly;
    // Dropping just the W lines leaves a file that can be opened and read but holds no waypoint.
    for (const std::string& line : lines)
        if (!line.starts_with('W')) headersOnly += line + "\r\n";
    writeFile("in.wpt", headersOnly);
    std::string waypoints = "in.wpt";
    EXPECT_TRUE(convert(TrackSource::Plk, "in.plk", "out.hst", &waypoints));
    EXPECT_EQ(readFile("out.hst"), golden("track.hst"));
}

// Fields come from fixed columns: seconds dropped, minutes cut to two
// decimals, a short line gives short fields; only capital "T" lines count.
TEST_F(TrackToAprs, TrackLinesAreCutIntoTheirColumns) {
    // In the first case day 15 and 08:09 become 150809, and 45.67890 is cut to 45.67 where
    // rounding would give 45.68. In the second the line stops within the latitude, so time and
    // longitude are empty but the separators around them stay.
    struct {
        std::string line;
        std::string history;  // empty: the line is skipped
    } cases[] = {
        {"T  S3345.67890 W07012.34567 15-MAR-99 08:09:10 -9999",
         "          150809 @150809/3345.67S/07012.34W/000/000/"},
        {"T  N4807.0", "           @/4807.0N//000/000/"},
        {"t  S3345.67890 W07012.34567 15-MAR-99 08:09:10 -9999", ""},
        {"W  HOME   N4812.34597 E01130.99935 00-JAN-00 00:00:00 -9999", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        FakeConsole run;
        writeFile("in.trk", c.line + "\r\n");
        run.type("in.trk\rout.hst\r ");
        runConverter(run, [&] { convertTrackToAprs(run, TrackSource::Pcx5, false, settings); });
        EXPECT_EQ(readFile("out.hst"), c.history.empty() ? "" : c.history + "\r\n") << c.line;
    }
}

TEST_F(TrackToAprs, SymbolsComeFromTheSettings) {
    writeFile("in.plk", plkFile({kGoldenTrack[4]}));
    writeFile("in.wpt", fixture("waypoints.wpt"));
    // These differ from the symbols of the other tests and from each other, so a swapped or fixed
    // symbol shows.
    settings.aprs1 = ">";
    settings.aprs2 = "#";
    std::string waypoints = "in.wpt";
    EXPECT_TRUE(convert(TrackSource::Plk, "in.plk", "out.hst", &waypoints));
    std::vector<std::string> lines = linesOf(readFile("out.hst"));
    // The one track point makes the last line; the three before it come from the waypoint file.
    ASSERT_EQ(lines.size(), 4u);
    // The first waypoint stands where the track point does.
    EXPECT_EQ(lines[0], "HOME      000000 @000000/0807.00N/01622.12E#000/000/");
    EXPECT_EQ(lines[3], "          051234 @051234/0807.00N/01622.12E>000/000/");
}

TEST_F(TrackToAprs, TruncatedPlkConvertsWholeRecordsAndEndsNormally) {
    std::vector<RawPoint> whole(kGoldenTrack.begin(), kGoldenTrack.begin() + 4);
    // A single byte of the fifth record must give no line. The history has no headers, so four
    // whole records are four lines.
    writeFile("in.plk", plkFile(whole, false) + plkRecord(kGoldenTrack[4]).substr(0, 1));
    EXPECT_FALSE(convert(TrackSource::Plk, "in.plk", "out.hst", nullptr, false));
    std::vector<std::string> lines = linesOf(golden("track.hst"));
    lines.resize(4);
    EXPECT_EQ(linesOf(readFile("out.hst")), lines);
    EXPECT_EQ(console.row(15), "Conversion complete !");
}

TEST_F(TrackToAprs, MissingWaypointFileIsNotFoundAndCreatesNoTarget) {
    writeFile("in.plk", plkFile(kGoldenTrack));
    std::string waypoints = "missing.wpt";
    // The source exists, so the message is about the waypoint file, which has to be looked up
    // before the target is created.
    EXPECT_TRUE(convert(TrackSource::Plk, "in.plk", "out.hst", &waypoints));
    EXPECT_EQ(console.row(12), "File not found !");
    EXPECT_FALSE(std::filesystem::exists("out.hst"));
}

TEST_F(TrackToAprs, TargetThatIsTheWaypointFileIsRefusedBeforeItIsEmptied) {
    writeFile("in.plk", plkFile(kGoldenTrack));
    writeFile("in.wpt", fixture("waypoints.wpt"));
    std::string waypoints = "in.wpt";
    // The target is typed before the waypoint name, so the clash shows only after the third
    // prompt; the check must still come before the target is opened for writing, which would empty
    // the file.
    EXPECT_TRUE(convert(TrackSource::Plk, "in.plk", "in.wpt", &waypoints));
    EXPECT_EQ(console.row(11), "   to combine: (.WPT)  ? in.wpt");
    EXPECT_EQ(console.row(12), "Target is the source file !");
    EXPECT_EQ(readFile("in.wpt"), fixture("waypoints.wpt"));
}

}  // namespace
}  // namespace plotkeep::convert
