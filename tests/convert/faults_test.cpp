// Every converter against the faults a user's files and disk can have: a
// full disk, a target where nothing can be written, a source that is no
// regular file. Each ends with its message and leaves nothing behind: no
// file open, no temporary file, an existing target as it was, and the next
// conversion works.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>
#include <utility>

#include "convert/conversion_menu.h"
#include "convert_test_support.h"
#include "support/fault_injection.h"

namespace plotkeep::convert {
namespace {

namespace fs = std::filesystem;
using namespace testkit;
using platform::FakeConsole;
using plotkeep::testing::makeFifo;
using plotkeep::testing::namesIn;
using plotkeep::testing::openDescriptors;
using plotkeep::testing::readFile;
using plotkeep::testing::ScratchMount;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

const std::string kOldTarget = "the old target, which must survive\r\n";
// Enough points that every converter writes more than 200 KB.
constexpr int kPoints = 5000;

enum class Source { Plk, Pcx5Track };

struct ConverterCase {
    const char* name;
    // The keys that start it at the conversion menu.
    std::string menuKeys;
    Source source;
    bool asksForWaypoints;
};

void PrintTo(const ConverterCase& c, std::ostream* os) { *os << c.name; }

std::string sourceName(Source source) { return source == Source::Plk ? "in.plk" : "in.trk"; }

std::string sourceBytes(Source source) {
    if (source != Source::Pcx5Track) return plkFile(straightTrack(kPoints));
    std::string text = golden("track.trk");
    for (int i = 0; i < kPoints; ++i)
        text += "T  N4812.34567 E01622.12345 05-JUN-98 12:34:56 -9999\r\n";
    return text;
}

class ConverterFaults : public ::testing::TestWithParam<ConverterCase> {
protected:
    void SetUp() override {
        writeFile(sourceName(GetParam().source), sourceBytes(GetParam().source));
        writeFile("in.wpt", fixture("waypoints.wpt"));
        descriptors = openDescriptors();
    }

    // Runs the converter with the names typed (the waypoint file only where
    // it is asked for) and a key for whatever message it ends with; returns
    // the screen.
    std::string convert(const std::string& source, const std::string& target,
                        const std::string& waypoints = "in.wpt") {
        FakeConsole console;
        const ConverterCase& c = GetParam();
        formats::Settings settings = formats::defaultSettings();
        if (!fs::exists(sourceName(c.source)))
            writeFile(sourceName(c.source), sourceBytes(c.source));
        console.type(c.menuKeys + source + "\r" + target + "\r");
        if (c.asksForWaypoints) console.type(waypoints + "\r");
        console.type(" ");
        runConverter(console, [&] { conversionMenu(console, settings); });
        return console.dump();
    }

    // What every failure must leave: its message and none of the closing
    // one, the descriptors as before, no temporary file in any directory
    // named, and a conversion that works afterwards.
    void expectCleanFailure(const std::string& screen, std::string_view message,
                            std::initializer_list<fs::path> directories) {
        EXPECT_NE(screen.find(message), std::string::npos) << screen;
        EXPECT_EQ(screen.find("complete !"), std::string::npos) << screen;
        EXPECT_EQ(openDescriptors(), descriptors);
        for (const fs::path& directory : directories)
            for (const std::string& name : namesIn(directory))
                EXPECT_FALSE(name.starts_with(".plotkeep-")) << directory / name;
        std::string next = convert(sourceName(GetParam().source), "next.out");
        EXPECT_NE(next.find("complete !"), std::string::npos) << next;
        EXPECT_TRUE(fs::exists("next.out"));
    }

