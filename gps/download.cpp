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
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/garmin_records.h"
#include "formats/gpx_writer.h"
#include "formats/little_endian.h"
#include "formats/number_text.h"
#include "formats/pcx5.h"
#include "formats/pcx5_fields.h"
#include "formats/plk.h"
#include "formats/point_text.h"
#include "formats/receiver_names.h"
#include "gps/capabilities.h"
#include "gps/garmin_link.h"
#include "gps/packets.h"
#include "gps/rate_change.h"
#include "gps/receiver_exchange.h"
#include "gps/texts.h"
#include "platform/file_error.h"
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
        case DownloadChoice::RoutesGpx:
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
    double percent =
        expectedRecords == 0
            ? 100.0
            : std::min(100.0, formats::floorOf(recordCounter * 100.0 / expectedRecords));
    console.writeLineAt(text::kProgressRow,
                        formats::signStripped(formats::numberText(static_cast<float>(percent))) +
                            std::string(text::kPercentComplete));
}

// After a link lost at the faster rate the receiver may still be there, and
// the user must be told how to get it back, whatever the ending: on the
// cause row when the ending leaves it free, else on the first row under the
// ending's own texts, which stay as they are.
void showRateLost(Console& console) {
    console.writeLineAt(std::max(text::kCauseRow, console.screen().row()), text::kRateLostCause);
}

// The closing message on its row and, two rows under it, its likely cause
// when one is known.
void showMessage(Console& console, std::string_view message, std::string_view cause = {},
                 bool rateLost = false) {
    console.beep();
    console.writeLineAt(text::kMessageRow, message);
    if (!cause.empty()) console.writeLineAt(text::kCauseRow, cause);
    if (rateLost) showRateLost(console);
    platform::waitForAnyKey(console);
}

std::string_view messageOf(LinkStopped::Reason reason) {
    return text::linkStopWords(reason).message;
}

std::string_view causeOf(LinkStopped::Reason reason) { return text::linkStopWords(reason).cause; }

// A receiver's text on one row of the screen: control characters as "?",
// at most 40 characters.
std::string cutToRow(std::string_view text) {
    std::string row(text.substr(0, 40));
    for (char& c : row)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return row;
}

bool isGpxName(std::string_view name) {
    if (name.size() < 4) return false;
    std::string end(name.substr(name.size() - 4));
    for (char& c : end)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return end == ".gpx";
}

using Ending = DownloadEnding;
namespace garmin = formats::garmin;

Ending ended(Ending::Kind kind) {
    Ending ending;
    ending.kind = kind;
    return ending;
}

// A target of the download: what becomes of each record as it comes.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    // The receiver's types are known; no record has come.
    virtual void begin(const Capabilities&) {}
    virtual void waypoint(const garmin::Waypoint&, unsigned /*type*/) {}
    virtual void routeHeader(const garmin::RouteHeader&, unsigned /*type*/) {}
    virtual void routePoint(const garmin::Waypoint&, unsigned /*type*/) {}
    virtual void trackHeader(const garmin::TrackHeader&, unsigned /*type*/) {}
    // startsTrack: the first point after a track header.
    virtual void trackPoint(const garmin::TrackPoint&, bool /*startsTrack*/) {}
    // The transfer is whole: the last bytes and the file closed.
    virtual void finish() = 0;
    // Points a GPX target left out, their position beyond a pole.
    virtual unsigned leftOut() const { return 0; }
    // Whether a PCX5 track was made by the conversion of the received PLK
    // file (whose dots the menu shows).
    virtual bool converted() const { return false; }
};

// The upper three bytes of a 32-bit position, as PLK keeps them.
std::array<std::uint8_t, 3> packedOf(std::int32_t semicircles) {
    std::array<std::uint8_t, 4> bytes{};
    formats::le::put32(bytes, 0, static_cast<std::uint32_t>(semicircles));
    return {bytes[1], bytes[2], bytes[3]};
}

