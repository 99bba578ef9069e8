/*
 * Replays queued keys in order to blocking and polling reads, and returns the screen's rows as
 * text without trailing spaces.
 */
#include "platform/fake_console.h"

namespace plotkeep::platform {

void FakeConsole::type(std::string_view keys) {
    for (char c : keys) keys_.push_back(Key::plain(c));
}

Key FakeConsole::readKey() {
    if (keys_.empty()) throw ScriptEnded();
    Key key = keys_.front();
    keys_.pop_front();
    return key;
}

std::optional<Key> FakeConsole::pollKey() {
    // Tested first, since readKey() throws on an empty queue.
    if (keys_.empty()) return std::nullopt;
    return readKey();
}

std::string FakeConsole::row(int r) const {
    std::string text = screen().rowText(r);
    // In a blank row npos + 1 wraps to 0, so everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string FakeConsole::dump() const {
    std::string all;
    for (int r = 1; r <= Screen::kRows; ++r) all += row(r) + '\n';
    return all;
}

}  // namespace plotkeep::platform
