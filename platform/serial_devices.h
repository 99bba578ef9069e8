#pragma once
// The serial devices of this machine, for the command line's list of ports:
// where each is, the stable name udev gives it, and whether this user may
// open it.

#include <string>
#include <vector>

namespace plotkeep::platform {

struct SerialDeviceInfo {
    std::string path;      // "/dev/ttyUSB0"
    std::string byId;      // its name in /dev/serial/by-id; empty when it has none
    bool mayOpen = false;  // this user may read and write it
    std::string group;     // the group that owns the device ("dialout")
    std::string driver;    // the kernel driver behind it ("garmin_gps"); empty when unknown
};

// The kernel's driver for Garmin USB receivers, which shows each as a tty
// speaking the serial framing.
inline constexpr const char* kGarminUsbDriver = "garmin_gps";

// The ttys of sysClassTty that have a device behind them (a UART, a USB
// adapter), less the standard ports the kernel registers where no UART
// answered (type 0); their nodes in dev. Ordered by name, numbers by value
// (ttyS2 before ttyS10).
std::vector<SerialDeviceInfo> serialDevices(const std::string& sysClassTty = "/sys/class/tty",
                                            const std::string& dev = "/dev");

// Whether a USB device of Garmin's (vendor 091e) is plugged in, by the
// idVendor files under sysBusUsbDevices.
bool garminUsbPresent(const std::string& sysBusUsbDevices = "/sys/bus/usb/devices");

// What the list of ports says of Garmin USB receivers, a line each: every
// tty of the garmin_gps driver, or that one is plugged in without one
// (the driver not loaded).
std::string garminUsbLines(const std::vector<SerialDeviceInfo>& devices, bool garminUsb);

}  // namespace plotkeep::platform
