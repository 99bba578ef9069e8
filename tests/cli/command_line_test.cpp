// The command line through the real binary, started with execv (no shell
// between): every conversion pair against the menu's output for the same
// source, the downloads and the log against gps-sim, the exit statuses, the
// line each failure ends with, closed descriptors and signals mid-job.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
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
using plotkeep::convert::testkit::linesOf;
using plotkeep::e2e::garminReceiver;
using plotkeep::e2e::nmeaReceiver;
using plotkeep::e2e::SimProcess;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

std::string golden(const std::string& name) { return readFile(fs::path(PLOTKEEP_GOLDEN) / name); }
std::string fixture(const std::string& name) {
    return readFile(fs::path(PLOTKEEP_FIXTURES) / name);
}

// Reads until end of file and goes on after an interrupting signal. Another read error ends the
// loop with what has come so far, so a failure shows up as text that is too short, not as an error
// of its own.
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

// How a finished program ended and what it wrote. One of status and signal tells the end: a normal
// exit leaves signal at 0, and a death by signal leaves status at -1. Status 127 is what Child
// gives when the program could not be started.
struct Ran {
    int status = -1;  // the exit status, or -1 when ended by a signal
    int signal = 0;   // the signal that ended it
    std::string out;
    std::string err;

    // The last line on standard error, without its line end.
    std::string lastLine() const {
        // With a single line rfind finds nothing and returns npos; npos + 1 wraps to 0, so substr
        // returns the whole text. An empty err gives an empty string the same way. For "a\nb\n"
        // the last line end is dropped first, and "b" comes back.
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
        int stdoutFd = -1;           // standard output on it; -2: closed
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
                if (options.stdoutFd == -2)
                    ::close(1);
                else
                    ::dup2(options.stdoutFd >= 0 ? options.stdoutFd : ::fileno(out_), 1);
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

    // Blocks until the program has ended and then collects its status and output. It may be called
    // once per Child, as the first call reaps the process.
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
    // The child wrote through the same open file, so the shared offset stands behind its last
    // byte; without going back to the start the read would find nothing.
    static std::string contents(std::FILE* file) {
        ::lseek(::fileno(file), 0, SEEK_SET);
        return readAll(::fileno(file));
    }

    pid_t pid_ = -1;
    bool waited_ = false;
    std::FILE* out_;
    std::FILE* err_;
};

// Puts the program under test in front of its arguments. Tests that start another program, such as
// gpsbabel or setpriv, build a Child directly instead.
std::vector<std::string> plotkeep(std::vector<std::string> args) {
    args.insert(args.begin(), PLOTKEEP_BINARY);
    return args;
}

// The common case: start, wait and return in one step. The Child is a temporary that is gone, with
// its two output files, when the result reaches the test.
Ran run(std::vector<std::string> args, const Child::Options& options = {}) {
    return Child(plotkeep(std::move(args)), options).wait();
}

// Standard error on a pseudo-terminal, as a user's terminal: the progress
// line is drawn there, and the test reads it to know that a job is under
// way.
class ErrorTerminal {
public:
    // A failure at any step returns early and leaves slave_ at -1, which the tests check with
    // ASSERT_GE before they use the terminal. O_NOCTTY keeps the new terminal from becoming the
    // controlling terminal of the test process.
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
        // Output is gathered in seen_ across reads and across calls, so a text that arrives in two
        // pieces is found, and so is one that was read by an earlier call. The pause of 10 ms
        // comes when a read brought nothing, and keeps the loop from spinning.
        for (;;) {
            char buffer[512];
            ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got > 0) seen_.append(buffer, static_cast<std::size_t>(got));
            if (seen_.find(text) != std::string::npos) return true;
            if (got <= 0) {
                // WNOWAIT leaves an ended child unreaped, so that Child::wait() can still collect
                // its status. With WNOHANG a running child leaves si_pid at the 0 it was
                // initialised with. waitid fails for a child that has already been reaped, and
                // that counts as ended too.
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

// googletest makes a new fixture object for each test, so each starts with its own TempDir. Tests
// that check a directory listing depend on nothing else being put there.
class CommandLine : public ::testing::Test {
protected:
    fs::path at(const std::string& name) const { return dir.path() / name; }
    TempDir dir;
};

// --- conversions: the same bytes as the menu ------------------------------

struct Pair {
    std::string keys;    // the menu's keys before the names
    std::string source;  // its fixture or golden file; the PLK track for plk
    std::string from;    // its extension
    std::string to;      // the target's
    // Adds the waypoint file to the job: a third name at the menu's prompts, --waypoints on the
    // command line.
    bool waypoints = false;
};

// Source and target formats do not identify a row: plk to hst and trk to hst are each listed with
// and without waypoints. The keys do, which is why the directories are named after them.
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
    // The numbers are the lengths of the prefixes: 7 for "golden:" and 8 for "fixture:". A name
    // without the first prefix is taken to have the second.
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
        console.type(pair.keys + source + "\r" + target + "\r" +
                     (pair.waypoints ? "in.wpt\r" : "") + "    ");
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
    // The first run has no -o, so its target takes the name and directory of the source with the
    // new extension, in.gpx, which the second run then reads. The PLK bytes must survive the
    // degrees as decimal text that lie between.
    const std::string plk = convert::testkit::plkFile(convert::testkit::straightTrack(500));
    writeFile(at("in.plk"), plk);
    Ran there = run({"convert", at("in.plk").string(), "--to", "gpx"});
    EXPECT_EQ(there.status, 0) << there.err;
    Ran back = run({"convert", at("in.gpx").string(), "-o", at("back.plk").string()});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(readFile(at("back.plk")), plk);
}

// A hostile GPX file ends the conversion with exit 1 and one line, the old
// target untouched and nothing else written.
TEST_F(CommandLine, HostileGpxIsOneLineAndKeepsTheTarget) {
    const std::string head = "<?xml version=\"1.0\"?>\n";
    const std::string open =
        "<gpx version=\"1.1\" creator=\"x\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\">";
    const std::pair<const char*, std::string> cases[] = {
        {"EntityBomb", head +
                           "<!DOCTYPE gpx [<!ENTITY a \"aaaaaaaaaa\">"
                           "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                           "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>" +
                           open + "<wpt lat=\"1\" lon=\"2\"><name>&c;</name></wpt></gpx>"},
        {"ExternalEntity", head + "<!DOCTYPE gpx [<!ENTITY x SYSTEM \"/etc/passwd\">]>" + open +
                               "<wpt lat=\"1\" lon=\"2\"><name>&x;</name></wpt></gpx>"},
        {"Truncated", head + open + "<trk><trkseg><trkpt lat=\"1\" lon=\"2\">"},
        {"LongitudeMissing", head + open +
                                 "<trk><trkseg><trkpt lat=\"1\"/>"
                                 "</trkseg></trk></gpx>"},
        {"OtherNamespace", head + "<gpx version=\"1.1\" xmlns=\"http://example.com/\"></gpx>"},
        {"NotXml", std::string("\x00\x01PK\x03\x04 not a gpx", 16)},
    };
    for (const auto& [name, gpx] : cases) {
        SCOPED_TRACE(name);
        writeFile(at("in.gpx"), gpx);
        writeFile(at("out.plk"), "old");
        Ran ran = run({"convert", at("in.gpx").string(), "-o", at("out.plk").string()});
        EXPECT_EQ(ran.status, 1) << ran.err;
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
        EXPECT_TRUE(ran.err.starts_with("plotkeep: convert: ")) << ran.err;
        EXPECT_EQ(ran.err.find("root:"), std::string::npos) << ran.err;
        EXPECT_EQ(readFile(at("out.plk")), "old");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 2);
        if (std::string_view(name) == "Truncated") {
            EXPECT_EQ(ran.err,
                      "plotkeep: convert: " + at("in.gpx").string() + ": cut short at line 2\n");
        }
    }
}

// A symbol of plotkeep.ini that is more than one character is refused with
// the line that says so; the option given instead is taken.
TEST_F(CommandLine, LongAprsSymbolOfTheSettingsIsRefused) {
    fs::current_path(dir.path());
    writeFile(at("plotkeep.ini"), "1\r\n1\r\n1\r\nAB\r\nB\r\n16\r\n");
    writeFile(at("a.nme"), fixture("convert/tracklog.nme"));
    writeFile(at("a.hst"), "old");
    Ran refused = run({"convert", "a.nme", "--to", "hst"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "plotkeep: convert: plotkeep.ini: aprs1, the APRS symbol of track "
              "points, is \"AB\": one character, please\n");
    EXPECT_EQ(readFile(at("a.hst")), "old");
    Ran given = run({"convert", "a.nme", "--to", "hst", "--aprs-track-char", "/"});
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(readFile(at("a.hst")), golden("convert/tracklog.hst"));
}

// A point whose value cannot be read is left out and told; the file is
// converted.
TEST_F(CommandLine, GpxPointWithAnUnreadableValueIsLeftOut) {
    writeFile(at("in.gpx"),
              "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
              "<trk><trkseg><trkpt lat=\"abc\" lon=\"2\"/><trkpt lat=\"1\" "
              "lon=\"2\"/></trkseg></trk></gpx>");
    Ran ran = run({"convert", at("in.gpx").string(), "-o", at("out.plk").string()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "plotkeep: convert: " + at("out.plk").string() +
                           ": 1 point left out: position out of range or not readable\n");
    EXPECT_EQ(readFile(at("out.plk")).size(), 2 * 11u);
}

// --- usage, exit statuses, failure lines ----------------------------------

TEST_F(CommandLine, HelpAndVersion) {
    Ran help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"convert", "download", "log", "ports"})
        EXPECT_NE(help.out.find(std::string("plotkeep ") + command), std::string::npos) << command;
    EXPECT_EQ(run({"-h"}).out, help.out);
    // An 80-column terminal shows every line whole.
    const std::vector<std::vector<std::string>> texts = {{"--help"},
                                                         {"convert", "--help"},
                                                         {"download", "--help"},
                                                         {"log", "--help"},
                                                         {"ports", "--help"}};
    for (const auto& args : texts) {
        Ran ran = run(args);
        EXPECT_EQ(ran.status, 0) << args[0];
        std::istringstream lines(ran.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u) << args[0] << ": " << line;
    }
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
        {"convert", "a.nme"},                 // no --to
        {"convert", "a.nme", "--to", "trk"},  // a pair the menu does not offer
        {"convert", "a.nme", "--to", "kml"},
        {"convert", "a.nme", "--to", "gpx", "--routes"},
        {"convert", "a.nme", "--bogus"},
        {"convert", "a.nme", "--to", "hst", "-j", "0"},
        {"convert", "a.nme", "--to", "hst", "--aprs-range", "3"},
        {"download"},
        {"download", "track", "-o", "x.txt"},
        {"download", "track", "-o", "x.plk", "--model", "12"},
        {"download", "track", "-o", "x.plk", "--baud", "4800"},
        {"download", "routes", "-o", "x.gpx", "--baud", "38361"},
        {"upload", "waypoints", "a.gpx", "--baud", "fast"},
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
    Ran rate = run({"download", "track", "-o", "x.plk", "--baud", "4800"});
    EXPECT_EQ(rate.err,
              "plotkeep: download: --baud takes 9600, 19200, 38400, 57600 or 115200, not '4800'\n");
}

// Each usage error names the word that is wrong, not a rule it did not
// break.
TEST_F(CommandLine, UsageErrorsNameTheWrongWord) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"upload", "waypoints", "a.wpt", "b.wpt"}, "upload: one FILE only, not also b.wpt"},
        {{"upload", "waypoint", "a.wpt"}, "upload: waypoints, routes or track, not 'waypoint'"},
        {{"upload", "routes"},
         "upload: say the FILE of the routes to send (see plotkeep upload --help)"},
        {{"download", "track", "--port", "-o", "x.gpx"}, "download: --port needs DEVICE"},
        {{"download", "track", "-o", "x.gpx", "--port"}, "download: --port needs DEVICE"},
        {{"download", "track", "--port=", "-o", "x.gpx"}, "download: --port needs DEVICE"},
        {{"download", "foo"}, "download: waypoints, track or routes, not 'foo'"},
        {{"download", "foo", "-o", "x.gpx"}, "download: waypoints, track or routes, not 'foo'"},
        {{"download", "track", "routes", "-o", "x.gpx"},
         "download: one kind only, not also routes"},
    };
    for (const auto& [args, line] : cases) {
        Ran ran = run(args);
        EXPECT_EQ(ran.status, 2) << line;
        EXPECT_EQ(ran.err, "plotkeep: " + line + "\n");
    }
    // A value that only looks like an option is given after "=".
    Ran attached = run({"download", "track", "--port=-o", "-o", at("x.trk").string()});
    EXPECT_EQ(attached.status, 1) << attached.err;
    EXPECT_EQ(attached.lastLine(),
              "plotkeep: download: -o: No such file or directory; "
              "No such port: -o");
}

