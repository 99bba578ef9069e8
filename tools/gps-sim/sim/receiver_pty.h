#pragma once
// The receiver's end of a pseudo-terminal. The program opens the other end
// (its device path, usually through a COM1 link in its directory) as if it
// were a serial port. Both ends start raw: a pseudo-terminal is made in
// cooked mode, which would turn CRs into LFs and echo what it receives.

#include <string>

namespace plotkeep::sim {

class ReceiverPty {
public:
    // Throws std::runtime_error when no pseudo-terminal can be made.
    ReceiverPty();
    ~ReceiverPty();
    ReceiverPty(const ReceiverPty&) = delete;
    ReceiverPty& operator=(const ReceiverPty&) = delete;

    int fd() const { return fd_; }
    // The device the program opens, /dev/pts/N.
    const std::string& devicePath() const { return devicePath_; }
    // The receiver goes away: the program's end sees a hang-up.
    void close();

private:
    int fd_ = -1;
    std::string devicePath_;
};

}  // namespace plotkeep::sim
