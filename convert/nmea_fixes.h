#pragma once
// The NMEA records the conversion to GPX takes: the same records as the
// NMEA-to-APRS converter, found the same way (formats/nmea.h), read into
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

#include "formats/gpx_values.h"
#include "formats/nmea.h"
#include "platform/files.h"

namespace plotkeep::convert {

struct NmeaPoint {
    // Units of 0.000001 minute, south and west negative.
    std::int64_t latitude = 0;
    std::int64_t longitude = 0;
    // An RMC record with a date; a GLL record has none.
    std::optional<formats::UtcSeconds> time;
    std::optional<std::int32_t> elevation;  // decimetres
};

inline constexpr int kNmeaPointMinuteDecimals = 6;

// The values of a record sentence that gives a valid fix (formats::fixOf);
// nothing when its position does not fit the degrees of the globe.
std::optional<NmeaPoint> nmeaPointOf(const formats::NmeaSentence& sentence,
                                     formats::SentenceType type);
// The altitude of a $PGRMZ sentence in decimetres: feet ("f") times 0.3048,
// to the nearest tenth of a metre; nothing for another unit or no number.
std::optional<std::int32_t> nmeaElevationOf(const formats::NmeaSentence& sentence);

// One pass over source with type (rmc or gll) as the record sentence, point
// called with each record once its altitude is known, and unusable with
// each record sentence whose fix is valid but off the globe. The records
// are those of the APRS and GARtrip conversions: a damaged, void or empty
// fix gives none. Returns the number of records.
template <typename TakePoint, typename TakeUnusable>
long long forEachNmeaPoint(platform::InputFile& source, formats::SentenceType type,
                           TakePoint&& point, TakeUnusable&& unusable) {
    long long records = 0;
    NmeaPoint open;  // a record waits for its altitude
    bool waiting = false;
    std::string_view line;
    while (source.readLine(line)) {
        const formats::SentenceType lineType = formats::sentenceType(line);
        if (lineType == type) {
            if (waiting) point(open);
            waiting = false;
            const formats::NmeaSentence sentence(line);
            if (!formats::fixOf(sentence, type)) continue;
            ++records;
            if (std::optional<NmeaPoint> values = nmeaPointOf(sentence, type)) {
                open = *values;
                waiting = true;
            } else {
                unusable();
            }
        } else if (waiting && lineType == formats::SentenceType::altitude) {
            const formats::NmeaSentence altitude(line);
            if (altitude.damaged()) continue;
            open.elevation = nmeaElevationOf(altitude);
            point(open);
            waiting = false;
        }
    }
    if (waiting) point(open);
    return records;
}

}  // namespace plotkeep::convert
