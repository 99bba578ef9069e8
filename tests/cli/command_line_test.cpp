// The command line through the real binary, started with execv (no shell
// between): every conversion pair against the menu's output for the same
// source, the downloads and the log against gps-sim, the exit statuses, the
// line each failure ends with, closed descriptors and signals mid-job.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/conversion_menu.h"
#include "convert/convert_test_support.h"
#include "e2e/sim_process.h"
#include "platform/fake_console.h"
#include "shell/app.h"
#include "support/fault_injection.h"
#include "support/temp_dir.h"

namespace plotkeep::cli {
namespace {

namespace fs = std::filesystem;
using plotkeep::e2e::garminReceiver;
using plotkeep::e2e::nmeaReceiver;
using plotkeep::e2e::SimProcess;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

std::string golden(const std::string& name) {
    return readFile(fs::path(PLOTKEEP_GOLDEN) / name);
}
std::string fixture(const std::string& name) {
    return readFile(fs::path(PLOTKEEP_FIXTURES) / name);
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

struct Ran {
    int status = -1;  // the exit status, or -1 when ended by a signal
    int signal = 0;   // the signal that ended it
    std::string out;
    std::string err;

    // The last line on standard error, without its line end.
    std::string lastLine() const {
        std::string text = err;
        if (text.ends_with('\n')) text.pop_back();
        return text.substr(text.rfind('\n') + 1);
    }
};

// A started program, its standard output and error read when it has
// ended (they are files, so a full pipe never holds it up).
class Child {
public:
    struct Options {
        bool closeStandard = false;  // 0, 1 and 2 closed
        int stderrFd = -1;           // standard error on this descriptor
    };

    Child(std::vector<std::string> argv, const Options& options) {
        out_ = std::tmpfile();
        err_ = std::tmpfile();
        pid_ = ::fork();
        if (pid_ == 0) {
            if (options.closeStandard) {
                ::close(0);
                ::close(1);
                ::close(2);
            } else {
                int null = ::open("/dev/null", O_RDONLY);
                ::dup2(null, 0);
                ::dup2(::fileno(out_), 1);
                ::dup2(options.stderrFd >= 0 ? options.stderrFd : ::fileno(err_), 2);
            }
            std::vector<char*> args;
            for (std::string& arg : argv) args.push_back(arg.data());
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::fclose(out_);
        std::fclose(err_);
    }

    pid_t pid() const { return pid_; }

    Ran wait() {
        Ran run;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
        run.out = contents(out_);
        run.err = contents(err_);
        return run;
    }

private:
    static std::string contents(std::FILE* file) {
        ::lseek(::fileno(file), 0, SEEK_SET);
        return readAll(::fileno(file));
    }

    pid_t pid_ = -1;
    bool waited_ = false;
    std::FILE* out_;
    std::FILE* err_;
};

std::vector<std::string> plotkeep(std::vector<std::string> args) {
    args.insert(args.begin(), PLOTKEEP_BINARY);
    return args;
}

Ran run(std::vector<std::string> args, const Child::Options& options = {}) {
    return Child(plotkeep(std::move(args)), options).wait();
}

// Standard error on a pseudo-terminal, as a user's terminal: the progress
// line is drawn there, and the test reads it to know that a job is under
// way.
class ErrorTerminal {
public:
    ErrorTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    }
    ~ErrorTerminal() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    int slave() const { return slave_; }

    // Reads until text has been seen (true) or the program has ended.
    bool waitFor(const std::string& text, pid_t child) {
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        for (;;) {
            char buffer[512];
            ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got > 0) seen_.append(buffer, static_cast<std::size_t>(got));
            if (seen_.find(text) != std::string::npos) return true;
            if (got <= 0) {
                if (::waitpid(child, nullptr, WNOHANG | WNOWAIT) != 0) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    const std::string& seen() const { return seen_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string seen_;
};

class CommandLine : public ::testing::Test {
protected:
    fs::path at(const std::string& name) const { return dir.path() / name; }
    TempDir dir;
};

// --- conversions: the same bytes as the menu ------------------------------

struct Pair {
    std::string keys;       // the menu's keys before the names
    std::string source;     // its fixture or golden file; the PLK track for plk
    std::string from;       // its extension
    std::string to;         // the target's
    bool waypoints = false;
};

const Pair kPairs[] = {
    {"1", "", "plk", "trk"},
    {"2", "", "plk", "nme"},
    {"3", "", "plk", "hst"},
    {"4", "", "plk", "hst", true},
    {"5", "fixture:convert/tracklog.nme", "nme", "hst"},
    {"6", "fixture:convert/tracklog.nme", "nme", "txt"},
    {"71", "golden:convert/track.trk", "trk", "hst"},
    {"72", "golden:convert/track.trk", "trk", "hst", true},
    {"73", "fixture:convert/route.grm", "grm", "map"},
    {"8", "golden:convert/track.trk", "trk", "nme"},
};

std::string sourceBytes(const std::string& name) {
    if (name.starts_with("golden:")) return golden(name.substr(7));
    return fixture(name.substr(8));
}

// Settings that differ from the reset defaults, so that the command line
// is seen to read plotkeep.ini.
const std::string kSettingsFile = "1\r\n1\r\n1\r\nA\r\nB\r\n16\r\n";

TEST_F(CommandLine, EveryPairGivesTheMenusBytes) {
    formats::Settings settings = formats::defaultSettings();
    settings.aprs1 = "A";
    settings.aprs2 = "B";
    settings.wprng = "16";
    const std::string plk = convert::testkit::plkFile(convert::testkit::kGoldenTrack);
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.keys);
        fs::path menuDir = at("menu" + pair.keys);
        fs::path cliDir = at("cli" + pair.keys);
        fs::create_directories(menuDir);
        fs::create_directories(cliDir);
        std::string bytes = pair.from == "plk" ? plk : sourceBytes(pair.source);
        std::string source = "in." + pair.from;
        std::string target = "out." + pair.to;
        for (const fs::path& where : {menuDir, cliDir}) {
            writeFile(where / source, bytes);
            writeFile(where / "in.wpt", fixture("convert/waypoints.wpt"));
        }
        writeFile(cliDir / "plotkeep.ini", kSettingsFile);

        fs::current_path(menuDir);
        platform::FakeConsole console;
        console.type(pair.keys + source + "\r" + target + "\r" + (pair.waypoints ? "in.wpt\r" : "") +
                     "    ");
        try {
            shell::runActivity(console, [&] { convert::conversionMenu(console, settings); });
        } catch (const platform::ScriptEnded&) {
        }

        fs::current_path(cliDir);
        std::vector<std::string> args = {"convert", source, "-o", target};
        if (pair.waypoints) args.insert(args.end(), {"--waypoints", "in.wpt"});
        Ran cli = run(args);
        fs::current_path(dir.path());
        EXPECT_EQ(cli.status, 0) << cli.err;
        ASSERT_TRUE(fs::exists(menuDir / target)) << console.dump();
        EXPECT_EQ(readFile(cliDir / target), readFile(menuDir / target));
        if (pair.to == "map") {
            EXPECT_EQ(readFile(cliDir / "out.TXT"), readFile(menuDir / "out.TXT"));
            EXPECT_NE(cli.err.find("out.TXT"), std::string::npos) << cli.err;
        }
    }
}

}  // namespace
}  // namespace plotkeep::cli
