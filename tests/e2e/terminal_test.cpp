// The terminal adapter on a real terminal: the keys as the terminal sends
// them, and a stop and a continue by the shell's job control.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/sim_process.h"
#include "e2e/tmux.h"
#include "support/screens.h"
#include "support/temp_dir.h"

namespace plotkeep::e2e {
namespace {

namespace fs = std::filesystem;
using plotkeep::testing::kConversionMenuTitle;
using plotkeep::testing::kDefaultSettingsFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

class TerminalOnTmux : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        writeFile(dir.path() / "plotkeep.ini", kDefaultSettingsFile);
    }

    TmuxSession& start(std::vector<std::string> command,
                       std::vector<std::string> environment = {}) {
        TmuxSession::Options options;
        options.directory = dir.path();
        options.command = std::move(command);
        options.environment = std::move(environment);
        session.emplace(options);
        return *session;
    }

    void expectMainMenu(TmuxSession& tmux) {
        EXPECT_TRUE(tmux.waitForMainMenu()) << tmux.capture();
    }

    TempDir dir;
    std::optional<SimProcess> receiver;
    std::optional<TmuxSession> session;
};

// Keys pressed at a file-name prompt after "abc" was typed, by their tmux
// names; a single character is that character. Then "X" shows where the
// cursor stands, and Enter ends the line. A key sequence the adapter does not
// take as one key shows up in the line as the characters it is made of.
struct PromptKeys {
    const char* name;
    std::vector<std::string> keys;
    const char* line;  // the name as it stands after Enter
};

void PrintTo(const PromptKeys& c, std::ostream* os) { *os << c.name; }

const PromptKeys kPromptKeys[] = {
    {"Left", {"Left"}, "abXc"},
    {"RightAfterHome", {"Home", "Right"}, "aXbc"},
    {"RightAtTheEnd", {"Right"}, "abcX"},
    {"Home", {"Home"}, "Xabc"},
    {"EndAfterHome", {"Home", "End"}, "abcX"},
    {"Backspace", {"BSpace"}, "abX"},
    {"CtrlH", {"C-h"}, "abX"},
    {"BackspaceInTheMiddle", {"Left", "BSpace"}, "aXc"},
    {"BackspaceAtTheStart", {"Home", "BSpace"}, "Xabc"},
    {"Delete", {"Home", "DC"}, "Xbc"},
    {"DeleteAtTheEnd", {"DC"}, "abcX"},
    {"Up", {"Up"}, "abcX"},
    {"Down", {"Down"}, "abcX"},
    {"PageUp", {"PPage"}, "abcX"},
    {"PageDown", {"NPage"}, "abcX"},
    {"Insert", {"IC"}, "abcX"},
    {"ControlCharacter", {"C-a"}, "abcX"},
    {"F1", {"F1"}, "abcX"},
    {"F2", {"F2"}, "abcX"},
    {"F3", {"F3"}, "abcX"},
    {"F4", {"F4"}, "abcX"},
    {"F5", {"F5"}, "abcX"},
    {"F6", {"F6"}, "abcX"},
    {"F7", {"F7"}, "abcX"},
    {"F8", {"F8"}, "abcX"},
    {"F9", {"F9"}, "abcX"},
    {"F10", {"F10"}, "abcX"},
    {"F11", {"F11"}, "abcX"},
    {"F12", {"F12"}, "abcX"},
    // These end the line themselves; the "X" goes to the next prompt.
    {"CtrlJ", {"C-j"}, "abc"},
    {"KeypadEnter", {"KPEnter"}, "abc"},
};

class KeysAtAPrompt : public TerminalOnTmux, public ::testing::WithParamInterface<PromptKeys> {};

