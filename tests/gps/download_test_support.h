#pragma once
// What the download tests share: the files a download must give, and a
// download run through the real termios port over a pseudo-terminal with the
// simulated receiver on the other side, in the same poll().

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "convert/jobs.h"
#include "gps/download.h"
#include "platform/termios_serial_port.h"
#include "shell/app.h"
#include "sim/receiver.h"
#include "sim/sim_console.h"
#include "support/temp_dir.h"

namespace plotkeep::gps::testkit {

inline std::string golden(const std::string& name) {
    return testing::readFile(std::filesystem::path(PLOTKEEP_GOLDEN) / "gps" / name);
}

// The PLK file the points must give: the upper three bytes of latitude and
// longitude, the time and the flag, then the end marker.
inline std::string plkOf(const std::vector<sim::TrackPoint>& points) {
    std::string bytes;
    auto put = [&](std::uint32_t value, int from, int to) {
        for (int i = from; i < to; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    };
    for (const sim::TrackPoint& p : points) {
        put(static_cast<std::uint32_t>(p.latitude), 1, 4);
        put(static_cast<std::uint32_t>(p.longitude), 1, 4);
        put(p.time, 0, 4);
        bytes.push_back(static_cast<char>(p.newTrack));
    }
    return bytes + "00000000000";
}

// The file a PCX5 track is received into ("plotkeep-XXXXXX.tmp"), or the
// temporary file of a target replaced when complete (".plotkeep-...").
inline bool isTemporaryName(const std::string& name) {
    return name.starts_with(".plotkeep-") ||
           (name.starts_with("plotkeep-") && name.ends_with(".tmp"));
}

inline bool leftoverTemporaryFiles(const std::filesystem::path& directory = ".") {
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (isTemporaryName(entry.path().filename().string())) return true;
    return false;
}

class DownloadOverPty : public ::testing::Test {
protected:
    void SetUp() override { settings = formats::defaultSettings(); }

    // A receiver on a new pseudo-terminal, linked as COM1 in the current
    // directory.
    sim::SimulatedReceiver& startReceiver(sim::ReceiverOptions options) {
        receiver = std::make_unique<sim::SimulatedReceiver>(std::move(options));
        std::filesystem::remove("COM1");
        std::filesystem::create_symlink(receiver->path(), "COM1");
        if (console)
            console->use(*receiver);
        else
            console = std::make_unique<sim::SimConsole>(*receiver, &clock);
        return *receiver;
    }

    // One download from the menu key to the closing message's key.
    void download(char key, const std::string& name) {
        console->type(std::string(1, key) + name + "\r");
        console->typeLater(" ");
        platform::Devices devices{*console, ports, clock};
        shell::runActivity(*console, [&] {
            downloadFromGps(devices, settings, convert::plkToPcx5OnScreen(devices.console));
        });
        EXPECT_FALSE(console->keysLeft());
        // The last ACK went out after the program's last wait.
        receiver->serviceUntilQuiet();
    }

    testing::TempDir dir;
    platform::FakeClock clock;
    platform::TermiosSerialPorts ports;
    formats::Settings settings;
    std::unique_ptr<sim::SimulatedReceiver> receiver;
    std::unique_ptr<sim::SimConsole> console;
};

}  // namespace plotkeep::gps::testkit
