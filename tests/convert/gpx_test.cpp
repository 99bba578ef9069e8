// GPX out and in: the round trips that must give the same bytes, the times
// and elevations each source gives, the names fitted for the receiver, and
// the hostile files that must end with one failure and the old target kept.

#include "convert/gpx.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "convert/recording_report.h"
#include "convert_test_support.h"
#include "formats/pcx5.h"
#include "platform/file_error.h"
#include "platform/files.h"

namespace plotkeep::convert {
namespace {

using namespace testkit;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

// Fills in just the two paths. The other members keep their defaults, and a test that wants a
// waypoint file or route points sets them afterwards on the returned value.
ConversionFiles job(const std::string& source, const std::string& target) {
    return {source, target};
}

// ---- PLK -> GPX -> PLK ----------------------------------------------------

// Points near the poles, the equator, 0 and 180 degrees, in every quarter,
// with time stamps from the first second to the last and none (0), and new-line flags.
std::vector<RawPoint> plkRoundTripTrack() {
    // The seed is fixed, so a failing run can be repeated with the same points.
    std::mt19937 random(17);
    // Both bounds are inclusive. The index draws below therefore name the last index of each
    // table, and a table that grows needs its bound raised with it.
    auto pick = [&](std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
    };
    // North counts up from 0 to the pole at 0x3FFFFF, and south counts down from 0xFFFFFF to the
    // pole at 0xC00000. 0xFFFFFF itself is south 0, a second name for the equator that comes back
    // as 0, so it can't stand in a track that must return byte for byte.
    const std::uint32_t latitudes[] = {0, 1, 0x3FFFFE, 0x3FFFFF, 0xC00000, 0xC00001, 0xFFFFFE};
    const std::uint32_t longitudes[] = {0, 1, 0x7FFFFE, 0x800000, 0x800001, 0xFFFFFE};
    // Record times count seconds from 31 December 1989, which is 631065600 in Unix time. The last
    // entry is thus 86400, the first second of 1990.
    const std::uint32_t times[] = {0, 1, 0xFFFFFFFF, k1995, 631152000u - 631065600u};
    std::vector<RawPoint> points;
    for (int i = 0; i < 3000; ++i) {
        // Every fifth point, 600 of the 3000, takes its position and time from the tables. The
        // others are spread over the whole range.
        const bool edge = i % 5 == 0;
        std::uint32_t latitude = edge ? latitudes[pick(0, 6)] : pick(0, 0x3FFFFF);
        // Mirrors a northern value into the south: 5 becomes 0xFFFFFA. The added one keeps a drawn
        // 0 from turning into 0xFFFFFF, the equator's second name.
        if (!edge && pick(0, 1) == 1) latitude = 0xFFFFFF - latitude + (latitude == 0);
        std::uint32_t longitude = edge ? longitudes[pick(0, 5)] : pick(0, 0xFFFFFF);
        // These two are east 180 and west 0. They would come back as 0x800000 and 0, so an
        // ordinary longitude takes their place.
        if (longitude == 0x7FFFFF || longitude == 0xFFFFFF) longitude = 0x123456;
        const std::uint32_t time = edge ? times[pick(0, 4)] : pick(1, 0xFFFFFFFF);
        // The first point of a GPX track begins its segment, so the first
        // record comes back with its flag set.
        const bool startsLine = i == 0 || pick(0, 9) == 0;
        points.push_back({latitude, longitude, time, static_cast<std::uint8_t>(startsLine)});
    }
    return points;
}

TEST(GpxRoundTrip, PlkComesBackByteForByte) {
    RecordingReport report;
    TempDir dir;
    // The bytes can survive the trip through decimal text because one unit is about 0.00002
    // degree, while GPX gets seven decimals. The rounding error of the text is far below half a
    // unit, so reading it finds the same unit again.
    const std::string plk = plkFile(plkRoundTripTrack());
    writeFile("in.plk", plk);
    ConversionResult out = convertPlkToGpx(job("in.plk", "track.gpx"), report);
    EXPECT_EQ(out.trackPoints, 3000);
    EXPECT_EQ(out.leftOut, 0);
    ConversionResult back = convertGpxToPlk(job("track.gpx", "back.plk"), report);
    EXPECT_EQ(back.trackPoints, 3000);
    // A record with time 0 becomes a point without a time element. On the way back that is a
    // missing time and not a dropped one, so the count stays 0 even though the track holds such
    // records.
    EXPECT_EQ(back.timesDropped, 0);
    EXPECT_EQ(readFile("back.plk"), plk);
}

// Where two texts name one place the second comes back, and a flag byte
// other than 1 continues the line as 0 does.
TEST(GpxRoundTrip, PlkPlacesWithTwoNamesComeBackAsOne) {
    RecordingReport report;
    TempDir dir;
    writeFile("in.plk", plkFile({{0xFFFFFF, 0x7FFFFF, k1995, 1},  // S0, E180
                                 {0x3FFFFF, 0xFFFFFF, k1995, 2},  // N90, W0
                                 {0x100000, 0x100000, k1995, 255}}));
    convertPlkToGpx(job("in.plk", "t.gpx"), report);
    const std::string gpx = readFile("t.gpx");
    // South 0 must print as plain zero. A sign in front of it would name the same place but give a
    // different text.
    EXPECT_NE(gpx.find(R"(<trkpt lat="0.0000000" lon="-180.0000000">)"), std::string::npos) << gpx;
    convertGpxToPlk(job("t.gpx", "back.plk"), report);
    EXPECT_EQ(readFile("back.plk"), plkFile({{0, 0x800000, k1995, 1},
                                             {0x3FFFFF, 0, k1995, 0},
                                             {0x100000, 0x100000, k1995, 0}}));
}

TEST(GpxOut, PlkPointsBeyondAPoleAreLeftOutAndCounted) {
    RecordingReport report;
    TempDir dir;
    // 0x400000 is one unit past the north pole at 0x3FFFFF, and 0xBFFFFF one unit past the south
    // pole at 0xC00000. The good point stands between them without a new-line flag of its own,
    // which makes it a check on the segment as well as on the count.
    writeFile("in.plk",
              plkFile({{0x400000, 0, k1995, 1}, {0x10, 0x10, k1995, 0}, {0xBFFFFF, 0, k1995, 0}}));
    ConversionResult summary = convertPlkToGpx(job("in.plk", "t.gpx"), report);
    EXPECT_EQ(summary.trackPoints, 1);
    EXPECT_EQ(summary.leftOut, 2);
    EXPECT_EQ(summaryLines(summary),
              std::vector<std::string>{"2 points left out: position out of range or not readable"});
    // The segment the first point would have begun begins with the one written.
    const std::string gpx = readFile("t.gpx");
    // The first and the last match are at the same place when no second segment was opened.
    EXPECT_EQ(gpx.find("<trkseg>"), gpx.rfind("<trkseg>"));
}

TEST(GpxOut, DocumentAsMapToolsReadIt) {
    RecordingReport report;
    TempDir dir;
    // 2007-01-01T10:20:30Z is 1167646830.
    writeFile("in.plk", plkFile({{0x100000, 0x100000, 1167646830u - 631065600u, 1},
                                 {0x100000, 0x100000, 0, 1}}));
    // Both records carry the new-line flag, so the expected document has two segments. The second
    // has time 0 and nothing to put inside its point, which is why its tag closes itself.
    convertPlkToGpx(job("in.plk", "t.gpx"), report);
    // The position is a quarter of the way to each limit, but the limits are one short of a power
    // of two: 0x100000 * 90 / 0x3FFFFF is 22.5000054 and 0x100000 * 180 / 0x7FFFFF is 22.5000027.
    // A scale that divided by the full power would print 22.5000000 for both.
    EXPECT_EQ(readFile("t.gpx"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<gpx version=\"1.1\" creator=\"Plotkeep 3.01\" "
              "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
              "  <trk>\n"
              "    <trkseg>\n"
              "      <trkpt lat=\"22.5000054\" lon=\"22.5000027\">\n"
              "        <time>2007-01-01T10:20:30Z</time>\n"
              "      </trkpt>\n"
              "    </trkseg>\n"
              "    <trkseg>\n"
              "      <trkpt lat=\"22.5000054\" lon=\"22.5000027\"/>\n"
              "    </trkseg>\n"
              "  </trk>\n"
              "</gpx>\n");
}

// ---- PCX5 -> GPX -> PCX5 ------------------------------------------------

// "N4812.34567" from units of 0.00001 minute.
std::string minuteText(std::int64_t units, int degreeDigits, char positive, char negative) {
    const std::int64_t magnitude = units < 0 ? -units : units;
    char text[24];
    std::snprintf(text, sizeof text, "%c%0*lld%02lld.%05lld", units < 0 ? negative : positive,
                  degreeDigits, static_cast<long long>(magnitude / 6000000),
                  static_cast<long long>(magnitude / 100000 % 60),
                  static_cast<long long>(magnitude % 100000));
    return text;
}

// "05-JUN-98 12:34:56", or the texts of no time.
std::string dateAndTime(std::int64_t seconds) {
    if (seconds < 0) return "00-JAN-00 00:00:00";
    using namespace std::chrono;
    const sys_seconds at{std::chrono::seconds{seconds}};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    // The day is taken off first, because hh_mm_ss would otherwise count all the hours since 1970
    // instead of the hours of the day.
    const hh_mm_ss clock{at - day};
    static const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    char text[64];
    std::snprintf(
        text, sizeof text, "%02u-%s-%02d %02ld:%02ld:%02lld", static_cast<unsigned>(date.day()),
        kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()) % 100,
        static_cast<long>(clock.hours().count()), static_cast<long>(clock.minutes().count()),
        static_cast<long long>(clock.seconds().count()));
    return text;
}

// The columns of one record as finished text, so that the track and the waypoint test can put the
// same points into their different lines.
struct Pcx5Point {
    std::string latitude, longitude, time, altitude;
};

// Points of every quarter, near the poles and 180 degrees, dated 1990 to
// 2089 or not at all, with and without an altitude. S0 and W0 are not
// made, E180 neither: they come back as N0, E0 and W180.
std::vector<Pcx5Point> pcx5Points(int n) {
    std::mt19937 random(5);
    auto pick = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    // 540000000 units are 90 degrees and 1080000000 are 180. The tables hold both poles and the
    // smallest steps around zero. East 180 is missing from the longitudes, and the random range
    // below ends one unit short of it for the same reason.
    const std::int64_t latitudes[] = {0, 1, 540000000 - 1, 540000000, -1, -540000000};
    const std::int64_t longitudes[] = {0, 1, 1080000000 - 1, -1080000000, -1080000000 + 1, -1};
    std::vector<Pcx5Point> points;
    for (int i = 0; i < n; ++i) {
        const bool edge = i % 4 == 0;
        const std::int64_t latitude = edge ? latitudes[pick(0, 5)] : pick(-540000000, 540000000);
        std::int64_t longitude = edge ? longitudes[pick(0, 5)] : pick(-1080000000, 1079999999);
        // One point in seven has no time. The bounds are the first second of 1990 and the last of
        // 2089.
        const std::int64_t time = i % 7 == 3 ? -1 : pick(631152000, 3786911999);
        // The range starts at -9998 because -9999 is the text for no altitude.
        const std::int64_t altitude = pick(-9998, 99999);
        char altitudeText[8];
        // The width of six includes the blank that parts the altitude from the time, so the lines
        // built from it put no separator there. 99999 gives " 99999", and " -9999" below has the
        // same width.
        std::snprintf(altitudeText, sizeof altitudeText, "%6lld", static_cast<long long>(altitude));
        points.push_back({minuteText(latitude == 0 ? 0 : latitude, 2, 'N', 'S'),
                          minuteText(longitude, 3, 'E', 'W'), dateAndTime(time),
                          i % 3 == 0 ? " -9999" : altitudeText});
    }
    return points;
}

// The body writes its own track or waypoint header after the common file header. The file is
// closed before this returns, so a test can hand its name straight to a converter.
void writePcx5(const std::string& name, const std::function<void(platform::OutputFile&)>& body) {
    platform::OutputFile out(name);
    formats::writePcx5Header(out);
    body(out);
    out.close();
}

TEST(GpxRoundTrip, Pcx5TrackComesBackByteForByte) {
    RecordingReport report;
    TempDir dir;
    const std::vector<Pcx5Point> points = pcx5Points(2000);
    writePcx5("in.trk", [&](platform::OutputFile& out) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            // A new track header comes before points 0, 300 and so on up to 1800. As the files
            // must match byte for byte, these seven breaks have to survive as segments in the GPX
            // file and turn into headers again.
            if (i % 300 == 0) formats::writeTrackHeader(out);
            const Pcx5Point& p = points[i];
            out.writeLine("T  " + p.latitude + " " + p.longitude + " " + p.time + p.altitude);
        }
    });
    // This trip has little room to spare. A unit of 0.00001 minute is about 1.67e-7 degree, so
    // reading finds the right unit while the error stays under 0.83e-7. Seven decimals err by at
    // most 0.5e-7; with six the trip would fail.
    ConversionResult out = convertPcx5TrackToGpx(job("in.trk", "t.gpx"), report);
    EXPECT_EQ(out.trackPoints, 2000);
    EXPECT_EQ(out.leftOut, 0);
    ConversionResult back = convertGpxToPcx5Track(job("t.gpx", "back.trk"), report);
    EXPECT_EQ(back.trackPoints, 2000);
    EXPECT_EQ(readFile("back.trk"), readFile("in.trk"));
}

