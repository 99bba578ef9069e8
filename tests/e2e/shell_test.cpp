// The program shell on a real terminal: start-up, the main menu, setup,
// the help text, the ways out and terminals of other sizes than 40 x 25.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/tmux.h"
#include "support/screens.h"
#include "support/temp_dir.h"

namespace plotkeep::e2e {
namespace {

using plotkeep::testing::helpText;
using plotkeep::testing::kDefaultSettingsFile;
using plotkeep::testing::kHelp;
using plotkeep::testing::kMainMenu;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

// Counts newline characters, so a last line without one is left out: "a\nb" gives 1 and empty text
// gives 0. A result of 1 stands for one finished line.
int lineCount(const std::string& text) {
    int count = 0;
    for (char c : text) count += c == '\n';
    return count;
}

// Each test has its own directory, which is also the program's working directory, so whether
// plotkeep.ini lies there decides how the program comes up. Tests call start() for a bare start or
// startAtMenu() for one with settings; both keep the session in the fixture, which ends it with
// the test.
class ShellOnTerminal : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, so the tests that use only runProcess are
    // skipped without tmux as well.
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    }

    // The reference points into session, so it is good only until the next start() or
    // session.reset().
    TmuxSession& start(int width = 40, int height = 25, std::vector<std::string> args = {},
                       std::vector<std::string> environment = {}) {
        TmuxSession::Options options;
        options.width = width;
        options.height = height;
        options.directory = dir.path();
        options.command = {PLOTKEEP_BINARY};
        options.command.insert(options.command.end(), args.begin(), args.end());
        options.environment = std::move(environment);
        // A session already there is destroyed first, which kills its tmux server, before the new
        // one starts.
        session.emplace(options);
        return *session;
    }

    // Starts with a settings file, so the menu comes up at once.
    TmuxSession& startAtMenu(int width = 40, int height = 25) {
        // Has to be written before the program starts: without the file it stops at "File not
        // found !" and waits for a key.
        writeFile(dir.path() / "plotkeep.ini", kDefaultSettingsFile);
        TmuxSession& tmux = start(width, height);
        expectMainMenu(tmux);
        return tmux;
    }

    // When the menu does not come up in time, the rows are compared one by one, so the failure
    // names those that differ. Rows 1 to 22 have a fixed text; the credit on row 23 only has to be
    // there.
    void expectMainMenu(TmuxSession& tmux) {
        if (tmux.waitForMainMenu()) return;
        for (int row = 1; row <= 22; ++row)
            EXPECT_EQ(tmux.row(row), kMainMenu[row - 1]) << "row " << row;
        EXPECT_NE(tmux.row(23), "");
    }

    // The program's last output may still be on its way to the pane when
    // its exit status is known.
    static void expectTerminalRestored(TmuxSession& tmux) {
        EXPECT_TRUE(tmux.terminalRestored()) << "alternate screen " << tmux.query("#{alternate_on}")
                                             << ", cursor shown " << tmux.query("#{cursor_flag}");
    }

    TempDir dir;
    // Declared after dir and so destroyed before it: the program is gone before its working
    // directory object is.
    std::optional<TmuxSession> session;
};

TEST_F(ShellOnTerminal, MainMenuRows) {
    TmuxSession& tmux = startAtMenu();
    expectMainMenu(tmux);
    EXPECT_EQ(tmux.row(24), "");
    EXPECT_EQ(tmux.row(25), "");
}

TEST_F(ShellOnTerminal, WithoutSettingsFileShowsFileNotFoundThenTheMenu) {
    TmuxSession& tmux = start();
    ASSERT_TRUE(tmux.waitForRow(1, "File not found !")) << tmux.capture();
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(tmux.row(row), "") << "row " << row;
    tmux.type("x");
    expectMainMenu(tmux);
}

TEST_F(ShellOnTerminal, ResetAndSaveWritesTheDefaults) {
    TmuxSession& tmux = start();
    ASSERT_TRUE(tmux.waitForRow(1, "File not found !"));
    tmux.type("x");
    expectMainMenu(tmux);
    tmux.type("4");
    ASSERT_TRUE(tmux.waitForRow(2, "SETUP Plotkeep ...")) << tmux.capture();
    tmux.type("7");
    ASSERT_TRUE(tmux.waitForRow(5, "(1)...GPS Model:           Garmin 40/45")) << tmux.capture();
    tmux.type("9");
    expectMainMenu(tmux);
    // The whole file is compared, line ends included, with the same text that other tests use as
    // their starting settings.
    EXPECT_EQ(readFile(dir.path() / "plotkeep.ini"), kDefaultSettingsFile);
}

