#pragma once
// The console on the user's terminal, through ncurses. Only this adapter
// knows about the terminal; it draws the 40 x 25 screen model and turns
// terminal input into keys.

#include <memory>
#include <stdexcept>

#include "platform/console.h"

namespace plotkeep::platform {

// Thrown when there is no terminal to run on (no tty, unknown TERM).
struct TerminalUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TerminalConsole : public Console {
public:
    TerminalConsole();
    // Restores the terminal as it was found.
    ~TerminalConsole() override;

    Key readKey() override;
    std::optional<Key> pollKey() override;
    void beep() override;
    void takeSignals() override;
    Wake waitForInput(SerialPort& port, Clock::duration limit) override;
    Wake waitForKey(Clock::duration limit) override;

protected:
    void screenChanged() override;

private:
    // Waits for a key, bytes on portFd (none when -1) or the limit.
    Wake wait(int portFd, Clock::duration limit);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Clears the terminal when standard output is one; used by the help text,
// which is written without taking over the terminal.
void clearTerminalScreen();

}  // namespace plotkeep::platform
