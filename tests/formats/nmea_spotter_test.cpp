// The spotting of whole NMEA sentences among the bytes of a download.

#include "formats/nmea_spotter.h"

#include <gtest/gtest.h>

#include <string>

namespace plotkeep::formats {
namespace {

// How many sentences the bytes end.
int sentencesIn(const std::string& bytes) {
    // A fresh spotter for each text, so no case inherits a half-read sentence. feed() is true on
    // the byte that completes a sentence, and the LF of a CR LF must not count it again.
    NmeaSentenceSpotter spotter;
    int whole = 0;
    for (char c : bytes) whole += spotter.feed(static_cast<std::uint8_t>(c)) ? 1 : 0;
    return whole;
}

struct Case {
    const char* name;
    std::string bytes;
    int sentences;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Both have a right checksum and no line end, so a case chooses its own ending or leaves it out.
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
const std::string kGll = "$GPGLL,4916.45,N,12311.12,W,225444,A*31";

// The two sentences shorter than an address have right checksums (nothing gives 00h, 'G' ^ 'P' is
// 17h), so their length alone must refuse them. In GarminFrame a DLE stands where the hex digits
// should.
const Case kCases[] = {
    {"CrLf", kRmc + "\r\n", 1},
    {"LfOnly", kGll + "\n", 1},
    {"CrOnly", kGll + "\r", 1},
    {"Two", kRmc + "\r\n" + kGll + "\r\n", 2},
    {"LowerCaseHex", "$GPGLL,4916.45,N,12311.12,W,225444,A*31\r\n$PGRMZ,246,f,3*1b\r\n", 2},
    {"WrongChecksum", "$GPGLL,4916.45,N,12311.12,W,225444,A*32\r\n", 0},
    {"NoChecksum", "$GPGLL,4916.45,N,12311.12,W,225444,A\r\n", 0},
    {"NoLineEndYet", kGll, 0},
    {"CutByAnotherDollar", "$GPRMC,1235" + kGll + "\r\n", 1},
    {"ShorterThanAnAddress", "$*00\r\n$GP*17\r\n", 0},
    {"ControlByteInside", "$GPGLL,4916.45,N,\x10" + kGll.substr(17) + "\r\n", 0},
    {"LongerThanAnySentence", "$GP" + std::string(80, 'A') + "*00\r\n", 0},
    {"OneHexDigit", "$GPGLL,4916.45,N,12311.12,W,225444,A*3\r\n", 0},
    {"GarminFrame", std::string("\x10\xFF\x04$GP*\x10\x03\r\n", 11), 0},
};

class SpotterCases : public ::testing::TestWithParam<Case> {};

TEST_P(SpotterCases, CountsWholeSentencesWithARightChecksum) {
    EXPECT_EQ(sentencesIn(GetParam().bytes), GetParam().sentences);
}

// The names become part of the test names, so they may hold letters and digits only, with no
// blanks.
INSTANTIATE_TEST_SUITE_P(Sentences, SpotterCases, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace plotkeep::formats