// The symbol fields take printable ASCII only, but a settings file edited
// by hand may hold a control character; it is drawn as a placeholder.
TEST_F(ShellOnTerminal, ControlCharacterIsShownAsAPlaceholder) {
    // The fourth of the six CRLF lines is the single byte 0x01, which setup shows as field (4).
    writeFile(dir.path() / "plotkeep.ini", "1\r\n1\r\n1\r\n\x01\r\n\\\r\n8\r\n");
    TmuxSession& tmux = start(40, 25);
    expectMainMenu(tmux);
    tmux.type("4");
    ASSERT_TRUE(tmux.waitForRow(2, "SETUP Plotkeep ..."));
    ASSERT_TRUE(tmux.waitForRow(11, "(4)...APRS Track Char.:    \"?\"")) << tmux.capture();
    // In reverse video, so it cannot be taken for a question mark.
    EXPECT_NE(tmux.capture(true).find("\x1b[7m?"), std::string::npos) << tmux.capture(true);
}

TEST_F(ShellOnTerminal, HelpIsWrittenToStandardOutputAsIs) {
    ProcessResult help = runProcess({PLOTKEEP_BINARY, "/?"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, helpText());
    EXPECT_EQ(help.err, "");

    // No shell splits the command, so the blanks reach the program inside its one argument.
    ProcessResult blanksInFront = runProcess({PLOTKEEP_BINARY, "  /?"});
    EXPECT_EQ(blanksInFront.out, helpText());
}

TEST_F(ShellOnTerminal, HelpStaysOnTheNormalScreen) {
    // Wide and tall enough that no help line wraps.
    TmuxSession& tmux = start(80, 30, {"/?"});
    // An empty result, meaning the time ran out, also differs from 0 and fails here.
    ASSERT_EQ(tmux.waitForExit(), 0);
    int last = static_cast<int>(kHelp.size()) - 1;
    // The exit status can be known before the text has reached the pane, so this waits for the
    // last row but one. Rows count from 1 and kHelp from 0: with 20 entries, row 19 is compared
    // with kHelp[18].
    EXPECT_TRUE(tmux.waitForRow(last, kHelp[last - 1])) << tmux.capture();
    for (int row = 1; row <= static_cast<int>(kHelp.size()); ++row)
        EXPECT_EQ(tmux.row(row), kHelp[row - 1]) << "row " << row;
    expectTerminalRestored(tmux);
    // Asking for help must not create a settings file.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "plotkeep.ini"));
}

TEST_F(ShellOnTerminal, QuitEndsWithStatusZeroAndRestoresTheTerminal) {
    TmuxSession& tmux = startAtMenu();
    tmux.type("5");
    EXPECT_EQ(tmux.waitForExit(), 0);
    expectTerminalRestored(tmux);
    // Back on the normal screen, which the program left as it found it.
    EXPECT_EQ(tmux.capture().find("QUIT"), std::string::npos);
}

TEST_F(ShellOnTerminal, CtrlCEndsTheProgramAtOnce) {
    TmuxSession& tmux = startAtMenu();
    tmux.sendKey("C-c");
    // SIGINT is 2, so the status expected is 130.
    EXPECT_EQ(tmux.waitForExit(), 128 + SIGINT);
    expectTerminalRestored(tmux);
}

TEST_F(ShellOnTerminal, SigtermEndsTheProgramAtOnce) {
    TmuxSession& tmux = startAtMenu();
    std::optional<pid_t> pid = tmux.programPid();
    ASSERT_TRUE(pid);
    // The signal goes to the program itself and not to the shell above it, which has to live on to
    // record the status, here 128 + 15 = 143.
    ASSERT_EQ(::kill(*pid, SIGTERM), 0);
    EXPECT_EQ(tmux.waitForExit(), 128 + SIGTERM);
    expectTerminalRestored(tmux);
}

TEST_F(ShellOnTerminal, OneRowShortTerminalShowsTheTopOfTheMenu) {
    TmuxSession& tmux = startAtMenu(80, 24);
    // The menu draws nothing below row 23, so a terminal one row short must still show all of it.
    expectMainMenu(tmux);
    EXPECT_EQ(tmux.row(24), "");
    // The cursor stands after the credit text on row 23.
    EXPECT_EQ(tmux.query("#{cursor_y}"), "22");
}

// A file-name prompt refused again and again scrolls the screen until the
// prompt stands on row 25; one row short, the view then shows rows 2 to 25.
TEST_F(ShellOnTerminal, OneRowShortTerminalFollowsTheCursorToTheBottomRow) {
    // Runs the same dialogue at the given height and returns the bottom 24 rows and the cursor
    // row. Both are copied out before the session ends.
    auto bottomRowsAfterRefusals = [&](int height) {
        TmuxSession& tmux = startAtMenu(40, height);
        tmux.type("3");
        // Waits for the main menu to go, so that the 2 is typed at the next screen and not at this
        // one.
        tmux.waitFor([&] { return tmux.capture().find("QUIT") == std::string::npos; });
        tmux.type("2");
        for (int i = 0; i < 12; ++i) {
            // The number makes each refused name different, so a view that is off by a row cannot
            // match by chance.
            tmux.type("a,b" + std::to_string(i));
            tmux.sendKey("Enter");
        }
        tmux.type("xy");
        // The unfinished name "xy" marks the last prompt. Once it ends the bottom row, all the
        // refusals before it have been handled and the scrolling is over.
        EXPECT_TRUE(tmux.waitFor([&] {
            std::string last = tmux.row(height);
            return last.size() >= 4 && last.compare(last.size() - 4, 4, "? xy") == 0;
        })) << tmux.capture();
        std::vector<std::string> rows;
        // At height 25 these are rows 2 to 25, at height 24 rows 1 to 24: 24 rows either way, so
        // the two lists can be compared directly.
        for (int row = height - 23; row <= height; ++row) rows.push_back(tmux.row(row));
        std::string cursor = tmux.query("#{cursor_y}");
        // Ends this program before the next run writes the settings file again in the same
        // directory.
        session.reset();
        return std::make_pair(rows, cursor);
    };
    auto [full, fullCursor] = bottomRowsAfterRefusals(25);
    auto [short24, shortCursor] = bottomRowsAfterRefusals(24);
    EXPECT_EQ(short24, full);
    // tmux counts cursor rows from 0, so 24 and 23 are each the bottom row of their terminal.
    EXPECT_EQ(fullCursor, "24");
    EXPECT_EQ(shortCursor, "23");
}

TEST_F(ShellOnTerminal, SmallTerminalAsksToBeEnlargedUntilResized) {
    writeFile(dir.path() / "plotkeep.ini", kDefaultSettingsFile);
    // startAtMenu() would fail here, since it expects the menu before the terminal has been
    // enlarged.
    TmuxSession& tmux = start(30, 10);
    ASSERT_TRUE(tmux.waitForText("40 x 24")) << tmux.capture();
    EXPECT_EQ(tmux.capture().find("QUIT"), std::string::npos);
    tmux.resize(40, 25);
    expectMainMenu(tmux);
    EXPECT_EQ(tmux.capture().find("40 x 24"), std::string::npos);
}

TEST_F(ShellOnTerminal, WithoutTerminalEndsWithOneLineOnStandardError) {
    // Standard input is /dev/null and both outputs are captured, so none of the three is a
    // terminal.
    ProcessResult run = runProcess({PLOTKEEP_BINARY});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    // rfind from position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(run.err.rfind("plotkeep: ", 0), 0u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "plotkeep.ini"));
}

TEST_F(ShellOnTerminal, UnknownTerminalTypeEndsWithOneLineOnStandardError) {
    // The width of 80 leaves room for the message on one row; the check below wants rows 2 to 25
    // empty.
    TmuxSession& tmux = start(80, 25, {}, {"TERM=unknown-terminal-xyz"});
    ASSERT_EQ(tmux.waitForExit(), 1) << tmux.capture();
    // The message may reach the pane after the exit status is known. The result is not needed, as
    // the checks on row 1 fail if it never came.
    tmux.waitFor([&] { return !tmux.row(1).empty(); });
    std::string first = tmux.row(1);
    EXPECT_EQ(first.rfind("plotkeep: ", 0), 0u) << first;
    EXPECT_NE(first.find("unknown-terminal-xyz"), std::string::npos) << first;
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(tmux.row(row), "") << "row " << row;
    expectTerminalRestored(tmux);
}

}  // namespace
}  // namespace plotkeep::e2e
