#pragma once
// What an activity works with besides files: the console, the serial ports
// and the clock. main makes the real ones; tests pass fakes.

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/serial_port.h"

namespace plotkeep::platform {

struct Devices {
    Console& console;
    SerialPorts& ports;
    Clock& clock;
};

}  // namespace plotkeep::platform
