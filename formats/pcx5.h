#pragma once
// PCX5 track and waypoint text files: a file header, a header line for the
// kind of data, then one fixed-column line per point. Every line ends in
// CR LF; texts are written exactly as given, nothing is trimmed or padded.

#include <cstddef>
#include <string_view>

#include "formats/point_text.h"

namespace plotkeep::platform {
class OutputFile;
}

namespace plotkeep::formats {

// Column positions (1-based) of the T line that the PCX5 readers use.
namespace trackColumns {
inline constexpr int kLatitude = 4;    // hemisphere letter, then DDMM.mmmmm
inline constexpr int kLongitude = 16;  // hemisphere letter, then DDDMM.mmmmm
inline constexpr int kDate = 29;
inline constexpr int kTime = 39;      // HH:MM:SS
inline constexpr int kAltitude = 47;  // 6 columns, whole metres; " -9999" for none
}  // namespace trackColumns

// Column positions (1-based) of the W line.
namespace waypointColumns {
inline constexpr int kIdentifier = 4;  // 6 characters
inline constexpr int kLatitude = 11;
inline constexpr int kLongitude = 23;
inline constexpr int kDate = 36;
inline constexpr int kTime = 46;
inline constexpr int kAltitude = 54;
inline constexpr int kComment = 61;  // 40 characters
}  // namespace waypointColumns

// The kind of a line, by its first letter.
inline bool isTrackLine(std::string_view line) { return line.starts_with('T'); }
inline bool isWaypointLine(std::string_view line) { return line.starts_with('W'); }
inline bool isHeaderLine(std::string_view line) { return line.starts_with('H'); }

// The part of a fixed-column line at 1-based column first; shorter or empty
// where the line ends early. Inline: a track line is cut into its columns
// millions of times.
inline std::string_view pcx5Column(std::string_view line, int first, std::size_t width) {
    const auto start = static_cast<std::size_t>(first - 1);
    if (start >= line.size()) return {};
    return line.substr(start, width);
}

// A T or W line read back by its columns: the same parts as a PointText
// gives, views into the line. A line cut short gives its parts cut short or
// empty, never a failure; nothing is checked, the parts are what stands in
// the columns.
template <int Latitude, int Longitude, int Date, int Time, int Altitude>
class Pcx5PointLine {
public:
    explicit Pcx5PointLine(std::string_view line) : line_(line) {}

    std::string_view line() const { return line_; }

    // "N4812.34567"
    std::string_view latitude() const { return at(Latitude, 11); }
    std::string_view latHemisphere() const { return at(Latitude, 1); }
    std::string_view latDegrees() const { return at(Latitude + 1, 2); }
    std::string_view latMinutes() const { return at(Latitude + 3, 8); }

    // "E01622.12345"
    std::string_view longitude() const { return at(Longitude, 12); }
    std::string_view lonHemisphere() const { return at(Longitude, 1); }
    std::string_view lonDegrees() const { return at(Longitude + 1, 3); }
    std::string_view lonMinutes() const { return at(Longitude + 4, 8); }

    // "05-JUN-98"
    std::string_view date() const { return at(Date, 9); }
    std::string_view day() const { return at(Date, 2); }
    std::string_view month() const { return at(Date + 3, 3); }
    std::string_view year() const { return at(Date + 7, 2); }

    // "12:34:56"
    std::string_view time() const { return at(Time, 8); }
    std::string_view hours() const { return at(Time, 2); }
    std::string_view minutes() const { return at(Time + 3, 2); }
    std::string_view seconds() const { return at(Time + 6, 2); }

    // The ALT column, " -9999" for none (pcx5_fields.h reads it).
    std::string_view altitude() const { return at(Altitude, 6); }

protected:
    std::string_view at(int first, std::size_t width) const {
        return pcx5Column(line_, first, width);
    }

private:
    std::string_view line_;
};

// "T  N4812.34567 E01622.12345 05-JUN-98 12:34:56 -9999"
class Pcx5TrackLine
    : public Pcx5PointLine<trackColumns::kLatitude, trackColumns::kLongitude, trackColumns::kDate,
                           trackColumns::kTime, trackColumns::kAltitude> {
public:
    using Pcx5PointLine::Pcx5PointLine;
};

// "W  HOME   N4812.34567 E01622.12345 05-JUN-98 12:34:56 -9999 FRONT DOOR ..."
class Pcx5WaypointLine : public Pcx5PointLine<waypointColumns::kLatitude,
                                              waypointColumns::kLongitude, waypointColumns::kDate,
                                              waypointColumns::kTime, waypointColumns::kAltitude> {
public:
    using Pcx5PointLine::Pcx5PointLine;

    // "HOME  ": six characters, blanks after a shorter name.
    std::string_view identifier() const { return at(waypointColumns::kIdentifier, 6); }
    // Forty characters.
    std::string_view comment() const { return at(waypointColumns::kComment, 40); }
};

void writeOutputLine(platform::OutputFile& out, std::string_view text);
void writePcx5Header(platform::OutputFile& out);
void writeTrackHeader(platform::OutputFile& out);
void writeTrackLine(platform::OutputFile& out, const PointText& point);
// "H  TN ACTIVE LOG": the name of the track whose header and lines follow.
void writeTrackNameLine(platform::OutputFile& out, std::string_view name);
void writeWaypointHeader(platform::OutputFile& out);
void writeWaypointLine(platform::OutputFile& out, std::string_view identifier,
                       const PointText& point, std::string_view comment);

// The same lines with an altitude in the ALT column, the 6-character text of
// pcx5AltitudeText (pcx5_fields.h), where the lines above always have none.
void writeTrackLine(platform::OutputFile& out, const PointText& point, std::string_view altitude);
void writeWaypointLine(platform::OutputFile& out, std::string_view identifier,
                       const PointText& point, std::string_view comment, std::string_view altitude);

}  // namespace plotkeep::formats