// The source prompt of PLK to PCX5; the target prompt below it shows that
// the line has ended.
TEST_P(KeysAtAPrompt, EditTheLineAsTheKeySays) {
    TmuxSession& tmux = start({PLOTKEEP_BINARY});
    expectMainMenu(tmux);
    tmux.type("3");
    ASSERT_TRUE(tmux.waitForRow(2, kConversionMenuTitle)) << tmux.capture();
    tmux.type("1");
    ASSERT_TRUE(tmux.waitForRow(6, "Source File: (.PLK)  ?")) << tmux.capture();
    tmux.type("abc");
    for (const std::string& key : GetParam().keys) tmux.sendKey(key);
    tmux.type("X");
    tmux.sendKey("Enter");
    ASSERT_TRUE(tmux.waitFor([&] { return tmux.row(8).starts_with("Target File: (.TRK)  ?"); }))
        << tmux.capture();
    EXPECT_EQ(tmux.row(6), std::string("Source File: (.PLK)  ? ") + GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeysAtAPrompt, ::testing::ValuesIn(kPromptKeys),
                         [](const auto& param) { return param.param.name; });

// The terminal's modes as the program left them on the pane's terminal.
std::optional<termios> paneModes(TmuxSession& tmux) {
    int fd = ::open(tmux.query("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    termios modes{};
    bool read = ::tcgetattr(fd, &modes) == 0;
    ::close(fd);
    if (!read) return std::nullopt;
    return modes;
}

// Ctrl-Z stops the program and gives the terminal back to the shell; fg
// brings back the screen as it was, cursor included, and the log goes on
// taking keys. The interval is ten minutes, so the screen stays as it is
// while the receiver keeps sending.
TEST_F(TerminalOnTmux, CtrlZAndFgInTheTracklogBringBackTheWholeScreen) {
    if (runProcess({"bash", "-c", "true"}).status != 0) GTEST_SKIP() << "bash is not installed";
    receiver.emplace(nmeaReceiver({}));
    ASSERT_FALSE(receiver->path().empty()) << "the simulated receiver did not start";
    fs::create_symlink(receiver->path(), dir.path() / "COM1");
    TmuxSession& tmux = start({"bash", "--norc", "--noprofile", "-i"}, {"PS1=$ ", "HISTFILE="});
    ASSERT_TRUE(tmux.waitForRow(1, "$")) << tmux.capture();
    tmux.type(std::string("'") + PLOTKEEP_BINARY + "'");
    tmux.sendKey("Enter");
    expectMainMenu(tmux);
    tmux.type("2");
    ASSERT_TRUE(tmux.waitForRow(9, "<filename.NME>:      ?")) << tmux.capture();
    tmux.type("track.nme");
    tmux.sendKey("Enter");
    ASSERT_TRUE(tmux.waitForRow(2, "Interval:")) << tmux.capture();
    tmux.type("9");
    // The counter is drawn last, and the cursor is put after it last of all.
    const std::string cursor = "0,18";
    auto cursorAt = [&] { return tmux.query("#{cursor_x},#{cursor_y}"); };
    ASSERT_TRUE(tmux.waitFor([&] {
        return tmux.row(18) == "0 Packets saved..." && cursorAt() == cursor;
    })) << tmux.capture()
        << cursorAt();
    ASSERT_EQ(tmux.row(8), "Interval:  10 Minutes");
    const std::string screen = tmux.capture();

    tmux.sendKey("C-z");
    ASSERT_TRUE(tmux.waitFor([&] {
        return tmux.query("#{alternate_on}") == "0" &&
               tmux.capture().find("Stopped") != std::string::npos;
    })) << tmux.capture();
    tmux.type("fg");
    tmux.sendKey("Enter");
    EXPECT_TRUE(tmux.waitFor([&] {
        return tmux.query("#{alternate_on}") == "1" && tmux.capture() == screen &&
               cursorAt() == cursor;
    })) << tmux.capture()
        << "cursor " << cursorAt();
    std::optional<termios> modes = paneModes(tmux);
    ASSERT_TRUE(modes);
    EXPECT_EQ(modes->c_lflag & (ECHO | ICANON), 0u) << "keys would be echoed or held to a line end";

    tmux.type("X");
    expectMainMenu(tmux);
}

}  // namespace
}  // namespace plotkeep::e2e
