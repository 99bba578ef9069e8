/*
 * Recognises frames a byte at a time, keeping its place in members so a frame may be split between
 * calls. feed() holds back a DLE until the next byte gives its meaning, and passes unstuffed field
 * bytes to take(). take() sums them and moves from field to field.
 */
#include "tracklog/frame_spotter.h"

namespace plotkeep::tracklog {

namespace {
constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kEtx = 0x03;
}  // namespace

bool FrameSpotter::feed(std::uint8_t byte) {
    if (!dle_) {
        if (byte == kDle) {
            dle_ = true;
        } else if (field_ == Field::end) {
            field_ = Field::none;  // no closing DLE: not a frame
        } else if (field_ != Field::none) {
            take(byte);
        }
        return false;
    }
    dle_ = false;
    const bool inStuffedField =
        field_ == Field::size || field_ == Field::data || field_ == Field::checksum;
    if (byte == kDle) {
        if (inStuffedField) {
            take(kDle);
        } else {
            field_ = Field::none;  // DLE DLE outside a field: the second one may start a frame
            dle_ = true;
        }
        return false;
    }
    if (byte == kEtx) {
        // Id 0Ah, size 1, data 05h and checksum F0h add up to 100h, which is 0 in eight bits.
        const bool whole = field_ == Field::end && sum_ == 0;
        field_ = Field::none;
        return whole;
    }
    // DLE and an id: a frame starts, whatever was under way.
    field_ = Field::size;
    sum_ = byte;
    return false;
}

int FrameSpotter::feed(std::span<const std::uint8_t> bytes) {
    int frames = 0;
    for (std::uint8_t byte : bytes) frames += feed(byte) ? 1 : 0;
    return frames;
}

void FrameSpotter::take(std::uint8_t byte) {
    sum_ = static_cast<std::uint8_t>(sum_ + byte);
    switch (field_) {
        case Field::size:
            left_ = byte;
            // Size 0 must skip the data field: there --left_ would wrap from 0 to 255 and swallow
            // the bytes that follow.
            field_ = byte == 0 ? Field::checksum : Field::data;
            break;
        case Field::data:
            if (--left_ == 0) field_ = Field::checksum;
            break;
        case Field::checksum:
            field_ = Field::end;
            break;
        case Field::none:
        case Field::end:
            break;
    }
}

}  // namespace plotkeep::tracklog
