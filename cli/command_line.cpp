/*
 * Turns the program's arguments into one command run and an exit status, and holds the helpers the
 * commands share for messages, settings, ports and numbers. runCommandLine secures the standard
 * descriptors first, then dispatch answers help and version itself or finds the command in a
 * table, parses its options and calls its function with a Messages object. Usage errors and
 * signals travel up as exceptions and are turned into an ending in runCommandLine alone. Commands
 * report failures on standard error through Messages, which shares the progress line with them.
 */
#include "cli/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/texts.h"
#include "formats/settings_file.h"
#include "gps/texts.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/open_port.h"
#include "platform/plain_console.h"
#include "platform/termios_serial_port.h"
#include "plotkeep_version.h"

namespace plotkeep::cli {
namespace {

// The views own nothing, so what they point to must last as long as the table. run returns the
// exit status of the program.
struct CommandEntry {
    std::string_view name;
    std::string_view synopsis;
    std::string_view about;
    std::span<const OptionEntry> options;
    int (*run)(const ParsedOptions&, Messages&);
};

// The order here is the order in the usage text. convertAbout() and convertOptions() return views
// of function-local statics, which are built on first call and stay put afterwards.
const CommandEntry kCommands[] = {
    {"convert", text::kConvertSynopsis, convertAbout(), convertOptions(), convertCommand},
    {"download", text::kDownloadSynopsis, text::kDownloadAbout, text::kDownloadOptions,
     downloadCommand},
    {"upload", text::kUploadSynopsis, text::kUploadAbout, text::kUploadOptions, uploadCommand},
    {"log", text::kLogSynopsis, text::kLogAbout, text::kLogOptions, logCommand},
    {"ports", text::kPortsSynopsis, text::kPortsAbout, text::kPortsOptions, portsCommand},
};

// The whole usage: every synopsis, then each command's options.
std::string usageText() {
    std::string usage(text::kUsageHead);
    // Seven blanks are the width of "usage: ", so the synopses line up under one that follows that
    // word.
    for (const CommandEntry& command : kCommands)
        usage += "       " + std::string(command.synopsis) + "\n";
    for (const CommandEntry& command : kCommands) {
        usage += "\n" + std::string(command.synopsis) + "\n" + std::string(command.about);
        usage += optionLines(command.options);
    }
    usage += "\n" + std::string(text::kUsageTail);
    return usage;
}

std::string usageText(const CommandEntry& command) {
    return "usage: " + std::string(command.synopsis) + "\n" + std::string(command.about) +
           optionLines(command.options) + std::string(text::kUsageTail);
}

// Carries on after a short write or an interrupted one. Any other failure is dropped in silence:
// this writes to standard error, so there is nowhere left to report it.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

// What a command prints as its output: standard output, whose failure (a
// full disk, a closed pipe, none at all) is a failure of the command.
int printOut(std::string_view bytes, bool outputClosed) {
    // The flag decides here, not a write: once the start has occupied a closed descriptor, a write
    // to it would no longer report EBADF by itself.
    if (outputClosed) {
        writeAll(STDERR_FILENO, std::string(text::kProgram) +
                                    ": cannot write to standard output: " + std::strerror(EBADF) +
                                    "\n");
        return 1;
    }
    while (!bytes.empty()) {
        ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno, so EIO stands in for a stale or meaningless value.
        if (put <= 0) {
            writeAll(STDERR_FILENO, std::string(text::kProgram) +
                                        ": cannot write to standard output: " +
                                        std::strerror(put < 0 ? errno : EIO) + "\n");
            return 1;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
}

// args must hold at least one element, since front() of an empty span is undefined.
int dispatch(std::span<const std::string> args, const platform::Clock& clock, bool outputClosed) {
    const std::string& first = args.front();
    if (first == "--help" || first == "-h") {
        if (args.size() > 1) throw UsageError(first + " takes nothing after it");
        return printOut(usageText(), outputClosed);
    }
    if (first == "--version") {
        if (args.size() > 1) throw UsageError(first + " takes nothing after it");
        return printOut(std::string(text::kProgram) + " " + std::string(kVersion) + "\n",
                        outputClosed);
    }
    for (const CommandEntry& command : kCommands) {
        if (command.name != first) continue;
        ParsedOptions options = parseOptions(command.name, command.options, args.subspan(1));
        // Asked only after the whole argument list has been parsed, so a UsageError from parsing
        // comes before the help text.
        if (options.has("help")) return printOut(usageText(command), outputClosed);
        bool quiet = options.has("quiet");
        // Declared before messages, which keeps a reference to it and so must be destroyed first.
        platform::ProgressLine line(STDERR_FILENO, quiet, clock);
        Messages messages(command.name, line, quiet, outputClosed);
        return command.run(options, messages);
    }
    throw UsageError(std::string(text::kUnknownCommand) + "'" + first + "'" +
                     std::string(text::kSeeHelp));
}

}  // namespace

void Messages::notice(std::string_view text) {
    if (!quiet_) failure(text);
}

// The cli:: is needed: inside the class the plain name finds this member, not the function above.
int Messages::printOut(std::string_view bytes) const { return cli::printOut(bytes, outputClosed_); }

void Messages::failure(std::string_view text) {
    line_.message(std::string(text::kProgram) + ": " + command_ + ": " + std::string(text));
}

formats::Settings settingsHere() {
    platform::FileIdentity identity;
    // Only the result counts, not the identity. A missing file gives the defaults, while one that
    // is there but unreadable still reaches loadSettings and its FileError.
    if (!platform::identityOf(std::string(formats::kSettingsFileName), identity))
        return formats::defaultSettings();
    return formats::loadSettings();
}

// Works on ASCII letters alone, whatever the locale: "PLK" becomes "plk", and bytes outside A to Z
// stay as they are.
std::string lowered(std::string_view text) {
    std::string low(text);
    for (char& c : low)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return low;
}

std::string portPathOf(const ParsedOptions& options) {
    // With --port the settings are not read at all, so a bad plotkeep.ini cannot stop a command
    // that names its port.
    if (const std::string* port = options.value("port")) return *port;
    return platform::devicePathOf(platform::portChoiceOf(settingsHere().intf));
}

std::string portFailureText(const platform::PortUnavailable& failure) {
    std::string text = failure.what();
    switch (failure.problem) {
        case platform::PortProblem::noSuchPort:
            text += "; " + std::string(platform::kNoSuchPort) + failure.path;
            break;
        case platform::PortProblem::noPermission:
            text += "; " + std::string(platform::kPortNoPermission);
            break;
        case platform::PortProblem::inUse:
            text += "; " + std::string(platform::kPortInUse);
            break;
        case platform::PortProblem::other:
            break;
    }
    return text;
}

std::unique_ptr<platform::SerialPort> openReceiverPort(const ParsedOptions& options,
                                                       Messages& messages, std::string& path,
                                                       platform::LinkConfig config) {
    try {
        // Set before the opening, so the caller has the path even when the open fails. Reading the
        // settings for it can throw FileError, hence the second handler.
        path = portPathOf(options);
        return platform::openSerialDevice(path, config);
    } catch (const platform::PortUnavailable& failure) {
        messages.failure(portFailureText(failure));
    } catch (const platform::FileError& failure) {
        messages.failure(failure.what());
    }
    return nullptr;
}

std::string linkStopText(gps::LinkStopped::Reason reason, std::string_view aborted) {
    const gps::text::LinkStopWords words = gps::text::linkStopWords(reason);
    // Only the line is replaced for an abort; a cause, where there is one, follows in either case.
    std::string text(reason == gps::LinkStopped::Reason::aborted ? aborted : words.line);
    if (!words.cause.empty()) text += "; " + std::string(words.cause);
    return text;
}

void TransferProgress::progress(unsigned done, unsigned total) {
    if (!line_.due()) return;
    // A total of 0 counts as finished, which also avoids dividing by zero. 9 of 20 gives 900 / 20
    // = 45, and a count past the total stays at 100.
    unsigned percent = total == 0 ? 100 : std::min(100u, done * 100 / total);
    line_.show(std::string(command_) + ": " + std::to_string(percent) + "% (" +
               std::to_string(done) + " of " + std::to_string(total) + " " + std::string(unit_) +
               ")");
}

long long positiveNumber(std::string_view command, std::string_view option, const std::string& text,
                         long long most) {
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text: "12x" parses as 12 but stops before the x. Empty text
    // and numbers too big for long long come back as an error; "-5" parses and falls to the lower
    // bound.
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > most)
        throw UsageError(std::string(command) + ": --" + std::string(option) +
                         " takes a whole number from 1 to " + std::to_string(most) + ", not '" +
                         text + "'");
    return value;
}

int runCommandLine(int argc, const char* const* argv) {
    // Run from cron or with its descriptors closed, the program must not
    // write a message into a file it opened in their place.
    const bool outputClosed = platform::occupyClosedStandardDescriptors();
    std::vector<std::string> args(argv + 1, argv + argc);
    platform::SteadyClock clock;
    try {
        return dispatch(args, clock, outputClosed);
    } catch (const UsageError& error) {
        // Written directly because a usage error may come before any Messages exists. The text can
        // quote arguments, so it is first made fit for one line.
        writeAll(STDERR_FILENO, std::string(text::kProgram) + ": " +
                                    platform::shownOnOneLine(error.what()) + "\n");
        return 2;
    } catch (const platform::Terminated& stop) {
        // By now unwinding has destroyed everything dispatch held, so the objects of the job have
        // closed their files before the program ends.
        platform::endBySignal(stop.signal);
    }
}

}  // namespace plotkeep::cli
