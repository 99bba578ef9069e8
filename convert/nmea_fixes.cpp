/*
 * Reads positions, times and elevations out of NMEA sentences already split into fields.
 * nmeaPointOf finds the fields by sentence type and has minuteUnits and timeOf check and convert
 * them, while nmeaElevationOf handles the altitude sentence on its own. Unusable text gives an
 * empty optional instead of an error, and the functions keep no state between calls.
 */
#include "convert/nmea_fixes.h"

#include <cmath>

namespace plotkeep::convert {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 when the text ends too early or holds a non-digit, which no valid pair can yield.
int twoDigits(std::string_view text, std::size_t at) {
    if (at + 2 > text.size() || !isDigit(text[at]) || !isDigit(text[at + 1])) return -1;
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// "4807.038" (degreeDigits 2) or "01131.000" (3) and the hemisphere letter:
// units of 0.000001 minute, up to six decimals, more cut.
std::optional<std::int64_t> minuteUnits(std::string_view text, std::string_view hemisphere,
                                        std::size_t degreeDigits, char positive, char negative,
                                        int maxDegrees) {
    // The point must follow the two minute digits, with at least one character after it.
    const std::size_t point = degreeDigits + 2;
    if (text.size() < point + 2 || text[point] != '.' || hemisphere.size() != 1 ||
        (hemisphere[0] != positive && hemisphere[0] != negative))
        return std::nullopt;
    std::int64_t degrees = 0;
    for (std::size_t i = 0; i < degreeDigits; ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        degrees = degrees * 10 + (text[i] - '0');
    }
    const int minutes = twoDigits(text, degreeDigits);
    if (minutes < 0) return std::nullopt;
    std::int64_t decimals = 0;
    std::size_t digits = 0;
    for (std::size_t i = point + 1; i < text.size(); ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        if (digits == kNmeaPointMinuteDecimals) break;
        decimals = decimals * 10 + (text[i] - '0');
        ++digits;
    }
    // Pads to six places, so that "038" counts as 38000 and "4807.038" becomes 2887038000.
    for (; digits < kNmeaPointMinuteDecimals; ++digits) decimals *= 10;
    if (minutes >= 60) return std::nullopt;
    const std::int64_t units = (degrees * 60 + minutes) * 1'000'000 + decimals;
    // The limit itself is allowed: "9000.000" passes, one unit more does not. The 64-bit factor
    // matters, as 90 degrees are already 5400000000 units.
    if (units > maxDegrees * std::int64_t{60'000'000}) return std::nullopt;
    return hemisphere[0] == negative ? -units : units;
}

// "ddmmyy" and "hhmmss", the year 1990 to 2089 by its two digits.
std::optional<formats::UtcSeconds> timeOf(std::string_view date, std::string_view time) {
    if (date.size() != 6 || time.size() != 6) return std::nullopt;
    // The year stands last: "251226" is 25 December 2026. It is tested before fullYearOf, since -1
    // is no two-digit year.
    const int year = twoDigits(date, 4);
    if (year < 0) return std::nullopt;
    return formats::utcSecondsOf({formats::fullYearOf(year), twoDigits(date, 2), twoDigits(date, 0),
                                  twoDigits(time, 0), twoDigits(time, 2), twoDigits(time, 4)});
}

}  // namespace

std::optional<NmeaPoint> nmeaPointOf(const formats::NmeaSentence& sentence,
                                     formats::SentenceType type) {
    // RMC: time, status, latitude, N/S, longitude, E/W, speed, course, date.
    // GLL: latitude, N/S, longitude, E/W, time, status.
    const bool rmc = type == formats::SentenceType::rmc;
    const std::size_t at = rmc ? 3 : 1;
    std::optional<std::int64_t> latitude =
        minuteUnits(sentence.field(at), sentence.field(at + 1), 2, 'N', 'S', 90);
    std::optional<std::int64_t> longitude =
        minuteUnits(sentence.field(at + 2), sentence.field(at + 3), 3, 'E', 'W', 180);
    if (!latitude || !longitude) return std::nullopt;
    NmeaPoint point;
    point.latitude = *latitude;
    point.longitude = *longitude;
    // Cuts a fraction of a second, as in "123456.78". A bad date or time leaves the point without
    // a time but keeps its position.
    if (rmc) point.time = timeOf(sentence.field(9), sentence.field(1).substr(0, 6));
    return point;
}

// "$PGRMZ,1493,f,3*24"
std::optional<std::int32_t> nmeaElevationOf(const formats::NmeaSentence& sentence) {
    const std::optional<double> feet = formats::parseDecimal(sentence.field(1));
    // The bound keeps the result, at most 304800000, within 32 bits.
    if (!feet || sentence.field(2) != "f" || std::abs(*feet) > 1e8) return std::nullopt;
    // Tenths of a metre, to the nearest: 1493 feet give 4551, which is 455.1 m.
    return static_cast<std::int32_t>(std::lround(*feet * 3.048));
}

}  // namespace plotkeep::convert
