// gps-sim: a simulated Garmin receiver on a pseudo-terminal, for trying the
// downloads without one. Prints the device path; link COM1 to it:
//
//   build/gps-sim --track 500 &        # prints /dev/pts/N
//   ln -sf /dev/pts/N COM1 && build/plotkeep
//
// One mode word selects what the receiver speaks; --garmin (the binary
// protocol of the downloads) is the only one so far.

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "sim/receiver.h"

namespace {

using namespace plotkeep::sim;

constexpr std::string_view kUsage =
    "usage: gps-sim [--garmin] [options]\n"
    "  --product 41|13     GPS 45 (41, the default) or GPS 75 (13)\n"
    "  --track N           track log of N points (default 250)\n"
    "  --waypoints N       N waypoints (default 20)\n"
    "  --stuffed SEED      random track full of DLE bytes instead of a walk\n"
    "  --corrupt K         data packet K (from 0) first goes out with a bad checksum\n"
    "  --silent-after N    the first transfer stops answering after N data packets\n"
    "  --hang-up-after N   the device goes away after N data packets\n"
    "  --baud B            pace the line at B baud, 10 bits a byte (0: unpaced)\n";

enum class Mode { garmin };

struct Arguments {
    Mode mode = Mode::garmin;
    ReceiverOptions receiver;
};

// Every option but --garmin takes a number as the next argument. False sends main to the usage
// text and exit code 2; args may be partly filled by then.
bool parse(int argc, char** argv, Arguments& args) {
    std::size_t trackPoints = 250;
    std::size_t waypoints = 20;
    std::optional<unsigned> stuffedSeed;
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        if (option == "--garmin") {
            args.mode = Mode::garmin;
            continue;
        }
        if (i + 1 >= argc) return false;
        char* end = nullptr;
        unsigned long value = std::strtoul(argv[++i], &end, 10);
        // Refuses a value with no digits at all ("abc") and one with something after them ("12x",
        // where end stops at the x).
        if (end == argv[i] || *end != '\0') return false;
        // The range checks sit in the conditions, so a known option with a bad value falls through
        // the chain to the last else: --product 42 is refused like an unknown option.
        if (option == "--product" && (value == 41 || value == 13))
            args.receiver.productId = static_cast<std::uint16_t>(value);
        else if (option == "--track" && value <= 65535)
            trackPoints = value;
        else if (option == "--waypoints" && value <= 65535)
            waypoints = value;
        else if (option == "--stuffed")
            stuffedSeed = static_cast<unsigned>(value);
        else if (option == "--corrupt")
            args.receiver.corruptOnce.insert(value);
        else if (option == "--silent-after")
            args.receiver.silentAfter = value;
        else if (option == "--hang-up-after")
            args.receiver.hangUpAfter = value;
        else if (option == "--baud")
            args.receiver.baud = static_cast<unsigned>(value);
        else
            return false;
    }
    // Built only after the loop, so --stuffed and --track work in either order and the last count
    // given wins.
    args.receiver.track =
        stuffedSeed ? stuffedTrack(trackPoints, *stuffedSeed) : walkingTrack(trackPoints);
    args.receiver.waypoints = someWaypoints(waypoints);
    return true;
}

// Serves the receiver until it hangs up (or the process is ended).
int runGarmin(ReceiverOptions options) {
    SimulatedReceiver receiver(std::move(options));
    // endl flushes, so a script reading the path through a pipe gets it before the loop starts to
    // wait.
    std::cout << receiver.path() << std::endl;
    int completed = 0;
    while (!receiver.hungUp()) {
        // With nothing due, -1 lets poll wait without limit for bytes from the other side.
        int timeoutMs = -1;
        if (std::optional<SteadyTime> due = receiver.nextDue()) {
            auto left = *due - std::chrono::steady_clock::now();
            // Rounded up: 0.4 ms left becomes 1, where cutting to 0 would spin until the moment
            // comes. A moment already past gives 0, since a negative timeout would make poll wait
            // forever.
            timeoutMs = static_cast<int>(
                std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        }
        pollfd fd{receiver.fd(), POLLIN, 0};
        // A failed poll, such as one a signal interrupts, starts the round again with the timeout
        // worked out afresh.
        if (::poll(&fd, 1, timeoutMs) < 0) continue;
        // Called on a timeout as well as on input, as the moment from nextDue may be what ended
        // the wait.
        receiver.service();
        if (receiver.transfersCompleted() != completed) {
            completed = receiver.transfersCompleted();
            std::cerr << "gps-sim: transfer " << completed << " complete\n";
        }
    }
    std::cerr << "gps-sim: hung up\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Only as the sole argument; next to others --help reaches parse, which refuses it.
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::cout << kUsage;
        return 0;
    }
    Arguments args;
    if (!parse(argc, argv, args)) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        switch (args.mode) {
            case Mode::garmin:
                return runGarmin(std::move(args.receiver));
        }
    } catch (const std::exception& error) {
        std::cerr << "gps-sim: " << error.what() << '\n';
    }
    return 1;
}
