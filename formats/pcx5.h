#pragma once
// PCX5 track and waypoint text files: a file header, a header line for the
// kind of data, then one fixed-column line per point. Every line ends in
// CR LF; texts are written exactly as given, nothing is trimmed or padded.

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
inline constexpr int kTime = 39;  // HH:MM:SS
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

void writeOutputLine(platform::OutputFile& out, std::string_view text);
void writePcx5Header(platform::OutputFile& out);
void writeTrackHeader(platform::OutputFile& out);
void writeTrackLine(platform::OutputFile& out, const PointText& point);
void writeWaypointHeader(platform::OutputFile& out);
void writeWaypointLine(platform::OutputFile& out, std::string_view identifier,
                       const PointText& point, std::string_view comment);

// The same lines with an altitude in the ALT column, the 6-character text of
// pcx5AltitudeText (pcx5_fields.h), where the lines above always have none.
void writeTrackLine(platform::OutputFile& out, const PointText& point, std::string_view altitude);
void writeWaypointLine(platform::OutputFile& out, std::string_view identifier,
                       const PointText& point, std::string_view comment,
                       std::string_view altitude);

}  // namespace plotkeep::formats
