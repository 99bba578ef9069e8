#pragma once
// The realtime tracklog: records the NMEA sentences the receiver sends, one
// set of the latest $GPRMC, $GPGLL and $PGRMZ lines each time the chosen
// interval has passed, until X is pressed.

#include "formats/settings_file.h"
#include "platform/devices.h"

namespace plotkeep::tracklog {

// Item 2 of the main menu. The port is chosen by the intf setting.
void realtimeTracklog(platform::Devices& devices, const formats::Settings& settings);

}  // namespace plotkeep::tracklog