TEST(GpxRoundTrip, Pcx5WaypointsComeBackByteForByte) {
    RecordingReport report;
    TempDir dir;
    const std::vector<Pcx5Point> points = pcx5Points(500);
    std::vector<std::string> noticed;
    writePcx5("in.wpt", [&](platform::OutputFile& out) {
        formats::writeWaypointHeader(out);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Pcx5Point& p = points[i];
            char identifier[32];
            // Six columns: a letter, a blank or Z, and the number padded to four. Point 2 gives "C
            // 2   " and point 27 gives "BZ27  ". The number keeps the names apart, and the even
            // ones test that a blank inside a name is kept.
            std::snprintf(identifier, sizeof identifier, "%c%c%-4zu",
                          'A' + static_cast<char>(i % 26), i % 2 == 0 ? ' ' : 'Z', i);
            char comment[48];
            // Padded to the 40 columns of the comment field, and left blank for every fifth point.
            // The temporary string behind c_str() lives until the call has returned.
            std::snprintf(
                comment, sizeof comment, "%-40s",
                i % 5 == 0 ? "" : ("POINT " + std::to_string(i) + " - 0123456789").c_str());
            out.writeLine(std::string("W  ") + identifier + " " + p.latitude + " " + p.longitude +
                          " " + p.time + p.altitude + " " + comment + " 0.00000e+00     0");
        }
    });
    ConversionResult out = convertPcx5WaypointsToGpx(job("in.wpt", "w.gpx"), report);
    EXPECT_EQ(out.waypoints, 500);
    ConversionFiles in = job("w.gpx", "back.wpt");
    // A report of its own for the way back, so that the notices checked below can't come from the
    // way out. An empty list shows that every name and comment already fitted and none was
    // changed.
    RecordingReport noticing;
    ConversionResult back = convertGpxToPcx5Waypoints(in, noticing);
    noticed = noticing.notices;
    EXPECT_EQ(back.waypoints, 500);
    EXPECT_EQ(noticed, std::vector<std::string>{});
    EXPECT_EQ(readFile("back.wpt"), readFile("in.wpt"));
}

