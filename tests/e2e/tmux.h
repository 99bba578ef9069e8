#pragma once
// Runs a program in a terminal of a private tmux server, so a test can type
// at it and read its screen back. Each session has its own server (its own
// socket), which the destructor kills with everything still running in it.
//
// The program runs under a small shell that records its exit status and
// then keeps the pane open, so the screen the program left behind, and the
// terminal state it restored, can still be read after it has ended.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plotkeep::e2e {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds kDefaultTimeout = 5s;

struct ProcessResult {
    // The exit code, 128 + the signal for a process killed by one, -1 when
    // it could not be started.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs argv to its end with standard input read from stdinPath and both
// output streams captured. The program is looked up on PATH.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::string& stdinPath = "/dev/null");

class TmuxSession {
public:
    struct Options {
        int width = 40;
        int height = 25;
        std::filesystem::path directory;  // the program's working directory
        std::vector<std::string> command;
        std::vector<std::string> environment;  // extra NAME=value settings
    };

    // True when a tmux binary can be run.
    static bool available();

    // Starts the command; throws std::runtime_error when tmux fails.
    explicit TmuxSession(const Options& options);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Key names as tmux knows them: "C-c", "Enter", "Up", "F1".
    void sendKey(const std::string& key);
    // The text typed character by character, nothing taken as a key name.
    void type(const std::string& text);
    void resize(int width, int height);

    // The pane, one line a row, trailing blanks removed; with escapes, the
    // attributes are given as terminal escape sequences.
    std::string capture(bool escapes = false) const;
    // Row 1 is the top row; a row past the pane is empty.
    std::string row(int row) const;
    // A tmux format such as "#{alternate_on}", evaluated for the pane.
    std::string query(const std::string& format) const;

    // Waits until ready() holds (it usually reads the pane); false when the
    // time is up or the program has ended without it.
    bool waitFor(const std::function<bool()>& ready,
                 std::chrono::milliseconds timeout = kDefaultTimeout);
    // Waits until the text is somewhere on the pane, or on one row.
    bool waitForText(std::string_view text, std::chrono::milliseconds timeout = kDefaultTimeout);
    bool waitForRow(int row, std::string_view text,
                    std::chrono::milliseconds timeout = kDefaultTimeout);
    // Waits for the whole main menu and a credit on row 23: the terminal
    // may show a part of it for a moment while the update is on its way.
    bool waitForMainMenu(std::chrono::milliseconds timeout = kDefaultTimeout);
    // Whether the program has left the terminal as it found it: the normal
    // screen back and the cursor shown, once it has had time to put them back.
    bool terminalRestored(std::chrono::milliseconds timeout = kDefaultTimeout);
    // The program's exit status (see ProcessResult::status), or nothing
    // when it is still running when the time is up.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = kDefaultTimeout);
    // The program's process id, once it has started.
    std::optional<pid_t> programPid(std::chrono::milliseconds timeout = kDefaultTimeout);

private:
    std::vector<std::string> tmux(std::vector<std::string> arguments) const;
    ProcessResult runTmux(const std::vector<std::string>& arguments) const;

    std::filesystem::path workDir_;  // the harness's own files
    std::string socket_;             // path of the private server's socket
};

}  // namespace plotkeep::e2e