// A time the PLK record and the PCX5 lines keep: 0 for none.
std::array<std::uint8_t, 4> stampOf(std::uint32_t time) {
    std::array<std::uint8_t, 4> bytes{};
    formats::le::put32(bytes, 0, garmin::isTime(time) ? time : 0);
    return bytes;
}

formats::PackedTrackRecord trackRecordOf(const garmin::TrackPoint& point, bool startsTrack) {
    formats::PackedTrackRecord record;
    record.latitude = packedOf(point.latitude);
    record.longitude = packedOf(point.longitude);
    record.time = stampOf(point.time);
    record.flag = startsTrack ? 1 : point.newTrack;
    return record;
}

std::optional<std::int32_t> decimetresOf(float metres) {
    if (!garmin::isKnown(metres) || std::fabs(metres) > 1.0e8f) return std::nullopt;
    return static_cast<std::int32_t>(std::lround(static_cast<double>(metres) * 10.0));
}

formats::GpxFix fixOf(std::int32_t latitude, std::int32_t longitude, float altitude,
                      std::uint32_t time) {
    formats::GpxFix fix;
    fix.position = formats::gpxPositionOfSemicircles(latitude, longitude);
    fix.elevation = decimetresOf(altitude);
    if (garmin::isTime(time)) fix.time = formats::kReceiverEpoch + formats::UtcSeconds{time};
    return fix;
}

// The waypoint's time where its type has one (D110); a D100's 4 bytes
// after the position are no time that can be trusted.
std::uint32_t waypointTimeOf(const garmin::Waypoint& w, unsigned type) {
    return type == 110 ? w.time : garmin::kNoTime;
}

// The PLK file of a track: the records, then the end marker.
class PlkSink : public RecordSink {
public:
    explicit PlkSink(platform::OutputFile& out) : out_(out) {}
    void trackPoint(const garmin::TrackPoint& point, bool startsTrack) override {
        formats::writePlkRecord(out_, trackRecordOf(point, startsTrack));
    }
    void finish() override {
        formats::writePlkEndMarker(out_);
        out_.close();
    }

private:
    platform::OutputFile& out_;
};

// The PCX5 waypoint file: the headers, then one line a waypoint, its
// identifier fitted to six characters where the receiver's is longer.
class Pcx5WaypointSink : public RecordSink {
public:
    Pcx5WaypointSink(platform::OutputFile& out, DownloadReport& report)
        : out_(out), names_([&report](const std::string& text) { report.notice(text); }) {}
    void waypoint(const garmin::Waypoint& w, unsigned type) override {
        writeHeaders();
        formats::PointText point =
            formats::formatPoint(packedOf(w.latitude), packedOf(w.longitude),
                                 type == 110 ? stampOf(w.time) : stampOf(w.unused));
        if (garmin::fixedIdentifierLength(type)) {
            formats::writeWaypointLine(out_, w.identifier, point, w.comment);
            return;
        }
        std::string identifier = names_.newIdentifier(utf8Of(w.identifier, charset_));
        std::string comment = w.comment.substr(0, formats::kCommentLength);
        comment.resize(formats::kCommentLength, ' ');
        if (garmin::hasAltitude(type))
            formats::writeWaypointLine(out_, identifier, point, comment,
                                       formats::pcx5AltitudeText(decimetresOf(w.altitude)));
        else
            formats::writeWaypointLine(out_, identifier, point, comment);
    }
    void begin(const Capabilities& c) override { charset_ = c.charset; }
    // An empty receiver gives a file of the headers alone.
    void finish() override {
        writeHeaders();
        out_.close();
    }

private:
    void writeHeaders() {
        if (headerWritten_) return;
        formats::writePcx5Header(out_);
        formats::writeWaypointHeader(out_);
        headerWritten_ = true;
    }

    platform::OutputFile& out_;
    formats::WaypointNames names_;
    Charset charset_ = Charset::upperAscii;
    bool headerWritten_ = false;
};

