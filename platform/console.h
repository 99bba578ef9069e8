#pragma once
// The console every activity writes to and reads keys from. The screen
// operations work on the shared 40 x 25 model; an adapter supplies the keys,
// the beep and the drawing.

#include <optional>
#include <string_view>

#include "platform/key.h"
#include "platform/screen.h"

namespace plotkeep::platform {

class Console {
public:
    virtual ~Console() = default;

    void clear();
    void write(std::string_view text);
    void writeLine(std::string_view text = {});
    void moveTo(int row, int col);
    const Screen& screen() const { return screen_; }

    // Blocks until a key is pressed; no echo.
    virtual Key readKey() = 0;
    // The key pressed, if any, at once; no echo.
    virtual std::optional<Key> pollKey() = 0;
    virtual void beep() = 0;

protected:
    // Called after every change of the screen model.
    virtual void screenChanged() {}

private:
    Screen screen_;
};

void waitForAnyKey(Console& console);

// Blocks until one of the ordinary keys in choices is pressed and returns
// it; every other key, extended keys included, is ignored.
char readChoice(Console& console, std::string_view choices);

}  // namespace plotkeep::platform
