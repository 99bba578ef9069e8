#pragma once
// Screen texts of the realtime tracklog.

#include <string_view>

namespace plotkeep::tracklog::text {

inline constexpr std::string_view kTitle = "Realtime >NMEA 0183 V2.0< TrackLog ...";
inline constexpr std::string_view kSaveTo = "Save TrackLog to ...";
inline constexpr std::string_view kTargetPrompt = "<filename.NME>:      ";

// Interval menu: the title on row 2, the choices on rows 5, 7, ..., 21.
inline constexpr std::string_view kIntervalTitle = "Interval:";

// Logging screen, by row.
inline constexpr std::string_view kLoggingTo = "Realtime TrackLog to <";  // + name
inline constexpr std::string_view kLoggingToEnd = "> ...";
inline constexpr std::string_view kSentences = "Saving $GPRMC, $GPGLL, $PGRMZ";
inline constexpr std::string_view kIntervalLabel = "Interval:  ";  // + interval text
inline constexpr int kCounterRow = 18;
inline constexpr std::string_view kPacketsSaved = " Packets saved...";  // after the count
inline constexpr int kStopHintRow = 22;
inline constexpr std::string_view kStopHint = "Press <X> to stop TrackLog...";

// What the receiver is doing wrong, on the row between the counter and the
// stop hint; gone again once sentences come.
inline constexpr int kHintRow = 20;
inline constexpr std::string_view kNoNmea = "No NMEA from GPS: set it to NMEA 4800";
inline constexpr std::string_view kSendsGrmn = "GPS sends GRMN: set it to NMEA 4800";
// The receiver unplugged: kGpsGone, the count of sets saved, kSetsSaved.
inline constexpr std::string_view kGpsGone = "GPS gone: ";
inline constexpr std::string_view kSetsSaved = " sets saved";

// The same from gpsd: on the hint row, and for the menu's offer on the row
// under the title where a port that cannot be opened is told.
inline constexpr std::string_view kNoNmeaFromGpsd = "No NMEA from gpsd: is a GPS attached?";
inline constexpr std::string_view kGpsdGone = "gpsd gone: ";
inline constexpr std::string_view kNoGpsdAt = "No gpsd at ";  // + HOST:PORT
inline constexpr std::string_view kLogFromGpsd = "Port busy: log from gpsd? (Y/N)";
// X before the first set, where a file of the name was there.
inline constexpr std::string_view kOldFileKept = "No set saved: old file kept";

}  // namespace plotkeep::tracklog::text
