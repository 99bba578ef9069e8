/*
 * Holds the words the commands print, as compile-time constants: synopses, descriptions, option
 * tables and pieces of messages. The tables are more than text: parseOptions looks the user's
 * arguments up in such a table and optionLines lays the same entries out as help, so editing an
 * entry changes what is accepted as well as what is shown. Several messages are fragments whose
 * blanks at the ends matter, since a name or a count is joined directly to them.
 */
#pragma once
// The command line's texts: the usage of every command, made from its
// options' table, and its messages. A message is written as
// "plotkeep: COMMAND: " and one of these.

#include <string_view>

#include "cli/options.h"

namespace plotkeep::cli::text {

// The synopses below and the hints in parseOptions spell the name out themselves, so changing this
// constant alone does not change them.
inline constexpr std::string_view kProgram = "plotkeep";

// Aligned by hand with blanks, so a new line has to bring its description to the same column as
// the others.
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
inline constexpr std::string_view kLogSynopsis =
    "plotkeep log [OPTIONS] [--gpsd [HOST[:PORT]]] -o TARGET.nme";
inline constexpr std::string_view kPortsSynopsis = "plotkeep ports";

// The convert command's usage is made from its table of pairs
// (convert_command.cpp): the pairs, the formats' names, then this.
inline constexpr std::string_view kConvertAboutHead =
    "Converts each SOURCE as the conversion menu does, into the format of --to:\n";
// Unlike the descriptions of the other commands this holds no line breaks: the two literals join
// into one line wider than 80 columns, which still has to be wrapped and ended when printed.
inline constexpr std::string_view kConvertAboutTail =
    "Each SOURCE becomes its name without its extension, plus the target's, beside it "
    "or in the directory -o names; one SOURCE may be given its TARGET.";

inline constexpr std::string_view kDownloadAbout =
    "Downloads the receiver's waypoints or its track log over the Garmin protocol\n"
    "at 9600 baud. TARGET's extension chooses the format as in the menu: .wpt for\n"
    "the waypoints (any name but .gpx is taken), .plk or .trk for the track; or\n"
    ".gpx for GPX 1.1 of either, with the receiver's full positions; the routes\n"
    "go to a .gpx file. Every Garmin serial receiver is read in its own data\n"
    "types (names, altitudes, times, several tracks), as it names them.\n";
// The line breaks inside a help text only shape the source, as optionLines turns them into blanks
// and wraps anew. The widest head here is "    --model 40|45|75" with 20 characters, so the help
// starts after 2 + 20 + 2 = 24 columns and has 56 left. The third field is shown, not enforced:
// parseOptions tests only whether it is empty, so the choices it lists have to be checked by the
// command.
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
// There is no --output here, so parseOptions refuses "-o" for an upload as an unknown option.
inline constexpr OptionEntry kUploadOptions[] = {
    {"port", 0, "DEVICE", "the receiver's serial device (default as for download)"},
    {"baud", 0, "RATE", "the link's rate, as for download (default 9600)"},
    {"quiet", 'q', "", "no progress line and no notices"},
    {"help", 'h', "", "this text"},
};

inline constexpr std::string_view kLogAbout =
    "Records the receiver's NMEA sentences at 4800 baud, or from gpsd: a set of\n"
    "the latest $GPRMC, $GPGLL and $PGRMZ (those the receiver sends) each\n"
    "interval, as NMEA lines or, for a TARGET ending in .gpx, as GPX track\n"
    "points, until Ctrl-C, SIGTERM, SIGHUP or the duration. Every set is on the\n"
    "disk before the next; an old TARGET is replaced at the first set.\n";
// An entry either requires a value or takes none, so the optional address of --gpsd cannot be its
// value. The option is a flag and the address an operand: "--gpsd host:2947" gives the flag and
// the operand "host:2947", while "--gpsd=host:2947" is refused with "takes no value".
inline constexpr OptionEntry kLogOptions[] = {
    {"port", 0, "DEVICE", "the receiver's serial device (default as for download)"},
    {"gpsd", 0, "", "from gpsd at the operand HOST[:PORT] (default localhost:2947)"},
    {"device", 0, "PATH", "with --gpsd: the one of gpsd's receivers to log"},
    {"interval", 0, "SECONDS", "2 5 10 20 30 60 120 300 or 600 (default 2)"},
    {"duration", 0, "SECONDS", "end after this long (default: until a signal)"},
    {"output", 'o', "TARGET", "the file to write; strftime fields (%F) make one a UTC day"},
    {"append", 0, "", "add to TARGET instead of replacing it"},
    {"split", 0, "daily", "a new file at each UTC midnight, -%F before the extension"},
    {"quiet", 'q', "", "no progress line"},
    {"help", 'h', "", "this text"},
};

inline constexpr std::string_view kPortsAbout =
    "Lists the serial devices: each path, whether this user may open it, its\n"
    "/dev/serial/by-id name, and which devices COM1 and COM2 mean here.\n";
// With this table ports goes through the same parser as the other commands, which refuses every
// option but --help and -h.
inline constexpr OptionEntry kPortsOptions[] = {
    {"help", 'h', "", "this text"},
};

inline constexpr std::string_view kUsageTail =
    "Exit status: 0 done, 1 failed, 2 a usage error. See man plotkeep.\n";

// Usage errors.
inline constexpr std::string_view kUnknownCommand = "unknown command ";  // + name
// Names no command, unlike the hint in parseOptions, because it serves where the command itself is
// not known. The leading blank lets it follow a name directly.
inline constexpr std::string_view kSeeHelp = " (see plotkeep --help)";

// Closing words of the jobs.
inline constexpr std::string_view kNoPositionSentence = "no $GPRMC or $GPGLL sentence found";
// The limit is written out as text, here and in the next message, so a change of the limit itself
// has to be repeated by hand.
inline constexpr std::string_view kPointsReduced = "more than 2990 track points: thinned to 2990";
inline constexpr std::string_view kLabelsReduced =
    "199 waypoints or more: the first 199 are labels";
// The note goes between this and kAddToMaplistEnd; the blanks that part it from the words are in
// the two pieces.
inline constexpr std::string_view kAddToMaplist = "add the line of ";  // + note
inline constexpr std::string_view kAddToMaplistEnd = " to your APRS MAPLIST file";
inline constexpr std::string_view kTargetIsSource = "the target is the source file";
inline constexpr std::string_view kImproperRecords =
    "the GPS announced an improper number of records";
// The other words of a stopped link are gps::text::linkStopWords.
inline constexpr std::string_view kAborted = "download aborted";
// uploadCommand hands this to linkStopText along with the reason of a stopped link.
inline constexpr std::string_view kUploadAborted = "upload aborted";
// Ends without a colon, unlike kGpsdGone, so a count cannot be joined to both in the same way.
inline constexpr std::string_view kGpsGone = "the GPS has gone";  // + sets saved
inline constexpr std::string_view kGpsdGone = "gpsd gone: ";      // + N sets saved
inline constexpr std::string_view kOldLogKept = "no set saved, the old file kept";

}  // namespace plotkeep::cli::text
