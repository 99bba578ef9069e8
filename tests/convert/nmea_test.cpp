#include "formats/nmea.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace plotkeep::formats {
namespace {

using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;

// The sentences as the converters write them, into a file, CR LF after each.
std::string writtenSentence(const GllFields& fields) {
    platform::OutputFile out("out.nme");
    writeGllSentence(out, fields);
    out.close();
    return readFile("out.nme");
}

TEST(GllSentence, GllChecksumIsTheXorOfTheSentenceNotAFixedZero) {
    TempDir dir;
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
    for (const auto& c : cases) EXPECT_EQ(writtenSentence(c.fields), c.sentence + "\r\n");
}

TEST(GllSentence, CompleteSentenceIsFortyOneCharacters) {
    TempDir dir;
    EXPECT_EQ(writtenSentence({"9000.000", "S", "18000.000", "W", "23", "59", "59"}).size(),
              41u + 2);
}

// A field longer than the output buffer takes the way through a string and
// comes out the same.
TEST(GllSentence, SentenceLongerThanTheBufferIsWrittenWhole) {
    TempDir dir;
    const std::string latitude(platform::OutputFile::kBufferSize + 10, '1');
    const std::string line = writtenSentence({latitude, "N", "", "", "", "", ""});
    ASSERT_EQ(line.size(), latitude.size() + std::string("$GPGLL,,N,,,,A*00\r\n").size());
    EXPECT_EQ(line.substr(0, 7), "$GPGLL,");
    EXPECT_EQ(line.substr(line.size() - 7, 3), ",A*");
    EXPECT_TRUE(line.ends_with("\r\n"));
}

}  // namespace
}  // namespace plotkeep::formats
