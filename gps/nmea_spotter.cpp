/*
 * Watches a byte stream for complete sentences with a right checksum, keeping no text, only a
 * running XOR and a length. feed goes from the body through two hex digits to the line end, and a
 * wrong byte drops it back to ground. It returns true on a single byte of each good sentence, so a
 * caller can count sentences by counting true results.
 */
#include "gps/nmea_spotter.h"

namespace plotkeep::gps {
namespace {

// NMEA 0183 allows 82 characters with "$" and the line end; "*hh" takes 3.
constexpr int kLongestBody = 79;
// "GPRMC", "PGRMZ": no sentence is shorter than its address.
constexpr int kShortestBody = 5;

int hexValue(std::uint8_t byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    return -1;
}

}  // namespace

void NmeaSentenceSpotter::start() {
    state_ = State::body;
    sum_ = 0;
    length_ = 0;
}

bool NmeaSentenceSpotter::feed(std::uint8_t byte) {
    // A "$" anywhere starts a sentence: what came before it was cut off.
    if (byte == '$') {
        start();
        return false;
    }
    switch (state_) {
        case State::ground:
            return false;
        case State::body:
            // An asterisk before five characters have come fails this test and the next one, which
            // drops the sentence.
            if (byte == '*' && length_ >= kShortestBody) {
                state_ = State::checksumHigh;
            } else if (byte >= 0x20 && byte <= 0x7E && byte != '*' && length_ < kLongestBody) {
                sum_ ^= byte;
                ++length_;
            } else {
                state_ = State::ground;
            }
            return false;
        case State::checksumHigh:
            if (hexValue(byte) < 0) {
                state_ = State::ground;
                return false;
            }
            // For "6A" this stores 60h, and the low digit then makes it 6Ah.
            received_ = static_cast<std::uint8_t>(hexValue(byte) << 4);
            state_ = State::checksumLow;
            return false;
        case State::checksumLow:
            if (hexValue(byte) < 0) {
                state_ = State::ground;
                return false;
            }
            received_ = static_cast<std::uint8_t>(received_ | hexValue(byte));
            state_ = State::lineEnd;
            return false;
        case State::lineEnd:
            // The state is reset whatever the byte is, so the LF of a CR LF pair is ignored and
            // the sentence counts once.
            state_ = State::ground;
            return (byte == '\r' || byte == '\n') && received_ == sum_;
    }
    return false;
}

}  // namespace plotkeep::gps
