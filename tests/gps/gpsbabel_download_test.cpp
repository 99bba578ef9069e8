// gpsbabel as the host: it downloads from the simulated receiver exactly the
// points the receiver holds, which shows the receiver speaks the protocol
// real programs speak; and what the program downloads from it, converted
// to NMEA, is what gpsbabel gets.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "convert/conversion_menu.h"
#include "convert/jobs.h"
#include "gps/download.h"
#include "gpsbabel_host.h"
#include "platform/termios_serial_port.h"
#include "shell/app.h"
#include "sim/receiver.h"
#include "sim/sim_console.h"
#include "support/temp_dir.h"

namespace plotkeep::gps {
namespace {

using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using sim::ReceiverOptions;
using sim::SimulatedReceiver;

using Row = std::map<std::string, std::string>;

// unicsv: a header line naming the columns, then one line per point.
std::vector<Row> readCsv(const std::string& name) {
    std::string text = readFile(name);
    // Carriage returns go first, or a CRLF file would leave one on the last column's name and on
    // each row's last value, and lookups by name would miss that column.
    std::erase(text, '\r');
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> columns;
    std::getline(lines, line);
    std::istringstream header(line);
    for (std::string column; std::getline(header, column, ',');) columns.push_back(column);
    std::vector<Row> rows;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Row row;
        std::string field;
        for (const std::string& column : columns) {
            std::getline(fields, field, ',');
            // The size test comes first because front() and back() need a non-empty string; "HOME"
            // in quotes is six characters, and substr(1, 4) leaves HOME.
            if (field.size() >= 2 && field.front() == '"')
                field = field.substr(1, field.size() - 2);
            row[column] = field;
        }
        rows.push_back(row);
    }
    return rows;
}

// Positions are compared as text, so the decimals here must be as many as the CSV holds.
// 1073741824 semicircles, a quarter of the circle, give 90.000000.
std::string sixDecimals(std::int32_t semicircles) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", sim::degreesOf(semicircles));
    return text;
}

// "1998/06/05" and "12:00:00" for a receiver time.
std::pair<std::string, std::string> dateAndTime(std::uint32_t time) {
    using namespace std::chrono;
    // Receiver time counts from 31 December 1989, which is 631065600 seconds after the Unix epoch.
    // Widening before the addition keeps a large 32-bit time from wrapping. 86461 becomes
    // 1990/01/01 and 00:01:01.
    sys_seconds at{seconds(static_cast<long long>(time) + 631065600LL)};
    auto day = floor<days>(at);
    year_month_day date{day};
    hh_mm_ss<seconds> clock{at - day};
    char d[16];
    char t[16];
    std::snprintf(d, sizeof d, "%04d/%02u/%02u", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()));
    std::snprintf(t, sizeof t, "%02ld:%02ld:%02ld", long(clock.hours().count()),
                  long(clock.minutes().count()), long(clock.seconds().count()));
    return {d, t};
}

