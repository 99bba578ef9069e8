#include "formats/nmea.h"

#include <gtest/gtest.h>

namespace plotkeep::formats {
namespace {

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
}  // namespace plotkeep::formats
