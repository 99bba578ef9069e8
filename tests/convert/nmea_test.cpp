#include "convert/nmea.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"

namespace plotkeep::convert {
namespace {

// A real receiver's sentences carry the checksum the sentences written here
// must carry, so a reader that tests it accepts them.
TEST(NmeaChecksum, MatchesTheSentencesOfARealReceiver) {
    platform::InputFile log(
        (std::filesystem::path(PLOTKEEP_FIXTURES) / "nmea" / "garmin38.nme").string());
    std::string line;
    int checked = 0;
    while (log.readLine(line)) {
        std::size_t star = line.find('*');
        if (!line.starts_with('$') || star == std::string::npos || star + 3 != line.size())
            continue;
        auto stated = static_cast<unsigned>(std::stoul(line.substr(star + 1), nullptr, 16));
        EXPECT_EQ(nmeaChecksum(std::string_view(line).substr(1, star - 1)), stated) << line;
        ++checked;
    }
    EXPECT_EQ(checked, 63);
}

TEST(NmeaChecksum, IsZeroForNothingAndForPairs) {
    EXPECT_EQ(nmeaChecksum(""), 0);
    EXPECT_EQ(nmeaChecksum("AA"), 0);
    EXPECT_EQ(nmeaChecksum("A"), 0x41);
}

TEST(GllSentence, GllChecksumIsTheXorOfTheSentenceNotAFixedZero) {
    struct {
        GllFields fields;
        std::string sentence;
    } cases[] = {
        {{"4807.038", "N", "01131.000", "E", "12", "35", "19"},
         "$GPGLL,4807.038,N,01131.000,E,123519,A*25"},
        {{"4812.345", "N", "01622.123", "E", "12", "34", "56"},
         "$GPGLL,4812.345,N,01622.123,E,123456,A*27"},
        // From a real receiver, which is where the upper-case digits are seen.
        {{"3348.452", "N", "11821.142", "W", "14", "22", "14"},
         "$GPGLL,3348.452,N,11821.142,W,142214,A*3B"},
        // Fields cut short by a short source line stay short.
        {{"4807.038", "N", "", "", "", "", ""}, "$GPGLL,4807.038,N,,,,A*41"},
    };
    for (const auto& c : cases) {
        std::string line = "left over from the sentence before, and longer than this one";
        buildGllSentence(line, c.fields);
        EXPECT_EQ(line, c.sentence);
    }
}

TEST(GllSentence, CompleteSentenceIsFortyOneCharacters) {
    std::string line;
    buildGllSentence(line, {"9000.000", "S", "18000.000", "W", "23", "59", "59"});
    EXPECT_EQ(line.size(), 41u);
}

}  // namespace
}  // namespace plotkeep::convert