// ---- What each source gives: times, elevations, waypoints -----------------

std::string nmea(const std::string& body) { return body + checksumField(body) + "\r\n"; }

// An altitude sentence belongs to the fix before it: 1000 feet give 304.8 m for the first point,
// and -12 feet give -3.6576, printed as -3.7, for the third. The years 26, 99 and 90 must come out
// as 2026, 1999 and 1990.
TEST(GpxOut, NmeaTimesAndAltitudes) {
    RecordingReport report;
    TempDir dir;
    writeFile("in.nme",
              nmea("$GPRMC,102030,A,4807.038,N,01131.000,W,000.0,000.0,251226,003.1,W") +
                  nmea("$PGRMZ,1000,f,3") +
                  nmea("$GPRMC,235959,A,0000.000,S,00000.000,E,000.0,000.0,311299,003.1,W") +
                  nmea("$GPRMC,000000,A,9000.000,N,18000.000,W,000.0,000.0,010190,003.1,W") +
                  nmea("$PGRMZ,-12,f,3"));
    ConversionResult summary = convertNmeaToGpx(job("in.nme", "t.gpx"), report);
    EXPECT_EQ(summary.trackPoints, 3);
    const std::string gpx = readFile("t.gpx");
    EXPECT_NE(gpx.find(R"(<trkpt lat="48.1173000" lon="-11.5166667">)"
                       "\n        <ele>304.8</ele>\n        <time>2026-12-25T10:20:30Z</time>"),
              std::string::npos)
        << gpx;
    // No altitude sentence follows this fix, so the time must come directly after the opening tag.
    // The altitude of the first point must not carry over. South 0 and west 0 print without a
    // sign.
    EXPECT_NE(gpx.find(R"(<trkpt lat="0.0000000" lon="0.0000000">)"
                       "\n        <time>1999-12-31T23:59:59Z</time>"),
              std::string::npos)
        << gpx;
    EXPECT_NE(gpx.find("<ele>-3.7</ele>\n        <time>1990-01-01T00:00:00Z</time>"),
              std::string::npos)
        << gpx;
}

