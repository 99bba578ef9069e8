// plotkeep upload: waypoints, routes or a track from a file to the
// receiver.

#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/texts.h"
#include "gps/texts.h"
#include "gps/upload.h"
#include "gps/upload_sources.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/plain_console.h"
#include "platform/signal_watch.h"

namespace plotkeep::cli {
namespace {

constexpr std::string_view kCommand = "upload";

// Three of these settle the kind of data by themselves. A gpx file can hold any of the three
// kinds, so for it read() has to look at the kind as well.
enum class Source { pcx5Waypoints, pcx5Track, plk, gpx };

// Made by jobOf, which lets only matching pairs through: pcx5Waypoints goes with waypoints,
// pcx5Track and plk with track. read() relies on this and does not test it again.
struct Job {
    gps::UploadKind kind;
    Source source;
};

// The kind, and the source its extension names; a pair the upload does not
// take is a usage error.
Job jobOf(const std::string& kind, const std::string& file) {
    // Only the extension tests use the lowered name; the messages show file as the user typed it.
    const std::string name = lowered(file);
    // "come from" suits the plural waypoints and routes; track is singular and words its own error
    // below.
    auto usage = [&](std::string_view takes) {
        return UsageError(std::string(kCommand) + ": " + kind + " come from " + std::string(takes) +
                          ", not " + file);
    };
    if (kind == "waypoints") {
        if (name.ends_with(".wpt")) return {gps::UploadKind::waypoints, Source::pcx5Waypoints};
        if (name.ends_with(".gpx")) return {gps::UploadKind::waypoints, Source::gpx};
        throw usage("a .wpt (PCX5) or a .gpx file");
    }
    if (kind == "routes") {
        if (name.ends_with(".gpx")) return {gps::UploadKind::routes, Source::gpx};
        throw usage("a .gpx file");
    }
    if (kind == "track") {
        if (name.ends_with(".plk")) return {gps::UploadKind::track, Source::plk};
        if (name.ends_with(".trk")) return {gps::UploadKind::track, Source::pcx5Track};
        if (name.ends_with(".gpx")) return {gps::UploadKind::track, Source::gpx};
        throw UsageError(std::string(kCommand) +
                         ": a track comes from a .plk, a .trk (PCX5) or a .gpx file, not " + file);
    }
    // uploadCommand has already refused other kinds, with the same words. This throw keeps jobOf
    // complete by itself: each way through it returns a job or throws.
    throw UsageError(std::string(kCommand) + ": waypoints, routes or track, not '" + kind + "'");
}

// Chooses the reader in two steps, by source and then, for gpx only, by kind. "routes trip.gpx"
// leaves the first switch at gpx and returns from routesFromGpx in the second; a gpx track leaves
// both and reaches the last line.
gps::UploadSource read(const Job& job, const std::string& file, platform::Console& console) {
    // Signals end the reading of a long file at its next read.
    platform::InputFile in(file, [&console] { console.takeSignals(); });
    switch (job.source) {
        case Source::pcx5Waypoints:
            return gps::waypointsFromPcx5(in);
        case Source::pcx5Track:
            return gps::trackFromPcx5(in);
        case Source::plk:
            return gps::trackFromPlk(in);
        case Source::gpx:
            break;
    }
    switch (job.kind) {
        case gps::UploadKind::waypoints:
            return gps::waypointsFromGpx(in, file);
        case gps::UploadKind::routes:
            return gps::routesFromGpx(in, file);
        case gps::UploadKind::track:
            break;
    }
    return gps::trackFromGpx(in, file);
}

// "1 line", "2 lines".
std::string counted(long long count, std::string_view one, std::string_view more) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : more);
}

// What was passed over in the file, each a notice.
void tellLeftOut(const gps::UploadSource& source, const std::string& file, Messages& messages) {
    for (const std::string& text : source.readerNotices) messages.notice(file + ": " + text);
    if (source.leftOut > 0)
        messages.notice(file + ": " + counted(source.leftOut, "line", "lines") +
                        " left out: position cannot be read");
    if (source.outOfRange > 0)
        messages.notice(file + ": " + counted(source.outOfRange, "point", "points") +
                        " left out: position out of range or not readable");
    // Unlike the two counts above, this one is not about points left out: they are sent, without
    // their time.
    if (source.timesDropped > 0)
        messages.notice(file + ": " + counted(source.timesDropped, "time", "times") +
                        " the GPS cannot hold sent as none");
}

