// The download: menu, target name, the Garmin exchange, the records stored
// as they come, the closing message.
//
// The exchange, host on the left:
//
//   product request      ->
//                        <-  ACK, product data (255)
//   ACK 255, product req ->
//                        <-  ACK, product data
//   ACK 255, command     ->
//                        <-  ACK, records (27: the count of data packets)
//   ACK 27               ->
//                        <-  data (34 track point, 35 waypoint)
//   ACK of the data      ->  ... one data packet per ACK ...
//                        <-  transfer complete (12)
//   ACK 12               ->

#include "gps/download.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/gpx_writer.h"
#include "formats/number_text.h"
#include "formats/pcx5.h"
#include "formats/plk.h"
#include "formats/point_text.h"
#include "gps/garmin_link.h"
#include "gps/packets.h"
#include "gps/rate_change.h"
#include "gps/texts.h"
#include "platform/files.h"
#include "platform/open_port.h"
#include "platform/prompt.h"

namespace plotkeep::gps {
namespace {

using platform::Console;

std::optional<DownloadChoice> askChoice(Console& console) {
    console.clear();
    console.writeLineAt(2, text::kMenuTitle);
    console.writeLineAt(6, text::kMenuWaypoints);
    console.writeLineAt(8, text::kMenuTrackPlk);
    console.writeLineAt(10, text::kMenuTrackPcx5);
    console.writeLineAt(13, text::kMenuReturn);
    switch (platform::readChoice(console, "1234")) {
        case '1':
            return DownloadChoice::Waypoints;
        case '2':
            return DownloadChoice::TrackPlk;
        case '3':
            return DownloadChoice::TrackPcx5;
    }
    return std::nullopt;
}

std::string askTarget(Console& console, DownloadChoice choice) {
    // Under the menu, which stays on the screen.
    console.writeLineAt(17, isTrack(choice) ? text::kTrackTo : text::kWaypointsTo);
    console.moveTo(20, 1);
    switch (choice) {
        case DownloadChoice::TrackPlk:
            return platform::promptLine(console, text::kPromptPlk);
        case DownloadChoice::TrackPcx5:
            return platform::promptLine(console, text::kPromptTrk);
        case DownloadChoice::Waypoints:
        case DownloadChoice::WaypointsGpx:  // not in the menu
        case DownloadChoice::TrackGpx:
            break;
    }
    return platform::promptLine(console, text::kPromptWpt);
}

void showHeader(Console& console, DownloadChoice choice, const std::string& target) {
    console.clear();
    console.writeLineAt(
        2, std::string(isTrack(choice) ? text::kTrackHeader : text::kWaypointsHeader) + target +
               std::string(text::kHeaderEnd));
}

// A receiver that announces fewer records than it sends would take the
// percent past 100.
void showProgress(Console& console, unsigned recordCounter, unsigned expectedRecords) {
    double percent = std::min(100.0, formats::floorOf(recordCounter * 100.0 / expectedRecords));
    console.writeLineAt(text::kProgressRow,
                        formats::signStripped(formats::numberText(static_cast<float>(percent))) +
                            std::string(text::kPercentComplete));
}

// The closing message on its row and, two rows under it, its likely cause
// when one is known.
void showMessage(Console& console, std::string_view message, std::string_view cause = {}) {
    console.beep();
    console.writeLineAt(text::kMessageRow, message);
    if (!cause.empty()) console.writeLineAt(text::kCauseRow, cause);
    platform::waitForAnyKey(console);
}

std::string_view messageOf(LinkStopped::Reason reason) {
    switch (reason) {
        case LinkStopped::Reason::aborted:
            return text::kAborted;
        case LinkStopped::Reason::transmissionError:
            return text::kTransmissionError;
        case LinkStopped::Reason::noAnswer:
        case LinkStopped::Reason::hungUp:
        case LinkStopped::Reason::nmeaText:
            break;
    }
    return text::kNoAnswer;
}

std::string_view causeOf(LinkStopped::Reason reason) {
    return reason == LinkStopped::Reason::nmeaText ? text::kGpsSendsNmea : std::string_view();
}

// The receiver answers a product request with an ACK and its product data;
// some send a protocol array after it. Everything up to the product data is
// passed over.
void awaitProductData(GarminLink& link) {
    while (link.readPacket().id != pid::kProductData) {
    }
    link.advanced();
}

// The count of data packets to come, from the records packet that follows
// the ACK of the command; nothing when another packet comes in its place.
std::optional<unsigned> awaitRecords(GarminLink& link) {
    for (;;) {
        const Packet& packet = link.readPacket();
        if (packet.id == pid::kRecords && packet.size == 2) {
            link.advanced();
            return packet.word(0);
        }
        if (packet.id != pid::kAck && packet.id != pid::kProductData &&
            packet.id != pid::kProtocolArray)
            return std::nullopt;
    }
}

// A D300 track point: latitude and longitude as 32-bit values, 2^31 = 180
// degrees, of which the PLK record keeps the upper three bytes; the time in
// seconds since 31 December 1989; the new-track flag.
formats::PackedTrackRecord trackRecordOf(const Packet& packet) {
    const auto& d = packet.bytes;
    formats::PackedTrackRecord record;
    record.latitude = {d[1], d[2], d[3]};
    record.longitude = {d[5], d[6], d[7]};
    record.time = {d[8], d[9], d[10], d[11]};
    record.flag = d[12];
    return record;
}

// A D100 waypoint: identifier (6), latitude (4), longitude (4), a 4-byte
// field taken as the time, comment (40).
void writeWaypoint(platform::OutputFile& out, const Packet& packet) {
    const auto& d = packet.bytes;
    auto text = [&](std::size_t at, std::size_t length) {
        return std::string_view(reinterpret_cast<const char*>(d.data()) + at, length);
    };
    formats::PointText point = formats::formatPoint({d[7], d[8], d[9]}, {d[11], d[12], d[13]},
                                                    {d[14], d[15], d[16], d[17]});
    formats::writeWaypointLine(out, text(0, 6), point, text(18, 40));
}

// The little-endian 32-bit value at data offset at.
std::uint32_t longWordAt(const Packet& packet, std::size_t at) {
    const auto& d = packet.bytes;
    return std::uint32_t{d[at]} | std::uint32_t{d[at + 1]} << 8 | std::uint32_t{d[at + 2]} << 16 |
           std::uint32_t{d[at + 3]} << 24;
}

formats::GpxPosition positionAt(const Packet& packet, std::size_t at) {
    return formats::gpxPositionOfSemicircles(static_cast<std::int32_t>(longWordAt(packet, at)),
                                             static_cast<std::int32_t>(longWordAt(packet, at + 4)));
}

// A D300 track point in GPX with all 32 bits of its position, which PLK
// cuts to 24. False when the writer leaves it out (a latitude beyond a
// pole, as a damaged record may have).
bool writeGpxTrackPoint(formats::GpxWriter& gpx, const Packet& packet) {
    formats::GpxFix fix;
    fix.position = positionAt(packet, 0);
    fix.time = formats::kReceiverEpoch + formats::UtcSeconds{longWordAt(packet, 8)};
    return gpx.trackPoint(fix, packet.bytes[12] != 0);
}

// A D100 waypoint in GPX: its identifier, position and comment; the 4-byte
// field after the position is no time that can be trusted, so it has none.
bool writeGpxWaypoint(formats::GpxWriter& gpx, const Packet& packet) {
    const auto& d = packet.bytes;
    auto text = [&](std::size_t at, std::size_t length) {
        return std::string_view(reinterpret_cast<const char*>(d.data()) + at, length);
    };
    formats::GpxFix fix;
    fix.position = positionAt(packet, 6);
    return gpx.waypoint(fix, text(0, 6), text(18, 40));
}

using Ending = DownloadEnding;

class Download {
public:
    Download(platform::Devices& devices, DownloadChoice choice,
             std::unique_ptr<platform::SerialPort> port, platform::OutputFile& out,
             formats::GpxWriter* gpx, DownloadReport& report)
        : report_(report),
          choice_(choice),
          packets_(preparePackets(choice)),
          port_(std::move(port)),
          link_(*port_, devices.console, devices.clock),
          out_(out),
          gpx_(gpx) {}

