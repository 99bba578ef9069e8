// The converters build their lines in place, from texts kept from point to
// point; here they convert a few hundred thousand random records and lines,
// and every line they write must be the one the plain reference builds.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "convert/conversion_menu.h"
#include "convert/jobs.h"
#include "convert/recording_report.h"
#include "convert_test_support.h"
#include "support/point_text_reference.h"
#include "support/random_track.h"

namespace plotkeep::convert {
namespace {

using namespace testkit;
using platform::FakeConsole;
using plotkeep::testing::RandomPoint;
using plotkeep::testing::RandomTrack;
using plotkeep::testing::readFile;
using plotkeep::testing::writeFile;
namespace reference = plotkeep::testing::reference;

constexpr int kRecords = 300000;

// Where two outputs first part, line by line; empty when they are equal.
std::string firstDifference(const std::string& actual, const std::string& expected) {
    if (actual == expected) return {};
    std::vector<std::string> a = linesOf(actual);
    std::vector<std::string> e = linesOf(expected);
    for (std::size_t i = 0; i < std::min(a.size(), e.size()); ++i)
        if (a[i] != e[i])
            return "line " + std::to_string(i + 1) + ": \"" + a[i] + "\", plainly \"" + e[i] + "\"";
    return std::to_string(a.size()) + " lines, plainly " + std::to_string(e.size());
}

class FastPath : public ConverterTest {
protected:
    // The job the menu entry runs; a symbol of more than one character, which
    // the menus do not take from plotkeep.ini, is given to it directly.
    bool aprs(TrackSource kind, const std::string& source, const std::string& symbol) {
        formats::Settings settings;
        settings.aprs1 = symbol;
        settings.aprs2 = "\\";
        RecordingReport report;
        return trackToAprs(kind, {source, "out.hst"}, settings, report).ending ==
               ConversionEnding::complete;
    }
};

TEST_F(FastPath, PlkConvertersAgreeWithThePlainReference) {
    RandomTrack track(19950101);
    std::vector<RawPoint> points;
    for (int i = 0; i < kRecords; ++i) {
        RandomPoint p = track.next();
        points.push_back({p.latitude, p.longitude, p.time, p.flag});
    }
    writeFile("in.plk", plkFile(points));

    // The headers come from a track of no points.
    writeFile("empty.plk", std::string(kPlkEndMarker));
    ASSERT_TRUE(convertWith(convertPlkToPcx5, "empty.plk", "empty.trk", true));
    const std::string fileHeader = readFile("empty.trk");
    const std::string trackHeader = fileHeader.substr(fileHeader.rfind("\r\n\r\n") + 2);

    std::string pcx5 = fileHeader;
    std::string nmea;
    std::string aprsLines;
    const std::string symbol = "/";
    for (std::size_t i = 0; i < points.size(); ++i) {
        const RawPoint& p = points[i];
        reference::PointTexts texts = reference::pointTexts(p.latitude, p.longitude, p.time);
        if (p.flag == 1 && i > 0) pcx5 += trackHeader;
        pcx5 += reference::trackLine(
            reference::pointTexts(p.latitude, p.longitude, reference::pcx5Stamp(p.time)));
        nmea += reference::gllSentence(texts);
        aprsLines += reference::aprsLine(texts, symbol);
    }

    FakeConsole first;
    first.type("in.plk\rout.trk\r ");
    ASSERT_TRUE(runConverter(first, [&] { convertPlkToPcx5(first); }));
    EXPECT_EQ(firstDifference(readFile("out.trk"), pcx5), "") << "PLK to PCX5";

    FakeConsole second;
    second.type("in.plk\rout.nme\r ");
    ASSERT_TRUE(runConverter(second, [&] { convertPlkToNmea(second); }));
    EXPECT_EQ(firstDifference(readFile("out.nme"), nmea), "") << "PLK to NMEA";

    ASSERT_TRUE(aprs(TrackSource::Plk, "in.plk", symbol));
    EXPECT_EQ(firstDifference(readFile("out.hst"), aprsLines), "") << "PLK to APRS";
}

// Random printable characters, no line ends among them.
std::string printable(std::mt19937& random, int length) {
    std::string text;
    for (int i = 0; i < length; ++i)
        text.push_back(static_cast<char>(std::uniform_int_distribution<int>(32, 126)(random)));
    return text;
}

// Track lines as PCX5 files hold them, and lines cut short, lines of
// anything after a "T", other lines and empty ones, so that every field is
// also met cut short or missing.
TEST_F(FastPath, Pcx5ConvertersAgreeWithThePlainReference) {
    RandomTrack track(20000229);
    std::mt19937 random(4800);
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::string source;
    std::string nmea;
    std::string aprsLines;
    // A symbol longer than any field, so that the long copy is checked too.
    const std::string symbol = "/longer than a field";
    for (int i = 0; i < kRecords; ++i) {
        RandomPoint p = track.next();
        std::string line =
            reference::trackLine(reference::pointTexts(p.latitude, p.longitude, p.time));
        line.resize(line.size() - 2);
        const int kind = pick(0, 99);
        if (kind < 85) {
            // as written
        } else if (kind < 90) {
            line.resize(static_cast<std::size_t>(pick(0, static_cast<int>(line.size()))));
        } else if (kind < 94) {
            line = "T" + printable(random, pick(0, 60));
        } else if (kind < 97) {
            line[static_cast<std::size_t>(pick(0, static_cast<int>(line.size()) - 1))] =
                static_cast<char>(pick(32, 126));
        } else {
            line = pick(0, 1) == 0 ? std::string() : "H" + printable(random, pick(0, 60));
        }
        source += line + "\r\n";
        if (line.starts_with('T')) {
            nmea += reference::gllSentenceOfTrackLine(line);
            aprsLines += reference::aprsLineOfTrackLine(line, symbol);
        }
    }
    writeFile("in.trk", source);

    FakeConsole run;
    run.type("in.trk\rout.nme\r ");
    ASSERT_TRUE(runConverter(run, [&] { convertPcx5ToNmea(run); }));
    EXPECT_EQ(firstDifference(readFile("out.nme"), nmea), "") << "PCX5 to NMEA";

    ASSERT_TRUE(aprs(TrackSource::Pcx5, "in.trk", symbol));
    EXPECT_EQ(firstDifference(readFile("out.hst"), aprsLines), "") << "PCX5 to APRS";
}

}  // namespace
}  // namespace plotkeep::convert
