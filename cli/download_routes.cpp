// plotkeep download routes: the receiver's routes into a GPX file.

#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/texts.h"
#include "gps/texts.h"
#include "gps/upload.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/plain_console.h"
#include "platform/terminal_console.h"

namespace plotkeep::cli {
namespace {

// Fetches the receiver's routes into memory and then writes them to a GPX file.
// downloadRoutesCommand checks the target and the rate, opens the port, asks for the rate and runs
// gps::downloadRoutes. The file is written only after a whole ending, so a stopped transfer or a
// foreign product does not get as far as the target.
constexpr std::string_view kCommand = "download";

}  // namespace

int downloadRoutesCommand(const ParsedOptions& options, Messages& messages) {
    const std::string* target = options.value("output");
    if (target == nullptr || target->empty())
        throw UsageError(std::string(kCommand) + ": -o TARGET names the file to write");
    if (!lowered(*target).ends_with(".gpx"))
        throw UsageError(std::string(kCommand) + ": routes go to a .gpx file, not " + *target);

    const unsigned rate = rateOption(kCommand, options);

    platform::PlainConsole console;
    platform::SteadyClock clock;
    gps::LinkRate linkRate;
    std::string path;
    std::unique_ptr<platform::SerialPort> port = openReceiverPort(options, messages, path);
    if (!port) return 1;
    // Writing into the line the receiver is on would send it the file.
    if (port->isNamedBy(*target)) {
        messages.failure(*target + ": the open serial port");
        return 1;
    }
    port = portAtRate(console, clock, std::move(port), rate, path, linkRate, messages);
    if (!port) return 1;
    TransferProgress report(messages.line(), kCommand, "records");
    gps::RouteDownload download = gps::downloadRoutes(console, clock, *port, report);
    port.reset();  // back at 9600 before the ending is told
    messages.line().clear();
    // Refers into download, which has to stay alive as long as ending is used.
    const gps::UploadEnding& ending = download.ending;
    switch (ending.kind) {
        case gps::UploadEnding::Kind::whole:
            break;
        // The text comes as an optional and is dereferenced untested, so uploadFailureText must
        // have one for this kind.
        case gps::UploadEnding::Kind::foreignProduct:
            messages.failure(path + ": " +
                             *gps::uploadFailureText(gps::UploadKind::routes, ending));
            return 1;
        case gps::UploadEnding::Kind::stopped:
            messages.failure(path + ": " + linkStopText(ending.reason, text::kAborted) +
                             rateLostText(linkRate));
            return 1;
        // A signal leaves as an exception, not as a status; the port is released and the progress
        // line cleared by then.
        case gps::UploadEnding::Kind::terminated:
            throw platform::Terminated{ending.signal};
    }
    try {
        gps::writeRoutesAsGpx(download.routes, *target);
    } catch (const platform::FileError& failure) {
        messages.failure(failure.what());
        return 1;
    }
    // Reached once the file is written, so a write failure is told without this notice.
    if (linkRate.lost) messages.notice(path + ": " + rateLostText(linkRate).substr(2));
    return 0;
}

}  // namespace plotkeep::cli
