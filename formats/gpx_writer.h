#pragma once
// GPX 1.1 written as it is made, point after point, in constant memory,
// through libxml2's xmlTextWriter, which does the escaping and the
// encoding:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <gpx version="1.1" creator="Plotkeep VERSION" xmlns="http://www.topografix.com/GPX/1/1">
//     <wpt lat="48.2057611" lon="16.3689806">
//       <name>HOME</name>
//       <cmt>FRONT DOOR</cmt>
//     </wpt>
//     <trk>
//       <trkseg>
//         <trkpt lat="48.2057611" lon="16.3689806">
//           <ele>171.3</ele>
//           <time>2026-12-25T10:20:30Z</time>
//         </trkpt>
//       ...
//
// The bytes go to the program's own OutputFile, so the target takes its
// name only when the caller closes that file after finish(). Waypoints come
// first, then the routes, then one track, as the schema orders them:
//
//     <rte>
//       <name>TRIP</name>
//       <number>3</number>
//       <rtept lat="48.2057611" lon="16.3689806">
//         <name>HOME</name>
//       </rtept>
//     ...

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/gpx_values.h"

namespace plotkeep::platform {
class OutputFile;
}

namespace plotkeep::formats {

// A position in decimal degrees: whole numbers of 10^-decimals degree.
struct GpxPosition {
    std::int64_t latitude = 0;
    std::int64_t longitude = 0;
    int decimals = 7;
};

// A PLK record's position: 7 decimals, a tenth of its unit of about 2.1 *
// 10^-5 degree, so that the record comes back from the text unchanged. A
// stored latitude of 400000h to BFFFFFh lies beyond a pole.
GpxPosition gpxPositionOfPlk(const std::array<std::uint8_t, 3>& latitude,
                             const std::array<std::uint8_t, 3>& longitude);
// A receiver's 32-bit latitude and longitude, 2^31 = 180 degrees: 9
// decimals, which keep every one of the 32 bits.
GpxPosition gpxPositionOfSemicircles(std::int32_t latitude, std::int32_t longitude);
// Degrees and minutes in units of 10^-minuteDecimals minute, signed (south
// and west negative), as PCX5 (5 decimals) and NMEA (3) give them: 7
// decimals.
GpxPosition gpxPositionOfMinutes(std::int64_t latitude, std::int64_t longitude, int minuteDecimals);

// What GPX tells of a point besides its position; each may be missing.
struct GpxFix {
    GpxPosition position;
    std::optional<UtcSeconds> time;
    std::optional<std::int32_t> elevation;  // decimetres
};

class GpxWriter {
public:
    // Writes the XML declaration and the opening <gpx> element.
    explicit GpxWriter(platform::OutputFile& out);
    // Without finish(): the document stays open; the caller drops the file.
    ~GpxWriter();
    GpxWriter(const GpxWriter&) = delete;
    GpxWriter& operator=(const GpxWriter&) = delete;

    // A <wpt>. name and comment are bytes of the receiver's character set,
    // ASCII; other bytes are taken as ISO 8859-1 and control characters as
    // blanks. Trailing blanks are cut, and an empty text is left out. False,
    // with nothing written, for a position beyond a pole or beyond 180
    // degrees.
    bool waypoint(const GpxFix& fix, std::string_view name, std::string_view comment);
    // Begins a <rte>, ending the one before; its name as a waypoint's (left
    // out when empty) and its number.
    void route(std::string_view name, std::optional<unsigned> number);
    // A <rtept> of the route begun last, as a waypoint: false, with nothing
    // written, for a position out of range.
    bool routePoint(const GpxFix& fix, std::string_view name, std::string_view comment);
    // Begins a <trk> with its <name> (left out when empty), ending the
    // track before; its first point begins a segment. Without it, the
    // first track point begins a track with no name.
    void track(std::string_view name);
    // A <trkpt>; startsSegment begins a new <trkseg>. False for a position
    // out of range, as above: the point is left out, and the segment it
    // would have begun begins with the next point written.
    bool trackPoint(const GpxFix& fix, bool startsSegment);
    // The names and comments given from now on are UTF-8 already (a
    // receiver's texts read through its own character set); control
    // characters still become blanks and trailing blanks are cut.
    void takeUtf8Texts();
    // Closes every element and hands the last bytes to the file.
    void finish();

    // The text the file names as its creator: "Plotkeep " and the version.
    static std::string_view creator();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace plotkeep::formats
