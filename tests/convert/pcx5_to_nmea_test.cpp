/*
 * Runs the conversion of PCX5 track text to NMEA sentences on a scripted console and compares the
 * target file and the screen with expected text. A test writes its source, then types the file
 * names. The run returns true when the script also holds the key that the closing message waits
 * for, and false when the keys end there. The screen test needs the false run, because the closing
 * message then still stands on the screen.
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

class Pcx5ToNmea : public ConverterTest {
protected:
    bool convert(const std::string& source, const std::string& target, bool closingKey = true) {
        return convertWith(convertPcx5ToNmea, source, target, closingKey);
    }
};

// The golden PCX5 track holds the same points as the golden PLK track, so
// both converters to NMEA give the same sentences.
TEST_F(Pcx5ToNmea, StartedFromTheMenuWritesTheGoldenSentences) {
    writeFile("in.trk", golden("track.trk"));
    EXPECT_TRUE(fromMenu("8in.trk\rout.nme\r "));
    EXPECT_EQ(readFile("out.nme"), golden("track.nme"));
}

TEST_F(Pcx5ToNmea, ScreenHasPromptsDotsAndClosingMessageOnTheirRows) {
    writeFile("in.trk", golden("track.trk"));
    EXPECT_FALSE(convert("in.trk", "out.nme", false));
    // The closing message stands on row 16 here, one row lower than in the PLK to NMEA conversion,
    // and nine empty rows fill the screen to row 25.
    EXPECT_EQ(console.dump(),
              "\n"
              "Convert PCX5 TRACK to NMEA format ...\n"
              "\n\n\n"
              "Source File: (.TRK)  ? in.trk\n"
              "\n"
              "Target File: (.NME)  ? out.nme\n"
              "\n\n\n\n"
              "Converting .\n"
              "\n\n"
              "Conversion complete !\n" +
                  std::string(9, '\n'));
    EXPECT_EQ(console.beeps(), 1);
}

// Only capital "T" lines count; their fields are copied from fixed columns,
// the minutes cut to three decimals, short lines giving short fields.
TEST_F(Pcx5ToNmea, TrackLinesAreCutIntoTheirColumns) {
    // In the second case 3345.67999 gives 3345.679, where rounding would give 3345.680. The time
    // 08:09:10 loses its colons, and the date has no place in the sentence. A line of "T" alone
    // still gives a sentence with all its commas and the A.
    struct {
        std::string line;
        std::string sentence;  // empty: the line is skipped
    } cases[] = {
        {"T  N4807.03800 E01131.00000 05-JUN-98 12:35:19 -9999",
         "$GPGLL,4807.038,N,01131.000,E,123519,A*25"},
        {"T  S3345.67999 W07012.34599 15-MAR-99 08:09:10 -9999",
         "$GPGLL,3345.679,S,07012.345,W,080910,A*2A"},
        {"T  N4807.038", "$GPGLL,4807.038,N,,,,A*41"},
        {"T", "$GPGLL,,,,,,A*11"},
        {"t  N4807.03800 E01131.00000 05-JUN-98 12:35:19 -9999", ""},
        {"W  HOME   N4812.34597 E01130.99935 00-JAN-00 00:00:00 -9999", ""},
        {"H  LATITUDE    LONGITUDE    DATE      TIME     ALT    ;track", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // A new console for each case keeps the keys and the screen of one run out of the next.
        FakeConsole run;
        writeFile("in.trk", c.line + "\r\n");
        run.type("in.trk\rout.nme\r ");
        runConverter(run, [&] { convertPcx5ToNmea(run); });
        // The target of the case before is still there, so an expected empty text also shows that
        // a run without records replaces the old content.
        EXPECT_EQ(readFile("out.nme"), c.sentence.empty() ? "" : c.sentence + "\r\n") << c.line;
        if (!c.sentence.empty()) {
            // This checks the table, not the converter: a mistyped checksum in an expected
            // sentence fails here.
            EXPECT_EQ(c.sentence.substr(c.sentence.find('*')), checksumField(c.sentence));
        }
    }
}

TEST_F(Pcx5ToNmea, CtrlZEndsTheSource) {
    // The line after the Ctrl-Z is a valid track line one second later, so reading past the mark
    // would show as a second sentence with 123520.
    writeFile("in.trk",
              "T  N4807.03800 E01131.00000 05-JUN-98 12:35:19 -9999\r\n\x1a"
              "T  N4807.03800 E01131.00000 05-JUN-98 12:35:20 -9999\r\n");
    EXPECT_TRUE(convert("in.trk", "out.nme"));
    EXPECT_EQ(readFile("out.nme"), "$GPGLL,4807.038,N,01131.000,E,123519,A*25\r\n");
}

}  // namespace
}  // namespace plotkeep::convert
