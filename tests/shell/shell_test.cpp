#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>

#include "formats/settings_file.h"
#include "platform/fake_clock.h"
#include "platform/fake_console.h"
#include "platform/fake_serial_port.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/open_port.h"
#include "shell/app.h"
#include "support/fault_injection.h"
#include "support/screens.h"
#include "support/temp_dir.h"
#include "tracklog/tracklog.h"

namespace plotkeep::shell {
namespace {

using formats::loadSettings;
using formats::Settings;
using platform::FakeConsole;
using platform::FileError;
using platform::Key;
using platform::ScriptEnded;
using testing::helpText;
using testing::kDefaultSettingsFile;
using testing::kMainMenu;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The table counts from 0 and the screen from 1. Row 23 is only required to hold something, so its
// text may change without breaking the tests.
void expectMainMenu(const FakeConsole& console) {
    for (int row = 1; row <= 22; ++row)
        EXPECT_EQ(console.row(row), kMainMenu[row - 1]) << "row " << row;
    EXPECT_FALSE(console.row(23).empty());
}

// Runs the program on a scripted console until it ends ("5") or the script
// runs out.
void runProgram(FakeConsole& console) {
    platform::FakeSerialPorts ports;
    platform::FakeClock clock;
    platform::Devices devices{console, ports, clock};
    // The qualifier is needed: a plain runProgram would find only the overload in this unnamed
    // namespace, which hides the one outside and takes a console.
    shell::runProgram(devices);
}

// True means the program ended by itself, false that it was still waiting for a key. Tests that
// only look at the screen or the file ignore the result.
bool runScript(FakeConsole& console) {
    try {
        runProgram(console);
        return true;
    } catch (const ScriptEnded&) {
        return false;
    }
}

// The program's own name is left out and the words are joined by one blank. Blanks in front go,
// but those at the end stay, so "/? " differs from "/?".
TEST(CommandLine, IsJoinedTrimmedInFrontAndInCapitals) {
    const char* argv[] = {"plotkeep", "  /?"};
    EXPECT_EQ(commandLineText(2, argv), "/?");
    const char* trailing[] = {"plotkeep", "/? "};
    EXPECT_EQ(commandLineText(2, trailing), "/? ");
    const char* words[] = {"plotkeep", "a", "Bc"};
    EXPECT_EQ(commandLineText(3, words), "A BC");
    const char* none[] = {"plotkeep"};
    EXPECT_EQ(commandLineText(1, none), "");
}

TEST(StartUp, WithoutSettingsFileShowsFileNotFoundOnRowOneThenTheMenu) {
    TempDir dir;
    FakeConsole console;
    // The key is spent on dismissing the message. The script then runs out at the main menu, which
    // is why the run returns false.
    console.type("x");
    EXPECT_FALSE(runScript(console));
    expectMainMenu(console);
    EXPECT_EQ(console.beeps(), 1);

    FakeConsole waiting;  // before the key: the message on row 1
    try {
        runProgram(waiting);
    } catch (const ScriptEnded&) {
    }
    EXPECT_EQ(waiting.row(1), "File not found !");
}

TEST(MainMenu, IgnoresEveryOtherKeyAndEndsWithFive) {
    TempDir dir;
    writeFile("plotkeep.ini", kDefaultSettingsFile);
    FakeConsole console;
    console.type("0679aZ \r");
    console.press(Key::extended(platform::keycode::kUp));
    // An extended key whose code equals the digit 5 must not quit: the menu has to look at the
    // kind of key and not only at its code. The plain NUL below checks the opposite mix-up.
    console.press(Key::extended(static_cast<unsigned char>('5')));
    console.press(Key::plain('\0'));
    EXPECT_FALSE(runScript(console));
    expectMainMenu(console);

    FakeConsole ending;
    ending.type("5");
    EXPECT_TRUE(runScript(ending));
    EXPECT_EQ(ending.row(2), "");  // the screen is cleared on the way out
}

TEST(MainMenu, OneStartsTheDownloadWhoseReturnComesBack) {
    TempDir dir;
    writeFile("plotkeep.ini", kDefaultSettingsFile);
    FakeConsole console;
    console.type("1");
    EXPECT_FALSE(runScript(console));
    EXPECT_EQ(console.row(2), "Download from GPS ...");

    FakeConsole back;
    // The 1 opens the download menu and the 4 is read there, as its return; at the main menu the
    // same key would open the setup.
    back.type("14");
    EXPECT_FALSE(runScript(back));
    expectMainMenu(back);
}

// The setup screen after "4", with a settings file of the given values.
class SetupMenu : public ::testing::Test {
protected:
    // Writes the file before the run, because the program reads it at start-up. The 4 opens the
    // setup, so keys holds only what is typed from there on.
    void start(const std::string& ini, std::string_view keys) {
        writeFile("plotkeep.ini", ini);
        console.type("4");
        console.type(keys);
        runScript(console);
    }
    // Reads the file and not the program's memory, so a change shows here only after key 9 has
    // saved it.
    Settings saved() { return formats::parseSettings(readFile("plotkeep.ini")); }