    // Runs the exchange to the ACK of the transfer complete packet and
    // closes the port. A refused record count or data of a size this
    // program does not know ends it earlier; the port then closes with this
    // object.
    Ending run() {
        link_.send(withLineEnd(packets_.productRequest));
        awaitProductData(link_);
        link_.send(packets_.ackProductThenRequest);
        awaitProductData(link_);
        link_.send(packets_.ackProductThenCommand);
        std::optional<unsigned> expected = awaitRecords(link_);
        if (!expected || *expected == 0) return {Ending::Kind::refusedCount};
        expectedRecords_ = *expected;
        link_.send(packets_.ackRecords);
        for (;;) {
            const Packet& packet = link_.readPacket();
            if (packet.id == pid::kTransferComplete) break;
            if (packet.id != dataId()) {
                // Not the transfer's: acknowledged, so that the receiver
                // goes on, and neither counted nor stored.
                link_.send(acknowledgement(packet.id));
                continue;
            }
            // Later receivers send longer records (a track point with its
            // altitude and depth): none of them could be stored, and an
            // empty file must not pass for their download.
            if (packet.size != dataSize())
                return {Ending::Kind::unknownData, {}, packet.id, packet.size};
            link_.advanced();
            ++recordCounter_;
            report_.progress(recordCounter_, expectedRecords_);
            store(packet);
            link_.send(packets_.ackData);
        }
        link_.send(packets_.ackTransferComplete);
        port_.reset();
        Ending ending;
        ending.leftOut = leftOut_;
        return ending;
    }

private:
    static Bytes withLineEnd(Bytes bytes) {
        bytes.push_back('\r');
        return bytes;
    }

