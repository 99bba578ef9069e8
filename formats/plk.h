#pragma once
// PLK, the packed track file.
//
// A plain sequence of 11-byte records, one per track point, then an 11-byte
// end marker; no header, no count, no checksum, no line ends. A record,
// nothing between the fields, all fields little-endian:
//
//   offset 0, 3 bytes  latitude   000000h-3FFFFFh north 0..90 degrees,
//                                  FFFFFFh down to C00000h south 0..90
//                                  (magnitude = FFFFFFh - value)
//   offset 3, 3 bytes  longitude  000000h-7FFFFFh east 0..180 degrees,
//                                  FFFFFFh down to 800000h west 0..180
//   offset 6, 4 bytes  time       seconds since 31 December 1989 00:00:00
//   offset 10, 1 byte  flag       1 = the point starts a new track line;
//                                  any other value continues the line
//
// One unit is 90/3FFFFFh degree of latitude or 180/7FFFFFh of longitude.
// The record holds the raw bytes as stored; formatPoint (point_text.h) makes
// the texts. It reads the latitude 400000h, which a receiver's 90 degrees
// north (2^30 semicircles) gives, as the pole, and any latitude above it as
// south.
//
// The end marker is eleven "0" characters (30h), a point at 303030h that no
// receiver sends. Nothing after the marker is read. A file cut short (an
// interrupted download) ends at its last whole record: a partial record is
// dropped.

#include <array>
#include <cstdint>
#include <string>

#include "formats/little_endian.h"

namespace plotkeep::platform {
class InputFile;
class OutputFile;
}  // namespace plotkeep::platform

namespace plotkeep::formats {

struct PackedTrackRecord {
    std::array<std::uint8_t, 3> latitude{};
    std::array<std::uint8_t, 3> longitude{};
    std::array<std::uint8_t, 4> time{};
    std::uint8_t flag = 0;

    bool startsNewLine() const { return flag == 1; }
    // Seconds since 31 December 1989 00:00:00 UTC; 0 for none.
    std::uint32_t timeStamp() const { return le::u32(time); }
    bool operator==(const PackedTrackRecord&) const = default;
};

inline constexpr std::size_t kPlkRecordSize = 11;

// Reads the records a block at a time: a track holds millions of them, and
// one read per record would cost more than the record's conversion.
class PlkReader {
public:
    explicit PlkReader(platform::InputFile& file) : file_(file) {}
    // The next point into a record the caller keeps; false at the end
    // marker or the end of the data, and after that always false, without
    // touching the file again. Handing a record back by value costs a stall
    // per record (it is put together in memory and read back in wider
    // pieces than written), more than the rest of the read.
    bool next(PackedTrackRecord& record);

private:
    static constexpr std::size_t kBlockRecords = 512;

    // Reads the next block; false when it holds no whole record.
    bool nextBlock();

    platform::InputFile& file_;
    std::array<char, kBlockRecords * kPlkRecordSize> block_;
    std::size_t next_ = 0;  // offset of the next record in block_
    std::size_t end_ = 0;   // end of the whole records in block_
    bool lastBlock_ = false;
    bool done_ = false;
};

void writePlkRecord(platform::OutputFile& out, const PackedTrackRecord& record);
void writePlkEndMarker(platform::OutputFile& out);

}  // namespace plotkeep::formats
