#pragma once
// gpsd as the source of the sentences: a running gpsd owns the receiver
// (its port is busy) and hands every client the NMEA it reads, or makes
// from a receiver's binary protocol. Its socket is a SerialPort that is
// only read: readAvailable takes what gpsd has sent, the console's one
// poll() waits on waitHandle() beside the keys and the signals, and a
// socket gpsd closes is a hang-up. gpsd's own JSON lines come through too;
// they are no sentences and are passed over like any other line.
//
// The connection is made without waiting (a non-blocking connect); the
// watch that asks for NMEA goes out once it stands, which gpsd's greeting
// (its VERSION line, sent at once) tells. The host name is looked up with
// getaddrinfo, which may wait for a name server: give an address, or
// localhost, where that matters.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial_port.h"

namespace plotkeep::platform {

struct GpsdAddress {
    std::string host = "localhost";
    std::string port = "2947";
    std::string device;  // the one of gpsd's devices to watch; empty: all

    // "HOST", "HOST:PORT", ":PORT", "[::1]:PORT"; nothing for a text that is
    // none of these.
    static std::optional<GpsdAddress> parse(std::string_view text);
    std::string text() const;  // "HOST:PORT"
};

// Connects to gpsd. The fake hands out scripted sockets.
class GpsdConnector {
public:
    virtual ~GpsdConnector() = default;
    // The socket, its watch to be sent once connected. Throws
    // PortUnavailable (noSuchPort) when nothing listens there; a refusal
    // found later comes the same way out of readAvailable.
    virtual std::unique_ptr<SerialPort> connect(const GpsdAddress& address) = 0;
};

class GpsdSockets final : public GpsdConnector {
public:
    std::unique_ptr<SerialPort> connect(const GpsdAddress& address) override;
};

// The words for a gpsd that cannot be reached: "No gpsd at HOST:PORT".
std::string noGpsdText(const GpsdAddress& address);

}  // namespace plotkeep::platform
