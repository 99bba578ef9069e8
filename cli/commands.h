#pragma once
// What the commands share: their messages on standard error, the settings
// of the current directory, the serial port they name.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "formats/settings_file.h"
#include "gps/garmin_link.h"
#include "gps/rate_change.h"
#include "gps/upload.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/progress_line.h"
#include "platform/serial_port.h"

namespace plotkeep::cli {

// Standard error of one command: the progress line, and each message as
// "plotkeep: COMMAND: text" on a line of its own (control characters as
// "?", as the progress line shows every text).
class Messages {
public:
    Messages(std::string_view command, platform::ProgressLine& line, bool quiet,
             bool outputClosed = false)
        : command_(command), line_(line), quiet_(quiet), outputClosed_(outputClosed) {}

    platform::ProgressLine& line() { return line_; }
    // Something worth knowing that is no failure; left out with -q.
    void notice(std::string_view text);
    // Why the job, or one of its sources, failed.
    void failure(std::string_view text);
    // What the command prints as its output: 0, or 1 with the failure told
    // when standard output cannot take it (a full disk, a closed pipe, none
    // at all, which the start found closed).
    int printOut(std::string_view bytes) const;

private:
    std::string command_;
    platform::ProgressLine& line_;
    bool quiet_;
    bool outputClosed_;
};

// The settings of plotkeep.ini in the current directory, as the menus would
// read them there; the reset defaults where there is no such file. Throws
// FileError for one that cannot be read.
formats::Settings settingsHere();

// The text with A to Z in lower case, for telling a file's kind by its
// extension whatever its case.
std::string lowered(std::string_view text);

// The device of --port, or else the one the receiver port setting chooses
// (the file COM1 here, else /dev/ttyS0; COM2 likewise).
std::string portPathOf(const ParsedOptions& options);

// The line for a port that could not be opened.
std::string portFailureText(const platform::PortUnavailable& failure);

// The receiver's port of --port (or the setting) opened for the Garmin
// link (or, for the log, the NMEA one), its path in path; nothing, with the
// failure told, when it cannot be opened.
std::unique_ptr<platform::SerialPort> openReceiverPort(
    const ParsedOptions& options, Messages& messages, std::string& path,
    platform::LinkConfig config = platform::LinkConfig::binaryLink);

// Why the link stopped, in the words of the line before the count;
// aborted is the command's own "... aborted".
std::string linkStopText(gps::LinkStopped::Reason reason, std::string_view aborted);

// The progress line of a transfer: "upload: 45% (9 of 20 packets)".
class TransferProgress : public gps::UploadReport {
public:
    TransferProgress(platform::ProgressLine& line, std::string_view command, std::string_view unit)
        : line_(line), command_(command), unit_(unit) {}
    void progress(unsigned done, unsigned total) override;

private:
    platform::ProgressLine& line_;
    std::string_view command_;
    std::string_view unit_;
};

// A whole number of at least 1 and at most most; throws UsageError naming
// the option otherwise.
long long positiveNumber(std::string_view command, std::string_view option, const std::string& text,
                         long long most);

// The convert command's usage and options, made from its table of pairs.
std::string_view convertAbout();
std::span<const OptionEntry> convertOptions();

// The rate of --baud, 9600 without it; throws UsageError for a rate not
// offered.
unsigned rateOption(std::string_view command, const ParsedOptions& options);

// The port at rate when the receiver takes it, a receiver that keeps 9600
// told in a notice; nothing, with the failure told, when the link broke on
// the way. linkRate must outlive the port returned.
std::unique_ptr<platform::SerialPort> portAtRate(platform::Console& console,
                                                 const platform::Clock& clock,
                                                 std::unique_ptr<platform::SerialPort> port,
                                                 unsigned rate, const std::string& path,
                                                 gps::LinkRate& linkRate, Messages& messages);

// What follows a failure once the link broke at the faster rate; empty
// otherwise.
std::string rateLostText(const gps::LinkRate& linkRate);

int convertCommand(const ParsedOptions& options, Messages& messages);
int downloadCommand(const ParsedOptions& options, Messages& messages);
int uploadCommand(const ParsedOptions& options, Messages& messages);
int logCommand(const ParsedOptions& options, Messages& messages);
int portsCommand(const ParsedOptions& options, Messages& messages);

}  // namespace plotkeep::cli
