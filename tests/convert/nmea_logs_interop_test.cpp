// Real receivers' logs through NMEA to GARtrip and NMEA to APRS, compared
// with what gpsbabel reads from the same log: one record for each of its
// points, at its position as the files keep it (minutes to two decimals,
// cut) and at its time (GARtrip to the second, APRS to the minute). Every
// APRS line must then decode in direwolf's decode_aprs as the position it
// states. Where gpsbabel reads a log otherwise, the row says why.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "convert/conversion_menu.h"
#include "convert_test_support.h"
#include "decode_aprs.h"

namespace plotkeep::convert {
namespace {

using namespace testkit;
using platform::FakeConsole;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

// A position in signed degrees and a time in seconds since the Unix epoch.
struct Fix {
    double latitude = 0;
    double longitude = 0;
    long long time = 0;
};

// gpsbabel takes a GGA sentence as the start of a point and the RMC that
// follows it as more of the same point. Receivers that send RMC first in
// each second so get points at the position of one second and the time and
// speed of the next (ublox-lea-4h, foretrex-201; in garmin38 and tn204 the
// shift stays within what the files keep), and one with a GGA a second
// after its RMC (tn204) gets a point more. The converters read RMC alone,
// so their records are compared with what gpsbabel reads from the log
// without its GGA sentences; what it reads from the whole log is counted.
struct LogCase {
    const char* log;
    // The fixes of the log's RMC sentences: status A, a position, a sound
    // checksum.
    std::size_t records;
    // gpsbabel's points of the log without GGA that have no record: it
    // makes points of GLL sentences at times without a sound RMC one.
    std::size_t gpsbabelOnly;
    // gpsbabel's points of the whole log.
    std::size_t gpsbabelWhole;
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.log; }

const LogCase kLogs[] = {
    // The Garmin widths; garmin38 starts with a GLL before its first RMC.
    {"garmin38", 5, 1, 6},
    {"garmin48", 7, 0, 7},
    {"tn204", 4, 0, 5},
    // Other widths.
    {"foretrex-201", 7, 0, 6},
    {"garmin17n", 2, 0, 2},
    {"magellan-ec10", 21, 0, 21},
    {"meinberg-gps164", 70, 0, 70},
    {"ublox-lea-4h", 9, 0, 8},
    // Every fix void: no record, and gpsbabel reads no point either.
    {"garmin-geko201", 0, 0, 0},
    {"eXplorist110", 0, 0, 0},
};

long long unixSeconds(int year, unsigned month, unsigned day, long long secondOfDay) {
    using namespace std::chrono;
    sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    return date.time_since_epoch().count() * 86400LL + secondOfDay;
}

std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
    return fields;
}

// unicsv: a header naming the columns, then one point a line.
std::vector<Fix> gpsbabelPoints(const std::string& log) {
    std::string command =
        "TZ=UTC gpsbabel -t -i nmea -f " + log + " -o unicsv -F babel.csv 2>babel.err";
    EXPECT_EQ(std::system(command.c_str()), 0) << readFile("babel.err");
    std::string text = readFile("babel.csv");
    std::erase(text, '\r');
    std::istringstream csv(text);
    std::string line;
    std::getline(csv, line);
    std::vector<std::string> names = split(line, ',');
    // Without a point, unicsv names only its first columns.
    if (csv.peek() == std::char_traits<char>::eof()) return {};
    auto column = [&](const std::string& name) {
        auto at = std::find(names.begin(), names.end(), name);
        EXPECT_NE(at, names.end()) << name << " in " << line;
        return static_cast<std::size_t>(at - names.begin());
    };
    std::size_t latitude = column("Latitude"), longitude = column("Longitude"),
                date = column("Date"), time = column("Time");
    std::vector<Fix> points;
    while (std::getline(csv, line)) {
        std::vector<std::string> f = split(line, ',');
        int y = 0, h = 0, m = 0;
        unsigned mo = 0, d = 0;
        double s = 0;
        EXPECT_EQ(std::sscanf(f.at(date).c_str(), "%d/%u/%u", &y, &mo, &d), 3) << line;
        EXPECT_EQ(std::sscanf(f.at(time).c_str(), "%d:%d:%lf", &h, &m, &s), 3) << line;
        points.push_back({std::stod(f.at(latitude)), std::stod(f.at(longitude)),
                          unixSeconds(y, mo, d, h * 3600 + m * 60 + std::llround(std::floor(s)))});
    }
    return points;
}

double signedDegrees(char hemisphere, int degrees, double minutes) {
    double value = degrees + minutes / 60;
    return hemisphere == 'S' || hemisphere == 'W' ? -value : value;
}

// "N 48°07.030'<TAB>E011°31.000'<TAB> 133360519 <TAB> 1 <TAB> <TAB>455",
// the time in seconds from 31 December 1989.
Fix gartripFix(const std::string& line) {
    std::vector<std::string> f = split(line, '\t');
    EXPECT_GE(f.size(), 3u) << line;
    Fix fix;
    int degrees = 0;
    double minutes = 0;
    EXPECT_EQ(std::sscanf(f.at(0).c_str() + 1, "%d\xB0%lf'", &degrees, &minutes), 2) << line;
    fix.latitude = signedDegrees(f[0][0], degrees, minutes);
    EXPECT_EQ(std::sscanf(f.at(1).c_str() + 1, "%d\xB0%lf'", &degrees, &minutes), 2) << line;
    fix.longitude = signedDegrees(f[1][0], degrees, minutes);
    fix.time = std::stoll(f.at(2)) + unixSeconds(1989, 12, 31, 0);
    return fix;
}

// "          231235 @231235/4807.03N/01131.00E>000/000/A=001493": the day
// of the month and the time to the minute, and the position.
struct AprsRecord {
    int day = 0;
    int minuteOfDay = 0;
    Fix fix;
};

AprsRecord aprsRecord(const std::string& line) {
    AprsRecord record;
    int hours = 0, minutes = 0, latDegrees = 0, lonDegrees = 0;
    double latMinutes = 0, lonMinutes = 0;
    char north = 0, east = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), " %2d%2d%2d @", &record.day, &hours, &minutes), 3) << line;
    EXPECT_EQ(std::sscanf(line.c_str() + 25, "%2d%5lf%c", &latDegrees, &latMinutes, &north), 3)
        << line;
    EXPECT_EQ(std::sscanf(line.c_str() + 34, "%3d%5lf%c", &lonDegrees, &lonMinutes, &east), 3)
        << line;
    record.minuteOfDay = hours * 60 + minutes;
    record.fix = {signedDegrees(north, latDegrees, latMinutes),
                  signedDegrees(east, lonDegrees, lonMinutes), 0};
    return record;
}

