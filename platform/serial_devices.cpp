/*
 * Lists serial ports by reading sysfs and the device directory, without opening any port. Names
 * gathered from sysfs are filtered and sorted first; each is then joined with its node's
 * permissions and group, its udev name and its driver. A separate scan looks for a Garmin USB
 * device, and the report combines that answer with the finished list. Missing directories or
 * attributes mostly just leave a result empty.
 */
#include "platform/serial_devices.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <tuple>

namespace plotkeep::platform {
namespace {

namespace fs = std::filesystem;

// The 8250 driver registers its standard ports whether or not a UART is
// there; those without one read type 0 (unknown).
bool withoutUart(const fs::path& entry) {
    // An entry with no readable type file yields false, so it stays in the list.
    std::ifstream type(entry / "type");
    std::string value;
    return type && std::getline(type, value) && value == "0";
}

std::string groupName(gid_t gid) {
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    // A group without an entry, or one too large for the buffer, is shown by its number instead.
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->gr_name;
    return std::to_string(gid);
}

// The names udev gives in dev/serial/by-id, by the device each leads to.
std::map<fs::path, std::string> namesById(const fs::path& dev) {
    std::map<fs::path, std::string> names;
    std::error_code error;
    for (const fs::directory_entry& link :
         fs::directory_iterator(dev / "serial" / "by-id", error)) {
        // Resolving the link gives the device's real path, the form serialDevices looks up. If two
        // links lead to one device, emplace keeps the first one met.
        fs::path device = fs::weakly_canonical(link.path(), error);
        if (!error) names.emplace(device, link.path().filename().string());
    }
    return names;
}

// "ttyS10" after "ttyS2": the letters first, then the number as a number.
bool byNameAndNumber(const std::string& a, const std::string& b) {
    auto split = [](const std::string& name) {
        // "ttyS10" splits into ("ttyS", 2, "10") and "ttyS2" into ("ttyS", 1, "2"): comparing
        // digit counts first puts 2 before 10 without a conversion that could overflow. A name of
        // digits only gets an empty prefix, since npos + 1 is 0.
        std::size_t digits = name.find_last_not_of("0123456789") + 1;
        std::string number = name.substr(digits);
        return std::make_tuple(name.substr(0, digits), number.size(), number);
    };
    return split(a) < split(b);
}

}  // namespace

std::vector<SerialDeviceInfo> serialDevices(const std::string& sysClassTty,
                                            const std::string& dev) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(sysClassTty, error)) {
        if (!fs::exists(entry.path() / "device", error) || withoutUart(entry.path())) continue;
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end(), byNameAndNumber);

    const std::map<fs::path, std::string> byId = namesById(dev);
    std::vector<SerialDeviceInfo> devices;
    for (const std::string& name : names) {
        SerialDeviceInfo info;
        fs::path path = fs::path(dev) / name;
        info.path = path.string();
        struct stat node {};
        // A name sysfs knows but dev has no node for is left out.
        if (::stat(info.path.c_str(), &node) != 0) continue;
        info.mayOpen = ::access(info.path.c_str(), R_OK | W_OK) == 0;
        info.group = groupName(node.st_gid);
        if (auto found = byId.find(fs::weakly_canonical(path, error)); found != byId.end())
            info.byId = found->second;
        // The link's last component is the driver's name. A successful call clears error, so an
        // earlier failure does not count here.
        fs::path driver =
            fs::read_symlink(fs::path(sysClassTty) / name / "device" / "driver", error);
        if (!error) info.driver = driver.filename().string();
        devices.push_back(std::move(info));
    }
    return devices;
}

bool garminUsbPresent(const std::string& sysBusUsbDevices) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(sysBusUsbDevices, error)) {
        std::ifstream vendor(entry.path() / "idVendor");
        std::string value;
        // Entries without an idVendor file fail the stream test and are passed over.
        if (vendor && std::getline(vendor, value) && value == "091e") return true;
    }
    return false;
}

std::string garminUsbLines(const std::vector<SerialDeviceInfo>& devices, bool garminUsb) {
    std::string lines;
    bool tty = false;
    for (const SerialDeviceInfo& device : devices)
        if (device.driver == kGarminUsbDriver) {
            lines += device.path + ": a Garmin USB receiver (" + device.driver + ")\n";
            tty = true;
        }
    if (garminUsb && !tty)
        lines += "a Garmin USB receiver is plugged in but has no tty: modprobe garmin_gps\n";
    return lines;
}

}  // namespace plotkeep::platform
