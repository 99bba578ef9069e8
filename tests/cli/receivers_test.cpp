// Every model of gps-sim downloaded by the real binary into every target,
// the GPX of each kind held against gpsbabel's own download of the same
// simulated receiver: names, positions to 1e-7 degree, altitudes to 0.1 m,
// times, tracks and their segments. Every GPX written validates against
// the schema and opens in ogrinfo.
//
// Where gpsbabel 1.8.0 differs from the layouts, the program follows the
// layout and the comparison says so:
// - it writes the "unknown" altitude 1.0e25 as <ele>1e+25</ele>, and 0.0
//   for the D300 points, which have no altitude: the program leaves <ele>
//   out;
// - it writes route points with their name and position only;
// - it folds a run of blanks inside a comment into one;
// - it writes a route point's name of Windows-1252 letters as bytes that
//   are no UTF-8.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/sim_process.h"
#include "formats/gpx_reader.h"
#include "formats/receiver_names.h"
#include "platform/files.h"
#include "sim/data_models.h"
#include "support/temp_dir.h"

namespace plotkeep::cli {
namespace {

namespace fs = std::filesystem;
using formats::GpxItem;
using plotkeep::e2e::garminReceiver;
using plotkeep::e2e::SimProcess;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;

// Runs a program with execv, its output to /dev/null and its standard error
// into err; the exit status.
int runProgram(std::vector<std::string> argv, std::string* err = nullptr) {
    const std::string errName = "run.err";
    pid_t child = ::fork();
    if (child == 0) {
        std::freopen("/dev/null", "r", stdin);
        std::freopen("/dev/null", "w", stdout);
        std::freopen(errName.c_str(), "w", stderr);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (err != nullptr) *err = readFile(errName);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<GpxItem> itemsOf(const std::string& name) {
    platform::InputFile file(name);
    formats::GpxReader reader(file, name);
    std::vector<GpxItem> items;
    for (GpxItem item; reader.next(item);) items.push_back(item);
    return items;
}

// The names of the <trk> elements, in order ("" for one without).
std::vector<std::string> trackNames(const std::string& gpx) {
    std::vector<std::string> names;
    for (std::size_t at = 0; (at = gpx.find("<trk>", at)) != std::string::npos; ++at) {
        std::size_t next = gpx.find('<', gpx.find('>', at) + 1);
        std::string name;
        if (gpx.compare(next, 6, "<name>") == 0)
            name = gpx.substr(next + 6, gpx.find("</name>", next) - next - 6);
        names.push_back(name);
    }
    return names;
}

std::string blanksFolded(std::string text) {
    std::string out;
    for (char c : text)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    return out;
}

void expectSamePoints(const std::string& ours, const std::string& theirs) {
    std::vector<GpxItem> a = itemsOf(ours);
    std::vector<GpxItem> b = itemsOf(theirs);
    ASSERT_EQ(a.size(), b.size()) << ours;
    ASSERT_FALSE(a.empty()) << ours;
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(ours + " point " + std::to_string(i));
        EXPECT_EQ(a[i].kind, b[i].kind);
        EXPECT_NEAR(a[i].latitude, b[i].latitude, 1e-7);
        EXPECT_NEAR(a[i].longitude, b[i].longitude, 1e-7);
        EXPECT_EQ(a[i].startsSegment, b[i].startsSegment);
        if (a[i].kind == GpxItem::Kind::RoutePoint) {
            if (b[i].name.find('\xEF') == std::string::npos) {
                EXPECT_EQ(a[i].name, b[i].name);
            }
            EXPECT_EQ(a[i].route, b[i].route);
            EXPECT_EQ(a[i].routeName, b[i].routeName);
            continue;
        }
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(blanksFolded(a[i].comment), b[i].comment);
        EXPECT_EQ(a[i].time, b[i].time);
        if (a[i].elevation) {
            ASSERT_TRUE(b[i].elevation);
            EXPECT_NEAR(*a[i].elevation, *b[i].elevation, 0.1);
        } else if (b[i].elevation) {
            // gpsbabel's unknown altitude, or its 0 for a type without one.
            EXPECT_TRUE(*b[i].elevation >= 1e24 || *b[i].elevation == 0.0) << *b[i].elevation;
        }
    }
}

void expectValidGpx(const std::string& name) {
    if (have("xmllint")) {
        std::string err;
        EXPECT_EQ(
            runProgram({"xmllint", "--noout", "--schema", PLOTKEEP_FIXTURES "/gpx/gpx.xsd", name},
                       &err),
            0)
            << err;
    }
    if (have("ogrinfo")) {
        std::string err;
        EXPECT_EQ(runProgram({"ogrinfo", "-ro", "-so", "-al", name}, &err), 0) << err;
    }
}

// A track name as the PCX5 track holds it: fitted as a comment is.
std::string pcx5Name(const std::string& name) {
    std::string fitted = formats::fittedComment(name, name.size());
    fitted.erase(fitted.find_last_not_of(' ') + 1);
    return fitted;
}

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

class EveryReceiver : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!have("gpsbabel")) GTEST_SKIP() << "gpsbabel is not on PATH";
        fs::current_path(dir.path());
    }
    TempDir dir;
};