// What the files keep of gpsbabel's position: its minutes cut to two
// decimals. unicsv prints six decimals of a degree, so its minutes are
// known to 0.00003.
void expectKept(double kept, double babel, const std::string& what) {
    constexpr double kPrinted = 0.5e-6 * 60 + 1e-9;
    EXPECT_EQ(std::signbit(kept), std::signbit(babel)) << what;
    double keptMinutes = std::abs(kept) * 60, babelMinutes = std::abs(babel) * 60;
    EXPECT_LE(keptMinutes, babelMinutes + kPrinted) << what;
    EXPECT_LT(babelMinutes - keptMinutes, 0.01 + kPrinted) << what;
}

class RealLog : public ::testing::TestWithParam<LogCase> {
protected:
    void SetUp() override {
        if (std::system("command -v gpsbabel >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "gpsbabel is not on PATH";
        source = readFile(std::filesystem::path(PLOTKEEP_FIXTURES) / "nmea" /
                          (std::string(GetParam().log) + ".nme"));
        writeFile("in.nme", source);
        EXPECT_EQ(gpsbabelPoints("in.nme").size(), GetParam().gpsbabelWhole);
        std::string withoutGga;
        for (const std::string& line : linesOf(source))
            if (line.substr(3, 3) != "GGA") withoutGga += line + "\r\n";
        writeFile("babel.nme", withoutGga);
        babel = gpsbabelPoints("babel.nme");
    }

    // The converter's records, without the GARtrip header.
    std::vector<std::string> records(const std::function<void(FakeConsole&)>& run,
                                     std::size_t header) {
        FakeConsole console;
        console.type("in.nme\rout.txt\r ");
        EXPECT_TRUE(runConverter(console, [&] { run(console); }));
        std::vector<std::string> lines = linesOf(readFile("out.txt"));
        if (lines.size() < header) return {};
        return {lines.begin() + static_cast<long>(header), lines.end()};
    }

    // Each record's gpsbabel point: the one at its time; the records come in
    // the order of gpsbabel's points.
    std::vector<Fix> matched(const std::vector<Fix>& fixes) {
        std::vector<Fix> points;
        auto next = babel.begin();
        for (const Fix& fix : fixes) {
            next =
                std::find_if(next, babel.end(), [&](const Fix& p) { return p.time == fix.time; });
            if (next == babel.end()) {
                ADD_FAILURE() << "no gpsbabel point at " << fix.time;
                return points;
            }
            points.push_back(*next++);
        }
        return points;
    }

    TempDir dir;
    std::string source;
    std::vector<Fix> babel;
};

TEST_P(RealLog, GartripHasARecordForEachFixOfGpsbabel) {
    std::vector<std::string> lines = records([](FakeConsole& c) { convertNmeaToGartrip(c); }, 2);
    ASSERT_EQ(lines.size(), GetParam().records);
    EXPECT_EQ(babel.size(), lines.size() + GetParam().gpsbabelOnly);
    std::vector<Fix> fixes;
    for (const std::string& line : lines) fixes.push_back(gartripFix(line));
    std::vector<Fix> points = matched(fixes);
    ASSERT_EQ(points.size(), fixes.size());
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        expectKept(fixes[i].latitude, points[i].latitude, lines[i]);
        expectKept(fixes[i].longitude, points[i].longitude, lines[i]);
    }
}

TEST_P(RealLog, AprsHasARecordForEachFixOfGpsbabelAndDecodeAprsReadsEach) {
    formats::Settings settings;
    settings.aprs1 = ">";
    std::vector<std::string> lines =
        records([&](FakeConsole& c) { convertNmeaToAprs(c, settings); }, 0);
    ASSERT_EQ(lines.size(), GetParam().records);
    // The GARtrip records of the same sentences give each its time to the
    // second, so that it finds its gpsbabel point.
    std::vector<std::string> gartrip = records([](FakeConsole& c) { convertNmeaToGartrip(c); }, 2);
    ASSERT_EQ(gartrip.size(), lines.size());
    std::vector<Fix> fixes;
    for (const std::string& line : gartrip) fixes.push_back(gartripFix(line));
    std::vector<Fix> points = matched(fixes);
    ASSERT_EQ(points.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        AprsRecord record = aprsRecord(lines[i]);
        expectKept(record.fix.latitude, points[i].latitude, lines[i]);
        expectKept(record.fix.longitude, points[i].longitude, lines[i]);
        long long dayNumber = points[i].time / 86400;
        EXPECT_EQ(record.minuteOfDay, points[i].time % 86400 / 60) << lines[i];
        using namespace std::chrono;
        year_month_day date{sys_days{days{dayNumber}}};
        EXPECT_EQ(record.day, static_cast<int>(static_cast<unsigned>(date.day()))) << lines[i];
    }
    if (!haveDecodeAprs()) GTEST_SKIP() << "decode_aprs (direwolf) is not on PATH";
    if (lines.empty()) return;
    std::vector<Report> reports = decodeAprs(lines);
    ASSERT_EQ(reports.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        AprsRecord record = aprsRecord(lines[i]);
        EXPECT_NEAR(reports[i].latitude, record.fix.latitude, 1e-6) << lines[i];
        EXPECT_NEAR(reports[i].longitude, record.fix.longitude, 1e-6) << lines[i];
        EXPECT_EQ(reports[i].symbol, "normal car (side view)") << lines[i];
    }
}

INSTANTIATE_TEST_SUITE_P(NmeaFixtures, RealLog, ::testing::ValuesIn(kLogs), [](const auto& test) {
    std::string name = test.param.log;
    std::erase(name, '-');
    return name;
});

}  // namespace
}  // namespace plotkeep::convert