TEST(GpxOut, NmeaGllOnlyFixesHaveNoTime) {
    RecordingReport report;
    TempDir dir;
    // A GLL sentence has a time of day but no date, and a GPX time needs both. The point is kept
    // and its time left out, so the tag closes itself.
    writeFile("in.nme", nmea("$GPGLL,4807.038,N,01131.000,E,102030,A"));
    ConversionResult summary = convertNmeaToGpx(job("in.nme", "t.gpx"), report);
    EXPECT_EQ(summary.trackPoints, 1);
    const std::string gpx = readFile("t.gpx");
    EXPECT_NE(gpx.find(R"(<trkpt lat="48.1173000" lon="11.5166667"/>)"), std::string::npos) << gpx;
}

TEST(GpxOut, TrackWithWaypointsPutsTheWaypointsFirst) {
    RecordingReport report;
    TempDir dir;
    writePcx5("in.wpt", [](platform::OutputFile& out) {
        formats::writeWaypointHeader(out);
        out.writeLine(
            "W  HOME   N4812.34567 E01622.12345 00-JAN-00 00:00:00 -9999 "
            "FRONT DOOR & <GATE>                      0.00000e+00     0");
    });
    writeFile("in.plk", plkFile({{0x100000, 0x100000, k1995, 1}}));
    ConversionFiles j = job("in.plk", "t.gpx");
    j.waypoints = "in.wpt";
    ConversionResult summary = convertPlkToGpx(j, report);
    EXPECT_EQ(summary.waypoints, 1);
    EXPECT_EQ(summary.trackPoints, 1);
    const std::string gpx = readFile("t.gpx");
    // The pattern runs from the waypoint into the opening of the track, so it checks the order as
    // well as the content. The texts of no time and no altitude leave no element behind, the
    // padding of the comment is gone, and its special characters are escaped.
    EXPECT_NE(gpx.find("  <wpt lat=\"48.2057612\" lon=\"16.3687242\">\n"
                       "    <name>HOME</name>\n"
                       "    <cmt>FRONT DOOR &amp; &lt;GATE&gt;</cmt>\n"
                       "  </wpt>\n  <trk>"),
              std::string::npos)
        << gpx;
}

