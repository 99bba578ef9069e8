/*
 * Checks that PLK track records go to disk as raw 11-byte records, come back the same, and that
 * reading stops where the track ends. The expected bytes are spelled out by hand, so writer and
 * reader are held to the format and not just to each other. readAll runs a PlkReader until next
 * returns false; the ending tests vary what follows two whole records.
 */
#include "formats/plk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace plotkeep::formats {
namespace {

using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

// Eleven characters '0' (30h, not zero bytes), as long as one record of 3 + 3 + 4 + 1 bytes.
const std::string kMarker = "00000000000";

// Latitude 563412h, longitude 7856F0h, time 12345678h, flag 1, and the same
// record's bytes assembled by hand, lowest byte first.
const PackedTrackRecord kFirst{{0x12, 0x34, 0x56}, {0xF0, 0x56, 0x78}, {0x78, 0x56, 0x34, 0x12}, 1};
const std::string kFirstBytes = "\x12\x34\x56\xF0\x56\x78\x78\x56\x34\x12\x01";
const PackedTrackRecord kSecond{{0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x80}, {0, 0, 0, 0}, 0};
// The length is given because the bytes contain zeros; without it the string would stop at the
// first one, after three bytes.
const std::string kSecondBytes{"\xFF\xFF\xFF\x00\x00\x80\x00\x00\x00\x00\x00", 11};

std::vector<PackedTrackRecord> readAll(const std::string& name) {
    platform::InputFile file(name);
    PlkReader reader(file);
    std::vector<PackedTrackRecord> records;
    PackedTrackRecord record;
    while (reader.next(record)) records.push_back(record);
    // Once done, the reader stays done.
    EXPECT_FALSE(reader.next(record));
    EXPECT_FALSE(reader.next(record));
    return records;
}

TEST(Plk, WritesRawBytesAndReadsThemBack) {
    TempDir dir;
    {
        platform::OutputFile out("track.plk");
        writePlkRecord(out, kFirst);
        writePlkRecord(out, kSecond);
        writePlkEndMarker(out);
        out.close();
    }
    EXPECT_EQ(readFile("track.plk"), kFirstBytes + kSecondBytes + kMarker);
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma.
    EXPECT_EQ(readAll("track.plk"), (std::vector<PackedTrackRecord>{kFirst, kSecond}));
}

struct EndingCase {
    const char* name;
    std::string tail;  // what follows two whole records
    std::size_t records;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

// GoogleTest takes letters, digits and underscores in a parameter's name, so "a cut marker"
// becomes "a_cut_marker".
std::string nameOf(const ::testing::TestParamInfo<EndingCase>& param) {
    std::string name = param.param.name;
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

class PlkEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(PlkEnding, GivesTheWholeRecordsBeforeIt) {
    TempDir dir;
    writeFile("track.plk", kFirstBytes + kSecondBytes + GetParam().tail);
    std::vector<PackedTrackRecord> expected{kFirst, kSecond};
    // The count may be 2 at most: a larger one would append blank records to expected.
    expected.resize(GetParam().records);
    EXPECT_EQ(readAll("track.plk"), expected);
}

// Tails of 5 or 10 bytes are too short for a record and must be dropped, not returned half filled.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlkEnding,
    ::testing::Values(EndingCase{"marker", kMarker, 2},
                      EndingCase{"bytes after the marker", kMarker + kFirstBytes + "xyz", 2},
                      EndingCase{"no marker", "", 2},
                      EndingCase{"a partial record", kFirstBytes.substr(0, 5), 2},
                      EndingCase{"a record short of one byte", kFirstBytes.substr(0, 10), 2},
                      EndingCase{"a cut marker", kMarker.substr(0, 10), 2}),
    nameOf);

TEST(Plk, MarkerAloneIsAnEmptyTrack) {
    TempDir dir;
    writeFile("track.plk", kMarker + kFirstBytes);
    EXPECT_TRUE(readAll("track.plk").empty());
}

TEST(Plk, EmptyFileIsAnEmptyTrack) {
    TempDir dir;
    writeFile("track.plk", "");
    EXPECT_TRUE(readAll("track.plk").empty());
}

TEST(Plk, OnlyFlagOneStartsANewLine) {
    TempDir dir;
    std::string bytes;
    // Ten bytes stay the same and the eleventh is the flag, so 33 bytes stand before the marker.
    for (char flag : {'\x01', '\x02', '\xFF'}) bytes += kSecondBytes.substr(0, 10) + flag;
    writeFile("track.plk", bytes + kMarker);
    std::vector<PackedTrackRecord> records = readAll("track.plk");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].flag, 1);
    EXPECT_TRUE(records[0].startsNewLine());
    EXPECT_EQ(records[1].flag, 2);
    EXPECT_FALSE(records[1].startsNewLine());
    // The byte FFh must come back as 255, not as -1 from a signed char.
    EXPECT_EQ(records[2].flag, 255);
    EXPECT_FALSE(records[2].startsNewLine());
}

}  // namespace
}  // namespace plotkeep::formats
