// plotkeep log --gpsd against a real gpsd (gpsfake replaying the recorded
// logs, gpxlogger beside it) and against small hostile servers of the
// test's own. These run in real time (a set needs two seconds of the
// program's clock), so ctest labels them slow; they skip themselves where
// gpsfake is missing.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace plotkeep::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::string kSchema = std::string(PLOTKEEP_FIXTURES) + "/gpx/gpx.xsd";

bool have(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

bool validates(const std::string& name) {
    return std::system(
               ("xmllint --noout --schema " + kSchema + " '" + name + "' 2>/dev/null").c_str()) ==
           0;
}

// A port nothing listens on now.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool listening(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return up;
}

bool waitListening(int port) {
    for (int i = 0; i < 500; ++i) {
        if (listening(port)) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// A program started in a process group of its own (gpsfake and its gpsd
// end together), its standard error in a file; standard input a pipe the
// test may write to.
class Process {
public:
    Process(std::vector<std::string> argv, const std::string& errFile) {
        int in[2];
        EXPECT_EQ(::pipe(in), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::dup2(in[0], 0);
            int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 1);
            ::dup2(err, 2);
            ::close(in[1]);
            std::vector<char*> args;
            for (std::string& arg : argv) args.push_back(arg.data());
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::setpgid(pid_, pid_);
        ::close(in[0]);
        input_ = in[1];
    }
    ~Process() {
        if (input_ >= 0) ::close(input_);
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    void write(const std::string& text) {
        if (::write(input_, text.data(), text.size()) < 0) ADD_FAILURE() << "write";
    }
    void signal(int number) { ::kill(pid_, number); }
    // The exit status, -1 when a signal ended it.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        if (line.ends_with('\r')) line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// An NMEA log of whole sets: each an RMC, then the GLL and $PGRMZ where
// the source has them, every line one of the source's, in its order.
std::size_t expectWholeSetsOf(const std::string& log, const std::string& source) {
    EXPECT_TRUE(log.empty() || log.ends_with("\r\n")) << log;
    std::vector<std::string> lines = linesOf(log);
    std::size_t sets = 0;
    std::size_t from = 0;
    for (const std::string& line : lines) {
        // A set's GLL and $PGRMZ may be older than its RMC; the RMCs come
        // in the source's order.
        const bool rmc = line.substr(3, 3) == "RMC";
        std::size_t at = source.find(line + "\r\n", rmc ? from : 0);
        EXPECT_NE(at, std::string::npos) << line;
        if (rmc) {
            ++sets;
            if (at != std::string::npos) from = at + 1;
        }
    }
    if (!lines.empty()) {
        EXPECT_EQ(lines.front().substr(3, 3), "RMC");
    }
    return sets;
}

struct TrackPoint {
    double lat = 0, lon = 0;
    std::string time;  // the time of day, "hh:mm:ss"
};

// The <trkpt> of a GPX file with their times of day.
std::vector<TrackPoint> pointsOf(const std::string& gpx) {
    std::vector<TrackPoint> points;
    for (std::size_t at = 0; (at = gpx.find("<trkpt lat=\"", at)) != std::string::npos; ++at) {
        TrackPoint point;
        point.lat = std::stod(gpx.substr(at + 12));
        std::size_t lon = gpx.find("lon=\"", at);
        point.lon = std::stod(gpx.substr(lon + 5));
        std::size_t time = gpx.find("<time>", at);
        std::size_t end = gpx.find("</trkpt>", at);
        if (time != std::string::npos && time < end) point.time = gpx.substr(time + 17, 8);
        points.push_back(point);
    }
    return points;
}

class LogFromGpsd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have("gpsfake")) GTEST_SKIP() << "gpsfake is not installed (Debian's gpsd)";
    }
    std::vector<std::string> log(const std::string& target, std::vector<std::string> more = {}) {
        std::vector<std::string> argv{
            PLOTKEEP_BINARY, "log", "--gpsd", "localhost:" + std::to_string(port_), "-o", target};
        argv.insert(argv.end(), more.begin(), more.end());
        return argv;
    }
    TempDir dir_;
    int port_ = freePort();
};

// A burst from each $GPRMC to the next, as a receiver sends a second.
std::vector<std::size_t> burstLines(const std::vector<std::string>& lines) {
    std::vector<std::size_t> sizes{0};
    for (const std::string& line : lines) {
        if (line.substr(3, 3) == "RMC" && sizes.back() > 0) sizes.push_back(0);
        ++sizes.back();
    }
    return sizes;
}

// gpsfake single-stepped (-i): the test hands it one burst a second. Two
// logs (NMEA and GPX) and gpxlogger watch the same gpsd; a copy of the GPX
// log is taken half way; the logs are killed outright at the end.
TEST_F(LogFromGpsd, ReplayGivesTheSetsOfTheLogAndTheFixesOfGpxlogger) {
    const std::string source = readFile(std::string(PLOTKEEP_FIXTURES) + "/nmea/garmin38.nme");
    Process gpsd({"gpsfake", "-1", "-q", "-i", "-P", std::to_string(port_),
                  std::string(PLOTKEEP_FIXTURES) + "/nmea/garmin38.nme"},
                 "gpsfake.txt");
    ASSERT_TRUE(waitListening(port_)) << readFile("gpsfake.txt");
    Process nmea(log("walk.nme"), "nmea.txt");
    Process gpx(log("walk.gpx"), "gpx.txt");
    const bool withGpxlogger = have("gpxlogger");
    std::unique_ptr<Process> logger;
    if (withGpxlogger)
        logger = std::make_unique<Process>(
            std::vector<std::string>{"gpxlogger", "-f", "gpxlogger.gpx",
                                     "localhost:" + std::to_string(port_)},
            "gpxlogger.txt");
    // Time for the three to connect and ask for their watches: gpsd drops
    // what comes before a watcher is there.
    std::this_thread::sleep_for(1s);
    std::vector<std::size_t> bursts = burstLines(linesOf(source));
    for (std::size_t n = 0; n < bursts.size(); ++n) {
        gpsd.write(std::string(bursts[n], '\n'));
        std::this_thread::sleep_for(1s);
        if (n == bursts.size() / 2) fs::copy_file("walk.gpx", "half.gpx");
    }
    std::this_thread::sleep_for(500ms);
    nmea.signal(SIGKILL);
    gpx.signal(SIGKILL);
    EXPECT_EQ(nmea.wait(), -1);
    EXPECT_EQ(gpx.wait(), -1);

    // garmin38 sends all three kinds; gpsd passes each sentence on as sent.
    const std::string saved = readFile("walk.nme");
    const std::size_t sets = expectWholeSetsOf(saved, source);
    EXPECT_GE(sets, 2u) << saved << readFile("nmea.txt");
    EXPECT_EQ(linesOf(saved).size(), 3 * sets);

    const std::string track = readFile("walk.gpx");
    std::vector<TrackPoint> points = pointsOf(track);
    EXPECT_GE(points.size(), 2u) << track << readFile("gpx.txt");
    if (have("xmllint")) {
        EXPECT_TRUE(validates("walk.gpx")) << track;
        EXPECT_TRUE(validates("half.gpx")) << readFile("half.gpx");
    }
    if (!withGpxlogger) return;
    logger->signal(SIGINT);
    logger->wait();
    // gpxlogger writes every fix; each of ours is one of them, at the same
    // time of day (its date is gpsd's, moved on by 1024 weeks).
    std::vector<TrackPoint> theirs = pointsOf(readFile("gpxlogger.gpx"));
    for (const TrackPoint& point : points) {
        bool found = false;
        for (const TrackPoint& other : theirs)
            found = found || (other.time == point.time && std::fabs(other.lat - point.lat) < 1e-6 &&
                              std::fabs(other.lon - point.lon) < 1e-6);
        EXPECT_TRUE(found) << point.time << " " << point.lat << " " << point.lon << "\n"
                           << readFile("gpxlogger.gpx");
    }
}

// A server of the test's own on the port: what it sends after accepting,
// then whether it closes the socket or stays silent.
class FakeServer {
public:
    FakeServer(int port, std::string greeting, bool close) {
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::listen(listener, 4);
        pid_ = ::fork();
        if (pid_ == 0) {
            for (;;) {
                int client = ::accept(listener, nullptr, nullptr);
                if (client < 0) ::_exit(0);
                // One probe of waitListening comes first; it sends nothing.
                char ask[256];
                if (::recv(client, ask, sizeof ask, 0) <= 0) {
                    ::close(client);
                    continue;
                }
                // A form feed between two seconds of a receiver's.
                for (std::size_t at = 0; at < greeting.size();) {
                    std::size_t end = std::min(greeting.find('\f', at), greeting.size());
                    std::string piece = greeting.substr(at, end - at);
                    if (::send(client, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
                    if (end < greeting.size()) std::this_thread::sleep_for(1s);
                    at = end + 1;
                }
                if (close) ::close(client);
                ::pause();
            }
        }
        ::close(listener);
    }
    ~FakeServer() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

std::string summed(const std::string& body) {
    unsigned sum = 0;
    for (char c : body.substr(1)) sum ^= static_cast<unsigned char>(c);
    char hex[4];
    std::snprintf(hex, sizeof hex, "*%02X", sum);
    return body + hex + "\r\n";
}

std::string garminSecond(int n) {
    const std::string time = "1200" + std::string(n < 10 ? "0" : "") + std::to_string(n);
    return summed("$GPRMC," + time + ",A,4812.345,N,01622.123,E,000.0,360.0,050698,003.1,E") +
           summed("$GPGLL,4812.345,N,01622.123,E," + time + ",A") + summed("$PGRMZ,100,f,3");
}

const std::string kVersion = "{\"class\":\"VERSION\",\"release\":\"3.22\"}\r\n";

struct Hostile {
    const char* name;
    std::string sent;
    bool close;
    int status;
    const char* line;  // what stderr holds
    // --duration: only where a limit must pass for the line (the 5 s of
    // silence); elsewhere the server's close or the duration ends the log.
    const char* duration;
};

void PrintTo(const Hostile& c, std::ostream* os) { *os << c.name; }

class HostileGpsd : public ::testing::TestWithParam<Hostile> {
protected:
    TempDir dir_;
    int port_ = freePort();
};

TEST_P(HostileGpsd, EachGetsItsLineAndNothingIsLost) {
    const Hostile& c = GetParam();
    std::string sent = kVersion;
    sent += c.sent;
    FakeServer server(port_, sent, c.close);
    writeFile("walk.nme", "old\r\n");
    Process log({PLOTKEEP_BINARY, "log", "--gpsd", "localhost:" + std::to_string(port_),
                 "--duration", c.duration, "-o", "walk.nme"},
                "err.txt");
    const int status = log.wait();
    const std::string err = readFile("err.txt");
    EXPECT_EQ(status, c.status) << err;
    EXPECT_NE(err.find(std::string(c.line)), std::string::npos) << err;
    const std::string saved = readFile("walk.nme");
    if (saved == "old\r\n") return;
    std::erase(sent, '\f');
    expectWholeSetsOf(saved, sent);
}

// Seconds 0 to 2: the set at the interval's 2 s is the one saved, and a
// server that closes does so right after it.
std::string longSentences() {
    std::string text;
    for (int n = 0; n < 3; ++n)
        text += (n > 0 ? "\f" : "") + summed("$GPXTE," + std::string(190, 'A')) + garminSecond(n);
    return text;
}

std::string bursts(int count) {
    std::string text;
    for (int n = 0; n < count; ++n) text += (n > 0 ? "\f" : "") + garminSecond(n);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    LogFromGpsd, HostileGpsd,
    ::testing::Values(
        Hostile{"ClosesTheSocket", bursts(3), true, 1, "gpsd gone: 1 sets saved", "7"},
        Hostile{"SendsJsonOnly",
                "{\"class\":\"WATCH\",\"enable\":true,\"nmea\":false}\r\n"
                "{\"class\":\"TPV\",\"mode\":3,\"lat\":48.2,\"lon\":16.3}\r\n",
                false, 1, "No NMEA from gpsd: is a GPS attached?", "6"},
        Hostile{"Sends200ByteSentences", longSentences(), true, 1, "gpsd gone: 1 sets saved", "7"},
        Hostile{"NeverAnswersTheWatch", "", false, 1, "walk.nme: no set saved, the old file kept",
                "1"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LogFromGpsdAppended, AddsToTheOldLog) {
    TempDir dir;
    const int port = freePort();
    FakeServer server(port, kVersion + bursts(3), true);
    writeFile("walk.nme", "old\r\n");
    Process log({PLOTKEEP_BINARY, "log", "--gpsd", "localhost:" + std::to_string(port), "--append",
                 "-o", "walk.nme"},
                "err.txt");
    EXPECT_EQ(log.wait(), 1);
    const std::string saved = readFile("walk.nme");
    ASSERT_TRUE(saved.starts_with("old\r\n")) << saved;
    std::string sent = bursts(3);
    std::erase(sent, '\f');
    EXPECT_EQ(expectWholeSetsOf(saved.substr(5), sent), 1u) << saved;
}

TEST(LogFromNoGpsd, SaysNoGpsdAt) {
    TempDir dir;
    const int port = freePort();
    Process log(
        {PLOTKEEP_BINARY, "log", "--gpsd", "127.0.0.1:" + std::to_string(port), "-o", "walk.nme"},
        "err.txt");
    EXPECT_EQ(log.wait(), 1);
    EXPECT_EQ(readFile("err.txt"),
              "plotkeep: log: No gpsd at 127.0.0.1:" + std::to_string(port) + "\n");
    EXPECT_FALSE(fs::exists("walk.nme"));
}

}  // namespace
}  // namespace plotkeep::cli
