#include "tracklog/tracklog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fake_console.h"
#include "platform/fake_serial_port.h"
#include "shell/app.h"
#include "sim/nmea_sender.h"
#include "support/nmea_sum.h"
#include "support/screens.h"
#include "support/temp_dir.h"

namespace plotkeep::tracklog {
namespace {

using namespace std::chrono_literals;
using platform::Clock;
using platform::FakeClock;
using platform::FakeConsole;
using platform::FakeLine;
using platform::FakeSerialPorts;
using platform::Key;
using platform::ScriptEnded;
using testing::readFile;
using testing::TempDir;

std::string sentence(std::string_view text) { return std::string(text) + "\r\n"; }

// Sound sentences, told apart by their time or altitude.
std::string rmc(int n) {
    return testing::summed("$GPRMC,12000" + std::to_string(n) +
                           ",A,4812.345,N,01622.123,E,000.0,360.0,050698,003.1,E");
}
std::string gll(int n) {
    return testing::summed("$GPGLL,4812.345,N,01622.123,E,12000" + std::to_string(n) + ",A");
}
std::string rmz(int n) { return testing::summed("$PGRMZ," + std::to_string(100 + n) + ",f,3"); }

std::string burst(int n) { return sentence(rmc(n)) + sentence(gll(n)) + sentence(rmz(n)); }

std::string set(const std::string& r, const std::string& g, const std::string& z) {
    return r + "\r\n" + g + "\r\n" + z + "\r\n";
}

class Tracklog : public ::testing::Test {
protected:
    FakeLine& line() { return ports.line(); }

    // Types the file name and the interval key, then runs the activity to
    // its end.
    void run(std::string_view keys = "log.nme\r1") {
        console.type(keys);
        realtimeTracklog(devices, settings);
    }
    // Runs until the scripted line has nothing left to happen; the screen
    // then shows the log as it stands.
    void runUntilScriptEnds(std::string_view keys = "log.nme\r1") {
        EXPECT_THROW(run(keys), ScriptEnded);
    }
    std::string log() const { return readFile("log.nme"); }

