#pragma once
// The texts of a point and the lines made of them, worked out apart from the
// program: every position by one integer product and division, every date
// by counting days through the years and months, every line built as a
// string from its parts. The unit tests hold the fast paths to it on random
// tracks, the fuzz targets hold the converters to it on any bytes.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace plotkeep::testing::reference {

struct PointTexts {
    std::string latitude;   // "N4812.34567"
    std::string longitude;  // "E01622.12345"
    std::string date;       // "05-JUN-98"
    std::string time;       // "12:34:56"
};

// Degrees and minutes to five decimals, truncated: the whole angle in units
// of 0.00001 minute is magnitude * degreesAtFullScale * 6000000 / fullScale.
// Values above the full scale count down from FFFFFFh on the other side.
inline std::string position(std::uint32_t raw, std::uint64_t fullScale,
                            std::uint64_t degreesAtFullScale, char positive, char negative,
                            int degreeWidth) {
    const bool onPositiveSide = raw <= fullScale;
    const std::uint64_t magnitude = onPositiveSide ? raw : 0xFFFFFFu - raw;
    const std::uint64_t units = magnitude * degreesAtFullScale * 6000000 / fullScale;
    char text[32];
    std::snprintf(text, sizeof text, "%c%0*llu%02llu.%05llu", onPositiveSide ? positive : negative,
                  degreeWidth, static_cast<unsigned long long>(units / 6000000),
                  static_cast<unsigned long long>(units % 6000000 / 100000),
                  static_cast<unsigned long long>(units % 100000));
    return text;
}

inline bool isLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The 24-bit latitude and longitude and the seconds since 31 December 1989;
// a time before 1995 has no date.
inline PointTexts pointTexts(std::uint32_t latitude, std::uint32_t longitude, std::uint32_t stamp) {
    PointTexts point;
    // 400000h, one past the full scale, is a receiver's 90 degrees north.
    if (latitude == 0x400000) latitude = 4194303;
    point.latitude = position(latitude, 4194303, 90, 'N', 'S', 2);
    point.longitude = position(longitude, 8388607, 180, 'E', 'W', 3);

    constexpr std::uint32_t k1995 = 157852800;  // 1 January 1995, from 31 December 1989
    if (stamp < k1995) {
        point.date = "00-JAN-00";
        point.time = "00:00:00";
        return point;
    }
    const std::uint32_t seconds = stamp - k1995;
    std::uint32_t days = seconds / 86400;
    unsigned year = 1995;
    while (days >= (isLeap(year) ? 366u : 365u)) days -= isLeap(year++) ? 366 : 365;
    static constexpr unsigned kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    static constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    unsigned month = 0;
    for (;; ++month) {
        const unsigned length = kMonthDays[month] + (month == 1 && isLeap(year) ? 1 : 0);
        if (days < length) break;
        days -= length;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02u-%s-%02u", days + 1, kMonths[month], year % 100);
    point.date = text;
    const std::uint32_t ofDay = seconds % 86400;
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", ofDay / 3600, ofDay / 60 % 60, ofDay % 60);
    point.time = text;
    return point;
}

inline std::uint32_t littleEndianValue(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = value * 256 + static_cast<unsigned char>(bytes[i]);
    return value;
}

// The same from the bytes of a PLK record: three of latitude, three of
// longitude and four of time, lowest first.
inline PointTexts pointTexts(std::string_view latitude3, std::string_view longitude3,
                             std::string_view time4) {
    return pointTexts(littleEndianValue(latitude3), littleEndianValue(longitude3),
                      littleEndianValue(time4));
}

// The time stamp a PCX5 track line keeps: its two-digit year holds 1990 to
// 2089, so one from 1 January 2090 on is none.
inline std::uint32_t pcx5Stamp(std::uint32_t stamp) { return stamp >= 3155846400u ? 0 : stamp; }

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
