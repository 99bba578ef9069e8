// CPU used by the realtime tracklog while it logs a receiver sending one
// burst a second at 4800 baud over a pseudo-terminal, and how soon X stops
// it once the receiver has gone silent.
//
//   plotkeep_tracklog_bench [--tsv] [seconds] [bytes a piece]
//
// --tsv prints one row of bench/run's report instead of the two lines.
//
// The activity runs in this process on the program's termios port, with a
// console that waits in poll() on the port as the terminal adapter does
// (without the terminal drawing); bench/tracklog_cpu.sh measures the whole
// program under tmux. The receiver runs in a child process and is not
// counted.

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/clock.h"
#include "platform/termios_serial_port.h"
#include "sim/nmea_sender.h"
#include "sim/receiver_pty.h"
#include "tracklog/polling_console.h"
#include "tracklog/tracklog.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace plotkeep;
    using Steady = std::chrono::steady_clock;
    const bool tsv = argc > 1 && std::string(argv[1]) == "--tsv";
    if (tsv) {
        --argc;
        ++argv;
    }
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    sim::NmeaMode mode;
    mode.seconds = seconds;
    mode.pace.piece = argc > 2 ? std::stoul(argv[2]) : 1;

    char pattern[] = "/tmp/plotkeep-tracklog-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir || chdir(dir) != 0) {
        std::perror("tracklog bench");
        return 1;
    }
    sim::ReceiverPty pty;
    std::filesystem::create_symlink(pty.devicePath(), "COM1");

    tracklog::PollingConsole console(std::chrono::seconds(5));
    console.type("bench.nme\r1");
    const Steady::duration stopAt = std::chrono::seconds(seconds) + std::chrono::milliseconds(500);
    console.pressAfter(stopAt, "x");
    platform::TermiosSerialPorts ports;
    platform::SteadyClock clock;
    platform::Devices devices{console, ports, clock};
    formats::Settings settings = formats::defaultSettings();

    const Steady::time_point start = Steady::now();
    pid_t receiver = fork();
    if (receiver == 0) {
        sim::runNmeaMode(pty.fd(), mode);
        _exit(0);
    }
    const double cpuBefore = cpuSeconds();
    tracklog::realtimeTracklog(devices, settings);
    const double cpu = cpuSeconds() - cpuBefore;
    const Steady::time_point end = Steady::now();
    kill(receiver, SIGKILL);
    waitpid(receiver, nullptr, 0);

    std::ifstream log("bench.nme", std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    const double wall = std::chrono::duration<double>(end - start).count();
    const double reaction = std::chrono::duration<double, std::milli>(end - start - stopAt).count();
    if (tsv) {
        std::printf(
            "tracklog 4800 Bd, activity\t%.3f %% CPU\t%.1f\t-\t-\t-\t-\t-\t-\t%zu B a piece, "
            "%.3f CPU s, %ld waits, %zu sets, X stops in %.1f ms\n",
            100.0 * cpu / wall, wall, mode.pace.piece, cpu, console.waits(), lines / 3, reaction);
    } else {
        std::printf(
            "tracklog, %d s at 4800 baud, %zu byte(s) a piece: %.3f CPU seconds over %.1f s "
            "(%.3f %%), %ld waits, %zu sets saved\n",
            seconds, mode.pace.piece, cpu, wall, 100.0 * cpu / wall, console.waits(), lines / 3);
        std::printf("X while the receiver is silent: stopped %.1f ms after the key\n", reaction);
    }
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    return lines / 3 > 0 ? 0 : 1;
}
