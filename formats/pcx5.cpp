#include "formats/pcx5.h"

#include <initializer_list>

#include "formats/line_text.h"
#include "platform/files.h"

namespace plotkeep::formats {
namespace {

constexpr std::string_view kDatumHeaderLine =
    "H  R DATUM                 IDX DA            DF            DX            DY            DZ";
constexpr std::string_view kDatumLine =
    "M  G WGS84                 103 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00 "
    "+0.000000e+00";
// clang-format off
constexpr std::string_view kFileHeader[] = {
    "",
    "H  SOFTWARE NAME & VERSION",
    "I  PCX5 2.05",
    "",
    kDatumHeaderLine,
    kDatumLine,
    "",
    "H  COORDINATE SYSTEM",
    "U  LAT LON DM",
};
// clang-format on
constexpr std::string_view kTrackHeaderLine =
    "H  LATITUDE    LONGITUDE    DATE      TIME     ALT    ;track";
constexpr std::string_view kWaypointHeaderLine =
    "H  IDNT   LATITUDE    LONGITUDE    DATE      TIME     ALT   DESCRIPTION"
    "                              PROXIMITY    SYMBOL ;waypts";

// The readers of these files find the fields by column, so every header
// word has its fixed place.
static_assert(kDatumHeaderLine.size() == 89);
static_assert(kDatumLine.size() == 100);
static_assert(kTrackHeaderLine.size() == 60);
static_assert(kWaypointHeaderLine.size() == 128);

// Neither points nor waypoints carry an altitude.
constexpr std::string_view kNoAltitude = " -9999";
constexpr std::string_view kProximityAndSymbol = " 0.00000e+00     0";

// One line from its fields in order. Written piece by piece, so a line of a
// million-point track costs no buffer and a text of any length fits.
void writeFields(platform::OutputFile& out, std::initializer_list<std::string_view> fields) {
    for (std::string_view field : fields) out.write(field);
    out.write("\r\n");
}

}  // namespace

void writeOutputLine(platform::OutputFile& out, std::string_view text) { out.writeLine(text); }

void writePcx5Header(platform::OutputFile& out) {
    for (std::string_view line : kFileHeader) writeOutputLine(out, line);
}

void writeTrackHeader(platform::OutputFile& out) {
    writeOutputLine(out, {});
    writeOutputLine(out, kTrackHeaderLine);
}

// "T  N4812.34567 E01622.12345 05-JUN-98 12:34:56 -9999"
void writeTrackLine(platform::OutputFile& out, const PointText& point) {
    writeLineOf(out, "T  ", point.latitude(), " ", point.longitude(), " ", point.date(), " ",
                point.time(), kNoAltitude);
}

// "H  TN ACTIVE LOG", after the blank line that ends the track before.
void writeTrackNameLine(platform::OutputFile& out, std::string_view name) {
    writeOutputLine(out, {});
    writeLineOf(out, "H  TN ", name);
}

void writeWaypointHeader(platform::OutputFile& out) {
    writeOutputLine(out, {});
    writeOutputLine(out, kWaypointHeaderLine);
}

// One line of 118 characters, shown here in two halves:
// "W  HOME   N4812.34567 E01622.12345 05-JUN-98 12:34:56 -9999 "
// "FRONT DOOR                               0.00000e+00     0"
// The identifier fills 6 columns and the comment 40, blanks included.
void writeWaypointLine(platform::OutputFile& out, std::string_view identifier,
                       const PointText& point, std::string_view comment) {
    writeFields(
        out, {"W  ", identifier, " ", point.latitude(), " ", point.longitude(), " ", point.date(),
              " ", point.time(), kNoAltitude, " ", comment, kProximityAndSymbol});
}

void writeTrackLine(platform::OutputFile& out, const PointText& point, std::string_view altitude) {
    writeLineOf(out, "T  ", point.latitude(), " ", point.longitude(), " ", point.date(), " ",
                point.time(), altitude);
}

void writeWaypointLine(platform::OutputFile& out, std::string_view identifier,
                       const PointText& point, std::string_view comment,
                       std::string_view altitude) {
    writeFields(
        out, {"W  ", identifier, " ", point.latitude(), " ", point.longitude(), " ", point.date(),
              " ", point.time(), altitude, " ", comment, kProximityAndSymbol});
}

}  // namespace plotkeep::formats
