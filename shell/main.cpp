#include <iostream>

#include "platform/terminal_console.h"
#include "platform/termios_serial_port.h"
#include "shell/app.h"

int main(int argc, char** argv) {
    using namespace plotkeep;
    if (shell::commandLineText(argc, argv) == "/?") {
        platform::clearTerminalScreen();
        shell::showHelp(std::cout);
        return 0;
    }
    try {
        platform::TerminalConsole console;
        platform::TermiosSerialPorts ports;
        platform::SteadyClock clock;
        platform::Devices devices{console, ports, clock};
        shell::runProgram(devices);
    } catch (const platform::TerminalUnavailable& error) {
        std::cerr << "plotkeep: " << error.what() << '\n';
        return 1;
    } catch (const platform::Terminated& stop) {
        platform::endBySignal(stop.signal);
    }
    return 0;
}