// A track's name in a PCX5 file: in the characters the PCX5 files of this
// program hold, as a comment is fitted (formats/receiver_names.h), without
// the blanks that pad it.
std::string pcx5NameOf(std::string_view name) {
    std::string fitted = formats::fittedComment(name, name.size());
    fitted.erase(fitted.find_last_not_of(' ') + 1);
    return fitted;
}

// A PCX5 track. The old receivers' D300 points without headers go into a
// PLK file and are converted from it, as they always were; the later ones'
// are written here, each track under a line with its name and each point
// with its altitude where its type has one.
class Pcx5TrackSink : public RecordSink {
public:
    Pcx5TrackSink(platform::OutputFile& received, platform::OutputFile& target,
                  std::string receivedName, const TrackConversion& convertTrack)
        : plk_(received),
          target_(target),
          receivedName_(std::move(receivedName)),
          convertTrack_(convertTrack) {}
    void begin(const Capabilities& c) override {
        charset_ = c.charset;
        direct_ = c.trackProtocol != 300u || c.trackPointType != 300u;
        if (direct_) {
            formats::writePcx5Header(target_);
        }
    }
    void trackHeader(const garmin::TrackHeader& header, unsigned type) override {
        pendingName_ = type == 311 ? std::to_string(header.index) : header.identifier;
        headerPending_ = true;
    }
    void trackPoint(const garmin::TrackPoint& point, bool startsTrack) override {
        if (!direct_) {
            plk_.trackPoint(point, startsTrack);
            return;
        }
        if (headerPending_ || !anyPoint_ || point.newTrack == 1) {
            if (headerPending_)
                formats::writeTrackNameLine(target_, pcx5NameOf(utf8Of(pendingName_, charset_)));
            formats::writeTrackHeader(target_);
            headerPending_ = false;
        }
        anyPoint_ = true;
        const formats::PointText& text = formatter_.format(
            packedOf(point.latitude), packedOf(point.longitude), stampOf(point.time));
        formats::writeTrackLine(target_, text,
                                formats::pcx5AltitudeText(decimetresOf(point.altitude)));
    }
    void finish() override {
        if (!direct_) {
            plk_.finish();
            convertTrack_(receivedName_, target_);
            return;
        }
        if (!anyPoint_) formats::writeTrackHeader(target_);
        target_.close();
    }
    bool converted() const override { return !direct_; }

private:
    PlkSink plk_;
    platform::OutputFile& target_;
    std::string receivedName_;
    const TrackConversion& convertTrack_;
    formats::PointFormatter formatter_;
    Charset charset_ = Charset::upperAscii;
    bool direct_ = false;
    bool anyPoint_ = false;
    bool headerPending_ = false;
    std::string pendingName_;
};

// GPX of what the types carry: names, comments, altitudes, times; a <trk>
// a track header, a <rte> a route header.
class GpxSink : public RecordSink {
public:
    explicit GpxSink(platform::OutputFile& out) : out_(out), gpx_(out) {}
    // A receiver that writes in Windows-1252 has its texts read in it.
    void begin(const Capabilities& c) override {
        charset_ = c.charset;
        if (charset_ == Charset::windows1252) gpx_.takeUtf8Texts();
    }
    void waypoint(const garmin::Waypoint& w, unsigned type) override {
        count(gpx_.waypoint(fixOf(w.latitude, w.longitude, w.altitude, waypointTimeOf(w, type)),
                            text(w.identifier), text(w.comment)));
    }
    void routeHeader(const garmin::RouteHeader& header, unsigned type) override {
        if (type == 202)
            gpx_.route(text(header.identifier), std::nullopt);
        else
            gpx_.route(text(header.comment), header.number);
    }
    void routePoint(const garmin::Waypoint& w, unsigned type) override {
        count(gpx_.routePoint(fixOf(w.latitude, w.longitude, w.altitude, waypointTimeOf(w, type)),
                              text(w.identifier), text(w.comment)));
    }
    void trackHeader(const garmin::TrackHeader& header, unsigned type) override {
        gpx_.track(type == 311 ? std::to_string(header.index) : text(header.identifier));
    }
    void trackPoint(const garmin::TrackPoint& point, bool startsTrack) override {
        count(gpx_.trackPoint(fixOf(point.latitude, point.longitude, point.altitude, point.time),
                              startsTrack || point.newTrack != 0));
    }
    void finish() override {
        gpx_.finish();
        out_.close();
    }
    unsigned leftOut() const override { return leftOut_; }

private:
    void count(bool written) {
        if (!written) ++leftOut_;
    }
    std::string text(const std::string& bytes) const {
        return charset_ == Charset::windows1252 ? utf8Of(bytes, charset_) : bytes;
    }
    platform::OutputFile& out_;
    formats::GpxWriter gpx_;
    Charset charset_ = Charset::upperAscii;
    unsigned leftOut_ = 0;
};

