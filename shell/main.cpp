#include <iostream>

#include "platform/terminal_console.h"
#include "shell/app.h"

int main(int argc, char** argv) {
    using namespace plotkeep;
    if (shell::commandLineText(argc, argv) == "/?") {
        platform::clearTerminalScreen();
        shell::showHelp(std::cout);
        return 0;
    }
    return shell::runGuarded(
        [] {
            try {
                platform::TerminalConsole console;
                shell::runProgram(console);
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
