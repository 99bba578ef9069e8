/*
 * Drives a program in a pane of a private tmux server by running the tmux client once for each
 * action. Keys go in through send-keys, and the screen and terminal state come back as the
 * client's output. Two files in the work directory, written by the wrapper script, tell the
 * program's process id and exit status. The waiting methods poll the pane or these files until a
 * condition holds or the time is up.
 */
#include "e2e/tmux.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/screens.h"

namespace plotkeep::e2e {
namespace {

// The same name serves every session, since each one has its own server and names cannot clash.
constexpr std::string_view kSession = "e2e";
constexpr auto kPollInterval = 20ms;
constexpr auto kAfterExit = 500ms;

// $1 status file, $2 pid file, then the command. The inner shell records
// its pid and becomes the program. The outer one survives the program's
// signals (a trap, unlike an ignored signal, is not inherited), records how
// it ended and keeps the pane open until the server goes.
constexpr const char* kWrapper = R"(trap : INT TERM HUP QUIT
status=$1 pidfile=$2
shift 2
sh -c 'echo $$ >"$0.tmp" && mv "$0.tmp" "$0" && exec "$@"' "$pidfile" "$@"
echo $? >"$status.tmp" && mv "$status.tmp" "$status"
exec cat >/dev/null 2>&1
)";

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A missing file and one without a number both give nothing, so callers can simply poll. The
// wrapper renames its files into place, so a half-written number is never read.
std::optional<int> readNumber(const std::filesystem::path& path) {
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) return std::nullopt;
    std::istringstream in(readAll(path));
    int value = 0;
    if (!(in >> value)) return std::nullopt;
    return value;
}

