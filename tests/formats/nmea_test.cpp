/*
 * Checks how a line of NMEA text becomes a checksum, a sentence type, a list of fields and at last
 * a position fix. The sentence type and an NmeaSentence are both made from the same line, and
 * fixOf takes the two together to give a fix or nothing. Most tests are tables of lines with the
 * expected result, and print the line when a case fails. Lines built with summed() carry a
 * matching checksum, so a refusal there must come from the field under test.
 */
#include "formats/nmea.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/nmea_sum.h"

namespace plotkeep::formats {
namespace {

using plotkeep::testing::summed;

// A real receiver's sentences carry the checksum that the sentences written
// here must carry, so a reader that tests it accepts them.
TEST(NmeaChecksum, MatchesTheSentencesOfARealReceiver) {
    platform::InputFile log(
        (std::filesystem::path(PLOTKEEP_FIXTURES) / "nmea" / "garmin38.nme").string());
    std::string line;
    int checked = 0;
    while (log.readLine(line)) {
        std::size_t star = line.find('*');
        // Only lines that start with "$" and have exactly two characters after the "*" are
        // counted. In "$GPGLL*64" the star is at 6 and the size is 9, so 6 + 3 fits; a line cut
        // off after the "*" is passed over.
        if (!line.starts_with('$') || star == std::string::npos || star + 3 != line.size())
            continue;
        auto stated = static_cast<unsigned>(std::stoul(line.substr(star + 1), nullptr, 16));
        // The sum covers what lies between "$" and "*", without either of them, so the text starts
        // at 1 and is star - 1 long.
        EXPECT_EQ(nmeaChecksum(std::string_view(line).substr(1, star - 1)), stated) << line;
        EXPECT_FALSE(NmeaSentence(line).damaged()) << line;
        ++checked;
    }
    // Without this count the test would also pass if no line at all had met the condition above.
    EXPECT_EQ(checked, 63);
}

// The checksum is the exclusive or of the characters, so two equal ones cancel out and a single
// one gives its own code, 0x41 for "A".
TEST(NmeaChecksum, IsZeroForNothingAndForPairs) {
    EXPECT_EQ(nmeaChecksum(""), 0);
    EXPECT_EQ(nmeaChecksum("AA"), 0);
    EXPECT_EQ(nmeaChecksum("A"), 0x41);
}

// The type comes from the address alone, so lines without a checksum or with few fields still have
// one. A talker is two capital letters, and the address must end at a comma, a "*" or the end of
// the line. "$PGRMZ" counts only as a whole: the same last three letters after a talker, as in
// "$GPRMZ", are another type.
TEST(NmeaSentenceType, ByTheAddressOfAnyTalker) {
    struct {
        std::string line;
        SentenceType type;
    } cases[] = {
        {"$GPRMC,123519,A", SentenceType::rmc},
        {"$GNRMC,123519,A", SentenceType::rmc},
        {"$GLRMC,123519,A", SentenceType::rmc},
        {"$GARMC,123519,A", SentenceType::rmc},
        {"$BDRMC,123519,A", SentenceType::rmc},
        {"$GPRMC*4B", SentenceType::rmc},
        {"$GPRMC", SentenceType::rmc},
        {"$GPGLL,4807.038,N", SentenceType::gll},
        {"$GNGLL,4807.038,N", SentenceType::gll},
        {"$PGRMZ,1493,f,3*24", SentenceType::altitude},
        {"$PGRMZ", SentenceType::altitude},
        // Not these: lower case, a longer address, a maker's own sentence
        // that ends in the same letters, no "$", other types, too short.
        {"$gprmc,123519,A", SentenceType::other},
        {"$GPrmc,123519,A", SentenceType::other},
        {"$GPRMCX,123519,A", SentenceType::other},
        {"$GPRMC 123519,A", SentenceType::other},
        {"$PXRMC,123519,A", SentenceType::other},
        {"$G1RMC,123519,A", SentenceType::other},
        {"$PGRME,15.0,M", SentenceType::other},
        {"$GPRMZ,1493,f", SentenceType::other},
        {"GPRMC,123519,A", SentenceType::other},
        {"!GPRMC,123519,A", SentenceType::other},
        {"$GPGGA,123519", SentenceType::other},
        {"$GPRM", SentenceType::other},
        {"", SentenceType::other},
    };
    for (const auto& c : cases) EXPECT_EQ(sentenceType(c.line), c.type) << c.line;
}

// Copies the fields into strings of their own, so the list can be compared as a whole and outlasts
// the sentence.
std::vector<std::string> fieldsOf(const NmeaSentence& sentence) {
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < sentence.size(); ++i) fields.emplace_back(sentence.field(i));
    return fields;
}

// Lengths around the eight characters the reader takes at a time, commas
// in every place of a word, empty fields, the checksum not among them.
TEST(NmeaSentence, FieldsAreCutAtTheirCommas) {
    using Fields = std::vector<std::string>;
    // A sentence with n commas before the "*" has n + 1 fields, the address being field 0, so
    // "$GPGLL," has two and the second is empty. The first "*" ends the fields even if commas
    // follow: "$X,1,2*3,4" stops at "2".
    struct {
        std::string line;
        Fields fields;
    } cases[] = {
        {"$GPGLL", {"$GPGLL"}},
        {"$GPGLL,", {"$GPGLL", ""}},
        {"$GPGLL*", {"$GPGLL"}},
        {"$GPGLL,,,,,,V,N*64", {"$GPGLL", "", "", "", "", "", "V", "N"}},
        {"$A,B,C,D,E,F,G,H,I,J", {"$A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}},
        {"$ABCDEFG,HIJKLMN,OPQRSTU,V", {"$ABCDEFG", "HIJKLMN", "OPQRSTU", "V"}},
        {"$ABCDEFGH,IJKLMNOP,", {"$ABCDEFGH", "IJKLMNOP", ""}},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A",
         {"$GPRMC", "123519", "A", "4807.038", "N", "01131.000", "E", "022.4", "084.4", "230394",
          "003.1", "W"}},
        {"$X,1,2*3,4", {"$X", "1", "2"}},
    };
    for (const auto& c : cases) EXPECT_EQ(fieldsOf(NmeaSentence(c.line)), c.fields) << c.line;
    // A field past the end reads as empty instead of failing, so a short sentence looks the same
    // as one whose last fields are blank.
    EXPECT_EQ(NmeaSentence("$GPGLL,4807.038").field(2), "");
    EXPECT_EQ(NmeaSentence("$GPGLL,4807.038").field(100), "");
}

// The fields after the first kMaxFields are not kept, whatever their number.
TEST(NmeaSentence, KeepsTheFirstFieldsOfALongSentence) {
    // The line has 40 fields, the address and the numbers 1 to 39, so the number i stands in field
    // i. Field 15 being the last one kept makes kMaxFields 16.
    std::string line = "$GPGSV";
    for (int i = 1; i < 40; ++i) line += "," + std::to_string(i);
    NmeaSentence sentence(line);
    ASSERT_EQ(sentence.size(), NmeaSentence::kMaxFields);
    EXPECT_EQ(sentence.field(15), "15");
    EXPECT_EQ(sentence.field(16), "");
}

// A sentence without a "*" is never damaged, but once there is one it must be followed by exactly
// two hex digits that match the sum. Changing 4807.038 to 4807.039 flips the lowest bit, so the
// sum would be 6B and the stated 6A is wrong. The first "*" is the one that counts: in "**2A"
// three characters follow it, which is one too many.
TEST(NmeaSentence, DamagedWhenAChecksumIsThereAndWrong) {
    const std::string rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
    struct {
        std::string line;
        bool damaged;
    } cases[] = {
        {rmc + "*6A", false},
        {rmc + "*6a", false},  // lower-case hex digits, as some receivers send
        {rmc, false},          // no checksum: taken
        {rmc + "*6B", true},
        {rmc + "*A6", true},
        {rmc + "*6", true},  // a digit lost
        {rmc + "*", true},
        {rmc + "*6AX", true},
        {rmc + "*6A ", true},
        {rmc + "*G6", true},
        {"$GPRMC,123519,A,4807.039,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", true},
        {"$PGRMZ,1493,f,3*24", false},
        {"$PGRMZ,1493,f,3*25", true},
        {"$GPBOD,,T,,M,,*", true},  // cut short, a real receiver's last line
        {"*00", false},             // nothing before the "*", which sums to 0
        {"**2A", true},
    };
    for (const auto& c : cases) EXPECT_EQ(NmeaSentence(c.line).damaged(), c.damaged) << c.line;
}

// The parts of a fix as strings of their own, which stay valid after the fix they were read from
// is gone.
struct FixTexts {
    std::string latitude, latHemisphere, longitude, lonHemisphere, time, date;
};

std::optional<FixTexts> fixTexts(const std::string& line) {
    // The NmeaSentence is a temporary that ends with this statement, while the fix is read
    // afterwards. NmeaFix must therefore not keep a reference to the sentence object.
    std::optional<NmeaFix> fix = fixOf(NmeaSentence(line), sentenceType(line));
    if (!fix) return std::nullopt;
    return FixTexts{std::string(fix->latitude()),  std::string(fix->latHemisphere()),
                    std::string(fix->longitude()), std::string(fix->lonHemisphere()),
                    std::string(fix->time()),      std::string(fix->date())};
}

// A case without a fix says that the line must be refused, which differs from a fix whose date is
// empty.
struct FixCase {
    const char* what;
    std::string line;
    std::optional<FixTexts> fix;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// FixCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const FixCase& c, std::ostream* os) { *os << c.what << ": " << c.line; }

class NmeaFixes : public ::testing::TestWithParam<FixCase> {};

TEST_P(NmeaFixes, Texts) {
    const FixCase& c = GetParam();
    std::optional<FixTexts> got = fixTexts(c.line);
    // Stops the test when only one side has a fix, so past the next line both have one and may be
    // read.
    ASSERT_EQ(got.has_value(), c.fix.has_value());
    if (!got) return;
    EXPECT_EQ(got->latitude, c.fix->latitude);
    EXPECT_EQ(got->latHemisphere, c.fix->latHemisphere);
    EXPECT_EQ(got->longitude, c.fix->longitude);
    EXPECT_EQ(got->lonHemisphere, c.fix->lonHemisphere);
    EXPECT_EQ(got->time, c.fix->time);
    EXPECT_EQ(got->date, c.fix->date);
}

// The latitude 4807.038 is cut to 4807.03. A GLL sentence carries no date, so the second example
// leaves it empty.
const FixTexts kExample{"4807.03", "N", "01131.00", "E", "123519", "230394"};
const FixTexts kGllExample{"4807.03", "N", "01131.00", "E", "123519", ""};
// Takes the example by value, so the shared constant stays as it is and a case names only what
// differs from it.
FixTexts withPosition(FixTexts fix, std::string latitude, std::string longitude) {
    fix.latitude = std::move(latitude);
    fix.longitude = std::move(longitude);
    return fix;
}
FixTexts withTime(FixTexts fix, std::string time, std::string date) {
    fix.time = std::move(time);
    fix.date = std::move(date);
    return fix;
}

// Goes on right after the latitude, so a case can vary the time, the status and the latitude in
// front of it. It ends before the mode field, which the mode cases add as ",N" or ",A".
const std::string kRmcTail = ",N,01131.000,E,022.4,084.4,230394,003.1,W";

// A bad position, status, mode or checksum refuses the whole fix, but a bad time or date does not:
// the time becomes 000000 and the date empty. A GLL that ends before its status is taken, while
// one with a comma and an empty status is refused. Positions come out at fixed widths, four digits
// before the point for latitude and five for longitude, so 7.25 becomes 0007.25. A surplus leading
// zero is dropped, as in 04807.038, but 12307.038 has a real third degree digit and is refused.
INSTANTIATE_TEST_SUITE_P(
    NmeaSentence, NmeaFixes,
    ::testing::Values(
        // Garmin widths, three decimals and two.
        FixCase{"worked example",
                "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", kExample},
        FixCase{"two decimals", "$GPGLL,4807.04,N,01131.00,E,123519,A*2A",
                withPosition(kGllExample, "4807.04", "01131.00")},
        FixCase{"GLL three decimals", "$GPGLL,4807.038,N,01131.000,E,123519,A*25", kGllExample},
        FixCase{"south and west", summed("$GPRMC,142216,A,3348.452,S,11821.143,W,,,081002,,"),
                FixTexts{"3348.45", "S", "11821.14", "W", "142216", "081002"}},
        // Any talker.
        FixCase{"GN", summed("$GNRMC,123519,A,4807.038" + kRmcTail), kExample},
        FixCase{"GL", summed("$GLRMC,123519,A,4807.038" + kRmcTail), kExample},
        FixCase{"GA", summed("$GARMC,123519,A,4807.038" + kRmcTail), kExample},
        FixCase{"BD", summed("$BDRMC,123519,A,4807.038" + kRmcTail), kExample},
        FixCase{"GN GLL", summed("$GNGLL,4807.038,N,01131.000,E,123519,A"), kGllExample},
        // Checksums.
        FixCase{"no checksum", "$GPRMC,123519,A,4807.038" + kRmcTail, kExample},
        FixCase{"lower-case checksum", "$GPRMC,123519,A,4807.038" + kRmcTail + "*6a", kExample},
        FixCase{"wrong checksum", "$GPRMC,123519,A,4807.038" + kRmcTail + "*6B", std::nullopt},
        FixCase{"GLL wrong checksum", "$GPGLL,4807.038,N,01131.000,E,123519,A*26", std::nullopt},
        // Void and not valid.
        FixCase{"void with a position", summed("$GPRMC,123519,V,4807.038" + kRmcTail),
                std::nullopt},
        FixCase{"void without one", "$GPRMC,205150.00,V,,,,,,,,,,,V*4a", std::nullopt},
        FixCase{"void, empty time", "$GPRMC,,V,,,,,,,260810,1.0,E,N*34", std::nullopt},
        FixCase{"status neither A nor V", summed("$GPRMC,123519,X,4807.038" + kRmcTail),
                std::nullopt},
        FixCase{"status empty", summed("$GPRMC,123519,,4807.038" + kRmcTail), std::nullopt},
        FixCase{"mode N", summed("$GPRMC,123519,A,4807.038" + kRmcTail + ",N"), std::nullopt},
        FixCase{"mode A", summed("$GPRMC,123519,A,4807.038" + kRmcTail + ",A"), kExample},
        FixCase{"mode D", summed("$GPRMC,123519,A,4807.038" + kRmcTail + ",D"), kExample},
        FixCase{"mode E", summed("$GPRMC,123519,A,4807.038" + kRmcTail + ",E"), kExample},
        FixCase{"GLL void", "$GPGLL,4023.8600,N,00339.1630,W,214350,V,S*57", std::nullopt},
        FixCase{"GLL void, empty", "$GPGLL,,,,,030851.00,V,N*45", std::nullopt},
        FixCase{"GLL mode N", summed("$GPGLL,4807.038,N,01131.000,E,123519,A,N"), std::nullopt},
        FixCase{"GLL status N mode V", "$GPGLL,3728.0549,N,12213.8639,W,014413.076,N,V*50",
                std::nullopt},
        FixCase{"GLL empty status", summed("$GPGLL,4807.038,N,01131.000,E,123519,"), std::nullopt},
        // NMEA 0183 before 2.0: no status, and perhaps no time.
        FixCase{"GLL without status", summed("$GPGLL,4807.038,N,01131.000,E,123519"), kGllExample},
        FixCase{"GLL without status or time", summed("$GPGLL,4807.038,N,01131.000,E"),
                withTime(kGllExample, "000000", "")},
        // Empty and broken positions.
        FixCase{"empty latitude", summed("$GPRMC,123519,A,,N,01131.000,E,,,230394,,"),
                std::nullopt},
        FixCase{"empty longitude", summed("$GPRMC,123519,A,4807.038,N,,E,,,230394,,"),
                std::nullopt},
        FixCase{"empty hemisphere", summed("$GPRMC,123519,A,4807.038,,01131.000,E,,,230394,,"),
                std::nullopt},
        FixCase{"lower-case hemisphere",
                summed("$GPRMC,123519,A,4807.038,n,01131.000,E,,,230394,,"), std::nullopt},
        FixCase{"hemisphere of the other axis",
                summed("$GPRMC,123519,A,4807.038,E,01131.000,N,,,230394,,"), std::nullopt},
        FixCase{"a letter in the latitude",
                summed("$GPRMC,123519,A,48O7.038,N,01131.000,E,,,230394,,"), std::nullopt},
        FixCase{"two points", summed("$GPRMC,123519,A,4807.0.38,N,01131.000,E,,,230394,,"),
                std::nullopt},
        FixCase{"a sign", summed("$GPRMC,123519,A,-4807.038,N,01131.000,E,,,230394,,"),
                std::nullopt},
        FixCase{"three degree digits of latitude",
                summed("$GPRMC,123519,A,12307.038,N,01131.000,E,,,230394,,"), std::nullopt},
        FixCase{"four degree digits of longitude",
                summed("$GPRMC,123519,A,4807.038,N,123431.000,E,,,230394,,"), std::nullopt},
        FixCase{"only a point", summed("$GPRMC,123519,A,.038,N,01131.000,E,,,230394,,"),
                std::nullopt},
        FixCase{"cut in the longitude", "$GPRMC,123519,A,4807.038,N,0113", std::nullopt},
        // Other widths of the position: more decimals are cut, fewer made
        // up with zeros, missing degree digits put in front.
        FixCase{"four decimals",
                summed("$GPRMC,200004,A,5504.4343,N,01025.5386,E,0.0,0.0,260810,1.0,E,D"),
                FixTexts{"5504.43", "N", "01025.53", "E", "200004", "260810"}},
        FixCase{"five decimals, cut not rounded",
                summed("$GPRMC,030858.00,A,4907.85999,N,12243.19999,W,1.049,323.14,100806,,,A"),
                FixTexts{"4907.85", "N", "12243.19", "W", "030858", "100806"}},
        FixCase{"one decimal", summed("$GPRMC,123519,A,4807.0,N,01131.5,E,,,230394,,"),
                withPosition(kExample, "4807.00", "01131.50")},
        FixCase{"a point and no decimals", summed("$GPRMC,123519,A,4807.,N,01131.,E,,,230394,,"),
                withPosition(kExample, "4807.00", "01131.00")},
        FixCase{"no point", summed("$GPRMC,123519,A,4807,N,01131,E,,,230394,,"),
                withPosition(kExample, "4807.00", "01131.00")},
        FixCase{"one degree digit", summed("$GPRMC,123519,A,807.5,N,1131.000,E,,,230394,,"),
                withPosition(kExample, "0807.50", "01131.00")},
        FixCase{"minutes only", summed("$GPRMC,123519,A,7.25,N,0.5,E,,,230394,,"),
                withPosition(kExample, "0007.25", "00000.50")},
        FixCase{"a leading zero too many",
                summed("$GPRMC,123519,A,04807.038,N,001131.000,E,,,230394,,"),
                withPosition(kExample, "4807.03", "01131.00")},
        FixCase{
            "the poles and the date line",
            summed("$GPRMC,123519,A,9000.000,S,18000.000,W,,,230394,,"),
            withPosition(FixTexts{"", "S", "", "W", "123519", "230394"}, "9000.00", "18000.00")},
        // Times and dates.
        FixCase{"hundredths of a second", summed("$GPRMC,205206.00,A,4807.038" + kRmcTail),
                withTime(kExample, "205206", "230394")},
        FixCase{"thousandths in GLL", summed("$GPGLL,3728.0549,N,12213.8639,W,014413.076,A,A"),
                FixTexts{"3728.05", "N", "12213.86", "W", "014413", ""}},
        FixCase{"a point and no fraction", summed("$GPRMC,123519.,A,4807.038" + kRmcTail),
                kExample},
        FixCase{"time empty", summed("$GPRMC,,A,4807.038" + kRmcTail),
                withTime(kExample, "000000", "230394")},
        FixCase{"time short", summed("$GPRMC,12351,A,4807.038" + kRmcTail),
                withTime(kExample, "000000", "230394")},
        FixCase{"time with a letter", summed("$GPRMC,12351x,A,4807.038" + kRmcTail),
                withTime(kExample, "000000", "230394")},
        FixCase{"time too long", summed("$GPRMC,1235190,A,4807.038" + kRmcTail),
                withTime(kExample, "000000", "230394")},
        FixCase{"date empty", summed("$GPRMC,123519,A,4807.038,N,01131.000,E,,,,,"),
                withTime(kExample, "123519", "")},
        FixCase{"date of four-digit year",
                summed("$GPRMC,123519,A,4807.038,N,01131.000,E,,,23031994,,"),
                withTime(kExample, "123519", "")},
        FixCase{"sentence ends before the date", "$GPRMC,123519,A,4807.038,N,01131.000,E,0",
                withTime(kExample, "123519", "")}));

// isSound asks more than an intact checksum: RMC and GLL lines must also be valid, and $PGRMZ must
// have an altitude. "$PGRMZ,93,f" passes without a checksum, whereas the void RMC line fails
// although its checksum is there.
TEST(NmeaSentence, SoundLinesOfEachType) {
    struct {
        std::string line;
        bool sound;
    } cases[] = {
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", true},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6B", false},
        {"$GPRMC,205150.00,V,,,,,,,,,,,V*4a", false},
        {"$GPGLL,4807.038,N,01131.000,E,123519,A*25", true},
        {"$GPGLL,,,,,,V,N*64", false},
        {"$PGRMZ,1493,f,3*24", true},
        {"$PGRMZ,1493,f,3*25", false},
        {"$PGRMZ,,f,1*29", false},  // no fix, no altitude
        {"$PGRMZ,93,f", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isSound(c.line, sentenceType(c.line)), c.sound) << c.line;
}

}  // namespace
}  // namespace plotkeep::formats
