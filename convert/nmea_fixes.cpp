#include "convert/nmea_fixes.h"

#include <cmath>

namespace plotkeep::convert {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int twoDigits(std::string_view text, std::size_t at) {
    if (at + 2 > text.size() || !isDigit(text[at]) || !isDigit(text[at + 1])) return -1;
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// The field as positionFields cut it, widened by the digits that follow it
// in the line: the APRS history keeps two decimals of the minutes, a GPX
// file all that the sentence has.
std::string_view widened(std::string_view line, std::string_view field) {
    if (field.empty()) return field;
    auto start = static_cast<std::size_t>(field.data() - line.data());
    std::size_t end = start + field.size();
    while (end < line.size() && isDigit(line[end])) ++end;
    return line.substr(start, end - start);
}

// "4807.038" (degreeDigits 2) or "01131.000" (3) and the hemisphere letter:
// units of 0.000001 minute, up to six decimals, more cut.
std::optional<std::int64_t> minuteUnits(std::string_view text, std::string_view hemisphere,
                                        std::size_t degreeDigits, char positive, char negative,
                                        int maxDegrees) {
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
        if (digits == kNmeaFixMinuteDecimals) break;
        decimals = decimals * 10 + (text[i] - '0');
        ++digits;
    }
    for (; digits < kNmeaFixMinuteDecimals; ++digits) decimals *= 10;
    if (minutes >= 60) return std::nullopt;
    const std::int64_t units = (degrees * 60 + minutes) * 1'000'000 + decimals;
    if (units > maxDegrees * std::int64_t{60'000'000}) return std::nullopt;
    return hemisphere[0] == negative ? -units : units;
}

// "ddmmyy" and "hhmmss", the year 1990 to 2089 by its two digits.
std::optional<formats::UtcSeconds> timeOf(std::string_view date, std::string_view time) {
    if (date.size() != 6 || time.size() != 6) return std::nullopt;
    const int year = twoDigits(date, 4);
    if (year < 0) return std::nullopt;
    return formats::utcSecondsOf({formats::fullYearOf(year), twoDigits(date, 2),
                                  twoDigits(date, 0), twoDigits(time, 0), twoDigits(time, 2),
                                  twoDigits(time, 4)});
}

}  // namespace

NmeaFix nmeaFixOf(std::string_view line, PositionSentence sentence) {
    const PositionFields fields = positionFields(line, sentence);
    NmeaFix fix;
    fix.latitude =
        minuteUnits(widened(line, fields.latitude), fields.latHemisphere, 2, 'N', 'S', 90);
    fix.longitude =
        minuteUnits(widened(line, fields.longitude), fields.lonHemisphere, 3, 'E', 'W', 180);
    if (sentence == PositionSentence::Rmc) fix.time = timeOf(fields.date, fields.time);
    return fix;
}

// "$PGRMZ,1493,f,3*24"
std::optional<std::int32_t> nmeaElevationOf(std::string_view line) {
    std::string_view rest = column(line, static_cast<int>(kAltitudeTag.size()) + 2, line.size());
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::string_view unit = rest.substr(comma + 1, rest.find(',', comma + 1) - comma - 1);
    const std::optional<double> feet = formats::parseDecimal(rest.substr(0, comma));
    if (!feet || unit != "f" || std::abs(*feet) > 1e8) return std::nullopt;
    return static_cast<std::int32_t>(std::lround(*feet * 3.048));
}

}  // namespace plotkeep::convert
