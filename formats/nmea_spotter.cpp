/*
 * Runs a byte stream through a state machine that reports a sentence once its line end arrives and
 * its checksum agrees. The body and the two stated digits are gathered across calls, so one
 * spotter must be fed a single stream in order.
 */
#include "formats/nmea_spotter.h"

#include <string_view>

#include "formats/nmea.h"

namespace plotkeep::formats {
namespace {

// "GPRMC", "PGRMZ": no sentence is shorter than its address.
constexpr int kShortestBody = 5;

}  // namespace

void NmeaSentenceSpotter::start() {
    // Old characters stay in body_; length_ alone tells which belong to the sentence.
    state_ = State::body;
    length_ = 0;
}

bool NmeaSentenceSpotter::feed(std::uint8_t byte) {
    // A "$" anywhere starts a sentence: what came before it was cut off.
    if (byte == '$') {
        start();
        return false;
    }
    const char c = static_cast<char>(byte);
    switch (state_) {
        case State::ground:
            return false;
        case State::body:
            // A "*" before five characters are in, as in "$GP*", fails both tests and drops the
            // sentence, as does an 80th body character, for which body_ has no room.
            if (byte == '*' && length_ >= kShortestBody) {
                state_ = State::checksumHigh;
            } else if (byte >= 0x20 && byte <= 0x7E && byte != '*' && length_ < kLongestBody) {
                body_[static_cast<std::size_t>(length_)] = c;
                ++length_;
            } else {
                state_ = State::ground;
            }
            return false;
        case State::checksumHigh:
        case State::checksumLow:
            if (nmeaHexValue(c) < 0) {
                state_ = State::ground;
                return false;
            }
            if (state_ == State::checksumHigh) {
                stated_[0] = c;
                state_ = State::checksumLow;
            } else {
                stated_[1] = c;
                state_ = State::lineEnd;
            }
            return false;
        case State::lineEnd:
            // Reset before the verdict: of CR LF, the CR gives the answer and the LF is ignored.
            state_ = State::ground;
            return (byte == '\r' || byte == '\n') &&
                   nmeaChecksumIs(nmeaChecksum(std::string_view(body_.data(),
                                                                static_cast<std::size_t>(length_))),
                                  std::string_view(stated_.data(), stated_.size()));
    }
    return false;
}

}  // namespace plotkeep::formats