Transfer transferOf(DownloadChoice choice) {
    if (choice == DownloadChoice::RoutesGpx) return Transfer::routes;
    return isTrack(choice) ? Transfer::track : Transfer::waypoints;
}

class Download {
public:
    Download(platform::Devices& devices, DownloadChoice choice,
             std::unique_ptr<platform::SerialPort> port, RecordSink& sink, DownloadReport& report)
        : report_(report),
          transfer_(transferOf(choice)),
          packets_(preparePackets(choice)),
          port_(std::move(port)),
          link_(*port_, devices.console, devices.clock),
          sink_(sink) {}

    // Runs the exchange to the ACK of the transfer complete packet and
    // closes the port. A refused record count, a record that does not fit
    // its type or a receiver without the transfer ends it earlier; the port
    // then closes with this object.
    Ending run() {
        link_.send(withLineEnd(packets_.productRequest));
        garmin::ProductData product = awaitProductData(link_);
        std::optional<Capabilities> table = capabilitiesOfTable(product);
        Capabilities capabilities;
        Bytes command;
        if (table) {
            // The receivers without a protocol array are asked as they
            // always were: a second product request, then the command.
            capabilities = *table;
            link_.send(packets_.ackProductThenRequest);
            awaitProductData(link_);
            command = packets_.ackProductThenCommand;
        } else {
            // The array follows the ACK of the product data.
            link_.send(acknowledgement(pid::kProductData));
            capabilities = capabilitiesOfArray(product, awaitProtocolArray(link_));
            command = acknowledgement(pid::kProtocolArray);
            Bytes transfer = encodeFrame(pid::kCommand, commandData());
            command.insert(command.end(), transfer.begin(), transfer.end());
        }
        if (std::optional<std::string> refused = report_.identified(capabilities)) {
            Ending ending = ended(Ending::Kind::notOffered);
            ending.text = *refused;
            return ending;
        }
        if (auto why = notOffered(capabilities, transfer_)) {
            Ending ending = ended(Ending::Kind::notOffered);
            ending.text = why->first;
            ending.detail = why->second;
            return ending;
        }
        capabilities_ = capabilities;
        sink_.begin(capabilities_);
        link_.send(command);
        std::optional<unsigned> expected = awaitRecords();
        if (!expected) return ended(Ending::Kind::refusedCount);
        expectedRecords_ = *expected;
        link_.send(packets_.ackRecords);
        for (;;) {
            const Packet& packet = link_.readPacket();
            if (packet.id == pid::kTransferComplete) break;
            std::optional<unsigned> type = typeOf(packet.id);
            if (!type) {
                // Not the transfer's: acknowledged, so that the receiver
                // goes on, and neither counted nor stored.
                link_.send(acknowledgement(packet.id));
                continue;
            }
            // A record that does not fit its type (the longer records of a
            // receiver taken for an older one, a string without its end):
            // an empty or partial file must not pass for its download.
            if (!store(packet, *type)) {
                Ending ending = ended(Ending::Kind::unknownData);
                ending.packetId = packet.id;
                ending.dataSize = packet.size;
                ending.dataType = *type;
                return ending;
            }
            // More than any records packet can announce is a receiver that
            // babbles on: what a target keeps per record (the names a PCX5
            // file has given) must not grow without end.
            if (recordCounter_ == kMostRecords) return ended(Ending::Kind::shortCount);
            link_.advanced();
            ++recordCounter_;
            report_.progress(recordCounter_, expectedRecords_);
            link_.send(acknowledgement(packet.id));
        }
        link_.send(packets_.ackTransferComplete);
        port_.reset();
        // Nothing to come is all of it: the percentage stands as it would
        // after the last record, and what follows goes under it.
        if (expectedRecords_ == 0 && recordCounter_ == 0) report_.progress(0, 0);
        // Records announced that never came: the file would pass for all
        // the receiver holds.
        if (recordCounter_ < expectedRecords_) return ended(Ending::Kind::shortCount);
        Ending ending;
        ending.empty = recordCounter_ == 0;
        return ending;
    }

private:
    static Bytes withLineEnd(Bytes bytes) {
        bytes.push_back('\r');
        return bytes;
    }

