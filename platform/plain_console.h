#pragma once
// The console of the command line: no terminal and no curses. It keeps the
// screen model of every console but shows it nowhere, and it reads no keys:
// the command line's jobs are ended by a signal or their own end, never by
// a key. Its wait is the same one poll() as the terminal console's, on the
// signals, the serial port and the time limit, so a download or a log runs
// the same way from cron, a pipe or a terminal, and a signal ends it
// wherever it waits (Terminated, as on the terminal).

#include <chrono>
#include <optional>
#include <stdexcept>

#include "platform/console.h"
#include "platform/signal_watch.h"

namespace plotkeep::platform {

// Thrown out of a wait or a look at the keys once the time set with
// endAfter has passed: the job ends there as a signal would end it.
struct TimeLimitReached {};

class PlainConsole final : public Console {
public:
    // Throws std::system_error when the signals cannot be watched.
    PlainConsole() = default;

    // There is no keyboard: a job that waited for a key would wait for
    // ever, so asking is a fault of the program (std::logic_error).
    Key readKey() override;
    // Never a key; takes the signals and the time limit.
    std::optional<Key> pollKey() override;
    void beep() override {}
    void takeSignals() override;
    Wake waitForInput(SerialPort& port, Clock::duration limit) override;
    // No key can come: waits out the limit, taking the signals.
    Wake waitForKey(Clock::duration limit) override;

    // From now on, once length has passed, the next wait or look at the
    // keys throws TimeLimitReached.
    void endAfter(Clock::duration length);

    SignalWatch& signals() { return signals_; }

private:
    using Steady = std::chrono::steady_clock;
    void checkEnd() const;
    // Waits for bytes on portFd (none when -1), a signal or the limit.
    Wake wait(int portFd, Clock::duration limit);

    SignalWatch signals_;
    std::optional<Steady::time_point> end_;
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later takes its number and receives what
// is meant for standard output or standard error. Returns whether standard
// output was closed: output meant for it cannot be written.
bool occupyClosedStandardDescriptors();

}  // namespace plotkeep::platform
