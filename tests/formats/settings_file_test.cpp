/*
 * Checks that settings survive the way to the text of plotkeep.ini and back, and that overlong
 * APRS symbols are refused. A table feeds hand-written texts to parseSettings; the write tests
 * compare settingsFileText with exact bytes or send its output back through parseSettings. Quoting
 * ties the two together: the writer must quote whatever the reader would split or trim. The last
 * test covers the symbol lookups and the error texts.
 */
#include "formats/settings_file.h"

#include <gtest/gtest.h>

#include "platform/file_error.h"
#include "support/screens.h"

namespace plotkeep::formats {
namespace {

struct ReadCase {
    // Becomes part of the gtest test name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    std::string text;
    // Fields are given in file order, the rate last. A row with six values leaves the rate empty,
    // and {} leaves every field empty, which is not the same as defaultSettings().
    Settings expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class SettingsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SettingsRead, TakesSixFields) {
    EXPECT_EQ(parseSettings(GetParam().text), GetParam().expected);
}

// Comma and line end separate fields alike, so the rows differ in layout more than in meaning.
// Position decides the field: an empty line still uses one up, as in EmptyLinesAreEmptyFields,
// where 1 lands in the third. The seventh counts only with its baud= tag. Ctrl-Z cuts the text
// off, so 2 before it is kept and 3 after it is not read.
INSTANTIATE_TEST_SUITE_P(
    Forms, SettingsRead,
    ::testing::Values(
        ReadCase{"OneALine", "1\r\n2\r\n1\r\n/\r\n\\\r\n8\r\n", {"1", "2", "1", "/", "\\", "8"}},
        ReadCase{"CommaSeparated", "1,2,1,/,\\,8\r\n", {"1", "2", "1", "/", "\\", "8"}},
        ReadCase{"MixedSeparators", "1,2\r\n1\r\n/,\\\r\n8", {"1", "2", "1", "/", "\\", "8"}},
        ReadCase{"LinuxLineEnds", "1\n2\n1\n/\n\\\n8\n", {"1", "2", "1", "/", "\\", "8"}},
        ReadCase{"BlanksAroundFieldsDropped", "  1  , 2\r\n", {"1", "2", "", "", "", ""}},
        ReadCase{
            "QuotedKeepsCommaAndBlanks", "1,1,1,\",\",\" \",8\r\n", {"1", "1", "1", ",", " ", "8"}},
        ReadCase{"QuotedRunsOverLineEnds", "\"a\r\nb\",x\r\n", {"a\r\nb", "x", "", "", "", ""}},
        ReadCase{"TextAfterClosingQuotePassedOver", "\"a\"junk,b\r\n", {"a", "b", "", "", "", ""}},
        ReadCase{"MissingFieldsStayEmpty", "1\r\n2\r\n", {"1", "2", "", "", "", ""}},
        ReadCase{"EmptyFile", "", {}},
        ReadCase{"EmptyLinesAreEmptyFields", "\r\n\r\n1\r\n", {"", "", "1", "", "", ""}},
        ReadCase{"LinesAfterTheSixthIgnored",
                 "1\r\n1\r\n1\r\n/\r\n\\\r\n8\r\nmore\r\n",
                 {"1", "1", "1", "/", "\\", "8"}},
        ReadCase{"RateAsTheSeventhField",
                 "1\r\n1\r\n1\r\n/\r\n\\\r\n8\r\nbaud=115200\r\n",
                 {"1", "1", "1", "/", "\\", "8", "115200"}},
        ReadCase{"RateOnTheLineOfTheSixth",
                 "1,2,1,/,\\,8,baud=19200",
                 {"1", "2", "1", "/", "\\", "8", "19200"}},
        ReadCase{"SeventhFieldWithoutTheTagIgnored",
                 "1\r\n1\r\n1\r\n/\r\n\\\r\n8\r\n115200\r\n",
                 {"1", "1", "1", "/", "\\", "8"}},
        ReadCase{"CtrlZEndsTheFile", "1\r\n2\x1a\r\n3\r\n", {"1", "2", "", "", "", ""}}),
    [](const auto& param) { return param.param.name; });

TEST(SettingsWrite, DefaultsAreSixBareLines) {
    EXPECT_EQ(settingsFileText(defaultSettings()), plotkeep::testing::kDefaultSettingsFile);
}

// A rate set is the seventh line; a file without one keeps its six.
TEST(SettingsWrite, RateIsASeventhLineOnlyWhenSet) {
    Settings s = defaultSettings();
    s.baud = "57600";
    EXPECT_EQ(settingsFileText(s),
              std::string(plotkeep::testing::kDefaultSettingsFile) + "baud=57600\r\n");
    // The tag is written to the file but is not part of the value: the field must come back as
    // 57600, without baud=.
    EXPECT_EQ(parseSettings(settingsFileText(s)), s);
}

// Written bare, the comma would read as two empty fields and push the 8 out of place, and the
// blank would be trimmed to nothing. Fields that need no quotes stay bare.
TEST(SettingsWrite, FieldThatWouldNotReadBackIsQuoted) {
    Settings s = defaultSettings();
    s.aprs1 = ",";
    s.aprs2 = " ";
    EXPECT_EQ(settingsFileText(s), "1\r\n1\r\n1\r\n\",\"\r\n\" \"\r\n8\r\n");
}

// Every printable character as either symbol must survive a save and a
// start (a comma used to shift every later field; a blank used to vanish).
TEST(SettingsWrite, EveryPrintableCharacterRoundTrips) {
    // The loop ends at '~', code 126, so the increment stays within a signed char.
    for (char c = ' '; c <= '~'; ++c) {
        if (c == '"') continue;  // refused by the setup menu: the format cannot hold it
        Settings s = defaultSettings();
        s.aprs1 = std::string(1, c);
        s.aprs2 = std::string(1, c);
        EXPECT_EQ(parseSettings(settingsFileText(s)), s) << "character '" << c << "'";
    }
}

TEST(SettingsWrite, ControlCharactersRoundTrip) {
    // The line feed survives only because a quoted field may run over line ends; bare, it would
    // split the symbol's line in two.
    for (char c : {'\x1b', '\t', '\x01', '\n'}) {
        Settings s = defaultSettings();
        s.aprs1 = std::string(1, c);
        // The code is printed as a number, since the raw character could disturb the terminal.
        EXPECT_EQ(parseSettings(settingsFileText(s)), s) << "code " << int(c);
    }
}

}  // namespace
}  // namespace plotkeep::formats

