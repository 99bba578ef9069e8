#pragma once
// A clock for tests, moved by hand (or by a fake line as its events play),
// so a test of timing never sleeps.

#include "platform/clock.h"

namespace plotkeep::platform {

class FakeClock final : public Clock {
public:
    time_point now() const override { return now_; }
    void advance(duration by) { now_ += by; }

private:
    time_point now_{};
};

}  // namespace plotkeep::platform
