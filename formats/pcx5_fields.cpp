/*
 * Turns the fixed-width text fields of PCX5 lines into numbers and makes the altitude text for the
 * way back. Each reader checks the form of its field first, then takes the digits through
 * digitsAt, whose -1 marks a bad field. Positions share one parser that differs only in degree
 * digits, letters and limit. Nothing is kept between calls.
 */
#include "formats/pcx5_fields.h"

#include <cstdio>

namespace plotkeep::formats {
namespace {

constexpr std::string_view kMonthNames = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

// The number of the n digits at text[at]; -1 unless all are digits.
int digitsAt(std::string_view text, std::size_t at, std::size_t n) {
    // No digits at all would give 0, so pcx5Altitude rules out an empty text first. Callers ask
    // for at most 6 digits, which an int holds.
    if (at + n > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Hemisphere letter, degrees of degreeDigits digits, "MM.mmmmm".
std::optional<std::int64_t> minuteUnits(std::string_view text, int degreeDigits, char positive,
                                        char negative, int maxDegrees) {
    const auto d = static_cast<std::size_t>(degreeDigits);
    // The exact length makes the fixed indexes below valid; the point follows the letter, d degree
    // digits and two minute digits.
    if (text.size() != 1 + d + 8 || (text[0] != positive && text[0] != negative) ||
        text[d + 3] != '.')
        return std::nullopt;
    const int degrees = digitsAt(text, 1, d);
    const int minutes = digitsAt(text, 1 + d, 2);
    const int decimals = digitsAt(text, d + 4, 5);
    if (degrees < 0 || minutes < 0 || decimals < 0 || minutes >= 60) return std::nullopt;
    // "N4812.34567" gives (48 * 60 + 12) * 100000 + 34567 = 289234567.
    const std::int64_t units = (std::int64_t{degrees} * 60 + minutes) * 100000 + decimals;
    // Exactly 90 or 180 degrees passes; 0.00001 minute more does not.
    if (units > std::int64_t{maxDegrees} * 6000000) return std::nullopt;
    return text[0] == negative ? -units : units;
}

}  // namespace

std::optional<std::int64_t> pcx5Latitude(std::string_view text) {
    return minuteUnits(text, 2, 'N', 'S', 90);
}

std::optional<std::int64_t> pcx5Longitude(std::string_view text) {
    return minuteUnits(text, 3, 'E', 'W', 180);
}

std::optional<UtcSeconds> pcx5Time(std::string_view date, std::string_view time) {
    if (date.size() != 9 || date[2] != '-' || date[6] != '-' || time.size() != 8 ||
        time[2] != ':' || time[5] != ':')
        return std::nullopt;
    const std::size_t month = kMonthNames.find(date.substr(3, 3));
    const int year = digitsAt(date, 7, 2);
    // A match must start on a multiple of 3, or "ANF" would pass as a month. JUN is found at 15,
    // so it is month 15 / 3 + 1 = 6.
    if (month == std::string_view::npos || month % 3 != 0 || year < 0) return std::nullopt;
    // Day and clock fields are not checked here: a -1 from digitsAt goes on to utcSecondsOf.
    CivilTime civil{fullYearOf(year),     static_cast<int>(month / 3) + 1,
                    digitsAt(date, 0, 2), digitsAt(time, 0, 2),
                    digitsAt(time, 3, 2), digitsAt(time, 6, 2)};
    return utcSecondsOf(civil);
}

std::optional<std::int32_t> pcx5Altitude(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    text.remove_prefix(first);
    std::size_t end = text.find_last_not_of(' ');
    text = text.substr(0, end + 1);
    bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    // A lone "-" is empty by now.
    if (text.empty() || text.size() > 6) return std::nullopt;
    const int magnitude = digitsAt(text, 0, text.size());
    if (magnitude < 0) return std::nullopt;
    const int metres = negative ? -magnitude : magnitude;
    if (metres == -9999) return std::nullopt;
    return metres;
}

std::string pcx5AltitudeText(std::optional<std::int32_t> decimetres, bool* fits) {
    if (fits != nullptr) *fits = true;
    if (!decimetres) return std::string(kPcx5NoAltitude);
    // To the nearest metre, a half away from zero.
    const std::int64_t tenths = *decimetres;
    // 1715 gives 172 and -1715 gives -172. The 64-bit type lets even the lowest 32-bit value be
    // negated.
    const std::int64_t metres = tenths >= 0 ? (tenths + 5) / 10 : -((-tenths + 5) / 10);
    // -9999 would read back as no altitude. Within these limits the first of the 6 columns stays
    // blank, which parts the altitude from the time written directly before it.
    if (metres < -9998 || metres > 99999) {
        if (fits != nullptr) *fits = false;
        return std::string(kPcx5NoAltitude);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%6lld", static_cast<long long>(metres));
    return text;
}

}  // namespace plotkeep::formats
