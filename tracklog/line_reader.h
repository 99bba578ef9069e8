#pragma once
// Cuts the text the receiver sends into lines. Receivers end their lines in
// different ways: CR LF (NMEA 0183 and the Garmin hand-helds), LF alone, CR
// alone, even LF CR. So a CR or an LF ends a line, and the other one of the
// pair, coming straight after it, belongs to the same line end: CR LF and
// LF CR give no empty line between two sentences, while CR CR or LF LF do
// end an empty line. The pair is followed across reads, so a CR at the end
// of one read and the LF at the start of the next are one line end. Line
// ends are not kept; NUL bytes, which some receivers send as fill, are
// dropped (also between the two bytes of a pair). Nothing else is touched.
//
// A line is at most platform::kMaxLineLength characters: a longer one (a receiver at the
// wrong speed sends noise without line ends) is handed over at that length
// and the rest of it, up to its line end, is thrown away, so memory stays
// bounded whatever arrives.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/files.h"

namespace plotkeep::tracklog {

class LineReader {
public:
    LineReader() { line_.reserve(platform::kMaxLineLength); }

    // Takes bytes from the front of input until a line is complete or the
    // input is used up; the bytes taken are removed from input. True when a
    // line is complete: line() holds it until the next call. False when
    // more bytes are needed; what was taken is kept for the next call.
    bool take(std::span<const std::uint8_t>& input);

    const std::string& line() const { return line_; }

    // True when the bytes taken so far stop inside a line: part of one, the
    // rest of an over-long one, or the first byte of a CR LF or LF CR pair.
    // More of it is surely on its way.
    bool midLine() const { return (!complete_ && !line_.empty()) || skipping_ || partner_ != 0; }

private:
    std::string line_;
    bool complete_ = false;  // line_ was handed over; the next byte starts anew
    bool skipping_ = false;  // the rest of an over-long line, up to its end
    // The byte that would finish the line end just read (LF after a CR, CR
    // after an LF); 0 once anything else has come.
    std::uint8_t partner_ = 0;
};

}  // namespace plotkeep::tracklog
