#pragma once
// A scripted console whose wait for input runs a simulated receiver in the
// same poll() as the program's real serial port, so a download goes through
// the termios code and a pseudo-terminal in one thread.
//
// Time: with a FakeClock, a line that stays quiet for kQuietLine of real
// time is taken to stay quiet for the whole limit; the fake clock is moved
// by it, so a test of the ten-second silence takes a fraction of that.
// Without one, the waits are real (the benchmark).

#include <chrono>
#include <deque>
#include <optional>
#include <string_view>

#include "platform/fake_clock.h"
#include "platform/fake_console.h"
#include "sim/receiver.h"

namespace plotkeep::sim {

inline constexpr auto kQuietLine = std::chrono::milliseconds(100);

class SimConsole : public platform::FakeConsole {
public:
    SimConsole(SimulatedReceiver& receiver, platform::FakeClock* clock)
        : receiver_(&receiver), clock_(clock) {}

    void use(SimulatedReceiver& receiver) { receiver_ = &receiver; }
    // Keys for after the exchange (the closing message's key): the waits of
    // the exchange do not see them.
    void typeLater(std::string_view keys);
    // Escape is pressed once the receiver has sent this many data packets.
    void pressEscapeAfter(std::size_t dataPackets) { escapeAfter_ = dataPackets; }
    // A signal ends the program (Terminated out of the wait) once the
    // receiver has sent or taken this many data packets.
    void signalAfter(std::size_t dataPackets, int signal) {
        signalAfter_ = dataPackets;
        signal_ = signal;
    }

    platform::Key readKey() override;
    platform::Wake waitForInput(platform::SerialPort& port,
                                platform::Clock::duration limit) override;
    // The receiver is served meanwhile; with a FakeClock the limit passes
    // at once, once the receiver has answered what it holds.
    platform::Wake waitForKey(platform::Clock::duration limit) override;

private:
    SimulatedReceiver* receiver_;
    platform::FakeClock* clock_;
    std::deque<platform::Key> later_;
    std::optional<std::size_t> escapeAfter_;
    std::optional<std::size_t> signalAfter_;
    int signal_ = 0;
};

}  // namespace plotkeep::sim
