/*
 * Drives the converter from NMEA position logs to GARtrip text files through a fake console and
 * compares the tab-separated text it writes. The expected text is put together from kHeader,
 * record and an altitude in metres, with crlf adding the line ends. textOf runs a source on a
 * fresh console for the tables of cases, while convert uses the fixture's console where the screen
 * or an existing target matters. In both, the answers are queued before the converter starts.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/conversion_menu.h"
#include "convert_test_support.h"
#include "support/nmea_sum.h"

namespace plotkeep::convert {
namespace {

using namespace testkit;
using platform::FakeConsole;
using plotkeep::testing::readFile;
using plotkeep::testing::summed;
using plotkeep::testing::writeFile;

// The bytes B0 and E4 are the degree sign and a-umlaut in Latin-1, so the text is compared byte by
// byte and is not UTF-8. The header takes two lines, which the junk test counts on.
const std::string kHeader =
    "Track hddd\xB0mm.mmm' WGS-84\r\n"
    "Breite      \tL\xE4nge       \t Time     \t Flag\tDescr.\tAlt\r\n";
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
const std::string kRmz = "$PGRMZ,1493,f,3*24";
const std::string kGllTwoDecimals = "$GPGLL,4807.04,N,01131.00,E,123519,A*2A";
// The record of kRmc up to its altitude, with the new-track flag f.
std::string record(char flag, const std::string& time = "133360519") {
    // The literals break off after B0 because a hex escape would take in the digits that follow.
    // Minutes are cut to hundredths and a zero is written as the third decimal, so 07.038 becomes
    // 07.030.
    return std::string("N 48\xB0") + "07.030'\tE011\xB0" + "31.000'\t " + time + " \t " + flag +
           " \t \t";
}

std::string crlf(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// An RMC sentence of Garmin widths at the date and time given.
std::string rmcAt(const std::string& date, const std::string& time) {
    // The checksum has to fit the new date and time, or the converter would treat the sentence as
    // damaged and write no record for it.
    return summed("$GPRMC," + time + ",A,4807.038,N,01131.000,E,022.4,084.4," + date + ",003.1,W");
}

class NmeaToGartrip : public ConverterTest {
protected:
    bool convert(const std::string& source, const std::string& target, bool closingKey = true) {
        return convertWith(convertNmeaToGartrip, source, target, closingKey);
    }
    // The text written for source, run on a console of its own.
    // The text made of source; the header alone when none is made (no
    // record), as it was once written.
    std::string textOf(const std::string& source) {
        writeFile("in.nme", source);
        // The return below tells from the file's presence whether a record was made, so an earlier
        // case's file must be gone.
        std::filesystem::remove("out.txt");
        FakeConsole run;
        run.type("in.nme\rout.txt\r ");
        EXPECT_TRUE(runConverter(run, [&] { convertNmeaToGartrip(run); }));
        return std::filesystem::exists("out.txt") ? readFile("out.txt") : std::string(kHeader);
    }
};

TEST_F(NmeaToGartrip, WorkedExamples) {
    // 1493 feet times 0.3048 is 455.07, cut to 455 metres.
    EXPECT_EQ(textOf(crlf({kRmc, kRmz})), kHeader + crlf({record('1') + "455"}));
    // Having no date, a GLL sentence is placed on 1 January 2000: 315619200 seconds up to that day
    // and 45319 for 12:35:19 make 315664519.
    EXPECT_EQ(textOf(crlf({kGllTwoDecimals, kRmz})),
              kHeader + crlf({std::string("N 48\xB0") + "07.040'\tE011\xB0" +
                              "31.000'\t 315664519 \t 1 \t \t455"}));
}

TEST_F(NmeaToGartrip, StartedFromTheMenuConvertsTheTracklogSets) {
    writeFile("in.nme", fixture("tracklog.nme"));
    // 6 is this converter's key in the menu.
    EXPECT_TRUE(fromMenu("6in.nme\rout.txt\r "));
    EXPECT_EQ(readFile("out.txt"), golden("tracklog.txt"));
    EXPECT_FALSE(console.keysLeft());
}

TEST_F(NmeaToGartrip, ScreenHasPromptsDotsAndClosingMessageOnTheirRows) {
    writeFile("in.nme", fixture("tracklog.nme"));
    // The closing key is held back, so the run returns false and the final screen can be dumped.
    EXPECT_FALSE(convert("in.nme", "out.txt", false));
    EXPECT_EQ(console.dump(),
              "\n"
              "Convert NMEA to GARtrip format ...\n"
              "\n\n\n"
              "Source File: (.NME)  ? in.nme\n"
              "\n"
              "Target File: (.TXT)  ? out.txt\n"
              "\n\n\n\n"
              "Converting .\n"
              "\n"
              "Conversion complete !\n" +
                  std::string(10, '\n'));
    EXPECT_EQ(console.beeps(), 1);
}

TEST_F(NmeaToGartrip, RecordsTracksAndTheAltitudesThatCloseThem) {
    const std::string rmc2 = rmcAt("230394", "123520");
    const std::string voidRmc = summed("$GPRMC,123521,V,,,,,,,230394,003.1,W");
    const std::string gll = "$GPGLL,4807.038,N,01131.000,E,123519,A*25";
    const std::string gllRecord =
        std::string("N 48\xB0") + "07.030'\tE011\xB0" + "31.000'\t 315664519 \t 1 \t \t455";
    // The flag is 1 on the first record and after a void or damaged RMC, otherwise 0. Such an RMC
    // also closes the open record with the altitude as it stood, and an RMZ that comes next finds
    // no record to close. GLL lines count only if no RMC gives a position, which is why void RMC
    // lines alone do not shut them out.
    struct {
        const char* what;
        // For the two cut cases: the first 40 characters of kRmc reach past the E to one digit of
        // the speed, so the position is whole and only the date is gone. The first 30 end after
        // 011 in the longitude, which leaves no position.
        std::string source;
        std::string records;
    } cases[] = {
        {"two RMC in a row", crlf({kRmc, kRmz, rmc2, rmc2}),
         crlf({record('1') + "455", record('0', "133360520") + "455",
               record('0', "133360520") + "455"})},
        {"two RMC in a row before any RMZ", crlf({kRmc, rmc2, kRmz}),
         crlf({record('1') + "0", record('0', "133360520") + "455"})},
        {"a void RMC closes the record and starts a new track",
         crlf({kRmc, voidRmc, kRmz, rmc2, kRmz}),
         crlf({record('1') + "0", record('1', "133360520") + "455"})},
        {"RMZ before the first record is skipped", crlf({kRmz, kRmc}), crlf({record('1') + "0"})},
        {"last record without RMZ", crlf({kRmc}), crlf({record('1') + "0"})},
        {"GLL lines are skipped when there are RMC lines", crlf({gll, kRmc, gll, kRmz}),
         crlf({record('1') + "455"})},
        {"only void RMC lines: the GLL lines instead", crlf({voidRmc, gll, kRmz, voidRmc}),
         crlf({gllRecord})},
        {"a damaged RMC closes the record and starts a new track",
         crlf({kRmc, "$GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", kRmz,
               kRmc}),
         crlf({record('1') + "0", record('1') + "0"})},
        {"a damaged RMZ is passed over", crlf({kRmc, "$PGRMZ,1493,f,3*25", rmc2, kRmz}),
         crlf({record('1') + "0", record('0', "133360520") + "455"})},
        {"any talker", crlf({summed("$GNRMC,123519,A,4807.038,N,01131.000,E,,,230394,,"), kRmz}),
         crlf({record('1') + "455"})},
        // A line cut short has no checksum left; what it still holds is read.
        {"cut before its date: dated as GLL records are", crlf({kRmc.substr(0, 40), kRmz}),
         crlf({gllRecord})},
        {"cut in its longitude: no record", crlf({kRmc.substr(0, 30), kRmz}), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(textOf(c.source), kHeader + c.records) << c.what;
}

// Seconds since 31 December 1989 on the Gregorian calendar. The years 05 to
// 89 were once all taken as 1 January 2000; they are 2005 to 2089.
TEST_F(NmeaToGartrip, TimeValuesCountSecondsOnTheCalendar) {
    // Day 1 is 1 January 1990, hence 86400. For 23 March 1994 the count is 1543 days, 133315200
    // seconds, plus 45319 for 12:35:19, which gives 133360519. Two-digit years from 90 belong to
    // the 1900s and lower ones to the 2000s. The dates around the end of February check leap
    // years: 29 February and 1 March 1992 lie 86400 apart.
    struct {
        std::string date;
        std::string time;
        std::string value;
    } cases[] = {
        {"010190", "000000", "86400"},      {"290292", "000000", "68256000"},
        {"010392", "000000", "68342400"},   {"311299", "235959", "315619199"},
        {"010100", "000000", "315619200"},  {"010304", "000000", "447033600"},
        {"230394", "123519", "133360519"},  {"010305", "000000", "478569600"},
        {"280208", "120000", "573134400"},  {"290208", "120000", "573220800"},
        {"010308", "000000", "573264000"},  {"150626", "083015", "1150446615"},
        {"311289", "235959", "3155846399"}, {"010189", "000000", "3124310400"},
    };
    for (const auto& c : cases) {
        std::string text = textOf(crlf({rmcAt(c.date, c.time)}));
        EXPECT_EQ(text, kHeader + crlf({record('1', c.value) + "0"})) << c.date << " " << c.time;
    }
}

TEST_F(NmeaToGartrip, AltitudeInFeetBecomesWholeMetres) {
    // Feet are multiplied by 0.3048 and the fraction is dropped: 3 feet are 0.91 and give 0, 4
    // feet are 1.22 and give 1. As in the APRS history, a long field counts by its last six
    // characters, so 1234567 is read as 234567 and gives 71496.
    struct {
        std::string rmz;
        std::string metres;
    } cases[] = {
        {"$PGRMZ,1493,f,3*24", "455"},
        {"$PGRMZ,,f,3", "0"},
        {"$PGRMZ,-12,f,3", "0"},
        {"$PGRMZ,93.5,f,3", "28"},
        {"$PGRMZ,1234567,f,3", "71496"},
        {"$PGRMZ,", "0"},
        {"$PGRMZ", "0"},
        {"$PGRMZ,3,f", "0"},
        {"$PGRMZ,4", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOf(crlf({kRmc, c.rmz})), kHeader + crlf({record('1') + c.metres})) << c.rmz;
}

TEST_F(NmeaToGartrip, WithoutPositionSentencesSaysSoAndKeepsTheOldTarget) {
    // The RMC in the second source is void and has empty fields; together with an RMZ that still
    // makes no record.
    for (std::string source : {std::string(), crlf({kRmz, "$GPRMC,,V,,,,,,,,,,N*53"})}) {
        writeFile("in.nme", source);
        writeFile("out.txt", "old");
        console.clear();
        EXPECT_TRUE(convert("in.nme", "out.txt"));
        EXPECT_EQ(console.row(15), "No $GPRMC or $GPGLL string found !");
        EXPECT_EQ(readFile("out.txt"), "old");
    }
}

// Other receivers' field widths give odd fields; every record line still
// has its five tabs and its line end, and nothing is read past a line.
TEST_F(NmeaToGartrip, RealLogsConvert) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(PLOTKEEP_FIXTURES) / "nmea")) {
        if (entry.path().extension() != ".nme") continue;
        std::string text = textOf(readFile(entry.path()));
        std::string stem = entry.path().stem().string();
        if (stem == "garmin38" || stem == "garmin48" || stem == "tn204") {
            EXPECT_EQ(text, golden("nmea/" + stem + ".txt")) << stem;
        } else {
            // This has to stop the test on failure, since substr below throws when the text is
            // shorter than the header.
            ASSERT_TRUE(text.starts_with(kHeader)) << stem;
            for (const std::string& line : linesOf(text.substr(kHeader.size())))
                EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 5) << stem << ": " << line;
        }
    }
}

TEST_F(NmeaToGartrip, JunkAndOverlongLinesAreReadSafely) {
    std::string source = "$GPRMC" + std::string(200000, '9') + "\r\n" +
                         "$GPRMC,123519,A,4807.038,N,01131.000,E," + std::string(200000, '9') +
                         "\r\n" + std::string(5000, '\0') + "\r\n" +
                         crlf({kRmc, "$PGRMZ," + std::string(100000, '1')});
    std::vector<std::string> lines = linesOf(textOf(source));
    // Two header lines and two records; the overlong first line and the zero bytes give none.
    ASSERT_EQ(lines.size(), 4u);
    // The second line, cut at its 4096th character, has lost its date.
    EXPECT_EQ(lines[2],
              std::string("N 48\xB0") + "07.030'\tE011\xB0" + "31.000'\t 315664519 \t 1 \t \t0");
    // The line of zero bytes between the two sentences does not start a new track, so the flag is
    // 0. Six ones of the long altitude count: 111111 feet are 33866.6 metres, cut to 33866. The
    // line end is put back because crlf adds one to the expected text.
    EXPECT_EQ(lines[3] + "\r\n", crlf({record('0') + "33866"}));
}

}  // namespace
}  // namespace plotkeep::convert
