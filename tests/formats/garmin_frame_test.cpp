/*
 * Holds the lexer to the exact list of good and bad frames it reports for given wire bytes, and
 * encodeFrame to bytes that the lexer turns back into the same id and data. lex() feeds a fresh
 * lexer byte by byte and gathers an Outcome for good and bad frames alike, so a report too many
 * fails a test just as a wrong one does. The table's wire bytes are written out and test the lexer
 * without the encoder; the later tests run the two against each other, the random ones with fixed
 * seeds, so that a failure repeats.
 */
#include "formats/garmin_frame.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace plotkeep::formats {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Result = FrameLexer::Result;

struct Outcome {
    Result result;
    std::uint8_t id;
    Bytes data;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << (o.result == Result::frame ? "frame " : "bad ") << int(o.id) << " [";
    // int() keeps the bytes from being printed as characters, and std::dec puts the stream back so
    // that the next id comes out decimal.
    for (auto b : o.data) out << ' ' << std::hex << int(b) << std::dec;
    return out << " ]";
}

// Everything the lexer reports for the bytes, in order.
std::vector<Outcome> lex(const Bytes& bytes) {
    FrameLexer lexer;
    std::vector<Outcome> outcomes;
    for (std::uint8_t b : bytes) {
        Result result = lexer.feed(b);
        if (result == Result::frame) {
            // The data is copied before the next byte is fed, so the outcome does not depend on
            // what the lexer does with its packet later.
            auto data = lexer.packet().data();
            outcomes.push_back({result, lexer.packet().id, Bytes(data.begin(), data.end())});
        } else if (result == Result::badFrame) {
            outcomes.push_back({result, lexer.badFrameId(), {}});
        }
    }
    return outcomes;
}

Outcome good(std::uint8_t id, Bytes data) { return {Result::frame, id, std::move(data)}; }
Outcome bad(std::uint8_t id) { return {Result::badFrame, id, {}}; }

struct LexCase {
    const char* name;
    Bytes wire;
    std::vector<Outcome> expected;
};

// The checksum brings the sum of id, size and data to 0 modulo 256, counted before DLEs are
// doubled: 06h + 02h + 1Bh + 00h is 23h, so the acknowledgement carries DDh. With the count 211,
// 1Bh + 02h + D3h is F0h, the checksum comes to 10h and is doubled itself.
const LexCase kLexCases[] = {
    {"acknowledgement", {0x10, 0x06, 0x02, 0x1B, 0x00, 0xDD, 0x10, 0x03}, {good(6, {0x1B, 0})}},
    {"empty data", {0x10, 0xFE, 0x00, 0x02, 0x10, 0x03}, {good(254, {})}},
    {"records count 16: size stays, data byte stuffed",
     {0x10, 0x1B, 0x02, 0x10, 0x10, 0x00, 0xD3, 0x10, 0x03},
     {good(27, {0x10, 0x00})}},
    {"records count 4112: two stuffed pairs in a row",
     {0x10, 0x1B, 0x02, 0x10, 0x10, 0x10, 0x10, 0xC3, 0x10, 0x03},
     {good(27, {0x10, 0x10})}},
    {"records count 211: stuffed checksum",
     {0x10, 0x1B, 0x02, 0xD3, 0x00, 0x10, 0x10, 0x10, 0x03},
     {good(27, {0xD3, 0x00})}},
    {"size 16 is stuffed",
     [] {
         // The size byte 10h is the doubled one here; 22h + 10h + 16 * 1 is 42h, which gives the
         // checksum BEh.
         Bytes wire{0x10, 0x22, 0x10, 0x10};
         for (int i = 0; i < 16; ++i) wire.push_back(1);
         wire.insert(wire.end(), {0xBE, 0x10, 0x03});
         return wire;
     }(),
     {good(0x22, Bytes(16, 1))}},
    {"noise and a stray ETX before the frame are passed over",
     {0x0D, 0x55, 0x03, 0x10, 0x03, 0x10, 0x06, 0x02, 0x1B, 0x00, 0xDD, 0x10, 0x03},
     {good(6, {0x1B, 0})}},
    {"wrong checksum", {0x10, 0x06, 0x02, 0x1B, 0x00, 0xDE, 0x10, 0x03}, {bad(6)}},
    {"cut short by DLE ETX", {0x10, 0x22, 0x0D, 0x01, 0x02, 0x10, 0x03}, {bad(0x22)}},
    {"longer than its size", {0x10, 0x06, 0x02, 0x1B, 0x00, 0xDD, 0x77, 0x10, 0x03}, {bad(6)}},
    {"a lone DLE inside starts the next frame",
     {0x10, 0x22, 0x05, 0x01, 0x10, 0x06, 0x02, 0x1B, 0x00, 0xDD, 0x10, 0x03},
     {bad(0x22), good(6, {0x1B, 0})}},
    {"two frames back to back",
     {0x10, 0x06, 0x02, 0x1B, 0x00, 0xDD, 0x10, 0x03, 0x10, 0x0C, 0x02, 0x06, 0x00, 0xEC, 0x10,
      0x03},
     {good(6, {0x1B, 0}), good(12, {6, 0})}},
};

