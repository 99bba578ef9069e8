#pragma once
// Tells NMEA 0183 text among the bytes a download hears: a receiver left in
// its NMEA mode sends sentences where Garmin frames are awaited. It only
// spots whole sentences whose checksum is right; reading their fields is
// not its business.
//
// A sentence: "$", an address of five characters and the fields (printable
// ASCII, at most 79 characters in all), "*", two hex digits, the line end:
//
//   $GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A
//
// The checksum is the one of formats/nmea.h, worked out over the body kept
// here (79 characters at most). Fed one byte at a time; any byte that a sentence cannot hold at its
// place sends it back to waiting for a "$", so binary frames and noise make no sentence.

#include <array>
#include <cstdint>

namespace plotkeep::formats {

class NmeaSentenceSpotter {
public:
    // True when the byte ends a whole sentence with a right checksum.
    bool feed(std::uint8_t byte);

private:
    enum class State {
        ground,        // waiting for a "$"
        body,          // after "$": address and fields until "*"
        checksumHigh,  // after "*": the first hex digit comes next
        checksumLow,   // the second hex digit comes next
        lineEnd,       // both digits taken: CR or LF ends the sentence
    };

    // NMEA 0183 allows 82 characters with "$" and the line end; "*hh" takes 3.
    static constexpr int kLongestBody = 79;

    void start();

    State state_ = State::ground;
    std::array<char, kLongestBody> body_{};
    std::array<char, 2> stated_{};
    int length_ = 0;
};

}  // namespace plotkeep::formats