// ---- GPX in ----------------------------------------------------------------

std::string gpx11(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
           body + "</gpx>\n";
}

TEST(GpxIn, WaypointNamesAreFittedAndEachChangeTold) {
    RecordingReport report;
    TempDir dir;
    writeFile("in.gpx",
              gpx11("<wpt lat=\"1\" lon=\"2\"><name>Home-1</name><cmt>Gate, left; é</cmt></wpt>"
                    "<wpt lat=\"1\" lon=\"3\"><name>HOME1</name></wpt>"
                    "<wpt lat=\"1\" lon=\"4\"><name>home1</name></wpt>"
                    "<wpt lat=\"1\" lon=\"5\"><name>LONGNAME</name></wpt>"
                    "<rte><name>R</name><rtept lat=\"1\" lon=\"2\"><name>Home-1</name></rtept>"
                    "<rtept lat=\"7\" lon=\"8\"><name>TURN</name></rtept></rte>"));
    std::vector<std::string> noticed;
    ConversionFiles j = job("in.gpx", "out.wpt");
    // Home-1 loses its hyphen and would become HOME1, which a later waypoint already has as a
    // fitting name. So it gets a digit and becomes HOME11, and home1 gets the next one, HOME12.
    // LONGNAME is cut to six characters. In the comment each unusable mark turns into a blank,
    // which leaves two blanks after GATE and LEFT.
    ConversionResult summary = convertGpxToPcx5Waypoints(j, report);
    noticed = report.notices;
    EXPECT_EQ(summary.waypoints, 4);
    EXPECT_EQ(summary.notTaken, 2);  // the route points, without routes
    // HOME1 fits as it is and keeps it, though Home-1 comes first; é is E.
    EXPECT_EQ(noticed,
              (std::vector<std::string>{
                  "name \"Home-1\" -> HOME11", "comment \"Gate, left; é\" -> GATE  LEFT  E",
                  "name \"home1\" -> HOME12", "name \"LONGNAME\" -> LONGNA"}));
    const std::vector<std::string> lines = linesOf(readFile("out.wpt"));
    // Eleven header lines and four waypoints, so index 11 is the first waypoint.
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[11],
              "W  HOME11 N0100.00000 E00200.00000 00-JAN-00 00:00:00 -9999 "
              "GATE  LEFT  E                            0.00000e+00     0");
    EXPECT_EQ(lines[12].substr(0, 10), "W  HOME1  ");

    j.routes = true;
    // The route point Home-1 has the name and the position of the first waypoint, so it is counted
    // as repeated instead of being written twice. TURN is the fifth. The notices were copied
    // before this run, which uses the same report.
    summary = convertGpxToPcx5Waypoints(j, report);
    EXPECT_EQ(summary.waypoints, 5);  // TURN; the first route point is HOME1 again
    EXPECT_EQ(summary.repeated, 1);
}

