#pragma once
// A serial port on a pseudo-terminal for the tracklog's tests: COM1 and
// COM2 are the files of those names in the current directory (a link to
// the simulated receiver's device), opened raw and without waiting. It
// stands in for the program's termios ports in these tests and follows the
// same naming, so the tests can use either.

#include "platform/serial_port.h"

namespace plotkeep::tracklog {

class PtyPorts final : public platform::SerialPorts {
public:
    std::unique_ptr<platform::SerialPort> open(platform::PortChoice port,
                                               platform::LinkConfig config) override;
};

}  // namespace plotkeep::tracklog
