/*
 * Opens the master side of a raw pseudo-terminal and owns its descriptor, with -1 standing for
 * closed, so close() may be called again, as the destructor does.
 */
#include "sim/receiver_pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace plotkeep::sim {

ReceiverPty::ReceiverPty() {
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0) {
        // Kept before close(), whose own system call may overwrite errno.
        int error = errno;
        close();
        throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(error));
    }
    devicePath_ = ::ptsname(fd_);
    // Settings made on this end apply to the pair.
    termios raw{};
    ::tcgetattr(fd_, &raw);
    ::cfmakeraw(&raw);
    ::cfsetspeed(&raw, B4800);
    ::tcsetattr(fd_, TCSANOW, &raw);
}

ReceiverPty::~ReceiverPty() { close(); }

void ReceiverPty::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace plotkeep::sim