TEST(GpxIn, SegmentsBecomeNewLinesAndTimesTheTargetCannotHoldAreDropped) {
    RecordingReport report;
    TempDir dir;
    writeFile(
        "in.gpx",
        gpx11("<trk><trkseg>"
              "<trkpt lat=\"1\" lon=\"1\"><ele>10</ele><time>1989-12-31T00:00:01Z</time></trkpt>"
              "<trkpt lat=\"1\" lon=\"1\"><time>1989-12-30T00:00:00Z</time></trkpt>"
              "</trkseg><trkseg>"
              "<trkpt lat=\"1\" lon=\"1\"><time>2126-02-07T06:28:16Z</time></trkpt>"
              "<trkpt lat=\"1\" lon=\"1\"><time>2026-12-25T11:20:30+01:00</time></trkpt>"
              "</trkseg></trk>"));
    // The first time is one second after the start of the count and becomes 1. The day before the
    // start and the date in 2126, past the last second of 32 bits, can't be held: these points
    // stay, but with time 0. The offset of the last one is taken off, so 11:20:30+01:00 is stored
    // as 10:20:30 UTC. The one elevation is dropped because the records have no field for it.
    ConversionResult summary = convertGpxToPlk(job("in.gpx", "out.plk"), report);
    EXPECT_EQ(summary.trackPoints, 4);
    EXPECT_EQ(summary.timesDropped, 2);
    EXPECT_EQ(summary.elevationsDropped, 1);
    // 0x3FFFFF / 90 and 0x7FFFFF / 180 are both about 46603.37.
    const std::uint32_t one = 46603;  // 1 degree in both units, rounded
    const std::uint32_t lon = 46603;
    EXPECT_EQ(readFile("out.plk"), plkFile({{one, lon, 1, 1},
                                            {one, lon, 0, 0},
                                            {one, lon, 0, 1},
                                            {one, lon, 1798194030u - 631065600u, 0}}));
    // PCX5 takes 1990 to 2089 only, and whole metres.
    summary = convertGpxToPcx5Track(job("in.gpx", "out.trk"), report);
    // The first time fits the other target but lies in 1989, so here it is dropped too, and just
    // the one of 2026 is left. The elevation of 10 now has a column to go to.
    EXPECT_EQ(summary.timesDropped, 3);
    EXPECT_EQ(summary.elevationsDropped, 0);
    const std::vector<std::string> lines = linesOf(readFile("out.trk"));
    EXPECT_EQ(lines.back(), "T  N0100.00000 E00100.00000 25-DEC-26 10:20:30 -9999");
    EXPECT_EQ(lines[11], "T  N0100.00000 E00100.00000 00-JAN-00 00:00:00    10");
}

// GPX allows lon="180", and a longitude just short of it rounds to 180 in
// every target: both are written as 180 degrees west, where the receiver and
// the other readers keep the meridian, never as an east the formats lack.
TEST(GpxIn, OneHundredEightyEastIsWrittenAsWest) {
    RecordingReport report;
    TempDir dir;
    writeFile("in.gpx", gpx11("<wpt lat=\"1\" lon=\"180\"><name>A</name></wpt>"
                              "<wpt lat=\"1\" lon=\"179.999999999\"><name>B</name></wpt>"
                              "<trk><trkseg><trkpt lat=\"1\" lon=\"180\"/>"
                              "<trkpt lat=\"1\" lon=\"179.999999999\"/></trkseg></trk>"));
    convertGpxToPlk(job("in.gpx", "out.plk"), report);
    const std::uint32_t one = 46603;
    // 179.999999999 degrees rounds to 0x7FFFFF, which is east 180. The check for the meridian
    // therefore has to look at the rounded unit; a test of the input degrees alone would miss the
    // second point.
    EXPECT_EQ(readFile("out.plk"), plkFile({{one, 0x800000, 0, 1}, {one, 0x800000, 0, 0}}));
    convertGpxToPcx5Track(job("in.gpx", "out.trk"), report);
    const std::vector<std::string> track = linesOf(readFile("out.trk"));
    EXPECT_EQ(track[track.size() - 2], "T  N0100.00000 W18000.00000 00-JAN-00 00:00:00 -9999");
    EXPECT_EQ(track.back(), track[track.size() - 2]);
    ConversionResult summary = convertGpxToPcx5Waypoints(job("in.gpx", "out.wpt"), report);
    EXPECT_EQ(summary.waypoints, 2);
    const std::string waypoints = readFile("out.wpt");
    EXPECT_NE(waypoints.find("W  A      N0100.00000 W18000.00000"), std::string::npos) << waypoints;
    EXPECT_NE(waypoints.find("W  B      N0100.00000 W18000.00000"), std::string::npos) << waypoints;
    convertGpxToNmea(job("in.gpx", "out.nme"), report);
    // A point without a time still gets both sentences, with the time and date fields empty and
    // the status A. The two points round to the same place, so the file is this pair twice.
    const std::string point =
        nmea("$GPRMC,,A,0100.000,N,18000.000,W,,,,,") + nmea("$GPGLL,0100.000,N,18000.000,W,,A");
    EXPECT_EQ(readFile("out.nme"), point + point);
}