    TempDir dir;
    FakeConsole console;
};

TEST_F(SetupMenu, ShowsLabelsAndValues) {
    // The fields stand in the order model, intf, intf2, aprs1, aprs2, wprng. The third is 1 here
    // and shows only as the unused row 9.
    start("1,2,1,/,\\,16\r\n", "");
    EXPECT_EQ(console.row(2), "SETUP Plotkeep ...");
    EXPECT_EQ(console.row(5), "(1)...GPS Model:           Garmin 40/45");
    EXPECT_EQ(console.row(7), "(2)...GPS Interface:       COM2");
    EXPECT_EQ(console.row(9), "(3)...-unused-");
    EXPECT_EQ(console.row(11), "(4)...APRS Track Char.:    \"/\"");
    EXPECT_EQ(console.row(13), "(5)...APRS Waypoint Char.: \"\\\"");
    EXPECT_EQ(console.row(15), "(6)...APRS Waypoint Range: 16");
    EXPECT_EQ(console.row(18), "(7)...RESET to Default");
    EXPECT_EQ(console.row(21), "(8)...RETURN");
    EXPECT_EQ(console.row(23), "(9)...SAVE & RETURN");
}

TEST_F(SetupMenu, ShorterValuesWipeLongerOnes) {
    start("1,1,1,/,\\,16\r\n", "16");
    // The old value was "Garmin 40/45"; without wiping, its tail would remain and the row would
    // end in "75/45".
    EXPECT_EQ(console.row(5), "(1)...GPS Model:           Garmin 75");
    EXPECT_EQ(console.row(15), "(6)...APRS Waypoint Range: 32");
}

TEST_F(SetupMenu, EmptySettingsShowNoValuesAndEmptyQuotes) {
    start("", "");
    EXPECT_EQ(console.row(5), "(1)...GPS Model:");
    EXPECT_EQ(console.row(11), "(4)...APRS Track Char.:    \"\"");
}

// A settings file of random bytes spilled over three rows: each value is
// cut where its row ends, and the other rows stay as they are.
TEST_F(SetupMenu, ValuesOfAnyLengthStayOnTheirRows) {
    // A control character, letters, "ü", a blank and DEL, over and over.
    const std::string cycle = std::string(1, '\x01') + "Az\xC3\xBC-9~ \x7f";
    std::string junk;
    for (int i = 0; i < 30; ++i) junk += cycle;
    start("1,1,1," + junk + "," + junk + "," + junk + "\r\n", "");
    EXPECT_EQ(console.row(9), "(3)...-unused-");
    EXPECT_EQ(console.row(12), "");
    EXPECT_EQ(console.row(14), "");
    EXPECT_EQ(console.row(16), "");
    EXPECT_EQ(console.row(18), "(7)...RESET to Default");
    for (int row : {11, 13, 15}) {
        const std::string text = console.screen().rowText(row);
        EXPECT_EQ(text.substr(0, 6), "(" + std::to_string((row - 11) / 2 + 4) + ")...");
        // Twelve cells, "ü" one of them; the last column is left free.
        const std::string cells = std::string(1, '\x01') + "Az\x7f-9~ \x7f" + '\x01';
        const std::string value = row == 15 ? cells + "Az" : "\"" + cells + "A";
        EXPECT_EQ(text.substr(27), value + " ") << row;
    }
    // A shorter value after a long one leaves nothing of it.
    FakeConsole again;
    again.type("4");
    again.type("4x");
    runScript(again);
    EXPECT_EQ(again.row(11), "(4)...APRS Track Char.:    \"x\"");
}

TEST_F(SetupMenu, ModelAndInterfaceToggleFromAnyValue) {
    // Neither 7 nor 9 is a value the setup offers. One press must still lead to a valid one, here
    // 1 for both, and must not leave the field stuck.
    start("7,9,2,/,\\,8\r\n", "129");
    Settings s = saved();
    EXPECT_EQ(s.model, "1");
    EXPECT_EQ(s.intf, "1");
    EXPECT_EQ(s.intf2, "1");  // every key but 8 sets it
}

TEST(SetupRange, EightStepsFromEight) {
    TempDir dir;
    writeFile("plotkeep.ini", "1,1,1,/,\\,8\r\n");
    std::vector<std::string> shown;
    for (int steps = 1; steps <= 8; ++steps) {
        // Each round starts anew from the file's 8, since no key 9 is typed and nothing is saved.
        // Round 3 types "4666" and so goes 16, 32, 64.
        FakeConsole console;
        console.type("4" + std::string(steps, '6'));
        runScript(console);
        std::string row = console.row(15);
        // The label "(6)...APRS Waypoint Range: " takes 27 characters, so the rest of the row is
        // the value.
        shown.push_back(row.substr(27));
    }
    // The cycle has seven values, with 64 followed by 1, so the eighth step shows 16 again.
    EXPECT_EQ(shown, (std::vector<std::string>{"16", "32", "64", "1", "2", "4", "8", "16"}));
}

TEST_F(SetupMenu, RangeOutsideTheCycleIsLeftAlone) {
    // The 5 is not a power of two from 1 to 64, so key 6 finds no next value for it. Key 9 then
    // writes it back unchanged.
    start("1,1,1,/,\\,5\r\n", "69");
    EXPECT_EQ(saved().wprng, "5");
}

TEST_F(SetupMenu, ResetThenSaveWritesTheDefaultsWithCrLf) {
    start("", "79");
    EXPECT_EQ(readFile("plotkeep.ini"), kDefaultSettingsFile);
    expectMainMenu(console);
}

TEST_F(SetupMenu, ReturnKeepsChangesInMemoryButNotInTheFile) {
    // The 1 changes the model and the 8 returns without saving. The second 4 opens the setup again
    // in the same run, which shows the value held in memory.
    start("1,1,1,/,\\,8\r\n",
          "18"
          "4");
    EXPECT_EQ(console.row(5), "(1)...GPS Model:           Garmin 75");
    EXPECT_EQ(saved().model, "1");
}

TEST_F(SetupMenu, SaveAlwaysWritesOneAsTheThirdField) {
    // Nothing is edited before the save, so the 2 in the file is replaced by the save itself.
    start("1,1,2,/,\\,8\r\n", "9");
    EXPECT_EQ(saved().intf2, "1");
}

struct CharCase {
    const char* name;
    std::vector<Key> keys;
    std::string value;
    // Tells a refused key from Enter, since both leave the old value: Enter gives 0 beeps, a
    // refusal 1.
    int beeps;
};

void PrintTo(const CharCase& c, std::ostream* os) { *os << c.name; }

class SetupCharacter : public ::testing::TestWithParam<CharCase> {};

TEST_P(SetupCharacter, BecomesTheTrackSymbol) {
    TempDir dir;
    writeFile("plotkeep.ini", "1,1,1,/,\\,8\r\n");
    FakeConsole console;
    // The first 4 opens the setup, the second the prompt for the track symbol, which starts as
    // "/".
    console.type("44");
    for (Key key : GetParam().keys) console.press(key);
    // Saves, so that the symbol can be read back from the file. It must reach the setup menu, so
    // an accepted symbol has to end the prompt without Enter.
    console.type("9");
    runScript(console);
    EXPECT_EQ(formats::parseSettings(readFile("plotkeep.ini")).aprs1, GetParam().value);
    EXPECT_EQ(console.beeps(), GetParam().beeps);
}

// Accepted symbols reach from "!" (0x21) to "~" (0x7e), without the double quote. The blank (0x20)
// and delete (0x7f) lie just outside. The cases with several bad keys still expect one beep, so a
// refusal must not ask again and refuse the next key too.
INSTANTIATE_TEST_SUITE_P(
    Keys, SetupCharacter,
    ::testing::Values(CharCase{"Letter", {Key::plain('T')}, "T", 0},
                      CharCase{"Comma", {Key::plain(',')}, ",", 0},
                      CharCase{"Exclamation", {Key::plain('!')}, "!", 0},
                      CharCase{"Tilde", {Key::plain('~')}, "~", 0},
                      CharCase{"EnterKeepsTheValue", {Key::plain('\r')}, "/", 0},
                      CharCase{"BlankRefused", {Key::plain(' ')}, "/", 1},
                      CharCase{"EscapeRefused", {Key::plain('\x1b')}, "/", 1},
                      CharCase{"DeleteRefused", {Key::plain('\x7f')}, "/", 1},
                      CharCase{"DoubleQuoteRefused", {Key::plain('"')}, "/", 1},
                      CharCase{"CtrlZRefused", {Key::plain('\x1a')}, "/", 1},
                      CharCase{"NulRefused", {Key::plain('\0')}, "/", 1},
                      // A lone UTF-8 lead byte was stored: the file and the
                      // APRS lines then held a broken character.
                      CharCase{"NonAsciiRefused", {Key::plain('\xc3'), Key::plain('\xa9')}, "/", 1},
                      CharCase{"Latin1Refused", {Key::plain('\xe9')}, "/", 1},
                      CharCase{"CursorKeyRefused",
                               {Key::extended(platform::keycode::kUp),
                                Key::extended(platform::keycode::kF1), Key::plain('x')},
                               "/",
                               1}),
    [](const auto& param) { return param.param.name; });

// A plain TEST may share the name of the parameterized suite, because the instances of that one
// run under the prefix "Keys/".
TEST(SetupCharacter, PromptStandsAtTheValue) {
    TempDir dir;
    writeFile("plotkeep.ini", "1,1,1,/,\\,8\r\n");
    FakeConsole console;
    console.type("45");
    runScript(console);
    // The quoted value stood in columns 28 to 30. The prompt leaves only the underscore there, in
    // column 29, with the quotes gone and the cursor just behind, in column 31.
    EXPECT_EQ(console.row(13), "(5)...APRS Waypoint Char.:  _");
    EXPECT_EQ(console.screen().row(), 13);
    EXPECT_EQ(console.screen().col(), 31);
}

TEST(SetupSave, CommaAndBackslashSymbolsSurviveARestart) {
    TempDir dir;
    writeFile("plotkeep.ini", "1,1,1,/,/,8\r\n");
    FakeConsole console;
    // The literals join into one run of keys, "44,5\9" after the escape is resolved; the split
    // only sets the prompts apart.
    console.type(
        "4"
        "4,"
        "5\\"
        "9");
    runScript(console);
    Settings s = formats::parseSettings(readFile("plotkeep.ini"));
    // A comma also separates fields in this file, so the saved form must keep it from being read
    // as a separator. If it failed to, the fields after it would shift and wprng would no longer
    // be 8.
    EXPECT_EQ(s.aprs1, ",");
    EXPECT_EQ(s.aprs2, "\\");
    EXPECT_EQ(s.wprng, "8");
}

TEST(SetupSave, FailureShowsItsMessageAndReturnsToTheMainMenu) {
    TempDir dir;
    std::filesystem::create_directory("plotkeep.ini");  // can be neither read nor written
    FakeConsole console;
    console.type(
        "k"
        "4"
        "9");
    runScript(console);
    // One beep is for the unreadable file at start-up, whose message the k dismisses, and one for
    // the failed save.
    EXPECT_EQ(console.beeps(), 2);
    // Where the cursor stood, after the last value written; it does not fit
    // on the rest of that row, so it starts the next one.
    EXPECT_EQ(console.row(15), "(6)...APRS Waypoint Range:");
    // The message has 19 characters, and after the label's 27 columns at most 13 cells are left on
    // row 15.
    EXPECT_EQ(console.row(16), "File access error !");
    console.type("k");
    runScript(console);
    expectMainMenu(console);
}

TEST(StartUp, UnreadableSettingsFileIsReportedWithItsReason) {
    TempDir dir;
    std::filesystem::create_directory("plotkeep.ini");
    FakeConsole console;
    // No key is queued, so the run stops while the message still waits and both of its rows can be
    // read.
    runScript(console);
    EXPECT_EQ(console.row(1), "File access error !");
    EXPECT_EQ(console.row(2), "Is a directory");
}

TEST(StartUp, OverlongSettingsLineIsCutAndTheFieldsAfterItRead) {
    TempDir dir;
    writeFile("plotkeep.ini", std::string(300000, '7') + "\r\n2\r\n1\r\n>\r\n#\r\n16\r\n");
    Settings settings = loadSettings();
    // The first 4096 characters of the line are kept and the rest is dropped up to the line end. A
    // remainder read as further lines would push the 2 out of the second field.
    EXPECT_EQ(settings.model, std::string(4096, '7'));
    EXPECT_EQ(settings.intf, "2");
    EXPECT_EQ(settings.wprng, "16");
}

// The file was once rebuilt from its lines with CR LF after each, so a value
// in quotes over a line end, or up to the end of a file without a last line
// end, came back with bytes the file does not hold.
TEST(StartUp, SettingsAreTheFileBytesAsTheyAre) {
    // In the cases below CR LF is one line end but LF CR is two, so "1\n\r>" has an empty field
    // between the 1 and the ">".
    TempDir dir;
    std::string sixtyFourLines;
    for (int i = 0; i < 64; ++i) sixtyFourLines += "x\n";
    struct {
        std::string file;
        Settings expected;
    } cases[] = {
        {"1,1,1,/,\\,\"8", {"1", "1", "1", "/", "\\", "8"}},
        {"1\r\n1\r\n1\r\n/\r\n\\\r\n8", {"1", "1", "1", "/", "\\", "8"}},
        {"1,1,1,\"a\nb\",\"c\rd\",\"e\r\nf\"\r\n", {"1", "1", "1", "a\nb", "c\rd", "e\r\nf"}},
        {"2\n2\r1\n\r>\r\n", {"2", "2", "1", "", ">", ""}},
        // The bounds stay: 64 lines are read, a quoted value over all of
        // them holds their line ends as they are.
        {"\"" + sixtyFourLines + "x,2,1\n", {sixtyFourLines, "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        writeFile("plotkeep.ini", c.file);
        // Printed through gtest so that CR and LF show up as escapes in the failure text.
        EXPECT_EQ(loadSettings(), c.expected) << ::testing::PrintToString(c.file);
    }
}

// Out of memory once ended the program with the terminal left raw: nothing
// but file failures was caught.
TEST(UnhandledFailure, EndsWithOneLineAfterTheTerminalIsRestored) {
    struct Terminal {
        std::ostream& log;
        // Runs while the exception unwinds the stack. Sharing one stream with the error line makes
        // the order of the two visible in the text.
        ~Terminal() { log << "restored\n"; }
    };
    struct {
        std::function<void()> fault;
        std::string line;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, "plotkeep: out of memory\n"},
        {[] { throw std::logic_error("no such state"); },
         "plotkeep: internal error: no such state\n"},
        {[] { throw 42; }, "plotkeep: internal error\n"},
    };
    // The three faults take three ways out: bad_alloc has its own line, another standard exception
    // adds its what(), and a thrown int has no text to add.
    for (const auto& c : cases) {
        std::ostringstream err;
        int status = runGuarded(
            [&] {
                Terminal terminal{err};
                c.fault();
                // Not reached in these cases; it gives the lambda the int result that runGuarded
                // passes on as the status.
                return 0;
            },
            err);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err.str(), "restored\n" + c.line);
    }
    std::ostringstream quiet;
    EXPECT_EQ(runGuarded([] { return 0; }, quiet), 0);
    EXPECT_EQ(quiet.str(), "");
}

struct FailureCase {
    FileError::Kind kind;
    // An errno value, or 0 when the failure has none; with 0 no reason row is expected.
    int error;
    const char* message;
    // The row under the message: only "File access error !", which stands
    // for every failure alike, says which one it was.
    const char* reason;
};

// The suite is instantiated without a name function, so its tests are only numbered and this text
// tells them apart.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << '"' << c.message << "\" " << c.error;
}

class FileErrorReaction : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FileErrorReaction, WritesItsMessageWhereTheCursorStandsBeepsAndWaits) {
    FakeConsole console;
    console.moveTo(10, 5);
    // The message starts in column 10, after 4 untouched cells and these 5 characters. The longest
    // one, with 27 characters, ends in column 36 and so stays on the row.
    console.write("text ");
    console.type("k");
    bool after = false;
    runActivity(console, [&] {
        throw FileError(GetParam().kind, "x", GetParam().error);
        // Must stay unreached: the exception has to leave the activity at the throw and be caught
        // in runActivity, not in the test.
        after = true;
    });
    EXPECT_FALSE(after);
    EXPECT_EQ(console.row(10), std::string("    text ") + GetParam().message);
    EXPECT_EQ(console.row(11), GetParam().reason);
    // The cursor ends on the row below the last text: 12 when a reason fills row 11, otherwise 11.
    EXPECT_EQ(console.screen().row(), *GetParam().reason != '\0' ? 12 : 11);
    EXPECT_EQ(console.beeps(), 1);
    EXPECT_FALSE(console.keysLeft());
}

