#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "formats/settings_file.h"
#include "platform/console.h"
#include "platform/devices.h"

namespace plotkeep::shell {

// The command-line arguments as one text: leading blanks removed, a to z in
// capitals, trailing blanks kept.
std::string commandLineText(int argc, const char* const* argv);

// Start-up after the help test, then the main menu until "5".
void runProgram(platform::Devices& devices);

// Runs one activity; a file failure it raises is shown where the cursor
// stands, with a beep and a key, and the activity is over. Escape at one of
// its prompts ends it without a word.
void runActivity(platform::Console& console, const std::function<void()>& activity);

// Runs the whole program in body. A failure that no activity handles (no
// memory left, a fault of the program itself) ends it with one line on err
// and status 1, once body's objects, the terminal console among them, are
// gone, so the terminal is left as it was found.
int runGuarded(const std::function<int()>& body, std::ostream& err);

void mainMenu(platform::Devices& devices, formats::Settings& settings);
void setupMenu(platform::Console& console, formats::Settings& settings);

void showHelp(std::ostream& out);

}  // namespace plotkeep::shell
