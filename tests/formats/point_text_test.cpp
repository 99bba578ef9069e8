/*
 * Checks the texts made from a packed track point: two 24-bit position values and a 32-bit time
 * stamp go through pointOf into a PointText, whose whole texts and cut-out parts are compared with
 * literals. Two parameterized suites carry the tables, one for whole points at the ends of the
 * ranges, one for dates alone with the position held at zero. The single tests after them take the
 * parts, whose place in the latitude text depends on its number of degree digits. Each test makes
 * its own points.
 */
#include "formats/point_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "support/packed_point.h"

namespace plotkeep::formats {
namespace {

using plotkeep::testing::littleEndian;
using plotkeep::testing::pointOf;

// That is 1827 days of 86400 seconds: five years with the leap day of 1992 make 1826, and the
// count starts one day before 1990. It is the first stamp with a calendar date; one second less
// gives 00-JAN-00.
constexpr std::uint32_t k1995 = 157852800;  // 1 January 1995 00:00:00

// The raw values count 0x3FFFFF units to 90 degrees and 0x7FFFFF to 180. For south and west the
// magnitude is the 24-bit complement: 0xC00000 becomes 0x3FFFFF, so S9000.00000, and 0xFFFFFF
// becomes zero, not one unit.
struct PointCase {
    std::uint32_t latitude;
    std::uint32_t longitude;
    std::uint32_t time;
    // Minutes are cut after five decimals, not rounded: 2246551 units are 2892.345975 minutes, so
    // 48 degrees and 12.34597, where rounding would give 12.34598.
    std::string latitudeText;
    std::string longitudeText;
    // The year has two digits, so 2000 and 2100 both read 00. Day 00 occurs in no real date and
    // marks a stamp before 1995.
    std::string date;
    std::string timeText;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of PointCase.
// std::hex sticks to the stream, hence std::dec before the time stamp.
void PrintTo(const PointCase& c, std::ostream* os) {
    *os << std::hex << c.latitude << "h " << c.longitude << "h " << std::dec << c.time;
}

class FormatPoint : public ::testing::TestWithParam<PointCase> {};

// EXPECT instead of ASSERT lets a failing row report all its differing texts, which tells a wrong
// position from a wrong time.
TEST_P(FormatPoint, Texts) {
    const PointCase& c = GetParam();
    PointText point = pointOf(c.latitude, c.longitude, c.time);
    EXPECT_EQ(point.latitude(), c.latitudeText);
    EXPECT_EQ(point.longitude(), c.longitudeText);
    EXPECT_EQ(point.date(), c.date);
    EXPECT_EQ(point.time(), c.timeText);
}

// Time stamps are seconds since 31 December 1989; k1995 + s is s seconds
// into 1995.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, FormatPoint,
    ::testing::Values(
        PointCase{0x000000, 0x000000, k1995, "N0000.00000", "E00000.00000", "01-JAN-95",
                  "00:00:00"},
        PointCase{0x3FFFFF, 0x7FFFFF, k1995 - 1, "N9000.00000", "E18000.00000", "00-JAN-00",
                  "00:00:00"},
        PointCase{0xFFFFFF, 0x800000, k1995 + 36633600, "S0000.00000", "W18000.00000", "29-FEB-96",
                  "00:00:00"},
        PointCase{0xC00000, 0xFFFFFF, k1995 + 36720000, "S9000.00000", "W00000.00000", "01-MAR-96",
                  "00:00:00"},
        // A is exactly 30 degrees.
        PointCase{1398101, 0, k1995 + 94694400, "N3000.00000", "E00000.00000", "01-JAN-98",
                  "00:00:00"},
        // A whole number of minutes keeps its five zero decimals.
        PointCase{378264, 0, k1995 + 162864000, "N0807.00000", "E00000.00000", "29-FEB-00",
                  "00:00:00"},
        // One unit is about 0.0012875 minute, truncated to five decimals.
        PointCase{1, 1, k1995 + 162950400, "N0000.00128", "E00000.00128", "01-MAR-00", "00:00:00"},
        PointCase{2246551, 762837, k1995 + 189388799, "N4812.34597", "E01622.12249", "31-DEC-00",
                  "23:59:59"},
        PointCase{2246551, 762837, k1995 + 94694400 + 155 * 86400 + 45296, "N4812.34597",
                  "E01622.12249", "05-JUN-98", "12:34:56"},
        // 400000h is what a receiver sends for 90 degrees north (2^30
        // semicircles): the pole, not 270 degrees south, which also took a
        // twelfth character and shifted every column after it.
        PointCase{0x400000, 0x800000, k1995 + 289094399, "N9000.00000", "W18000.00000", "28-FEB-04",
                  "23:59:59"},
        // The other ends of what a receiver sends: 90 degrees south (-2^30)
        // and 180 degrees (-2^31, the same meridian east and west).
        PointCase{0xC00000, 0x800000, k1995, "S9000.00000", "W18000.00000", "01-JAN-95",
                  "00:00:00"},
        PointCase{0x3FFFFF, 0x7FFFFF, k1995, "N9000.00000", "E18000.00000", "01-JAN-95",
                  "00:00:00"},
        // Latitudes from 400001h to BFFFFFh are outside the format and taken
        // as south, beyond 90 degrees.
        PointCase{0x400001, 0, k1995 + 289094399, "S27000.00128", "E00000.00000", "28-FEB-04",
                  "23:59:59"},
        PointCase{0xB8E38E, 0, k1995 + 289094400, "S10000.00042", "E00000.00000", "29-FEB-04",
                  "00:00:00"},
        PointCase{0xB8E38F, 0, 0, "S9959.99914", "E00000.00000", "00-JAN-00", "00:00:00"},
        PointCase{0xBFFFFF, 0, 0, "S9000.00128", "E00000.00000", "00-JAN-00", "00:00:00"}));

// Rows for the calendar alone; the expected time of day shows that a stamp next to midnight falls
// on the right side of it.
struct DateCase {
    std::uint32_t time;
    std::string date;
    std::string timeText;
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << c.time << " -> " << c.date; }

class FormatPointDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(FormatPointDate, Texts) {
    PointText point = pointOf(0, 0, GetParam().time);
    EXPECT_EQ(point.date(), GetParam().date);
    EXPECT_EQ(point.time(), GetParam().timeText);
}

// The rows sit on both sides of each leap day from 2008 to 2024, where a wrong day count first
// shows. The largest 32-bit stamp falls in 2126, so its year reads 26.
INSTANTIATE_TEST_SUITE_P(
    AfterFebruary2004, FormatPointDate,
    ::testing::Values(
        DateCase{447033600, "01-MAR-04", "00:00:00"}, DateCase{573177600, "29-FEB-08", "00:00:00"},
        DateCase{573264000, "01-MAR-08", "00:00:00"}, DateCase{699408000, "29-FEB-12", "00:00:00"},
        DateCase{699494400, "01-MAR-12", "00:00:00"}, DateCase{825638400, "29-FEB-16", "00:00:00"},
        DateCase{825724800, "01-MAR-16", "00:00:00"}, DateCase{951868800, "29-FEB-20", "00:00:00"},
        DateCase{951955200, "01-MAR-20", "00:00:00"}, DateCase{1078099200, "29-FEB-24", "00:00:00"},
        DateCase{1078185600, "01-MAR-24", "00:00:00"},
        // 2100 is not a leap year.
        DateCase{3476476799, "28-FEB-00", "23:59:59"},
        DateCase{3476476800, "01-MAR-00", "00:00:00"},
        DateCase{0xFFFFFFFF, "06-FEB-26", "06:28:15"}, DateCase{k1995 - 1, "00-JAN-00", "00:00:00"},
        DateCase{0, "00-JAN-00", "00:00:00"}));

TEST(FormatPointParts, AreCutFromTheWholeTexts) {
    // 94694400 seconds are the 1096 days of 1995 to 1997. Another 155 days reach 5 June 1998, and
    // 45296 is 12 * 3600 + 34 * 60 + 56.
    PointText point = pointOf(2246551, 0x800000 + 1000, k1995 + 94694400 + 155 * 86400 + 45296);
    EXPECT_EQ(point.latHemisphere(), "N");
    EXPECT_EQ(point.latDegrees(), "48");
    EXPECT_EQ(point.latMinutes(), "12.34597");
    // The complement of the raw value is 1000 units short of 0x7FFFFF. At about 0.00128746 minute
    // each that is 1.28746 minutes below 180 degrees, so 179 degrees and 58.71253.
    EXPECT_EQ(point.longitude(), "W17958.71253");
    EXPECT_EQ(point.lonHemisphere(), "W");
    EXPECT_EQ(point.lonDegrees(), "179");
    EXPECT_EQ(point.lonMinutes(), "58.71253");
    EXPECT_EQ(point.day(), "05");
    EXPECT_EQ(point.month(), "JUN");
    EXPECT_EQ(point.year(), "98");
    EXPECT_EQ(point.hours(), "12");
    EXPECT_EQ(point.minutes(), "34");
    EXPECT_EQ(point.seconds(), "56");
}

// The whole text is S27000.00128, one character longer than usual. A cut at fixed places would
// give 27 and 000.00128.
TEST(FormatPointParts, ThreeDigitLatitudeDegreesMoveTheMinutes) {
    PointText point = pointOf(0x400001, 0, 0);
    EXPECT_EQ(point.latHemisphere(), "S");
    EXPECT_EQ(point.latDegrees(), "270");
    EXPECT_EQ(point.latMinutes(), "00.00128");
}

// The raw value is one above 0x3FFFFF yet has the same text, so the parts must be cut as for any
// two-digit latitude.
TEST(FormatPointParts, NorthPoleHasTwoDegreeDigits) {
    PointText point = pointOf(0x400000, 0, 0);
    EXPECT_EQ(point.latitude(), "N9000.00000");
    EXPECT_EQ(point.latDegrees(), "90");
    EXPECT_EQ(point.latMinutes(), "00.00000");
}

// The parts come from the placeholder texts 00-JAN-00 and 00:00:00, so a caller gets two digits
// here too, never an empty part.
TEST(FormatPointParts, OutOfRangeTimeHasTwoCharacterParts) {
    PointText point = pointOf(0, 0, 12345);
    EXPECT_EQ(point.day(), "00");
    EXPECT_EQ(point.month(), "JAN");
    EXPECT_EQ(point.year(), "00");
    EXPECT_EQ(point.hours(), "00");
    EXPECT_EQ(point.minutes(), "00");
    EXPECT_EQ(point.seconds(), "00");
}

TEST(FormatPointParts, DependOnlyOnTheirOwnFields) {
    PointText first = pointOf(1, 2, k1995 + 3);
    // The result is dropped on purpose. This point differs from the others in all three fields, so
    // anything it left behind could show up in the texts compared below.
    pointOf(0x400000, 0xFFFFFF, 0xFFFFFFFF);
    PointText again = pointOf(1, 2, k1995 + 3);
    EXPECT_EQ(again.latitude(), first.latitude());
    EXPECT_EQ(again.longitude(), first.longitude());
    EXPECT_EQ(again.date(), first.date());
    EXPECT_EQ(again.time(), first.time());
}

}  // namespace
}  // namespace plotkeep::formats