    Bytes commandData() const {
        Bytes data;
        const unsigned command = transfer_ == Transfer::routes  ? kTransferRoutes
                                 : transfer_ == Transfer::track ? kTransferTrack
                                                                : kTransferWaypoints;
        formats::le::append16(data, static_cast<std::uint16_t>(command));
        return data;
    }

    // The count of data packets to come, from the records packet that
    // follows the ACK of the command; nothing when another packet comes in
    // its place.
    std::optional<unsigned> awaitRecords() {
        for (;;) {
            const Packet& packet = link_.readPacket();
            if (packet.id == pid::kRecords && packet.size == 2) {
                link_.advanced();
                return formats::le::u16(packet.data());
            }
            if (packet.id == pid::kAck) continue;
            if (packet.id != pid::kProductData && packet.id != pid::kProtocolArray &&
                packet.id != pid::kExtendedProductData)
                return std::nullopt;
        }
    }

    // The data type of a packet of this transfer; nothing for another.
    std::optional<unsigned> typeOf(std::uint8_t id) const {
        const Capabilities& c = capabilities_;
        switch (transfer_) {
            case Transfer::waypoints:
                if (id == pid::kWaypoint) return c.waypointType;
                break;
            case Transfer::routes:
                if (id == pid::kRouteHeader) return c.routeHeaderType;
                if (id == pid::kRouteWaypoint) return c.routePointType;
                if (id == pid::kRouteLink && c.routeLinkType) return c.routeLinkType;
                break;
            case Transfer::track:
                if (id == pid::kTrackPoint) return c.trackPointType;
                if (id == pid::kTrackHeader && c.trackHeaderType) return c.trackHeaderType;
                break;
        }
        return std::nullopt;
    }

    // Decodes the record by its type and hands it to the target; false when
    // it does not fit the type.
    bool store(const Packet& packet, unsigned type) {
        switch (packet.id) {
            case pid::kWaypoint:
            case pid::kRouteWaypoint: {
                std::optional<garmin::Waypoint> w = garmin::decodeWaypoint(type, packet.data());
                if (!w) return false;
                if (packet.id == pid::kWaypoint)
                    sink_.waypoint(*w, type);
                else if (routeOpen_)
                    sink_.routePoint(*w, type);
                return true;
            }
            case pid::kRouteHeader: {
                std::optional<garmin::RouteHeader> h =
                    garmin::decodeRouteHeader(type, packet.data());
                if (!h) return false;
                sink_.routeHeader(*h, type);
                routeOpen_ = true;
                return true;
            }
            case pid::kRouteLink:
                return garmin::decodeRouteLink(type, packet.data()).has_value();
            case pid::kTrackHeader: {
                std::optional<garmin::TrackHeader> h =
                    garmin::decodeTrackHeader(type, packet.data());
                if (!h) return false;
                sink_.trackHeader(*h, type);
                trackStarts_ = true;
                return true;
            }
            case pid::kTrackPoint: {
                std::optional<garmin::TrackPoint> p = garmin::decodeTrackPoint(type, packet.data());
                if (!p) return false;
                sink_.trackPoint(*p, trackStarts_);
                trackStarts_ = false;
                return true;
            }
        }
        return false;
    }

