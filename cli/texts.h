#pragma once
// The command line's texts: the usage of every command, made from its
// options' table, and its messages. A message is written as
// "plotkeep: COMMAND: " and one of these.

#include <string_view>

#include "cli/options.h"

namespace plotkeep::cli::text {

inline constexpr std::string_view kProgram = "plotkeep";

inline constexpr std::string_view kUsageHead =
    "usage: plotkeep                      the menus, on a 40 x 25 screen\n"
    "       plotkeep /?                   the settings file and the PLK format\n"
    "       plotkeep --help | -h          this text\n"
    "       plotkeep --version            the version\n";

// Every command's synopsis, as the head of its usage.
inline constexpr std::string_view kConvertSynopsis =
    "plotkeep convert [OPTIONS] SOURCE... [-o TARGET]";
inline constexpr std::string_view kDownloadSynopsis =
    "plotkeep download waypoints|track|routes [OPTIONS] -o TARGET";
inline constexpr std::string_view kUploadSynopsis =
    "plotkeep upload waypoints|routes|track [OPTIONS] FILE";
inline constexpr std::string_view kLogSynopsis = "plotkeep log [OPTIONS] -o TARGET.nme";
inline constexpr std::string_view kPortsSynopsis = "plotkeep ports";

inline constexpr std::string_view kConvertAbout =
    "Converts each SOURCE as the conversion menu does, into the format of --to:\n"
    "  plk to trk, nme or hst;  trk to hst or nme;  nme to hst or txt;  grm to map;\n"
    "  plk, trk, wpt or nme to gpx;  gpx to plk, trk, wpt or nme\n"
    "(plk PLK track, trk PCX5 track, wpt PCX5 waypoints, nme NMEA, grm PCX5 map,\n"
    "hst APRS history, map APRS map, txt GARtrip text, gpx GPX 1.1). Each SOURCE\n"
    "becomes its name without its extension, plus the target's, beside it or in\n"
    "the directory -o names; one SOURCE may be given its TARGET.\n";
inline constexpr OptionEntry kConvertOptions[] = {
    {"from", 0, "plk|trk|wpt|nme|grm|gpx", "the sources' format (default: each name's extension)"},
    {"to", 0, "trk|nme|hst|map|txt|plk|wpt|gpx",
     "the target's format (default: TARGET's extension)"},
    {"output", 'o', "TARGET", "the target file, or the directory of the targets"},
    {"waypoints", 0, "FILE",
     "the PCX5 waypoint file combined into an APRS history\n"
     "or put before a track's GPX"},
    {"routes", 0, "", "gpx to wpt: the route points as well"},
    {"aprs-track-char", 0, "C", "APRS symbol of track points (default: plotkeep.ini, else /)"},
    {"aprs-waypoint-char", 0, "C", "APRS symbol of waypoints (default: plotkeep.ini, else \\)"},
    {"aprs-range", 0, "N",
     "range of an APRS map's labels: 1 2 4 8 16 32 64\n"
     "(default: plotkeep.ini, else 8)"},
    {"jobs", 'j', "N", "convert N sources at once (default: the machine's cores)"},
    {"quiet", 'q', "", "no progress line and no notices"},
    {"help", 'h', "", "this text"},
};

inline constexpr std::string_view kDownloadAbout =
    "Downloads the receiver's waypoints or its track log over the Garmin protocol\n"
    "at 9600 baud. TARGET's extension chooses the format as in the menu: .wpt for\n"
    "the waypoints (any name but .gpx is taken), .plk or .trk for the track; or\n"
    ".gpx for GPX 1.1 of either, with the receiver's full positions; the routes\n"
    "go to a .gpx file.\n";
inline constexpr OptionEntry kDownloadOptions[] = {
    {"port", 0, "DEVICE",
     "the receiver's serial device (default: COM1 or COM2 of\n"
     "plotkeep.ini: the file COM1 here, else /dev/ttyS0)"},
    {"model", 0, "40|45|75",
     "the receiver meant: a GPS of another product is\n"
     "refused before anything is written"},
    {"baud", 0, "RATE",
     "19200, 38400, 57600 or 115200: the link's rate where the receiver\n"
     "takes it, back to 9600 at the end (default 9600)"},
    {"output", 'o', "TARGET", "the file to write"},
    {"quiet", 'q', "", "no progress line"},
    {"help", 'h', "", "this text"},
};

inline constexpr std::string_view kUploadAbout =
    "Sends waypoints (a .wpt or .gpx FILE), routes (the <rte> of a .gpx FILE) or a\n"
    "track log (a .plk, .trk or .gpx FILE) to the receiver over the Garmin\n"
    "protocol at 9600 baud. Names are fitted to the receiver, each change told.\n";
inline constexpr OptionEntry kUploadOptions[] = {
    {"port", 0, "DEVICE", "the receiver's serial device (default as for download)"},
    {"baud", 0, "RATE", "the link's rate, as for download (default 9600)"},
    {"quiet", 'q', "", "no progress line and no notices"},
    {"help", 'h', "", "this text"},
};

inline constexpr std::string_view kLogAbout =
    "Records the receiver's NMEA sentences at 4800 baud: a set of the latest\n"
    "$GPRMC, $GPGLL and $PGRMZ each interval, appended as they come, until\n"
    "Ctrl-C, SIGTERM, SIGHUP or the duration; every whole set stays.\n";
inline constexpr OptionEntry kLogOptions[] = {
    {"port", 0, "DEVICE", "the receiver's serial device (default as for download)"},
    {"interval", 0, "SECONDS", "2 5 10 20 30 60 120 300 or 600 (default 2)"},
    {"duration", 0, "SECONDS", "end after this long (default: until a signal)"},
    {"output", 'o', "TARGET", "the file to write"},
    {"quiet", 'q', "", "no progress line"},
    {"help", 'h', "", "this text"},
};

inline constexpr std::string_view kPortsAbout =
    "Lists the serial devices: each path, whether this user may open it, its\n"
    "/dev/serial/by-id name, and which devices COM1 and COM2 mean here.\n";
inline constexpr OptionEntry kPortsOptions[] = {
    {"help", 'h', "", "this text"},
};

inline constexpr std::string_view kUsageTail =
    "Exit status: 0 done, 1 failed, 2 a usage error. See man plotkeep.\n";

// Usage errors.
inline constexpr std::string_view kUnknownCommand = "unknown command ";  // + name
inline constexpr std::string_view kSeeHelp = " (see plotkeep --help)";
inline constexpr std::string_view kPairs =
    "the conversions are plk to trk, nme or hst; trk to hst or nme; nme to hst or txt; "
    "grm to map; plk, trk, wpt or nme to gpx; gpx to plk, trk, wpt or nme";

// Closing words of the jobs.
inline constexpr std::string_view kNoPositionSentence = "no $GPRMC or $GPGLL sentence found";
inline constexpr std::string_view kPointsReduced = "more than 2990 track points: thinned to 2990";
inline constexpr std::string_view kLabelsReduced =
    "199 waypoints or more: the first 199 are labels";
inline constexpr std::string_view kAddToMaplist = "add the line of ";  // + note
inline constexpr std::string_view kAddToMaplistEnd = " to your APRS MAPLIST file";
inline constexpr std::string_view kTargetIsSource = "the target is the source file";
inline constexpr std::string_view kImproperRecords =
    "the GPS announced an improper number of records";
// The other words of a stopped link are gps::text::linkStopWords.
inline constexpr std::string_view kAborted = "download aborted";
inline constexpr std::string_view kUploadAborted = "upload aborted";
inline constexpr std::string_view kGpsGone = "the GPS has gone";  // + sets saved

}  // namespace plotkeep::cli::text
