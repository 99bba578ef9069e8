// plotkeep log: the menu's realtime tracklog, with the port, the interval
// and the target given, until a signal or the duration ends it.

#include <chrono>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/texts.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/gpsd_source.h"
#include "platform/open_port.h"
#include "platform/plain_console.h"
#include "platform/termios_serial_port.h"
#include "tracklog/tracklog.h"

namespace plotkeep::cli {
namespace {

// Records sets from a serial receiver or from gpsd into a log file until a signal, the duration or
// a hang-up ends it. logCommand checks the options first, then gets a SerialPort from either
// source, so the recording is the same for both except for its words. tracklog::recordLog works on
// the port and the file and reports through ProgressReport, whose count goes into the hang-up
// message. A signal and the time limit arrive as exceptions and lead to the normal end; a hang-up,
// a kept old log, or a file or port failure gives 1.
constexpr std::string_view kCommand = "log";

// Keeps the count of saved sets and passes hints on. path_ refers to the caller's string, which
// must outlive the report.
class ProgressReport : public tracklog::LogReport {
public:
    ProgressReport(Messages& messages, const std::string& path)
        : messages_(messages), line_(messages.line()), path_(path) {}
    void saved(int saved) override {
        // Stored before the test for a shown line, so that sets() is right even when no progress
        // is displayed.
        saved_ = saved;
        // Every set is shown, however soon after the last.
        if (!line_.shown()) return;
        std::string text = std::string(kCommand) + ": " + std::to_string(saved) + " sets saved";
        if (saved > 0) text += ", the last at " + platform::timeOfDayText();
        line_.show(text);
    }
    // The logging screen's row 20, as a line of its own each time it
    // changes to words; a receiver that starts sending after it is not
    // told, the progress line shows the sets coming.
    void hint(std::string_view text) override {
        if (text.empty() || text == hint_) return;
        // An empty text returns before this, so the last words stay remembered: a hint, then
        // nothing, then the same hint again gives one notice.
        hint_ = text;
        messages_.notice(path_ + ": " + std::string(text));
    }
    int sets() const { return saved_; }

private:
    Messages& messages_;
    platform::ProgressLine& line_;
    const std::string& path_;
    std::string hint_;
    int saved_ = 0;
};

}  // namespace

int logCommand(const ParsedOptions& options, Messages& messages) {
    const bool fromGpsd = options.has("gpsd");
    // gpsd's address is the one operand --gpsd takes.
    if (options.operands().size() > (fromGpsd ? 1u : 0u))
        throw UsageError(std::string(kCommand) + ": takes no " +
                         options.operands()[fromGpsd ? 1 : 0] + " (see plotkeep log --help)");
    if (fromGpsd && options.has("port"))
        throw UsageError(std::string(kCommand) + ": --port and --gpsd name two sources");
    if (!fromGpsd && options.has("device"))
        throw UsageError(std::string(kCommand) + ": --device names one of gpsd's receivers");
    const std::string* target = options.value("output");
    if (target == nullptr || target->empty())
        throw UsageError(std::string(kCommand) + ": -o TARGET names the file to write");
    platform::Clock::duration interval = std::chrono::seconds(2);
    if (const std::string* value = options.value("interval")) {
        std::optional<platform::Clock::duration> chosen;
        // At most five characters, all digits, so stoll meets no sign and cannot overflow;
        // logIntervalOf then decides which numbers are allowed. "30" gets that far, while "-5" and
        // "100000" leave chosen empty and end in the usage error.
        if (!value->empty() && value->find_first_not_of("0123456789") == std::string::npos &&
            value->size() < 6)
            chosen = tracklog::logIntervalOf(std::stoll(*value));
        if (!chosen)
            throw UsageError(std::string(kCommand) +
                             ": --interval takes 2, 5, 10, 20, 30, 60, 120, 300 or 600, not '" +
                             *value + "'");
        interval = *chosen;
    }
    std::optional<long long> duration;
    // The limit is 100 years of 365 days, or 3,153,600,000 seconds. That is more than a 32-bit int
    // holds, hence the LL on the first factor; 64 bits hold it even in nanoseconds.
    if (const std::string* value = options.value("duration"))
        duration = positiveNumber(kCommand, "duration", *value, 100LL * 365 * 24 * 3600);
    tracklog::LogFileOptions fileOptions;
    fileOptions.append = options.has("append");
    // The same interval goes to recordLog below, so the file and the recording agree on it.
    fileOptions.interval = interval;
    if (const std::string* value = options.value("split")) {
        if (*value != "daily")
            throw UsageError(std::string(kCommand) + ": --split takes daily, not '" + *value + "'");
        fileOptions.splitDaily = true;
    }
    platform::GpsdAddress gpsd;
    if (fromGpsd && !options.operands().empty()) {
        std::optional<platform::GpsdAddress> given =
            platform::GpsdAddress::parse(options.operands()[0]);
        if (!given)
            throw UsageError(std::string(kCommand) + ": --gpsd takes HOST[:PORT], not '" +
                             options.operands()[0] + "'");
        gpsd = *given;
    }
    // Set after the operand is parsed, because the assignment above replaces the whole address,
    // its device included.
    if (const std::string* device = options.value("device")) gpsd.device = *device;

    platform::PlainConsole console;
    std::string path;
    std::unique_ptr<platform::SerialPort> port;
    platform::GpsdSockets sockets;
    if (fromGpsd) {
        path = gpsd.text();
        try {
            port = sockets.connect(gpsd);
        } catch (const platform::PortUnavailable& failure) {
            messages.failure(failure.what());
            return 1;
        }
    } else {
        port = openReceiverPort(options, messages, path, platform::LinkConfig::textLink);
        if (!port) return 1;
    }

    platform::TermiosSerialPorts ports;
    platform::SteadyClock clock;
    platform::Devices devices{console, ports, clock};
    ProgressReport report(messages, path);
    // Keeps this value when recordLog leaves by an exception, so a signal or the time limit is
    // treated below as an ordinary stop.
    tracklog::LogEnding ending = tracklog::LogEnding::stopped;
    bool kept = false;
    try {
        // Must come before LogFile is made, so that the target is checked against the port before
        // it is opened.
        platform::refuseTheOpenPort(*port, *target);
        tracklog::LogFile file(*target, fileOptions);
        // Set once the source and the file are open, so getting them ready does not use up the
        // duration.
        if (duration) console.endAfter(std::chrono::seconds(*duration));
        try {
            ending =
                tracklog::recordLog(devices, *port, file, interval, report,
                                    fromGpsd ? tracklog::gpsdWords() : tracklog::serialWords());
        } catch (const platform::Terminated&) {
            // The way a log is ended here; it stopped between two sets.
        } catch (const platform::TimeLimitReached&) {
        } catch (const platform::PortUnavailable& failure) {
            // gpsd refused the connection once it was under way.
            port.reset();
            // On this path the log is discarded in place of being closed, and the return skips the
            // close below.
            file.discard();
            messages.line().clear();
            messages.failure(failure.what());
            return 1;
        }
        port.reset();
        file.close();
        // Asked after close, and saved outside because file ends with this block.
        kept = file.keptOldFile();
    } catch (const platform::FileError& failure) {
        messages.failure(failure.what());
        return 1;
    }
    messages.line().clear();
    // The file is already closed here, so the sets counted were handed over before the failure is
    // told. This comes ahead of the test for kept: if both hold, the hang-up is the one reported.
    if (ending == tracklog::LogEnding::hungUp) {
        messages.failure(
            path + ": " +
            (fromGpsd ? std::string(text::kGpsdGone) + std::to_string(report.sets())
                      : std::string(text::kGpsGone) + ", " + std::to_string(report.sets())) +
            " sets saved");
        return 1;
    }
    if (kept) {
        messages.failure(*target + ": " + std::string(text::kOldLogKept));
        return 1;
    }
    return 0;
}

}  // namespace plotkeep::cli
