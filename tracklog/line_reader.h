#pragma once
// Cuts the text the receiver sends into lines. A line is everything up to
// the next CR, which ends it and is not kept. The LF of a CR LF pair is not
// part of the line it ends: it opens the next one, whose first character
// the tracklog then drops. NUL bytes, which some receivers send as fill, are
// dropped. Nothing else is touched.
//
// A line is at most kMaxLine characters: a longer one (a receiver at the
// wrong speed sends noise without CRs) is handed over at that length and
// the rest of it, up to its CR, is thrown away, so memory stays bounded
// whatever arrives.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace plotkeep::tracklog {

class LineReader {
public:
    static constexpr std::size_t kMaxLine = 4096;

    LineReader() { line_.reserve(kMaxLine); }

    // Takes bytes from the front of input until a line is complete or the
    // input is used up; the bytes taken are removed from input. True when a
    // line is complete: line() holds it until the next call. False when
    // more bytes are needed; what was taken is kept for the next call.
    bool take(std::span<const std::uint8_t>& input);

    const std::string& line() const { return line_; }

private:
    std::string line_;
    bool complete_ = false;  // line_ was handed over; the next byte starts anew
    bool skipping_ = false;  // the rest of an over-long line, up to its CR
};

}  // namespace plotkeep::tracklog
