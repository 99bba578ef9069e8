// The waypoint upload over a simulated 9600-baud line: the real termios port
// on a pseudo-terminal, the simulated receiver pacing every byte at 10 bits
// in both directions and answering each packet once it has come in whole
// (its default: no delay of its own). Reports the whole upload against the
// time the bytes alone need on the wire.
//
//   plotkeep_upload_bench [--tsv] [waypoints] [baud]      (default 500 9600)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gps/upload.h"
#include "platform/clock.h"
#include "platform/termios_serial_port.h"
#include "sim/receiver.h"
#include "sim/sim_console.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace plotkeep;
using namespace std::chrono;

// Its empty progress keeps any drawing out of the measured time.
struct Quiet : gps::UploadReport {
    void progress(unsigned, unsigned) override {}
};

// The wire time is the floor that the measured seconds are held against; it is zero for a run
// without pacing.
struct Result {
    double seconds;
    double wireSeconds;
    bool complete;
};

Result run(std::size_t count, unsigned baud) {
    sim::ReceiverOptions options;
    options.baud = baud;
    sim::SimulatedReceiver receiver(options);
    // The link of the first run is still here on the second, and create_symlink throws on a name
    // that exists. Removing a link leaves its target alone, and removing a missing name is no
    // error.
    fs::remove("COM1");
    fs::create_symlink(receiver.path(), "COM1");
    gps::UploadData data;
    for (const sim::Waypoint& w : sim::someWaypoints(count))
        data.waypoints.push_back({w.identifier, w.latitude, w.longitude, w.comment});
    // The resize pads short fields with blanks and cuts long ones, so each field has exactly the
    // length set for it.
    for (auto& w : data.waypoints) {
        w.identifier.resize(gps::kIdentifierLength, ' ');
        w.comment.resize(gps::kCommentLength, ' ');
    }

    sim::SimConsole console(receiver, nullptr);
    platform::TermiosSerialPorts ports;
    platform::SteadyClock clock;
    Quiet report;
    auto port = ports.open(platform::PortChoice::com1, platform::LinkConfig::binaryLink);
    // Taken after the port is open, so opening it does not count.
    auto start = steady_clock::now();
    gps::UploadEnding ending =
        gps::uploadToGps(console, clock, *port, gps::UploadKind::waypoints, data, report);
    auto end = steady_clock::now();
    port.reset();
    // The end time is already taken, so this wait is not measured; the byte and waypoint counts
    // below are read only after it.
    receiver.serviceUntilQuiet();
    // At 9600 baud a byte takes 10 / 9600 s, about 1.04 ms, so 48000 bytes need 50 s. Baud 0
    // stands for no pacing and must not reach the division.
    double perByte = baud == 0 ? 0.0 : 10.0 / baud;
    return {duration<double>(end - start).count(),
            static_cast<double>(receiver.bytesOnWire()) * perByte,
            ending.kind == gps::UploadEnding::Kind::whole && receiver.waypoints().size() == count};
}

}  // namespace

int main(int argc, char** argv) {
    const bool tsv = argc > 1 && std::string(argv[1]) == "--tsv";
    if (tsv) {
        // After the shift argv[1] is the waypoint count with or without --tsv.
        --argc;
        ++argv;
    }
    std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
    unsigned baud = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 9600;

    const plotkeep::testing::TempDir scratch;
    Result paced = run(count, baud);
    // With no pacing, what remains is the time of the program and the pseudo-terminal themselves.
    Result unpaced = run(count, 0);
    if (!paced.complete || !unpaced.complete) {
        std::fprintf(stderr, "upload_bench: an upload did not complete\n");
        return 1;
    }
    if (tsv) {
        std::printf(
            "upload %zu waypoints, %u Bd\t%.0f wpt/s\t%.3f\t%.3f\t%.3f\t-\t-\t-\t-\t"
            "unpaced %.3f s\n",
            count, baud, static_cast<double>(count) / paced.seconds, paced.seconds,
            paced.wireSeconds, paced.seconds / paced.wireSeconds, unpaced.seconds);
        return 0;
    }
    std::printf("%zu waypoints at %u baud, 10 bits a byte\n", count, baud);
    std::printf("  upload            %8.3f s\n", paced.seconds);
    std::printf("  wire-time limit   %8.3f s   (every byte both ways, back to back)\n",
                paced.wireSeconds);
    // 51 s against a limit of 50 s gives 2.00 %; the tsv line tells the same as the ratio 1.020.
    std::printf("  overhead          %8.2f %%\n",
                100.0 * (paced.seconds - paced.wireSeconds) / paced.wireSeconds);
    std::printf("unpaced pseudo-terminal: %zu waypoints in %.3f s\n", count, unpaced.seconds);
    return 0;
}