// A pipe as a source, COM1 as a target: the program's own findings have
// their reason row under "File access error !", as the system's do.
TEST(FileErrorReaction, TheProgramsOwnFindingsHaveTheirReasonRow) {
    TempDir dir;
    testing::makeFifo("pipe");
    struct OpenPort final : platform::SerialPort {
        void write(std::span<const std::uint8_t>) override {}
        std::size_t readAvailable(std::span<std::uint8_t>) override { return 0; }
        int waitHandle() const override { return -1; }
        bool isNamedBy(const std::string& name) const override { return name == "COM1"; }
    };
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[] { platform::InputFile file("pipe"); }, "Not a regular file"},
        {[] { platform::refuseTheOpenPort(OpenPort{}, "COM1"); }, "The open serial port"},
    };
    for (const auto& [activity, reason] : cases) {
        FakeConsole console;
        console.moveTo(10, 1);
        console.type("k");
        runActivity(console, activity);
        EXPECT_EQ(console.row(10), "File access error !");
        EXPECT_EQ(console.row(11), reason);
    }
}

// A typed "ü" showed as one "?" at the prompt and as two in the heading
// the name stands in again: one mark for each character in both.
TEST(TypedNames, ACharacterOutsideAsciiIsOneMarkAtThePromptAndInTheHeading) {
    TempDir dir;
    platform::FakeClock clock;
    platform::FakeSerialPorts ports{&clock};
    FakeConsole console{ports.line()};
    platform::Devices devices{console, ports, clock};
    console.type("m\xC3\xBC.nme\r1");
    EXPECT_THROW(tracklog::realtimeTracklog(devices, formats::defaultSettings()), ScriptEnded);
    const std::string mark(1, platform::kPlaceholder);
    EXPECT_EQ(console.row(2), "Realtime TrackLog to <m" + mark + ".nme> ...");
    FakeConsole prompt;
    prompt.type("m\xC3\xBC.nme");
    platform::FakeClock promptClock;
    platform::FakeSerialPorts promptPorts{&promptClock};
    platform::Devices promptDevices{prompt, promptPorts, promptClock};
    EXPECT_THROW(tracklog::realtimeTracklog(promptDevices, formats::defaultSettings()),
                 ScriptEnded);
    EXPECT_EQ(prompt.row(9), "<filename.NME>:      ? m" + mark + ".nme");
}

