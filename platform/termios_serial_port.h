#pragma once
// The serial ports of this machine, through termios.
//
// COM1 is the file "COM1" in the current directory when there is one (a
// symlink to /dev/ttyUSB0, say, or to a pseudo-terminal), otherwise
// /dev/ttyS0; COM2 likewise with "COM2" and /dev/ttyS1.

#include <string>

#include "platform/serial_port.h"

namespace plotkeep::platform {

// The device a port choice stands for, decided afresh at each open.
std::string devicePathOf(PortChoice port);

// Opens the device at path, any path, as a port: what open() does for a
// port choice once it has its device. Throws PortUnavailable.
std::unique_ptr<SerialPort> openSerialDevice(const std::string& path, LinkConfig config);

class TermiosSerialPorts final : public SerialPorts {
public:
    std::unique_ptr<SerialPort> open(PortChoice port, LinkConfig config) override;
};

}  // namespace plotkeep::platform
