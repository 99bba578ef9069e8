#pragma once
// The files an upload reads: PCX5 waypoint files, PLK and PCX5 track
// files. (GPX comes through the GPX reader.) Positions: a PLK record's
// 24-bit values shifted left by 8, so that a download gives the same bytes
// back; a PCX5 line's degrees and minutes rounded to the nearest
// semicircle. Identifiers and comments are fitted to the receiver, each
// change told through the notice.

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
};

UploadSource waypointsFromPcx5(platform::InputFile& file, const ReceiverNames::Notice& notice);
UploadSource trackFromPlk(platform::InputFile& file);
UploadSource trackFromPcx5(platform::InputFile& file);

// Seconds since 1989-12-31 00:00 UTC of a PCX5 date and time ("05-JUN-98",
// "12:00:00"; years 95-99 are 1995-1999, the others 2000-2094); 0 for the
// "00-JAN-00" of a point without a time; nothing when unreadable.
std::optional<std::uint32_t> pcx5Time(std::string_view date, std::string_view time);

}  // namespace plotkeep::gps
