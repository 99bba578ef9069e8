/*
 * Gives the program a terminal device as its serial port. PtyPorts::open opens the name COM1 or
 * COM2, sets the terminal to raw mode and hands the descriptor to a PtyPort, which closes it when
 * destroyed. Reads do not block, so a caller that wants to wait does so on waitHandle.
 */
#include "tracklog/pty_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace plotkeep::tracklog {
namespace {

class PtyPort final : public platform::SerialPort {
public:
    explicit PtyPort(int fd) : fd_(fd) {}
    ~PtyPort() override { ::close(fd_); }

    void write(std::span<const std::uint8_t> bytes) override {
        if (::write(fd_, bytes.data(), bytes.size()) < 0) throw platform::PortHungUp("write");
    }

    std::size_t readAvailable(std::span<std::uint8_t> into) override {
        for (;;) {
            ssize_t got = ::read(fd_, into.data(), into.size());
            if (got > 0) return static_cast<std::size_t>(got);
            if (got < 0 && errno == EINTR) continue;
            // Nothing has come yet, which is not an error; end of file and the remaining errors
            // mean the line is gone.
            if (got < 0 && errno == EAGAIN) return 0;
            throw platform::PortHungUp(got == 0 ? "end of file" : std::strerror(errno));
        }
    }

    int waitHandle() const override { return fd_; }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<platform::SerialPort> PtyPorts::open(platform::PortChoice port,
                                                     platform::LinkConfig config) {
    // Neither name has a slash, so it is looked up in the current directory.
    const char* name = port == platform::PortChoice::com2 ? "COM2" : "COM1";
    // O_NOCTTY keeps the terminal from becoming the controlling one, and without O_NONBLOCK an
    // empty line would block readAvailable instead of giving 0.
    int fd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw platform::PortUnavailable(std::string(name) + ": " + std::strerror(errno));
    termios raw{};
    // No PtyPort owns fd yet, so this way out has to close it itself.
    if (::tcgetattr(fd, &raw) != 0) {
        ::close(fd);
        throw platform::PortUnavailable(std::string(name) + " is not a terminal");
    }
    ::cfmakeraw(&raw);
    // CLOCAL ignores the modem control lines, and CREAD turns the receiving side on.
    raw.c_cflag |= CLOCAL | CREAD;
    ::cfsetspeed(&raw, config == platform::LinkConfig::textLink ? B4800 : B9600);
    ::tcsetattr(fd, TCSANOW, &raw);
    return std::make_unique<PtyPort>(fd);
}

}  // namespace plotkeep::tracklog
