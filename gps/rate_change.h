#pragma once
// A faster link for a transfer, where the receiver takes one.
//
// The exchange, host on the left, at the rate both are at:
//
//   28 (00 00)            ->
//                         <-  ACK 28
//   48 (the rate, 32 bits)->
//                         <-  ACK 48, 49 (the rate it will use)
//   ACK 49                ->
//      ... about 100 ms, then both switch ...
//   command 58            ->
//                         <-  ACK 10
//   command 58            ->
//                         <-  ACK 10
//
// A receiver that hears no command 58 within 2 s of its switch goes back to
// 9600 on its own. The way back is the same exchange for 9600, run at the
// fast rate.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/serial_port.h"

namespace plotkeep::gps {

// The rate every receiver starts at and is left at.
inline constexpr unsigned kUsualRate = 9600;
// The rates a receiver may be asked for.
inline constexpr std::array<unsigned, 4> kFasterRates = {19200, 38400, 57600, 115200};

// What a user writes for a rate ("115200"); the empty text and "9600" are
// the usual rate. Nothing for any other text.
std::optional<unsigned> rateOfText(std::string_view text);

// How the link fared at the rate asked for. Kept by whoever asked: the port
// that holds the rate goes with the transfer and ends with it, after which
// this tells whether the receiver may be left at the faster rate.
struct LinkRate {
    unsigned rate = kUsualRate;  // the rate the receiver took; 9600 when none
    bool declined = false;       // the receiver did not take the request: 9600 kept
    bool lost = false;           // the link broke at the faster rate, or on the way back
};

namespace text {
// A receiver that does not take the rate asked for: told, and the transfer
// goes on at 9600.
inline constexpr std::string_view kStaysAtUsualRate = "GPS stays at 9600 baud";
// The link broke at the faster rate or on the way back: the receiver may be
// left at the faster rate, which only switching it off and on undoes. On
// the cause row of the menu (at most 40 characters), and after the
// command line's failure.
inline constexpr std::string_view kRateLostCause = "Link lost: switch the GPS off and on";
inline constexpr std::string_view kSwitchOffAndOn = "switch the GPS off and on";
}  // namespace text

// Asks the receiver over port for rate and returns the port to use: port
// itself at 9600 when the receiver does not answer (rate.declined), or the
// port at the receiver's rate, which on its way out (the transfer done,
// stopped, a signal unwinding) runs the exchange back to 9600 and sets its
// own speed back, whether the receiver answers that or not (rate.lost when
// it does not). The console and the clock must outlive the port returned.
// Throws LinkStopped: Escape, the device gone, or the receiver not heard at
// the new rate (rate.lost, the port back at 9600).
std::unique_ptr<platform::SerialPort> askForRate(platform::Console& console,
                                                 const platform::Clock& clock,
                                                 std::unique_ptr<platform::SerialPort> port,
                                                 unsigned wanted, LinkRate& rate);

}  // namespace plotkeep::gps
