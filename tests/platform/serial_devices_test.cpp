// The list of serial devices read from a sysfs tree made here: a Garmin
// USB receiver behind the garmin_gps driver is named as such, and one
// plugged in without its driver is told.

#include "platform/serial_devices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace plotkeep::platform {
namespace {

namespace fs = std::filesystem;

class FakeSysfs : public ::testing::Test {
protected:
    // A tty of sys/class/tty with its device and driver, and its node in dev.
    void tty(const std::string& name, const std::string& driver) {
        fs::path device = root / "sys/devices" / name;
        fs::create_directories(device);
        fs::create_directories(root / "sys/bus/drivers" / driver);
        fs::create_symlink(root / "sys/bus/drivers" / driver, device / "driver");
        fs::create_directories(root / "sys/class/tty" / name);
        fs::create_symlink(device, root / "sys/class/tty" / name / "device");
        fs::create_directories(root / "dev");
        std::ofstream(root / "dev" / name) << "";
    }
    void usbDevice(const std::string& name, const std::string& vendor) {
        fs::create_directories(root / "usb" / name);
        std::ofstream(root / "usb" / name / "idVendor") << vendor << "\n";
    }
    std::vector<SerialDeviceInfo> devices() {
        return serialDevices((root / "sys/class/tty").string(), (root / "dev").string());
    }

    testing::TempDir dir;
    fs::path root = dir.path();
};

TEST_F(FakeSysfs, AGarminGpsTtyIsNamedAsSuch) {
    tty("ttyUSB0", "garmin_gps");
    tty("ttyUSB1", "ftdi_sio");
    usbDevice("1-1", "091e");
    std::vector<SerialDeviceInfo> found = devices();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].driver, "garmin_gps");
    EXPECT_EQ(found[1].driver, "ftdi_sio");
    EXPECT_TRUE(garminUsbPresent((root / "usb").string()));
    EXPECT_EQ(garminUsbLines(found, true),
              (root / "dev/ttyUSB0").string() + ": a Garmin USB receiver (garmin_gps)\n");
}

TEST_F(FakeSysfs, AGarminUsbDeviceWithoutItsDriverIsTold) {
    tty("ttyUSB1", "ftdi_sio");
    usbDevice("1-1", "0403");
    EXPECT_FALSE(garminUsbPresent((root / "usb").string()));
    usbDevice("1-2", "091e");
    EXPECT_TRUE(garminUsbPresent((root / "usb").string()));
    EXPECT_EQ(garminUsbLines(devices(), true),
              "a Garmin USB receiver is plugged in but has no tty: modprobe garmin_gps\n");
    EXPECT_EQ(garminUsbLines(devices(), false), "");
}

}  // namespace
}  // namespace plotkeep::platform
