#pragma once
// The texts of one point: position in degrees and decimal minutes with the
// hemisphere letter, date and time of day. Made from the raw fields as a
// PLK record or a waypoint packet holds them. The texts are kept in fixed
// buffers, so making them allocates nothing; the parts are views into the
// whole texts. A PointFormatter makes the texts of a whole track, point
// after point; formatPoint those of a single point.

#include <array>
#include <cstdint>
#include <string_view>

#include "formats/gpx_values.h"

namespace plotkeep::formats {

class PointText;

// The texts of a point that comes from elsewhere than a PLK record or a
// receiver's packet (a GPX file): the position in units of 0.00001 minute,
// south and west negative, within 90 and 180 degrees; the time as the
// calendar gives it, its year by its last two digits, or none, which gives
// "00-JAN-00" and "00:00:00" as a time before 1995 does.
PointText pointTextOf(std::int64_t latitude, std::int64_t longitude, const CivilTime* time);

class PointText {
public:
    // "N4812.34567": hemisphere, degrees (two digits, three for stored values
    // outside the format), minutes with five decimals, truncated.
    std::string_view latitude() const { return {latitude_.data(), latitudeLength_}; }
    std::string_view latHemisphere() const { return latitude().substr(0, 1); }
    std::string_view latDegrees() const { return latitude().substr(1, latitudeLength_ - 9); }
    std::string_view latMinutes() const { return latitude().substr(latitudeLength_ - 8); }

    // "E01622.12345"
    std::string_view longitude() const { return {longitude_.data(), longitude_.size()}; }
    std::string_view lonHemisphere() const { return longitude().substr(0, 1); }
    std::string_view lonDegrees() const { return longitude().substr(1, 3); }
    std::string_view lonMinutes() const { return longitude().substr(4); }

    // "05-JUN-98", Gregorian, the year's last two digits (2100 is "00");
    // "00-JAN-00" for a time before 1 January 1995.
    std::string_view date() const { return {date_.data(), date_.size()}; }
    std::string_view day() const { return date().substr(0, 2); }
    std::string_view month() const { return date().substr(3, 3); }
    std::string_view year() const { return date().substr(7, 2); }

    // "12:34:56"; "00:00:00" for a time before 1 January 1995.
    std::string_view time() const { return {time_.data(), time_.size()}; }
    std::string_view hours() const { return time().substr(0, 2); }
    std::string_view minutes() const { return time().substr(3, 2); }
    std::string_view seconds() const { return time().substr(6, 2); }

private:
    friend class PointFormatter;
    friend PointText pointTextOf(std::int64_t, std::int64_t, const CivilTime*);

    std::array<char, 12> latitude_{};
    std::size_t latitudeLength_ = 11;
    std::array<char, 12> longitude_{};
    std::array<char, 9> date_{};
    std::array<char, 8> time_{};
};

// Makes the texts of one point after another. Along a track the date and
// the hour change rarely, so their texts are kept from one point to the next
// and made again only when a time stamp leaves the day or the hour of the
// point before.
class PointFormatter {
public:
    // The texts of the point, valid until the next call.
    const PointText& format(const std::array<std::uint8_t, 3>& latitude,
                            const std::array<std::uint8_t, 3>& longitude,
                            const std::array<std::uint8_t, 4>& time);

private:
    void putTime(std::uint32_t stamp);
    // Once an hour along a track, so kept out of the way of the rest.
    [[gnu::cold]] void keepHour(std::uint32_t seconds);

    PointText text_;
    // Whether text_ holds the date and hour of a calendar time, and which:
    // seconds from the calendar start to the hour's first second, and days
    // to the date.
    bool hourKept_ = false;
    std::uint32_t hourStart_ = 0;
    std::uint32_t day_ = 0;
};

PointText formatPoint(const std::array<std::uint8_t, 3>& latitude,
                      const std::array<std::uint8_t, 3>& longitude,
                      const std::array<std::uint8_t, 4>& time);

}  // namespace plotkeep::formats
