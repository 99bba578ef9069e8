#include "tracklog/line_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace plotkeep::tracklog {
namespace {

// Feeds the bytes in pieces of the given size and collects the lines.
std::vector<std::string> linesOf(const std::string& bytes, std::size_t piece = 4096) {
    LineReader reader;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        std::string chunk = bytes.substr(at, piece);
        std::span<const std::uint8_t> input(reinterpret_cast<const std::uint8_t*>(chunk.data()),
                                            chunk.size());
        while (reader.take(input)) lines.push_back(reader.line());
        EXPECT_TRUE(input.empty());
    }
    return lines;
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

// ctest shows the case by its name, not as a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"CrEndsALineAndIsNotKept", "$GPRMC,1\r", {"$GPRMC,1"}},
    {"CrLfEndsALine", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
    {"LfEndsALine", "a\nb\nc\n", {"a", "b", "c"}},
    {"CrAloneEndsALine", "a\rb\rc\r", {"a", "b", "c"}},
    {"LfCrEndsALine", "a\n\rb\n\rc\n\r", {"a", "b", "c"}},
    {"TwoLineEndsOfOneStyleEndAnEmptyLine",
     "a\r\n\r\nb\n\nc\r\rd\n\r\n\r",
     {"a", "", "b", "", "c", "", "d", ""}},
    {"LineEndsInFrontGiveEmptyLines", "\r\r\n\n\r", {"", "", ""}},
    {"StylesMayChangeFromLineToLine", "a\r\nb\nc\rd\n\re\r\n", {"a", "b", "c", "d", "e"}},
    {"NulsAreDropped", std::string("$GP\0RMC\0\r", 9), {"$GPRMC"}},
    {"NulBetweenCrAndLfKeepsThemOneLineEnd", std::string("a\r\0\nb\n\0\rc\r", 11), {"a", "b", "c"}},
    {"UnendedLineIsNotHandedOver", "a\r\nbc", {"a"}},
    {"OtherBytesPassUnchanged", "\x1a\t\xff \r", {"\x1a\t\xff "}},
};

class LineReaderCases : public ::testing::TestWithParam<Case> {};

TEST_P(LineReaderCases, GivesTheLines) {
    const Case& c = GetParam();
    EXPECT_EQ(linesOf(c.bytes), c.lines);
    // Bytes that come one at a time give the same lines: a read may end
    // between the CR and the LF of a line end, or between LF and CR.
    EXPECT_EQ(linesOf(c.bytes, 1), c.lines);
    EXPECT_EQ(linesOf(c.bytes, 2), c.lines);
}

INSTANTIATE_TEST_SUITE_P(LineReader, LineReaderCases, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Where the bytes taken so far stop: inside a line, whose rest is surely
// coming, or between two lines.
struct MidLineCase {
    const char* name;
    std::string bytes;
    bool midLine;
};

void PrintTo(const MidLineCase& c, std::ostream* os) { *os << c.name; }

const MidLineCase kMidLineCases[] = {
    {"NothingTakenIsBetweenLines", "", false},
    {"PartOfALineIsInside", "$GPR", true},
    {"CrOfCrLfIsInside", "$GPRMC\r", true},
    {"LfOfLfCrIsInside", "$GPRMC\n", true},
    {"WholeLineEndIsBetween", "$GPRMC\r\n", false},
    {"NulsAloneAreBetween", std::string("\0\0", 2), false},
    {"RestOfAnOverLongLineIsInside", std::string(platform::kMaxLineLength + 9, 'n'), true},
    {"EndOfAnOverLongLineIsBetween", std::string(platform::kMaxLineLength + 9, 'n') + "\n\r",
     false},
};

class LineReaderMidLine : public ::testing::TestWithParam<MidLineCase> {};

TEST_P(LineReaderMidLine, TellsWhetherALineIsUnfinished) {
    const MidLineCase& c = GetParam();
    LineReader reader;
    std::span<const std::uint8_t> input(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                        c.bytes.size());
    while (reader.take(input)) {
    }
    EXPECT_EQ(reader.midLine(), c.midLine);
}

INSTANTIATE_TEST_SUITE_P(LineReader, LineReaderMidLine, ::testing::ValuesIn(kMidLineCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(LineReader, LineOfExactlyTheLimitIsWhole) {
    std::string full(platform::kMaxLineLength, 'a');
    EXPECT_EQ(linesOf(full + "\r\nb\r"), (std::vector<std::string>{full, "b"}));
}

TEST(LineReader, OverLongLineIsCutAtTheLimitAndItsRestDropped) {
    std::string noise(3 * platform::kMaxLineLength + 17, 'n');
    std::vector<std::string> lines = linesOf(noise + "\r\n$GPRMC,1\r", 1000);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(platform::kMaxLineLength, 'n'));
    EXPECT_EQ(lines[1], "$GPRMC,1");
}

// The rest of a cut line ends at any line end, which takes its pair along.
TEST(LineReader, RestOfAnOverLongLineEndsAtEveryStyleOfLineEnd) {
    std::string noise(platform::kMaxLineLength + 5, 'n');
    std::string cut(platform::kMaxLineLength, 'n');
    for (std::string end : {"\r\n", "\n", "\r", "\n\r"})
        EXPECT_EQ(linesOf(noise + end + "b" + end, 7), (std::vector<std::string>{cut, "b"}));
}

TEST(LineReader, EndlessNoiseGivesOneLineAndKeepsMemoryBounded) {
    LineReader reader;
    std::string noise(1 << 16, 'z');
    int lines = 0;
    for (int round = 0; round < 64; ++round) {
        std::span<const std::uint8_t> input(reinterpret_cast<const std::uint8_t*>(noise.data()),
                                            noise.size());
        while (reader.take(input)) ++lines;
        EXPECT_LE(reader.line().capacity(), 2 * platform::kMaxLineLength);
    }
    EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace plotkeep::tracklog
