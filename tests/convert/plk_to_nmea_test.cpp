/*
 * Runs the conversion of binary PLK tracks to NMEA sentences on a scripted console and checks the
 * target file and the screen. The sources are built in memory from raw points, with or without the
 * end marker, and the expected sentences come from the golden file or a leading part of it. A run
 * without the closing key returns false and leaves the final screen to be read.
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

class PlkToNmea : public ConverterTest {
protected:
    bool convert(const std::string& source, const std::string& target, bool closingKey = true) {
        return convertWith(convertPlkToNmea, source, target, closingKey);
    }
};

// The golden track holds the cases that matter for the sentence: latitude
// value 1 ("0000.001"), 180 degrees west, minutes that must be cut rather
// than rounded ("4812.34597" gives "4812.345") and a time before the
// calendar ("000000").
TEST_F(PlkToNmea, StartedFromTheMenuWritesTheGoldenSentences) {
    writeFile("in.plk", plkFile(kGoldenTrack));
    EXPECT_TRUE(fromMenu("2in.plk\rout.nme\r "));
    EXPECT_EQ(readFile("out.nme"), golden("track.nme"));
}

TEST_F(PlkToNmea, ScreenHasPromptsDotsAndClosingMessageOnTheirRows) {
    writeFile("in.plk", plkFile(kGoldenTrack));
    EXPECT_FALSE(convert("in.plk", "out.nme", false));
    // The screen is 25 rows: the progress dots are on row 13, the closing message on row 15, and
    // ten empty rows follow.
    EXPECT_EQ(console.dump(),
              "\n"
              "Convert PLK to NMEA format ...\n"
              "\n\n\n"
              "Source File: (.PLK)  ? in.plk\n"
              "\n"
              "Target File: (.NME)  ? out.nme\n"
              "\n\n\n\n"
              "Converting .\n"
              "\n"
              "Conversion complete !\n" +
                  std::string(10, '\n'));
    EXPECT_EQ(console.beeps(), 1);
}

TEST_F(PlkToNmea, MarkerAloneGivesAnEmptyTarget) {
    writeFile("in.plk", std::string(kPlkEndMarker));
    EXPECT_TRUE(convert("in.plk", "out.nme"));
    // The target must be created even when the track has no points, so its existence is checked
    // apart from its content.
    EXPECT_TRUE(std::filesystem::exists("out.nme"));
    EXPECT_EQ(readFile("out.nme"), "");
    EXPECT_EQ(dotsOn(console, 13), 1);
    EXPECT_EQ(console.row(15), "Conversion complete !");
}

TEST_F(PlkToNmea, TruncatedPlkConvertsWholeRecordsAndEndsNormally) {
    std::vector<RawPoint> whole(kGoldenTrack.begin(), kGoldenTrack.begin() + 2);
    // Two whole records are followed by the first 10 bytes of a third, with no end marker. The end
    // of the file must then end the conversion as the marker would, and the partial record must
    // give no sentence.
    writeFile("in.plk", plkFile(whole, false) + plkRecord(kGoldenTrack[2]).substr(0, 10));
    EXPECT_FALSE(convert("in.plk", "out.nme", false));
    std::vector<std::string> lines = linesOf(golden("track.nme"));
    // The NMEA target has no header lines, so two points are exactly the first two golden lines.
    lines.resize(2);
    EXPECT_EQ(linesOf(readFile("out.nme")), lines);
    EXPECT_EQ(console.row(15), "Conversion complete !");
}

}  // namespace
}  // namespace plotkeep::convert
