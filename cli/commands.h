#pragma once
// What the commands share: their messages on standard error, the settings
// of the current directory, the serial port they name.

#include <memory>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "formats/settings_file.h"
#include "platform/progress_line.h"
#include "platform/serial_port.h"

namespace plotkeep::cli {

// Standard error of one command: the progress line, and each message as
// "plotkeep: COMMAND: text" on a line of its own.
class Messages {
public:
    Messages(std::string_view command, platform::ProgressLine& line, bool quiet)
        : command_(command), line_(line), quiet_(quiet) {}

    platform::ProgressLine& line() { return line_; }
    // Something worth knowing that is no failure; left out with -q.
    void notice(std::string_view text);
    // Why the job, or one of its sources, failed.
    void failure(std::string_view text);

private:
    std::string command_;
    platform::ProgressLine& line_;
    bool quiet_;
};

// The settings of plotkeep.ini in the current directory, as the menus would
// read them there; the reset defaults where there is no such file. Throws
// FileError for one that cannot be read.
formats::Settings settingsHere();

// The device of --port, or else the one the receiver port setting chooses
// (the file COM1 here, else /dev/ttyS0; COM2 likewise).
std::string portPathOf(const ParsedOptions& options);

// The line for a port that could not be opened.
std::string portFailureText(const platform::PortUnavailable& failure);

// A whole number of at least 1 and at most most; throws UsageError naming
// the option otherwise.
long long positiveNumber(std::string_view command, std::string_view option,
                         const std::string& text, long long most);

int convertCommand(const ParsedOptions& options, Messages& messages);
int downloadCommand(const ParsedOptions& options, Messages& messages);
int logCommand(const ParsedOptions& options, Messages& messages);
int portsCommand(const ParsedOptions& options, Messages& messages);

}  // namespace plotkeep::cli
