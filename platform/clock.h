#pragma once
// A monotonic clock. Only differences of two readings mean anything, so a
// log that runs past midnight or across a change of the wall clock keeps its
// pace.

#include <chrono>

namespace plotkeep::platform {

class Clock {
public:
    using duration = std::chrono::steady_clock::duration;
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual time_point now() const = 0;
};

class SteadyClock final : public Clock {
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace plotkeep::platform
