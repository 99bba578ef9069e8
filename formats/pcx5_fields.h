#pragma once
// The fields of PCX5 T and W lines read back as values, for the converters
// that carry them into another format whole (GPX), and the altitude text of
// the ALT column. The other readers of these files take their columns as
// text and need none of this.
//
// A field is read only when it has exactly the form the writer gives it;
// anything else is no value, and the caller decides what a missing value
// means (a position: the point is left out; a date: the point has no time).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/gpx_values.h"

namespace plotkeep::formats {

// "N4812.34567" and "E01622.12345": units of 0.00001 minute, south and west
// negative; within 90 and 180 degrees, minutes below 60.
std::optional<std::int64_t> pcx5Latitude(std::string_view text);
std::optional<std::int64_t> pcx5Longitude(std::string_view text);

// "05-JUN-98" and "12:34:56", the year 1990 to 2089 by its two digits.
// Nothing for "00-JAN-00" (the date of a point that has no time) and for
// any other text that is not a date and a time of day.
std::optional<UtcSeconds> pcx5Time(std::string_view date, std::string_view time);

// The ALT column: whole metres, or nothing for " -9999" and for a text that
// is no whole number.
std::optional<std::int32_t> pcx5Altitude(std::string_view text);

// The ALT column of an elevation in decimetres, rounded to whole metres and
// right-aligned in 6 columns ("   171"); " -9999" for none and, with
// fits false, for one outside -9998 to 99999 metres, which the column
// cannot hold.
std::string pcx5AltitudeText(std::optional<std::int32_t> decimetres, bool* fits = nullptr);
inline constexpr std::string_view kPcx5NoAltitude = " -9999";

}  // namespace plotkeep::formats
