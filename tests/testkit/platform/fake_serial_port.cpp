/*
 * Plays a scripted serial line from a queue of events. Each delay counts from the event before it,
 * and a wait of the console takes events off the front, moves the clock, if there is one, by the
 * time passed and leaves arrived bytes in received_ for the port's next read. The ports share one
 * FakeLine, so its record outlives them.
 */
#include "platform/fake_serial_port.h"

#include <algorithm>
#include <cstring>

#include "platform/fake_console.h"

namespace plotkeep::platform {

void FakeLine::arrive(std::string_view bytes, Clock::duration delay) {
    events_.push_back({delay, std::string(bytes), {}, false});
}

void FakeLine::press(std::string_view keys, Clock::duration delay) {
    events_.push_back({delay, {}, std::string(keys), false});
}

void FakeLine::hangUp(Clock::duration delay) { events_.push_back({delay, {}, {}, true}); }

std::optional<Wake> FakeLine::passTime(FakeConsole& console, Clock::duration limit) {
    if (events_.empty()) return std::nullopt;
    Event& next = events_.front();
    // What is left of the delay stays for the next wait: with 5 s to go and waits of 2 s, two
    // waits time out (3 s, then 1 s left) and the third plays the event after 1 s.
    if (next.delay > limit) {
        next.delay -= limit;
        if (clock_) clock_->advance(limit);
        return Wake::timeout;
    }
    if (clock_) clock_->advance(next.delay);
    Event event = std::move(next);
    events_.pop_front();
    if (!event.keys.empty()) {
        console.type(event.keys);
        return Wake::key;
    }
    received_ += event.bytes;
    // A hang-up wakes the port just as bytes do; the program learns of it when it next uses the
    // port.
    hungUp_ = hungUp_ || event.hangUp;
    return Wake::port;
}

Wake FakeLine::gather(FakeConsole& console, Clock::duration limit) {
    Clock::duration left = limit;
    // Bytes do not end this wait. With a limit of 10 s and delays of 4, 5 and 3 s, two events play
    // and the third keeps 2 s.
    while (!events_.empty() && events_.front().delay <= left) {
        Event event = std::move(events_.front());
        events_.pop_front();
        left -= event.delay;
        if (clock_) clock_->advance(event.delay);
        if (!event.keys.empty()) {
            console.type(event.keys);
            return Wake::key;
        }
        received_ += event.bytes;
        hungUp_ = hungUp_ || event.hangUp;
    }
    if (!events_.empty()) events_.front().delay -= left;
    if (clock_) clock_->advance(left);
    return Wake::timeout;
}

void FakeSerialPort::write(std::span<const std::uint8_t> bytes) {
    if (line_->hungUp_) throw PortHungUp("the fake line has hung up");
    line_->written_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::size_t FakeSerialPort::readAvailable(std::span<std::uint8_t> into) {
    std::string& received = line_->received_;
    // Bytes that came before the hang-up are still read out first.
    if (received.empty() && line_->hungUp_) throw PortHungUp("the fake line has hung up");
    std::size_t n = std::min(into.size(), received.size());
    if (n > 0) std::memcpy(into.data(), received.data(), n);
    received.erase(0, n);
    return n;
}

void FakeSerialPort::setSpeed(unsigned baud) {
    if (line_->hungUp_) throw PortHungUp("the fake line has hung up");
    line_->speed_ = baud;
    line_->speedChanges_.push_back({line_->written_.size(), baud});
}

std::unique_ptr<SerialPort> FakeSerialPorts::open(PortChoice port, LinkConfig config) {
    if (unavailable_) throw PortUnavailable("the fake port is unavailable", why_);
    ++line_->opened_;
    line_->choice_ = port;
    line_->config_ = config;
    return std::make_unique<FakeSerialPort>(line_);
}

}  // namespace plotkeep::platform
