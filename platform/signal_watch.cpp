#include "platform/signal_watch.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace plotkeep::platform {
namespace {

constexpr int kEndingSignals[] = {SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSTKFLT, SIGXCPU};

}  // namespace

SignalWatch::SignalWatch(std::initializer_list<int> besides) {
    sigemptyset(&watched_);
    auto watchUnlessIgnored = [this](int signal) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        if (current.sa_handler != SIG_IGN) sigaddset(&watched_, signal);
    };
    // The real-time signals end the program by default too; their range is
    // known only at run time (the C library keeps the first few).
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) watchUnlessIgnored(signal);
    for (int signal : kEndingSignals) watchUnlessIgnored(signal);
    // Added even when ignored, unlike the ending signals above.
    for (int signal : besides) sigaddset(&watched_, signal);
    sigaction(SIGPIPE, nullptr, &pipeDisposition_);
    if (int error = pthread_sigmask(SIG_BLOCK, &watched_, &previousMask_); error != 0)
        throw std::system_error(error, std::generic_category(), "cannot block signals");
    fd_ = signalfd(-1, &watched_, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) {
        // Saved first, because the next call may change errno. The destructor does not run when a
        // constructor throws, so the mask is put back here.
        int error = errno;
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        throw std::system_error(error, std::generic_category(), "cannot watch signals");
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Comes after the last throw, so a failed construction leaves SIGPIPE as it was.
    sigaction(SIGPIPE, &ignore, nullptr);
}

SignalWatch::~SignalWatch() {
    ::close(fd_);
    sigaction(SIGPIPE, &pipeDisposition_, nullptr);
    // A watched signal still pending is delivered once this unblocks it.
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

int SignalWatch::take() {
    signalfd_siginfo info{};
    for (;;) {
        ssize_t got = ::read(fd_, &info, sizeof info);
        if (got == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
        if (got < 0 && errno == EINTR) continue;
        // The descriptor is non-blocking: with nothing pending the read fails and gives 0.
        return 0;
    }
}

void endBySignal(int signal) {
    std::fflush(nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    // Everything has been closed and restored by now: a core (SIGQUIT's
    // default) would show only this function, and land beside the user's
    // files.
    prctl(PR_SET_DUMPABLE, 0);
    raise(signal);
    // Only a signal whose default action is not to end the process gets here.
    std::_Exit(128 + signal);
}

}  // namespace plotkeep::platform
