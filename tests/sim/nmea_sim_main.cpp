// nmea-sim: a receiver in NMEA mode on a pseudo-terminal, for trying the
// realtime tracklog without a GPS.
//
//   nmea-sim [--link NAME] [--seconds N] [--piece BYTES] [--log FILE]
//
// Prints the device path of the pseudo-terminal, links NAME to it when
// given (COM1 in the program's directory: the program opens it as COM1),
// then sends one burst of $GPRMC, $GPGLL and $PGRMZ a second at 4800-baud
// pace, for N seconds (without --seconds, until stopped), or replays a
// recorded log once, a burst from one $GPRMC to the next each second.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "sim/nmea_sender.h"
#include "sim/receiver_pty.h"

int main(int argc, char** argv) {
    using namespace plotkeep;
    sim::NmeaMode mode;
    std::string link;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--link" && hasValue)
            link = argv[++i];
        else if (arg == "--seconds" && hasValue)
            mode.seconds = std::atoi(argv[++i]);
        else if (arg == "--piece" && hasValue)
            mode.pace.piece = std::stoul(argv[++i]);
        else if (arg == "--log" && hasValue)
            mode.logPath = argv[++i];
        else {
            std::fprintf(
                stderr,
                "usage: nmea-sim [--link NAME] [--seconds N] [--piece BYTES] [--log FILE]\n");
            return 2;
        }
    }
    if (mode.pace.piece == 0) mode.pace.piece = 1;
    try {
        sim::ReceiverPty pty;
        std::printf("%s\n", pty.devicePath().c_str());
        std::fflush(stdout);
        if (!link.empty()) {
            std::error_code ignored;
            if (std::filesystem::is_symlink(link)) std::filesystem::remove(link, ignored);
            std::filesystem::create_symlink(pty.devicePath(), link);
        }
        if (!sim::runNmeaMode(pty.fd(), mode)) {
            std::fprintf(stderr, "nmea-sim: cannot read %s\n", mode.logPath.c_str());
            return 1;
        }
        // Let the last bytes be read before the line hangs up.
        ::sleep(1);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "nmea-sim: %s\n", error.what());
        return 1;
    }
    return 0;
}
