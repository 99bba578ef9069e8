#pragma once
// Screen texts of the download.

#include <cstddef>
#include <string>
#include <string_view>

#include "gps/garmin_link.h"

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
// The receiver's product description, under the percentage.
inline constexpr int kProductRow = 7;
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
// The words for a link that stopped, the one set both faces use: the
// menu's closing message, the command line's line (whose "aborted" each
// command words as its own: "download aborted") and the cause under the
// message, where one is known.
struct LinkStopWords {
    std::string_view message;
    std::string_view line;
    std::string_view cause;
};
inline LinkStopWords linkStopWords(LinkStopped::Reason reason) {
    using Reason = LinkStopped::Reason;
    switch (reason) {
        case Reason::aborted:
            return {kAborted, "aborted", {}};
        case Reason::transmissionError:
            return {kTransmissionError, "transmission error: damaged packets again and again", {}};
        case Reason::hungUp:
            return {kNoAnswer, "the serial line has hung up", {}};
        case Reason::nmeaText:
            return {kNoAnswer, "no answer from GPS", kGpsSendsNmea};
        case Reason::noAnswer:
            break;
    }
    return {kNoAnswer, "no answer from GPS", {}};
}

// "GPS data of 21 bytes: model not known": records of a later receiver.
inline std::string unknownDataText(std::size_t dataSize) {
    return "GPS data of " + std::to_string(dataSize) + " bytes: model not known";
}

// "GPS data of 21 bytes: not a D302 record": a record that does not fit the
// type the receiver named.
inline std::string notOfTypeText(std::size_t dataSize, unsigned type) {
    return "GPS data of " + std::to_string(dataSize) + " bytes: not a D" + std::to_string(type) +
           " record";
}
// A whole download of nothing.
inline constexpr std::string_view kNoTrackPoints = "GPS holds no track points";
inline constexpr std::string_view kNoWaypoints = "GPS holds no waypoints";
inline constexpr std::string_view kNoRoutes = "GPS holds no routes";

}  // namespace plotkeep::gps::text
