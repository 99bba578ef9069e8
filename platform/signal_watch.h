#pragma once
// The signals that end the program, taken as input rather than as
// interruptions: blocked in the whole process (threads started later
// inherit the mask) and read from a signalfd, which the one poll() watches
// beside the serial port and which work between waits asks now and then. So
// a signal never cuts a write in half: it is taken where the program looks,
// and the files unwind closed. The terminal console keeps a watch of its
// own that takes the terminal's signals besides.

#include <signal.h>

namespace plotkeep::platform {

class SignalWatch {
public:
    // SIGINT, SIGTERM, SIGHUP and SIGQUIT, each unless it is ignored: a job
    // started with nohup keeps SIGHUP ignored. Throws std::system_error.
    SignalWatch();
    // Restores the signal mask it found.
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Readable when a signal has arrived.
    int fd() const { return fd_; }
    // The next signal that has arrived, or 0, at once. Safe from several
    // threads: each signal is taken by one of them.
    int take();

private:
    sigset_t watched_{};
    sigset_t previousMask_{};
    int fd_ = -1;
};

}  // namespace plotkeep::platform
