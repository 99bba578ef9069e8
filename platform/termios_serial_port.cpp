#include "platform/termios_serial_port.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace plotkeep::platform {
namespace {

// Output still queued after this long at close is thrown away: a line whose
// other end has gone must not hold the program in close.
constexpr auto kDrainLimit = std::chrono::seconds(2);
// A write that finds the kernel's queue full waits this long for room.
constexpr int kWriteRoomMs = 2000;

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

speed_t speedOf(LinkConfig config) { return config == LinkConfig::binaryLink ? B9600 : B4800; }

// Raw in both configurations: a pseudo-terminal starts cooked (echo, CR to
// LF, XON/XOFF taking 0x11 and 0x13), and the text configuration cuts its
// lines itself, so no byte may be changed or eaten by the line discipline.
// CLOCAL: the carrier line is not watched; CREAD: receive.
void setRaw(int fd, LinkConfig config, const std::string& path) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) throw PortUnavailable(errnoText(path));
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // Reads never wait: the console's poll() does the waiting.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speedOf(config));
    ::cfsetospeed(&tio, speedOf(config));
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) throw PortUnavailable(errnoText(path));
}

// DTR on powers the receiver's interface on some cables; RTS off. A device
// without modem lines (a pseudo-terminal) refuses both, which is fine.
void setModemLines(int fd) {
    int dtr = TIOCM_DTR;
    int rts = TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &dtr);
    ::ioctl(fd, TIOCMBIC, &rts);
}

// What a failed open() says to the user. A device file without a device
// behind it (a serial port the machine does not have) answers EIO or ENXIO,
// which is as much "no such port" as a missing name.
PortProblem problemOfOpen(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return PortProblem::noPermission;
        case EBUSY:
            return PortProblem::inUse;
        case ENOENT:
        case ENOTDIR:
        case ENODEV:
        case ENXIO:
        case EIO:
            return PortProblem::noSuchPort;
        default:
            return PortProblem::other;
    }
}

// The name in a chain of symbolic links that names nothing: for a COM1 link
// to an unplugged adapter the adapter's device, which is what the user has
// to look for, rather than the link, which is there.
std::string missingNameOf(const std::string& path) {
    std::string name = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
        char target[PATH_MAX];
        ssize_t length = ::readlink(name.c_str(), target, sizeof target - 1);
        if (length <= 0) return name;
        std::string next(target, static_cast<std::size_t>(length));
        std::size_t slash = name.rfind('/');
        if (!next.starts_with('/') && slash != std::string::npos)
            next = name.substr(0, slash + 1) + next;
        name = std::move(next);
    }
    return name;
}

// Two programs reading one receiver would each get half its bytes, so the
// port is taken in both ways that programs of the field use. The advisory
// lock (flock, as pyserial's exclusive mode takes it) meets another
// plotkeep or any program that locks; exclusive mode (TIOCEXCL, as gpsd
// sets it) makes every later open() by a program without privileges fail
// with EBUSY, locking or not. A port that is already in
// exclusive mode belongs to someone else: only root gets that far.
void takeForOurselves(int fd, const std::string& path) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        throw PortUnavailable(path + ": locked by another program", PortProblem::inUse, path);
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
        throw PortUnavailable(path + ": in exclusive use by another program", PortProblem::inUse,
                              path);
    ::ioctl(fd, TIOCEXCL);
}

class TermiosSerialPort final : public SerialPort {
public:
    TermiosSerialPort(int fd, speed_t speed)
        : fd_(fd), bytesPerSecond_(speed == B9600 ? 960 : 480) {}

    // The settings stay raw: restoring a cooked mode would have a
    // pseudo-terminal echo what its other end still sends.
    // Exclusive mode is left explicitly: on a pseudo-terminal, whose other
    // end stays open, it would outlast the close and lock everyone else out.
    ~TermiosSerialPort() override {
        drain();
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }

    TermiosSerialPort(const TermiosSerialPort&) = delete;
    TermiosSerialPort& operator=(const TermiosSerialPort&) = delete;

