/*
 * Turns a gpsd address into a non-blocking stream socket that is read as a serial port.
 * GpsdSockets::connect may return while the connection is still being made, so readAvailable works
 * in two phases, told apart by watching_: first it looks whether the connection stands and sends
 * the watch, then it only receives. Nothing else sends the watch, so no NMEA comes until
 * readAvailable has been called on a finished connection.
 */
#include "platform/gpsd_source.h"

#include <fcntl.h>
#include <gps.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plotkeep::platform {
namespace {

// Owns fd from construction on: the destructor closes it, and copying is deleted so that no second
// object closes the same number.
class GpsdSocket final : public SerialPort {
public:
    GpsdSocket(int fd, GpsdAddress address) : fd_(fd), address_(std::move(address)) {}
    ~GpsdSocket() override { ::close(fd_); }
    GpsdSocket(const GpsdSocket&) = delete;
    GpsdSocket& operator=(const GpsdSocket&) = delete;

    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error, which becomes
    // PortHungUp, where SIGPIPE would otherwise be raised.
    void write(std::span<const std::uint8_t> bytes) override {
        if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
            throw PortHungUp(address_.text() + ": " + std::strerror(errno));
    }

    // Returning 0 means nothing has come yet; the end of the stream is thrown instead. The span
    // must have room, because recv with a length of zero also returns 0 and would be taken for
    // gpsd closing.
    std::size_t readAvailable(std::span<std::uint8_t> into) override {
        if (!watching_) {
            if (!connected()) return 0;
            watch();
        }
        for (;;) {
            ssize_t got = ::recv(fd_, into.data(), into.size(), MSG_DONTWAIT);
            if (got > 0) return static_cast<std::size_t>(got);
            if (got == 0) throw PortHungUp(address_.text() + ": closed by gpsd");
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            throw PortHungUp(address_.text() + ": " + std::strerror(errno));
        }
    }

    int waitHandle() const override { return fd_; }

private:
    // Whether the connection stands; throws when it was refused. A look,
    // not a wait: poll() with no time.
    bool connected() {
        int error = 0;
        socklen_t size = sizeof error;
        // SO_ERROR gives the outcome of a connect that ended in the background and 0 while it is
        // still under way, so a refusal found here is reported as PortUnavailable before any watch
        // is sent.
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        if (error != 0)
            throw PortUnavailable(noGpsdText(address_), PortProblem::noSuchPort, address_.text(),
                                  error);
        // A stream socket becomes writable only when its connect has finished, so no POLLOUT means
        // try again at the next call.
        pollfd out{fd_, POLLOUT, 0};
        return ::poll(&out, 1, 0) > 0 && (out.revents & POLLOUT) != 0;
    }

    // The watch, made and sent by libgps on this socket: NMEA, of one
    // device where one is named.
    void watch() {
        // This structure only lends the descriptor to gps_stream for one call; the socket stays
        // this object's to close.
        gps_data_t data{};
        data.gps_fd = fd_;
        unsigned int flags = WATCH_ENABLE | WATCH_NMEA;
        void* device = nullptr;
        if (!address_.device.empty()) {
            flags |= WATCH_DEVICE;
            device = address_.device.data();
        }
        if (::gps_stream(&data, flags, device) != 0)
            throw PortHungUp(address_.text() + ": " + std::strerror(errno));
        // Set only after gps_stream succeeded, so the watch goes out once and later reads skip the
        // connection check.
        watching_ = true;
    }

    int fd_;
    GpsdAddress address_;
    bool watching_ = false;
};

}  // namespace

// Parts left out keep their defaults: ":2948" gives localhost and port 2948. Without brackets a
// second colon is refused, since "::1" could not be split into host and port; it has to be written
// "[::1]". The device is left empty for the caller to set.
std::optional<GpsdAddress> GpsdAddress::parse(std::string_view text) {
    GpsdAddress address;
    std::string_view host = text;
    std::string_view port;
    if (text.starts_with('[')) {
        std::size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
        if (!rest.empty()) port = rest.substr(1);
        if (rest == ":") return std::nullopt;
    } else if (std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        if (text.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (port.empty()) return std::nullopt;
    }
    if (!host.empty()) address.host = host;
    if (!port.empty()) {
        // Five digits at most keep stoi within int: "99999" gets through here and is refused by
        // the range check below.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        const int number = std::stoi(std::string(port));
        if (number < 1 || number > 65535) return std::nullopt;
        address.port = port;
    }
    if (address.host.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
    return address;
}

// A host with a colon gets its brackets back, so "::1" becomes "[::1]:2947", which parse accepts
// again.
std::string GpsdAddress::text() const {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

std::string noGpsdText(const GpsdAddress& address) { return "No gpsd at " + address.text(); }

std::unique_ptr<SerialPort> GpsdSockets::connect(const GpsdAddress& address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found) != 0 ||
        found == nullptr)
        throw PortUnavailable(noGpsdText(address), PortProblem::noSuchPort, address.text());
    int lastError = ECONNREFUSED;
    // Each address in turn while the refusals come at once (localhost as
    // ::1 and as 127.0.0.1); the first whose connection is under way or
    // made is the one.
    for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
        int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          at->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        // EINPROGRESS is the usual answer of a non-blocking connect; how it ends is seen later in
        // connected().
        if (::connect(fd, at->ai_addr, at->ai_addrlen) == 0 || errno == EINPROGRESS) {
            ::freeaddrinfo(found);
            return std::make_unique<GpsdSocket>(fd, address);
        }
        lastError = errno;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    throw PortUnavailable(noGpsdText(address), PortProblem::noSuchPort, address.text(), lastError);
}

}  // namespace plotkeep::platform
