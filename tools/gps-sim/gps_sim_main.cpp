// gps-sim: a simulated Garmin receiver on a pseudo-terminal, for trying the
// program without one. Prints the device path; link COM1 to it (or let
// --link do it):
//
//   build/gps-sim --track 500 &        # prints /dev/pts/N
//   ln -sf /dev/pts/N COM1 && build/plotkeep
//
// The mode word selects what the receiver speaks: --garmin (the default)
// the binary protocol of the downloads, --nmea the NMEA 0183 sentences of
// the realtime tracklog.
//
// The link goes with the simulator however it ends: at the end of its
// work, by a hang-up it was told to make, or by SIGINT (Ctrl-C), SIGTERM,
// SIGHUP or SIGQUIT, so no COM1 is left leading to a device that is gone.

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "sim/models.h"
#include "sim/nmea_sender.h"
#include "sim/receiver.h"
#include "sim/receiver_pty.h"

namespace {

using namespace plotkeep::sim;

constexpr std::string_view kUsage =
    "usage: gps-sim [--garmin] [options]   the Garmin protocol, for the downloads\n"
    "       gps-sim --nmea [options]       NMEA 0183 output, for the realtime tracklog\n"
    "Both modes:\n"
    "  --link NAME         link NAME (COM1, say) to the pseudo-terminal too\n"
    "  --baud B            pace the line at B baud, 10 bits a byte\n"
    "                      (Garmin: 0, unpaced, is the default; NMEA: 4800)\n"
    "Garmin mode: serves one download or upload after another until it is ended;\n"
    "  it keeps the waypoints, routes and track it is sent and serves them later\n"
    "  --product 41|13     GPS 45 (41, the default) or GPS 75 (13)\n"
    "  --model NAME        a later receiver, its own types and random data in\n"
    "                      every field: gps12 (77, D103), gps12-old (77, D100),\n"
    "                      gps2plus (73), gps3 (72), etrex (130), gpsmap76 (177),\n"
    "                      etrex-venture-hc (695), gpsv (155), realtime (position\n"
    "                      only); gps45 and gps75 are --product 41 and 13\n"
    "  --software N        the model's software version in hundredths (301: 3.01)\n"
    "  --extended-product-data N  N packets of extended product data (248)\n"
    "                      before the product data\n"
    "  --capacity N        holds at most N waypoints (default: the model's own)\n"
    "  --baud-request yes|no  takes the host's request for a faster rate, as the\n"
    "                      later receivers do (default no)\n"
    "  --track N           track log of N points (default 250)\n"
    "  --waypoints N       N waypoints (default 20)\n"
    "  --stuffed SEED      random track full of DLE bytes instead of a walk\n"
    "                      (with --model: the seed of the model's data)\n"
    "  --corrupt K         data packet K (from 0) first goes out with a bad checksum\n"
    "  --silent-after N    the first transfer stops answering after N data packets\n"
    "                      sent or taken\n"
    "  --hang-up-after N   the device goes away after N data packets sent or taken\n"
    "  --nak K             the host's packet K (from 1) is answered with a NAK\n"
    "                      (uploads: the packet is not taken)\n"
    "  --dump FILE         write what it holds as GPX to FILE when it ends\n"
    "  --foreign MS        answers nothing: a frame of another protocol every MS ms\n"
    "  --extra-bytes N     N zero bytes more in every record, as later receivers send\n"
    "NMEA mode: one burst of $GPRMC, $GPGLL and $PGRMZ a second\n"
    "  --seconds N         stop after N seconds (default: until it is ended)\n"
    "  --log FILE          replay a recorded log once instead, a burst from one\n"
    "                      $GPRMC to the next each second\n"
    "  --piece BYTES       bytes handed over at once (default 1: a UART without FIFO)\n"
    "  --grmn-frames       a receiver left in GRMN mode that talks unasked: a\n"
    "                      Garmin position frame a second instead of the sentences\n";

enum class Mode { garmin, nmea };

struct Arguments {
    Mode mode = Mode::garmin;
    std::string link;
    std::string dump;
    ReceiverOptions receiver;
    NmeaMode nmea;
};

std::optional<unsigned long> numberOf(const char* text) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || *text == '-') return std::nullopt;
    return value;
}

// The usage lists every option of both modes.
bool isOption(std::string_view option) {
    return option.starts_with("--") &&
           kUsage.find("  " + std::string(option) + " ") != std::string_view::npos;
}

