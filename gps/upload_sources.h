#pragma once
// The files an upload reads: PCX5 waypoint files, PLK and PCX5 track
// files, and GPX through the GPX reader. Positions: a PLK record's
// 24-bit values shifted left by 8, so that a download gives the same bytes
// back; a PCX5 line's degrees and minutes rounded to the nearest
// semicircle; GPX degrees likewise. Identifiers and comments are fitted to the receiver, each
// change told through the notice.

#include <string>

#include "formats/receiver_names.h"
#include "gps/upload.h"
#include "gps/upload_records.h"

namespace plotkeep::platform {
class InputFile;
}

namespace plotkeep::gps {

struct UploadSource {
    UploadData data;
    // Lines of the kind (W or T) whose position or time cannot be read.
    unsigned leftOut = 0;
    // GPX: points of the kind left out for a position beyond a pole or 180
    // degrees, and times the receiver cannot hold (before 1989-12-31 or
    // 136 years after), sent as 0.
    long long outOfRange = 0;
    unsigned timesDropped = 0;
};

UploadSource waypointsFromPcx5(platform::InputFile& file, const formats::WaypointNames::Notice& notice);
UploadSource trackFromPlk(platform::InputFile& file);
UploadSource trackFromPcx5(platform::InputFile& file);

// From a GPX file, name as the messages call it: the <wpt> elements; the
// <rte> elements, numbered by routeNumbers from their <number>, each route
// point that names a point of the same route or another one at the same
// place given that point's identifier; the <trkpt> elements, a new track at
// each <trkseg>, time 0 for a point without <time>. Throws FileError for
// more than 20 routes, besides the reader's own.
UploadSource waypointsFromGpx(platform::InputFile& file, const std::string& name,
                              const formats::WaypointNames::Notice& notice);
UploadSource routesFromGpx(platform::InputFile& file, const std::string& name,
                           const formats::WaypointNames::Notice& notice);
UploadSource trackFromGpx(platform::InputFile& file, const std::string& name);

// Seconds since 1989-12-31 00:00 UTC of a PCX5 date and time ("05-JUN-98",
// "12:00:00"; years 95-99 are 1995-1999, the others 2000-2094); 0 for the
// "00-JAN-00" of a point without a time; nothing when unreadable.
std::optional<std::uint32_t> pcx5Time(std::string_view date, std::string_view time);

}  // namespace plotkeep::gps
