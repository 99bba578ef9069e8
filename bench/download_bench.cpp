// The track download over a simulated 9600-baud line: the real termios port
// on a pseudo-terminal, the simulated receiver pacing every byte at 10 bits,
// in both directions. Reports the whole transfer time against the time the
// bytes alone need on the wire, and how long the host takes to acknowledge
// a data packet once its last byte has come.
//
//   plotkeep_download_bench [--tsv] [--d301] [points] [baud]   (default 1000 9600)
//
// --tsv prints one row of bench/run's report instead of the lines. --d301
// downloads from a later receiver (gps-sim's eTrex: D301 points with
// altitude and depth, several named tracks) into GPX, and gives the peak
// memory of a download of a tenth of the points and of all of them, each
// in a process of its own, to show that it stays flat.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "menu_download.h"
#include "sim/models.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace plotkeep;
using namespace std::chrono;

// The outcome of one download; run() fills the fields by position, so their order must match its
// return statement.
struct Result {
    double transferSeconds;
    double wireSeconds;
    std::vector<nanoseconds> turnarounds;
    bool complete;
};

Result run(std::size_t points, unsigned baud, bool d301 = false) {
    sim::ReceiverOptions options;
    if (d301) {
        options.model = sim::findModel("etrex");
        sim::fillWithModelData(options, *options.model, points, 0, 1);
    } else {
        options.track = sim::walkingTrack(points);
    }
    options.baud = baud;
    sim::SimulatedReceiver receiver(options);
    bench::MenuDownload download = bench::downloadFromMenu(
        receiver, d301 ? "2BENCH.GPX\r" : "2BENCH.PLK\r", formats::defaultSettings());

    double perByte = baud == 0 ? 0.0 : 10.0 / baud;
    return {download.seconds, static_cast<double>(receiver.bytesOnWire()) * perByte,
            receiver.ackTurnarounds(), download.complete};
}

double micros(nanoseconds d) { return static_cast<double>(d.count()) / 1000.0; }

// The peak memory in MB of a D301 download of points, unpaced, in a child
// of its own; -1 when it did not complete.
double peakMegabytes(std::size_t points) {
    pid_t child = ::fork();
    if (child == 0) ::_exit(run(points, 0, true).complete ? 0 : 1);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool tsv = argc > 1 && std::string(argv[1]) == "--tsv";
    if (tsv) {
        --argc;
        ++argv;
    }
    const bool d301 = argc > 1 && std::string(argv[1]) == "--d301";
    if (d301) {
        --argc;
        ++argv;
    }
    std::size_t points = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000;
    unsigned baud = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 9600;

    const plotkeep::testing::TempDir scratch;
    if (d301) {
        const double small = peakMegabytes(points / 10);
        const double large = peakMegabytes(points);
        Result paced = run(points, baud, true);
        if (!paced.complete || small < 0 || large < 0) {
            std::fprintf(stderr, "download_bench: a D301 download did not complete\n");
            return 1;
        }
        if (tsv) {
            std::printf(
                "download D301 %zu points, %u Bd\t%.0f pt/s\t%.3f\t%.3f\t%.3f\t-\t%.1f\t%.1f"
                "\t-\tto GPX; peak MB at %zu and %zu points (goal: x limit <= 1.02, "
                "peak flat)\n",
                points, baud, static_cast<double>(points) / paced.transferSeconds,
                paced.transferSeconds, paced.wireSeconds, paced.transferSeconds / paced.wireSeconds,
                small, large, points / 10, points);
            return 0;
        }
        std::printf("%zu D301 track points at %u baud into GPX\n", points, baud);
        std::printf("  transfer          %8.3f s\n", paced.transferSeconds);
        std::printf("  wire-time limit   %8.3f s\n", paced.wireSeconds);
        std::printf("  x limit           %8.4f   (goal <= 1.02)\n",
                    paced.transferSeconds / paced.wireSeconds);
        std::printf("  peak memory       %.1f MB at %zu points, %.1f MB at %zu\n", small,
                    points / 10, large, points);
        return 0;
    }
    Result paced = run(points, baud);
    Result unpaced = run(points, 0);
    if (!paced.complete || !unpaced.complete) {
        std::fprintf(stderr, "download_bench: a download did not complete\n");
        return 1;
    }

    std::vector<nanoseconds> acks = paced.turnarounds;
    std::sort(acks.begin(), acks.end());
    if (tsv) {
        std::printf("download %zu points, %u Bd\t%.0f pt/s\t%.3f\t%.3f\t%.3f\t-\t-\t-\t-\t", points,
                    baud, static_cast<double>(points) / paced.transferSeconds,
                    paced.transferSeconds, paced.wireSeconds,
                    paced.transferSeconds / paced.wireSeconds);
        if (!acks.empty())
            std::printf("ACK turnaround median %.0f us, max %.0f us (%zu ACKs); ",
                        micros(acks[acks.size() / 2]), micros(acks.back()), acks.size());
        std::printf("unpaced %.3f s\n", unpaced.transferSeconds);
        return 0;
    }
    std::printf("%zu track points at %u baud, 10 bits a byte\n", points, baud);
    std::printf("  transfer          %8.3f s\n", paced.transferSeconds);
    std::printf("  wire-time limit   %8.3f s   (every byte both ways, back to back)\n",
                paced.wireSeconds);
    std::printf("  overhead          %8.2f %%\n",
                100.0 * (paced.transferSeconds - paced.wireSeconds) / paced.wireSeconds);
    if (!acks.empty())
        std::printf("  ACK turnaround    median %.0f us, max %.0f us (%zu ACKs)\n",
                    micros(acks[acks.size() / 2]), micros(acks.back()), acks.size());
    std::printf("unpaced pseudo-terminal: %zu points in %.3f s\n", points, unpaced.transferSeconds);
    return 0;
}