// The progress line; the names fitted to the receiver, the routes sent
// under other numbers (to a receiver that numbers them) and a receiver that
// cannot hold what is sent told before the first packet.
class UploadProgress : public TransferProgress {
public:
    // file and renumbered are kept as references, so both must outlive this object. In
    // uploadCommand they belong to the operands and to source, which do.
    UploadProgress(Messages& messages, const std::string& file,
                   const std::vector<std::string>& renumbered)
        : TransferProgress(messages.line(), kCommand, "packets"),
          messages_(messages),
          file_(file),
          renumbered_(renumbered) {}
    // The lines tell of changed route numbers, which mean nothing to a receiver of header type
    // 202, so there they are skipped.
    void identified(const gps::Capabilities& capabilities) override {
        if (capabilities.routeHeaderType == 202u) return;
        for (const std::string& line : renumbered_) messages_.notice(file_ + ": " + line);
    }
    void notice(const std::string& text) override { messages_.notice(text); }
    // Only tells; it returns nothing by which the upload could be stopped.
    void beyondCapacity(unsigned productId, unsigned holds, unsigned sent) override {
        messages_.notice("the GPS (product " + std::to_string(productId) + ") holds " +
                         std::to_string(holds) + " waypoints, " + std::to_string(sent) +
                         " are sent");
    }

private:
    Messages& messages_;
    const std::string& file_;
    const std::vector<std::string>& renumbered_;
};

}  // namespace

// Checks the operands, reads the whole file and only then opens the port, so a wrong command line
// or an unreadable file ends the command before the receiver is touched. Returns 0 for success and
// 1 for a failure already told; usage errors and a terminating signal leave as exceptions.
int uploadCommand(const ParsedOptions& options, Messages& messages) {
    const std::vector<std::string>& operands = options.operands();
    if (operands.empty())
        throw UsageError(
            std::string(kCommand) +
            ": say waypoints, routes or track and the FILE (see plotkeep upload --help)");
    const std::string& kind = operands[0];
    // Tested before the number of operands, so "upload foo" is told that foo is no kind, not that
    // a FILE is missing.
    if (kind != "waypoints" && kind != "routes" && kind != "track")
        throw UsageError(std::string(kCommand) + ": waypoints, routes or track, not '" + kind +
                         "'");
    if (operands.size() == 1)
        throw UsageError(std::string(kCommand) + ": say the FILE of the " + kind +
                         " to send (see plotkeep upload --help)");
    if (operands.size() > 2)
        throw UsageError(std::string(kCommand) + ": one FILE only, not also " + operands[2]);
    const std::string& file = operands[1];
    const Job job = jobOf(operands[0], file);
    const unsigned rate = rateOption(kCommand, options);

    platform::PlainConsole console;
    gps::UploadSource source;
    try {
        source = read(job, file, console);
    } catch (const platform::FileError& failure) {
        messages.failure(failure.what());
        return 1;
    }
    // Comes before the test for an empty result, so that a file whose points were all left out
    // shows why before "nothing to upload".
    tellLeftOut(source, file, messages);
    if (gps::itemCount(job.kind, source.data) == 0) {
        messages.failure("nothing to upload in " + file);
        return 1;
    }

    platform::SteadyClock clock;
    // Declared before port, like clock, and so destroyed after it. It is read again below, once
    // the port is closed.
    gps::LinkRate linkRate;
    std::string path;
    std::unique_ptr<platform::SerialPort> port = openReceiverPort(options, messages, path);
    if (!port) return 1;
    port = portAtRate(console, clock, std::move(port), rate, path, linkRate, messages);
    if (!port) return 1;
    UploadProgress report(messages, file, source.renumbered);
    gps::UploadEnding ending;
    try {
        ending = gps::uploadToGps(console, clock, *port, job.kind, source.data, report);
    } catch (const platform::FileError& failure) {
        // No identifier left to make of a name: nothing was sent.
        port.reset();
        // Takes the progress line away first, so that the message does not land on it.
        messages.line().clear();
        messages.failure(failure.what());
        return 1;
    }
    port.reset();  // back at 9600 before the ending is told
    messages.line().clear();
    // rateLostText is worded to follow other text, as in the stopped case below; here it stands
    // right after the path, so its first two characters are cut. After a whole upload a lost rate
    // is only a notice and does not change the exit status.
    if (linkRate.lost && ending.kind == gps::UploadEnding::Kind::whole)
        messages.notice(path + ": " + rateLostText(linkRate).substr(2));
    // The absence of a text decides success, not the kind of ending.
    std::optional<std::string> failure = gps::uploadFailureText(job.kind, ending);
    if (!failure) return 0;
    switch (ending.kind) {
        case gps::UploadEnding::Kind::notOffered:
            messages.failure(path + ": " + *failure);
            return 1;
        case gps::UploadEnding::Kind::stopped:
            // A stopped link gives two messages: the cause with the device's path here, then the
            // text of uploadFailureText after the switch. notOffered returns at once and gives
            // one.
            messages.failure(path + ": " + linkStopText(ending.reason, text::kUploadAborted) +
                             rateLostText(linkRate));
            break;
        case gps::UploadEnding::Kind::terminated:
        case gps::UploadEnding::Kind::whole:
            break;
    }
    messages.failure(*failure);
    // The count is told; the program ends by the signal as it would have.
    if (ending.kind == gps::UploadEnding::Kind::terminated)
        throw platform::Terminated{ending.signal};
    return 1;
}

}  // namespace plotkeep::cli
