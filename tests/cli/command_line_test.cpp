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

#include <algorithm>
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
                siginfo_t ended{};
                if (::waitid(P_PID, static_cast<id_t>(child), &ended,
                             WEXITED | WNOHANG | WNOWAIT) != 0 ||
                    ended.si_pid != 0)
                    return false;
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


// GPX is reached only from here: PLK to GPX and back gives the same bytes.
TEST_F(CommandLine, PlkThroughGpxAndBack) {
    const std::string plk = convert::testkit::plkFile(convert::testkit::straightTrack(500));
    writeFile(at("in.plk"), plk);
    Ran there = run({"convert", at("in.plk").string(), "--to", "gpx"});
    EXPECT_EQ(there.status, 0) << there.err;
    Ran back = run({"convert", at("in.gpx").string(), "-o", at("back.plk").string()});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(readFile(at("back.plk")), plk);
}

// --- usage, exit statuses, failure lines ----------------------------------

TEST_F(CommandLine, HelpAndVersion) {
    Ran help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"convert", "download", "log", "ports"})
        EXPECT_NE(help.out.find(std::string("plotkeep ") + command), std::string::npos) << command;
    EXPECT_EQ(run({"-h"}).out, help.out);
    Ran version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "plotkeep 3.01\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(CommandLine, UsageErrorsEndWithStatusTwoAndOneLine) {
    writeFile(at("a.nme"), fixture("convert/tracklog.nme"));
    fs::current_path(dir.path());
    const std::vector<std::vector<std::string>> cases = {
        {"frobnicate"},
        {"convert"},
        {"convert", "a.nme"},                     // no --to
        {"convert", "a.nme", "--to", "trk"},      // a pair the menu does not offer
        {"convert", "a.nme", "--to", "kml"},
        {"convert", "a.nme", "--to", "gpx", "--routes"},
        {"convert", "a.nme", "--bogus"},
        {"convert", "a.nme", "--to", "hst", "-j", "0"},
        {"convert", "a.nme", "--to", "hst", "--aprs-range", "3"},
        {"download"},
        {"download", "track", "-o", "x.txt"},
        {"download", "track", "-o", "x.plk", "--model", "12"},
        {"log", "-o", "x.nme", "--interval", "3"},
        {"log"},
        {"ports", "extra"},
    };
    for (const auto& args : cases) {
        Ran ran = run(args);
        EXPECT_EQ(ran.status, 2) << args.back();
        EXPECT_TRUE(ran.err.starts_with("plotkeep: ")) << ran.err;
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
        EXPECT_EQ(ran.out, "");
    }
    Ran pair = run({"convert", "a.nme", "--to", "trk"});
    EXPECT_NE(pair.err.find("nme to hst or txt"), std::string::npos) << pair.err;
}

