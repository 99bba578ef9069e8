/*
 * Picks one of three ways to run: the help text when the arguments amount to "/?", the command
 * line for any other arguments, the full-screen menus when there are none. The last two run inside
 * runGuarded, which turns an unhandled failure into status 1.
 */
#include <cerrno>
#include <cstring>
#include <iostream>

#include "cli/command_line.h"
#include "platform/file_target.h"
#include "platform/signal_watch.h"
#include "platform/terminal_console.h"
#include "platform/termios_serial_port.h"
#include "shell/app.h"

int main(int argc, char** argv) {
    using namespace plotkeep;
    platform::treatFileSizeLimitAsDiskFull();
    if (shell::commandLineText(argc, argv) == "/?") {
        platform::clearTerminalScreen();
        errno = 0;
        shell::showHelp(std::cout);
        if (!std::cout) {
            int error = errno;
            // The reason is added only if errno was set after being cleared above, since a stream
            // can fail without setting it.
            std::cerr << "plotkeep: cannot write the help text"
                      << (error != 0 ? std::string(": ") + std::strerror(error) : std::string())
                      << '\n';
            return 1;
        }
        return 0;
    }
    // Counts arguments, not their text, so a single empty argument still goes to the command line.
    if (argc > 1)
        return shell::runGuarded([&] { return cli::runCommandLine(argc, argv); }, std::cerr);
    return shell::runGuarded(
        [] {
            // The console lives inside the try block, so unwinding has already restored the
            // terminal when a handler prints or ends the process.
            try {
                platform::TerminalConsole console;
                platform::TermiosSerialPorts ports;
                platform::SteadyClock clock;
                platform::GpsdSockets gpsd;
                platform::Devices devices{console, ports, clock, &gpsd};
                shell::runProgram(devices);
            } catch (const platform::TerminalUnavailable& error) {
                std::cerr << "plotkeep: " << error.what() << '\n';
                return 1;
            } catch (const platform::Terminated& stop) {
                platform::endBySignal(stop.signal);
            }
            return 0;
        },
        std::cerr);
}
