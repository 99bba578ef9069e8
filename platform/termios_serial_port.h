#pragma once
// The serial ports of this machine, through termios.

#include "platform/serial_port.h"

namespace plotkeep::platform {

class TermiosSerialPorts final : public SerialPorts {
public:
    std::unique_ptr<SerialPort> open(PortChoice port, LinkConfig config) override;
};

}  // namespace plotkeep::platform
