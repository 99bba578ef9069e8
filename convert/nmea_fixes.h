#pragma once
// The NMEA records the conversion to GPX takes: the same records as the
// NMEA-to-APRS converter, found the same way (nmea_reader.h), read into
// values. Every NMEA field the GPX conversion uses is read here and nowhere
// else.
//
// A record is a position sentence, with the altitude of the $PGRMZ
// sentence that follows it before the next record sentence; a record
// without one of its own has no altitude (the APRS history repeats the one
// before, a GPX file does not make one up).

#include <cstdint>
#include <optional>
#include <string_view>

#include "convert/nmea_reader.h"
#include "formats/gpx_values.h"
#include "platform/files.h"

namespace plotkeep::convert {

struct NmeaFix {
    // Units of 0.000001 minute, south and west negative; nothing when the
    // fields are not a position.
    std::optional<std::int64_t> latitude;
    std::optional<std::int64_t> longitude;
    // A $GPRMC record with a date; a $GPGLL record has none.
    std::optional<formats::UtcSeconds> time;
    std::optional<std::int32_t> elevation;  // decimetres
};

inline constexpr int kNmeaFixMinuteDecimals = 6;

// The values of a record sentence's fields; the line is the whole sentence.
NmeaFix nmeaFixOf(std::string_view line, PositionSentence sentence);
// The altitude of a $PGRMZ line in decimetres: feet ("f") times 0.3048,
// to the nearest tenth of a metre; nothing for another unit or no number.
std::optional<std::int32_t> nmeaElevationOf(std::string_view line);

// One pass over source with sentence as the record sentence, fix called
// with each record once it is complete. Returns the number of records.
template <typename TakeFix>
long long forEachNmeaFix(platform::InputFile& source, PositionSentence sentence, TakeFix&& fix) {
    const std::string_view tag = tagOf(sentence);
    long long records = 0;
    NmeaFix open;  // a record waits for its altitude
    bool waiting = false;
    std::string_view line;
    while (source.readLine(line)) {
        if (startsWithTag(line, tag)) {
            if (waiting) fix(open);
            open = nmeaFixOf(line, sentence);
            waiting = true;
            ++records;
        } else if (waiting && startsWithTag(line, kAltitudeTag)) {
            open.elevation = nmeaElevationOf(line);
            fix(open);
            waiting = false;
        }
    }
    if (waiting) fix(open);
    return records;
}

}  // namespace plotkeep::convert