    void write(std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            ssize_t put = ::write(fd_, bytes.data(), bytes.size());
            if (put > 0) {
                bytes = bytes.subspan(static_cast<std::size_t>(put));
                continue;
            }
            if (put < 0 && errno == EINTR) continue;
            if (put < 0 && errno == EAGAIN) {
                waitForRoom();
                continue;
            }
            throw PortHungUp(errnoText("serial write"));
        }
    }

    std::size_t readAvailable(std::span<std::uint8_t> into) override {
        for (;;) {
            ssize_t got = ::read(fd_, into.data(), into.size());
            if (got > 0) return static_cast<std::size_t>(got);
            if (got < 0 && errno == EINTR) continue;
            // EIO once a USB adapter is unplugged or the other end of a
            // pseudo-terminal has closed; any other failure ends the link too.
            if (got < 0 && errno != EAGAIN) throw PortHungUp(errnoText("serial read"));
            // Nothing to read. A line that has hung up reads as empty here
            // on some drivers; poll() tells it apart, so that the caller
            // does not wait for bytes that cannot come.
            pollfd fd{fd_, POLLIN, 0};
            if (::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
                throw PortHungUp("serial line hung up");
            return 0;
        }
    }

    int waitHandle() const override { return fd_; }

    void setSpeed(unsigned baud) override {
        speed_t speed = B9600;
        switch (baud) {
            case 9600:
                speed = B9600;
                break;
            case 19200:
                speed = B19200;
                break;
            case 38400:
                speed = B38400;
                break;
            case 57600:
                speed = B57600;
                break;
            case 115200:
                speed = B115200;
                break;
            default:
                throw PortHungUp("serial speed " + std::to_string(baud) + " not offered");
        }
        termios tio{};
        if (::tcgetattr(fd_, &tio) != 0 || ::cfsetispeed(&tio, speed) != 0 ||
            ::cfsetospeed(&tio, speed) != 0 || ::tcsetattr(fd_, TCSANOW, &tio) != 0)
            throw PortHungUp(errnoText("serial speed"));
        bytesPerSecond_ = static_cast<int>(baud / 10);
    }

    // Another node of the same device (a copy made with mknod, a device
    // file in a container's /dev) is another inode with the same numbers.
    bool isNamedBy(const std::string& name) const override {
        struct stat named {};
        struct stat open {};
        if (name.empty() || ::stat(name.c_str(), &named) != 0 || ::fstat(fd_, &open) != 0)
            return false;
        if (named.st_dev == open.st_dev && named.st_ino == open.st_ino) return true;
        return S_ISCHR(named.st_mode) && S_ISCHR(open.st_mode) && named.st_rdev == open.st_rdev;
    }

private:
    void waitForRoom() {
        pollfd fd{fd_, POLLOUT, 0};
        int ready = 0;
        while ((ready = ::poll(&fd, 1, kWriteRoomMs)) < 0 && errno == EINTR) {
        }
        if (ready <= 0 || (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            throw PortHungUp("serial line takes no more output");
    }

    // Lets the queued output go out, as tcdrain would, but for a bounded
    // time: each wait is as long as the queued bytes take at line speed.
    void drain() {
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + kDrainLimit;
        for (;;) {
            int queued = 0;
            if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
            auto left = deadline - steady_clock::now();
            if (left <= steady_clock::duration::zero()) break;
            long long ms = std::clamp<long long>(queued * 1000LL / bytesPerSecond_ + 1, 1,
                                                 duration_cast<milliseconds>(left).count() + 1);
            ::poll(nullptr, 0, static_cast<int>(ms));
        }
        ::tcflush(fd_, TCOFLUSH);
    }

    int fd_;
    int bytesPerSecond_;
};

}  // namespace

std::string devicePathOf(PortChoice port) {
    const char* local = port == PortChoice::com2 ? "COM2" : "COM1";
    struct stat info {};
    // lstat: a link that points nowhere still names the user's choice, and
    // opening it then fails as it should.
    if (::lstat(local, &info) == 0) return local;
    return port == PortChoice::com2 ? "/dev/ttyS1" : "/dev/ttyS0";
}

std::unique_ptr<SerialPort> TermiosSerialPorts::open(PortChoice port, LinkConfig config) {
    return openSerialDevice(devicePathOf(port), config);
}

std::unique_ptr<SerialPort> openSerialDevice(const std::string& path, LinkConfig config) {
    // O_NONBLOCK: a real port without carrier could otherwise block in
    // open(); CLOCAL, set right after, makes the carrier irrelevant.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        PortProblem problem = problemOfOpen(error);
        throw PortUnavailable(errnoText(path), problem,
                              problem == PortProblem::noSuchPort ? missingNameOf(path) : path,
                              error);
    }
    try {
        if (!::isatty(fd)) throw PortUnavailable(path + ": not a serial port");
        takeForOurselves(fd, path);
        setRaw(fd, config, path);
        setModemLines(fd);
        return std::make_unique<TermiosSerialPort>(fd, speedOf(config));
    } catch (...) {
        ::close(fd);
        throw;
    }
}

}  // namespace plotkeep::platform
