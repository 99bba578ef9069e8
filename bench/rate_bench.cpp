// The track log of a later receiver (D301 points) downloaded over a paced
// pseudo-terminal at 9600 baud and at a faster rate asked of the receiver:
// the real termios port, the simulated receiver pacing every byte at 10
// bits in both directions, at 9600 until the rate change and at the new
// rate after it. Each transfer is timed against the time its bytes alone
// need on the wire at the rate they went (the fast one counts the bytes of
// its rate change at 9600 and its two pauses of 100 ms as wire time too),
// and the two against each other, the rate change and the way back
// included.
//
//   plotkeep_rate_bench [--tsv] [points] [rate]      (default 10000 115200)
//
// --tsv prints bench/run's rows instead of the lines.

#include <sys/prctl.h>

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

struct Result {
    double transferSeconds;
    double wireSeconds;
    bool complete;
    double medianAckMicros = 0;  // the host's turnaround, last data byte to its ACK
};

// The bytes of one rate change at the old rate, both ways: 28 with its
// two bytes, its ACK, 48 and 49 with four, their ACKs (8 + 8 + 10 + 8 + 10
// + 8); the pings go at the new rate.
constexpr double kChangeBytesAtTheUsualRate = 52;
constexpr double kPausesSeconds = 2 * 0.1;

Result run(std::size_t points, unsigned rate) {
    sim::ReceiverOptions options;
    const sim::Model* model = sim::findModel("etrex");
    options.model = model;
    sim::fillWithModelData(options, *model, points, 0, 1);
    options.waypoints.clear();
    options.routes.clear();
    options.baud = 9600;
    options.baudRequest = true;
    sim::SimulatedReceiver receiver(options);
    formats::Settings settings = formats::defaultSettings();
    if (rate != 9600) settings.baud = std::to_string(rate);
    bench::MenuDownload download = bench::downloadFromMenu(receiver, "2BENCH.PLK\r", settings);

    double bytes = static_cast<double>(receiver.bytesOnWire());
    double wire = bytes * 10.0 / rate;
    if (rate != 9600) {
        // Each way: the change's bytes at 9600 rather than at the rate.
        double changeBytes = 2 * kChangeBytesAtTheUsualRate;
        wire += changeBytes * 10.0 / 9600 - changeBytes * 10.0 / rate + kPausesSeconds;
    }
    bool complete = download.complete && receiver.lineRate() == 9600 &&
                    receiver.rateChanges() == (rate != 9600 ? 2 : 0);
    std::vector<nanoseconds> acks = receiver.ackTurnarounds();
    std::sort(acks.begin(), acks.end());
    double median = acks.empty() ? 0.0 : static_cast<double>(acks[acks.size() / 2].count()) / 1000;
    return {download.seconds, wire, complete, median};
}

}  // namespace

int main(int argc, char** argv) {
    const bool tsv = argc > 1 && std::string(argv[1]) == "--tsv";
    if (tsv) {
        --argc;
        ++argv;
    }
    std::size_t points = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    unsigned rate = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 115200;

    // The simulated line paces its frames with timed waits, which the
    // kernel lets run up to 50 us late by default: a UART has no such slack.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const plotkeep::testing::TempDir scratch;
    Result usual = run(points, 9600);
    Result fast = run(points, rate);
    if (!usual.complete || !fast.complete) {
        std::fprintf(stderr, "rate_bench: a download did not complete at its rate and back\n");
        return 1;
    }
    const double speedUp = usual.transferSeconds / fast.transferSeconds;
    if (tsv) {
        for (const auto& [r, result] : {std::pair{9600u, usual}, std::pair{rate, fast}})
            std::printf(
                "download %zu D301 points, %u Bd%s\t%.0f pt/s\t%.3f\t%.3f\t%.3f\t-\t-\t-\t-\t%s\n",
                points, r, r == 9600 ? "" : " asked",
                static_cast<double>(points) / result.transferSeconds, result.transferSeconds,
                result.wireSeconds, result.transferSeconds / result.wireSeconds,
                r == 9600 ? ""
                          : ("rate change and way back included; " +
                             std::to_string(speedUp).substr(0, 5) + " x faster than 9600")
                                .c_str());
        return 0;
    }
    std::printf("%zu D301 track points, 10 bits a byte\n", points);
    for (const auto& [r, result] : {std::pair{9600u, usual}, std::pair{rate, fast}})
        std::printf(
            "  %6u baud   transfer %8.3f s   wire %8.3f s   x wire %.4f   ACK median %.0f us\n", r,
            result.transferSeconds, result.wireSeconds, result.transferSeconds / result.wireSeconds,
            result.medianAckMicros);
    std::printf("  %u baud is %.2f x faster in all (rate change and way back included)\n", rate,
                speedUp);
    return 0;
}