// Returns why the command line is wrong, or nothing when it is right.
std::optional<std::string> parse(int argc, char** argv, Arguments& args) {
    std::size_t trackPoints = 250;
    std::size_t waypoints = 20;
    std::optional<unsigned> stuffedSeed;
    std::optional<unsigned long> baud;
    const Model* model = nullptr;
    bool product = false;
    bool extraBytes = false;
    // The last option given of each mode, if any.
    std::string garminOption;
    std::string nmeaOption;
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        if (option == "--garmin" || option == "--nmea") {
            args.mode = option == "--nmea" ? Mode::nmea : Mode::garmin;
            continue;
        }
        if (option == "--grmn-frames") {
            args.nmea.grmnFrames = true;
            nmeaOption = option;
            continue;
        }
        if (!isOption(option)) return "unknown option " + std::string(option);
        if (i + 1 >= argc) return std::string(option) + " needs a value";
        const char* text = argv[++i];
        if (option == "--link") {
            args.link = text;
            continue;
        }
        if (option == "--dump") {
            args.dump = text;
            garminOption = option;
            continue;
        }
        if (option == "--log") {
            args.nmea.logPath = text;
            nmeaOption = option;
            continue;
        }
        std::string given = std::string(option) + " " + text;
        if (option == "--model") {
            model = findModel(text);
            if (model == nullptr) return given + ": no such model";
            garminOption = option;
            continue;
        }
        if (option == "--baud-request") {
            if (std::string_view(text) != "yes" && std::string_view(text) != "no")
                return given + ": yes or no";
            args.receiver.baudRequest = std::string_view(text) == "yes";
            garminOption = option;
            continue;
        }
        std::optional<unsigned long> value = numberOf(text);
        if (!value) return given + ": not a number";
        if (option == "--seconds" || option == "--piece")
            nmeaOption = option;
        else if (option != "--baud")
            garminOption = option;
        if (option == "--baud" && *value <= 1'000'000)
            baud = *value;
        else if (option == "--seconds" && *value <= 1'000'000)
            args.nmea.seconds = static_cast<int>(*value);
        else if (option == "--piece" && *value >= 1 && *value <= 4096)
            args.nmea.pace.piece = *value;
        else if (option == "--product" && (*value == 41 || *value == 13))
            args.receiver.productId = static_cast<std::uint16_t>(*value), product = true;
        else if (option == "--software" && *value >= 1 && *value <= 65535)
            args.receiver.software = static_cast<std::uint16_t>(*value);
        else if (option == "--extended-product-data" && *value <= 16)
            args.receiver.extendedProductData = static_cast<unsigned>(*value);
        else if (option == "--capacity" && *value >= 1 && *value <= 65535)
            args.receiver.waypointCapacity = *value;
        else if (option == "--track" && *value <= 65535)
            trackPoints = *value;
        else if (option == "--waypoints" && *value <= 65535)
            waypoints = *value;
        else if (option == "--stuffed")
            stuffedSeed = static_cast<unsigned>(*value);
        else if (option == "--corrupt")
            args.receiver.corruptOnce.insert(*value);
        else if (option == "--silent-after")
            args.receiver.silentAfter = *value;
        else if (option == "--hang-up-after")
            args.receiver.hangUpAfter = *value;
        else if (option == "--nak" && *value >= 1)
            args.receiver.nakPackets.insert(*value);
        else if (option == "--extra-bytes" && *value <= 255 - 58)
            args.receiver.extraDataBytes = *value, extraBytes = true;
        else if (option == "--foreign" && *value >= 1 && *value <= 60'000)
            args.receiver.foreignEvery = std::chrono::milliseconds(*value);
        else
            return given + ": out of range";
    }
    // An option of the other mode is a mistake, not something to ignore.
    if (args.mode == Mode::nmea && !garminOption.empty())
        return garminOption + " is an option of Garmin mode, not of --nmea";
    if (args.mode == Mode::garmin && !nmeaOption.empty())
        return nmeaOption + " is an option of NMEA mode, given without --nmea";
    if (args.mode == Mode::nmea) {
        if (baud == 0u) return "--baud 0: NMEA mode is always paced";
        if (baud) args.nmea.pace.baud = static_cast<int>(*baud);
        return std::nullopt;
    }
    if (baud) args.receiver.baud = static_cast<unsigned>(*baud);
    if (model != nullptr && product) return "--product and --model: give one of them";
    if (model != nullptr && extraBytes && !model->original)
        return "--extra-bytes is for products 41 and 13, whose records it lengthens";
    if (model != nullptr && model->original) {
        args.receiver.productId = model->productId;
        model = nullptr;
    }
    if (model == nullptr && (args.receiver.software || args.receiver.waypointCapacity != 0))
        return std::string(args.receiver.software ? "--software" : "--capacity") +
               " is for the models of --model";
    if (model != nullptr) {
        args.receiver.model = model;
        fillWithModelData(args.receiver, *model, trackPoints, waypoints, stuffedSeed.value_or(1));
        return std::nullopt;
    }
    args.receiver.track =
        stuffedSeed ? stuffedTrack(trackPoints, *stuffedSeed) : walkingTrack(trackPoints);
    args.receiver.waypoints = someWaypoints(waypoints);
    return std::nullopt;
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT, blocked in every thread from the
// start of main, so that only the watcher of a Link takes them.
sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, number);
    return set;
}

// Removes name if it is still the link to device that the simulator made
// (not one the user has pointed elsewhere meanwhile).
void removeLink(const std::string& name, const std::string& device) noexcept {
    std::error_code error;
    if (std::filesystem::read_symlink(name, error) == device) std::filesystem::remove(name, error);
}