class GpsbabelDownload : public ::testing::Test {
protected:
    void SetUp() override {
        // The shell's exit status tells whether gpsbabel can be found. A skip in SetUp also keeps
        // the test body from running.
        if (std::system("command -v gpsbabel >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "gpsbabel is not on PATH";
    }

    // gpsbabel reads from the receiver, served here until it ends.
    void babel(SimulatedReceiver& receiver, const char* what, const std::string& csv) {
        // No place for the exit status is passed, so runHost itself fails the test when gpsbabel
        // ends with anything but 0.
        runGpsbabel(receiver,
                    {what, "-i", "garmin", "-f", receiver.path(), "-o", "unicsv", "-F", csv});
    }

    TempDir dir;
};

TEST_F(GpsbabelDownload, GetsEveryPointOfAStuffedTrack) {
    ReceiverOptions options;
    options.track = sim::stuffedTrack(300, 45);
    SimulatedReceiver receiver(options);
    babel(receiver, "-t", "track.csv");
    std::vector<Row> rows = readCsv("track.csv");
    // This has to be fatal: the loop takes its bound from rows but also indexes options.track with
    // it.
    ASSERT_EQ(rows.size(), options.track.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const sim::TrackPoint& p = options.track[i];
        // A column missing from the CSV reads as empty text through operator[], so it shows up as
        // a mismatch here.
        EXPECT_EQ(rows[i]["Latitude"], sixDecimals(p.latitude)) << "point " << i;
        EXPECT_EQ(rows[i]["Longitude"], sixDecimals(p.longitude)) << "point " << i;
        auto [date, time] = dateAndTime(p.time);
        EXPECT_EQ(rows[i]["Date"], date) << "point " << i;
        EXPECT_EQ(rows[i]["Time"], time) << "point " << i;
    }
    EXPECT_EQ(receiver.transfersCompleted(), 1);
}

TEST_F(GpsbabelDownload, GetsEveryWaypoint) {
    ReceiverOptions options;
    options.productId = 13;
    options.waypoints = sim::someWaypoints(25);
    SimulatedReceiver receiver(options);
    babel(receiver, "-w", "points.csv");
    std::vector<Row> rows = readCsv("points.csv");
    ASSERT_EQ(rows.size(), options.waypoints.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const sim::Waypoint& w = options.waypoints[i];
        EXPECT_EQ(rows[i]["Name"], w.identifier) << "waypoint " << i;
        EXPECT_EQ(rows[i]["Description"], w.comment) << "waypoint " << i;
        EXPECT_EQ(rows[i]["Latitude"], sixDecimals(w.latitude)) << "waypoint " << i;
        EXPECT_EQ(rows[i]["Longitude"], sixDecimals(w.longitude)) << "waypoint " << i;
    }
}

// The same track takes two ways to CSV: straight through gpsbabel, and through the program's PLK
// file and its NMEA conversion, which gpsbabel then reads back.
TEST_F(GpsbabelDownload, ProgramDownloadConvertedToNmeaMatchesGpsbabel) {
    ReceiverOptions options;
    options.track = sim::walkingTrack(150);
    SimulatedReceiver receiver(options);
    babel(receiver, "-t", "babel.csv");

    // The program opens its port by the name COM1, so the link to the receiver's device must exist
    // before the download starts.
    std::filesystem::create_symlink(receiver.path(), "COM1");
    platform::FakeClock clock;
    sim::SimConsole console(receiver, &clock);
    platform::TermiosSerialPorts ports;
    platform::Devices devices{console, ports, clock};
    formats::Settings settings = formats::defaultSettings();
    // The file name is queued beforehand, since the test cannot type while runActivity is running
    // the download.
    console.type("2OURS.PLK\r");
    console.typeLater(" ");
    shell::runActivity(console, [&] {
        downloadFromGps(devices, settings, convert::plkToPcx5OnScreen(devices.console));
    });
    // Everything below works on OURS.PLK, so a download that did not complete ends the test here.
    ASSERT_EQ(console.row(9), "Download complete !");
    platform::FakeConsole converting;
    converting.type("OURS.PLK\rOURS.NME\r ");
    shell::runActivity(converting, [&] { convert::convertPlkToNmea(converting); });

    // A blocking call will do here because gpsbabel reads a file; reading from the receiver needs
    // this process free to serve it. The date option supplies the day for sentences that carry
    // only a time, and the Date comparison below needs it to match the track's.
    int status = std::system(
        "gpsbabel -t -i nmea,date=19980605 -f OURS.NME -o unicsv -F ours.csv 2>babel.err");
    ASSERT_EQ(status, 0) << readFile("babel.err");
    std::vector<Row> theirs = readCsv("babel.csv");
    std::vector<Row> ours = readCsv("ours.csv");
    ASSERT_EQ(ours.size(), theirs.size());
    // PLK keeps 24 of the 32 bits (180 / 2^23 degree), NMEA minutes three
    // decimals, both cut.
    constexpr double kCut = 180.0 / 8388608.0 + 0.001 / 60.0 + 1e-6;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // The tolerance comes to about 0.000039 degree: 0.0000215 for the PLK cut, 0.0000167 for
        // the NMEA cut, and 0.000001 for rounding both CSV values to six decimals.
        EXPECT_NEAR(std::stod(ours[i]["Latitude"]), std::stod(theirs[i]["Latitude"]), kCut)
            << "point " << i;
        EXPECT_NEAR(std::stod(ours[i]["Longitude"]), std::stod(theirs[i]["Longitude"]), kCut)
            << "point " << i;
        // Times and dates get no tolerance: both conversions must keep them to the second.
        EXPECT_EQ(ours[i]["Time"], theirs[i]["Time"]) << "point " << i;
        EXPECT_EQ(ours[i]["Date"], theirs[i]["Date"]) << "point " << i;
    }
}

}  // namespace
}  // namespace plotkeep::gps
