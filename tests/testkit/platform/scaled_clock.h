#pragma once
// A clock that runs faster than real time, for runs over a real port whose
// other end replays at that speed (gps-sim's --speed): the program's limits
// (the 5 s silence hint, the intervals) pass in a tenth of the time at 10,
// and the test's console shortens the waits the program asks for the same
// way (PollingConsole::setSpeed).

#include <chrono>

#include "platform/clock.h"

namespace plotkeep::platform {

class ScaledClock final : public Clock {
public:
    explicit ScaledClock(int speed) : speed_(speed), origin_(std::chrono::steady_clock::now()) {}
    time_point now() const override {
        return origin_ + (std::chrono::steady_clock::now() - origin_) * speed_;
    }

private:
    int speed_;
    time_point origin_;
};

}  // namespace plotkeep::platform
