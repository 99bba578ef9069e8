#include "formats/point_text.h"

#include <algorithm>
#include <chrono>
#include <string_view>

namespace plotkeep::formats {
namespace {

// A hemisphere's magnitudes run from 0 up to the full scale, which stands
// for 90 degrees of latitude or 180 of longitude. A stored value at or above
// the limit lies on the other side, as the complement of its magnitude.
struct Axis {
    std::uint32_t fullScale;
    std::uint32_t limit;
    std::uint32_t degreesAtFullScale;
    int degreeDigits;
    char positive;
    char negative;
};

constexpr Axis kLatitude{4194303, 4194304, 90, 2, 'N', 'S'};
constexpr Axis kLongitude{8388607, 8388608, 180, 3, 'E', 'W'};
constexpr std::uint32_t kComplementBase = 0xFFFFFF;

// Minutes are kept to five decimals.
constexpr std::uint64_t kMinuteUnits = 100000;
constexpr std::uint64_t kDegreeUnits = 60 * kMinuteUnits;

// Time stamps count seconds from 31 December 1989 00:00:00; the dates shown
// start on 1 January 1995, 1827 days later.
constexpr std::chrono::sys_days kCalendarStart{std::chrono::year{1995} / 1 / 1};
constexpr std::uint32_t kCalendarStartSeconds = 1827 * 86400;
static_assert(kCalendarStart - std::chrono::sys_days{std::chrono::year{1989} / 12 / 31} ==
              std::chrono::days{1827});

constexpr char kMonthNames[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

int digitCount(std::uint32_t value) {
    int count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

// The digits of value, zeros in front up to width; never shortened.
char* putZeroPadded(char* at, std::uint32_t value, int width) {
    const int count = std::max(digitCount(value), width);
    for (int i = count - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return at + count;
}

// "N4812.34567": hemisphere, degrees, minutes truncated to five decimals.
// Returns the end of the text.
// The axis is a template argument so that its divisions are by constants.
template <const Axis& axis>
char* putPosition(char* at, std::uint32_t raw) {
    const bool positive = raw < axis.limit;
    const std::uint64_t magnitude = positive ? raw : kComplementBase - raw;
    const std::uint64_t scaled = axis.degreesAtFullScale * magnitude;
    const std::uint64_t degrees = scaled / axis.fullScale;
    // The remainder within the degree, in units of 0.00001 minute. Whole
    // numbers throughout, so nothing is lost before the truncation.
    const std::uint64_t units = (scaled - axis.fullScale * degrees) * kDegreeUnits / axis.fullScale;

    *at++ = positive ? axis.positive : axis.negative;
    at = putZeroPadded(at, static_cast<std::uint32_t>(degrees), axis.degreeDigits);
    at = putZeroPadded(at, static_cast<std::uint32_t>(units / kMinuteUnits), 2);
    *at++ = '.';
    return putZeroPadded(at, static_cast<std::uint32_t>(units % kMinuteUnits), 5);
}

std::uint32_t littleEndian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// "05-JUN-98" and "12:34:56". Before the calendar starts there is no date to
// show, but the writers put the texts into fixed columns, so they get texts
// of the same width that no real date has.
void putDateAndTime(char* date, char* time, std::uint32_t stamp) {
    if (stamp < kCalendarStartSeconds) {
        constexpr std::string_view kNoDate = "00-JAN-00";
        constexpr std::string_view kNoTime = "00:00:00";
        kNoDate.copy(date, kNoDate.size());
        kNoTime.copy(time, kNoTime.size());
        return;
    }
    const std::uint32_t seconds = stamp - kCalendarStartSeconds;
    const std::chrono::year_month_day day{kCalendarStart + std::chrono::days{seconds / 86400}};

    char* at = putZeroPadded(date, static_cast<unsigned>(day.day()), 2);
    *at++ = '-';
    const char* name = kMonthNames + 3 * (static_cast<unsigned>(day.month()) - 1);
    at = std::copy(name, name + 3, at);
    *at++ = '-';
    putZeroPadded(at, static_cast<std::uint32_t>(static_cast<int>(day.year()) % 100), 2);

    const std::uint32_t ofDay = seconds % 86400;
    at = putZeroPadded(time, ofDay / 3600, 2);
    *at++ = ':';
    at = putZeroPadded(at, ofDay / 60 % 60, 2);
    *at++ = ':';
    putZeroPadded(at, ofDay % 60, 2);
}

}  // namespace

PointText formatPoint(const std::array<std::uint8_t, 3>& latitude,
                      const std::array<std::uint8_t, 3>& longitude,
                      const std::array<std::uint8_t, 4>& time) {
    PointText text;
    char* latitudeEnd =
        putPosition<kLatitude>(text.latitude_.data(), littleEndian(latitude.data(), 3));
    text.latitudeLength_ = static_cast<std::size_t>(latitudeEnd - text.latitude_.data());
    putPosition<kLongitude>(text.longitude_.data(), littleEndian(longitude.data(), 3));
    putDateAndTime(text.date_.data(), text.time_.data(), littleEndian(time.data(), 4));
    return text;
}

}  // namespace plotkeep::formats
