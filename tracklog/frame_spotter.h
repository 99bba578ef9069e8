#pragma once
// Tells that the receiver sends Garmin frames: a receiver left in its GRMN
// mode instead of NMEA. Only the fact is wanted, not the packets, so this is
// a recogniser of whole frames, not the downloads' lexer (the tracklog does
// not build on the download's layer):
//
//   DLE (10h), id, size, size data bytes, checksum, DLE, ETX (03h)
//
// with every DLE in size, data and checksum sent twice, and the checksum
// making the sum of id, size, data and checksum 0 modulo 256. Ids 3 and 16
// are never used, so a DLE followed by anything but DLE or ETX starts a
// frame. NMEA text never holds a DLE, so a frame with a good checksum does
// not come by chance out of sentences.
//
// Recovery: a DLE followed by a byte other than the one a frame expects
// there starts the next frame with that byte as its id; any other
// unexpected byte sends it back to waiting for a DLE. So a frame that
// follows anything but a lone DLE is always seen, and a damaged one never.

#include <cstdint>
#include <span>

namespace plotkeep::tracklog {

class FrameSpotter {
public:
    // True when the byte ends a whole frame with a good checksum.
    bool feed(std::uint8_t byte);
    // How many such frames the bytes end.
    int feed(std::span<const std::uint8_t> bytes);

private:
    enum class Field {
        none,      // between frames: a DLE and an id start one
        size,      // the id has come: the size is next
        data,      // taking data bytes until size of them have come
        checksum,  // all data taken: the checksum is next
        end,       // checksum taken: the closing DLE ETX is next
    };
    void take(std::uint8_t byte);

    Field field_ = Field::none;
    bool dle_ = false;          // a DLE has come whose meaning the next byte decides
    std::uint8_t left_ = 0;     // data bytes still to come
    std::uint8_t sum_ = 0;      // of id, size, data and checksum so far
};

}  // namespace plotkeep::tracklog