TEST(GpxIn, Gpx10IsReadAsWell) {
    RecordingReport report;
    TempDir dir;
    writeFile("in.gpx",
              "<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\">"
              "<trk><trkseg><trkpt lat=\"48.1173\" lon=\"11.5166667\">"
              "<time>2026-12-25T10:20:30Z</time></trkpt></trkseg></trk></gpx>");
    convertGpxToNmea(job("in.gpx", "out.nme"), report);
    // The date has a field in the RMC sentence alone, while the time of day stands in both.
    EXPECT_EQ(readFile("out.nme"), nmea("$GPRMC,102030,A,4807.038,N,01131.000,E,,,251226,,") +
                                       nmea("$GPGLL,4807.038,N,01131.000,E,102030,A"));
}

// GPX to NMEA gives each point's date in an RMC sentence before its GLL
// one; NMEA to GPX reads the same points and times back, and a point
// without a time (or with one the two-digit year cannot hold) has none.
TEST(GpxIn, NmeaFromGpxKeepsTheDatesAndReadsBack) {
    RecordingReport report;
    TempDir dir;
    writeFile(
        "in.gpx",
        gpx11("<trk><trkseg>"
              "<trkpt lat=\"48.1173\" lon=\"-11.5166667\"><time>1999-12-31T23:59:59Z</time></trkpt>"
              "<trkpt lat=\"-33.5\" lon=\"151.25\"/>"
              "<trkpt lat=\"1\" lon=\"2\"><time>2090-01-01T00:00:00Z</time></trkpt>"
              "<trkpt lat=\"1.5\" lon=\"2.5\"><time>2026-02-28T12:00:00Z</time></trkpt>"
              "</trkseg></trk>"));
    ConversionResult result = convertGpxToNmea(job("in.gpx", "out.nme"), report);
    EXPECT_EQ(result.trackPoints, 4);
    // The time in 2090 is the one dropped, since its year would be written as 90 and read as 1990.
    // The second point never had a time, so it doesn't count.
    EXPECT_EQ(result.timesDropped, 1);
    EXPECT_EQ(readFile("out.nme"), nmea("$GPRMC,235959,A,4807.038,N,01131.000,W,,,311299,,") +
                                       nmea("$GPGLL,4807.038,N,01131.000,W,235959,A") +
                                       nmea("$GPRMC,,A,3330.000,S,15115.000,E,,,,,") +
                                       nmea("$GPGLL,3330.000,S,15115.000,E,,A") +
                                       nmea("$GPRMC,,A,0100.000,N,00200.000,E,,,,,") +
                                       nmea("$GPGLL,0100.000,N,00200.000,E,,A") +
                                       nmea("$GPRMC,120000,A,0130.000,N,00230.000,E,,,280226,,") +
                                       nmea("$GPGLL,0130.000,N,00230.000,E,120000,A"));
    ConversionResult back = convertNmeaToGpx(job("out.nme", "back.gpx"), report);
    // Eight sentences give four points: a GLL after the RMC of the same fix adds none, although
    // one standing alone does make a point.
    EXPECT_EQ(back.trackPoints, 4);
    const std::string gpx = readFile("back.gpx");
    EXPECT_NE(gpx.find("<trkpt lat=\"48.1173000\" lon=\"-11.5166667\">\n"
                       "        <time>1999-12-31T23:59:59Z</time>"),
              std::string::npos)
        << gpx;
    EXPECT_NE(gpx.find("<trkpt lat=\"-33.5000000\" lon=\"151.2500000\"/>"), std::string::npos)
        << gpx;
    EXPECT_NE(gpx.find("<trkpt lat=\"1.0000000\" lon=\"2.0000000\"/>"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<time>2026-02-28T12:00:00Z</time>"), std::string::npos) << gpx;
}

// Each hostile file ends the job with one FileError naming the file, and
// leaves the old target as it was and no other file behind.
struct HostileCase {
    // Becomes part of the test's name, so it must be unique and hold just letters and digits.
    const char* name;
    // A std::string and not a C string, because one case begins with a zero byte and another is
    // empty.
    std::string text;
    // A part of the message that must appear, not the whole of it.
    const char* says;
};

std::vector<HostileCase> hostileCases() {
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n<!ENTITY a \"aaaaaaaaaa\">\n";
    for (char c = 'b'; c <= 'k'; ++c) {
        std::string previous(1, static_cast<char>(c - 1));
        bomb += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i) bomb += "&" + previous + ";";
        bomb += "\">\n";
    }
    std::string deep;
    // Wraps the text 40 times, which has to be deeper than the reader's limit for the case to
    // hold.
    for (int i = 0; i < 40; ++i) deep = "<x>" + deep + "</x>";
    bomb +=
        "]>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
        "<wpt lat=\"1\" lon=\"1\"><name>&k;</name></wpt></gpx>\n";
    return {
        {"EntityBomb", bomb, "line 2: a document type declaration"},
        {"ExternalEntity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
         "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
         "<wpt lat=\"1\" lon=\"1\"><name>&x;</name></wpt></gpx>\n",
         "document type"},
        {"UndeclaredEntity", gpx11("<wpt lat=\"1\" lon=\"1\"><name>&x;</name></wpt>"), "line 3"},
        {"Truncated", gpx11("<trk><trkseg><trkpt lat=\"1\" lon=\"1\">").substr(0, 140), "in.gpx"},
        {"OtherNamespace", "<gpx xmlns=\"http://www.topografix.com/GPX/2/0\"/>",
         "not GPX 1.1 or 1.0"},
        {"NoNamespaceOfAnotherVersion", "<gpx version=\"2.0\"><wpt lat=\"1\" lon=\"1\"/></gpx>",
         "no namespace"},
        {"LongitudeMissing", gpx11("<trk><trkseg><trkpt lat=\"1\"/></trkseg></trk>"),
         "<trkpt> without lon"},
        {"NotXml", "T  N4812.34567 E01622.12345 05-JUN-98 12:34:56 -9999\r\n",
         "in.gpx: not a GPX file (no <gpx> root)"},
        {"Empty", "", "in.gpx: empty file"},
        {"Binary", std::string("\x00\x01\xFF\xFE<gpx", 9), "in.gpx"},
        {"LongRunWithoutATag",
         gpx11("<wpt lat=\"1\" lon=\"1\"><cmt>" + std::string(300 * 1024, 'x') + "</cmt></wpt>"),
         "without a tag"},
        {"DeepNesting", gpx11(deep), "nested more than"},
        // Beyond what 64 bits hold: once converted before it was checked.
        {"RouteNumberBeyondAnyInteger",
         gpx11("<rte><number>" + std::string(31, '9') +
               "</number><rtept lat=\"1\" lon=\"1\"/>"
               "</rte>"),
         "is not a whole number"},
    };
}

class GpxHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(GpxHostile, EndsWithOneFailureAndTheOldTargetKept) {
    RecordingReport report;
    // Made before the first file is written: the names below have no directory, yet the count at
    // the end expects to find them in this one.
    TempDir dir;
    writeFile("in.gpx", GetParam().text);
    // One source goes through three writers, so the rule is tested for each of them and not just
    // for the shared reader.
    for (const char* target : {"old.plk", "old.wpt", "old.nme"}) {
        writeFile(target, "old");
        ConversionFiles j = job("in.gpx", target);
        try {
            if (std::string(target).ends_with("plk"))
                convertGpxToPlk(j, report);
            else if (std::string(target).ends_with("wpt"))
                convertGpxToPcx5Waypoints(j, report);
            else
                convertGpxToNmea(j, report);
            // Reached when the conversion returns normally. An exception of another type isn't
            // caught below and fails the test as well.
            ADD_FAILURE() << "no failure for " << target;
        } catch (const platform::FileError& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find(GetParam().says), std::string::npos) << what;
            // The message must stay one short line even where the source holds line breaks, raw
            // bytes or a very long run of text.
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
            EXPECT_LT(what.size(), 240u) << what;
        }
        EXPECT_EQ(readFile(target), "old");
    }
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    // The source and the three old targets. A temporary file left by a failed conversion would
    // make it five.
    EXPECT_EQ(files, 4);
}

