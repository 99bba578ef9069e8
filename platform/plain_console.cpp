/*
 * Runs waits without a keyboard. Both public waits go through wait(), which takes signals and the
 * time limit before each poll, so either one leaves as an exception, not as a Wake value.
 */
#include "platform/plain_console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace plotkeep::platform {

Key PlainConsole::readKey() {
    throw std::logic_error("a key was asked for on the command line, which reads none");
}

std::optional<Key> PlainConsole::pollKey() {
    takeSignals();
    return std::nullopt;
}

void PlainConsole::takeSignals() {
    // Signals come first: when one is pending and the time is up too, Terminated is thrown.
    if (int signal = signals_.take()) throw Terminated{signal};
    checkEnd();
}

void PlainConsole::checkEnd() const {
    // end_ stays set, so every later check throws again.
    if (end_ && Steady::now() >= *end_) throw TimeLimitReached{};
}

void PlainConsole::endAfter(Clock::duration length) { end_ = Steady::now() + length; }

Wake PlainConsole::waitForInput(SerialPort& port, Clock::duration limit) {
    return wait(port.waitHandle(), limit);
}

Wake PlainConsole::waitForKey(Clock::duration limit) { return wait(-1, limit); }

Wake PlainConsole::wait(int portFd, Clock::duration limit) {
    using namespace std::chrono;
    const bool limited = limit != kNoLimit;
    // kNoLimit is never added to the clock, where the sum could overflow.
    const auto deadline = limited ? Steady::now() + limit : Steady::time_point::max();
    for (;;) {
        takeSignals();
        const auto now = Steady::now();
        if (limited && now >= deadline) return Wake::timeout;
        // The wait ends at the time limit or at the end of the job,
        // whichever comes first.
        auto until = std::min(deadline, end_.value_or(Steady::time_point::max()));
        int timeoutMs = -1;
        // A remaining 0.4 ms becomes 1 ms. The cap of 2^30 ms, about 12 days, fits an int, and a
        // longer wait just goes round the loop again.
        if (until != Steady::time_point::max()) {
            // Rounded up, so the wait never ends a little early and spins.
            timeoutMs = static_cast<int>(
                std::clamp<long long>(ceil<milliseconds>(until - now).count(), 0, 1LL << 30));
        }
        // poll ignores a negative descriptor, so a portFd of -1 leaves only the signals and the
        // time.
        pollfd fds[] = {{signals_.fd(), POLLIN, 0}, {portFd, POLLIN, 0}};
        int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR) throw Terminated{SIGHUP};
        // Hang-ups and errors count as well as data, so that reading the port can find the
        // failure. A wake by the signal descriptor alone goes back to takeSignals.
        if (ready > 0 && fds[1].revents != 0) return Wake::port;
    }
}

bool occupyClosedStandardDescriptors() {
    bool outputClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        // Only EBADF marks a closed descriptor; open ones are left alone.
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) outputClosed = true;
        // The lowest free number is this one, the lower ones being open.
        int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
    return outputClosed;
}

}  // namespace plotkeep::platform
