/*
 * Plays a scripted user: keys queue up in keys_ and are taken from the front, and the waits turn
 * to line_, when set, only once the queue is empty.
 */
#include "platform/fake_console.h"

#include "platform/fake_serial_port.h"

namespace plotkeep::platform {

void FakeConsole::type(std::string_view keys) {
    for (char c : keys) keys_.push_back({Key::plain(c), false});
}

void FakeConsole::typeAhead(std::string_view keys) {
    for (char c : keys) keys_.push_back({Key::plain(c), true});
}

// Stops at the first key that type() queued, so keys typed ahead behind it stay.
void FakeConsole::dropTypeAhead() {
    while (!keys_.empty() && keys_.front().typedAhead) {
        keys_.pop_front();
        ++dropped_;
    }
}

Key FakeConsole::readKey() {
    if (keys_.empty()) throw ScriptEnded();
    Key key = keys_.front().key;
    keys_.pop_front();
    return key;
}

std::optional<Key> FakeConsole::pollKey() {
    if (keys_.empty()) return std::nullopt;
    return readKey();
}

Wake FakeConsole::waitForInput(SerialPort&, Clock::duration limit) {
    if (!keys_.empty()) return Wake::key;
    if (line_ != nullptr)
        if (std::optional<Wake> wake = line_->passTime(*this, limit)) return *wake;
    // Nothing is left that could wake the program, so the script ends here instead of waiting
    // forever.
    throw ScriptEnded();
}

Wake FakeConsole::waitForKey(Clock::duration limit) {
    if (!keys_.empty()) return Wake::key;
    return line_ != nullptr ? line_->gather(*this, limit) : Wake::timeout;
}

std::string FakeConsole::row(int r) const {
    std::string text = screen().rowText(r);
    // On a blank row npos + 1 is 0, so the whole text goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string FakeConsole::dump() const {
    std::string all;
    for (int r = 1; r <= Screen::kRows; ++r) all += row(r) + '\n';
    return all;
}

}  // namespace plotkeep::platform
