#pragma once
// APRS map files: six header lines of numbers, the polylines as pixel
// offsets from the origin, then the labels; and the note beside the map
// with the line for the user's MAPLIST file.
//
//   " 48.2 , LAT of map origin"            the header (six lines like it,
//   " 0.25 , Min Zoom"                      then these two)
//   "*Converted from PCX5 Map file >TRACK.GRM<"
//   "-226,-41"                             a point of a polyline
//   "0,0" " 7 , New Line"                  a polyline ends, the next starts
//   "0,-1"                                 the end of the points
//   "0, Labels start here"
//   "HOME,48.1851,-16.3908,8"              a label

#include <string>
#include <string_view>

#include "platform/files.h"

namespace plotkeep::formats {

// The header values, west longitudes and north latitudes positive.
struct AprsMapHeader {
    float originLatitude;
    float originLongitude;
    float scale;  // pixels per degree
    float centreLatitude;
    float centreLongitude;
    float range;  // miles from the centre
};

void writeMapHeader(platform::OutputFile& map, const AprsMapHeader& header,
                    std::string_view sourceName);
// "-226,-41": x toward the east and y toward the south, whole pixels.
void writeMapPoint(platform::OutputFile& map, float x, float y);
void writeMapNewLine(platform::OutputFile& map);
void writeMapEndOfPoints(platform::OutputFile& map);
void writeMapLabelsStart(platform::OutputFile& map);
// "HOME,48.1851,-16.3908,8": the name without its trailing blanks, the
// position as given (the caller cuts it), the view range as the settings
// hold it.
void writeMapLabel(platform::OutputFile& map, std::string_view name, float latitude,
                   float longitude, std::string_view range);

// The note: three fixed lines, then "ROUTE.MAP,48.14,-16.48,4,": the map's
// name in capitals, the centre rounded down to two decimals, the range.
void writeMapNote(platform::OutputFile& note, std::string_view mapName,
                  const AprsMapHeader& header);
// Whether bytes are a note as writeMapNote writes one, each line with
// CR LF, and nothing else.
bool isMapNote(std::string_view bytes);

}  // namespace plotkeep::formats
