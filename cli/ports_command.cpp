// plotkeep ports: the serial devices, and what COM1 and COM2 mean in the
// current directory.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/file_error.h"
#include "platform/serial_devices.h"
#include "platform/termios_serial_port.h"

namespace plotkeep::cli {
namespace {

// The group is named only when it is neither empty nor root, so a device of group dialout gives
// "no, group dialout" and one of group root a bare "no". The length varies with the group, which
// is why portsCommand measures this text for its column.
std::string accessText(bool mayOpen, const std::string& group) {
    if (mayOpen) return "yes";
    return group.empty() || group == "root" ? "no" : "no, group " + group;
}

// Never cuts: a text as wide as width or wider comes back unchanged. The test also guards the
// unsigned subtraction, which would wrap to a huge count.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// "COM1: /dev/ttyS0" or "COM1: the link COM1 here, to /dev/pts/3".
std::string comLine(platform::PortChoice choice, const char* name) {
    std::string path = platform::devicePathOf(choice);
    std::string line = std::string(name) + ": ";
    std::error_code error;
    // A path equal to the bare name is a file of the current directory. read_symlink fails on a
    // file that is no link, so an error here only picks the wording "the file".
    if (path == name) {
        std::filesystem::path to = std::filesystem::read_symlink(path, error);
        line +=
            error ? "the file " + path + " here" : "the link " + path + " here, to " + to.string();
    } else {
        line += path;
    }
    // access follows links, so a link COM1 whose device is unplugged counts as missing. Existence
    // is tested first because the second test fails for a missing path too.
    if (::access(path.c_str(), F_OK) != 0) return line + " (missing)";
    if (::access(path.c_str(), R_OK | W_OK) != 0) return line + " (not permitted)";
    return line;
}

}  // namespace

int portsCommand(const ParsedOptions& options, Messages& messages) {
    if (!options.operands().empty())
        throw UsageError("ports: takes no " + options.operands()[0] +
                         " (see plotkeep ports --help)");
    std::vector<platform::SerialDeviceInfo> devices = platform::serialDevices();
    std::string out;
    if (devices.empty()) {
        out += "no serial devices found\n";
    } else {
        // 6 is the length of both headings, the least a column needs. With "/dev/ttyUSB0" (12
        // characters) as the longest path the column is 14 wide, two blanks included, and "DEVICE"
        // gets 8 blanks.
        std::size_t pathWidth = 6;
        std::size_t accessWidth = 6;
        for (const auto& device : devices) {
            pathWidth = std::max(pathWidth, device.path.size());
            accessWidth = std::max(accessWidth, accessText(device.mayOpen, device.group).size());
        }
        out += padded("DEVICE", pathWidth + 2) + padded("ACCESS", accessWidth + 2) + "BY-ID\n";
        for (const auto& device : devices)
            out += padded(device.path, pathWidth + 2) +
                   padded(accessText(device.mayOpen, device.group), accessWidth + 2) +
                   (device.byId.empty() ? "-" : device.byId) + "\n";
    }
    out += platform::garminUsbLines(devices, platform::garminUsbPresent());
    out += "\n" + comLine(platform::PortChoice::com1, "COM1") + "\n" +
           comLine(platform::PortChoice::com2, "COM2") + "\n";
    // The list stands without plotkeep.ini; only the line of its port
    // choice needs it, and an unreadable one is told in its place.
    try {
        // A FileError thrown here leaves out as it was, so the list and both COM lines are still
        // printed below.
        formats::Settings settings = settingsHere();
        out += std::string("download, upload and log use ") +
               (platform::portChoiceOf(settings.intf) == platform::PortChoice::com2 ? "COM2"
                                                                                    : "COM1") +
               " unless --port names another\n";
    } catch (const platform::FileError& failure) {
        messages.notice(failure.what());
    }
    return messages.printOut(out);
}

}  // namespace plotkeep::cli