    TempDir dir;
    FakeClock clock;
    FakeSerialPorts ports{&clock};
    FakeConsole console{ports.line()};
    platform::Devices devices{console, ports, clock};
    formats::Settings settings = formats::defaultSettings();
};

TEST_F(Tracklog, ShowsTitleAndPrompt) {
    console.type("track.nme");
    EXPECT_THROW(realtimeTracklog(devices, settings), ScriptEnded);
    EXPECT_EQ(console.dump(),
              "\nRealtime >NMEA 0183 V2.0< TrackLog ...\n\n\n\nSave TrackLog to ...\n\n\n"
              "<filename.NME>:      ? track.nme\n" +
                  std::string(16, '\n'));
}

TEST_F(Tracklog, ShowsTheIntervalMenu) {
    console.type("track.nme\r");
    EXPECT_THROW(realtimeTracklog(devices, settings), ScriptEnded);
    const char* menu[] = {"(1)... 2 Seconds", "(2)... 5 Seconds", "(3)...10 Seconds",
                          "(4)...20 Seconds", "(5)...30 Seconds", "(6)... 1 Minute",
                          "(7)... 2 Minutes", "(8)... 5 Minutes", "(9)...10 Minutes"};
    std::string expected = "\nInterval:\n\n";
    for (const char* choice : menu) expected += "\n" + std::string(choice) + "\n";
    expected += std::string(4, '\n');
    EXPECT_EQ(console.dump(), expected);
}

TEST_F(Tracklog, LoggingScreenHasItsRows) {
    runUntilScriptEnds("track.nme\r3");
    std::string expected =
        "\nRealtime TrackLog to <track.nme> ...\n\nSaving $GPRMC, $GPGLL, $PGRMZ\n\n\n\n"
        "Interval:  10 Seconds\n" +
        std::string(9, '\n') + "0 Packets saved...\n\n\n\nPress <X> to stop TrackLog...\n\n\n\n";
    EXPECT_EQ(console.dump(), expected);
    EXPECT_EQ(console.screen().row(), 19);
}

// One burst a second, sent as one piece; the 2-second interval. The set is
// saved at the first line after the interval, which is the RMC of the next
// burst, so it holds that RMC with the GLL and RMZ of the burst before.
TEST_F(Tracklog, SavesTheLatestSetAtTheFirstLineAfterEachInterval) {
    line().arrive("\r\n");
    for (int n = 1; n <= 6; ++n) line().arrive(burst(n), 1s);
    runUntilScriptEnds();
    EXPECT_EQ(console.row(18), "3 Packets saved...");
    EXPECT_EQ(log(), set(rmc(2), gll(1), rmz(1)) + set(rmc(4), gll(3), rmz(3)) +
                         set(rmc(6), gll(5), rmz(5)));
}

// Lines arriving at uneven times, each on its own: the time of a save is
// the arrival of the newest line of its set.
TEST_F(Tracklog, NoTwoSavesCloserThanTheInterval) {
    const Clock::duration gaps[] = {300ms, 1700ms, 50ms, 990ms, 1010ms, 400ms, 2s, 10ms, 1999ms};
    std::map<std::string, Clock::duration> arrival;
    Clock::duration now{};
    line().arrive("\r\n");
    for (int n = 0; n < 60; ++n) {
        std::string text = n % 3 == 0 ? rmc(n) : n % 3 == 1 ? gll(n) : rmz(n);
        now += gaps[n % std::size(gaps)];
        arrival[text] = now;
        line().arrive(sentence(text), gaps[n % std::size(gaps)]);
    }
    line().press("x", 1s);
    run("log.nme\r2");  // 5 seconds

    std::istringstream saved(log());
    std::vector<Clock::duration> saves;
    for (std::string r, g, z;
         std::getline(saved, r) && std::getline(saved, g) && std::getline(saved, z);) {
        for (std::string* text : {&r, &g, &z}) {
            ASSERT_EQ(text->back(), '\r');
            text->pop_back();
            ASSERT_TRUE(arrival.contains(*text)) << *text;
        }
        EXPECT_EQ(r.substr(0, 6), "$GPRMC");
        EXPECT_EQ(g.substr(0, 6), "$GPGLL");
        EXPECT_EQ(z.substr(0, 6), "$PGRMZ");
        saves.push_back(std::max({arrival[r], arrival[g], arrival[z]}));
    }
    ASSERT_GE(saves.size(), 5u);
    EXPECT_GE(saves[0], 5s);
    for (std::size_t i = 1; i < saves.size(); ++i) EXPECT_GE(saves[i] - saves[i - 1], 5s) << i;
}

// Most receivers that are not Garmin send no $PGRMZ, gpsd's NMEA for one in
// a binary mode no $GPGLL: their sets are the kinds they send, known once
// a second RMC has come without the others.
TEST_F(Tracklog, ReceiverWithoutPgrmzGetsSetsOfWhatItSends) {
    line().arrive("\r\n");
    for (int n = 1; n <= 10; ++n) line().arrive(sentence(rmc(n)) + sentence(gll(n)), 1s);
    runUntilScriptEnds();
    EXPECT_EQ(console.row(18), "5 Packets saved...");
    std::string expected;
    for (int n = 2; n <= 10; n += 2) expected += sentence(rmc(n)) + sentence(gll(n - 1));
    EXPECT_EQ(log(), expected);
}

TEST_F(Tracklog, ReceiverOfRmcAloneGetsSetsOfOneLine) {
    line().arrive("\r\n");
    for (int n = 1; n <= 5; ++n) line().arrive(sentence(rmc(n)), 1s);
    runUntilScriptEnds();
    EXPECT_EQ(log(), sentence(rmc(2)) + sentence(rmc(4)));
}

// A Garmin's first cycle may start after its RMC: the sets wait for all
// three, as they always did, when the others come before the next RMC.
TEST_F(Tracklog, ReceiverOfAllThreeWaitsForAllThree) {
    line().arrive("\r\n" + sentence(gll(0)));
    line().arrive(sentence(rmc(1)), 1s);
    line().arrive(sentence(gll(1)), 1s);
    line().arrive(sentence(rmz(1)), 1s);
    line().arrive(burst(2), 2s);
    runUntilScriptEnds();
    // The first at the $PGRMZ that completes it, 3 s in; the next at the
    // RMC 2 s later.
    EXPECT_EQ(log(), set(rmc(1), gll(1), rmz(1)) + set(rmc(2), gll(1), rmz(1)));
}

// A receiver that loses its fix, or a line that garbles a sentence, does
// not put a void or damaged line in place of the last sound one.
TEST_F(Tracklog, VoidOrDamagedSentencesKeepTheLastSoundOnes) {
    line().arrive("\r\n" + burst(1));
    line().arrive(sentence(testing::summed("$GPRMC,120002,V,,,,,,,050698,,,N")) +
                      sentence(testing::summed("$GPGLL,,,,,120002,V,N")) +
                      sentence(testing::summed("$PGRMZ,,f,1")) + sentence(rmc(3) + "0") +
                      sentence(gll(3).substr(0, gll(3).size() - 1) + "G") +
                      sentence("$PGRMZ,103,f,3*00") + sentence("$GPGSV,1"),
                  2s);
    line().press("x");
    run();
    EXPECT_EQ(log(), set(rmc(1), gll(1), rmz(1)));
}

TEST_F(Tracklog, StalePgrmzIsRepeatedInLaterSets) {
    line().arrive("\r\n" + burst(1));
    for (int n = 2; n <= 5; ++n) line().arrive(sentence(rmc(n)) + sentence(gll(n)), 1s);
    line().press("X", 500ms);
    run();
    EXPECT_EQ(log(), set(rmc(3), gll(2), rmz(1)) + set(rmc(5), gll(4), rmz(1)));
}

// Which lines take part in a set: an RMC sentence of any talker with a
// valid fix, not damaged; case matters.
struct LineCase {
    const char* name;
    std::string rmcLine;  // sent between two CRs in place of the RMC sentence
    std::string stored;   // the RMC line of the saved set; empty for no save
};

// ctest shows the case by its name, not as a dump of its bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

const std::string kFix = "120001,A,4812.345,N,01622.123,E,000.0,360.0,050698,003.1,E";
const std::string kRmc = testing::summed("$GPRMC," + kFix);

const LineCase kLineCases[] = {
    {"RmcCounts", "\n" + kRmc, kRmc},
    {"AnyTalkerCounts", "\n" + testing::summed("$GNRMC," + kFix),
     testing::summed("$GNRMC," + kFix)},
    {"WithoutChecksumCounts", "\n$GPRMC," + kFix, "$GPRMC," + kFix},
    {"DamagedRmcIsIgnored", "\n$GPRMC," + kFix + "*00", ""},
    {"VoidRmcIsIgnored", "\n" + testing::summed("$GPRMC,120001,V,,,,,,,050698,,"), ""},
    {"RmcWithoutPositionIsIgnored", "\n$GPRMC", ""},
    {"LongerAddressIsNoRmc", "\n$GPRMCZZ," + kFix, ""},
    {"LowerCaseRmcIsIgnored", "\n$gprmc," + kFix, ""},
    {"ShorterThanSixCharactersIsNoRmc", "\n$GPRM", ""},
    {"EmptyLineIsNoRmc", "\n", ""},
    {"AfterALoneCrTheLineIsWhole", kRmc, kRmc},
    {"NulsAreDroppedFromTheLine", "\n$GP" + std::string(1, '\0') + "RMC," + kFix, "$GPRMC," + kFix},
    {"BlankInFrontIsKept", "\n " + kRmc, ""},
};

class TracklogLines : public Tracklog, public ::testing::WithParamInterface<LineCase> {};

TEST_P(TracklogLines, DecideTheSet) {
    const LineCase& c = GetParam();
    line().arrive("\r" + c.rmcLine + "\r\n" + sentence(gll(1)) + sentence(rmz(1)));
    line().arrive(sentence("$GPGSV,1"), 2s);
    line().press("x");
    run();
    EXPECT_EQ(log(), c.stored.empty() ? "" : set(c.stored, gll(1), rmz(1)));
}

INSTANTIATE_TEST_SUITE_P(Tracklog, TracklogLines, ::testing::ValuesIn(kLineCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Bytes come only once the port is open, so a first line that starts with
// "$" is a whole sentence.
TEST_F(Tracklog, FirstLineAfterOpeningIsTakenWhole) {
    line().arrive(burst(1));  // no line end in front
    line().arrive(sentence(gll(2)), 2s);
    line().press("x");
    run();
    EXPECT_EQ(log(), set(rmc(1), gll(2), rmz(1)));
}

// The sentence cut short has lost its checksum; what is left holds a fix.
TEST_F(Tracklog, OverLongLineIsCutAt4096Characters) {
    std::string longRmc = "$GPRMC," + kFix + std::string(10000, '9');
    line().arrive("\r\n" + sentence(longRmc) + sentence(gll(1)) + sentence(rmz(1)));
    line().arrive(sentence("$GPGSV"), 2s);
    line().press("x");
    run();
    EXPECT_EQ(log(), set(longRmc.substr(0, 4096), gll(1), rmz(1)));
}

TEST_F(Tracklog, XBeforeAnySaveLeavesAnEmptyFile) {
    line().arrive("\r\n" + burst(1));
    line().press("X", 1s);
    run();
    EXPECT_TRUE(std::filesystem::exists("log.nme"));
    EXPECT_EQ(log(), "");
    EXPECT_EQ(console.dump(), std::string(25, '\n'));  // cleared, no message
    EXPECT_EQ(line().closed(), 1);
}

TEST_F(Tracklog, XStopsTheLogWhileTheReceiverIsSilent) {
    line().arrive("\r\n" + burst(1));
    line().arrive(burst(2), 1s);
    line().arrive(burst(3), 1s);
    line().press("X", 1h);  // nothing comes any more
    run();
    EXPECT_EQ(log(), set(rmc(3), gll(2), rmz(2)));
    EXPECT_EQ(line().closed(), 1);
}

// A UART without a FIFO: each byte on its own, 2 ms apart (4800 baud), the
// first one after first. Returns the time from the first byte to the last.
Clock::duration arriveByteByByte(FakeLine& line, std::string_view bytes, Clock::duration first) {
    for (char c : bytes) {
        line.arrive(std::string(1, c), first);
        first = 2ms;
    }
    return 2ms * (bytes.size() - 1);
}

// Counts the waits of the program, of both kinds.
class CountingConsole final : public FakeConsole {
public:
    using FakeConsole::FakeConsole;
    platform::Wake waitForInput(platform::SerialPort& port, Clock::duration limit) override {
        ++waits;
        return FakeConsole::waitForInput(port, limit);
    }
    platform::Wake waitForKey(Clock::duration limit) override {
        ++waits;
        return FakeConsole::waitForKey(limit);
    }
    int waits = 0;
};

// The rest of a line is gathered rather than waited for byte by byte; no
// line is split or lost on the way.
TEST_F(Tracklog, BytesOneAtATimeGiveWholeSetsInFewWaits) {
    // A burst starts every second.
    std::string sent = "\r\n";
    Clock::duration sending = arriveByteByByte(line(), sent, {});
    for (int n = 1; n <= 6; ++n) {
        sending = arriveByteByByte(line(), burst(n), 1s - sending);
        sent += burst(n);
    }
    line().press("x", 1s);
    CountingConsole counting{line()};
    platform::Devices countingDevices{counting, ports, clock};
    counting.type("log.nme\r1");
    realtimeTracklog(countingDevices, settings);
    EXPECT_EQ(log(), set(rmc(2), gll(1), rmz(1)) + set(rmc(4), gll(3), rmz(3)) +
                         set(rmc(6), gll(5), rmz(5)));
    // Some ten bytes a wait, not one.
    EXPECT_LT(counting.waits, static_cast<int>(sent.size()) / 5);
}

// X is watched while the rest of a line gathers: it stops the log at once,
// not at the line's end.
TEST_F(Tracklog, XInTheMiddleOfALineStopsTheLogAtOnce) {
    line().arrive("\r\n" + burst(1));
    line().arrive(burst(2), 1s);
    line().arrive(burst(3), 1s);
    // A line that has not ended when X is pressed, 5 ms after its last byte.
    const Clock::duration lastByte = 3s + arriveByteByByte(line(), rmc(4), 1s);
    line().press("X", 5ms);
    const Clock::time_point start = clock.now();
    run();
    EXPECT_EQ(log(), set(rmc(3), gll(2), rmz(2)));
    EXPECT_EQ(clock.now() - start, lastByte + 5ms);
}

// Gathering goes on only while bytes come: a receiver that stops half way
// through a line is waited for on the port, not every 20 ms.
TEST_F(Tracklog, LineThatStopsHalfWayIsWaitedForWithoutWakingUp) {
    line().arrive("\r\n");
    arriveByteByByte(line(), rmc(1), 1s);
    line().press("X", 1h);
    CountingConsole counting{line()};
    platform::Devices countingDevices{counting, ports, clock};
    counting.type("log.nme\r1");
    realtimeTracklog(countingDevices, settings);
    EXPECT_LT(counting.waits, static_cast<int>(rmc(1).size()) / 5 + 5);
}

TEST_F(Tracklog, OtherKeysWhileLoggingAreIgnored) {
    line().arrive("\r\n" + burst(1));
    line().press("a", 1s);
    line().press("1q\r ");
    console.press(Key::extended(platform::keycode::kDown));
    line().arrive(burst(2), 1s);
    line().press("x", 1s);
    run();
    EXPECT_EQ(log(), set(rmc(2), gll(1), rmz(1)));
}

// The receiver unplugged: the sets saved stay, the port is let go, and the
// user is told before the main menu comes back.
TEST_F(Tracklog, HangUpStopsTheLogKeepsTheSavedSetsAndSaysSo) {
    line().arrive("\r\n" + burst(1));
    line().arrive(burst(2), 1s);
    line().arrive(burst(3), 1s);
    line().arrive(sentence(rmc(4)) + "$GPGLL,part", 1s);
    line().hangUp(1s);
    runUntilScriptEnds();  // the message waits for a key
    EXPECT_EQ(log(), set(rmc(3), gll(2), rmz(2)));
    EXPECT_EQ(console.row(18), "1 Packets saved...");
    EXPECT_EQ(console.row(20), "GPS gone: 1 sets saved");
    EXPECT_EQ(console.row(22), "Press <X> to stop TrackLog...");
    EXPECT_EQ(console.beeps(), 1);
    EXPECT_EQ(line().closed(), 1);
}

// A key typed just before the receiver went does not take the message away
// before it is seen.
TEST_F(Tracklog, KeyTypedBeforeTheHangUpDoesNotDismissItsMessage) {
    line().arrive(burst(1));
    line().press("a", 1s);
    line().hangUp();
    runUntilScriptEnds();
    EXPECT_EQ(console.row(20), "GPS gone: 0 sets saved");
}

// The message, then the key, then the main menu.
TEST_F(Tracklog, HangUpMessageLeadsBackToTheMainMenu) {
    testing::writeFile("plotkeep.ini", testing::kDefaultSettingsFile);
    line().arrive(burst(1));
    line().hangUp(1s);
    class ReadingConsole final : public FakeConsole {
    public:
        using FakeConsole::FakeConsole;
        // The key after the message comes once the program waits for it.
        Key readKey() override {
            if (!keysLeft() && screen().rowText(20).starts_with("GPS gone: ")) type(" 5");
            return FakeConsole::readKey();
        }
    } reader{line()};
    reader.type("2log.nme\r1");
    platform::Devices readerDevices{reader, ports, clock};
    shell::runProgram(readerDevices);
    EXPECT_EQ(reader.beeps(), 1);
    EXPECT_EQ(line().closed(), 1);
    EXPECT_FALSE(reader.keysLeft());
}

// The four ways receivers end their lines; every one is a line end and no
// part of the line saved.
struct LineEndCase {
    const char* name;
    std::string end;
};

void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }

const LineEndCase kLineEnds[] = {
    {"CrLf", "\r\n"},
    {"LfOnly", "\n"},
    {"CrOnly", "\r"},
    {"LfCr", "\n\r"},
};

class TracklogLineEnds : public Tracklog, public ::testing::WithParamInterface<LineEndCase> {
protected:
    std::string burstEndedWith(int n) const {
        const std::string& end = GetParam().end;
        return rmc(n) + end + gll(n) + end + rmz(n) + end;
    }
};

TEST_P(TracklogLineEnds, SaveTheLinesAsSentWithoutTheirEnds) {
    for (int n = 1; n <= 6; ++n) line().arrive(burstEndedWith(n), 1s);
    runUntilScriptEnds();
    EXPECT_EQ(console.row(18), "3 Packets saved...");
    EXPECT_EQ(log(), set(rmc(2), gll(1), rmz(1)) + set(rmc(4), gll(3), rmz(3)) +
                         set(rmc(6), gll(5), rmz(5)));
}

// A read that ends between the two bytes of a line end: the second one,
// coming a moment later, belongs to the same line end and not to the next
// line.
TEST_P(TracklogLineEnds, SplitAfterTheFirstByteOfTheLineEnd) {
    for (int n = 1; n <= 6; ++n) {
        std::string bytes = burstEndedWith(n);
        std::size_t cut = bytes.find(GetParam().end) + 1;
        line().arrive(bytes.substr(0, cut), 1s);
        line().arrive(bytes.substr(cut), 10ms);
    }
    runUntilScriptEnds();
    EXPECT_EQ(log(), set(rmc(2), gll(1), rmz(1)) + set(rmc(4), gll(3), rmz(3)) +
                         set(rmc(6), gll(5), rmz(5)));
}

INSTANTIATE_TEST_SUITE_P(Tracklog, TracklogLineEnds, ::testing::ValuesIn(kLineEnds),
                         [](const auto& test) { return std::string(test.param.name); });

const std::string kNoNmea = "No NMEA from GPS: set it to NMEA 4800";
const std::string kSendsGrmn = "GPS sends GRMN: set it to NMEA 4800";

// A position frame as a receiver in GRMN mode sends it; its data holds a
// DLE, so it goes out stuffed.
std::string grmnFrame() { return sim::garminFrame(17, std::string("\x01\x10\x02\x03", 4)); }

// The same with its checksum damaged.
std::string damagedFrame() {
    std::string frame = grmnFrame();
    frame[frame.size() - 3] ^= 0x55;
    return frame;
}

// Row 20 as the receiver leaves it: what stands there when the script has
// played (logging started at 0 s, each event after the one before).
struct HintCase {
    const char* name;
    std::function<void(FakeLine&)> script;
    std::string row20;
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

const HintCase kHints[] = {
    {"NothingBefore5sOfSilence", [](FakeLine& l) { l.press("a", 4999ms); }, ""},
    {"NoNmeaAt5sOfSilence", [](FakeLine& l) { l.press("a", 5s); }, kNoNmea},
    {"NoNmeaWhileNothingWakesTheLog", [](FakeLine& l) { l.press("a", 1h); }, kNoNmea},
    {"SentenceTakesItAway",
     [](FakeLine& l) {
         l.press("a", 6s);
         l.arrive("$GPGSV,1\r\n", 1s);
     },
     ""},
    {"SilenceIsCountedFromTheLastSentence",
     [](FakeLine& l) {
         l.arrive("$GPGSV,1\r\n", 6s);
         l.press("a", 4999ms);
     },
     ""},
    {"NoNmeaAgainAfter5sWithoutASentence",
     [](FakeLine& l) {
         l.arrive("$GPGSV,1\r\n", 6s);
         l.press("a", 5s);
     },
     kNoNmea},
    {"AnyLineStartingWithADollarIsASentence",
     [](FakeLine& l) {
         l.arrive("$PGRME,1\n", 4s);
         l.press("a", 4s);
     },
     ""},
    {"LinesThatAreNoSentencesDoNotCount",
     [](FakeLine& l) {
         l.arrive("GPRMC,1\r\n\r\n", 1s);
         l.arrive(" $GPRMC,1\r\n", 1s);
         l.press("a", 3s);
     },
     kNoNmea},
    {"NoiseWithoutLineEndsDoesNotHoldItOff",
     [](FakeLine& l) {
         for (int n = 0; n < 6; ++n) l.arrive("\x7e\xf0\x81", 1s);
     },
     kNoNmea},
    {"GrmnFramesInsteadOfSentences",
     [](FakeLine& l) {
         for (int n = 0; n < 6; ++n) l.arrive(grmnFrame(), 1s);
     },
     kSendsGrmn},
    {"NothingBefore5sOfFrames",
     [](FakeLine& l) {
         for (int n = 0; n < 4; ++n) l.arrive(grmnFrame(), 1s);
     },
     ""},
    {"FrameInPiecesCounts",
     [](FakeLine& l) {
         for (char c : grmnFrame()) l.arrive(std::string(1, c), 100ms);
         l.press("a", 5s);
     },
     kSendsGrmn},
    {"GrmnTakesThePlaceOfNoNmea",
     [](FakeLine& l) {
         l.press("a", 6s);
         l.arrive(grmnFrame(), 1s);
     },
     kSendsGrmn},
    {"DamagedFramesAreNoGrmn",
     [](FakeLine& l) {
         for (int n = 0; n < 6; ++n) l.arrive(damagedFrame(), 1s);
     },
     kNoNmea},
    // Frames hold no line end, so their bytes run into the line after them;
    // the sentence that counts is the first one on a line of its own.
    {"SentenceTakesTheGrmnHintAway",
     [](FakeLine& l) {
         for (int n = 0; n < 6; ++n) l.arrive(grmnFrame(), 1s);
         l.arrive("\r\n$GPRMC,1\r\n", 1s);
     },
     ""},
    {"FramesBeforeTheLastSentenceAreForgotten",
     [](FakeLine& l) {
         l.arrive(grmnFrame(), 1s);
         l.arrive("\r\n$GPRMC,1\r\n", 1s);
         l.press("a", 5s);
     },
     kNoNmea},
};

class TracklogHints : public Tracklog, public ::testing::WithParamInterface<HintCase> {};

TEST_P(TracklogHints, OnRow20) {
    GetParam().script(line());
    runUntilScriptEnds();
    EXPECT_EQ(console.row(20), GetParam().row20);
    EXPECT_EQ(console.row(18), "0 Packets saved...");
    EXPECT_EQ(console.row(22), "Press <X> to stop TrackLog...");
    EXPECT_EQ(console.beeps(), 0);
}

INSTANTIATE_TEST_SUITE_P(Tracklog, TracklogHints, ::testing::ValuesIn(kHints),
                         [](const auto& test) { return std::string(test.param.name); });

// The hint does not hold up the log: sets are saved as ever once the
// receiver has been set right, and X stops it.
TEST_F(Tracklog, LogGoesOnAfterTheHint) {
    line().arrive(grmnFrame(), 6s);
    line().arrive("\r\n" + burst(1), 1s);
    for (int n = 2; n <= 3; ++n) line().arrive(burst(n), 1s);
    line().press("x", 500ms);
    run();
    EXPECT_EQ(log(), set(rmc(1), gll(1), rmz(1)) + set(rmc(3), gll(2), rmz(2)));
    EXPECT_EQ(line().closed(), 1);
}

TEST_F(Tracklog, IntervalMenuIgnoresOtherKeys) {
    console.press(Key::extended(platform::keycode::kF1));
    console.press(Key::extended(static_cast<unsigned char>('1')));
    console.press(Key::plain('\0'));
    runUntilScriptEnds("log.nme\r0aX\r \x1b");
    EXPECT_EQ(console.row(2), "Interval:");  // still at the menu
}

TEST_F(Tracklog, EachMenuKeyGivesItsInterval) {
    const std::pair<char, const char*> choices[] = {
        {'1', "2 Seconds"},  {'2', "5 Seconds"},  {'3', "10 Seconds"},
        {'4', "20 Seconds"}, {'5', "30 Seconds"}, {'6', "1 Minute"},
        {'7', "2 Minutes"},  {'8', "5 Minutes"},  {'9', "10 Minutes"}};
    for (auto [key, shown] : choices) {
        console.type("log.nme\r");
        console.type(std::string(1, key));
        EXPECT_THROW(realtimeTracklog(devices, settings), ScriptEnded);
        EXPECT_EQ(console.row(8), std::string("Interval:  ") + shown);
    }
}

// A line arriving just before the interval ends does not save; the next
// line after it does.
TEST_F(Tracklog, IntervalIsCountedFromTheStartAndFromEachSave) {
    line().arrive("\r\n" + burst(1), 9999ms);
    line().arrive(sentence(rmz(2)), 1ms);  // 10 s after the start
    line().arrive(sentence(rmz(3)), 9999ms);
    line().arrive(sentence(rmz(4)), 1ms);
    line().press("x");
    run("log.nme\r3");
    EXPECT_EQ(log(), set(rmc(1), gll(1), rmz(2)) + set(rmc(1), gll(1), rmz(4)));
}

TEST_F(Tracklog, PortIsChosenByIntfAndOpenedForText) {
    const std::pair<const char*, platform::PortChoice> cases[] = {
        {"1", platform::PortChoice::com1},
        {"2", platform::PortChoice::com2},
        {"", platform::PortChoice::com1},
        {"3", platform::PortChoice::com1},
        {" 2", platform::PortChoice::com1}};
    for (auto [intf, choice] : cases) {
        settings.intf = intf;
        line().press("x");
        run();
        EXPECT_EQ(line().choice(), choice) << intf;
        EXPECT_EQ(line().config(), platform::LinkConfig::textLink);
    }
}

TEST_F(Tracklog, PortThatCannotBeOpenedIsReportedBeforeThePrompt) {
    ports.makeUnavailable();
    console.type("k");
    realtimeTracklog(devices, settings);
    EXPECT_EQ(console.row(2), "Realtime >NMEA 0183 V2.0< TrackLog ...");
    EXPECT_EQ(console.row(3), "Serial port not available !");
    EXPECT_EQ(console.beeps(), 1);
    EXPECT_FALSE(console.keysLeft());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(Tracklog, InvalidFileNameClosesThePort) {
    shell::runActivity(console, [&] {
        console.type("\rk");
        realtimeTracklog(devices, settings);
    });
    EXPECT_EQ(console.row(10), "Filename not valid !");
    EXPECT_EQ(console.beeps(), 1);
    EXPECT_EQ(line().opened(), 1);
    EXPECT_EQ(line().closed(), 1);
}

TEST_F(Tracklog, FullDiskAtTheFirstSetClosesThePortAndShowsDiskFull) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    line().arrive("\r\n" + burst(1));
    line().arrive(burst(2), 1s);
    line().arrive(burst(3), 1s);
    console.type("/dev/full\r1");
    // The handler's wait for a key ends the script.
    EXPECT_THROW(shell::runActivity(console, [&] { realtimeTracklog(devices, settings); }),
                 ScriptEnded);
    EXPECT_EQ(console.row(18), "0 Packets saved...");
    EXPECT_EQ(console.row(19), "Disk full !");
    EXPECT_EQ(console.beeps(), 1);
    EXPECT_EQ(line().closed(), 1);
}

TEST_F(Tracklog, MainMenuKeyTwoStartsIt) {
    std::filesystem::path ini = "plotkeep.ini";
    testing::writeFile(ini, testing::kDefaultSettingsFile);
    console.type("2log.nme\r1x5");
    shell::runProgram(devices);
    EXPECT_EQ(line().opened(), 1);
    EXPECT_EQ(line().closed(), 1);
    EXPECT_TRUE(std::filesystem::exists("log.nme"));
}

// A port that always has the next piece ready and looks at the target file
// on disk before it hands it over.
class CheckingPort final : public platform::SerialPort {
public:
    CheckingPort(FakeClock& clock, std::vector<std::string> pieces,
                 std::function<void(std::size_t)> check)
        : clock_(clock), pieces_(std::move(pieces)), check_(std::move(check)) {}
    void write(std::span<const std::uint8_t>) override {}
    std::size_t readAvailable(std::span<std::uint8_t> into) override {
        if (next_ == pieces_.size()) throw platform::PortHungUp("done");
        check_(next_);
        const std::string& piece = pieces_[next_++];
        clock_.advance(1s);
        std::copy(piece.begin(), piece.end(), into.begin());
        return piece.size();
    }
    int waitHandle() const override { return -1; }

private:
    FakeClock& clock_;
    std::vector<std::string> pieces_;
    std::size_t next_ = 0;
    std::function<void(std::size_t)> check_;
};

class CheckingPorts final : public platform::SerialPorts {
public:
    explicit CheckingPorts(std::function<std::unique_ptr<platform::SerialPort>()> make)
        : make_(std::move(make)) {}
    std::unique_ptr<platform::SerialPort> open(platform::PortChoice,
                                               platform::LinkConfig) override {
        return make_();
    }

private:
    std::function<std::unique_ptr<platform::SerialPort>()> make_;
};

TEST_F(Tracklog, EachSetReachesTheDiskBeforeTheNextLineIsRead) {
    std::vector<std::string> pieces = {"\r\n" + burst(1)};
    for (int n = 2; n <= 6; ++n) pieces.push_back(burst(n));
    std::vector<std::uintmax_t> sizes;
    CheckingPorts checking([&] {
        return std::make_unique<CheckingPort>(clock, pieces, [&](std::size_t) {
            sizes.push_back(std::filesystem::file_size("log.nme"));
        });
    });
    platform::Devices real{console, checking, clock};
    console.type("log.nme\r1");
    // The port's end is a hang-up, whose message waits for a key.
    EXPECT_THROW(realtimeTracklog(real, settings), ScriptEnded);
    const std::uintmax_t setSize = set(rmc(2), gll(1), rmz(1)).size();
    // Saves at the RMC of bursts 2 and 4 (1 s a piece), each on disk
    // before the piece after it is taken.
    EXPECT_EQ(sizes,
              (std::vector<std::uintmax_t>{0, 0, setSize, setSize, 2 * setSize, 2 * setSize}));
}

}  // namespace
}  // namespace plotkeep::tracklog