    static constexpr unsigned kMostRecords = 0xFFFF;
    static constexpr unsigned kTransferRoutes = 4;
    static constexpr unsigned kTransferTrack = 6;
    static constexpr unsigned kTransferWaypoints = 7;

    DownloadReport& report_;
    Transfer transfer_;
    PreparedPackets packets_;
    std::unique_ptr<platform::SerialPort> port_;
    GarminLink link_;
    RecordSink& sink_;
    Capabilities capabilities_;
    unsigned expectedRecords_ = 0;
    unsigned recordCounter_ = 0;
    bool routeOpen_ = false;
    bool trackStarts_ = false;
};

// Runs the exchange into the sink and puts the file in place once it is
// whole. Every other way out drops the file before this returns: an old
// file of that name stays as it was, and no file is open or left behind
// while the message is up. A refused count is no exception; an
// empty file in place of the user's would lose it for nothing.
Ending runInto(platform::Devices& devices, DownloadChoice choice,
               std::unique_ptr<platform::SerialPort> port, RecordSink& sink,
               DownloadReport& report) {
    report.started();
    Download download(devices, choice, std::move(port), sink, report);
    Ending ending;
    try {
        ending = download.run();
        if (ending.kind != Ending::Kind::whole) return ending;
    } catch (const LinkStopped& stop) {
        Ending stopped = ended(Ending::Kind::stopped);
        stopped.reason = stop.reason;
        return stopped;
    }
    sink.finish();
    ending.leftOut = sink.leftOut();
    ending.converted = sink.converted();
    return ending;
}

Ending receive(platform::Devices& devices, DownloadChoice choice,
               std::unique_ptr<platform::SerialPort> port, const std::string& fileName,
               DownloadReport& report) {
    platform::OutputFile out(fileName);
    if (isGpx(choice)) {
        GpxSink sink(out);
        return runInto(devices, choice, std::move(port), sink, report);
    }
    if (isTrack(choice)) {
        PlkSink sink(out);
        return runInto(devices, choice, std::move(port), sink, report);
    }
    Pcx5WaypointSink sink(out, report);
    return runInto(devices, choice, std::move(port), sink, report);
}

// The product row written with the cursor left where it stood: the
// messages that follow go where they always went.
void writeProductRow(Console& console, std::string_view text) {
    const int row = console.screen().row();
    const int col = console.screen().nextCol();
    console.writeAt(text::kProductRow, text);
    console.moveTo(row, col);
}

