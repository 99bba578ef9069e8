#include "platform/open_port.h"

namespace plotkeep::platform {

std::unique_ptr<SerialPort> openChosenPort(Console& console, SerialPorts& ports,
                                           std::string_view intf, LinkConfig config) {
    try {
        return ports.open(portChoiceOf(intf), config);
    } catch (const PortUnavailable&) {
        console.writeLine(kPortNotAvailable);
        console.beep();
        waitForAnyKey(console);
        return nullptr;
    }
}

}  // namespace plotkeep::platform
