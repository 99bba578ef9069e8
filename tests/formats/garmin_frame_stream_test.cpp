// The frame lexer on a stream as the tracklog hears it: frames among NMEA
// text and noise, fed in pieces of any size.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "formats/garmin_frame.h"
#include "sim/nmea_sender.h"

namespace plotkeep::formats {
namespace {

// The offsets of the bytes that end a frame, the bytes fed in pieces of the
// given size.
std::vector<std::size_t> framesEndingIn(const std::string& bytes, std::size_t piece = 4096) {
    FrameLexer lexer;
    std::vector<std::size_t> ends;
    for (std::size_t at = 0; at < bytes.size(); ++at)
        if (lexer.feed(static_cast<std::uint8_t>(bytes[at])) == FrameLexer::Result::frame)
            ends.push_back(at);
    // Fed a piece at a time, the count is the same.
    FrameLexer again;
    std::size_t count = 0;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        std::string chunk = bytes.substr(at, piece);
        count += static_cast<std::size_t>(again.framesIn(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size())));
    }
    EXPECT_EQ(count, ends.size());
    return ends;
}

const std::string kDle(1, '\x10');
const std::string kEtx(1, '\x03');

// An acknowledgement of a track point packet, as the downloads send it.
const std::string kAck("\x10\x06\x02\x22\x00\xd6\x10\x03", 8);

std::string withByte(std::string frame, std::size_t at, char byte) {
    frame[at] = byte;
    return frame;
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::size_t> ends;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string kStuffed = sim::garminFrame(17, std::string("\x10\x10\x01", 3));  // DLEs doubled
const std::string kEmpty = sim::garminFrame(12, {});
const std::string kDleChecksum = sim::garminFrame(0xef, std::string(1, '\x00'));  // checksum 10h

const Case kCases[] = {
    {"WholeFrame", kAck, {7}},
    {"FrameWithStuffedDles", kStuffed, {kStuffed.size() - 1}},
    {"FrameWithoutData", kEmpty, {kEmpty.size() - 1}},
    {"ChecksumThatIsADle", kDleChecksum, {kDleChecksum.size() - 1}},
    {"FramesBackToBack", kAck + kStuffed + kAck, {7, 7 + kStuffed.size(), 15 + kStuffed.size()}},
    {"WrongChecksum", withByte(kAck, 5, '\xd7'), {}},
    {"DataCutShortByDleEtx", std::string("\x10\x06\x02\x22\x10\x03", 6), {}},
    {"DataRunningLong", std::string("\x10\x06\x02\x22\x00\xd6\x00\x10\x03", 9), {}},
    {"LoneDleInDataStartsTheNextFrame", std::string("\x10\x06\x05\x01", 4) + kAck, {11}},
    {"FrameAfterNoise", "$GPRMC,1*00\r\n\x7f\x03\x10\x10" + kAck, {13 + 4 + 7}},
    {"NmeaTextIsNoFrame", "$GPRMC,120000,A,4812.345,N*12\r\n$PGRMZ,101,f,3*31\r\n", {}},
    {"DleEtxAloneIsNoFrame", kDle + kEtx + kDle + kEtx, {}},
};

class FrameStreamCases : public ::testing::TestWithParam<Case> {};

TEST_P(FrameStreamCases, SeesWholeFramesWithGoodChecksums) {
    const Case& c = GetParam();
    EXPECT_EQ(framesEndingIn(c.bytes), c.ends);
    EXPECT_EQ(framesEndingIn(c.bytes, 1), c.ends);
    EXPECT_EQ(framesEndingIn(c.bytes, 3), c.ends);
}

INSTANTIATE_TEST_SUITE_P(FrameStream, FrameStreamCases, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace plotkeep::formats