namespace plotkeep::formats {
namespace {

TEST(SettingsSymbols, EmptyIsTheResetValueAndLongerThanOneIsRefused) {
    Settings settings;
    // The fields themselves are still empty; the lookup supplies the reset symbol.
    EXPECT_EQ(aprsTrackSymbol(settings), "/");
    EXPECT_EQ(aprsWaypointSymbol(settings), "\\");
    settings.aprs1 = "A";
    settings.aprs2 = "B";
    EXPECT_EQ(aprsTrackSymbol(settings), "A");
    EXPECT_EQ(aprsWaypointSymbol(settings), "B");
    EXPECT_NO_THROW(refuseLongAprsSymbols(settings));
    settings.aprs1 = "AB";
    // Both symbols are now too long, and the error expected below names aprs1, so that one is
    // checked first. The text is an escape character and three printable ones.
    settings.aprs2 = std::string("\x1b[2J", 4);
    try {
        refuseLongAprsSymbols(settings);
        // Reached only if nothing was thrown; without it a missing refusal would pass unnoticed.
        ADD_FAILURE() << "aprs1 AB taken";
    } catch (const platform::FileError& error) {
        EXPECT_STREQ(error.what(),
                     "plotkeep.ini: aprs1, the APRS symbol of track points, is \"AB\": one "
                     "character, please");
        // The menus' row under "File access error !".
        EXPECT_EQ(error.reason(), "Symbol aprs1 in plotkeep.ini: too long");
    }
    // An empty symbol is accepted, which lets the check go on to aprs2.
    settings.aprs1 = "";
    try {
        refuseLongAprsSymbols(settings);
        ADD_FAILURE() << "aprs2 taken";
    } catch (const platform::FileError& error) {
        // The escape character appears as a question mark, so showing the message cannot send a
        // control sequence to the terminal.
        EXPECT_STREQ(error.what(),
                     "plotkeep.ini: aprs2, the APRS symbol of waypoints, is \"?[2J\": one "
                     "character, please");
    }
}

}  // namespace
}  // namespace plotkeep::formats
