/*
 * Scripted keys come due by the steady clock. Both reads and both waits first move the due ones
 * from timed_ to the base console, then look there for a key. Only the front of timed_ is ever
 * checked, so pressAfter must be called in order of moment: a key queued behind a later one waits
 * for it.
 */
#include "tracklog/polling_console.h"

#include <poll.h>

#include <thread>

namespace plotkeep::tracklog {

using platform::Wake;

void PollingConsole::pressAfter(Steady::duration after, std::string keys) {
    timed_.push_back({Steady::now() + after, std::move(keys)});
}

bool PollingConsole::typeDueKeys() {
    bool typed = false;
    while (!timed_.empty() && timed_.front().at <= Steady::now()) {
        type(timed_.front().keys);
        timed_.pop_front();
        typed = true;
    }
    return typed;
}

platform::Key PollingConsole::readKey() {
    typeDueKeys();
    if (!keysLeft() && !timed_.empty()) {
        std::this_thread::sleep_until(timed_.front().at);
        typeDueKeys();
    }
    return FakeConsole::readKey();
}

std::optional<platform::Key> PollingConsole::pollKey() {
    typeDueKeys();
    return FakeConsole::pollKey();
}

Wake PollingConsole::waitForInput(platform::SerialPort& port, platform::Clock::duration limit) {
    using namespace std::chrono;
    ++waits_;
    typeDueKeys();
    if (keysLeft()) return Wake::key;
    Steady::time_point now = Steady::now();
    Steady::time_point until = timed_.empty() ? now + idleLimit_ : timed_.front().at;
    bool idle = timed_.empty();
    // kNoLimit is a marker, so it must not be divided: the next test would take the result for a
    // real limit. At speed 10 a limit of 2 s waits 200 ms.
    if (limit != platform::kNoLimit) limit /= speed_;
    if (limit != platform::kNoLimit && now + limit < until) {
        until = now + limit;
        idle = false;
    }
    // Rounded up, since a timeout cut to whole milliseconds could end just before the key is due
    // and be taken for idleness or a timeout.
    int timeoutMs = static_cast<int>(ceil<milliseconds>(until - now).count());
    pollfd in{port.waitHandle(), POLLIN, 0};
    if (::poll(&in, 1, timeoutMs) > 0) return Wake::port;
    if (typeDueKeys()) return Wake::key;
    if (idle) throw platform::ScriptEnded();
    return Wake::timeout;
}

Wake PollingConsole::waitForKey(platform::Clock::duration limit) {
    ++waits_;
    if (typeDueKeys() || keysLeft()) return Wake::key;
    Steady::time_point until = Steady::now() + limit / speed_;
    if (!timed_.empty() && timed_.front().at < until) until = timed_.front().at;
    std::this_thread::sleep_until(until);
    return typeDueKeys() ? Wake::key : Wake::timeout;
}

}  // namespace plotkeep::tracklog
