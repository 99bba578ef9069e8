/*
 * Drives the converter from NMEA position logs to APRS history files through a fake console, then
 * compares the files and screens it leaves. A test writes a source file, queues the two file names
 * and mostly a closing key, and only then runs the converter, which reads its answers from that
 * queue. historyOf does this on a fresh console, which suits tables of cases, while convert uses
 * the fixture's own console so that its screen can be looked at afterwards. Both pass on the
 * fixture's settings, so a test that changes the symbol must do so before converting.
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
using plotkeep::testing::writeFile;

// kRmc, kRmz and kRecord belong together. Day 23 and time 1235 come from the RMC, whose seconds 19
// are dropped, and its minutes are cut, not rounded, so 07.038 gives 07.03. kRecord stops before
// the altitude so that a test can add its own.
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
const std::string kRmz = "$PGRMZ,1493,f,3*24";
const std::string kGllTwoDecimals = "$GPGLL,4807.04,N,01131.00,E,123519,A*2A";
const std::string kRecord = "          231235 @231235/4807.03N/01131.00E/000/000/";

std::string crlf(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

class NmeaToAprs : public ConverterTest {
protected:
    // The symbol stands right after the longitude's E, which is where kRecord has its slash.
    void SetUp() override { settings.aprs1 = "/"; }
    // Without the closing key the run comes back false, with the final screen still there to be
    // dumped.
    bool convert(const std::string& source, const std::string& target, bool closingKey = true) {
        console.type(source + "\r" + target + "\r");
        if (closingKey) console.type(" ");
        return runConverter(console, [&] { convertNmeaToAprs(console, settings); });
    }
    // The history written for source, run on a console of its own.
    // The history made of source; empty when none is made (no record).
    std::string historyOf(const std::string& source) {
        writeFile("in.nme", source);
        // A file left by the case before would otherwise be taken for this one's result when the
        // converter makes none.
        std::filesystem::remove("out.hst");
        FakeConsole run;
        run.type("in.nme\rout.hst\r ");
        EXPECT_TRUE(runConverter(run, [&] { convertNmeaToAprs(run, settings); }));
        return std::filesystem::exists("out.hst") ? readFile("out.hst") : std::string();
    }

    formats::Settings settings;
};

TEST_F(NmeaToAprs, WorkedExamples) {
    EXPECT_EQ(historyOf(crlf({kRmc, kRmz})), crlf({kRecord + "A=001493"}));
    // A GLL sentence carries no date, so the day reads 00; with no RMZ after it the altitude is
    // six zeros.
    EXPECT_EQ(historyOf(crlf({kGllTwoDecimals})),
              crlf({"          001235 @001235/4807.04N/01131.00E/000/000/A=000000"}));
}

TEST_F(NmeaToAprs, StartedFromTheMenuConvertsTheTracklogSets) {
    writeFile("in.nme", fixture("tracklog.nme"));
    // The leading 5 picks this converter in the menu and the rest answers its prompts. No key may
    // be left over at the end.
    EXPECT_TRUE(fromMenu("5in.nme\rout.hst\r ", settings));
    EXPECT_EQ(readFile("out.hst"), golden("tracklog.hst"));
    EXPECT_FALSE(console.keysLeft());
}

TEST_F(NmeaToAprs, ScreenHasPromptsDotsAndClosingMessageOnTheirRows) {
    writeFile("in.nme", fixture("tracklog.nme"));
    EXPECT_FALSE(convert("in.nme", "out.hst", false));
    EXPECT_EQ(console.dump(),
              "\n"
              "Convert NMEA to APRS format ...\n"
              "\n\n\n"
              "Source File: (.NME)  ? in.nme\n"
              "\n"
              "Target File: (.HST)  ? out.hst\n"
              "\n\n\n\n"
              "Converting .\n"
              "\n"
              "Conversion complete !\n" +
                  std::string(10, '\n'));
    EXPECT_EQ(console.beeps(), 1);
}

// Which sentence closes which record, and with what altitude.
TEST_F(NmeaToAprs, RecordsAndTheAltitudesThatCloseThem) {
    // One minute later than kRmc: the digit 5 becomes 6, the two differ by an xor of 3, and so the
    // checksum goes from 6A to 69.
    const std::string rmc2 = "$GPRMC,123619,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*69";
    const std::string record2 = "          231236 @231236/4807.03N/01131.00E/000/000/";
    const std::string gll = "$GPGLL,4807.038,N,01131.000,E,123519,A*25";
    // A record stays open from its RMC until an RMZ or another RMC closes it. An RMC closes it
    // with the last altitude taken, hence 001493 for both rmc2 records in the first case. An RMZ
    // with no record open is ignored altogether: after the void RMC, 1493 is lost and rmc2 ends
    // with 000000. A wrong checksum makes a sentence damaged, a missing one does not.
    struct {
        const char* what;
        // The Ctrl-Z case splits its string literal because a hex escape takes in the hex digits
        // after it, and 93 would join the 1a.
        std::string source;
        std::string history;
    } cases[] = {
        {"two RMC in a row keep the altitude as it stood", crlf({kRmc, kRmz, rmc2, rmc2, kRmz}),
         crlf({kRecord + "A=001493", record2 + "A=001493", record2 + "A=001493"})},
        {"two RMC in a row before any RMZ", crlf({kRmc, rmc2, kRmz}),
         crlf({kRecord + "A=000000", record2 + "A=001493"})},
        {"RMZ before the first record is skipped", crlf({kRmz, kRmc}),
         crlf({kRecord + "A=000000"})},
        {"further RMZ lines are skipped", crlf({kRmc, kRmz, "$PGRMZ,77,f,3", rmc2}),
         crlf({kRecord + "A=001493", record2 + "A=001493"})},
        {"GLL lines are skipped when there are RMC lines", crlf({gll, kRmc, gll, kRmz, gll}),
         crlf({kRecord + "A=001493"})},
        {"GLL records have day 00", crlf({gll, kRmz}),
         crlf({"          001235 @001235/4807.03N/01131.00E/000/000/A=001493"})},
        {"other lines between", crlf({kRmc, "$GPGSA,A,3", "", "$gprmz,12", kRmz}),
         crlf({kRecord + "A=001493"})},
        {"last record without RMZ", crlf({kRmc}), crlf({kRecord + "A=000000"})},
        {"no line end at all", kRmc + "\r\n" + kRmz, crlf({kRecord + "A=001493"})},
        {"Ctrl-Z mid-line ends the file",
         kRmc +
             "\r\n$PGRMZ,14\x1a"
             "93,f\r\n" +
             rmc2 + "\r\n",
         crlf({kRecord + "A=000014"})},
        {"a void RMC gives no record but closes the one before",
         crlf({kRmc, "$GPRMC,123619,V,,,,,,,230394,,*30", kRmz, rmc2}),
         crlf({kRecord + "A=000000", record2 + "A=000000"})},
        {"a damaged RMC likewise",
         crlf({kRmc, "$GPRMC,123619,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", kRmz}),
         crlf({kRecord + "A=000000"})},
        {"a damaged RMZ is passed over", crlf({kRmc, "$PGRMZ,1493,f,3*25", rmc2, kRmz}),
         crlf({kRecord + "A=000000", record2 + "A=001493"})},
        {"an RMC cut before its position gives none", crlf({"$GPRMC,1235"}), ""},
        {"any talker",
         crlf({"$GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*74", kRmz}),
         crlf({kRecord + "A=001493"})},
        // Other receivers' widths: minutes to four decimals, hundredths of a
        // second, speed and course of three characters, a mode indicator.
        {"other widths give the same columns",
         crlf({"$GPRMC,123519.00,A,4807.0389,N,01131.0001,E,0.0,0.0,230394,,,A*56", kRmz}),
         crlf({kRecord + "A=001493"})},
        {"a void GLL in a file without RMC", crlf({"$GPGLL,,,,,123519.00,V,N*47", gll}),
         crlf({"          001235 @001235/4807.03N/01131.00E/000/000/A=000000"})},
    };
    for (const auto& c : cases) EXPECT_EQ(historyOf(c.source), c.history) << c.what;
}

// The altitude ends at a comma, a checksum star or the end of the line, and is fitted to six
// columns. Short text gets zeros in front, so 93.5 gives 0093.5; long text keeps its last six
// characters, so 1234567 gives 234567. An empty or negative field gives zeros.
TEST_F(NmeaToAprs, AltitudeDigitsAreCopiedAsText) {
    struct {
        std::string rmz;
        std::string altitude;
    } cases[] = {
        {"$PGRMZ,1493,f,3*24", "A=001493"},
        {"$PGRMZ,1234567,f,3", "A=234567"},
        {"$PGRMZ,,f,3", "A=000000"},
        {"$PGRMZ,-12,f,3", "A=000000"},
        {"$PGRMZ,93.5,f,3", "A=0093.5"},
        {"$PGRMZ,", "A=000000"},
        {"$PGRMZ", "A=000000"},
        {"$PGRMZ 42", "A=000000"},  // not an altitude sentence
        {"$PGRMZ,42", "A=000042"},
        {"$PGRMZ,42*78", "A=000042"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(historyOf(crlf({kRmc, c.rmz})), crlf({kRecord + c.altitude})) << c.rmz;
}

TEST_F(NmeaToAprs, SymbolComesFromTheSettings) {
    settings.aprs1 = ">";
    EXPECT_EQ(historyOf(crlf({kRmc, kRmz})),
              crlf({"          231235 @231235/4807.03N/01131.00E>000/000/A=001493"}));
}

TEST_F(NmeaToAprs, WithoutPositionSentencesSaysSoAndKeepsTheOldTarget) {
    // The second source has an altitude, a GGA and a lower-case $gprmc, none of which counts as a
    // position sentence: names are matched in upper case.
    for (std::string source : {std::string(), crlf({kRmz, "$GPGGA,123519", "$gprmc,123519"})}) {
        writeFile("in.nme", source);
        writeFile("out.hst", "old");
        // Both rounds share the fixture's console, so the first round's screen has to go before
        // the rows are checked again.
        console.clear();
        EXPECT_TRUE(convert("in.nme", "out.hst"));
        EXPECT_EQ(console.row(13), "Converting");
        EXPECT_EQ(console.row(15), "No $GPRMC or $GPGLL string found !");
        EXPECT_EQ(readFile("out.hst"), "old");
    }
}

// Receivers of other makes put their fields elsewhere; their logs give odd
// fields, but every line is read and nothing is read past a line's end.
TEST_F(NmeaToAprs, RealLogsConvert) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(PLOTKEEP_FIXTURES) / "nmea")) {
        if (entry.path().extension() != ".nme") continue;
        std::string history = historyOf(readFile(entry.path()));
        std::string stem = entry.path().stem().string();
        // These three logs have a stored history to match. For the others the test asks only that
        // a record opens with its ten blanks.
        if (stem == "garmin38" || stem == "garmin48" || stem == "tn204") {
            EXPECT_EQ(history, golden("nmea/" + stem + ".hst")) << stem;
        } else {
            for (const std::string& line : linesOf(history))
                EXPECT_TRUE(line.starts_with("          ")) << stem << ": " << line;
        }
    }
}

TEST_F(NmeaToAprs, JunkAndOverlongLinesAreReadSafely) {
    // 131 is odd, so i * 131 passes through all 256 byte values in each 256 steps, 16 times over.
    // The junk therefore holds CR, LF and zero bytes too.
    std::string junk;
    // Every byte but Ctrl-Z, which ends a text file.
    for (int i = 0; i < 4096; ++i)
        if ((i * 131) % 256 != 26) junk += static_cast<char>((i * 131) % 256);
    // The first line has no comma after its name and gives no record. The second has a whole
    // position, followed by a field too long for the date to be reached.
    std::string source = "$GPRMC" + std::string(200000, '9') + "\r\n" +
                         "$GPRMC,123519,A,4807.038,N,01131.000,E," + std::string(200000, '9') +
                         "\r\n" + junk + "\r\n" +
                         crlf({kRmc, "$PGRMZ," + std::string(100000, '1')});
    std::string history = historyOf(source);
    std::vector<std::string> lines = linesOf(history);
    ASSERT_EQ(lines.size(), 2u);
    // Cut at its 4096th character, the second line has lost its date.
    EXPECT_EQ(lines[0], "          001235 @001235/4807.03N/01131.00E/000/000/A=000000");
    EXPECT_EQ(lines[1], kRecord + "A=111111");
}

}  // namespace
}  // namespace plotkeep::convert
