#pragma once
// APRS history lines, one per position, as an APRS program replays them:
//
//   "          051234 @051234/4812.34N/01622.12E/000/000/"         a track point
//   "HOME      000000 @000000/4812.34N/01622.12E\000/000/"         a waypoint
//   "          231235 @231235/4807.03N/01131.00E/000/000/A=001493" from NMEA
//
// A name (none for a track point) padded to nine characters and a blank,
// the time stamp day of month and hhmm twice, the position with minutes to
// two decimals, the symbol of the settings between the two positions' halves
// and after them, course and speed "000/000/", and, from an NMEA log, the
// altitude in feet.

#include <array>
#include <string_view>

#include "formats/line_text.h"
#include "platform/files.h"

namespace plotkeep::formats {

// The fields of one history line as texts, copied as they are found.
struct AprsFields {
    std::string_view name;  // a waypoint's identifier; empty for a track point
    std::string_view day;
    std::string_view hours;
    std::string_view minutes;
    std::string_view latDegrees;
    std::string_view latMinutes;  // two decimals
    std::string_view latHemisphere;
    std::string_view lonDegrees;
    std::string_view lonMinutes;  // two decimals
    std::string_view lonHemisphere;
};

// The fields of a track point's texts, a PointText or a PCX5 T line
// (formats/pcx5.h): the minutes cut to two decimals. Inlined, as the
// writers below are, so that the lengths of the texts stay known.
template <class Point>
[[gnu::always_inline]] inline AprsFields aprsFieldsOf(const Point& point) {
    return {.name = {},
            .day = point.day(),
            .hours = point.hours(),
            .minutes = point.minutes(),
            .latDegrees = point.latDegrees(),
            .latMinutes = point.latMinutes().substr(0, 5),
            .latHemisphere = point.latHemisphere(),
            .lonDegrees = point.lonDegrees(),
            .lonMinutes = point.lonMinutes().substr(0, 5),
            .lonHemisphere = point.lonHemisphere()};
}

// A waypoint (a PCX5 W line) is placed on the map at no time.
template <class Waypoint>
[[gnu::always_inline]] inline AprsFields aprsWaypointFieldsOf(const Waypoint& waypoint) {
    AprsFields fields = aprsFieldsOf(waypoint);
    fields.name = waypoint.identifier();
    fields.day = fields.hours = fields.minutes = "00";
    return fields;
}

// The texts of the line up to and with "000/000/", handed to write one
// after the other.
template <class Write>
[[gnu::always_inline]] inline void withAprsTexts(const AprsFields& fields, std::string_view symbol,
                                                 Write&& write) {
    constexpr std::string_view kNameField = "          ";
    std::string_view name = fields.name.substr(0, kNameField.size() - 1);
    // clang-format off
    write(name, kNameField.substr(name.size()),
          fields.day, fields.hours, fields.minutes, " @", fields.day, fields.hours, fields.minutes,
          "/", fields.latDegrees, fields.latMinutes, fields.latHemisphere,
          "/", fields.lonDegrees, fields.lonMinutes, fields.lonHemisphere,
          symbol, "000/000/");
    // clang-format on
}

// The line without its end, which comes with the altitude. Always inlined
// into each loop, where the lengths of a point's texts are known.
[[gnu::always_inline]] inline void writeAprsPosition(platform::OutputFile& out,
                                                     const AprsFields& fields,
                                                     std::string_view symbol) {
    withAprsTexts(
        fields, symbol, [&](const auto&... texts) __attribute__((always_inline)) {
            writeTextsOf(out, texts...);
        });
}

// The whole line of a point or a waypoint, which carry no altitude.
[[gnu::always_inline]] inline void writeAprsLine(platform::OutputFile& out,
                                                 const AprsFields& fields,
                                                 std::string_view symbol) {
    withAprsTexts(
        fields, symbol, [&](const auto&... texts) __attribute__((always_inline)) {
            writeLineOf(out, texts...);
        });
}

// The altitude that ends a line from an NMEA log: "1493" of
// "$PGRMZ,1493,f,3*24" gives "A=001493": the digits as they stand, the last
// six of them, zeros in front. "A=000000" until an altitude is taken.
class AprsAltitude {
public:
    void take(std::string_view digits) {
        digits = digits.substr(digits.size() > 6 ? digits.size() - 6 : 0);
        kNone.copy(text_.data(), text_.size());
        digits.copy(text_.data() + text_.size() - digits.size(), digits.size());
    }
    // The altitude and the line end.
    void writeLineEnd(platform::OutputFile& out) const {
        writeLineOf(out, std::string_view(text_.data(), text_.size()));
    }

private:
    static constexpr std::string_view kNone = "A=000000";
    std::array<char, kNone.size()> text_{'A', '=', '0', '0', '0', '0', '0', '0'};
};

}  // namespace plotkeep::formats
