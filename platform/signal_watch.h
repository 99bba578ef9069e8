#pragma once
// The signals that end the program, taken as input rather than as
// interruptions: blocked in the whole process (threads started later
// inherit the mask) and read from a signalfd, which the one poll() watches
// beside the terminal and the serial port and which work between waits asks
// now and then. So a signal never cuts a write in half: it is taken where
// the program looks, and the files unwind closed.
//
// Watched are the signals whose default action ends the program and which
// are sent to it rather than raised by a fault of its own: each ends it as
// SIGTERM does, through the unwinding that removes its temporary files (and
// gives the terminal back). SIGPIPE is ignored while the watch stands, so
// that a write into a pipe whose reader has gone fails with EPIPE and is a
// file failure like any other, told with its reason. The faults (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP) cannot be taken later
// through a descriptor: blocked, they end the process at once all the same.

#include <signal.h>

#include <initializer_list>

namespace plotkeep::platform {

// Thrown out of a wait, a key poll or a screen update of any console when
// a signal arrived whose default action would end the program (SIGINT,
// SIGTERM, SIGHUP, SIGUSR1, SIGALRM, ...): the program unwinds, closing its
// files, and ends by it.
struct Terminated {
    int signal;
};

// Ends the program the way the signal would have, once the terminal is
// restored and the files are closed.
[[noreturn]] void endBySignal(int signal);

class SignalWatch {
public:
    // The ending signals, each unless it is ignored (a job started with
    // nohup keeps SIGHUP ignored), and besides those given. Throws
    // std::system_error.
    explicit SignalWatch(std::initializer_list<int> besides = {});
    // Restores the signal mask and SIGPIPE's disposition it found.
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
    struct sigaction pipeDisposition_ {};
    int fd_ = -1;
};

}  // namespace plotkeep::platform