TEST_P(EveryReceiver, DownloadsEveryKindIntoEveryTargetAsGpsbabelDoes) {
    const std::string model = GetParam();
    SimProcess sim(garminReceiver({"--model", model}));
    ASSERT_FALSE(sim.path().empty());
    const std::string& port = sim.path();
    std::string err;
    for (const char* kind : {"waypoints", "track", "routes"}) {
        SCOPED_TRACE(kind);
        const std::string ours = std::string("ours-") + kind + ".gpx";
        const std::string theirs = std::string("theirs-") + kind + ".gpx";
        ASSERT_EQ(
            runProgram({PLOTKEEP_BINARY, "download", kind, "--port", port, "-o", ours, "-q"}, &err),
            0)
            << err;
        const std::string flag = kind[0] == 'w' ? "-w" : kind[0] == 't' ? "-t" : "-r";
        ASSERT_EQ(
            runProgram({"gpsbabel", flag, "-i", "garmin", "-f", port, "-o", "gpx", "-F", theirs},
                       &err),
            0)
            << err;
        expectSamePoints(ours, theirs);
        expectValidGpx(ours);
        if (kind[0] == 't') {
            EXPECT_EQ(trackNames(readFile(ours)), trackNames(readFile(theirs)));
        }
    }
    // The other targets of the same receiver.
    ASSERT_EQ(
        runProgram({PLOTKEEP_BINARY, "download", "waypoints", "--port", port, "-o", "w.wpt"}, &err),
        0)
        << err;
    EXPECT_EQ(countOf(readFile("w.wpt"), "\r\nW  "), itemsOf("theirs-waypoints.gpx").size());
    ASSERT_EQ(
        runProgram({PLOTKEEP_BINARY, "download", "track", "--port", port, "-o", "t.plk"}, &err), 0)
        << err;
    EXPECT_EQ(readFile("t.plk").size(), 11 * (itemsOf("theirs-track.gpx").size() + 1));
    ASSERT_EQ(
        runProgram({PLOTKEEP_BINARY, "download", "track", "--port", port, "-o", "t.trk"}, &err), 0)
        << err;
    const std::string trk = readFile("t.trk");
    EXPECT_EQ(countOf(trk, "\r\nT  "), itemsOf("theirs-track.gpx").size());
    std::vector<std::string> names = trackNames(readFile("theirs-track.gpx"));
    if (names.size() > 1 || (names.size() == 1 && !names[0].empty())) {
        EXPECT_EQ(countOf(trk, "\r\nH  TN "), names.size());
        for (const std::string& name : names)
            EXPECT_NE(trk.find("H  TN " + pcx5Name(name) + "\r\n"), std::string::npos) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, EveryReceiver, ::testing::ValuesIn(sim::dataModels()),
                         sim::modelTestName);

// A unit that gives realtime positions only ends with its line, decided
// from its protocol array (a "no answer" would mean it waited out the
// silence limit); nothing is written.
TEST(RealtimeOnlyReceiver, EndsAtOnceWithItsLine) {
    TempDir dir;
    SimProcess sim(garminReceiver({"--model", "realtime"}));
    ASSERT_FALSE(sim.path().empty());
    std::string err;
    const std::string target = (dir.path() / "t.gpx").string();
    EXPECT_EQ(runProgram({PLOTKEEP_BINARY, "download", "track", "--port", sim.path(), "-o", target},
                         &err),
              1);
    EXPECT_EQ(err, "plotkeep: download: " + sim.path() +
                       ": GPS offers no track log protocol (A800 realtime position only)\n");
    EXPECT_FALSE(fs::exists(target));
}

// Extended product data before the product data is passed over.
TEST(ExtendedProductData, IsPassedOver) {
    TempDir dir;
    SimProcess sim(garminReceiver({"--model", "etrex", "--extended-product-data", "2"}));
    ASSERT_FALSE(sim.path().empty());
    std::string err;
    const std::string target = (dir.path() / "w.gpx").string();
    EXPECT_EQ(
        runProgram({PLOTKEEP_BINARY, "download", "waypoints", "--port", sim.path(), "-o", target},
                   &err),
        0)
        << err;
    EXPECT_EQ(itemsOf(target).size(), 20u);
}

// --model names the receiver meant: another product is refused before
// anything is written.
TEST(ModelOption, RefusesAnotherReceiver) {
    TempDir dir;
    SimProcess sim(garminReceiver({"--model", "gps12"}));
    ASSERT_FALSE(sim.path().empty());
    std::string err;
    const std::string target = (dir.path() / "t.plk").string();
    EXPECT_EQ(runProgram({PLOTKEEP_BINARY, "download", "track", "--port", sim.path(), "--model",
                          "75", "-o", target},
                         &err),
              1);
    EXPECT_EQ(err, "plotkeep: download: " + sim.path() +
                       ": the GPS is product 77 (GPS 12 Software Version 4.60), not a GPS 75\n");
    EXPECT_FALSE(fs::exists(target));
}

// An empty receiver: a whole download of nothing, exit 0, told on stderr.
TEST(EmptyReceiver, IsAWholeDownloadOfNothing) {
    TempDir dir;
    SimProcess sim(garminReceiver({"--waypoints", "0", "--track", "0"}));
    ASSERT_FALSE(sim.path().empty());
    std::string err;
    const std::string plk = (dir.path() / "t.plk").string();
    EXPECT_EQ(
        runProgram({PLOTKEEP_BINARY, "download", "track", "--port", sim.path(), "-o", plk}, &err),
        0);
    EXPECT_EQ(err, "plotkeep: download: " + sim.path() + ": GPS holds no track points\n");
    EXPECT_EQ(readFile(plk), "00000000000");
    const std::string gpx = (dir.path() / "w.gpx").string();
    EXPECT_EQ(
        runProgram({PLOTKEEP_BINARY, "download", "waypoints", "--port", sim.path(), "-o", gpx},
                   &err),
        0);
    EXPECT_EQ(err, "plotkeep: download: " + sim.path() + ": GPS holds no waypoints\n");
    EXPECT_TRUE(itemsOf(gpx).empty());
}

}  // namespace
}  // namespace plotkeep::cli
