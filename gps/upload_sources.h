#pragma once
// The files an upload reads: PCX5 waypoint files, PLK and PCX5 track
// files, and GPX through the GPX reader. Positions: a PLK record's
// 24-bit values shifted left by 8, so that a download gives the same bytes
// back; a PCX5 line's position and time as every reader of PCX5 files
// reads them (formats/pcx5_fields.h: two-digit years 1990 to 2089), the
// position rounded to the nearest semicircle; GPX degrees likewise.
// Names are kept as the source has them: nameForReceiver fits them once
// the receiver is known.

#include <string>
#include <vector>

#include "formats/receiver_names.h"
#include "gps/upload.h"
#include "gps/upload_records.h"

namespace plotkeep::platform {
class InputFile;
}

namespace plotkeep::gps {

struct UploadSource {
    UploadData data;
    // Lines of the kind (W or T) whose position cannot be read; a date
    // that cannot be read is no time.
    unsigned leftOut = 0;
    // GPX: points of the kind left out for a position beyond a pole or 180
    // degrees, and times the receiver cannot hold (before 1989-12-31 or
    // 136 years after), sent as 0.
    long long outOfRange = 0;
    unsigned timesDropped = 0;
    // GPX routes: each route whose number the upload does not send, as a
    // line to tell ("route \"BACK\": number 25 is not 0 to 19, sent as 2").
    std::vector<std::string> renumbered;
    // GPX: what the reader tells of the file ("<gpx> in no namespace: read
    // as GPX 1.1"), to be told as a conversion tells it.
    std::vector<std::string> readerNotices;
};

UploadSource waypointsFromPcx5(platform::InputFile& file);
UploadSource trackFromPlk(platform::InputFile& file);
UploadSource trackFromPcx5(platform::InputFile& file);

// From a GPX file, name as the messages call it: the <wpt> elements with
// their <ele>; the <rte> elements, numbered by routeNumbers from their
// <number>, with the file's waypoints for their naming; the <trkpt>
// elements, a track at each <trk> (named by its <name>), a new segment at
// each <trkseg>, time 0 for a point without <time>. Throws FileError for
// more than 20 routes, besides the reader's own.
UploadSource waypointsFromGpx(platform::InputFile& file, const std::string& name);
UploadSource routesFromGpx(platform::InputFile& file, const std::string& name);
UploadSource trackFromGpx(platform::InputFile& file, const std::string& name);

// The names of what is sent, as the source has them, fitted to the
// receiver's rules once it is known, each change told through notice.
// Waypoints: every name is reserved first, so that one that fits keeps
// it. Routes: the file's waypoints are named first, silently, as their own
// upload names them; then a route point that names a waypoint or a point
// of a route at the same place is given that point's identifier, one that
// names a waypoint elsewhere gets one of its own; route names are fitted
// as comments of 20 characters. Track names as comments, TRACK1, TRACK2,
// ... for a track without one. Throws FileError when no identifier is
// left for a name.
void nameForReceiver(UploadKind kind, UploadData& data, const formats::NameRules& rules,
                     const formats::WaypointNames::Notice& notice);

}  // namespace plotkeep::gps