// What a user typed or a file holds reaches standard error as text on one
// line: control characters, C1 ones too, as "?".
TEST_F(CommandLine, MessagesShowControlCharactersAsQuestionMarks) {
    fs::current_path(dir.path());
    Ran usage = run({"ports", "a\nb"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err, "plotkeep: ports: takes no a?b (see plotkeep ports --help)\n");
    const std::string name =
        "x\x1b[31m\xc2\x9b"
        "2J\x7f.nme";
    Ran missing = run({"convert", at(name).string(), "--to", "hst"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "plotkeep: convert: " + at("x?[31m?2J?.nme").string() +
                               ": No such file or directory\n");
    // Letters beyond ASCII stay.
    Ran accented = run({"convert", at("München.nme").string(), "--to", "hst"});
    EXPECT_EQ(accented.lastLine(),
              "plotkeep: convert: " + at("München.nme").string() + ": No such file or directory");
}

// plotkeep.ini is read where a value is taken from it: ports lists the
// devices without it, a conversion given every APRS value does not read it.
TEST_F(CommandLine, UnreadableSettingsStopOnlyWhatNeedsThem) {
    fs::current_path(dir.path());
    fs::create_directory(at("plotkeep.ini"));
    writeFile(at("a.nme"), fixture("convert/tracklog.nme"));
    Ran ports = run({"ports"});
    EXPECT_EQ(ports.status, 0) << ports.err;
    EXPECT_NE(ports.out.find("COM2: "), std::string::npos) << ports.out;
    EXPECT_EQ(ports.err, "plotkeep: ports: plotkeep.ini: Is a directory\n");
    Ran given = run({"convert", "a.nme", "--to", "hst", "--aprs-track-char", "/",
                     "--aprs-waypoint-char", "\\", "--aprs-range", "2"});
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_TRUE(fs::exists(at("a.hst")));
    Ran notGiven = run({"convert", "a.nme", "-o", "b.hst", "--aprs-range", "2"});
    EXPECT_EQ(notGiven.status, 1);
    EXPECT_EQ(notGiven.err, "plotkeep: convert: plotkeep.ini: Is a directory\n");
    fs::remove(at("plotkeep.ini"));
    writeFile(at("plotkeep.ini"), "");
    Ran ok = run({"ports"});
    EXPECT_NE(ok.out.find("download, upload and log use COM1 unless --port names another\n"),
              std::string::npos)
        << ok.out;
}

// Output that cannot be written fails alike, whether standard output is a
// full disk or closed.
TEST_F(CommandLine, HelpThatCannotBeWrittenFails) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--version"}, {"upload", "--help"}, {"ports"}}) {
        Child::Options closed;
        closed.stdoutFd = -2;
        Ran none = Child(plotkeep(args), closed).wait();
        EXPECT_EQ(none.status, 1) << args[0];
        EXPECT_EQ(none.err, "plotkeep: cannot write to standard output: Bad file descriptor\n");
        int full = ::open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        Child::Options toFull;
        toFull.stdoutFd = full;
        Ran disk = Child(plotkeep(args), toFull).wait();
        ::close(full);
        EXPECT_EQ(disk.status, 1) << args[0];
        EXPECT_EQ(disk.err, "plotkeep: cannot write to standard output: No space left on device\n");
    }
}

