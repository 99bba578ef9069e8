#pragma once
// The plain way to the texts of a point and to the lines made of them, kept
// as the reference the fast paths are checked against: every digit by
// division, the calendar looked up for every point, every line built as a
// string from its parts. It is the point-text code as it stood before the
// converters were made fast, so it carries the outputs of the golden files.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace plotkeep::testing::reference {

struct Axis {
    std::uint32_t fullScale;
    std::uint32_t limit;
    std::uint32_t degreesAtFullScale;
    int degreeDigits;
    char positive;
    char negative;
};

inline constexpr Axis kLatitude{4194303, 4194304, 90, 2, 'N', 'S'};
// 400000h, a receiver's 90 degrees north, is the pole, not 270 degrees south.
inline constexpr std::uint32_t kNorthPole = 0x400000;
inline constexpr Axis kLongitude{8388607, 8388608, 180, 3, 'E', 'W'};
inline constexpr std::uint32_t kComplementBase = 0xFFFFFF;
inline constexpr std::uint64_t kMinuteUnits = 100000;
inline constexpr std::uint64_t kDegreeUnits = 60 * kMinuteUnits;
inline constexpr std::chrono::sys_days kCalendarStart{std::chrono::year{1995} / 1 / 1};
inline constexpr std::uint32_t kCalendarStartSeconds = 1827 * 86400;
inline constexpr char kMonthNames[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

// The digits of value, zeros in front up to width; never shortened.
inline std::string zeroPadded(std::uint64_t value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

// Degrees and the remainder within the degree, each truncated on its own.
inline std::string position(const Axis& axis, std::uint32_t raw) {
    if (&axis == &kLatitude && raw == kNorthPole) raw = axis.fullScale;
    const bool positive = raw < axis.limit;
    const std::uint64_t magnitude = positive ? raw : kComplementBase - raw;
    const std::uint64_t scaled = axis.degreesAtFullScale * magnitude;
    const std::uint64_t degrees = scaled / axis.fullScale;
    const std::uint64_t units = (scaled - axis.fullScale * degrees) * kDegreeUnits / axis.fullScale;
    return std::string(1, positive ? axis.positive : axis.negative) +
           zeroPadded(degrees, axis.degreeDigits) + zeroPadded(units / kMinuteUnits, 2) + "." +
           zeroPadded(units % kMinuteUnits, 5);
}

struct PointTexts {
    std::string latitude;   // "N4812.34567"
    std::string longitude;  // "E01622.12345"
    std::string date;       // "05-JUN-98"
    std::string time;       // "12:34:56"
};

inline PointTexts pointTexts(std::uint32_t latitude, std::uint32_t longitude, std::uint32_t stamp) {
    PointTexts texts{position(kLatitude, latitude), position(kLongitude, longitude), "00-JAN-00",
                     "00:00:00"};
    if (stamp < kCalendarStartSeconds) return texts;
    const std::uint32_t seconds = stamp - kCalendarStartSeconds;
    const std::chrono::year_month_day day{kCalendarStart + std::chrono::days{seconds / 86400}};
    texts.date = zeroPadded(static_cast<unsigned>(day.day()), 2) + "-" +
                 std::string(kMonthNames + 3 * (static_cast<unsigned>(day.month()) - 1), 3) + "-" +
                 zeroPadded(static_cast<std::uint64_t>(static_cast<int>(day.year()) % 100), 2);
    const std::uint32_t ofDay = seconds % 86400;
    texts.time = zeroPadded(ofDay / 3600, 2) + ":" + zeroPadded(ofDay / 60 % 60, 2) + ":" +
                 zeroPadded(ofDay % 60, 2);
    return texts;
}

// The part of a fixed-column line at 1-based column first, cut short where
// the line ends.
inline std::string column(const std::string& line, std::size_t first, std::size_t width) {
    return first - 1 < line.size() ? line.substr(first - 1, width) : std::string();
}

// "T  N4812.34567 E01622.12345 05-JUN-98 12:34:56 -9999"
inline std::string trackLine(const PointTexts& p) {
    return "T  " + p.latitude + " " + p.longitude + " " + p.date + " " + p.time + " -9999\r\n";
}

struct GllFields {
    std::string latitude, latHemisphere, longitude, lonHemisphere, hours, minutes, seconds;
};

// $GPGLL,4812.345,N,01622.123,E,123456,A*27
inline std::string gllSentence(const GllFields& f) {
    std::string body = "GPGLL," + f.latitude + "," + f.latHemisphere + "," + f.longitude + "," +
                       f.lonHemisphere + "," + f.hours + f.minutes + f.seconds + ",A";
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char checksum[3];
    std::snprintf(checksum, sizeof checksum, "%02X", sum);
    return "$" + body + "*" + checksum + "\r\n";
}

inline std::string gllSentence(const PointTexts& p) {
    const std::size_t degreeDigits = p.latitude.size() - 9;
    return gllSentence({p.latitude.substr(1, degreeDigits + 6), p.latitude.substr(0, 1),
                        p.longitude.substr(1, 9), p.longitude.substr(0, 1), p.time.substr(0, 2),
                        p.time.substr(3, 2), p.time.substr(6, 2)});
}

// From "T  N4807.03800 E01131.00000 05-JUN-98 12:35:19 -9999".
inline std::string gllSentenceOfTrackLine(const std::string& line) {
    return gllSentence({column(line, 5, 8), column(line, 4, 1), column(line, 17, 9),
                        column(line, 16, 1), column(line, 39, 2), column(line, 42, 2),
                        column(line, 45, 2)});
}

struct AprsFields {
    std::string day, hours, minutes, latDegrees, latMinutes, latHemisphere, lonDegrees, lonMinutes,
        lonHemisphere;
};

// "          051234 @051234/4812.34N/01622.12E/000/000/"
inline std::string aprsLine(const AprsFields& f, const std::string& symbol) {
    const std::string time = f.day + f.hours + f.minutes;
    return std::string(10, ' ') + time + " @" + time + "/" + f.latDegrees + f.latMinutes +
           f.latHemisphere + "/" + f.lonDegrees + f.lonMinutes + f.lonHemisphere + symbol +
           "000/000/\r\n";
}

inline std::string aprsLine(const PointTexts& p, const std::string& symbol) {
    const std::size_t degreeDigits = p.latitude.size() - 9;
    return aprsLine({p.date.substr(0, 2), p.time.substr(0, 2), p.time.substr(3, 2),
                     p.latitude.substr(1, degreeDigits), p.latitude.substr(1 + degreeDigits, 5),
                     p.latitude.substr(0, 1), p.longitude.substr(1, 3), p.longitude.substr(4, 5),
                     p.longitude.substr(0, 1)},
                    symbol);
}

// From "T  S3345.67890 W07012.34567 15-MAR-99 08:09:10 -9999".
inline std::string aprsLineOfTrackLine(const std::string& line, const std::string& symbol) {
    return aprsLine({column(line, 29, 2), column(line, 39, 2), column(line, 42, 2),
                     column(line, 5, 2), column(line, 7, 5), column(line, 4, 1),
                     column(line, 17, 3), column(line, 20, 5), column(line, 16, 1)},
                    symbol);
}

}  // namespace plotkeep::testing::reference
