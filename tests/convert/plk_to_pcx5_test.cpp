/*
 * Checks the PLK to PCX5 conversion from the raw points of the source to the text of the target
 * and the rows of the screen. A test writes in.plk, lets the converter run on a fake console with
 * its keys typed beforehand, then reads back out.trk or the console. The test of dropped times
 * calls the conversion without a console, as it needs the count in the result. Eleven header lines
 * open the target, so the first track line is lines[11].
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/conversion_menu.h"
#include "convert/jobs.h"
#include "convert/recording_report.h"
#include "convert_test_support.h"

namespace plotkeep::convert {
namespace {

using namespace testkit;
using platform::FakeConsole;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

class PlkToPcx5 : public ConverterTest {
protected:
    // With closingKey false the keys run out at the closing message: the run returns false and the
    // finished screen stays up for dump() and row().
    bool convert(const std::string& source, const std::string& target, bool closingKey = true) {
        return convertWith(convertPlkToPcx5, source, target, closingKey);
    }
};

TEST_F(PlkToPcx5, StartedFromTheMenuWritesTheGoldenTrackAndKeepsTheSource) {
    writeFile("in.plk", plkFile(kGoldenTrack));
    EXPECT_TRUE(fromMenu("1in.plk\rout.trk\r "));
    EXPECT_EQ(readFile("out.trk"), golden("track.trk"));
    EXPECT_TRUE(std::filesystem::exists("in.plk"));
}

TEST_F(PlkToPcx5, ScreenHasPromptsDotsAndClosingMessageOnTheirRows) {
    writeFile("in.plk", plkFile(kGoldenTrack));
    EXPECT_FALSE(convert("in.plk", "out.trk", false));
    // The closing message is on row 15 and ten empty rows follow, so the dump covers 25 rows.
    EXPECT_EQ(console.dump(),
              "\n"
              "Convert PLK to PCX5 format ...\n"
              "\n\n\n"
              "Source File: (.PLK)  ? in.plk\n"
              "\n"
              "Target File: (.TRK)  ? out.trk\n"
              "\n\n\n\n"
              "Converting .\n"
              "\n"
              "Conversion complete !\n" +
                  std::string(10, '\n'));
    EXPECT_EQ(console.beeps(), 1);
}

// A receiver's 90 degrees north (400000h) gave "S27000.00257" and a T line
// one character too long, which shifted every column after it.
TEST_F(PlkToPcx5, NorthPoleKeepsTheColumnsOfEveryTrackLine) {
    // The second point is one step below the first in both fields: its latitude still reads as 90
    // degrees, while 7FFFFFh is east and 800000h west.
    writeFile("in.plk", plkFile({{0x400000, 0x800000, k1995, 1}, {0x3FFFFF, 0x7FFFFF, k1995, 0}}));
    EXPECT_TRUE(convert("in.plk", "out.trk"));
    std::vector<std::string> lines = linesOf(readFile("out.trk"));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[11], "T  N9000.00000 W18000.00000 01-JAN-95 00:00:00 -9999");
    EXPECT_EQ(lines[12], "T  N9000.00000 E18000.00000 01-JAN-95 00:00:00 -9999");
}

// A two-digit year holds 1990 to 2089: a later time would read back a
// hundred years early, so it is dropped (the line undated) and counted.
TEST_F(PlkToPcx5, TimesFrom2090OnAreDroppedAndCounted) {
    // The first two times lie one second apart, on either side of the limit; the 1995 point at the
    // end shows that a dropped time leaves later ones alone.
    writeFile("in.plk", plkFile({{0x100000, 0x100000, 3155846399u, 1},  // 2089-12-31 23:59:59
                                 {0x100000, 0x100000, 3155846400u, 0},  // 2090-01-01
                                 {0x100000, 0x100000, 0xFFFFFFFFu, 0},
                                 {0x100000, 0x100000, k1995, 0}}));
    RecordingReport report;
    ConversionResult result = plkToPcx5({"in.plk", "out.trk"}, report);
    EXPECT_EQ(result.timesDropped, 2);
    std::vector<std::string> lines = linesOf(readFile("out.trk"));
    ASSERT_EQ(lines.size(), 15u);
    // The date starts at 3 + 12 + 13 = 28, after "T  ", the latitude and the longitude with a
    // space behind each; date and time take 9 + 1 + 8 = 18.
    EXPECT_EQ(lines[11].substr(28, 18), "31-DEC-89 23:59:59");
    EXPECT_EQ(lines[12].substr(28, 18), "00-JAN-00 00:00:00");
    EXPECT_EQ(lines[13].substr(28, 18), "00-JAN-00 00:00:00");
    EXPECT_EQ(lines[14].substr(28, 18), "01-JAN-95 00:00:00");
    EXPECT_EQ(summaryLines(result),
              std::vector<std::string>{"2 times dropped: outside what the target holds"});
}

TEST_F(PlkToPcx5, MarkerAloneGivesTheHeadersOnly) {
    writeFile("in.plk", std::string(kPlkEndMarker));
    EXPECT_TRUE(convert("in.plk", "out.trk"));
    std::vector<std::string> header = linesOf(golden("track.trk"));
    header.resize(11);
    EXPECT_EQ(linesOf(readFile("out.trk")), header);
    EXPECT_EQ(dotsOn(console, 13), 1);
    EXPECT_EQ(console.row(15), "Conversion complete !");
}

TEST_F(PlkToPcx5, BytesAfterTheMarkerAreIgnored) {
    // The extra record is a valid point, so reading on past the marker would add a track line.
    writeFile("in.plk", plkFile(kGoldenTrack) + plkRecord(kGoldenTrack[1]));
    EXPECT_TRUE(convert("in.plk", "out.trk"));
    EXPECT_EQ(readFile("out.trk"), golden("track.trk"));
}

TEST_F(PlkToPcx5, TruncatedPlkConvertsWholeRecordsAndEndsNormally) {
    std::vector<RawPoint> whole(kGoldenTrack.begin(), kGoldenTrack.begin() + 3);
    // Three whole records, no end marker and five bytes of the fourth: 11 header lines and 3 track
    // lines make the 14 kept below.
    writeFile("in.plk", plkFile(whole, false) + plkRecord(kGoldenTrack[3]).substr(0, 5));
    EXPECT_FALSE(convert("in.plk", "out.trk", false));
    std::vector<std::string> lines = linesOf(golden("track.trk"));
    lines.resize(14);
    EXPECT_EQ(linesOf(readFile("out.trk")), lines);
    EXPECT_EQ(console.row(15), "Conversion complete !");
}

}  // namespace
}  // namespace plotkeep::convert
