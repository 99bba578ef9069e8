#pragma once
// Opening the port of the intf setting, as both activities that talk to the
// receiver do it: a port that cannot be opened (no such device, in use, not
// a terminal) is reported with "Serial port not available !" where the
// cursor stands, a beep and a key, and the activity goes back to the main
// menu.

#include <memory>
#include <string_view>

#include "platform/console.h"
#include "platform/serial_port.h"

namespace plotkeep::platform {

inline constexpr std::string_view kPortNotAvailable = "Serial port not available !";

// The open port, or nothing once the user has been told it is not
// available.
std::unique_ptr<SerialPort> openChosenPort(Console& console, SerialPorts& ports,
                                           std::string_view intf, LinkConfig config);

}  // namespace plotkeep::platform
