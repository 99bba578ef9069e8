// plotkeep download: the menu's download, with the port and the target
// given.

#include <memory>
#include <optional>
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

// Downloads waypoints, a track or routes from the receiver into the file -o names, and turns the
// outcome into messages and an exit status. downloadCommand checks the kind, target, model and
// rate first, so a usage error is thrown before a port is opened. It then opens the port, asks for
// the link rate and hands the port to gps::downloadToFile, which reports back through
// ProgressReport and gets a converter for received PLK data. What returns is a DownloadEnding,
// whose kind selects the message and a status of 0 or 1.
constexpr std::string_view kCommand = "download";

// What the menu's choice would be for this kind and target; a .gpx
// target, which the menu does not offer, takes GPX.
gps::DownloadChoice choiceOf(const std::string& kind, const std::string& target) {
    // The ending is matched on the lowered name, while the messages quote the target as it was
    // typed.
    std::string name = lowered(target);
    bool gpx = name.ends_with(".gpx");
    // Waypoints have a format for whatever else the target is called: home.txt gives Waypoints,
    // home.gpx WaypointsGpx. A track has no such fallback, so an unknown ending is refused further
    // down.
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
    // summaryLines takes a whole conversion's result, so one is made up here with nothing but the
    // left-out points filled in.
    convert::ConversionResult summary;
    summary.leftOut = ending.leftOut;
    for (const std::string& line : convert::summaryLines(summary))
        messages.notice(target + ": " + line);
}

// The product of each --model.
std::optional<unsigned> productOfModel(const std::string* model) {
    // Without --model there is no product to insist on, and identified lets the receiver through.
    // 40 and 45 share product 41, so the check cannot tell those two apart.
    if (model == nullptr) return std::nullopt;
    if (*model == "40" || *model == "45") return 41;
    if (*model == "75") return 13;
    throw UsageError(std::string(kCommand) + ": --model takes 40, 45 or 75, not '" + *model + "'");
}

// Stands between the transfer and the terminal: counts go to the progress line, notices to
// messages, and identified can turn the receiver down. It borrows messages and the model text, so
// both must outlive it.
class ProgressReport : public gps::DownloadReport {
public:
    ProgressReport(Messages& messages, const std::string* model)
        : messages_(messages),
          line_(messages.line(), kCommand, "records"),
          model_(model),
          product_(productOfModel(model)) {}
    void started() override {}
    void progress(unsigned received, unsigned expected) override {
        line_.progress(received, expected);
    }
    // --model names the receiver meant: another one is refused before
    // anything is written.
    std::optional<std::string> identified(const gps::Capabilities& capabilities) override {
        // nullopt lets the download go on, a text refuses it. With --model 75 the product wanted
        // is 13, so a receiver reporting 41 is refused. product_ has a value only if model_ is not
        // null, which the *model_ below relies on.
        if (!product_ || *product_ == capabilities.productId) return std::nullopt;
        return "the GPS is product " + std::to_string(capabilities.productId) + " (" +
               capabilities.description + "), not a GPS " + *model_;
    }
    void notice(const std::string& text) override { messages_.notice(text); }

private:
    Messages& messages_;
    TransferProgress line_;
    const std::string* model_;
    std::optional<unsigned> product_;
};

// The PCX5 track's conversion from the received PLK file: quick, shown
// as the download's end.
class ConversionSignals : public convert::ConversionReport {
public:
    explicit ConversionSignals(platform::Console& console) : console_(console) {}
    // The conversion shows nothing of its own, but signals are still taken before it reads.
    void beforeRead(std::uint64_t) override { console_.takeSignals(); }
    void started() override {}
    void dot(long long) override {}

private:
    platform::Console& console_;
};

// What the menu shows two rows under its message, with what the command
// line can say besides: the packet's id.
std::string causeText(const gps::DownloadEnding& ending, gps::DownloadChoice choice) {
    // The packet id goes in ahead of the first colon, so the text for unknownData must contain
    // one: without it find gives npos and insert throws.
    std::string cause = gps::endingCauseText(ending, choice);
    // "GPS data of 21 bytes (packet id 34): model not known"
    if (ending.kind == gps::DownloadEnding::Kind::unknownData)
        cause.insert(cause.find(':'), " (packet id " + std::to_string(ending.packetId) + ")");
    return cause;
}

}  // namespace

