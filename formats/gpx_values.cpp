/*
 * Converts between the text of GPX values, calendar fields and whole seconds since 1970 UTC. A
 * time is read by parseGpxTime into a CivilTime, which utcSecondsOf checks and turns into seconds;
 * putGpxTime goes the other way through civilTimeOf. The parsers drop blanks at both ends and give
 * nothing unless the whole remaining text fits. The put functions write into the caller's buffer,
 * which must have room, add no terminating zero and return the position after the last character,
 * so calls can be chained.
 */
#include "formats/gpx_values.h"

#include <charconv>
#include <chrono>

namespace plotkeep::formats {
namespace {

using namespace std::chrono;

constexpr UtcSeconds kDay = 86400;

// Ties the constants to their calendar dates, so a mistaken edit of one stops the build.
static_assert(sys_seconds{sys_days{year{1989} / 12 / 31}}.time_since_epoch().count() ==
              kReceiverEpoch);
static_assert(sys_seconds{sys_days{year{1990} / 1 / 1}}.time_since_epoch().count() ==
              kTwoDigitYearsStart);
static_assert(sys_seconds{sys_days{year{2090} / 1 / 1}}.time_since_epoch().count() ==
              kTwoDigitYearsEnd);

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// XML's blanks: space, tab, CR and LF.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(kBlanks);
    // Text of blanks alone ends here, since substr throws for a start of npos.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The number of the n digits at text[at]; -1 unless all are digits.
int digitsAt(std::string_view text, std::size_t at, std::size_t n) {
    // Text too short gives -1 as well, so parseGpxTime may call this before it has checked the
    // length.
    if (at + n > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (!isDigit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Fills from the right and pads with zeros: 7 at width 2 gives "07". The value must not be
// negative, and digits beyond the width are lost.
char* putDigits(char* at, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return at + width;
}

}  // namespace

int fullYearOf(int twoDigitYear) {
    // 90 gives 1990 and 89 gives 2089.
    return twoDigitYear >= 90 ? 1900 + twoDigitYear : 2000 + twoDigitYear;
}

CivilTime civilTimeOf(UtcSeconds seconds) {
    UtcSeconds days = seconds / kDay;
    UtcSeconds ofDay = seconds % kDay;
    // Division rounds towards zero, so times before 1970 leave a negative remainder: -1 becomes
    // day -1 and second 86399, which is 1969-12-31 23:59:59.
    if (ofDay < 0) {
        ofDay += kDay;
        --days;
    }
    const year_month_day date{sys_days{std::chrono::days{days}}};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(ofDay / 3600),
            static_cast<int>(ofDay / 60 % 60),
            static_cast<int>(ofDay % 60)};
}

std::optional<UtcSeconds> utcSecondsOf(const CivilTime& time) {
    // Checked as int first, because a negative or large number need not survive the conversion to
    // chrono's small unsigned types.
    if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31) return std::nullopt;
    const year_month_day date{year{time.year}, month{static_cast<unsigned>(time.month)},
                              day{static_cast<unsigned>(time.day)}};
    // ok() refuses days the month lacks, such as 30 February. A leap second, written as 60, is
    // refused too.
    if (!date.ok() || time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 ||
        time.second < 0 || time.second > 59)
        return std::nullopt;
    return sys_days{date}.time_since_epoch().count() * kDay + time.hour * 3600 + time.minute * 60 +
           time.second;
}

// Writes units divided by ten to the power of decimals, in integers so nothing is rounded: -305
// with 1 decimal gives "-30.5". decimals may be 0 to 19, as a larger scale overflows 64 bits.
char* putDecimal(char* at, std::int64_t units, int decimals) {
    // The magnitude as unsigned, so that even the most negative value has one.
    std::uint64_t magnitude =
        units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    if (units < 0) *at++ = '-';
    std::uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // A 64-bit number has at most 20 digits, so this conversion cannot run out of room.
    at = std::to_chars(at, at + 20, magnitude / scale).ptr;
    if (decimals == 0) return at;
    *at++ = '.';
    std::uint64_t fraction = magnitude % scale;
    // Every place is written, zeros included: 5 with 2 decimals gives "0.05".
    for (int i = decimals - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return at + decimals;
}

// "2026-12-25T10:20:30Z"
char* putGpxTime(char* at, UtcSeconds seconds) {
    // The year must lie within 0 to 9999 to fit its four places.
    const CivilTime time = civilTimeOf(seconds);
    at = putDigits(at, time.year, 4);
    *at++ = '-';
    at = putDigits(at, time.month, 2);
    *at++ = '-';
    at = putDigits(at, time.day, 2);
    *at++ = 'T';
    at = putDigits(at, time.hour, 2);
    *at++ = ':';
    at = putDigits(at, time.minute, 2);
    *at++ = ':';
    at = putDigits(at, time.second, 2);
    *at++ = 'Z';
    return at;
}

std::optional<double> parseDecimal(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    // The sign is taken off here because from_chars accepts no "+".
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::size_t digits = 0;
    std::size_t points = 0;
    for (char c : text) {
        if (isDigit(c))
            ++digits;
        else if (c == '.')
            ++points;
        else
            return std::nullopt;
    }
    // ".5" passes, while "." and an empty text do not; exponents, "inf" and "nan" have already
    // failed in the loop.
    if (digits == 0 || points > 1) return std::nullopt;
    // The text is checked above, so from_chars sees only digits and a point.
    double value = 0;
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // A number beyond the range of double ends here.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

std::optional<std::uint64_t> parseWholeNumber(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (!isDigit(c)) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits that exceed 64 bits give nothing rather than a wrapped value.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // "-0" is still 0.
    if (negative && value != 0) return std::nullopt;
    return value;
}

// YYYY-MM-DDThh:mm:ss[.fff][Z|+hh:mm|-hh:mm]
std::optional<UtcSeconds> parseGpxTime(std::string_view text) {
    text = trimmed(text);
    CivilTime time;
    time.year = digitsAt(text, 0, 4);
    time.month = digitsAt(text, 5, 2);
    time.day = digitsAt(text, 8, 2);
    time.hour = digitsAt(text, 11, 2);
    time.minute = digitsAt(text, 14, 2);
    time.second = digitsAt(text, 17, 2);
    // The length is tested first, which keeps the indexing after it within the text.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || time.year < 0 || time.month < 0 || time.day < 0 ||
        time.hour < 0 || time.minute < 0 || time.second < 0)
        return std::nullopt;
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        // Fractions are dropped, not rounded: 30.999 stays 30. A point needs at least one digit
        // after it.
        std::size_t first = ++at;
        while (at < text.size() && isDigit(text[at])) ++at;
        if (at == first) return std::nullopt;
    }
    UtcSeconds offset = 0;
    std::string_view zone = text.substr(at);
    // A time without a zone is taken as UTC.
    if (zone == "Z" || zone.empty()) {
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int hours = digitsAt(zone, 1, 2);
        int minutes = digitsAt(zone, 4, 2);
        if (hours < 0 || minutes < 0 || hours > 14 || minutes > 59) return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // 24:00:00 is the first second of the next day.
    bool endOfDay = time.hour == 24 && time.minute == 0 && time.second == 0;
    // utcSecondsOf refuses hour 24, so the day is added back below; 24:00:01 keeps its 24 and is
    // refused.
    if (endOfDay) time.hour = 0;
    std::optional<UtcSeconds> seconds = utcSecondsOf(time);
    if (!seconds) return std::nullopt;
    // Local time minus its offset is UTC: 12:00:00+02:00 has the offset 7200 and gives 10:00:00Z.
    return *seconds + (endOfDay ? kDay : 0) - offset;
}

}  // namespace plotkeep::formats
