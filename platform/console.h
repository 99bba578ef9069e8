#pragma once
// The console every activity writes to and reads keys from. The screen
// operations work on the shared 40 x 25 model; an adapter supplies the keys,
// the beep and the drawing.

#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/key.h"
#include "platform/screen.h"
#include "platform/serial_port.h"

namespace plotkeep::platform {

// Why a wait for input ended.
enum class Wake { key, port, timeout };

// For a wait without a time limit.
inline constexpr Clock::duration kNoLimit = Clock::duration::max();

class Console {
public:
    virtual ~Console() = default;

    void clear();
    void write(std::string_view text);
    void writeLine(std::string_view text = {});
    // A message and its line end, where the cursor stands; one that does
    // not fit on the rest of that row (after a row of dots, a value) starts
    // at column 1 of the next row instead of being cut in two mid-word.
    void writeMessage(std::string_view text);
    void moveTo(int row, int col);
    // How every screen places its texts: text from column col of row, the
    // cursor left just after it. writeLineAt ends the line as well, so the
    // cursor waits at the start of the next row.
    void writeAt(int row, std::string_view text, int col = 1);
    void writeLineAt(int row, std::string_view text, int col = 1);
    const Screen& screen() const { return screen_; }

    // Blocks until a key is pressed; no echo.
    virtual Key readKey() = 0;
    // The key pressed, if any, at once; no echo.
    virtual std::optional<Key> pollKey() = 0;
    virtual void beep() = 0;
    // Lets a signal that has arrived end the program now, also in the middle
    // of work that neither waits nor draws for a while.
    virtual void takeSignals() {}
    // Throws away the keys pressed so far and not yet read: those typed
    // while a job ran, which must not dismiss its closing message unseen.
    virtual void dropTypeAhead();

    // The program's one wait while a serial port is open: blocks until a
    // key is pressed, the port has received bytes (or hung up), or limit
    // has passed. The screen is brought up to date before it waits. Callers
    // take what the port holds before they wait again.
    virtual Wake waitForInput(SerialPort& port, Clock::duration limit) = 0;
    // Blocks until a key is pressed or limit has passed, watching keys and
    // signals only: bytes that come meanwhile wait in the kernel. So the
    // rest of a line that comes a byte at a time is gathered in one wake-up
    // rather than one a byte. Wake::key or Wake::timeout.
    virtual Wake waitForKey(Clock::duration limit) = 0;

protected:
    // Called after every change of the screen model.
    virtual void screenChanged() {}

private:
    Screen screen_;
};

// Waits for a key pressed after the call; keys typed before it are
// dropped, so a message is never dismissed before it could be read.
void waitForAnyKey(Console& console);

// Blocks until one of the ordinary keys in choices is pressed and returns
// it; every other key, extended keys included, is ignored.
char readChoice(Console& console, std::string_view choices);

}  // namespace plotkeep::platform
