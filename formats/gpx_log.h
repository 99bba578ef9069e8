#pragma once
// A GPX track written by the realtime log, one point per saved set, that is
// a whole document after every point:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <gpx version="1.1" creator="Plotkeep 3.01" xmlns="http://www.topografix.com/GPX/1/1">
//     <trk>
//       <trkseg>
//         <trkpt lat="48.2057500" lon="16.3687167"><ele>30.5</ele><time>...</time></trkpt>
//       </trkseg>
//     </trk>
//   </gpx>
//
// (each point on one line, its time as "1998-06-05T12:00:01Z"). Each
// point is written over the closing tags after the one before it,
// and the closing tags again after it (OutputFile::rewriteEnd), so a copy
// taken at any moment, or what a power cut leaves, is valid GPX. Before the
// first point the document is the head and "</gpx>". Only numbers and times
// are written, so nothing needs escaping and the bytes are built here
// rather than by the GPX writer, which cannot take back its closing tags.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plotkeep::formats {

// The declaration and the <gpx> start tag, each on its line.
std::string gpxLogHead();
// What closes a document without a point yet, and one with a track.
inline constexpr std::string_view kGpxLogEndEmpty = "</gpx>\n";
inline constexpr std::string_view kGpxLogEndTrack = "    </trkseg>\n  </trk>\n</gpx>\n";
// What starts the track, and what ends one segment and starts the next.
inline constexpr std::string_view kGpxLogTrackStart = "  <trk>\n    <trkseg>\n";
inline constexpr std::string_view kGpxLogNextSegment = "    </trkseg>\n    <trkseg>\n";

// A point of the log, from the sentences of one set.
struct GpxLogPoint {
    std::string line;       // the <trkpt> element, indented, with its "\n"
    std::int64_t time = 0;  // seconds since 1970 (UTC), of the RMC's date and time
};

// The point a sound $GPRMC (any talker) gives: position, and the time with
// the RMC's own date (two-digit years: 1990 to 2089); <ele> from $PGRMZ
// (feet or metres) when altitude holds one, else from a $GPGGA in gga (in
// metres) when that holds a sound one. Nothing for an RMC without a valid
// fix, date or time.
std::optional<GpxLogPoint> gpxLogPointOf(std::string_view rmc, std::string_view altitude,
                                         std::string_view gga);

// Whether a line is a sound GGA sentence of any talker with a fix.
bool isSoundGga(std::string_view line);

}  // namespace plotkeep::formats