// "Disk full !" after a long row of dots was cut in two ("...Di" and
// "sk full !"), and a key typed during the conversion dismissed it unseen.
TEST(FileErrorReaction, AfterALongRowOfDotsStartsTheNextRowAndWaitsForANewKey) {
    FakeConsole console;
    console.moveTo(13, 1);
    // 11 characters and 27 dots make 38, so two cells are left on the row for a message of 11.
    const std::string dots = "Converting " + std::string(27, '.');
    console.write(dots);
    // Typed ahead, these two keys must be dropped before the wait. Only the k, queued as a new
    // key, may dismiss the message.
    console.typeAhead("x\r");
    console.type("k");
    runActivity(console, [] { throw FileError(FileError::Kind::DiskFull, "x"); });
    EXPECT_EQ(console.row(13), dots);
    EXPECT_EQ(console.row(14), "Disk full !");
    EXPECT_EQ(console.keysDropped(), 2);
    EXPECT_FALSE(console.keysLeft());
}

using Kind = FileError::Kind;
// Only AccessFailed with an errno value expects a reason; ENOENT, ENOSPC and ENAMETOOLONG expect
// none, as their messages already say it. The reasons are the C library's wording for the errno
// values, so they depend on the platform.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FileErrorReaction,
    ::testing::Values(
        FailureCase{Kind::NotFound, ENOENT, "File not found !", ""},
        FailureCase{Kind::DiskFull, ENOSPC, "Disk full !", ""},
        FailureCase{Kind::InvalidName, ENAMETOOLONG, "Filename not valid !", ""},
        FailureCase{Kind::AccessFailed, 0, "File access error !", ""},
        FailureCase{Kind::AccessFailed, EACCES, "File access error !", "Permission denied"},
        FailureCase{Kind::AccessFailed, EISDIR, "File access error !", "Is a directory"},
        FailureCase{Kind::AccessFailed, EROFS, "File access error !", "Read-only file system"},
        FailureCase{Kind::TargetIsSource, 0, "Target is the source file !", ""}));

// Compares the whole output at once, so a changed blank or line end fails as well.
TEST(Help, IsTheTextExactly) {
    std::ostringstream out;
    showHelp(out);
    EXPECT_EQ(out.str(), helpText());
}

}  // namespace
}  // namespace plotkeep::shell
