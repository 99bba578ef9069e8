/*
 * Changes the console's screen model and reports each change. The writing and moving methods end,
 * directly or through write and writeLine, in screenChanged, where an adapter can react; the key
 * helpers rest on the adapter's readKey and pollKey.
 */
#include "platform/console.h"

namespace plotkeep::platform {

void Console::clear() {
    screen_.clear();
    screenChanged();
}

void Console::write(std::string_view text) {
    screen_.write(text);
    screenChanged();
}

void Console::writeLine(std::string_view text) {
    screen_.write(text);
    screen_.lineEnd();
    screenChanged();
}

void Console::writeMessage(std::string_view text) {
    // Columns count from 1, so with the cursor at 31 of 40 the rest is 10: a message of 10 stays,
    // one of 11 moves down.
    const int rest = Screen::kCols - screen_.nextCol() + 1;
    if (screen_.nextCol() > 1 && static_cast<int>(text.size()) > rest) screen_.lineEnd();
    writeLine(text);
}

void Console::dropTypeAhead() {
    while (pollKey()) {
    }
}

void Console::moveTo(int row, int col) {
    screen_.moveTo(row, col);
    screenChanged();
}

void Console::writeAt(int row, std::string_view text, int col) {
    screen_.moveTo(row, col);
    write(text);
}

void Console::writeLineAt(int row, std::string_view text, int col) {
    screen_.moveTo(row, col);
    writeLine(text);
}

void waitForAnyKey(Console& console) {
    console.dropTypeAhead();
    console.readKey();
}

char readChoice(Console& console, std::string_view choices) {
    for (;;) {
        Key key = console.readKey();
        if (!key.isExtended() && key.ch() != '\0' &&
            choices.find(key.ch()) != std::string_view::npos)
            return key.ch();
    }
}

}  // namespace plotkeep::platform
