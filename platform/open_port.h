#pragma once
// Opening the port of the intf setting, as both activities that talk to the
// receiver do it: a port that cannot be opened (no such device, in use, not
// a terminal) is reported with "Serial port not available !" where the
// cursor stands and, on the row below, what the user can do about it; then
// a beep and a key, and the activity goes back to the main menu.

#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/serial_port.h"

namespace plotkeep::platform {

inline constexpr std::string_view kPortNotAvailable = "Serial port not available !";
inline constexpr std::string_view kPortNoPermission = "No permission: join group dialout";
inline constexpr std::string_view kPortInUse = "Port in use by another program";
inline constexpr std::string_view kNoSuchPort = "No such port: ";  // + the missing name

// The words for why the port could not be opened, at most one screen row
// (40 characters); empty when there is nothing the user could act on.
std::string portProblemText(const PortUnavailable& failure);

// Tells that the port is not available, as openChosenPort does: the line
// where the cursor stands, the reason under it, a beep and a key.
void reportPortUnavailable(Console& console, const PortUnavailable& failure);

// The open port, or nothing once the user has been told it is not
// available.
std::unique_ptr<SerialPort> openChosenPort(Console& console, SerialPorts& ports,
                                           std::string_view intf, LinkConfig config);

// A file name that leads to the open port (COM1 itself, the device, another
// link to it or another node of its device) is no file: writing into the
// line the receiver is on would send it the records, and reading from it
// would wait for ever. Refused as FileError.
void refuseTheOpenPort(const SerialPort& port, const std::string& name);

}  // namespace plotkeep::platform