TEST_F(CommandLine, ConversionFailuresNameTheFileAndTheReason) {
    fs::current_path(dir.path());
    writeFile(at("a.nme"), fixture("convert/tracklog.nme"));
    Ran missing = run({"convert", "day1.nme", "--to", "hst"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.lastLine(), "plotkeep: convert: day1.nme: No such file or directory");
    // The formats are given by hand because the target's extension would ask for nme to nme, which
    // is refused as a usage error. With them the command passes that check and reaches the one for
    // source and target being the same file.
    Ran same = run({"convert", "a.nme", "-o", "a.nme", "--from", "nme", "--to", "txt"});
    EXPECT_EQ(same.status, 1) << same.err;
    EXPECT_EQ(same.lastLine(), "plotkeep: convert: a.nme: the target is the source file");
    EXPECT_EQ(readFile(at("a.nme")), fixture("convert/tracklog.nme"));
    // One source failing leaves the others converted, and the status 1.
    Ran some = run({"convert", "a.nme", "gone.nme", "--to", "txt"});
    // The good source comes first and the missing one second, so the failure is the last line
    // although one target has been written.
    EXPECT_EQ(some.status, 1);
    EXPECT_TRUE(fs::exists(at("a.txt")));
    EXPECT_EQ(some.lastLine(), "plotkeep: convert: gone.nme: No such file or directory");
}

TEST_F(CommandLine, FullDiskKeepsTheOldTarget) {
    // A file system of 64 KiB of its own lets the disk run full without touching the real one.
    // Where it cannot be mounted, the test is skipped and does not fail.
    plotkeep::testing::ScratchMount disk(at("small"), 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    // The old target is written before the disk is filled, while there is still room for it. The
    // source lies outside the small file system and may be as large as it likes.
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
    std::vector<std::string> args = {
        "convert", "--to", "txt", "-j", "3", "-o", at("out dir").string()};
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

// More jobs at once than a hundred, each with a temporary file of its own
// beside the others: every source is converted.
TEST_F(CommandLine, ThreeHundredSourcesOnThreeHundredJobs) {
    std::vector<std::string> args = {"convert", "--to", "txt", "-j", "300", "-q"};
    for (int i = 0; i < 300; ++i) {
        writeFile(at("s" + std::to_string(i) + ".nme"), fixture("convert/tracklog.nme"));
        args.push_back(at("s" + std::to_string(i) + ".nme").string());
    }
    Ran ran = run(args);
    EXPECT_EQ(ran.status, 0) << ran.err.substr(0, 400);
    EXPECT_EQ(ran.err, "");
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(readFile(at("s" + std::to_string(i) + ".txt")), golden("convert/tracklog.txt"))
            << i;
}

// -o DIR/ that is not there yet is made once, told on one line; its
// parents are not.
TEST_F(CommandLine, OutputDirectoryIsMadeOnce) {
    std::vector<std::string> args = {"convert", "--to", "txt"};
    for (const char* name : {"a.nme", "b.nme"}) {
        writeFile(at(name), fixture("convert/tracklog.nme"));
        args.push_back(at(name).string());
    }
    std::vector<std::string> into = args;
    into.insert(into.end(), {"-o", at("new").string() + "/"});
    Ran ran = run(into);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "plotkeep: convert: " + at("new").string() + "/: directory created\n");
    EXPECT_EQ(readFile(at("new/a.txt")), golden("convert/tracklog.txt"));
    EXPECT_EQ(readFile(at("new/b.txt")), golden("convert/tracklog.txt"));
    // Again: the directory is there, nothing to tell.
    EXPECT_EQ(run(into).err, "");

    std::vector<std::string> deep = args;
    deep.insert(deep.end(), {"-o", at("no/such").string() + "/"});
    Ran refused = run(deep);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "plotkeep: convert: " + at("no/such").string() + "/: No such file or directory\n");
    EXPECT_FALSE(fs::exists(at("no")));
}

// Every pair that fails keeps the old target: a source that is no file, an
// NMEA file without a record, a GPX file that is not one.
TEST_F(CommandLine, FailedConversionKeepsTheOldTargetForEveryPair) {
    const std::pair<const char*, const char*> pairs[] = {
        {"plk", "trk"}, {"plk", "nme"}, {"plk", "hst"}, {"trk", "hst"},
        {"trk", "nme"}, {"nme", "hst"}, {"nme", "txt"}, {"grm", "map"},
        {"plk", "gpx"}, {"trk", "gpx"}, {"wpt", "gpx"}, {"nme", "gpx"},
        {"gpx", "plk"}, {"gpx", "trk"}, {"gpx", "wpt"}, {"gpx", "nme"},
    };
    for (const auto& [from, to] : pairs) {
        const std::string source = std::string("in.") + from;
        const std::string target = std::string("old.") + to;
        SCOPED_TRACE(source + " -> " + target);
        fs::remove_all(at(source));
        if (std::string(from) == "nme")
            writeFile(at(source), "$GPGSA,A,3,,,,,,,,,,,,,1.0,1.0,1.0*33\r\n");
        else if (std::string(from) == "gpx")
            writeFile(at(source),
                      "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">");
        else
            fs::create_directories(at(source));
        writeFile(at(target), "old");
        Ran ran = run({"convert", at(source).string(), "-o", at(target).string()});
        EXPECT_EQ(ran.status, 1) << ran.err;
        EXPECT_EQ(readFile(at(target)), "old");
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().ends_with(".tmp")) left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<std::string>{});
}

TEST_F(CommandLine, WorksWithEveryStandardDescriptorClosed) {
    writeFile(at("a.nme"), fixture("convert/tracklog.nme"));
    Child::Options closed;
    closed.closeStandard = true;
    Ran ran = run({"convert", at("a.nme").string(), "--to", "txt"}, closed);
    // With the descriptors closed nothing can be printed, so the status and the files are what is
    // left to check. The second run must keep its status of 1 even though its message has nowhere
    // to go.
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
    // 60 million bytes keep the conversion busy long enough for the signal to arrive while it
    // works.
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
    // The first percent sign shows that the work has begun. A signal sent right after the fork
    // could hit the program before it had a target to protect, and the test would then prove
    // nothing.
    ASSERT_TRUE(terminal.waitFor("%", child.pid())) << terminal.seen();
    ::kill(child.pid(), GetParam());
    Ran ran = child.wait();
    // A fast machine may finish before the signal arrives. That says nothing about the signal
    // handling, so it is a skip.
    if (ran.status == 0) GTEST_SKIP() << "the conversion ended before the signal came";
    // The program has to die by the signal itself, not exit with a status, so that a calling shell
    // sees that it was interrupted.
    EXPECT_EQ(ran.signal, GetParam());
    EXPECT_EQ(readFile(at("big.hst")), "old");
    EXPECT_EQ(plotkeep::testing::namesIn(dir.path()),
              (std::vector<std::string>{"big.hst", "big.nme"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalMidConversion, ::testing::Values(SIGINT, SIGTERM));

// The progress line shows the source's name: an escape sequence in it
// reached the terminal as one.
TEST_F(CommandLine, ProgressLineShowsControlCharactersAsQuestionMarks) {
    std::string big;
    std::string log = fixture("convert/tracklog.nme");
    while (big.size() < 60'000'000) big += log;
    const std::string name = "red\x1b[31m.nme";
    writeFile(at(name), big);
    ErrorTerminal terminal;
    ASSERT_GE(terminal.slave(), 0);
    Child::Options options;
    options.stderrFd = terminal.slave();
    Child child(plotkeep({"convert", at(name).string(), "-o", at("out.hst").string()}), options);
    ASSERT_TRUE(terminal.waitFor("%", child.pid())) << terminal.seen();
    ::kill(child.pid(), SIGTERM);
    child.wait();
    EXPECT_NE(terminal.seen().find("red?[31m.nme"), std::string::npos) << terminal.seen();
    EXPECT_EQ(terminal.seen().find('\x1b'), std::string::npos) << terminal.seen();
}

// --- the receiver ----------------------------------------------------------

TEST_F(CommandLine, DownloadsEachKindAsTheMenuDoes) {
    {
        // The inner block ends this simulator before the second one, with another product number,
        // is started.
        SimProcess sim(garminReceiver({"--track", "120"}));
        ASSERT_FALSE(sim.path().empty());
        Ran trk = run({"download", "track", "--port", sim.path(), "-o", at("walk.trk").string()});
        EXPECT_EQ(trk.status, 0) << trk.err;
        EXPECT_EQ(trk.err, "");
        EXPECT_EQ(readFile(at("walk.trk")), golden("gps/walk.trk"));
        // The extension in capitals must select the PLK format. Converting the result must then
        // give the same text as the direct download, so the binary route loses nothing.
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

// A receiver that does not take the rate change: told in one line, and
// the transfer runs at 9600 as without --baud.
TEST_F(CommandLine, ReceiverWithoutTheRateChangeIsServedAtTheUsualRate) {
    SimProcess sim(garminReceiver({"--track", "120"}));
    ASSERT_FALSE(sim.path().empty());
    const std::string stays = "plotkeep: download: " + sim.path() + ": GPS stays at 9600 baud\n";
    Ran trk = run({"download", "track", "--port", sim.path(), "--baud", "115200", "-o",
                   at("walk.trk").string()});
    EXPECT_EQ(trk.status, 0) << trk.err;
    EXPECT_EQ(trk.err, stays);
    EXPECT_EQ(readFile(at("walk.trk")), golden("gps/walk.trk"));
    Ran up =
        run({"upload", "track", at("walk.trk").string(), "--port", sim.path(), "--baud", "38400"});
    EXPECT_EQ(up.status, 0) << up.err;
    EXPECT_EQ(up.err, "plotkeep: upload: " + sim.path() + ": GPS stays at 9600 baud\n");
    Ran quiet = run({"download", "track", "--port", sim.path(), "--baud", "57600", "-q", "-o",
                     at("again.trk").string()});
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(readFile(at("again.trk")), golden("gps/walk.trk"));
}

// The speed the device's line is set to now: what the program left it at.
speed_t lineSpeedOf(const std::string& device) {
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios settings{};
    if (fd < 0 || ::tcgetattr(fd, &settings) != 0) ADD_FAILURE() << device;
    if (fd >= 0) ::close(fd);
    return ::cfgetospeed(&settings);
}

// A later receiver takes 115200 for a download and an upload; each ends
// with the receiver and the port at 9600, so a plain download after them
// finds it there and gets the track that was sent.
TEST_F(CommandLine, DownloadAndUploadAtTheFastRateEndAtTheUsualOne) {
    SimProcess sim(garminReceiver({"--track", "120", "--baud-request", "yes"}));
    ASSERT_FALSE(sim.path().empty());
    Ran down = run({"download", "track", "--port", sim.path(), "--baud", "115200", "-o",
                    at("walk.trk").string()});
    EXPECT_EQ(down.status, 0) << down.err;
    EXPECT_EQ(down.err, "");
    EXPECT_EQ(readFile(at("walk.trk")), golden("gps/walk.trk"));
    EXPECT_EQ(lineSpeedOf(sim.path()), B9600);
    Ran up =
        run({"upload", "track", at("walk.trk").string(), "--port", sim.path(), "--baud", "115200"});
    EXPECT_EQ(up.status, 0) << up.err;
    EXPECT_EQ(up.err, "");
    EXPECT_EQ(lineSpeedOf(sim.path()), B9600);
    Ran plain = run({"download", "track", "--port", sim.path(), "-o", at("again.trk").string()});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(readFile(at("again.trk")), golden("gps/walk.trk"));
}

// A receiver that refuses the request: one line, and the transfer at 9600.
TEST_F(CommandLine, ReceiverThatRefusesTheRateIsServedAtTheUsualRate) {
    SimProcess sim(garminReceiver({"--track", "120", "--baud-request", "no"}));
    ASSERT_FALSE(sim.path().empty());
    Ran down = run({"download", "track", "--port", sim.path(), "--baud", "115200", "-o",
                    at("walk.trk").string()});
    EXPECT_EQ(down.status, 0) << down.err;
    EXPECT_EQ(down.err, "plotkeep: download: " + sim.path() + ": GPS stays at 9600 baud\n");
    EXPECT_EQ(readFile(at("walk.trk")), golden("gps/walk.trk"));
    EXPECT_EQ(lineSpeedOf(sim.path()), B9600);
}

// The line breaks at the fast rate: the usual ending, with the way out.
TEST_F(CommandLine, LinkBrokenAtTheFastRateSaysHowToGetTheReceiverBack) {
    SimProcess sim(
        garminReceiver({"--track", "120", "--baud-request", "yes", "--hang-up-after", "20"}));
    ASSERT_FALSE(sim.path().empty());
    Ran down = run({"download", "track", "--port", sim.path(), "--baud", "57600", "-q", "-o",
                    at("walk.trk").string()});
    EXPECT_EQ(down.status, 1);
    EXPECT_EQ(down.lastLine(), "plotkeep: download: " + sim.path() +
                                   ": the serial line has hung up; the GPS may be left at 57600 "
                                   "baud: switch the GPS off and on");
    EXPECT_FALSE(fs::exists(at("walk.trk")));
}

// A program on PATH, by its full name (the children start with execv);
// empty when there is none.
std::string programOnPath(const std::string& name) {
    // Without PATH the list is empty and so is the result. An empty entry between two colons means
    // the current directory, as it does in a shell.
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path == nullptr ? "" : path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// What a GPX file states of a point: its kind, position and time or name
// as the file spells them, and whether a <trkseg> begins with it.
struct GpxPoint {
    std::string kind;  // "wpt" or "trkpt"
    std::string lat;
    std::string lon;
    std::string time;
    std::string name;
    bool startsSegment = false;
    // Compares the fields as text, so "1.0" and "1.00" count as different. That is wanted: the two
    // programs should agree on the decimals written, not just on the value.
    bool operator==(const GpxPoint&) const = default;
};

// googletest prints with this when a comparison fails; without it a point would appear as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const GpxPoint& p) {
    return out << p.kind << " " << p.lat << " " << p.lon << " " << p.time << " " << p.name
               << (p.startsSegment ? " (new segment)" : "");
}

// The text between open and close after from; empty when there is none
// before limit.
std::string textIn(const std::string& gpx, std::size_t from, std::size_t limit,
                   const std::string& open, const std::string& close) {
    // The limit keeps the search inside one point. A waypoint without <time> would otherwise be
    // given the time of the next point that has one.
    std::size_t start = gpx.find(open, from);
    if (start == std::string::npos || start >= limit) return {};
    start += open.size();
    return gpx.substr(start, gpx.find(close, start) - start);
}

// The waypoints and track points of a GPX file, in order: enough of a
// reader to hold the program's file against gpsbabel's.
std::vector<GpxPoint> gpxPoints(const std::string& gpx) {
    std::vector<GpxPoint> points;
    // Set at a <trkseg> and cleared by the next point, so the first track point behind the tag
    // carries the mark and the ones after it do not.
    bool segmentOpened = false;
    for (std::size_t at = 0; (at = gpx.find('<', at)) != std::string::npos; ++at) {
        if (gpx.compare(at, 8, "<trkseg>") == 0) segmentOpened = true;
        std::string kind = gpx.compare(at, 5, "<wpt ") == 0     ? "wpt"
                           : gpx.compare(at, 7, "<trkpt ") == 0 ? "trkpt"
                                                                : "";
        if (kind.empty()) continue;
        // Relies on points being written with a closing tag; for a self-closed element this would
        // find the end of a later point.
        std::size_t end = gpx.find("</" + kind + ">", at);
        GpxPoint point;
        point.kind = kind;
        point.lat = textIn(gpx, at, end, "lat=\"", "\"");
        point.lon = textIn(gpx, at, end, "lon=\"", "\"");
        point.time = textIn(gpx, at, end, "<time>", "</time>");
        point.name = textIn(gpx, at, end, "<name>", "</name>");
        point.startsSegment = kind == "trkpt" && segmentOpened;
        segmentOpened = false;
        points.push_back(point);
    }
    return points;
}

// Ours against gpsbabel's download of the same simulated receiver.
class DownloadToGpx : public CommandLine {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests may use babel_ without
        // checking it.
        babel_ = programOnPath("gpsbabel");
        if (babel_.empty()) GTEST_SKIP() << "gpsbabel is not on PATH";
    }

    std::vector<GpxPoint> babel(const std::string& port, const char* what) {
        std::string target = at(std::string("babel") + what + ".gpx").string();
        Ran ran =
            Child({babel_, what, "-i", "garmin", "-f", port, "-o", "gpx", "-F", target}, {}).wait();
        EXPECT_EQ(ran.status, 0) << ran.err;
        return gpxPoints(readFile(target));
    }

    // Our download, checked against the published schema where xmllint is.
    std::vector<GpxPoint> ours(const std::string& port, const char* kind, Ran& ran) {
        // The run is handed back through ran, because what belongs on standard error differs
        // between the tests. The schema check is an extra that drops out silently when xmllint is
        // not installed.
        std::string target = at(std::string("ours-") + kind + ".gpx").string();
        ran = run({"download", kind, "--port", port, "-o", target});
        EXPECT_EQ(ran.status, 0) << ran.err;
        if (std::string xmllint = programOnPath("xmllint"); !xmllint.empty()) {
            Ran valid = Child({xmllint, "--noout", "--schema",
                               std::string(PLOTKEEP_FIXTURES) + "/gpx/gpx.xsd", target},
                              {})
                            .wait();
            EXPECT_EQ(valid.status, 0) << valid.err;
        }
        return gpxPoints(readFile(target));
    }

    std::string babel_;
};

// Every point, time and name as gpsbabel has them, to the last of the 32
// bits of each position (9 decimals both), and the track's segments too.
TEST_F(DownloadToGpx, GivesWhatGpsbabelGets) {
    SimProcess sim(garminReceiver({"--track", "250", "--waypoints", "30"}));
    ASSERT_FALSE(sim.path().empty());
    Ran ran;
    std::vector<GpxPoint> track = ours(sim.path(), "track", ran);
    EXPECT_EQ(ran.err, "");
    std::vector<GpxPoint> theirs = babel(sim.path(), "-t");
    ASSERT_EQ(track.size(), 250u);
    EXPECT_EQ(track, theirs);
    EXPECT_EQ(std::count_if(track.begin(), track.end(), [](auto& p) { return p.startsSegment; }),
              3);

    std::vector<GpxPoint> waypoints = ours(sim.path(), "waypoints", ran);
    EXPECT_EQ(ran.err, "");
    ASSERT_EQ(waypoints.size(), 30u);
    EXPECT_EQ(waypoints, babel(sim.path(), "-w"));
    EXPECT_EQ(waypoints[29].name, "WPT030");
    EXPECT_EQ(waypoints[29].time, "");
}

// A random track has latitudes beyond the poles, which GPX cannot hold:
// they are left out and counted, and the rest is gpsbabel's track.
TEST_F(DownloadToGpx, LeavesOutPositionsBeyondThePoles) {
    SimProcess sim(garminReceiver({"--track", "300", "--stuffed", "45"}));
    ASSERT_FALSE(sim.path().empty());
    Ran ran;
    std::vector<GpxPoint> track = ours(sim.path(), "track", ran);
    std::vector<GpxPoint> theirs;
    std::size_t beyond = 0;
    for (GpxPoint point : babel(sim.path(), "-t")) {
        // The same rule applied to gpsbabel's points by hand: what lies beyond 90 degrees is
        // counted and dropped, and the rest must be our track.
        if (std::abs(std::stod(point.lat)) > 90) {
            ++beyond;
            continue;
        }
        point.startsSegment = false;
        theirs.push_back(point);
    }
    // Segment marks are cleared on both sides. When the first point of a segment is left out, its
    // mark may move to the next point or vanish, and that is not what this test compares.
    for (GpxPoint& point : track) point.startsSegment = false;
    // Guards the test itself: with no point beyond the poles the comparison would pass without
    // trying the rule.
    ASSERT_GT(beyond, 0u);
    EXPECT_EQ(track, theirs);
    EXPECT_EQ(ran.err, "plotkeep: download: " + at("ours-track.gpx").string() + ": " +
                           std::to_string(beyond) +
                           " points left out: position out of range or not readable\n");
}

// Without --port, the COM1 link of the current directory, as in the menu.
TEST_F(CommandLine, DownloadTakesTheCom1LinkHere) {
    SimProcess sim(garminReceiver({"--track", "120"}));
    ASSERT_FALSE(sim.path().empty());
    // devicePathOf() looks for a file called COM1 in the current directory before it falls back to
    // /dev/ttyS0, and the started program inherits the directory set below.
    fs::create_symlink(sim.path(), at("COM1"));
    fs::current_path(dir.path());
    Ran ran = run({"download", "track", "-o", "walk.trk"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(readFile(at("walk.trk")), golden("gps/walk.trk"));
}

TEST_F(CommandLine, PortFailuresSayWhatToDo) {
    Ran missing = run({"download", "track", "--port", "/dev/ttyNONE9", "-o", at("t.trk").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.lastLine(),
              "plotkeep: download: /dev/ttyNONE9: No such file or directory; "
              "No such port: /dev/ttyNONE9");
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

// A later receiver's longer records: none could be stored, so the old
// target stays and the line names the size and the packet.
TEST_F(CommandLine, DownloadOfRecordsOfAnUnknownSize) {
    SimProcess sim(garminReceiver({"--track", "5", "--waypoints", "3", "--extra-bytes", "4"}));
    ASSERT_FALSE(sim.path().empty());
    const std::pair<const char*, std::string> cases[] = {
        {"track", "GPS data of 17 bytes (packet id 34)"},
        {"waypoints", "GPS data of 62 bytes (packet id 35)"}};
    for (const auto& [kind, words] : cases) {
        for (const char* name : {"t.trk", "t.gpx"}) {
            writeFile(at(name), "old");
            Ran ran = run({"download", kind, "--port", sim.path(), "-o", at(name).string()});
            EXPECT_EQ(ran.status, 1) << kind;
            EXPECT_EQ(ran.lastLine(),
                      "plotkeep: download: " + sim.path() + ": " + words + ": model not known")
                << ran.err;
            EXPECT_EQ(readFile(at(name)), "old") << kind << " " << name;
        }
    }
    EXPECT_EQ(plotkeep::testing::namesIn(dir.path()), (std::vector<std::string>{"t.gpx", "t.trk"}));
}

TEST_F(CommandLine, DownloadFromAReceiverInNmeaMode) {
    // The port opens and bytes do arrive, but none of them is an answer. The message therefore has
    // two parts: that no answer came, and what the receiver seems to be set to.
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
    // The link gives the port a name ending in .trk, so the extension passes and the check for the
    // port has to see through the link. isNamedBy() does so by comparing device and inode numbers.
    fs::create_symlink(sim.path(), at("port.trk"));
    const std::pair<const char*, std::string> cases[] = {{"waypoints", sim.path()},
                                                         {"track", at("port.trk").string()}};
    for (const auto& [kind, target] : cases) {
        Ran ran = run({"download", kind, "--port", sim.path(), "-o", target});
        EXPECT_EQ(ran.status, 1) << kind;
        EXPECT_EQ(ran.lastLine(), "plotkeep: download: " + target + ": the open serial port")
            << ran.err;
    }
    // A finished download that was moved over its target would have replaced the link with a plain
    // file.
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
    Child child(
        plotkeep({"download", "track", "--port", sim.path(), "-o", at("slow.trk").string()}),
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
    // Steps over the two bytes of each find. An LF or CR by itself is not counted, so a log with
    // wrong line ends gives too few lines.
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    return lines;
}

// The duration ends the log after its first set (at the 2 s interval, its
// burst a second at 4800 baud whole by 3.2 s) and before the second.
TEST_F(CommandLine, LogForADurationKeepsWholeSets) {
    SimProcess sim(nmeaReceiver({}));
    ASSERT_FALSE(sim.path().empty());
    Ran ran = run({"log", "--port", sim.path(), "--duration", "4", "-o", at("day.nme").string()});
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
    // Two saved sets are awaited before the signal, which is why at least 2 x 3 = 6 lines must be
    // in the file.
    ASSERT_TRUE(terminal.waitFor("2 sets saved", child.pid())) << terminal.seen();
    ::kill(child.pid(), GetParam());
    Ran ran = child.wait();
    // Unlike a conversion or a download, a log is ended by a signal in the normal way: the status
    // is 0 and the sets saved so far are kept.
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::string log = readFile(at("day.nme"));
    EXPECT_GE(linesIn(log), 6u);
    EXPECT_EQ(linesIn(log) % 3, 0u) << log;
    EXPECT_TRUE(log.ends_with("\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalMidLog, ::testing::Values(SIGINT, SIGTERM));

// Told after the 5 seconds of silence (the same row 20 on a moved clock:
// TracklogHints), so the duration is the second after them.
TEST_F(CommandLine, LogOfAReceiverInGrmnModeSaysSo) {
    SimProcess sim(nmeaReceiver({"--grmn-frames"}));
    ASSERT_FALSE(sim.path().empty());
    Ran ran = run({"log", "--port", sim.path(), "--duration", "6", "-o", at("day.nme").string()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(
        ran.err.find("plotkeep: log: " + sim.path() + ": GPS sends GRMN: set it to NMEA 4800"),
        std::string::npos)
        << ran.err;
}

// A receiver that sends nothing at all (one in GRMN mode that waits to be
// asked) is told after 5 seconds, as on the logging screen's row 20.
TEST_F(CommandLine, LogOfASilentReceiverSaysSo) {
    SimProcess sim(garminReceiver({}));
    ASSERT_FALSE(sim.path().empty());
    Ran ran = run({"log", "--port", sim.path(), "--duration", "6", "-o", at("day.nme").string()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(
        ran.err.find("plotkeep: log: " + sim.path() + ": No NMEA from GPS: set it to NMEA 4800"),
        std::string::npos)
        << ran.err;
}

TEST_F(CommandLine, LogRefusesThePortAsItsTarget) {
    SimProcess sim(nmeaReceiver({}));
    ASSERT_FALSE(sim.path().empty());
    Ran ran = run({"log", "--port", sim.path(), "--duration", "2", "-o", sim.path()});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.lastLine(), "plotkeep: log: " + sim.path() + ": the open serial port") << ran.err;
}

TEST_F(CommandLine, PortsListsComOneAndComTwo) {
    fs::current_path(dir.path());
    // The target need not be a serial port: the listing tells where the link leads. COM2 has no
    // file in this directory, so its line must show the fallback device.
    fs::create_symlink("/dev/null", at("COM1"));
    Ran ran = run({"ports"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find("COM1: the link COM1 here, to /dev/null"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("COM2: /dev/ttyS1"), std::string::npos) << ran.out;
}

// --- uploads ---------------------------------------------------------------

// Degrees as the GPX writer writes a receiver's value: 9 decimals, which
// give the same 32 bits back.
std::string degreesOf(std::int32_t semicircles) {
    // One unit is 180 / 2^31 degrees, about 0.000000084. Nine decimals are off by at most
    // 0.0000000005, far less than half a unit, so rounding the text back gives the same integer.
    char text[32];
    std::snprintf(text, sizeof text, "%.9f", semicircles * (180.0 / 2147483648.0));
    return text;
}

// A GPX file with 16 waypoints, two routes (the first numbered 16) and a
// track of 16 points in two segments, whose packets are full of 0x10 bytes
// (the frames' DLE): positions 0x1010xx10, times 0x1010xx10, counts of 16.
// The routes are written as the program writes them, so that their download
// gives the same bytes.
struct UploadFile {
    // The three parts are kept apart so that a test can build a file with some of them empty, such
    // as the routes alone for the comparison with a download.
    std::string waypoints;  // <wpt>...
    std::string routes;     // <rte>...
    std::string track;      // <trk>...
    // The parts follow in the order that the GPX schema demands: waypoints, routes, tracks. The
    // header must equal the program's own byte for byte, since the file built here is compared
    // with a downloaded one.
    std::string gpx() const {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<gpx version=\"1.1\" creator=\"Plotkeep 3.01\" "
               "xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
               waypoints + routes + track + "</gpx>\n";
    }
};

std::string pointAttributes(std::int32_t latitude, std::int32_t longitude) {
    return "lat=\"" + degreesOf(latitude) + "\" lon=\"" + degreesOf(longitude) + "\"";
}

UploadFile uploadFile() {
    UploadFile file;
    // i moves the third byte from the left: value(0) is 0x10100010, about 22.588 degrees, and
    // value(15) is 0x10100F10. The last byte stays 0x10 throughout.
    auto value = [](int i) { return static_cast<std::int32_t>(0x10100010 + (i << 8)); };
    for (int i = 0; i < 16; ++i)
        file.waypoints += "  <wpt " + pointAttributes(value(i), -value(i)) + ">\n    <name>Pt-" +
                          std::to_string(i) + "</name>\n    <cmt>Point " + std::to_string(i) +
                          ", left</cmt>\n  </wpt>\n";
    const std::pair<const char*, int> routes[] = {{"TO THE HUT", 16}, {"BACK", 1}};
    // Runs on through both routes, so their points are R0 to R2 and R3 to R5 and no name comes
    // twice.
    int point = 0;
    for (const auto& [name, number] : routes) {
        file.routes += "  <rte>\n    <name>" + std::string(name) + "</name>\n    <number>" +
                       std::to_string(number) + "</number>\n";
        for (int i = 0; i < 3; ++i, ++point)
            file.routes += "    <rtept " + pointAttributes(value(point), value(point + 1)) +
                           ">\n      <name>R" + std::to_string(point) + "</name>\n    </rtept>\n";
        file.routes += "  </rte>\n";
    }
    file.track = "  <trk>\n    <trkseg>\n";
    for (int i = 0; i < 16; ++i) {
        // Splits the track into a segment of 9 points and one of 7.
        if (i == 9) file.track += "    </trkseg>\n    <trkseg>\n";
        file.track += "      <trkpt " + pointAttributes(value(i), value(i)) + ">";
        // 0x10101010 and on, seconds since 1989-12-31; the last has none.
        if (i < 15) {
            // 631065600 is 1989-12-31 00:00:00 UTC in Unix time. With value(0) added it gives
            // 900549648, which is written as 1998-07-16T00:40:48Z.
            std::time_t time = 631065600 + value(i);
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&time));
            file.track += std::string("<time>") + text + "</time>";
        }
        file.track += "</trkpt>\n";
    }
    file.track += "    </trkseg>\n  </trk>\n";
    return file;
}

// What gps-sim --dump writes of the waypoints of uploadFile(), as the
// receiver holds them: identifiers and comments fitted (the dump cuts the
// blanks that pad them).
std::string dumpedWaypoints() {
    std::string dump;
    for (int i = 0; i < 16; ++i) {
        // Must follow the same formula as value() in uploadFile(). "Pt-3" is expected as "PT3", in
        // capitals and without the hyphen; "Point 3, left" becomes "POINT 3  LEFT", where the
        // comma has turned into a blank beside the one already there.
        const std::int32_t value = 0x10100010 + (i << 8);
        std::string identifier = "PT" + std::to_string(i);
        std::string comment = "POINT " + std::to_string(i) + "  LEFT";
        dump += "  <wpt " + pointAttributes(value, -value) + "><name>" + identifier +
                "</name><cmt>" + comment + "</cmt></wpt>\n";
    }
    return dump;
}

// Uploads each kind of in.gpx to an empty receiver of product and downloads
// the routes and the track again, against the GPX and against what the same
// GPX gives converted; what the receiver holds at its end against the
// source. simOptions: how the receiver misbehaves on the way.
void expectRoundTrip(const fs::path& dir, const std::string& product,
                     std::vector<std::string> simOptions = {}) {
    const std::string gpx = (dir / "in.gpx").string();
    const std::string dump = (dir / ("dump-" + product + ".gpx")).string();
    for (const char* option : {"--waypoints", "0", "--track", "0", "--product"})
        simOptions.push_back(option);
    simOptions.push_back(product);
    simOptions.push_back("--dump");
    simOptions.push_back(dump);
    {
        SimProcess sim(garminReceiver(simOptions));
        ASSERT_FALSE(sim.path().empty());
        const std::string& port = sim.path();
        for (const char* kind : {"waypoints", "routes", "track"}) {
            Ran up = run({"upload", kind, gpx, "--port", port, "-q"});
            EXPECT_EQ(up.status, 0) << kind << ": " << up.err;
            EXPECT_EQ(up.err, "");
        }
        Ran plk = run({"download", "track", "--port", port, "-o", (dir / "back.plk").string()});
        EXPECT_EQ(plk.status, 0) << plk.err;
        Ran converted = run({"convert", gpx, "-o", (dir / "expected.plk").string()});
        EXPECT_EQ(converted.status, 0) << converted.err;
        EXPECT_EQ(readFile(dir / "back.plk"), readFile(dir / "expected.plk"));

        const std::string back = (dir / "back.gpx").string();
        Ran routes = run({"download", "routes", "--port", port, "-o", back});
        EXPECT_EQ(routes.status, 0) << routes.err;
        UploadFile routesOnly{"", uploadFile().routes, ""};
        // Product 13's route headers hold the number only.
        for (std::size_t at;
             product == "13" && (at = routesOnly.routes.find("\n    <name>")) != std::string::npos;)
            routesOnly.routes.erase(at + 1, routesOnly.routes.find('\n', at + 1) - at);
        EXPECT_EQ(readFile(back), routesOnly.gpx());
        if (std::system("xmllint --version >/dev/null 2>&1") == 0) {
            const std::string check = "xmllint --noout --schema '" PLOTKEEP_FIXTURES
                                      "/gpx/gpx.xsd' '" +
                                      back + "' 2>/dev/null";
            EXPECT_EQ(std::system(check.c_str()), 0);
        }
    }
    const std::string held = readFile(dump);
    EXPECT_NE(held.find(dumpedWaypoints()), std::string::npos) << held;
    EXPECT_NE(held.find(product == "13" ? "<rte><name></name><number>16</number>\n"
                                        : "<rte><name>TO THE HUT</name><number>16</number>\n"),
              std::string::npos)
        << held;
}

TEST_F(CommandLine, UploadThenDownloadGivesTheSameWaypointsRoutesAndTrack) {
    writeFile(at("in.gpx"), uploadFile().gpx());
    for (const char* product : {"41", "13"}) {
        SCOPED_TRACE(product);
        expectRoundTrip(dir.path(), product);
    }
    // The names fitted, each told.
    SimProcess sim(garminReceiver({}));
    ASSERT_FALSE(sim.path().empty());
    Ran ran = run({"upload", "waypoints", at("in.gpx").string(), "--port", sim.path()});
    EXPECT_EQ(ran.status, 0);
    EXPECT_TRUE(
        ran.err.starts_with("plotkeep: upload: name \"Pt-0\" -> PT0\n"
                            "plotkeep: upload: comment \"Point 0, left\" -> POINT 0  LEFT\n"))
        << ran.err;
}

// The receiver's own files, downloaded, sent back and downloaded again.
TEST_F(CommandLine, UploadOfPcx5AndPlkFiles) {
    SimProcess sim(garminReceiver({"--product", "13", "--waypoints", "7", "--track", "120"}));
    ASSERT_FALSE(sim.path().empty());
    for (const char* name : {"walk.trk", "walk.plk", "points.wpt"}) {
        SCOPED_TRACE(name);
        // The extension of the file decides what is transferred; the two track formats and the
        // waypoint file go through the same three steps.
        const std::string kind = fs::path(name).extension() == ".wpt" ? "waypoints" : "track";
        const std::string sent = at(std::string("sent-") + name).string();
        Ran down = run({"download", kind, "--port", sim.path(), "-o", sent});
        // Stops at once on failure, since the later steps would upload a file that is not there.
        ASSERT_EQ(down.status, 0) << down.err;
        Ran up = run({"upload", kind, sent, "--port", sim.path()});
        EXPECT_EQ(up.status, 0) << up.err;
        down = run({"download", kind, "--port", sim.path(), "-o", at(name).string()});
        EXPECT_EQ(down.status, 0) << down.err;
        if (kind == "track") {
            EXPECT_EQ(readFile(at(name)), readFile(sent));
            continue;
        }
        // A waypoint goes without its date: the upload sends 4 bytes of 0.
        const std::vector<std::string> before = linesOf(readFile(sent));
        const std::vector<std::string> after = linesOf(readFile(at(name)));
        ASSERT_EQ(before.size(), after.size());
        // Characters 35 to 53 hold the date that the upload drops, so the part before and the part
        // after are compared separately. Shorter lines have no second part, and substr would throw
        // for a start beyond their end.
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(before[i].substr(0, 35), after[i].substr(0, 35));
            if (before[i].size() > 54) {
                EXPECT_EQ(before[i].substr(54), after[i].substr(54));
            }
        }
    }
}

TEST_F(CommandLine, UploadSendsANakedPacketAgain) {
    writeFile(at("in.gpx"), uploadFile().gpx());
    // Packets 20 and 21 are two refusals in a row, which also tries a second repeat directly after
    // the first. The contents must come out as in the undisturbed round trip, so a repeated packet
    // may not be stored twice.
    expectRoundTrip(dir.path(), "41", {"--nak", "3", "--nak", "20", "--nak", "21", "--nak", "40"});
}

TEST_F(CommandLine, UploadIntoSilenceEndsWithTheCount) {
    writeFile(at("in.gpx"), uploadFile().gpx());
    SimProcess sim(garminReceiver({"--silent-after", "5"}));
    ASSERT_FALSE(sim.path().empty());
    Ran ran = run({"upload", "waypoints", at("in.gpx").string(), "--port", sim.path(), "-q"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "plotkeep: upload: " + sim.path() +
                           ": no answer from GPS\n"
                           "plotkeep: upload: the GPS took 5 of 16 waypoints\n");
}

TEST_F(CommandLine, UploadToAMissingPortOrFromAMissingFile) {
    writeFile(at("in.gpx"), uploadFile().gpx());
    Ran port = run({"upload", "track", at("in.gpx").string(), "--port", "/dev/ttyNONE9"});
    EXPECT_EQ(port.status, 1);
    EXPECT_EQ(port.lastLine(),
              "plotkeep: upload: /dev/ttyNONE9: No such file or directory; "
              "No such port: /dev/ttyNONE9");
    Ran file = run({"upload", "track", at("none.plk").string(), "--port", "/dev/ttyNONE9"});
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.lastLine(),
              "plotkeep: upload: " + at("none.plk").string() + ": No such file or directory");
}

// Route numbers the upload does not send as they are, told one line each;
// the upload goes on.
TEST_F(CommandLine, UploadTellsTheRoutesItRenumbers) {
    const std::string point = "<rtept lat=\"1\" lon=\"2\"><name>P</name></rtept>";
    const UploadFile routes{"",
                            "<rte><name>A</name><number>-1</number>" + point +
                                "</rte>"
                                "<rte><name>B</name><number>3</number>" +
                                point +
                                "</rte>"
                                "<rte><name>C</name><number>3</number>" +
                                point +
                                "</rte>"
                                "<rte><number>25</number>" +
                                point + "</rte>",
                            ""};
    writeFile(at("r.gpx"), routes.gpx());
    SimProcess sim(garminReceiver({}));
    ASSERT_FALSE(sim.path().empty());
    Ran ran = run({"upload", "routes", at("r.gpx").string(), "--port", sim.path()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    const std::string file = "plotkeep: upload: " + at("r.gpx").string() + ": ";
    EXPECT_EQ(ran.err, file + "route \"A\": a number below 0 is not 0 to 19, sent as 1\n" + file +
                           "route \"C\": number 3 is another route's, sent as 2\n" + file +
                           "route 4: number 25 is not 0 to 19, sent as 4\n");
}

// A source with nothing of the kind is a failure; so many waypoints that
// the receiver cannot hold them all are told before they are sent.
TEST_F(CommandLine, UploadOfNothingFailsAndOfTooMuchIsTold) {
    writeFile(at("empty.wpt"), "");
    const UploadFile trackOnly{"", "", uploadFile().track};
    writeFile(at("track.gpx"), trackOnly.gpx());
    for (const char* name : {"empty.wpt", "track.gpx"}) {
        Ran ran = run({"upload", "waypoints", at(name).string(), "--port", "/dev/ttyNONE9"});
        EXPECT_EQ(ran.status, 1) << name;
        EXPECT_EQ(ran.err, "plotkeep: upload: nothing to upload in " + at(name).string() + "\n");
    }
    // One line of two cannot be read: one line, not "1 lines".
    writeFile(at("one.wpt"),
              "W  HOME   N4812.34567 E01622.12345 00-JAN-00 00:00:00 -9999 GATE\r\n"
              "W  BAD    X4812.34567 E01622.12345 00-JAN-00 00:00:00 -9999 GATE\r\n");
    Ran one = run({"upload", "waypoints", at("one.wpt").string(), "--port", "/dev/ttyNONE9"});
    EXPECT_EQ(one.status, 1);
    EXPECT_NE(one.err.find(": 1 line left out: position cannot be read\n"), std::string::npos)
        << one.err;

    std::string waypoints;
    for (int i = 0; i < 251; ++i)
        waypoints += "<wpt lat=\"1\" lon=\"" + std::to_string(i / 100.0) + "\"><name>P" +
                     std::to_string(i) + "</name></wpt>\n";
    writeFile(at("many.gpx"), UploadFile{waypoints, "", ""}.gpx());
    for (const auto& [product, told] : {std::pair<std::string, bool>{"13", true}, {"41", false}}) {
        SimProcess sim(garminReceiver({"--product", product, "--waypoints", "0"}));
        ASSERT_FALSE(sim.path().empty());
        Ran ran = run({"upload", "waypoints", at("many.gpx").string(), "--port", sim.path()});
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, told ? "plotkeep: upload: the GPS (product 13) holds 250 waypoints, "
                                  "251 are sent\n"
                                : "")
            << product;
    }
}

// What the GPX reader tells of a file, the upload tells as a conversion
// does, before the port is opened: a root in no namespace, a point whose
// value cannot be read.
TEST_F(CommandLine, UploadTellsWhatTheGpxReaderFound) {
    writeFile(at("plain.gpx"),
              "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"x\">"
              "<wpt lat=\"1\" lon=\"2\"><name>P</name></wpt>"
              "<wpt lat=\"1e1\" lon=\"2\"><name>Q</name></wpt></gpx>\n");
    Ran ran = run({"upload", "waypoints", at("plain.gpx").string(), "--port", "/dev/ttyNONE9"});
    EXPECT_EQ(ran.status, 1);
    const std::string file = "plotkeep: upload: " + at("plain.gpx").string() + ": ";
    EXPECT_EQ(ran.err.substr(0, ran.err.find("plotkeep: upload: /dev/")),
              file + "<gpx> in no namespace: read as GPX 1.1\n" + file +
                  "1 point left out: position out of range or not readable\n")
        << ran.err;
}

class SignalMidUpload : public CommandLine, public ::testing::WithParamInterface<int> {};

TEST_P(SignalMidUpload, EndsAtOnceWithTheCount) {
    // The names P0 to P299 are short and in capitals, so nothing has to be fitted and no such
    // reports mix with the progress line.
    std::string waypoints;
    for (int i = 0; i < 300; ++i)
        waypoints += "<wpt lat=\"1\" lon=\"" + std::to_string(i / 10.0) + "\"><name>P" +
                     std::to_string(i) + "</name></wpt>\n";
    const UploadFile many{waypoints, "", ""};
    writeFile(at("many.gpx"), many.gpx());
    // 300 waypoints of 58 bytes are 17400 bytes, about 18 seconds at 960 bytes a second, so the
    // signal comes well before the end.
    SimProcess sim(garminReceiver({"--baud", "9600"}));
    ASSERT_FALSE(sim.path().empty());
    ErrorTerminal terminal;
    ASSERT_GE(terminal.slave(), 0);
    Child::Options options;
    options.stderrFd = terminal.slave();
    Child child(plotkeep({"upload", "waypoints", at("many.gpx").string(), "--port", sim.path()}),
                options);
    ASSERT_TRUE(terminal.waitFor("packets)", child.pid())) << terminal.seen();
    ::kill(child.pid(), GetParam());
    Ran ran = child.wait();
    EXPECT_EQ(ran.signal, GetParam());
    // The child has been reaped by now, so this call reads what is left in the terminal and
    // returns as soon as it runs dry. Its result is not needed: the checks below search the
    // collected text. The line ends in CR LF because the terminal adds the CR.
    terminal.waitFor(" of 300 waypoints\r\n", child.pid());
    EXPECT_NE(terminal.seen().find("plotkeep: upload: the GPS took "), std::string::npos)
        << terminal.seen();
    EXPECT_NE(terminal.seen().find(" of 300 waypoints"), std::string::npos) << terminal.seen();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalMidUpload, ::testing::Values(SIGINT, SIGTERM));

TEST_F(CommandLine, UploadUsageErrorsEndWithStatusTwo) {
    // None of the files named here exists. The commands must be refused for their words and
    // extensions alone, before a file or a port is opened; otherwise the status would be 1.
    const std::vector<std::string> cases[] = {
        {"upload"},
        {"upload", "waypoints"},
        {"upload", "tracks", "a.gpx"},
        {"upload", "routes", "a.wpt"},
        {"upload", "waypoints", "a.plk"},
        {"upload", "track", "a.txt"},
        {"upload", "track", "a.gpx", "b.gpx"},
        {"upload", "track", "a.gpx", "--output", "x"},
        {"download", "routes", "-o", "r.wpt"},
        {"download", "routes"},
    };
    for (const std::vector<std::string>& args : cases) {
        Ran ran = run(args);
        EXPECT_EQ(ran.status, 2) << args.size() << " " << args.back();
        EXPECT_TRUE(ran.err.starts_with("plotkeep: ")) << ran.err;
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
    }
}

}  // namespace
}  // namespace plotkeep::cli