// The condition is tested before the clock, so it is tried at least once even with a timeout of
// zero, and once more after the last sleep.
bool waitUntil(std::chrono::milliseconds timeout, const std::function<bool()>& ready) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& stdinPath) {
    ProcessResult result;
    int out[2];
    int err[2];
    // Close-on-exec keeps the original pipe ends out of the new program; the copies made by dup2
    // stay open.
    if (::pipe2(out, O_CLOEXEC) != 0) return result;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    pid_t child = ::fork();
    if (child == 0) {
        int in = ::open(stdinPath.c_str(), O_RDONLY);
        // A child that cannot set up its streams or execute the program ends with 127, as a shell
        // reports a command not found.
        if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0)
            ::_exit(127);
        // A test run from inside tmux must not talk to the user's server.
        ::unsetenv("TMUX");
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (child < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    // Both pipes at once: a child filling one while we wait on the other
    // would never finish.
    pollfd fds[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[] = {&result.out, &result.err};
    int openPipes = 2;
    while (openPipes > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, a hangup included, because the end of the output shows up
            // as a read of 0 bytes.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                into[i]->append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll() skips negative descriptors, and the loop after this one does not close
                // them again.
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    for (pollfd& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return result;
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    // A child killed by SIGTERM, which is 15, gives 143.
    if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
    return result;
}

bool TmuxSession::available() { return runProcess({"tmux", "-V"}).status == 0; }

TmuxSession::TmuxSession(const Options& options) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "plotkeep-tmux-XXXXXX").string();
    // Replaces the X characters in pattern itself, which then holds the name of the new directory.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    workDir_ = pattern;
    // A socket of its own in the harness's directory, gone with it.
    socket_ = (workDir_ / "socket").string();

    // Detached, so the tests need no terminal of their own.
    std::vector<std::string> start = {"new-session", "-d", "-s", std::string(kSession)};
    start.insert(start.end(), {"-x", std::to_string(options.width), "-y",
                               std::to_string(options.height), "-c", options.directory.string()});
    // After "-c" and the script, the next argument becomes $0; the status file and the pid file
    // follow as $1 and $2.
    start.insert(start.end(), {"--", "/bin/sh", "-c", kWrapper, "plotkeep-e2e",
                               (workDir_ / "status").string(), (workDir_ / "pid").string()});
    if (!options.environment.empty()) {
        // env replaces itself with the command, so the recorded process id remains that of the
        // program.
        start.push_back("env");
        start.insert(start.end(), options.environment.begin(), options.environment.end());
    }
    start.insert(start.end(), options.command.begin(), options.command.end());
    ProcessResult started = runTmux(start);
    // The destructor does not run when the constructor throws, so the directory has to be removed
    // here.
    if (started.status != 0) {
        std::error_code ignored;
        std::filesystem::remove_all(workDir_, ignored);
        throw std::runtime_error("tmux new-session failed: " + started.err);
    }
}

TmuxSession::~TmuxSession() {
    runTmux({"kill-server"});
    // The hangup ends the program; the wrapper then writes its status, which
    // must not land in a directory being removed.
    waitForExit(1s);
    std::error_code ignored;
    std::filesystem::remove_all(workDir_, ignored);
}

std::vector<std::string> TmuxSession::tmux(std::vector<std::string> arguments) const {
    // The socket and the configuration file are given on every call, so that each client reaches
    // this session's server and not the user's.
    std::vector<std::string> argv = {"tmux", "-S", socket_, "-f", PLOTKEEP_TMUX_CONF};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

ProcessResult TmuxSession::runTmux(const std::vector<std::string>& arguments) const {
    return runProcess(tmux(arguments));
}

void TmuxSession::sendKey(const std::string& key) {
    runTmux({"send-keys", "-t", std::string(kSession), key});
}

void TmuxSession::type(const std::string& text) {
    // With -l the text is taken literally: "Enter" arrives as five letters, not as the key.
    runTmux({"send-keys", "-t", std::string(kSession), "-l", text});
}

void TmuxSession::resize(int width, int height) {
    runTmux({"resize-window", "-t", std::string(kSession), "-x", std::to_string(width), "-y",
             std::to_string(height)});
}

std::string TmuxSession::capture(bool escapes) const {
    std::vector<std::string> arguments = {"capture-pane", "-p", "-t", std::string(kSession)};
    if (escapes) arguments.push_back("-e");
    return runTmux(arguments).out;
}

std::string TmuxSession::row(int row) const {
    // Each call captures the pane anew, so rows read by separate calls may come from different
    // moments.
    std::istringstream lines(capture());
    std::string line;
    for (int at = 1; std::getline(lines, line); ++at)
        if (at == row) return line;
    return {};
}

std::string TmuxSession::query(const std::string& format) const {
    std::string out = runTmux({"display-message", "-p", "-t", std::string(kSession), format}).out;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Gives up early once the program has ended and its last output has had
// time to reach the pane: a failing test need not sit out the timeout.
bool TmuxSession::waitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    std::optional<std::chrono::steady_clock::time_point> ended;
    bool gaveUp = false;
    bool done = waitUntil(timeout, [&] {
        // Tested before the exit status, so a screen left behind by a program that has ended still
        // counts.
        if (ready()) return true;
        auto now = std::chrono::steady_clock::now();
        if (!ended && std::filesystem::exists(workDir_ / "status")) ended = now;
        // The time runs from when the status file was first seen. Once more than 500 ms have
        // passed, the wait stops even if most of the timeout is left.
        gaveUp = ended && now - *ended > kAfterExit;
        return gaveUp;
    });
    // The lambda also returns true to stop early, so giving up must be told apart from success.
    return done && !gaveUp;
}

bool TmuxSession::waitForText(std::string_view text, std::chrono::milliseconds timeout) {
    return waitFor([&] { return capture().find(text) != std::string::npos; }, timeout);
}

bool TmuxSession::waitForRow(int row, std::string_view text, std::chrono::milliseconds timeout) {
    return waitFor([&] { return this->row(row) == text; }, timeout);
}

bool TmuxSession::waitForMainMenu(std::chrono::milliseconds timeout) {
    return waitFor(
        [&] {
            // One capture serves for all the rows, so they are compared as they stood at the same
            // moment.
            std::istringstream lines(capture());
            std::string line;
            for (const std::string& expected : testing::kMainMenu)
                if (!std::getline(lines, line) || line != expected) return false;
            return std::getline(lines, line) && !line.empty();
        },
        timeout);
}

bool TmuxSession::terminalRestored(std::chrono::milliseconds timeout) {
    return waitFor(
        [&] { return query("#{alternate_on}") == "0" && query("#{cursor_flag}") == "1"; }, timeout);
}

std::optional<int> TmuxSession::waitForExit(std::chrono::milliseconds timeout) {
    std::optional<int> status;
    // Polls directly instead of through waitFor(), which treats the status file as a reason to
    // give up.
    waitUntil(timeout, [&] { return (status = readNumber(workDir_ / "status")).has_value(); });
    return status;
}

std::optional<pid_t> TmuxSession::programPid(std::chrono::milliseconds timeout) {
    std::optional<int> pid;
    // The inner shell writes its id before exec, which keeps the id, so the number can be known a
    // moment before the program itself runs.
    waitUntil(timeout, [&] { return (pid = readNumber(workDir_ / "pid")).has_value(); });
    if (!pid) return std::nullopt;
    return static_cast<pid_t>(*pid);
}

}  // namespace plotkeep::e2e
