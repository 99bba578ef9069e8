#pragma once
// What the two NMEA readers (to APRS history and to GARtrip text) share.
//
// A record sentence is found by the first six characters of a line. Its
// fields stand at fixed columns, those of a Garmin receiver's sentences;
// other receivers' field widths give shifted, odd fields but never a read
// past the end of a line. The minutes of a position come with three
// decimals or two, told apart by one test character. A record is closed by
// the altitude of the $PGRMZ sentence that follows it, or, when another
// record sentence or the end of the file comes first, by the altitude as it
// stood.

#include <string_view>

#include "convert/common.h"
#include "platform/files.h"

namespace plotkeep::convert {

inline constexpr std::string_view kRmcTag = "$GPRMC";
inline constexpr std::string_view kGllTag = "$GPGLL";
inline constexpr std::string_view kAltitudeTag = "$PGRMZ";

// Every tag is six characters: a comparison of a length known here is
// inlined, where one of any length is a call, on every line of a log.
inline bool startsWithTag(std::string_view line, std::string_view tag) {
    constexpr std::size_t kTagLength = 6;
    return line.size() >= kTagLength && line.substr(0, kTagLength) == tag.substr(0, kTagLength);
}

enum class PositionSentence { Rmc, Gll };

inline std::string_view tagOf(PositionSentence sentence) {
    return sentence == PositionSentence::Rmc ? kRmcTag : kGllTag;
}

// The fields as found; shorter or empty where the line ends early.
struct PositionFields {
    std::string_view latitude;       // DDMM.mm, the third decimal cut
    std::string_view latHemisphere;  // N or S
    std::string_view longitude;      // DDDMM.mm
    std::string_view lonHemisphere;  // E or W
    std::string_view time;           // hhmmss
    std::string_view date;           // ddmmyy; always empty for $GPGLL
};

PositionFields positionFields(std::string_view line, PositionSentence sentence);

// The altitude text of a $PGRMZ line: what follows the tag and the
// character after it, up to the next comma. Empty for a negative altitude
// and for a line with nothing after the tag.
std::string_view altitudeField(std::string_view line);

// One pass over source with sentence as the record sentence. Records is
//   bool usable(line)          whether the record sentence gives a record
//   void skipUnusable()        one that does not came
//   void open(line)            writes the record up to its altitude
//   void altitude(line)        takes the altitude of a $PGRMZ line
//   void close()               writes the altitude and the line end
// The dots count the records written. Returns how many were written.
template <typename Records>
long long readRecordPass(platform::InputFile& source, PositionSentence sentence, ProgressDots& dots,
                         Records& records) {
    const std::string_view tag = tagOf(sentence);
    long long written = 0;
    bool open = false;  // a record waits for its altitude
    std::string_view line;
    while (source.readLine(line)) {
        if (startsWithTag(line, tag)) {
            if (open) records.close();
            open = records.usable(line);
            if (!open) {
                records.skipUnusable();
                continue;
            }
            dots.dotIfDue();
            records.open(line);
            dots.count();
            ++written;
        } else if (open && startsWithTag(line, kAltitudeTag)) {
            records.altitude(line);
            records.close();
            open = false;
        }
    }
    if (open) records.close();
    return written;
}

}  // namespace plotkeep::convert
