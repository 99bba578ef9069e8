#pragma once
// The menu's download against a simulated receiver, as both download
// benchmarks run it: COM1 linked to the receiver's pseudo-terminal, the
// real termios port, the keys of the choice and the name typed, the closing
// message's key given once it stands.

#include <chrono>
#include <filesystem>
#include <string>

#include "convert/jobs.h"
#include "formats/settings_file.h"
#include "gps/download.h"
#include "platform/termios_serial_port.h"
#include "shell/app.h"
#include "sim/receiver.h"
#include "sim/sim_console.h"

namespace plotkeep::bench {

struct MenuDownload {
    double seconds = 0;  // from the first key to the closing message's key
    bool complete = false;
};

// keys: the download menu's choice and the target's name, "2BENCH.PLK\r".
inline MenuDownload downloadFromMenu(sim::SimulatedReceiver& receiver, const std::string& keys,
                                     const formats::Settings& settings) {
    std::filesystem::remove("COM1");
    std::filesystem::create_symlink(receiver.path(), "COM1");
    sim::SimConsole console(receiver, nullptr);
    platform::TermiosSerialPorts ports;
    platform::SteadyClock clock;
    platform::Devices devices{console, ports, clock};
    console.type(keys);
    console.typeLater(" ");

    auto start = std::chrono::steady_clock::now();
    shell::runActivity(console, [&] {
        gps::downloadFromGps(devices, settings, convert::plkToPcx5OnScreen(devices.console));
    });
    auto end = std::chrono::steady_clock::now();
    receiver.serviceUntilQuiet();
    return {std::chrono::duration<double>(end - start).count(),
            console.row(9) == "Download complete !"};
}

}  // namespace plotkeep::bench
