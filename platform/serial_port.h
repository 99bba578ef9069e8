#pragma once
// The serial line to the receiver. A port is opened in one of two
// configurations and owned by the activity that opened it; the destructor
// lets pending output go out and releases the device. Bytes that arrive
// while nobody reads are held by the kernel in their order.
//
// Reading never blocks: readAvailable takes what has come. Waiting for bytes
// is done by the console (Console::waitForInput), which watches the port
// together with the keyboard and the signals in its one poll().

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace plotkeep::platform {

// 9600 baud 8N1, every byte passed unchanged (the Garmin packet protocol),
// or 4800 baud 8N1 text (the realtime NMEA sentences).
enum class LinkConfig { binaryLink, textLink };

enum class PortChoice { com1, com2 };

// The port the intf setting chooses: COM2 when it is "2", COM1 for every
// other value, the empty text included.
inline PortChoice portChoiceOf(std::string_view intf) {
    return intf == "2" ? PortChoice::com2 : PortChoice::com1;
}

// Why a port could not be opened, as far as the user can do something about
// it. The screen and the command line say the same words for each.
enum class PortProblem {
    noSuchPort,    // nothing at the device's name: an adapter unplugged, a dangling link
    noPermission,  // the device may not be opened by this user (not in dialout)
    inUse,         // another program holds the port
    other,         // not a terminal, settings refused, ...
};

// The port could not be opened: no such device, in use, not a terminal.
struct PortUnavailable : std::runtime_error {
    explicit PortUnavailable(const std::string& what, PortProblem why = PortProblem::other,
                             std::string device = {}, int errorNumber = 0)
        : std::runtime_error(what), problem(why), path(std::move(device)), error(errorNumber) {}

    PortProblem problem;
    // For noSuchPort the name that is missing (where a link leads), else
    // the device that was opened.
    std::string path;
    int error;  // the errno of the failed call; 0 when there was none
};

// The device went away while open (a USB adapter unplugged, the other end of
// a pseudo-terminal closed): EIO or a hang-up.
struct PortHungUp : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Sends the bytes unchanged; throws PortHungUp when the device is gone.
    virtual void write(std::span<const std::uint8_t> bytes) = 0;

    // Takes up to into.size() received bytes without waiting; 0 when none
    // has come. Throws PortHungUp when the device is gone.
    virtual std::size_t readAvailable(std::span<std::uint8_t> into) = 0;

    // The descriptor that poll() watches for received bytes; -1 for a port
    // that has none (the test fake).
    virtual int waitHandle() const = 0;

    // Whether name leads to the device this port has open (COM1, the
    // device's path, another link to it): a file of that name would be the
    // line itself. False for a name that leads to no file, and for the fake.
    virtual bool isNamedBy(const std::string& /*name*/) const { return false; }

    // Sets the line's speed in both directions at once, without waiting for
    // queued output or flushing anything: the receiver changes its rate at a
    // moment of its own, which the caller waits for. Takes 9600, 19200,
    // 38400, 57600 and 115200; throws PortHungUp when the device refuses.
    virtual void setSpeed(unsigned baud) {
        throw PortHungUp("this port keeps its speed: " + std::to_string(baud));
    }
};

// Opens ports by choice; the real one maps COM1 and COM2 to devices, the
// fake hands out scripted ports.
class SerialPorts {
public:
    virtual ~SerialPorts() = default;
    // Throws PortUnavailable.
    virtual std::unique_ptr<SerialPort> open(PortChoice port, LinkConfig config) = 0;
};

}  // namespace plotkeep::platform