    std::uint8_t dataId() const { return isTrack(choice_) ? pid::kTrackPoint : pid::kWaypoint; }
    std::uint8_t dataSize() const { return isTrack(choice_) ? kTrackPointSize : kWaypointSize; }

    // A data packet of the choice's kind and size: a PLK record, a
    // waypoint line after the headers, or a GPX point.
    void store(const Packet& packet) {
        if (gpx_ != nullptr) {
            bool written = isTrack(choice_) ? writeGpxTrackPoint(*gpx_, packet)
                                            : writeGpxWaypoint(*gpx_, packet);
            if (!written) ++leftOut_;
            return;
        }
        if (isTrack(choice_)) {
            formats::writePlkRecord(out_, trackRecordOf(packet));
            return;
        }
        if (!headerWritten_) {
            formats::writePcx5Header(out_);
            formats::writeWaypointHeader(out_);
            headerWritten_ = true;
        }
        writeWaypoint(out_, packet);
    }

    DownloadReport& report_;
    DownloadChoice choice_;
    PreparedPackets packets_;
    std::unique_ptr<platform::SerialPort> port_;
    GarminLink link_;
    platform::OutputFile& out_;
    formats::GpxWriter* gpx_;
    unsigned leftOut_ = 0;
    unsigned expectedRecords_ = 0;
    unsigned recordCounter_ = 0;
    bool headerWritten_ = false;
};

// Runs the exchange into fileName and puts the file in place once it is
// whole. Every other way out drops the file before this returns: an old
// file of that name stays as it was, and no file is open or left behind
// while the message is up. A refused count is no exception; an
// empty file in place of the user's would lose it for nothing.
Ending receive(platform::Devices& devices, DownloadChoice choice,
               std::unique_ptr<platform::SerialPort> port, const std::string& fileName,
               platform::WriteMode mode, DownloadReport& report) {
    platform::OutputFile out(fileName, mode);
    std::optional<formats::GpxWriter> gpx;
    if (isGpx(choice)) gpx.emplace(out);
    report.started();
    Download download(devices, choice, std::move(port), out, gpx ? &*gpx : nullptr, report);
    Ending ending;
    try {
        ending = download.run();
        if (ending.kind != Ending::Kind::whole) return ending;
    } catch (const LinkStopped& stop) {
        return {Ending::Kind::stopped, stop.reason};
    }
    if (gpx)
        gpx->finish();
    else if (isTrack(choice))
        formats::writePlkEndMarker(out);
    out.close();
    return ending;
}

// The menu's header and percentage.
class DownloadScreen : public DownloadReport {
public:
    DownloadScreen(Console& console, DownloadChoice choice, const std::string& target,
                   const LinkRate& rate)
        : console_(console), choice_(choice), target_(target), rate_(rate) {}
    void started() override {
        showHeader(console_, choice_, target_);
        if (rate_.declined) console_.writeLineAt(kRateRow, text::kStaysAtUsualRate);
    }
    void progress(unsigned received, unsigned expected) override {
        showProgress(console_, received, expected);
    }

private:
    Console& console_;
    DownloadChoice choice_;
    const std::string& target_;
    const LinkRate& rate_;
    // Between the header and the percentage.
    static constexpr int kRateRow = 4;
};

}  // namespace

DownloadEnding downloadToFile(platform::Devices& devices,
                              std::unique_ptr<platform::SerialPort> port, DownloadChoice choice,
                              const std::string& target, DownloadReport& report,
                              const TrackConversion& convertTrack) {
    platform::refuseTheOpenPort(*port, target);
    if (choice != DownloadChoice::TrackPcx5)
        return receive(devices, choice, std::move(port), target,
                       platform::WriteMode::replaceWhenComplete, report);
    // The target is opened before the first request, as the other choices'
    // are, so that a name that cannot be written is told before the
    // transfer, not after it. The track is received into a PLK file of its
    // own beside it, where there is room for the target too, and converted.
    platform::OutputFile track(target);
    platform::TemporaryFile received(target);
    Ending ending = receive(devices, choice, std::move(port), received.name(),
                            platform::WriteMode::direct, report);
    if (ending.kind == Ending::Kind::whole) convertTrack(received.name(), track);
    return ending;
}

void downloadFromGps(platform::Devices& devices, const formats::Settings& settings,
                     const TrackConversion& convertTrack) {
    Console& console = devices.console;
    std::optional<DownloadChoice> choice = askChoice(console);
    if (!choice) return;

    LinkRate rate;
    std::unique_ptr<platform::SerialPort> port = platform::openChosenPort(
        console, devices.ports, settings.intf, platform::LinkConfig::binaryLink);
    if (!port) return;

    std::string target = askTarget(console, *choice);
    // A rate the setting does not name is the usual one, as the setup menu
    // offers none.
    try {
        port = askForRate(console, devices.clock, std::move(port),
                          rateOfText(settings.baud).value_or(kUsualRate), rate);
    } catch (const LinkStopped& stop) {
        showMessage(console, messageOf(stop.reason),
                    rate.lost ? text::kRateLostCause : causeOf(stop.reason));
        return;
    }
    DownloadScreen screen(console, *choice, target, rate);
    Ending ending = downloadToFile(devices, std::move(port), *choice, target, screen, convertTrack);
    const std::string_view rateCause = rate.lost ? text::kRateLostCause : std::string_view();

    switch (ending.kind) {
        case Ending::Kind::refusedCount:
            // Nothing has come under the header yet: the message stands four
            // rows below it (row 7 when the name fits on row 2).
            console.beep();
            console.writeLineAt(console.screen().row() + 4, text::kImproperRecords);
            platform::waitForAnyKey(console);
            return;
        case Ending::Kind::unknownData:
            showMessage(console, text::kImproperRecords, text::unknownDataText(ending.dataSize));
            return;
        case Ending::Kind::stopped:
            showMessage(console, messageOf(ending.reason),
                        rate.lost ? rateCause : causeOf(ending.reason));
            return;
        case Ending::Kind::whole:
            break;
    }
    if (*choice == DownloadChoice::TrackPcx5) {
        // Under the conversion's row of dots.
        console.beep();
        for (int i = 0; i < 3; ++i) console.writeLine();
        console.writeMessage(text::kDownloadComplete);
        platform::waitForAnyKey(console);
        return;
    }
    showMessage(console, text::kDownloadComplete, rateCause);
}

}  // namespace plotkeep::gps
