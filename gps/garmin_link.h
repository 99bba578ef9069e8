#pragma once
// The Garmin link over an open serial port: sending frames and reading the
// next good packet, with the keyboard and a time limit watched in the same
// wait (Console::waitForInput).

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "gps/garmin_frame.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/serial_port.h"

namespace plotkeep::gps {

// While an answer is awaited, this long without it means the receiver is
// off, unplugged or not listening. The longest frame takes half a second at
// 9600 baud.
inline constexpr auto kSilenceLimit = std::chrono::seconds(10);
// This many damaged frames in a row and the line is taken to be useless.
inline constexpr int kBadFramesInARow = 5;

// Why an exchange ended before its end.
struct LinkStopped : std::runtime_error {
    enum class Reason { noAnswer, aborted, transmissionError, hungUp };
    LinkStopped(Reason why, const char* what) : std::runtime_error(what), reason(why) {}
    Reason reason;
};

class GarminLink {
public:
    GarminLink(platform::SerialPort& port, platform::Console& console, const platform::Clock& clock)
        : port_(port), console_(console), clock_(clock) {}

    // Throws LinkStopped (hungUp) when the device has gone.
    void send(std::span<const std::uint8_t> bytes);

    // The next frame with a good checksum. A damaged frame is answered with
    // a NAK so that the receiver sends it again. Throws LinkStopped: no
    // frame within kSilenceLimit, Escape pressed, kBadFramesInARow damaged
    // frames, the device gone.
    const Packet& readPacket();

private:
    // Takes the keys pressed so far; Escape ends the exchange.
    void watchKeys();
    bool refill();

    platform::SerialPort& port_;
    platform::Console& console_;
    const platform::Clock& clock_;
    FrameLexer lexer_;
    std::array<std::uint8_t, 256> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace plotkeep::gps
