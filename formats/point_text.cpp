#include "formats/point_text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string_view>

#include "formats/little_endian.h"

namespace plotkeep::formats {
namespace {

// A hemisphere's magnitudes run from 0 up to the full scale, which stands
// for 90 degrees of latitude or 180 of longitude. A stored value at or above
// the limit lies on the other side, as the complement of its magnitude.
//
// A receiver's 90 degrees north is 2^30 semicircles, whose upper three bytes
// are 400000h: the limit itself, which as the complement of its magnitude
// would read 270 degrees south. Latitude takes it as the pole. (The limit
// of longitude, 800000h, is 180 degrees west, the same meridian as 180 east,
// and reads so as it stands.)
struct Axis {
    std::uint32_t fullScale;
    std::uint32_t limit;
    std::uint32_t degreesAtFullScale;
    int degreeDigits;
    char positive;
    char negative;
    bool limitIsFullScale;
};

constexpr Axis kLatitude{4194303, 4194304, 90, 2, 'N', 'S', true};
constexpr Axis kLongitude{8388607, 8388608, 180, 3, 'E', 'W', false};
constexpr std::uint32_t kComplementBase = 0xFFFFFF;

// Minutes are kept to five decimals.
constexpr std::uint32_t kMinuteUnits = 100000;
constexpr std::uint32_t kDegreeUnits = 60 * kMinuteUnits;

// Time stamps count seconds from 31 December 1989 00:00:00; the dates shown
// start on 1 January 1995, 1827 days later.
constexpr std::chrono::sys_days kCalendarStart{std::chrono::year{1995} / 1 / 1};
constexpr std::uint32_t kCalendarStartSeconds = 1827 * 86400;
static_assert(kCalendarStart - std::chrono::sys_days{std::chrono::year{1989} / 12 / 31} ==
              std::chrono::days{1827});

constexpr char kMonthNames[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

// "00" to "99": the two digits of every number below 100, one after another.
constexpr std::array<char, 200> kTwoDigits = [] {
    std::array<char, 200> digits{};
    for (int i = 0; i < 100; ++i) {
        digits[2 * i] = static_cast<char>('0' + i / 10);
        digits[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return digits;
}();

// value below 100, as two digits.
char* putTwoDigits(char* at, std::uint32_t value) {
    std::memcpy(at, &kTwoDigits[2 * value], 2);
    return at + 2;
}

// value below 10, as one digit.
char* putDigit(char* at, std::uint32_t value) {
    *at = static_cast<char>('0' + value);
    return at + 1;
}

// "N4812.34567": hemisphere, degrees, minutes truncated to five decimals.
// Returns the end of the text.
// The axis is a template argument so that its divisions are by constants.
template <const Axis& axis>
char* putPosition(char* at, std::uint32_t raw) {
    const bool atLimit = axis.limitIsFullScale && raw == axis.limit;
    const bool positive = raw < axis.limit || atLimit;
    const std::uint64_t magnitude = atLimit    ? axis.fullScale
                                    : positive ? raw
                                               : kComplementBase - raw;
    // The whole position in units of 0.00001 minute, truncated once: the
    // same digits as degrees and minutes each cut from the exact value.
    const auto units = static_cast<std::uint32_t>(magnitude * axis.degreesAtFullScale *
                                                  kDegreeUnits / axis.fullScale);
    const std::uint32_t degrees = units / kDegreeUnits;
    const std::uint32_t minutes = units % kDegreeUnits / kMinuteUnits;
    const std::uint32_t decimals = units % kMinuteUnits;

    *at++ = positive ? axis.positive : axis.negative;
    // A stored latitude outside the format reaches 100 degrees and more
    // (never 1000): it gets a third digit, as longitudes always have.
    if (axis.degreeDigits == 3 || degrees >= 100) at = putDigit(at, degrees / 100);
    at = putTwoDigits(at, degrees % 100);
    at = putTwoDigits(at, minutes);
    *at++ = '.';
    at = putDigit(at, decimals / 10000);
    at = putTwoDigits(at, decimals % 10000 / 100);
    return putTwoDigits(at, decimals % 100);
}

// "05-JUN-98" for the day that many days after the calendar start.
void putDate(char* date, std::uint32_t days) {
    const std::chrono::year_month_day day{kCalendarStart + std::chrono::days{days}};
    char* at = putTwoDigits(date, static_cast<unsigned>(day.day()));
    *at++ = '-';
    const char* name = kMonthNames + 3 * (static_cast<unsigned>(day.month()) - 1);
    at = std::copy(name, name + 3, at);
    *at++ = '-';
    putTwoDigits(at, static_cast<std::uint32_t>(static_cast<int>(day.year()) % 100));
}

// "N4812.34567" from units of 0.00001 minute, the sign giving the hemisphere.
// Returns the end of the text.
char* putMinuteUnits(char* at, std::int64_t units, int degreeDigits, char positive, char negative) {
    const std::uint64_t magnitude =
        units < 0 ? static_cast<std::uint64_t>(-units) : static_cast<std::uint64_t>(units);
    const auto degrees = static_cast<std::uint32_t>(magnitude / kDegreeUnits);
    const auto minutes = static_cast<std::uint32_t>(magnitude % kDegreeUnits / kMinuteUnits);
    const auto decimals = static_cast<std::uint32_t>(magnitude % kMinuteUnits);
    *at++ = units < 0 ? negative : positive;
    if (degreeDigits == 3 || degrees >= 100) at = putDigit(at, degrees / 100 % 10);
    at = putTwoDigits(at, degrees % 100);
    at = putTwoDigits(at, minutes);
    *at++ = '.';
    at = putDigit(at, decimals / 10000);
    at = putTwoDigits(at, decimals % 10000 / 100);
    return putTwoDigits(at, decimals % 100);
}

}  // namespace

// "05-JUN-98" and "12:34:56". Before the calendar starts there is no date to
// show, but the writers put the texts into fixed columns, so they get texts
// of the same width that no real date has.
void PointFormatter::putTime(std::uint32_t stamp) {
    if (stamp < kCalendarStartSeconds) {
        constexpr std::string_view kNoDate = "00-JAN-00";
        constexpr std::string_view kNoTime = "00:00:00";
        kNoDate.copy(text_.date_.data(), kNoDate.size());
        kNoTime.copy(text_.time_.data(), kNoTime.size());
        hourKept_ = false;
        return;
    }
    const std::uint32_t seconds = stamp - kCalendarStartSeconds;
    // Unsigned, so a time before the hour kept is as far out of it as one
    // after it.
    if (!hourKept_ || seconds - hourStart_ >= 3600) keepHour(seconds);
    const std::uint32_t ofHour = seconds - hourStart_;
    putTwoDigits(text_.time_.data() + 3, ofHour / 60);
    putTwoDigits(text_.time_.data() + 6, ofHour % 60);
}

// The date and hour texts of the hour that seconds lies in.
void PointFormatter::keepHour(std::uint32_t seconds) {
    const std::uint32_t days = seconds / 86400;
    if (!hourKept_ || days != day_) putDate(text_.date_.data(), days);
    char* time = text_.time_.data();
    putTwoDigits(time, seconds % 86400 / 3600);
    time[2] = ':';
    time[5] = ':';
    hourKept_ = true;
    hourStart_ = seconds - seconds % 3600;
    day_ = days;
}

const PointText& PointFormatter::format(const std::array<std::uint8_t, 3>& latitude,
                                        const std::array<std::uint8_t, 3>& longitude,
                                        const std::array<std::uint8_t, 4>& time) {
    char* latitudeEnd = putPosition<kLatitude>(text_.latitude_.data(), le::u24(latitude));
    text_.latitudeLength_ = static_cast<std::size_t>(latitudeEnd - text_.latitude_.data());
    putPosition<kLongitude>(text_.longitude_.data(), le::u24(longitude));
    putTime(le::u32(time));
    return text_;
}

PointText pointTextOf(std::int64_t latitude, std::int64_t longitude, const CivilTime* time) {
    PointText text;
    char* latitudeEnd = putMinuteUnits(text.latitude_.data(), latitude, 2, 'N', 'S');
    text.latitudeLength_ = static_cast<std::size_t>(latitudeEnd - text.latitude_.data());
    putMinuteUnits(text.longitude_.data(), longitude, 3, 'E', 'W');
    if (time == nullptr) {
        constexpr std::string_view kNoDate = "00-JAN-00";
        constexpr std::string_view kNoTime = "00:00:00";
        kNoDate.copy(text.date_.data(), kNoDate.size());
        kNoTime.copy(text.time_.data(), kNoTime.size());
        return text;
    }
    char* date = text.date_.data();
    putTwoDigits(date, static_cast<std::uint32_t>(time->day));
    date[2] = '-';
    std::memcpy(date + 3, kMonthNames + 3 * (time->month - 1), 3);
    date[6] = '-';
    putTwoDigits(date + 7, static_cast<std::uint32_t>(time->year % 100));
    char* clock = text.time_.data();
    putTwoDigits(clock, static_cast<std::uint32_t>(time->hour));
    clock[2] = ':';
    putTwoDigits(clock + 3, static_cast<std::uint32_t>(time->minute));
    clock[5] = ':';
    putTwoDigits(clock + 6, static_cast<std::uint32_t>(time->second));
    return text;
}

PointText formatPoint(const std::array<std::uint8_t, 3>& latitude,
                      const std::array<std::uint8_t, 3>& longitude,
                      const std::array<std::uint8_t, 4>& time) {
    return PointFormatter().format(latitude, longitude, time);
}

}  // namespace plotkeep::formats
