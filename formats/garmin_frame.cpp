/*
 * Builds and recognises Garmin serial frames. encodeFrame wraps a packet with its size, checksum
 * and doubled DLEs; FrameLexer undoes this one byte at a time, keeping its state between calls, so
 * a frame may arrive in pieces. Both sides use checksumOf, which works on the bytes before
 * doubling. A damaged frame is reported once, and the lexer goes on with the next byte.
 */
#include "formats/garmin_frame.h"

namespace plotkeep::formats {

std::uint8_t checksumOf(std::uint8_t id, std::span<const std::uint8_t> data) {
    unsigned sum = id + static_cast<unsigned>(data.size());
    for (std::uint8_t byte : data) sum += byte;
    // Id 10 with data 1, 0 sums to 10 + 2 + 1 + 0 = 13 and gives 243. The outer mask turns 256
    // into 0 when the low byte of the sum is 0.
    return static_cast<std::uint8_t>((256 - (sum & 0xFF)) & 0xFF);
}

std::vector<std::uint8_t> encodeFrame(std::uint8_t id, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> frame;
    // The worst case: all data doubled, size and checksum doubled (4), and the bare DLE, id, DLE,
    // ETX (4).
    frame.reserve(2 * data.size() + 8);
    auto stuffed = [&](std::uint8_t byte) {
        frame.push_back(byte);
        if (byte == kDle) frame.push_back(kDle);
    };
    frame.push_back(kDle);
    frame.push_back(id);
    // The size travels in one byte, so data must hold at most 255 bytes.
    stuffed(static_cast<std::uint8_t>(data.size()));
    for (std::uint8_t byte : data) stuffed(byte);
    stuffed(checksumOf(id, data));
    frame.push_back(kDle);
    frame.push_back(kEtx);
    return frame;
}

void FrameLexer::startData(std::uint8_t size) {
    packet_.size = size;
    taken_ = 0;
    // An empty packet goes straight to its checksum, because takeData compares only after storing
    // a byte.
    state_ = size == 0 ? State::checksum : State::data;
}

void FrameLexer::takeData(std::uint8_t byte) {
    packet_.bytes[taken_] = byte;
    ++taken_;
    state_ = taken_ == packet_.size ? State::checksum : State::data;
}

FrameLexer::Result FrameLexer::damaged() {
    // Saved here because resync may overwrite packet_.id with the next frame's id.
    badId_ = packet_.id;
    state_ = State::ground;
    return Result::badFrame;
}

FrameLexer::Result FrameLexer::resync(std::uint8_t byte) {
    // Must come first: it sets the ground state, which the branches below replace. After 10 06 05
    // 10 0A, frame 6 is reported bad and 0A is already the id of the next one.
    Result result = damaged();
    if (byte == kDle) {
        state_ = State::leader;
    } else if (byte != kEtx) {
        packet_.id = byte;
        state_ = State::id;
    }
    return result;
}

FrameLexer::Result FrameLexer::feed(std::uint8_t byte) {
    switch (state_) {
        case State::ground:
            if (byte == kDle) state_ = State::leader;
            return Result::incomplete;
        case State::leader:
            // DLE ETX is the end of a frame whose start was missed; DLE DLE
            // keeps the second DLE as a possible leader.
            if (byte == kEtx)
                state_ = State::ground;
            else if (byte != kDle) {
                // Overwrites the last packet's id, so packet() has to be used before more bytes
                // are fed.
                packet_.id = byte;
                state_ = State::id;
            }
            return Result::incomplete;
        case State::id:
            if (byte == kDle) {
                state_ = State::sizeStuffed;
                return Result::incomplete;
            }
            startData(byte);
            return Result::incomplete;
        case State::sizeStuffed:
            if (byte != kDle) return resync(byte);
            startData(byte);
            return Result::incomplete;
        case State::data:
            if (byte == kDle) {
                state_ = State::dataStuffed;
                return Result::incomplete;
            }
            takeData(byte);
            return Result::incomplete;
        case State::dataStuffed:
            if (byte != kDle) return resync(byte);
            takeData(byte);
            return Result::incomplete;
        case State::checksum:
            if (byte == kDle) {
                state_ = State::checksumStuffed;
                return Result::incomplete;
            }
            receivedChecksum_ = byte;
            state_ = State::trailer;
            return Result::incomplete;
        case State::checksumStuffed:
            if (byte != kDle) return resync(byte);
            receivedChecksum_ = byte;
            state_ = State::trailer;
            return Result::incomplete;
        case State::trailer:
            // The frame is longer than its size says.
            if (byte != kDle) return damaged();
            state_ = State::trailerEtx;
            return Result::incomplete;
        case State::trailerEtx:
            if (byte != kEtx) return resync(byte);
            // Compared only after the closing DLE ETX, so a good checksum alone does not make a
            // frame.
            if (receivedChecksum_ != checksumOf(packet_.id, packet_.data())) return damaged();
            state_ = State::ground;
            return Result::frame;
    }
    return Result::incomplete;
}

int FrameLexer::framesIn(std::span<const std::uint8_t> bytes) {
    int frames = 0;
    // Carries on from the current state, so a frame begun in an earlier call can be counted here;
    // bad frames add nothing.
    for (std::uint8_t byte : bytes) frames += feed(byte) == Result::frame ? 1 : 0;
    return frames;
}

}  // namespace plotkeep::formats