INSTANTIATE_TEST_SUITE_P(Files, GpxHostile, ::testing::ValuesIn(hostileCases()),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace plotkeep::convert

namespace plotkeep::convert {
namespace {

// The command line's percent is the source's reads counted: a GPX
// conversion counts them as the others do, each read of the source one
// more, whichever way it goes.
TEST(GpxProgress, ReadsOfTheSourceAreCounted) {
    TempDir dir;
    std::vector<testkit::RawPoint> points(60000, {0x100000, 0x100000, testkit::k1995, 0});
    writeFile("in.plk", testkit::plkFile(points));
    // The counts below are lower limits: the division rounds down, and further reads, such as one
    // that finds the end of the file, are allowed.
    const std::uint64_t pieces = platform::OutputFile::kBufferSize;
    RecordingReport out;
    convertPlkToGpx(job("in.plk", "t.gpx"), out);
    // A record takes 11 bytes: three each for latitude and longitude, four for the time and one
    // for the flag.
    EXPECT_GE(out.reads, 60000 * 11 / pieces);
    // A second report, so that the reads of the first conversion can't satisfy the check on this
    // one.
    RecordingReport in;
    convertGpxToPlk(job("t.gpx", "back.plk"), in);
    EXPECT_GE(in.reads, std::filesystem::file_size("t.gpx") / pieces);
    // The last count of points told must be the full number, even if the total is no multiple of
    // the reporting step.
    EXPECT_EQ(in.points.back(), 60000);
}

}  // namespace
}  // namespace plotkeep::convert
