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
}  // namespace trackColumns

// Column positions (1-based) of the W line.
namespace waypointColumns {
inline constexpr int kIdentifier = 4;  // 6 characters
inline constexpr int kLatitude = 11;
inline constexpr int kLongitude = 23;
}  // namespace waypointColumns

void writeOutputLine(platform::OutputFile& out, std::string_view text);
void writePcx5Header(platform::OutputFile& out);
void writeTrackHeader(platform::OutputFile& out);
void writeTrackLine(platform::OutputFile& out, const PointText& point);
void writeWaypointHeader(platform::OutputFile& out);
void writeWaypointLine(platform::OutputFile& out, std::string_view identifier,
                       const PointText& point, std::string_view comment);

}  // namespace plotkeep::formats
