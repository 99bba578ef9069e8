/*
 * Opens the chosen port and turns a PortUnavailable into words on the console. openChosenPort
 * passes the failure to reportPortUnavailable, which takes the reason from portProblemText and
 * waits for a key before the caller gets its null pointer.
 */
#include "platform/open_port.h"

#include "platform/file_error.h"
#include "platform/screen.h"

namespace plotkeep::platform {

std::string portProblemText(const PortUnavailable& failure) {
    std::string text;
    switch (failure.problem) {
        case PortProblem::noSuchPort:
            text = std::string(kNoSuchPort) + failure.path;
            break;
        case PortProblem::noPermission:
            text = kPortNoPermission;
            break;
        case PortProblem::inUse:
            text = kPortInUse;
            break;
        case PortProblem::other:
            break;
    }
    // "No such port: " takes 14 of the 40 columns, so a name longer than 26 characters loses its
    // end.
    if (text.size() > static_cast<std::size_t>(Screen::kCols)) text.resize(Screen::kCols);
    return text;
}

std::unique_ptr<SerialPort> openChosenPort(Console& console, SerialPorts& ports,
                                           std::string_view intf, LinkConfig config) {
    // Only PortUnavailable is handled here; any other exception passes through to the caller.
    try {
        return ports.open(portChoiceOf(intf), config);
    } catch (const PortUnavailable& failure) {
        reportPortUnavailable(console, failure);
        return nullptr;
    }
}

void reportPortUnavailable(Console& console, const PortUnavailable& failure) {
    console.writeLine(kPortNotAvailable);
    // PortProblem::other gives an empty text, and then no blank row is written.
    if (std::string why = portProblemText(failure); !why.empty()) console.writeLine(why);
    console.beep();
    waitForAnyKey(console);
}

void refuseTheOpenPort(const SerialPort& port, const std::string& name) {
    if (port.isNamedBy(name))
        throw FileError::finding(FileError::Kind::AccessFailed, name, "the open serial port");
}

}  // namespace plotkeep::platform
