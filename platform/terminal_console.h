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

// Thrown out of a key wait or a screen update when a signal arrived whose
// default action would end the program (SIGINT, SIGTERM, SIGHUP, SIGUSR1,
// SIGALRM, ...): the program unwinds, closing its files, and ends by it.
struct Terminated {
    int signal;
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

// Ends the program the way the signal would have, once the terminal is
// restored and the files are closed.
[[noreturn]] void endBySignal(int signal);

// Clears the terminal when standard output is one; used by the help text,
// which is written without taking over the terminal.
void clearTerminalScreen();

}  // namespace plotkeep::platform
