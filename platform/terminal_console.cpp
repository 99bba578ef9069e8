// placeholder, being written
#include "platform/terminal_console.h"
#include <csignal>
namespace plotkeep::platform {
struct TerminalConsole::Impl {};
TerminalConsole::TerminalConsole() { throw TerminalUnavailable("not yet"); }
TerminalConsole::~TerminalConsole() = default;
Key TerminalConsole::readKey() { return Key::plain('5'); }
std::optional<Key> TerminalConsole::pollKey() { return std::nullopt; }
void TerminalConsole::beep() {}
void TerminalConsole::screenChanged() {}
void endBySignal(int signal) { std::signal(signal, SIG_DFL); std::raise(signal); std::_Exit(128 + signal); }
void clearTerminalScreen() {}
}
