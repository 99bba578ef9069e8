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
    {"LfOpensTheNextLine", "a\r\nb\r\nc\r", {"a", "\nb", "\nc"}},
    {"LoneLfIsAnOrdinaryCharacter", "a\nb\r", {"a\nb"}},
    {"EmptyLines", "\r\r\n\r", {"", "", "\n"}},
    {"NulsAreDropped", std::string("\n$GP\0RMC\0\r", 10), {"\n$GPRMC"}},
    {"UnendedLineIsNotHandedOver", "a\r\nbc", {"a"}},
    {"OtherBytesPassUnchanged", "\x1a\t\xff \r", {"\x1a\t\xff "}},
};

class LineReaderCases : public ::testing::TestWithParam<Case> {};

TEST_P(LineReaderCases, GivesTheLines) {
    const Case& c = GetParam();
    EXPECT_EQ(linesOf(c.bytes), c.lines);
    // Bytes that come one at a time give the same lines.
    EXPECT_EQ(linesOf(c.bytes, 1), c.lines);
}

INSTANTIATE_TEST_SUITE_P(LineReader, LineReaderCases, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(LineReader, LineOfExactlyTheLimitIsWhole) {
    std::string full(LineReader::kMaxLine, 'a');
    EXPECT_EQ(linesOf(full + "\r\nb\r"), (std::vector<std::string>{full, "\nb"}));
}

TEST(LineReader, OverLongLineIsCutAtTheLimitAndItsRestDropped) {
    std::string noise(3 * LineReader::kMaxLine + 17, 'n');
    std::vector<std::string> lines = linesOf(noise + "\r\n$GPRMC,1\r", 1000);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(LineReader::kMaxLine, 'n'));
    EXPECT_EQ(lines[1], "\n$GPRMC,1");
}

TEST(LineReader, EndlessNoiseGivesOneLineAndKeepsMemoryBounded) {
    LineReader reader;
    std::string noise(1 << 16, 'z');
    int lines = 0;
    for (int round = 0; round < 64; ++round) {
        std::span<const std::uint8_t> input(reinterpret_cast<const std::uint8_t*>(noise.data()),
                                            noise.size());
        while (reader.take(input)) ++lines;
        EXPECT_LE(reader.line().capacity(), 2 * LineReader::kMaxLine);
    }
    EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace plotkeep::tracklog
