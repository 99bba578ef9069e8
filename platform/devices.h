#pragma once
// What an activity works with besides files: the console, the serial ports,
// the clock and gpsd. main makes the real ones; tests pass fakes.

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/gpsd_source.h"
#include "platform/serial_port.h"

namespace plotkeep::platform {

struct Devices {
    Console& console;
    SerialPorts& ports;
    Clock& clock;
    // Where the tracklog may reach a gpsd when the port is busy; none in
    // the tests that do not script one.
    GpsdConnector* gpsd = nullptr;
};

}  // namespace plotkeep::platform