int downloadCommand(const ParsedOptions& options, Messages& messages) {
    const std::vector<std::string>& operands = options.operands();
    if (operands.empty())
        throw UsageError(std::string(kCommand) +
                         ": say waypoints, track or routes (see plotkeep download --help)");
    if (operands.size() > 1)
        throw UsageError(std::string(kCommand) + ": one kind only, not also " + operands[1]);
    if (operands[0] != "waypoints" && operands[0] != "track" && operands[0] != "routes")
        throw UsageError(std::string(kCommand) + ": waypoints, track or routes, not '" +
                         operands[0] + "'");
    const std::string* target = options.value("output");
    if (operands[0] == "routes") {
        if (target == nullptr || target->empty())
            throw UsageError(std::string(kCommand) + ": -o TARGET names the file to write");
        if (!lowered(*target).ends_with(".gpx"))
            throw UsageError(std::string(kCommand) + ": routes go to a .gpx file, not " + *target);
    }
    if (target == nullptr || target->empty())
        throw UsageError(std::string(kCommand) + ": -o TARGET names the file to write");
    // Routes are decided here because choiceOf knows waypoints and track and would throw for them.
    gps::DownloadChoice choice =
        operands[0] == "routes" ? gps::DownloadChoice::RoutesGpx : choiceOf(operands[0], *target);
    const std::string* model = options.value("model");
    // Called for its exception alone: a wrong --model is refused before the port is opened.
    // ProgressReport works the product out again for its own use.
    productOfModel(model);

    const unsigned rate = rateOption(kCommand, options);

    platform::PlainConsole console;
    platform::SteadyClock clock;
    gps::LinkRate linkRate;
    std::string path;
    std::unique_ptr<platform::SerialPort> port = openReceiverPort(options, messages, path);
    if (!port) return 1;
    // Writing into the line the receiver is on would send it the file.
    if (choice == gps::DownloadChoice::RoutesGpx && port->isNamedBy(*target)) {
        messages.failure(*target + ": the open serial port");
        return 1;
    }
    // The port is moved in and comes back ready for the transfer, or null once portAtRate has told
    // the failure. linkRate stays here because the endings below must know whether the rate was
    // lost.
    port = portAtRate(console, clock, std::move(port), rate, path, linkRate, messages);
    if (!port) return 1;

    platform::TermiosSerialPorts ports;
    platform::Devices devices{console, ports, clock};
    ProgressReport report(messages, model);
    ConversionSignals conversion(console);
    gps::DownloadEnding ending;
    try {
        // The port now belongs to downloadToFile; the messages after it need just path, linkRate
        // and the ending. The lambda holds conversion by reference, which is fine as long as it is
        // called before this function returns.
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
            // An empty receiver is a whole download of nothing, said so.
            if (ending.empty) messages.notice(path + ": " + causeText(ending, choice));
            // The data came whole, so a lost rate is a notice and the status stays 0. substr(2)
            // drops the "; " that rateLostText starts with; the test must come first, since the
            // text is empty otherwise and substr would throw.
            if (linkRate.lost) messages.notice(path + ": " + rateLostText(linkRate).substr(2));
            return 0;
        case gps::DownloadEnding::Kind::refusedCount:
            messages.failure(path + ": " + std::string(text::kImproperRecords));
            return 1;
        case gps::DownloadEnding::Kind::shortCount:
            messages.failure(path + ": " + std::string(text::kImproperRecords) +
                             ": the records that came disagree with its count");
            return 1;
        case gps::DownloadEnding::Kind::unknownData:
            messages.failure(path + ": " + causeText(ending, choice));
            return 1;
        case gps::DownloadEnding::Kind::notOffered:
            messages.failure(path + ": " + ending.text +
                             (ending.detail.empty() ? "" : " (" + ending.detail + ")"));
            return 1;
        // Leaves the switch for the failure below, as would a kind that has no case here.
        case gps::DownloadEnding::Kind::stopped:
            break;
    }
    messages.failure(path + ": " + linkStopText(ending.reason, text::kAborted) +
                     rateLostText(linkRate));
    return 1;
}

}  // namespace plotkeep::cli
