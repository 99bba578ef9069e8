// --baud of download and upload: the faster link asked of the receiver.

#include <string>

#include "cli/commands.h"
#include "gps/rate_change.h"

namespace plotkeep::cli {

// Turns --baud into a rate and asks the receiver for it on an open port. The download commands
// call rateOption before opening a port, portAtRate right after, and rateLostText when telling the
// ending; the LinkRate they own carries the state between the last two.
unsigned rateOption(std::string_view command, const ParsedOptions& options) {
    const std::string* text = options.value("baud");
    if (text == nullptr) return gps::kUsualRate;
    std::optional<unsigned> rate = gps::rateOfText(*text);
    if (!rate)
        throw UsageError(std::string(command) +
                         ": --baud takes 9600, 19200, 38400, 57600 or 115200, not '" + *text + "'");
    return *rate;
}

std::unique_ptr<platform::SerialPort> portAtRate(platform::Console& console,
                                                 const platform::Clock& clock,
                                                 std::unique_ptr<platform::SerialPort> port,
                                                 unsigned rate, const std::string& path,
                                                 gps::LinkRate& linkRate, Messages& messages) {
    try {
        // linkRate is filled in by reference, so what became of the rate is still known when the
        // exception arrives.
        port = gps::askForRate(console, clock, std::move(port), rate, linkRate);
    } catch (const gps::LinkStopped& stop) {
        messages.failure(path + ": " + linkStopText(stop.reason, "aborted") +
                         rateLostText(linkRate));
        return nullptr;
    }
    // A declined rate is no failure: the caller gets the port and goes on.
    if (linkRate.declined) messages.notice(path + ": " + std::string(gps::text::kStaysAtUsualRate));
    return port;
}

// Made to be appended to another message, hence the leading "; " and the empty text when nothing
// was lost.
std::string rateLostText(const gps::LinkRate& linkRate) {
    if (!linkRate.lost) return {};
    return "; the GPS may be left at " + std::to_string(linkRate.rate) +
           " baud: " + std::string(gps::text::kSwitchOffAndOn);
}

}  // namespace plotkeep::cli
