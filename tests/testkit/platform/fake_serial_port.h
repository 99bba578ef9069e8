#pragma once
// Serial ports for tests. The test scripts what the line does while the
// program waits: bytes arriving after a delay, keys pressed at that moment,
// a hang-up. Each wait of the program (FakeConsole::waitForInput) plays the
// next event and moves the fake clock by its delay, so a test of timing
// never sleeps; a wait for keys alone (FakeConsole::waitForKey) plays what
// happens in its time. What the program writes is recorded. The console
// is given the line: FakeConsole console{ports.line()}.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/fake_clock.h"
#include "platform/serial_port.h"

namespace plotkeep::platform {

class FakeConsole;

// What one fake line holds; shared by the test and the port the program
// opened, so the test can look at it after the activity closed the port.
class FakeLine {
public:
    explicit FakeLine(FakeClock* clock = nullptr) : clock_(clock) {}

    // Bytes that arrive after delay, at the program's next wait.
    void arrive(std::string_view bytes, Clock::duration delay = {});
    // Keys pressed after delay, at the program's next wait.
    void press(std::string_view keys, Clock::duration delay = {});
    // The device goes away after delay.
    void hangUp(Clock::duration delay = {});

    // Everything the program wrote, in order.
    const std::string& written() const { return written_; }
    int opened() const { return opened_; }
    int closed() const { return closed_; }
    std::optional<LinkConfig> config() const { return config_; }
    std::optional<PortChoice> choice() const { return choice_; }
    // The line's speed now, and each change: how much had been written
    // when it came, and the new speed.
    unsigned speed() const { return speed_; }
    struct SpeedChange {
        std::size_t writtenBefore;
        unsigned speed;
        bool operator==(const SpeedChange&) const = default;
    };
    const std::vector<SpeedChange>& speedChanges() const { return speedChanges_; }

private:
    friend class FakeConsole;
    friend class FakeSerialPort;
    friend class FakeSerialPorts;
    struct Event {
        Clock::duration delay;
        std::string bytes;
        std::string keys;
        bool hangUp = false;
    };

    // Plays the next event if its delay fits in limit; nothing when the
    // script is used up.
    std::optional<Wake> passTime(FakeConsole& console, Clock::duration limit);
    // Plays the events of the next limit, up to a key; the bytes wait for
    // the next read. Wake::key or Wake::timeout.
    Wake gather(FakeConsole& console, Clock::duration limit);

    FakeClock* clock_;
    std::deque<Event> events_;
    std::string received_;  // arrived and not yet read
    bool hungUp_ = false;
    std::string written_;
    int opened_ = 0;
    int closed_ = 0;
    std::optional<LinkConfig> config_;
    std::optional<PortChoice> choice_;
    unsigned speed_ = 9600;
    std::vector<SpeedChange> speedChanges_;
};

class FakeSerialPort final : public SerialPort {
public:
    explicit FakeSerialPort(std::shared_ptr<FakeLine> line) : line_(std::move(line)) {}
    ~FakeSerialPort() override { ++line_->closed_; }

    void write(std::span<const std::uint8_t> bytes) override;
    std::size_t readAvailable(std::span<std::uint8_t> into) override;
    int waitHandle() const override { return -1; }
    void setSpeed(unsigned baud) override;

private:
    std::shared_ptr<FakeLine> line_;
};

class FakeSerialPorts final : public SerialPorts {
public:
    explicit FakeSerialPorts(FakeClock* clock = nullptr)
        : line_(std::make_shared<FakeLine>(clock)) {}

    FakeLine& line() { return *line_; }
    // Every later open fails with PortUnavailable, for the reason given.
    void makeUnavailable(PortProblem why = PortProblem::other) {
        unavailable_ = true;
        why_ = why;
    }

    std::unique_ptr<SerialPort> open(PortChoice port, LinkConfig config) override;

private:
    std::shared_ptr<FakeLine> line_;
    bool unavailable_ = false;
    PortProblem why_ = PortProblem::other;
};

}  // namespace plotkeep::platform