// Prints the device, the first line of the output, and links name (when
// given) to it until the simulator ends: the destructor removes it on the
// ordinary ways out, and a thread that waits for the ending signals removes
// it before the simulator ends by the signal.
class Link {
public:
    // watch: false when the caller takes the ending signals itself.
    Link(std::string name, const std::string& device, bool watch = true)
        : name_(std::move(name)), device_(device) {
        std::cout << device << std::endl;
        if (!name_.empty()) {
            if (std::filesystem::is_symlink(name_)) std::filesystem::remove(name_);
            std::filesystem::create_symlink(device_, name_);
        }
        if (!watch) return;
        std::thread([name = name_, device = device_] {
            sigset_t set = endingSignals();
            int number = 0;
            if (::sigwait(&set, &number) != 0) return;
            if (!name.empty()) removeLink(name, device);
            // Ends by the signal, as it would have without the link.
            ::signal(number, SIG_DFL);
            ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
            ::raise(number);
        }).detach();
    }
    ~Link() { remove(); }
    void remove() noexcept {
        if (!name_.empty()) removeLink(name_, device_);
        name_.clear();
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

private:
    std::string name_;
    std::string device_;
};

// Serves the receiver until it hangs up or an ending signal comes; then
// writes the dump, removes the link and, for a signal, ends by it.
int runGarmin(ReceiverOptions options, const std::string& link, const std::string& dump) {
    sigset_t ending = endingSignals();
    int signals = ::signalfd(-1, &ending, SFD_CLOEXEC);
    if (signals < 0) throw std::runtime_error("no signalfd");
    SimulatedReceiver receiver(std::move(options));
    Link linked(link, receiver.path(), false);
    int completed = 0;
    int uploads = 0;
    int signal = 0;
    std::size_t problems = 0;
    bool ended = false;
    while (!receiver.hungUp() && !ended) {
        int timeoutMs = -1;
        std::optional<SteadyTime> due = receiver.nextDue();
        // The rate falls back at its deadline, said when it does.
        if (std::optional<SteadyTime> deadline = receiver.rateDeadline())
            due = due ? std::min(*due, *deadline) : *deadline;
        if (due) {
            auto left = *due - std::chrono::steady_clock::now();
            timeoutMs = static_cast<int>(
                std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        }
        pollfd fds[] = {{receiver.fd(), POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) < 0) continue;
        if (fds[1].revents != 0) {
            signalfd_siginfo info{};
            if (::read(signals, &info, sizeof info) == sizeof info)
                signal = static_cast<int>(info.ssi_signo);
            ended = true;
        }
        receiver.service();
        if (receiver.transfersCompleted() != completed) {
            completed = receiver.transfersCompleted();
            std::cerr << "gps-sim: transfer " << completed << " complete\n";
        }
        for (; problems < receiver.problems().size(); ++problems)
            std::cerr << "gps-sim: " << receiver.problems()[problems] << '\n';
        if (receiver.uploadsTaken() != uploads) {
            uploads = receiver.uploadsTaken();
            std::cerr << "gps-sim: upload " << uploads << " taken: " << receiver.waypoints().size()
                      << " waypoints, " << receiver.routes().size() << " routes, "
                      << receiver.track().size() << " track points held\n";
        }
    }
    std::cerr << (ended ? "gps-sim: ended\n" : "gps-sim: hung up\n");
    if (!dump.empty()) {
        std::ofstream out(dump, std::ios::binary | std::ios::trunc);
        out << gpxOf(receiver);
        if (!out.flush()) {
            std::cerr << "gps-sim: cannot write " << dump << '\n';
            return 1;
        }
    }
    linked.remove();
    if (signal != 0) {
        // Ends by the signal, as it would have without the dump.
        ::signal(signal, SIG_DFL);
        ::pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
        ::raise(signal);
    }
    return 0;
}

// Sends for the seconds asked (or replays the log), then hangs up.
int runNmea(const NmeaMode& mode, const std::string& link) {
    // A log that cannot be read is said before a device is offered.
    if (!mode.logPath.empty() && !std::ifstream(mode.logPath)) {
        std::cerr << "gps-sim: cannot read " << mode.logPath << '\n';
        return 1;
    }
    ReceiverPty pty;
    Link linked(link, pty.devicePath());
    if (!runNmeaMode(pty.fd(), mode)) {
        std::cerr << "gps-sim: cannot read " << mode.logPath << '\n';
        return 1;
    }
    // Lets the last bytes be read before the line hangs up.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::cout << kUsage;
        return 0;
    }
    sigset_t ending = endingSignals();
    ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    Arguments args;
    if (std::optional<std::string> wrong = parse(argc, argv, args)) {
        std::cerr << "gps-sim: " << *wrong << " (gps-sim --help lists the options)\n";
        return 2;
    }
    try {
        switch (args.mode) {
            case Mode::garmin:
                return runGarmin(std::move(args.receiver), args.link, args.dump);
            case Mode::nmea:
                return runNmea(args.nmea, args.link);
        }
    } catch (const std::exception& error) {
        std::cerr << "gps-sim: " << error.what() << '\n';
    }
    return 1;
}