void PrintTo(const LexCase& c, std::ostream* out) { *out << c.name; }

class FrameLexerCases : public ::testing::TestWithParam<LexCase> {};

TEST_P(FrameLexerCases, ReportsTheFrames) {
    EXPECT_EQ(lex(GetParam().wire), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Wire, FrameLexerCases, ::testing::ValuesIn(kLexCases));

// A track point whose data holds 10h followed by 03h goes out as
// "10 10 03": a reader that ends frames at any DLE ETX cuts it there.
TEST(FrameLexer, DataHolding10Then03DoesNotEndTheFrame) {
    Bytes data{0x01, 0x10, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x00};
    EXPECT_EQ(lex(encodeFrame(34, data)), (std::vector<Outcome>{good(34, data)}));
}

// A reader that undoes only the first doubled DLE leaves the second one in.
TEST(FrameLexer, EveryDoubledDleIsUndone) {
    // 22h + 0Dh + 13 * 10h is FFh, so the checksum is 01h and no DLE.
    Bytes data(13, 0x10);
    Bytes wire = encodeFrame(34, data);
    EXPECT_EQ(wire.size(), 6u + 13u * 2u);  // the size and the checksum need none
    EXPECT_EQ(lex(wire), (std::vector<Outcome>{good(34, data)}));
}

TEST(FrameLexer, EncodedFramesOfEveryByteValueComeBackWhole) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        Bytes data(random() % 256);
        // At least about one byte in four is a DLE, so doubled ones, also several in a row, are
        // common.
        for (auto& b : data) b = random() % 4 == 0 ? 0x10 : static_cast<std::uint8_t>(random());
        auto id = static_cast<std::uint8_t>(random() % 2 ? 34 : 35);
        ASSERT_EQ(lex(encodeFrame(id, data)), (std::vector<Outcome>{good(id, data)}));
    }
}

TEST(FrameLexer, ResynchronisesAfterLongNoise) {
    std::mt19937 random(11);
    Bytes wire;
    for (int i = 0; i < 100000; ++i) wire.push_back(static_cast<std::uint8_t>(random()));
    // Whatever the noise left the lexer in, a DLE ETX ends it.
    wire.insert(wire.end(), {0x10, 0x03});
    Bytes frame = encodeFrame(12, Bytes{6, 0});
    wire.insert(wire.end(), frame.begin(), frame.end());
    std::vector<Outcome> outcomes = lex(wire);
    // The noise may hold what looks like frames, so other outcomes can come first and just the
    // last is compared; back() needs a list that is not empty.
    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes.back(), good(12, {6, 0}));
}

}  // namespace
}  // namespace plotkeep::formats