    TempDir dir;
    int descriptors = 0;
};

TEST_P(ConverterFaults, FullDiskKeepsTheExistingTarget) {
    ScratchMount disk("small", 1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    writeFile("small/out", kOldTarget);
    disk.fillUpTo(32 * 1024);
    std::string screen = convert(sourceName(GetParam().source), "small/out");
    EXPECT_EQ(readFile("small/out"), kOldTarget);
    EXPECT_EQ(namesIn("small"), (std::vector<std::string>{"filler", "out"}));
    expectCleanFailure(screen, "Disk full !", {"small", "."});
}

TEST_P(ConverterFaults, TargetOnAReadOnlyDiskKeepsTheExistingTarget) {
    ScratchMount disk("locked", 1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a file system here";
    writeFile("locked/out", kOldTarget);
    if (!disk.makeReadOnly()) GTEST_SKIP() << "cannot make the file system read-only";
    std::string screen = convert(sourceName(GetParam().source), "locked/out");
    EXPECT_EQ(readFile("locked/out"), kOldTarget);
    expectCleanFailure(screen, "File access error !", {"locked", "."});
    std::string fresh = convert(sourceName(GetParam().source), "locked/new");
    EXPECT_NE(fresh.find("File access error !"), std::string::npos) << fresh;
    EXPECT_EQ(namesIn("locked"), std::vector<std::string>{"out"});
}

TEST_P(ConverterFaults, TargetInAMissingDirectoryCreatesNothing) {
    std::string screen = convert(sourceName(GetParam().source), "nodir/out");
    EXPECT_FALSE(fs::exists("nodir"));
    expectCleanFailure(screen, "File access error !", {"."});
}

TEST_P(ConverterFaults, SourceThatIsADirectoryTouchesNoTarget) {
    fs::create_directory("adir");
    writeFile("out", kOldTarget);
    std::string screen = convert("adir", "out");
    EXPECT_EQ(readFile("out"), kOldTarget);
    expectCleanFailure(screen, "File access error !", {"."});
}

TEST_P(ConverterFaults, SourceThatIsAFifoIsRefusedAtOnceAndTouchesNoTarget) {
    makeFifo("pipe");
    writeFile("out", kOldTarget);
    std::string screen = convert("pipe", "out");
    EXPECT_EQ(readFile("out"), kOldTarget);
    EXPECT_NE(screen.find("File access error !\nNot a regular file\n"), std::string::npos)
        << screen;
    expectCleanFailure(screen, "File access error !", {"."});
}

// The converters that also read a waypoint file.
class WaypointFaults : public ConverterFaults {};

TEST_P(WaypointFaults, WaypointFileThatIsAFifoTouchesNoTarget) {
    makeFifo("pipe.wpt");
    writeFile("out", kOldTarget);
    std::string screen = convert(sourceName(GetParam().source), "out", "pipe.wpt");
    EXPECT_EQ(readFile("out"), kOldTarget);
    expectCleanFailure(screen, "File access error !", {"."});
}

INSTANTIATE_TEST_SUITE_P(
    EveryConverter, ConverterFaults,
    ::testing::Values(ConverterCase{"PlkToPcx5", "1", Source::Plk, false},
                      ConverterCase{"PlkToNmea", "2", Source::Plk, false},
                      ConverterCase{"PlkToAprs", "3", Source::Plk, false},
                      ConverterCase{"PlkWithWaypointsToAprs", "4", Source::Plk, true},
                      ConverterCase{"Pcx5ToAprs", "71", Source::Pcx5Track, false},
                      ConverterCase{"Pcx5WithWaypointsToAprs", "72", Source::Pcx5Track, true},
                      ConverterCase{"Pcx5ToNmea", "8", Source::Pcx5Track, false}),
    [](const auto& param) { return param.param.name; });

INSTANTIATE_TEST_SUITE_P(
    WithWaypoints, WaypointFaults,
    ::testing::Values(ConverterCase{"PlkWithWaypointsToAprs", "4", Source::Plk, true},
                      ConverterCase{"Pcx5WithWaypointsToAprs", "72", Source::Pcx5Track, true}),
    [](const auto& param) { return param.param.name; });

// The faults every converter meets before or as it writes, for all ten
// entries of the menu: a source that is not there, a target that names the
// source, and a disk that takes nothing (/dev/full). The message stands on
// the converter's own row, with one beep, and the source is as it was.
struct RefusalCase {
    const char* name;
    std::string menuKeys;
    std::string source;
    std::string sourceBytes;
    bool asksForWaypoints;
    // Where "File not found !" and "Target is the source file !" stand:
    // the waypoint file is asked for after the source is opened and before
    // the target is checked.
    int notFoundRow;
    int refusedRow;
    // Where "Converting " and its dots stand.
    int convertingRow;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ConverterRefusals : public ::testing::TestWithParam<RefusalCase> {
protected:
    void SetUp() override { writeFile("in.wpt", fixture("waypoints.wpt")); }

    void convert(const std::string& source, const std::string& target) {
        const RefusalCase& c = GetParam();
        console.type(c.menuKeys + source + "\r" + target + "\r");
        if (c.asksForWaypoints) console.type("in.wpt\r");
        console.type(" ");
        runConverter(console, [&] { conversionMenu(console, formats::defaultSettings()); });
    }

    TempDir dir;
    FakeConsole console;
};

TEST_P(ConverterRefusals, MissingSourceIsNotFoundAndCreatesNoTarget) {
    convert("missing", "out");
    EXPECT_EQ(console.row(GetParam().notFoundRow), "File not found !") << console.dump();
    EXPECT_EQ(console.beeps(), 1);
    EXPECT_FALSE(fs::exists("out"));
}

TEST_P(ConverterRefusals, TargetThatIsTheSourceIsRefusedBeforeItIsEmptied) {
    writeFile(GetParam().source, GetParam().sourceBytes);
    convert(GetParam().source, "./" + GetParam().source);
    EXPECT_EQ(console.row(GetParam().refusedRow), "Target is the source file !") << console.dump();
    EXPECT_EQ(console.beeps(), 1);
    EXPECT_EQ(readFile(GetParam().source), GetParam().sourceBytes);
}

// The same file under another name: refused by what it is, not by its name.
TEST_P(ConverterRefusals, TargetThatIsAHardLinkToTheSourceIsRefused) {
    writeFile(GetParam().source, GetParam().sourceBytes);
    fs::create_hard_link(GetParam().source, "other.name");
    convert(GetParam().source, "other.name");
    EXPECT_EQ(console.row(GetParam().refusedRow), "Target is the source file !") << console.dump();
    EXPECT_EQ(readFile(GetParam().source), GetParam().sourceBytes);
}

TEST_P(ConverterRefusals, FullDiskAtCloseIsNotReportedAsComplete) {
    writeFile(GetParam().source, GetParam().sourceBytes);
    convert(GetParam().source, "/dev/full");
    EXPECT_EQ(console.row(GetParam().convertingRow), "Converting .Disk full !") << console.dump();
    EXPECT_EQ(console.dump().find("complete"), std::string::npos) << console.dump();
    EXPECT_EQ(console.beeps(), 1);
    EXPECT_EQ(readFile(GetParam().source), GetParam().sourceBytes);
}

std::vector<RefusalCase> refusalCases() {
    const std::string plk = plkFile(kGoldenTrack);
    const std::string track = golden("track.trk");
    const std::string nmea = fixture("tracklog.nme");
    return {
        {"PlkToPcx5", "1", "in.plk", plk, false, 11, 11, 13},
        {"PlkToNmea", "2", "in.plk", plk, false, 11, 11, 13},
        {"PlkToAprs", "3", "in.plk", plk, false, 9, 9, 13},
        {"PlkWithWaypointsToAprs", "4", "in.plk", plk, true, 9, 12, 16},
        {"NmeaToAprs", "5", "in.nme", nmea, false, 11, 11, 13},
        {"NmeaToGartrip", "6", "in.nme", nmea, false, 11, 11, 13},
        {"Pcx5ToAprs", "71", "in.trk", track, false, 9, 9, 13},
        {"Pcx5WithWaypointsToAprs", "72", "in.trk", track, true, 9, 12, 16},
        {"MapToAprs", "73", "in.grm", fixture("route.grm"), false, 9, 9, 13},
        {"Pcx5ToNmea", "8", "in.trk", track, false, 11, 11, 13},
    };
}

INSTANTIATE_TEST_SUITE_P(EveryConverter, ConverterRefusals, ::testing::ValuesIn(refusalCases()),
                         [](const auto& param) { return param.param.name; });

// The map converter reads its source three times: the extent pass, the
// point pass and the label pass. A source that vanishes or changes between
// them must not give a map whose points and labels do not fit its header.

// A console that does something to the files when a given progress dot
// appears. With 40 track points the first dot of each pass comes at its
// first record; the source is small enough to be read whole by then, so
// what the test does lands between that pass and the next.
class ActingConsole : public FakeConsole {
public:
    ActingConsole(int dot, std::function<void()> act) : dot_(dot), act_(std::move(act)) {}

protected:
    void screenChanged() override {
        if (act_ && testkit::dotsOn(*this, kDotsRow) == dot_) std::exchange(act_, nullptr)();
    }

private:
    static constexpr int kDotsRow = 13;
    int dot_;
    std::function<void()> act_;
};

std::string mapSource() {
    std::string text = golden("track.trk");
    text = text.substr(0, text.find("T  "));
    for (int i = 0; i < 40; ++i)
        text +=
            "T  N4812." + std::to_string(10000 + i) + " E01622.12345 05-JUN-98 12:34:56 -9999\r\n";
    text += "H  IDNT   LATITUDE    LONGITUDE    DATE      TIME     ALT\r\n";
    for (const char* name : {"HOME  ", "WORK  ", "HILL  "})
        text +=
            std::string("W  ") + name + " N4811.11111 E01623.45678 00-JAN-00 00:00:00 -9999\r\n";
    return text;
}

struct SourceChange {
    const char* name;
    void (*change)();
    const char* message;
};

void PrintTo(const SourceChange& c, std::ostream* os) { *os << c.name; }

const SourceChange kSourceChanges[] = {
    {"Vanishes", [] { fs::remove("in.grm"); }, "File not found !"},
    {"IsTruncated", [] { fs::resize_file("in.grm", fs::file_size("in.grm") / 2); },
     "File access error !"},
    {"IsReplaced",
     [] {
         writeFile("other.grm", mapSource());
         fs::rename("other.grm", "in.grm");
     },
     "File access error !"},
};

const std::string kOldMap = "the old map\r\n";
// A note of an earlier conversion, which the next one replaces.
const std::string kOldNote =
    "* Add this line to your APRS MAPLIST file.\r\n"
    "* Place smaller maps BEHIND larger maps !\r\n"
    " \r\n"
    "OUT.MAP,1,2,3,\r\n";

class MapSourceBetweenPasses : public ::testing::TestWithParam<std::tuple<int, SourceChange>> {
protected:
    void SetUp() override {
        writeFile("in.grm", mapSource());
        writeFile("out.map", kOldMap);
        writeFile("out.TXT", kOldNote);
        descriptors = openDescriptors();
    }

    // Converts in.grm into out.map; the change comes at the given dot.
    std::string convert(int dot, std::function<void()> change) {
        ActingConsole console(dot, std::move(change));
        formats::Settings settings = formats::defaultSettings();
        console.type("in.grm\rout.map\r ");
        runConverter(console, [&] { convertPcx5MapToAprs(console, settings); });
        return console.dump();
    }

    TempDir dir;
    int descriptors = 0;
};

TEST_P(MapSourceBetweenPasses, EndsWithItsMessageAndKeepsMapAndNote) {
    const auto& [afterPass, change] = GetParam();
    std::string screen = convert(afterPass, change.change);
    EXPECT_NE(screen.find(change.message), std::string::npos) << screen;
    EXPECT_EQ(screen.find("complete !"), std::string::npos) << screen;
    EXPECT_EQ(readFile("out.map"), kOldMap);
    EXPECT_EQ(readFile("out.TXT"), kOldNote);
    for (const std::string& name : namesIn("."))
        EXPECT_FALSE(name.starts_with(".plotkeep-")) << name;
    EXPECT_EQ(openDescriptors(), descriptors);

    writeFile("in.grm", mapSource());
    std::string next = convert(0, nullptr);
    EXPECT_NE(next.find("Conversion complete !"), std::string::npos) << next;
    EXPECT_NE(readFile("out.map"), kOldMap);
    EXPECT_NE(readFile("out.TXT"), kOldNote);
}

// After the extent pass (at its dot) and after the point pass.
INSTANTIATE_TEST_SUITE_P(EveryChange, MapSourceBetweenPasses,
                         ::testing::Combine(::testing::Values(1, 2),
                                            ::testing::ValuesIn(kSourceChanges)),
                         [](const auto& param) {
                             return std::string(std::get<1>(param.param).name) +
                                    (std::get<0>(param.param) == 1 ? "AfterTheExtentPass"
                                                                   : "AfterThePointPass");
                         });

}  // namespace
}  // namespace plotkeep::convert
