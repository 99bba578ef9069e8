#pragma once
// Item 1 of the main menu: the receiver's waypoints to a PCX5 waypoint
// file, or its track log to a PLK file or a PCX5 track file.

#include "formats/settings_file.h"
#include "platform/devices.h"

namespace plotkeep::gps {

// Returns to the main menu on every way out; file failures leave it as
// FileError, with the port and the files closed on the way.
void downloadFromGps(platform::Devices& devices, const formats::Settings& settings);

}  // namespace plotkeep::gps
