// Where the log's sets go: an old log kept until the first set is on the
// disk, logs added to, GPX tracks valid after every point (the published
// schema through xmllint), a file a day; and the menu's offer of gpsd when
// the port is busy.

#include "tracklog/log_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/gpx_log.h"
#include "platform/fake_clock.h"
#include "platform/fake_console.h"
#include "platform/fake_gpsd.h"
#include "platform/fake_serial_port.h"
#include "platform/open_port.h"
#include "sim/nmea_sender.h"
#include "support/nmea_sum.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "tracklog/tracklog.h"

namespace plotkeep::tracklog {
namespace {

using namespace std::chrono_literals;
using testing::readFile;
using testing::summed;
using testing::TempDir;
using testing::writeFile;

const std::string kSchema = std::string(PLOTKEEP_FIXTURES) + "/gpx/gpx.xsd";

// Asks the shell for xmllint and goes by its exit status. Without the tool the tests leave out the
// schema checks but still compare the text of the log.
bool haveXmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

// Exit status 0 means the file parsed and fits the schema. What xmllint has to say is thrown away,
// so the callers print the file itself when the check fails.
bool validates(const std::string& name) {
    return std::system(
               ("xmllint --noout --schema " + kSchema + " '" + name + "' 2>/dev/null").c_str()) ==
           0;
}

// The position is the same in every sentence, so the tests tell sets apart by time and date alone.
// The date is day, month, year in two digits each: 050698 comes out in GPX as 1998-06-05.
std::string rmc(std::string_view time, std::string_view date = "050698",
                std::string_view status = "A") {
    return summed("$GPRMC," + std::string(time) + "," + std::string(status) +
                  ",4812.3450,N,01622.1230,E,000.0,360.0," + std::string(date) + ",003.1,E");
}
std::string gll(std::string_view time) {
    return summed("$GPGLL,4812.345,N,01622.123,E," + std::string(time) + ",A");
}
const std::string kRmz = summed("$PGRMZ,100,f,3");
const std::string kGga = summed("$GPGGA,120001,4812.345,N,01622.123,E,1,08,0.9,171.3,M,46.9,M,,");

// The sets' lines live here while the log looks at them.
struct Lines {
    // Sentences left empty stand for kinds the receiver did not send. With lostFixAfter at -1 no
    // loss of the fix is told; a 2 tells that it was lost after set number 2.
    explicit Lines(std::string r, std::string g = {}, std::string z = {}, std::string a = {},
                   long n = 1, long lost = -1)
        : rmc(std::move(r)),
          gll(std::move(g)),
          rmz(std::move(z)),
          gga(std::move(a)),
          number(n),
          lostFixAfter(lost) {}
    std::string rmc, gll, rmz, gga;
    long number;
    long lostFixAfter;
    // A temporary Lines lasts to the end of its full expression, so in log.save(Lines(...).set())
    // the strings stay alive for the whole call.
    SetLines set() const { return {rmc, gll, rmz, gga, number, lostFixAfter}; }
};

// The text an NMEA log should hold for one set: RMC, GLL, RMZ in this order, each with CR LF, and
// no blank line for a missing one. GGA is left out, as no NMEA set in these tests has one.
std::string nmeaSet(const Lines& lines) {
    std::string text = lines.rmc + "\r\n";
    if (!lines.gll.empty()) text += lines.gll + "\r\n";
    if (!lines.rmz.empty()) text += lines.rmz + "\r\n";
    return text;
}

class LogFileTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(LogFileTest, OldLogStaysWhenNoSetIsSaved) {
    writeFile("log.nme", "old\r\n");
    // Only the constructor and close() run here, so neither of them may empty or replace the old
    // file.
    LogFile log("log.nme", {});
    log.close();
    EXPECT_TRUE(log.keptOldFile());
    EXPECT_EQ(readFile("log.nme"), "old\r\n");
}

TEST_F(LogFileTest, OldLogIsReplacedWhenTheFirstSetIsOnTheDisk) {
    writeFile("log.nme", "old\r\n");
    Lines first(rmc("120001"), gll("120001"), kRmz);
    Lines second(rmc("120003"), gll("120003"), kRmz, {}, 2);
    LogFile log("log.nme", {});
    // Read between opening and the first save: opening alone must not touch the old log.
    EXPECT_EQ(readFile("log.nme"), "old\r\n");
    log.save(first.set());
    // In its place already, the log still open.
    EXPECT_EQ(readFile("log.nme"), nmeaSet(first));
    log.save(second.set());
    EXPECT_EQ(readFile("log.nme"), nmeaSet(first) + nmeaSet(second));
    log.close();
    EXPECT_FALSE(log.keptOldFile());
    EXPECT_EQ(readFile("log.nme"), nmeaSet(first) + nmeaSet(second));
    EXPECT_EQ(log.saved(), 2);
}

// A log the user may write in a directory they may not: no file can be
// made beside it, so it is written over in place, but at the first set.
TEST_F(LogFileTest, OldLogInALockedDirectoryIsWrittenOverOnlyAtTheFirstSet) {
    // The test directory is opened to everyone so that the unprivileged part can reach "locked"
    // inside it. There others may list and enter but not create or rename, while the log itself
    // stays writable to all.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::create_directory("locked");
    writeFile("locked/log.nme", "old\r\n");
    std::filesystem::permissions("locked/log.nme", std::filesystem::perms::all);
    std::filesystem::permissions("locked", std::filesystem::perms::owner_all |
                                               std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
    // What the unprivileged part sees comes back as one string and is checked out here. No value
    // means the privileges could not be given up, and the test is skipped.
    std::optional<std::string> kept = testing::runUnprivileged([] {
        std::string seen;
        {
            LogFile log("locked/log.nme", {});
            log.close();
            seen = readFile("locked/log.nme") + (log.keptOldFile() ? "kept" : "lost");
        }
        // The second log is read after opening but before its save, to show that the fallback of
        // writing in place does not empty the file early.
        LogFile log("locked/log.nme", {});
        seen += "|" + readFile("locked/log.nme");
        log.save(Lines(rmc("120001")).set());
        log.close();
        return seen;
    });
    if (!kept) GTEST_SKIP() << "cannot give up root's privileges here";
    // Before the bar is the log closed without a set: the old text and "kept". After it is the
    // second log, opened but not yet saved to: the old text again.
    EXPECT_EQ(*kept, "old\r\nkept|old\r\n");
    EXPECT_EQ(readFile("locked/log.nme"), rmc("120001") + "\r\n");
}

TEST_F(LogFileTest, AppendAddsToTheOldLog) {
    writeFile("log.nme", "old\r\n");
    Lines set(rmc("120001"));
    LogFileOptions options;
    options.append = true;
    LogFile log("log.nme", options);
    log.save(set.set());
    log.close();
    EXPECT_EQ(readFile("log.nme"), "old\r\n" + rmc("120001") + "\r\n");
}

TEST_F(LogFileTest, SetOfTheKindsTheReceiverSends) {
    // No GLL between RMC and RMZ: the set must close up, with no empty line in its place.
    Lines set(rmc("120001"), {}, kRmz);
    LogFile log("log.nme", {});
    log.save(set.set());
    log.close();
    EXPECT_EQ(readFile("log.nme"), rmc("120001") + "\r\n" + kRmz + "\r\n");
}

// Four points: one with its altitude from $PGRMZ (100 feet), one from GGA,
// one after the receiver lost its fix, one after a gap of six intervals.
TEST_F(LogFileTest, GpxLogIsAWholeDocumentAfterEveryPoint) {
    const bool check = haveXmllint();
    LogFile log("walk.gpx", {});
    EXPECT_TRUE(log.isGpx());
    // Checked before any set is saved, since a log without a point must be a valid document too.
    if (check) {
        EXPECT_TRUE(validates("walk.gpx")) << readFile("walk.gpx");
    }
    // The third set comes only 2.5 s after the second, so its new segment is due to lostFixAfter
    // 2. The fourth repeats that 2, a loss already dealt with, so its own segment must come from
    // the 12.5 s gap from 12:00:05.50 to 12:00:18.
    const Lines sets[] = {
        Lines(rmc("120001"), gll("120001"), kRmz, {}, 1),
        Lines(rmc("120003"), {}, {}, kGga, 2),
        Lines(rmc("120005.50"), {}, {}, {}, 3, 2),
        Lines(rmc("120018"), {}, {}, {}, 4, 2),
    };
    for (const Lines& set : sets) {
        // takes() is asked before each save and again after it: once a fix is logged, the same one
        // must be turned down, or the track would hold a point twice.
        ASSERT_TRUE(log.takes(set.set()));
        log.save(set.set());
        if (check) {
            EXPECT_TRUE(validates("walk.gpx")) << readFile("walk.gpx");
        }
        EXPECT_FALSE(log.takes(set.set())) << "the same fix twice";
    }
    log.close();
    // Degrees and minutes become decimal degrees with seven places: 4812.3450 is 48 + 12.345 / 60
    // = 48.2057500, and 01622.1230 is 16 + 22.123 / 60 = 16.3687167.
    const std::string point = R"(      <trkpt lat="48.2057500" lon="16.3687167">)";
    // The 100 feet of $PGRMZ are 30.48 m, written as 30.5. The last two sets have no altitude
    // sentence and so no ele at all, and the .50 of the third time is kept as it was sent.
    EXPECT_EQ(readFile("walk.gpx"),
              formats::gpxLogHead() + "  <trk>\n    <trkseg>\n" + point +
                  "<ele>30.5</ele><time>1998-06-05T12:00:01Z</time></trkpt>\n" + point +
                  "<ele>171.3</ele><time>1998-06-05T12:00:03Z</time></trkpt>\n" +
                  "    </trkseg>\n    <trkseg>\n" + point +
                  "<time>1998-06-05T12:00:05.50Z</time></trkpt>\n" +
                  "    </trkseg>\n    <trkseg>\n" + point +
                  "<time>1998-06-05T12:00:18Z</time></trkpt>\n" +
                  "    </trkseg>\n  </trk>\n</gpx>\n");
}

TEST_F(LogFileTest, GpxLogAddedToStartsASegmentOfItsOwn) {
    {
        // The first log is closed and gone before the second opens the same file to add to it.
        LogFile log("walk.gpx", {});
        log.save(Lines(rmc("120001")).set());
        log.close();
    }
    LogFileOptions options;
    options.append = true;
    LogFile log("walk.gpx", options);
    log.save(Lines(rmc("130001")).set());
    log.close();
    const std::string text = readFile("walk.gpx");
    // The old segment's end is followed directly by a new segment, so the closing tags of the
    // track and the document were taken off before the new point was written. They must stand
    // again at the end of the file.
    EXPECT_NE(text.find("12:00:01Z</time></trkpt>\n    </trkseg>\n    <trkseg>\n      <trkpt"),
              std::string::npos)
        << text;
    EXPECT_TRUE(
        text.ends_with("13:00:01Z</time></trkpt>\n" + std::string(formats::kGpxLogEndTrack)));
    if (haveXmllint()) {
        EXPECT_TRUE(validates("walk.gpx")) << text;
    }
}

TEST_F(LogFileTest, GpxOfAnotherProgramIsNotAddedTo) {
    const std::string other = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"></gpx>";
    writeFile("walk.gpx", other);
    LogFileOptions options;
    options.append = true;
    // The refusal comes from the constructor, before any set is offered, and the other program's
    // file must come through it byte for byte.
    EXPECT_THROW(LogFile("walk.gpx", options), platform::FileError);
    EXPECT_EQ(readFile("walk.gpx"), other);
}

TEST_F(LogFileTest, DailySplitStartsAFileAtUtcMidnight) {
    LogFileOptions options;
    options.splitDaily = true;
    LogFile log("day.nme", options);
    // The day comes from the RMC's own date, as the log is given no clock. 310126 at 23:59:58 goes
    // to 2026-01-31; the set two seconds later is dated 010226 and opens the next file.
    const Lines sets[] = {Lines(rmc("235958", "310126")), Lines(rmc("000000", "010226")),
                          Lines(rmc("000002", "010226"))};
    for (const Lines& set : sets) log.save(set.set());
    log.close();
    EXPECT_EQ(readFile("day-2026-01-31.nme"), nmeaSet(sets[0]));
    EXPECT_EQ(readFile("day-2026-02-01.nme"), nmeaSet(sets[1]) + nmeaSet(sets[2]));
    EXPECT_FALSE(std::filesystem::exists("day.nme"));
}

TEST_F(LogFileTest, StrftimeNamesMakeWholeGpxFilesADay) {
    // splitDaily is not set here: the date pattern in the name is enough to split. The first day's
    // file must get its closing tags when the second begins, not only at close().
    LogFile log("walk-%Y%m%d.gpx", {});
    log.save(Lines(rmc("235958", "310126")).set());
    log.save(Lines(rmc("000001", "010226"), {}, {}, {}, 2).set());
    log.close();
    for (const char* name : {"walk-20260131.gpx", "walk-20260201.gpx"}) {
        const std::string text = readFile(name);
        EXPECT_TRUE(text.ends_with(formats::kGpxLogEndTrack)) << name;
        if (haveXmllint()) {
            EXPECT_TRUE(validates(name)) << text;
        }
    }
}

// %F is strftime's year-month-day. Only a dot inside the last part of the path starts an
// extension: the one in the directory "a.b" does not count, nor does the leading one of ".log".
TEST(DailyName, GoesBeforeTheExtension) {
    EXPECT_EQ(dailyName("walk.nme"), "walk-%F.nme");
    EXPECT_EQ(dailyName("walk"), "walk-%F");
    EXPECT_EQ(dailyName("a.b/walk"), "a.b/walk-%F");
    EXPECT_EQ(dailyName(".log"), ".log-%F");
}

// The menu: an old log, X before any set; the port busy and gpsd there.
class TracklogTargets : public ::testing::Test {
protected:
    // The keys are queued first because realtimeTracklog keeps control until the activity ends.
    // When it waits for a key the script does not hold, ScriptEnded comes out of here.
    void run(std::string_view keys) {
        console.type(keys);
        realtimeTracklog(devices, settings);
    }
    // n must be a single digit, or the time would no longer have its six digits.
    std::string burst(int n) {
        const std::string time = "12000" + std::to_string(n);
        return rmc(time) + "\r\n" + gll(time) + "\r\n" + kRmz + "\r\n";
    }

    TempDir dir;
    // The order of these members matters: the ports and gpsd take the clock's address, the console
    // takes the ports' line, and devices ties them together, so each must be built before those
    // that use it.
    platform::FakeClock clock;
    platform::FakeSerialPorts ports{&clock};
    platform::FakeGpsd gpsd{&clock};
    platform::FakeConsole console{ports.line()};
    platform::Devices devices{console, ports, clock, &gpsd};
    formats::Settings settings = formats::defaultSettings();
};

TEST_F(TracklogTargets, XBeforeAnySaveKeepsTheOldLogAndSaysSo) {
    writeFile("log.nme", "old\r\n");
    ports.line().arrive("\r\n" + burst(1));
    // X comes 1 s after the only burst, before the 2-second interval has passed, so no set has
    // been saved yet.
    ports.line().press("X", 1s);
    // The message waits for a key.
    EXPECT_THROW(run("log.nme\r1"), platform::ScriptEnded);
    EXPECT_EQ(readFile("log.nme"), "old\r\n");
    EXPECT_EQ(console.row(20), "No set saved: old file kept");
    EXPECT_EQ(console.beeps(), 1);
}

TEST_F(TracklogTargets, GpxTargetOfTheMenu) {
    ports.line().arrive("\r\n" + burst(1));
    // Bursts 1 to 5 arrive at 0 to 4 s and X at 5 s. With sets saved, X leaves no message to wait
    // for a key, so run() returns instead of throwing.
    for (int n = 2; n <= 5; ++n) ports.line().arrive(burst(n), 1s);
    ports.line().press("X", 1s);
    run("walk.gpx\r1");
    const std::string text = readFile("walk.gpx");
    // At the first RMC 2 s after the start and after the first set.
    EXPECT_NE(text.find("<time>1998-06-05T12:00:03Z</time>"), std::string::npos) << text;
    EXPECT_NE(text.find("<time>1998-06-05T12:00:05Z</time>"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(formats::kGpxLogEndTrack));
}

TEST_F(TracklogTargets, BusyPortOffersGpsdWhichLogsOnY) {
    ports.makeUnavailable(platform::PortProblem::inUse);
    // The fixture's console follows the port's line, which has no part here. This one follows
    // gpsd's line, where the bursts and the hang-up are scripted.
    platform::FakeConsole gpsdConsole{gpsd.line()};
    platform::Devices fromGpsd{gpsdConsole, ports, clock, &gpsd};
    gpsd.greet("{\"class\":\"VERSION\"}\r\n");
    gpsd.line().arrive(burst(1));
    // Bursts 1 to 4 arrive at 0 to 3 s. The set is saved at burst 3's RMC, 2 s in, when the latest
    // GLL is still that of burst 2. The next would be due at a fifth burst, but the line hangs up
    // first.
    for (int n = 2; n <= 4; ++n) gpsd.line().arrive(burst(n), 1s);
    gpsd.line().hangUp(1s);
    // The y accepts the offer of gpsd; the rest are the same answers as for the port.
    gpsdConsole.type("ylog.nme\r1");
    // The message waits for a key.
    EXPECT_THROW(realtimeTracklog(fromGpsd, settings), platform::ScriptEnded);
    // Sentences as from the port: bursts a second apart, a set at 2 s.
    EXPECT_EQ(readFile("log.nme"), rmc("120003") + "\r\n" + gll("120002") + "\r\n" + kRmz + "\r\n");
    EXPECT_EQ(gpsdConsole.row(20), "gpsd gone: 1 sets saved");
    ASSERT_TRUE(gpsd.asked());
    EXPECT_EQ(gpsd.asked()->text(), "localhost:2947");
}

// A gpsd that sends its JSON but no sentence (no receiver attached, or
// NMEA not passed on): JSON lines are no sentences, so after the 5 s of
// silence row 20 tells it in gpsd's words, and nothing is saved.
TEST_F(TracklogTargets, GpsdOfJsonOnlyIsToldOnTheHintRow) {
    ports.makeUnavailable(platform::PortProblem::inUse);
    platform::FakeConsole gpsdConsole{gpsd.line()};
    platform::Devices fromGpsd{gpsdConsole, ports, clock, &gpsd};
    gpsd.greet("{\"class\":\"VERSION\",\"release\":\"3.22\"}\r\n");
    gpsd.line().arrive("{\"class\":\"WATCH\",\"enable\":true,\"nmea\":false}\r\n");
    for (int n = 1; n <= 4; ++n)
        gpsd.line().arrive("{\"class\":\"TPV\",\"mode\":3,\"lat\":48.2,\"lon\":16.3}\r\n", 1s);
    // 5 s after the start, with nothing left to come.
    gpsd.line().press("a", 1s);
    gpsdConsole.type("ylog.nme\r1");
    EXPECT_THROW(realtimeTracklog(fromGpsd, settings), platform::ScriptEnded);
    EXPECT_EQ(gpsdConsole.row(20), "No NMEA from gpsd: is a GPS attached?");
    EXPECT_EQ(gpsdConsole.row(18), "0 Packets saved...");
    EXPECT_EQ(readFile("log.nme"), "");
}

// Each shared recording, a burst a second, once from the serial line and
// once from gpsd: the same sets, line for line (what a real gpsd leaves
// out is the command line's gpsd test's).
TEST(TracklogFromGpsd, GivesTheSetsOfTheSerialLine) {
    for (const char* name :
         {"garmin38", "garmin48", "tn204", "foretrex-201", "garmin-geko201", "garmin17n",
          "magellan-ec10", "meinberg-gps164", "ublox-lea-4h", "eXplorist110"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::vector<std::string> bursts =
            sim::burstsOf(readFile(std::string(PLOTKEEP_FIXTURES) + "/nmea/" + name + ".nme"));
        // One script for both runs, so bursts arrive at the same moments on either line and the
        // interval picks the same sets. The first comes at once, and the hang-up a second after
        // the last.
        auto script = [&](platform::FakeLine& line) {
            for (std::size_t n = 0; n < bursts.size(); ++n)
                line.arrive(bursts[n], n == 0 ? 0s : 1s);
            line.hangUp(1s);
        };
        const formats::Settings settings = formats::defaultSettings();
        {
            // Each run has its own clock, starting afresh, and its own devices. Only the directory
            // is shared, so the two logs need different names to be compared at the end.
            platform::FakeClock clock;
            platform::FakeSerialPorts ports{&clock};
            platform::FakeConsole console{ports.line()};
            platform::Devices devices{console, ports, clock};
            script(ports.line());
            console.type("serial.nme\r1");
            EXPECT_THROW(realtimeTracklog(devices, settings), platform::ScriptEnded);
        }
        {
            platform::FakeClock clock;
            platform::FakeSerialPorts ports{&clock};
            ports.makeUnavailable(platform::PortProblem::inUse);
            platform::FakeGpsd gpsd{&clock};
            gpsd.greet("{\"class\":\"VERSION\"}\r\n");
            platform::FakeConsole console{gpsd.line()};
            platform::Devices devices{console, ports, clock, &gpsd};
            script(gpsd.line());
            console.type("ygpsd.nme\r1");
            EXPECT_THROW(realtimeTracklog(devices, settings), platform::ScriptEnded);
            // Only the start is compared, as the number of sets in the message differs from one
            // recording to the next.
            EXPECT_TRUE(console.row(20).starts_with("gpsd gone: ")) << console.dump();
        }
        EXPECT_EQ(readFile("gpsd.nme"), readFile("serial.nme"));
        // All void (geko, eXplorist) or two RMCs a second apart (17N): none.
        const std::string_view without[] = {"garmin-geko201", "eXplorist110", "garmin17n"};
        // Keeps the comparison above from passing on two empty logs: a log must be empty for
        // exactly the three recordings named, and hold sets for the others.
        EXPECT_EQ(readFile("serial.nme").empty(),
                  std::find(std::begin(without), std::end(without), name) != std::end(without));
    }
}

TEST_F(TracklogTargets, TheOfferShowsOnTheCauseRow) {
    ports.makeUnavailable(platform::PortProblem::inUse);
    platform::FakeConsole gpsdConsole{gpsd.line()};
    platform::Devices fromGpsd{gpsdConsole, ports, clock, &gpsd};
    gpsd.greet("{\"class\":\"VERSION\"}\r\n");
    gpsdConsole.type("n");
    // Returns without ScriptEnded, so after N no message is left waiting for a key.
    realtimeTracklog(fromGpsd, settings);
    EXPECT_EQ(gpsdConsole.row(3), platform::kPortNotAvailable);
    EXPECT_EQ(gpsdConsole.row(4), "Port busy: log from gpsd? (Y/N)");
    // N: back to the main menu, nothing else asked.
    EXPECT_FALSE(gpsdConsole.keysLeft());
}

TEST_F(TracklogTargets, NoGpsdLeavesThePortsOwnReason) {
    ports.makeUnavailable(platform::PortProblem::inUse);
    // With gpsd refusing there is nothing to offer, so row 4 shows why the port failed in place of
    // the Y/N question.
    gpsd.refuse();
    // The port's reason waits for a key.
    EXPECT_THROW(run(""), platform::ScriptEnded);
    EXPECT_EQ(console.row(3), platform::kPortNotAvailable);
    EXPECT_EQ(console.row(4), platform::kPortInUse);
}

}  // namespace
}  // namespace plotkeep::tracklog
