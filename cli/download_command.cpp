// plotkeep download: the menu's download, with the port and the target
// given.

#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/texts.h"
#include "convert/gpx.h"
#include "convert/jobs.h"
#include "gps/download.h"
#include "gps/texts.h"
#include "platform/file_error.h"
#include "platform/plain_console.h"
#include "platform/termios_serial_port.h"

namespace plotkeep::cli {
namespace {

constexpr std::string_view kCommand = "download";

// What the menu's choice would be for this kind and target; a .gpx
// target, which the menu does not offer, takes GPX.
gps::DownloadChoice choiceOf(const std::string& kind, const std::string& target) {
    std::string name = lowered(target);
    bool gpx = name.ends_with(".gpx");
    if (kind == "waypoints")
        return gpx ? gps::DownloadChoice::WaypointsGpx : gps::DownloadChoice::Waypoints;
    if (kind != "track")
        throw UsageError(std::string(kCommand) + ": waypoints or track, not '" + kind + "'");
    if (gpx) return gps::DownloadChoice::TrackGpx;
    if (name.ends_with(".plk")) return gps::DownloadChoice::TrackPlk;
    if (name.ends_with(".trk")) return gps::DownloadChoice::TrackPcx5;
    throw UsageError(std::string(kCommand) +
                     ": a track goes to a .plk (PLK), a .trk (PCX5) or a .gpx (GPX) file, not " +
                     target);
}

// The points a GPX target left out, in the words of the conversions.
void tellLeftOut(const gps::DownloadEnding& ending, const std::string& target, Messages& messages) {
    convert::GpxSummary summary;
    summary.leftOut = ending.leftOut;
    for (const std::string& line : convert::summaryLines(summary))
        messages.notice(target + ": " + line);
}

class ProgressReport : public gps::DownloadReport {
public:
    explicit ProgressReport(platform::ProgressLine& line) : line_(line, kCommand, "records") {}
    void started() override {}
    void progress(unsigned received, unsigned expected) override {
        line_.progress(received, expected);
    }

private:
    TransferProgress line_;
};

// The PCX5 track's conversion from the received PLK file: quick, shown
// as the download's end.
class ConversionSignals : public convert::ConversionReport {
public:
    explicit ConversionSignals(platform::Console& console) : console_(console) {}
    void beforeRead(std::uint64_t) override { console_.takeSignals(); }
    void started() override {}
    void dot(long long) override {}

private:
    platform::Console& console_;
};

std::string_view reasonText(gps::LinkStopped::Reason reason) {
    using Reason = gps::LinkStopped::Reason;
    switch (reason) {
        case Reason::aborted:
            return text::kAborted;
        case Reason::transmissionError:
            return text::kTransmissionError;
        case Reason::hungUp:
            return text::kHungUp;
        case Reason::noAnswer:
        case Reason::nmeaText:
            break;
    }
    return text::kNoAnswer;
}

// What the menu shows two rows under its message, with what the command
// line can say besides: the packet's id.
std::string causeText(const gps::DownloadEnding& ending) {
    if (ending.kind == gps::DownloadEnding::Kind::unknownData)
        return "GPS data of " + std::to_string(ending.dataSize) + " bytes (packet id " +
               std::to_string(ending.packetId) + "): model not known";
    if (ending.kind == gps::DownloadEnding::Kind::stopped &&
        ending.reason == gps::LinkStopped::Reason::nmeaText)
        return std::string(gps::text::kGpsSendsNmea);
    return {};
}

}  // namespace

int downloadCommand(const ParsedOptions& options, Messages& messages) {
    const std::vector<std::string>& operands = options.operands();
    if (operands.size() != 1)
        throw UsageError(std::string(kCommand) +
                         ": say waypoints, track or routes (see plotkeep download --help)");
    if (operands[0] == "routes") return downloadRoutesCommand(options, messages);
    const std::string* target = options.value("output");
    if (target == nullptr || target->empty())
        throw UsageError(std::string(kCommand) + ": -o TARGET names the file to write");
    gps::DownloadChoice choice = choiceOf(operands[0], *target);
    if (const std::string* model = options.value("model");
        model != nullptr && *model != "40" && *model != "45" && *model != "75")
        throw UsageError(std::string(kCommand) + ": --model takes 40, 45 or 75, not '" + *model +
                         "'");

    const unsigned rate = rateOption(kCommand, options);

    platform::PlainConsole console;
    platform::SteadyClock clock;
    gps::LinkRate linkRate;
    std::string path;
    std::unique_ptr<platform::SerialPort> port = openReceiverPort(options, messages, path);
    if (!port) return 1;
    port = portAtRate(console, clock, std::move(port), rate, path, linkRate, messages);
    if (!port) return 1;

    platform::TermiosSerialPorts ports;
    platform::Devices devices{console, ports, clock};
    ProgressReport report(messages.line());
    ConversionSignals conversion(console);
    gps::DownloadEnding ending;
    try {
        ending = gps::downloadToFile(
            devices, std::move(port), choice, *target, report,
            [&conversion](const std::string& received, platform::OutputFile& track) {
                convert::plkToPcx5(received, track, conversion);
            });
    } catch (const platform::FileError& failure) {
        messages.failure(failure.what());
        return 1;
    }
    messages.line().clear();
    switch (ending.kind) {
        case gps::DownloadEnding::Kind::whole:
            tellLeftOut(ending, *target, messages);
            if (linkRate.lost) messages.notice(path + ": " + rateLostText(linkRate).substr(2));
            return 0;
        case gps::DownloadEnding::Kind::refusedCount:
            messages.failure(path + ": " + std::string(text::kImproperRecords));
            return 1;
        case gps::DownloadEnding::Kind::unknownData:
            messages.failure(path + ": " + causeText(ending));
            return 1;
        case gps::DownloadEnding::Kind::stopped:
            break;
    }
    std::string failure = path + ": " + std::string(reasonText(ending.reason));
    if (std::string cause = causeText(ending); !cause.empty()) failure += "; " + cause;
    messages.failure(failure + rateLostText(linkRate));
    return 1;
}

}  // namespace plotkeep::cli
