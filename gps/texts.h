#pragma once
// Screen texts of the download.

#include <cstddef>
#include <string>
#include <string_view>

namespace plotkeep::gps::text {

// Download menu, by row.
inline constexpr std::string_view kMenuTitle = "Download from GPS ...";
inline constexpr std::string_view kMenuWaypoints = "(1)...Waypoints (PCX5 Format)";
inline constexpr std::string_view kMenuTrackPlk = "(2)...TrackLog  (PLK  Format)";
inline constexpr std::string_view kMenuTrackPcx5 = "(3)...TrackLog  (PCX5 Format)";
inline constexpr std::string_view kMenuReturn = "(4)...Return";

// Target prompt and the header of the exchange screen.
inline constexpr std::string_view kTrackTo = "Download TRACK to ...";
inline constexpr std::string_view kWaypointsTo = "Download WAYPOINTS to ...";
inline constexpr std::string_view kPromptPlk = "<filename.PLK>:      ";
inline constexpr std::string_view kPromptTrk = "<filename.TRK>:      ";
inline constexpr std::string_view kPromptWpt = "<filename.WPT>:      ";
inline constexpr std::string_view kTrackHeader = "Download TRACK to <";
inline constexpr std::string_view kWaypointsHeader = "Download WAYPOINTS to <";
inline constexpr std::string_view kHeaderEnd = ">";

inline constexpr int kProgressRow = 6;
inline constexpr std::string_view kPercentComplete = "% complete...";

// Closing messages.
inline constexpr int kMessageRow = 9;
inline constexpr std::string_view kDownloadComplete = "Download complete !";
inline constexpr std::string_view kImproperRecords = "Improper number of records received !";
inline constexpr std::string_view kNoAnswer = "No answer from GPS !";
inline constexpr std::string_view kAborted = "Download aborted !";
inline constexpr std::string_view kTransmissionError = "Transmission error !";

// The likely cause, two rows under the closing message, where one is known.
// At most 40 characters each: they fit one row.
inline constexpr int kCauseRow = 11;
inline constexpr std::string_view kGpsSendsNmea = "GPS sends NMEA: set it to GRMN/GRMN";
// "GPS data of 21 bytes: model not known": records of a later receiver.
inline std::string unknownDataText(std::size_t dataSize) {
    return "GPS data of " + std::to_string(dataSize) + " bytes: model not known";
}

}  // namespace plotkeep::gps::text
