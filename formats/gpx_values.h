#pragma once
// The values of a GPX file and the calendar they share with the other
// formats: decimal degrees as exact decimal texts, times in UTC, and the
// two-digit years of PCX5 and NMEA.
//
// Positions are kept as whole numbers of a decimal unit (10^-7 degree for
// PLK, 10^-9 for a receiver's 32-bit values) and written digit by digit, so
// no binary fraction ever stands between a stored position and its text.

#include <cstdint>
#include <optional>
#include <string_view>

namespace plotkeep::formats {

// Seconds since 1 January 1970 00:00:00 UTC; GPX times are read into them.
using UtcSeconds = std::int64_t;

// 31 December 1989 00:00:00 UTC, the start of the receiver's time stamps and
// so of PLK's.
inline constexpr UtcSeconds kReceiverEpoch = 631065600;

// 1990 to 2089: the years that two digits name, 90 to 99 the 1990s, as
// GARtrip reads them.
inline constexpr UtcSeconds kTwoDigitYearsStart = 631152000;  // 1 January 1990
inline constexpr UtcSeconds kTwoDigitYearsEnd = 3786912000;   // 1 January 2090
int fullYearOf(int twoDigitYear);

// A time as the calendar gives it, in UTC.
struct CivilTime {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

CivilTime civilTimeOf(UtcSeconds seconds);
// Nothing when the date does not exist or a field of the time of day is out
// of its range.
std::optional<UtcSeconds> utcSecondsOf(const CivilTime& time);

// "-48.2057611": the value units * 10^-decimals. Room for 24 characters;
// returns the end of the text.
char* putDecimal(char* at, std::int64_t units, int decimals);

// "2026-12-25T10:20:30Z", 20 characters, for the years 0 to 9999; returns
// the end of the text.
char* putGpxTime(char* at, UtcSeconds seconds);

// An xsd:decimal: blanks around it, an optional sign, digits with at most
// one point among or after them, at least one digit. Nothing for any other
// text (an exponent, "inf", "abc", an empty text).
std::optional<double> parseDecimal(std::string_view text);
// An xs:nonNegativeInteger, 0 to 2^64 - 1: blanks around it, an optional
// "+" ("-" only before a zero), digits and nothing else.
std::optional<std::uint64_t> parseWholeNumber(std::string_view text);

// An xsd:dateTime, "2026-12-25T10:20:30Z": a four-digit year, a fraction of
// the second (cut), and "Z", an offset "+01:00" or none, which is taken as
// UTC. Nothing for any other text.
std::optional<UtcSeconds> parseGpxTime(std::string_view text);

}  // namespace plotkeep::formats
