#pragma once
// Garmin serial frames, the wire format of the link (gps/) and what the
// tracklog spots to tell a receiver left in its GRMN mode.
//
// A frame on the wire:
//
//   DLE (10h), packet id, size, size data bytes, checksum, DLE, ETX (03h)
//
// The checksum is the two's complement of the low 8 bits of the sum of id,
// size and data. Every DLE in size, data or checksum is sent twice; the
// leading DLE, the id and the closing DLE ETX never are (ids 3 and 16 are
// never used, so a DLE followed by anything but DLE or ETX starts a frame).
//
// The lexer is fed one byte at a time and knows from the size byte how many
// data bytes follow, so a stuffed pair never ends a frame, whatever comes
// after it: "10 10 03" inside the data is the data byte 10h followed by 03h.
// Recovery: any byte a state does not expect sends the lexer back to the
// ground state, where the next DLE may start a frame. A frame holds at most
// 255 data bytes, so line noise never makes it grow.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/little_endian.h"

namespace plotkeep::formats {

inline constexpr std::uint8_t kDle = 0x10;
inline constexpr std::uint8_t kEtx = 0x03;

struct Packet {
    std::uint8_t id = 0;
    std::uint8_t size = 0;
    std::array<std::uint8_t, 255> bytes{};

    std::span<const std::uint8_t> data() const { return {bytes.data(), size}; }
    // Little-endian 16-bit value at data offset at.
    unsigned word(std::size_t at) const { return le::u16(bytes, at); }
};

std::uint8_t checksumOf(std::uint8_t id, std::span<const std::uint8_t> data);

// The frame of a packet, stuffed, ready to send.
std::vector<std::uint8_t> encodeFrame(std::uint8_t id, std::span<const std::uint8_t> data);

class FrameLexer {
public:
    enum class Result {
        incomplete,  // the byte is taken; no frame has ended with it
        frame,       // a whole frame with a good checksum: see packet()
        badFrame,    // a frame with a wrong checksum, cut short or run long:
                     // badFrameId() is its id
    };

    Result feed(std::uint8_t byte);
    // How many whole frames with a good checksum the bytes end.
    int framesIn(std::span<const std::uint8_t> bytes);
    const Packet& packet() const { return packet_; }
    std::uint8_t badFrameId() const { return badId_; }

private:
    enum class State {
        ground,           // between frames: waiting for a DLE
        leader,           // DLE seen: an id starts a frame
        id,               // id seen: the size comes next
        sizeStuffed,      // size was DLE: its second DLE comes next
        data,             // taking data bytes until size of them have come
        dataStuffed,      // a data DLE: its second DLE comes next
        checksum,         // all data taken: the checksum comes next
        checksumStuffed,  // the checksum was DLE: its second DLE comes next
        trailer,          // checksum taken: the closing DLE comes next
        trailerEtx,       // closing DLE seen: ETX ends the frame
    };

    // The byte after a DLE where a doubled DLE or the closing ETX was due:
    // the frame is damaged, and the pair may be the start of the next one.
    Result resync(std::uint8_t byte);
    Result damaged();
    void startData(std::uint8_t size);
    void takeData(std::uint8_t byte);

    State state_ = State::ground;
    Packet packet_;
    std::size_t taken_ = 0;
    std::uint8_t receivedChecksum_ = 0;
    std::uint8_t badId_ = 0;
};

}  // namespace plotkeep::formats
