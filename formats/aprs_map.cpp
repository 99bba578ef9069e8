/*
 * Writes an APRS map and its note as text lines, and recognises such a note again. No state is
 * kept between calls, so the caller sets the order: header, points with breaks between polylines,
 * end of points, labels start, labels. The note's writer and its check share one table of fixed
 * lines, so a change there alters what is recognised too.
 */
#include "formats/aprs_map.h"

#include <algorithm>
#include <cfloat>
#include <utility>

#include "formats/number_text.h"

namespace plotkeep::formats {
namespace {

// The header lines of the map, after their numbers.
constexpr std::string_view kOriginLatitude = ", LAT of map origin";
constexpr std::string_view kOriginLongitude = ", LON of map origin";
constexpr std::string_view kScale = ", Pixels per degree vert";
constexpr std::string_view kCentreLatitude = ", LAT of center";
constexpr std::string_view kCentreLongitude = ", LON of center";
constexpr std::string_view kRange = ", Map range from center in miles";
constexpr std::string_view kMinZoom = " 0.25 , Min Zoom";
constexpr std::string_view kConvertedFrom = "*Converted from PCX5 Map file >";  // name, "<"
constexpr std::string_view kNewLine[] = {"0,0", " 7 , New Line"};
constexpr std::string_view kEndOfPoints = "0,-1";
constexpr std::string_view kLabelsStart = "0, Labels start here";
constexpr std::string_view kNoteLines[] = {
    "* Add this line to your APRS MAPLIST file.",
    "* Place smaller maps BEHIND larger maps !",
    " ",
};

// A value that a damaged number field drove beyond a float's range stops
// at the largest float, so that every text written stays a number.
float single(double value) {
    // The clamp comes before the cast because converting a double outside float's range is
    // undefined behaviour.
    return static_cast<float>(std::clamp<double>(value, -FLT_MAX, FLT_MAX));
}

}  // namespace

// " 48.2 , LAT of map origin" and the five lines like it.
void writeMapHeader(platform::OutputFile& map, const AprsMapHeader& header,
                    std::string_view sourceName) {
    const std::pair<float, std::string_view> lines[] = {
        {header.originLatitude, kOriginLatitude},
        {header.originLongitude, kOriginLongitude},
        {header.scale, kScale},
        {header.centreLatitude, kCentreLatitude},
        {header.centreLongitude, kCentreLongitude},
        {header.range, kRange},
    };
    // The table's order is the order in the file.
    for (auto [value, label] : lines) {
        writeNumber(map, value);
        map.writeLine(label);
    }
    map.writeLine(kMinZoom);
    map.write(kConvertedFrom);
    map.write(sourceName);
    map.writeLine("<");
}

// Nothing is rounded here, so whole pixels must come from the caller.
void writeMapPoint(platform::OutputFile& map, float x, float y) {
    map.write(leftTrimmed(numberText(x)));
    map.write(",");
    map.writeLine(leftTrimmed(numberText(y)));
}

void writeMapNewLine(platform::OutputFile& map) {
    for (std::string_view line : kNewLine) map.writeLine(line);
}

void writeMapEndOfPoints(platform::OutputFile& map) { map.writeLine(kEndOfPoints); }

void writeMapLabelsStart(platform::OutputFile& map) { map.writeLine(kLabelsStart); }

void writeMapLabel(platform::OutputFile& map, std::string_view name, float latitude,
                   float longitude, std::string_view range) {
    // For an empty or all-blank name the search gives npos, and npos + 1 wraps to 0, which leaves
    // an empty name.
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    map.write(name);
    map.write(",");
    map.write(leftTrimmed(numberText(latitude)));
    map.write(",");
    map.write(leftTrimmed(numberText(longitude)));
    map.write(",");
    map.writeLine(range);
}

void writeMapNote(platform::OutputFile& note, std::string_view mapName,
                  const AprsMapHeader& header) {
    for (std::string_view line : kNoteLines) note.writeLine(line);
    std::string line(mapName);
    // Only the map's name is in the line so far. Bytes outside a to z stay as they are, whatever
    // the locale.
    for (char& c : line)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    auto hundredths = [](float value) {
        // Rounding down goes toward the smaller number, not toward zero: 48.1851 becomes 48.18,
        // but -16.3908 becomes -16.4.
        return leftTrimmed(numberText(single(floorOf(static_cast<double>(value) * 100) / 100)));
    };
    line += ",";
    line += hundredths(header.centreLatitude);
    line += ",";
    line += hundredths(header.centreLongitude);
    line += ",";
    line += leftTrimmed(numberText(header.range));
    line += ",";
    note.writeLine(line);
}

bool isMapNote(std::string_view rest) {
    for (std::string_view line : kNoteLines) {
        // The first test guards the second: substr would throw if rest were shorter than the line.
        if (!rest.starts_with(line) || !rest.substr(line.size()).starts_with("\r\n")) return false;
        rest.remove_prefix(line.size() + 2);
    }
    // The comma is the one writeMapNote puts after the range; the fields before it are not
    // examined.
    if (!rest.ends_with(",\r\n")) return false;
    // Only the final CR LF goes, so a break still found means a further line.
    rest.remove_suffix(2);
    return rest.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace plotkeep::formats