// A message at the cursor may stand on the product row: the receiver's
// name is taken away first, so that none of it stays beside the message.
void clearProductRow(Console& console) {
    writeProductRow(console, std::string(platform::Screen::kCols, ' '));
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
    // Under the percentage, where nothing else is written; the cursor
    // stays where it was, for the messages that follow it.
    std::optional<std::string> identified(const Capabilities& capabilities) override {
        writeProductRow(console_, cutToRow(capabilities.description));
        return std::nullopt;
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
        return receive(devices, choice, std::move(port), target, report);
    // The target is opened before the first request, as the other choices'
    // are, so that a name that cannot be written is told before the
    // transfer, not after it. An old receiver's track is received into a
    // PLK file of its own beside it, where there is room for the target
    // too, and converted.
    platform::OutputFile track(target);
    platform::TemporaryFile received(target);
    platform::OutputFile plk(received.name(), platform::WriteMode::direct);
    Pcx5TrackSink sink(plk, track, received.name(), convertTrack);
    return runInto(devices, choice, std::move(port), sink, report);
}

std::string endingCauseText(const DownloadEnding& ending, DownloadChoice choice) {
    switch (ending.kind) {
        case DownloadEnding::Kind::unknownData:
            // The old receivers' types: a later model taken for one of them.
            if (ending.dataType == 100 || ending.dataType == 300)
                return text::unknownDataText(ending.dataSize);
            return text::notOfTypeText(ending.dataSize, ending.dataType);
        case DownloadEnding::Kind::stopped:
            return std::string(causeOf(ending.reason));
        case DownloadEnding::Kind::whole:
            if (!ending.empty) break;
            if (choice == DownloadChoice::RoutesGpx) return std::string(text::kNoRoutes);
            return std::string(isTrack(choice) ? text::kNoTrackPoints : text::kNoWaypoints);
            break;
        case DownloadEnding::Kind::refusedCount:
        case DownloadEnding::Kind::shortCount:
        case DownloadEnding::Kind::notOffered:
            break;
    }
    return {};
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
    // A name ending in .gpx takes GPX of the same data, as on the command
    // line.
    if (isGpxName(target))
        choice = isTrack(*choice) ? DownloadChoice::TrackGpx : DownloadChoice::WaypointsGpx;
    // A rate the setting does not name is the usual one, as the setup menu
    // offers none.
    try {
        port = askForRate(console, devices.clock, std::move(port),
                          rateOfText(settings.baud).value_or(kUsualRate), rate);
    } catch (const LinkStopped& stop) {
        // Under the header, as any other ending of the exchange.
        showHeader(console, *choice, target);
        showMessage(console, messageOf(stop.reason),
                    rate.lost ? text::kRateLostCause : causeOf(stop.reason));
        return;
    }
    DownloadScreen screen(console, *choice, target, rate);
    Ending ending;
    try {
        ending = downloadToFile(devices, std::move(port), *choice, target, screen, convertTrack);
    } catch (const platform::FileError&) {
        // Its message is written where the cursor stands.
        clearProductRow(console);
        throw;
    }

    switch (ending.kind) {
        case Ending::Kind::refusedCount:
            // Nothing has come under the header yet: the message stands four
            // rows below it (row 7 when the name fits on row 2).
            clearProductRow(console);
            console.beep();
            console.writeLineAt(console.screen().row() + 4, text::kImproperRecords);
            if (rate.lost) showRateLost(console);
            platform::waitForAnyKey(console);
            return;
        case Ending::Kind::shortCount:
        case Ending::Kind::unknownData:
            showMessage(console, text::kImproperRecords, endingCauseText(ending, *choice),
                        rate.lost);
            return;
        case Ending::Kind::notOffered:
            showMessage(console, cutToRow(ending.text),
                        ending.detail.empty() ? std::string() : "(" + ending.detail + ")",
                        rate.lost);
            return;
        case Ending::Kind::stopped:
            // The lost rate is the likelier cause of the stop than the
            // reason's own.
            if (rate.lost)
                showMessage(console, messageOf(ending.reason), {}, true);
            else
                showMessage(console, messageOf(ending.reason), causeOf(ending.reason));
            return;
        case Ending::Kind::whole:
            break;
    }
    if (ending.converted) {
        // Under the conversion's row of dots.
        console.beep();
        for (int i = 0; i < 3; ++i) console.writeLine();
        console.writeMessage(text::kDownloadComplete);
        if (rate.lost) showRateLost(console);
        platform::waitForAnyKey(console);
        return;
    }
    showMessage(console, text::kDownloadComplete, endingCauseText(ending, *choice), rate.lost);
}

}  // namespace plotkeep::gps
