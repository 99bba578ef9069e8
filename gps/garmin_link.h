#pragma once
// The Garmin link over an open serial port: sending frames and reading the
// next good packet, with the keyboard and a time limit watched in the same
// wait (Console::waitForInput).

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "formats/nmea_spotter.h"
#include "gps/packets.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/serial_port.h"

namespace plotkeep::gps {

// While an answer is awaited, this long without it means the receiver is
// off, unplugged or not listening. The longest frame takes half a second at
// 9600 baud. Frames that are not the answer do not count: a device that
// chatters in another protocol must not hold the download open.
inline constexpr auto kSilenceLimit = std::chrono::seconds(10);
// This many damaged frames in a row and the line is taken to be useless.
inline constexpr int kBadFramesInARow = 5;
// A packet the receiver NAKs is sent again this many times at most.
inline constexpr int kResendsOnNak = 3;
// This many whole NMEA sentences and no frame: the receiver is in NMEA mode.
inline constexpr int kNmeaSentencesToTell = 2;

// Why an exchange ended before its end.
struct LinkStopped : std::runtime_error {
    enum class Reason { noAnswer, aborted, transmissionError, hungUp, nmeaText };
    LinkStopped(Reason why, const char* what) : std::runtime_error(what), reason(why) {}
    Reason reason;
};

class GarminLink {
public:
    // The silence limit starts with the link. An exchange whose answers
    // come at once when they come at all (the rate change) gives a shorter
    // one.
    GarminLink(platform::SerialPort& port, platform::Console& console, const platform::Clock& clock,
               platform::Clock::duration limit = kSilenceLimit)
        : port_(port),
          console_(console),
          clock_(clock),
          limit_(limit),
          deadline_(clock.now() + limit) {}

    // Sends one packet or several joined; they are the ones a NAK asks for
    // again until the next send. Throws LinkStopped (hungUp) when the device
    // has gone.
    void send(std::span<const std::uint8_t> bytes);

    // The packet just read moved the transfer on: the silence limit runs
    // afresh from now. Every other frame leaves it running.
    void advanced() { deadline_ = clock_.now() + limit_; }

    // The next frame with a good checksum other than a NAK. A damaged frame
    // is answered with a NAK so that the receiver sends it again; a NAK of
    // the receiver has the packet it names sent again (the whole last send
    // when it names none of them). Throws LinkStopped: the silence limit
    // passed (noAnswer), Escape pressed (aborted), kBadFramesInARow damaged
    // frames or a packet NAKed more than kResendsOnNak times
    // (transmissionError), the device gone (hungUp), NMEA sentences heard
    // where no frame has come (nmeaText).
    const Packet& readPacket();

private:
    void write(std::span<const std::uint8_t> bytes);
    // Takes the keys pressed so far; Escape ends the exchange.
    void watchKeys();
    bool refill();
    void resendFor(const Packet& nak);

    platform::SerialPort& port_;
    platform::Console& console_;
    const platform::Clock& clock_;
    platform::Clock::duration limit_;
    platform::Clock::time_point deadline_;
    FrameLexer lexer_;
    formats::NmeaSentenceSpotter nmea_;
    int sentences_ = 0;
    bool frameSeen_ = false;
    // The packets of the last send, for a NAK, and how often they went again.
    std::vector<Packet> lastSent_;
    int resends_ = 0;
    std::array<std::uint8_t, 256> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace plotkeep::gps
