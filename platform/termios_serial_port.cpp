#include "platform/termios_serial_port.h"

namespace plotkeep::platform {

std::unique_ptr<SerialPort> TermiosSerialPorts::open(PortChoice, LinkConfig) {
    throw PortUnavailable("serial ports are not supported by this build");
}

}  // namespace plotkeep::platform
