/*
 * Runs a simulated receiver inside the console's waits, so that program and receiver take turns in
 * one thread. Each wait polls the receiver, waitForInput also the program's port, and serves it
 * when it has input or something due. A scripted Escape or signal is raised between polls, by
 * packet count.
 */
#include "sim/sim_console.h"

#include <poll.h>

#include <algorithm>

#include "platform/signal_watch.h"

namespace plotkeep::sim {

using namespace std::chrono;
using platform::Wake;

void SimConsole::typeLater(std::string_view keys) {
    for (char c : keys) later_.push_back(platform::Key::plain(c));
}

platform::Key SimConsole::readKey() {
    // With both queues empty the base class is asked, and its ScriptEnded ends the test.
    if (keysLeft() || later_.empty()) return FakeConsole::readKey();
    platform::Key key = later_.front();
    later_.pop_front();
    return key;
}

Wake SimConsole::waitForInput(platform::SerialPort& port, platform::Clock::duration limit) {
    const auto start = steady_clock::now();
    const bool limited = limit != platform::kNoLimit;
    for (;;) {
        // Both directions count. One service may move several packets, so the tests below use >=
        // and reset their threshold to fire once.
        std::size_t moved = receiver_->dataPacketsSent() + receiver_->dataPacketsTaken();
        if (escapeAfter_ && moved >= *escapeAfter_) {
            escapeAfter_.reset();
            type("\x1b");
        }
        if (signalAfter_ && moved >= *signalAfter_) {
            signalAfter_.reset();
            throw platform::Terminated{signal_};
        }
        if (keysLeft()) return Wake::key;

        auto now = steady_clock::now();
        // Without a limit on the real clock, each poll lasts up to an hour and the loop then polls
        // again.
        steady_clock::duration wait = clock_ != nullptr ? steady_clock::duration(kQuietLine)
                                      : limited         ? limit - (now - start)
                                                        : steady_clock::duration(hours(1));
        if (clock_ == nullptr && wait <= steady_clock::duration::zero()) return Wake::timeout;
        if (std::optional<SteadyTime> due = receiver_->nextDue())
            wait = std::min<steady_clock::duration>(wait, *due - now);
        // ppoll: the paced line schedules its bytes to the microsecond.
        long long ns = std::max<long long>(0, duration_cast<nanoseconds>(wait).count());
        // 1,500,000,000 ns becomes 1 s and 500,000,000 ns. A due time already past gives 0, as
        // ppoll refuses a negative timeout.
        timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                         static_cast<long>(ns % 1'000'000'000)};

        pollfd fds[] = {{port.waitHandle(), POLLIN, 0}, {receiver_->fd(), POLLIN, 0}};
        int ready = ::ppoll(fds, receiver_->fd() >= 0 ? 2 : 1, &timeout, nullptr);
        // An interrupted poll starts over, with the time left worked out afresh.
        if (ready < 0) continue;
        if (fds[1].revents != 0 || receiver_->nextDue()) receiver_->service();
        if (fds[0].revents != 0) return Wake::port;
        // While something is due the line is not quiet, so the fake clock must not jump yet.
        if (ready == 0 && !receiver_->nextDue() && clock_ != nullptr) {
            clock_->advance(limit);
            return Wake::timeout;
        }
    }
}

Wake SimConsole::waitForKey(platform::Clock::duration limit) {
    if (keysLeft()) return Wake::key;
    // With a fake clock the end is now: the loop does not wait for new input, but goes on while
    // the receiver has input or something due.
    const auto end =
        steady_clock::now() + (clock_ != nullptr ? steady_clock::duration::zero() : limit);
    for (;;) {
        auto now = steady_clock::now();
        steady_clock::duration wait = std::max(steady_clock::duration::zero(), end - now);
        if (std::optional<SteadyTime> due = receiver_->nextDue())
            wait = std::min<steady_clock::duration>(wait, *due - now);
        long long ns = std::max<long long>(0, duration_cast<nanoseconds>(wait).count());
        timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                         static_cast<long>(ns % 1'000'000'000)};
        pollfd fds[] = {{receiver_->fd(), POLLIN, 0}};
        int ready = ::ppoll(fds, 1, &timeout, nullptr);  // a closed receiver's -1 is passed over
        if (ready > 0 || receiver_->nextDue()) receiver_->service();
        if (ready <= 0 && steady_clock::now() >= end && !receiver_->nextDue()) break;
    }
    if (clock_ != nullptr) clock_->advance(limit);
    return Wake::timeout;
}

}  // namespace plotkeep::sim
