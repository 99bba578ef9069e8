#pragma once
// A test console for runs over a real port: keys are pressed at given
// moments of real time, and the wait for input blocks in poll() on the
// port until a byte comes, the next key is due or the program's own limit
// has passed. When no key is left to come and the port stays silent for the
// idle limit (before the program's limit), the run is over and the wait
// throws ScriptEnded, so a program that does not react fails the test
// instead of hanging it.

#include <chrono>
#include <deque>
#include <string>

#include "platform/fake_console.h"

namespace plotkeep::tracklog {

class PollingConsole final : public platform::FakeConsole {
public:
    using Steady = std::chrono::steady_clock;

    explicit PollingConsole(Steady::duration idleLimit = std::chrono::seconds(3))
        : idleLimit_(idleLimit) {}

    void setIdleLimit(Steady::duration idleLimit) { idleLimit_ = idleLimit; }
    // The program's clock runs this many times faster than real time
    // (platform::ScaledClock): the limits it waits for are that much
    // shorter in real time. Key moments and the idle limit stay real.
    void setSpeed(int speed) { speed_ = speed; }

    // The keys are pressed when after has passed from now.
    void pressAfter(Steady::duration after, std::string keys);

    platform::Key readKey() override;
    std::optional<platform::Key> pollKey() override;
    platform::Wake waitForInput(platform::SerialPort& port,
                                platform::Clock::duration limit) override;
    // Sleeps until the next key is due or limit has passed.
    platform::Wake waitForKey(platform::Clock::duration limit) override;

    // How many times the program waited.
    long waits() const { return waits_; }

private:
    struct Timed {
        Steady::time_point at;
        std::string keys;
    };
    // Types the keys that are due; true when some were.
    bool typeDueKeys();

    Steady::duration idleLimit_;
    int speed_ = 1;
    std::deque<Timed> timed_;
    long waits_ = 0;
};

}  // namespace plotkeep::tracklog