TEST_F(CommandLine, ConversionFailuresNameTheFileAndTheReason) {
    fs::current_path(dir.path());
    writeFile(at("a.nme"), fixture("convert/tracklog.nme"));
    Ran missing = run({"convert", "day1.nme", "--to", "hst"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.lastLine(), "plotkeep: convert: day1.nme: No such file or directory");
    Ran same = run({"convert", "a.nme", "-o", "a.nme", "--from", "nme", "--to", "txt"});
    EXPECT_EQ(same.status, 1) << same.err;
    EXPECT_EQ(same.lastLine(), "plotkeep: convert: a.nme: the target is the source file");
    EXPECT_EQ(readFile(at("a.nme")), fixture("convert/tracklog.nme"));
    // One source failing leaves the others converted, and the status 1.
    Ran some = run({"convert", "a.nme", "gone.nme", "--to", "txt"});
    EXPECT_EQ(some.status, 1);
    EXPECT_TRUE(fs::exists(at("a.txt")));
    EXPECT_EQ(some.lastLine(), "plotkeep: convert: gone.nme: No such file or directory");
}

TEST_F(CommandLine, FullDiskKeepsTheOldTarget) {
    plotkeep::testing::ScratchMount disk(at("small"), 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    writeFile(at("small/a.txt"), "old");
    std::string big;
    for (int i = 0; i < 40; ++i) big += fixture("convert/tracklog.nme");
    writeFile(at("a.nme"), big);
    disk.fillUpTo(4096);
    Ran ran = run({"convert", at("a.nme").string(), "-o", at("small/a.txt").string()});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.lastLine(),
              "plotkeep: convert: " + at("small/a.txt").string() + ": No space left on device");
    EXPECT_EQ(readFile(at("small/a.txt")), "old");
}

// Names with spaces and UTF-8, several sources into a directory, -j.
TEST_F(CommandLine, SeveralSourcesIntoADirectory) {
    fs::create_directories(at("out dir"));
    std::vector<std::string> args = {"convert", "--to", "txt", "-j", "3", "-o", at("out dir").string()};
    for (const char* name : {"tag eins.nme", "zwei\xC3\xA4.NME", "drei.nme", "vier.nme"}) {
        writeFile(at(name), fixture("convert/tracklog.nme"));
        args.push_back(at(name).string());
    }
    Ran ran = run(args);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    for (const char* name : {"tag eins.txt", "zwei\xC3\xA4.txt", "drei.txt", "vier.txt"})
        EXPECT_EQ(readFile(at("out dir") / name), golden("convert/tracklog.txt")) << name;
}

TEST_F(CommandLine, WorksWithEveryStandardDescriptorClosed) {
    writeFile(at("a.nme"), fixture("convert/tracklog.nme"));
    Child::Options closed;
    closed.closeStandard = true;
    Ran ran = run({"convert", at("a.nme").string(), "--to", "txt"}, closed);
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(readFile(at("a.txt")), golden("convert/tracklog.txt"));
    Ran failed = run({"convert", at("none.nme").string(), "--to", "txt"}, closed);
    EXPECT_EQ(failed.status, 1);
    EXPECT_FALSE(fs::exists(at("none.txt")));
}

// A conversion long enough to be caught in the middle: the progress line
// on a terminal says it has begun.
class SignalMidConversion : public CommandLine, public ::testing::WithParamInterface<int> {};

TEST_P(SignalMidConversion, KeepsTheOldTargetAndLeavesNoTemporaryFile) {
    std::string big;
    std::string log = fixture("convert/tracklog.nme");
    while (big.size() < 60'000'000) big += log;
    writeFile(at("big.nme"), big);
    writeFile(at("big.hst"), "old");
    ErrorTerminal terminal;
    ASSERT_GE(terminal.slave(), 0);
    Child::Options options;
    options.stderrFd = terminal.slave();
    Child child(plotkeep({"convert", at("big.nme").string(), "--to", "hst"}), options);
    ASSERT_TRUE(terminal.waitFor("%", child.pid())) << terminal.seen();
    ::kill(child.pid(), GetParam());
    Ran ran = child.wait();
    if (ran.status == 0) GTEST_SKIP() << "the conversion ended before the signal came";
    EXPECT_EQ(ran.signal, GetParam());
    EXPECT_EQ(readFile(at("big.hst")), "old");
    EXPECT_EQ(plotkeep::testing::namesIn(dir.path()),
              (std::vector<std::string>{"big.hst", "big.nme"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalMidConversion, ::testing::Values(SIGINT, SIGTERM));

// --- the receiver ----------------------------------------------------------

TEST_F(CommandLine, DownloadsEachKindAsTheMenuDoes) {
    {
        SimProcess sim(garminReceiver({"--track", "120"}));
        ASSERT_FALSE(sim.path().empty());
        Ran trk = run({"download", "track", "--port", sim.path(), "-o", at("walk.trk").string()});
        EXPECT_EQ(trk.status, 0) << trk.err;
        EXPECT_EQ(trk.err, "");
        EXPECT_EQ(readFile(at("walk.trk")), golden("gps/walk.trk"));
        Ran plk = run({"download", "track", "--port", sim.path(), "-o", at("walk.PLK").string()});
        EXPECT_EQ(plk.status, 0) << plk.err;
        Ran back = run({"convert", at("walk.PLK").string(), "-o", at("again.trk").string()});
        EXPECT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(readFile(at("again.trk")), golden("gps/walk.trk"));
    }
    SimProcess sim(garminReceiver({"--product", "13", "--waypoints", "7"}));
    ASSERT_FALSE(sim.path().empty());
    Ran wpt = run({"download", "waypoints", "--port", sim.path(), "--model", "75", "-o",
                   at("points.wpt").string()});
    EXPECT_EQ(wpt.status, 0) << wpt.err;
    EXPECT_EQ(readFile(at("points.wpt")), golden("gps/points.wpt"));
}

// Without --port, the COM1 link of the current directory, as in the menu.
TEST_F(CommandLine, DownloadTakesTheCom1LinkHere) {
    SimProcess sim(garminReceiver({"--track", "120"}));
    ASSERT_FALSE(sim.path().empty());
    fs::create_symlink(sim.path(), at("COM1"));
    fs::current_path(dir.path());
    Ran ran = run({"download", "track", "-o", "walk.trk"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(readFile(at("walk.trk")), golden("gps/walk.trk"));
}

TEST_F(CommandLine, PortFailuresSayWhatToDo) {
    Ran missing = run({"download", "track", "--port", "/dev/ttyNONE9", "-o", at("t.trk").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.lastLine(), "plotkeep: download: /dev/ttyNONE9: No such file or directory");
    EXPECT_FALSE(fs::exists(at("t.trk")));

    SimProcess sim(garminReceiver({}));
    ASSERT_FALSE(sim.path().empty());
    {
        int other = ::open(sim.path().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        Ran held = run({"log", "--port", sim.path(), "-o", at("t.nme").string()});
        ::close(other);
        EXPECT_EQ(held.status, 1);
        EXPECT_TRUE(held.lastLine().ends_with("; Port in use by another program")) << held.err;
        EXPECT_TRUE(held.lastLine().starts_with("plotkeep: log: " + sim.path() + ": ")) << held.err;
    }
    if (::geteuid() != 0) GTEST_SKIP() << "the permission case needs root to become nobody";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    ::chmod(sim.path().c_str(), 0600);
    Ran denied = Child({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                        PLOTKEEP_BINARY, "download", "track", "--port", sim.path(), "-o",
                        "/tmp/plotkeep-cli-never.trk"},
                       {})
                     .wait();
    EXPECT_EQ(denied.status, 1);
    EXPECT_EQ(denied.lastLine(), "plotkeep: download: " + sim.path() +
                                     ": Permission denied; No permission: join group dialout");
}

TEST_F(CommandLine, DownloadFromAReceiverInNmeaMode) {
    SimProcess sim(nmeaReceiver({}));
    ASSERT_FALSE(sim.path().empty());
    writeFile(at("t.trk"), "old");
    Ran ran = run({"download", "track", "--port", sim.path(), "-o", at("t.trk").string()});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.lastLine(), "plotkeep: download: " + sim.path() +
                                  ": no answer from GPS; GPS sends NMEA: set it to GRMN/GRMN")
        << ran.err;
    EXPECT_EQ(readFile(at("t.trk")), "old");
}

// The port itself as the target, by its path or another link to it, would
// have the records written into the line the receiver is on.
TEST_F(CommandLine, DownloadRefusesThePortAsItsTarget) {
    SimProcess sim(garminReceiver({"--track", "3"}));
    ASSERT_FALSE(sim.path().empty());
    fs::create_symlink(sim.path(), at("port.trk"));
    const std::pair<const char*, std::string> cases[] = {{"waypoints", sim.path()},
                                                         {"track", at("port.trk").string()}};
    for (const auto& [kind, target] : cases) {
        Ran ran = run({"download", kind, "--port", sim.path(), "-o", target});
        EXPECT_EQ(ran.status, 1) << kind;
        EXPECT_EQ(ran.lastLine(), "plotkeep: download: " + target + ": the open serial port")
            << ran.err;
    }
    EXPECT_TRUE(fs::is_symlink(at("port.trk")));
}

class SignalMidDownload : public CommandLine, public ::testing::WithParamInterface<int> {};

TEST_P(SignalMidDownload, KeepsTheOldTarget) {
    SimProcess sim(garminReceiver({"--track", "3000", "--baud", "9600"}));
    ASSERT_FALSE(sim.path().empty());
    writeFile(at("slow.trk"), "old");
    ErrorTerminal terminal;
    ASSERT_GE(terminal.slave(), 0);
    Child::Options options;
    options.stderrFd = terminal.slave();
    Child child(plotkeep({"download", "track", "--port", sim.path(), "-o", at("slow.trk").string()}),
                options);
    ASSERT_TRUE(terminal.waitFor("records)", child.pid())) << terminal.seen();
    ::kill(child.pid(), GetParam());
    Ran ran = child.wait();
    EXPECT_EQ(ran.signal, GetParam());
    EXPECT_EQ(readFile(at("slow.trk")), "old");
    EXPECT_EQ(plotkeep::testing::namesIn(dir.path()), (std::vector<std::string>{"slow.trk"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalMidDownload, ::testing::Values(SIGINT, SIGTERM));

// Lines of a log, each ended by CR LF, counted.
std::size_t linesIn(const std::string& text) {
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    return lines;
}

TEST_F(CommandLine, LogForADurationKeepsWholeSets) {
    SimProcess sim(nmeaReceiver({}));
    ASSERT_FALSE(sim.path().empty());
    Ran ran = run({"log", "--port", sim.path(), "--duration", "5", "-o", at("day.nme").string()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::string log = readFile(at("day.nme"));
    EXPECT_GE(linesIn(log), 3u);
    EXPECT_EQ(linesIn(log) % 3, 0u) << log;
    EXPECT_TRUE(log.ends_with("\r\n"));
}

class SignalMidLog : public CommandLine, public ::testing::WithParamInterface<int> {};

TEST_P(SignalMidLog, EndsTheLogWithItsWholeSets) {
    SimProcess sim(nmeaReceiver({}));
    ASSERT_FALSE(sim.path().empty());
    ErrorTerminal terminal;
    ASSERT_GE(terminal.slave(), 0);
    Child::Options options;
    options.stderrFd = terminal.slave();
    Child child(plotkeep({"log", "--port", sim.path(), "-o", at("day.nme").string()}), options);
    ASSERT_TRUE(terminal.waitFor("2 sets saved", child.pid())) << terminal.seen();
    ::kill(child.pid(), GetParam());
    Ran ran = child.wait();
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::string log = readFile(at("day.nme"));
    EXPECT_GE(linesIn(log), 6u);
    EXPECT_EQ(linesIn(log) % 3, 0u) << log;
    EXPECT_TRUE(log.ends_with("\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalMidLog, ::testing::Values(SIGINT, SIGTERM));

TEST_F(CommandLine, LogOfAReceiverInGrmnModeSaysSo) {
    SimProcess sim(nmeaReceiver({"--grmn-frames"}));
    ASSERT_FALSE(sim.path().empty());
    Ran ran = run({"log", "--port", sim.path(), "--duration", "7", "-o", at("day.nme").string()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find("plotkeep: log: " + sim.path() + ": GPS sends GRMN: set it to NMEA 4800"),
              std::string::npos)
        << ran.err;
}

TEST_F(CommandLine, PortsListsComOneAndComTwo) {
    fs::current_path(dir.path());
    fs::create_symlink("/dev/null", at("COM1"));
    Ran ran = run({"ports"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find("COM1: the link COM1 here, to /dev/null"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("COM2: /dev/ttyS1"), std::string::npos) << ran.out;
}

}  // namespace
}  // namespace plotkeep::cli
