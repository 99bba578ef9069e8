/*
 * Runs a whole upload over one link: it learns the receiver's data types, fits the names to them,
 * builds the packets and sends them one at a time. The types decide how each record is encoded, so
 * nothing is built until notOffered has passed them. Every packet from the record count on goes
 * through sendPacket, which returns only on its ACK, so the counts in the ending cover only what
 * the receiver confirmed. A stopped link or a signal arrives as an exception and becomes part of
 * the ending returned, with those counts kept.
 */
#include "gps/upload.h"

#include <array>

#include "gps/capabilities.h"
#include "gps/packets.h"
#include "gps/receiver_exchange.h"
#include "gps/upload_sources.h"
#include "platform/signal_watch.h"

namespace plotkeep::gps {
namespace {

using Reason = LinkStopped::Reason;

// Command numbers, as the transfer complete packet names them.
constexpr unsigned kTransferRoutes = 4;
constexpr unsigned kTransferTrack = 6;
constexpr unsigned kTransferWaypoints = 7;

constexpr std::uint8_t kProductRequestData = 0x20;

// One data packet, encoded before sending starts. Items and packets differ in number, so endsItem
// marks the packet whose ACK completes an item.
struct Outgoing {
    std::uint8_t id;
    Bytes data;
    bool endsItem;  // the last packet of a waypoint, a route, a track point
};

// Encodes everything to be sent, in sending order. The types of the kind are dereferenced
// unchecked: call it only after notOffered has returned nothing for the same kind and
// capabilities. A route of three points with a link type gives six packets: header, point, link,
// point, link, point.
std::vector<Outgoing> packetsOf(UploadKind kind, const UploadData& data, const Capabilities& c) {
    std::vector<Outgoing> packets;
    switch (kind) {
        case UploadKind::waypoints:
            for (const UploadWaypoint& w : data.waypoints)
                packets.push_back({pid::kWaypoint, waypointData(w, *c.waypointType), true});
            break;
        case UploadKind::routes:
            for (const UploadRoute& route : data.routes) {
                packets.push_back(
                    {pid::kRouteHeader, routeHeaderData(route, *c.routeHeaderType), false});
                for (std::size_t i = 0; i < route.points.size(); ++i) {
                    // A201: a link between every two points, none after the last.
                    if (i > 0 && c.routeLinkType)
                        packets.push_back(
                            {pid::kRouteLink, routeLinkData(*c.routeLinkType), false});
                    packets.push_back({pid::kRouteWaypoint,
                                       waypointData(route.points[i], *c.routePointType), false});
                }
                // Marked after the loop because only then is the last packet known. For a route
                // without points that is the header, so the route still counts as one item.
                packets.back().endsItem = true;
            }
            break;
        case UploadKind::track: {
            // Index of the first track start not yet sent. It only moves forward, so trackStarts
            // must be in ascending order of point.
            std::size_t start = 0;
            for (std::size_t i = 0; i < data.track.size(); ++i) {
                if (c.trackHeaderType) {
                    const std::vector<UploadTrackStart>& starts = data.trackStarts;
                    // Points before the first track told (all of a log
                    // without tracks) are a track of their own, TRACK1.
                    if (i == 0 && (starts.empty() || starts.front().point > 0))
                        packets.push_back({pid::kTrackHeader,
                                           trackHeaderData("TRACK1", *c.trackHeaderType), false});
                    // A loop, not a single test: several starts at the same point each get their
                    // header, in order. With starts at points 2 and 5 of an 8 point log, TRACK1
                    // goes before point 0 and the two names before points 2 and 5, 11 packets in
                    // all. A start past the last point is never sent.
                    for (; start < starts.size() && starts[start].point <= i; ++start)
                        packets.push_back({pid::kTrackHeader,
                                           trackHeaderData(starts[start].name, *c.trackHeaderType),
                                           false});
                }
                UploadTrackPoint point = data.track[i];
                // Each point is an item of its own; the track headers are not counted as items.
                packets.push_back(
                    {pid::kTrackPoint, trackPointData(point, *c.trackPointType), true});
            }
            break;
        }
    }
    return packets;
}

// The identifiers and comments the receiver's waypoint type holds, in its
// characters.
formats::NameRules nameRulesOf(const Capabilities& c, UploadKind kind) {
    formats::NameRules rules;
    // Route points have a type of their own, which may differ from the waypoint type, so the name
    // limits follow the records really sent.
    const std::optional<unsigned> type =
        kind == UploadKind::routes ? c.routePointType : c.waypointType;
    rules.identifierLength = c.identifierLength;
    rules.charset = c.charset == Charset::windows1252 ? formats::NameCharset::windows1252
                                                      : formats::NameCharset::upperAscii;
    // The strings of D108-D110 hold 50 characters and their NUL.
    if (type && !formats::garmin::fixedIdentifierLength(*type) && *type >= 108)
        rules.commentLength = 50;
    return rules;
}

unsigned commandOf(UploadKind kind) {
    switch (kind) {
        case UploadKind::waypoints:
            return kTransferWaypoints;
        case UploadKind::routes:
            return kTransferRoutes;
        case UploadKind::track:
            break;
    }
    return kTransferTrack;
}

Bytes productRequest() {
    std::array<std::uint8_t, 1> request{kProductRequestData};
    return encodeFrame(pid::kProductRequest, request);
}

// The receiver's ACK of the packet id; its other packets (a protocol
// array, a late product data) are passed over.
void awaitAck(GarminLink& link, std::uint8_t id) {
    for (;;) {
        const Packet& packet = link.readPacket();
        // An ACK without data names no packet and is taken for the one awaited. One that names
        // another id is skipped: while 35 is awaited, an ACK of 27 does not end the wait. Nothing
        // is sent back for the packets skipped here.
        if (packet.id == pid::kAck && (packet.size == 0 || packet.bytes[0] == id)) {
            link.advanced();
            return;
        }
    }
}

// Keeps one packet under way at a time: the next is not sent before this one's ACK. If the wait
// fails, the exception leaves through here and the caller's count stays as it was.
void sendPacket(GarminLink& link, std::uint8_t id, std::span<const std::uint8_t> data) {
    link.send(encodeFrame(id, data));
    awaitAck(link, id);
}

std::string_view nameOf(UploadKind kind) {
    switch (kind) {
        case UploadKind::waypoints:
            return "waypoints";
        case UploadKind::routes:
            return "routes";
        case UploadKind::track:
            break;
    }
    return "track points";
}

// Within a catch: a link that stopped or a signal that ends the program
// ends the exchange with what was taken so far; anything else goes on up.
void tellHowItStopped(UploadEnding& ending) {
    try {
        // Rethrows the exception the caller is handling, so that the handlers below can sort it by
        // type. With none being handled, this would call std::terminate.
        throw;
    } catch (const LinkStopped& stop) {
        ending.kind = UploadEnding::Kind::stopped;
        ending.reason = stop.reason;
    } catch (const platform::Terminated& end) {
        ending.kind = UploadEnding::Kind::terminated;
        ending.signal = end.signal;
    }
}

}  // namespace

unsigned itemCount(UploadKind kind, const UploadData& data) {
    switch (kind) {
        case UploadKind::waypoints:
            return static_cast<unsigned>(data.waypoints.size());
        case UploadKind::routes:
            return static_cast<unsigned>(data.routes.size());
        case UploadKind::track:
            break;
    }
    return static_cast<unsigned>(data.track.size());
}

UploadEnding uploadToGps(platform::Console& console, const platform::Clock& clock,
                         platform::SerialPort& port, UploadKind kind, const UploadData& data,
                         UploadReport& report) {
    // Starts out as whole, so an exchange that runs to its end needs no further mark; only a
    // refusal or an exception changes the kind.
    UploadEnding ending;
    ending.total = itemCount(kind, data);
    GarminLink link(port, console, clock);
    try {
        link.send(productRequest());
        const formats::garmin::ProductData product = awaitProductData(link);
        ending.productId = product.productId;
        // awaitProductData leaves this ACK to its caller. It must go out before the wait for the
        // protocol array, which the receiver sends only after it.
        link.send(acknowledgement(pid::kProductData));
        Capabilities capabilities;
        // The table is asked first because its products send no protocol array: waiting for one
        // would end in silence.
        if (std::optional<Capabilities> table = capabilitiesOfTable(product)) {
            capabilities = *table;
        } else {
            // The array follows the ACK of the product data.
            capabilities = capabilitiesOfArray(product, awaitProtocolArray(link));
            link.send(acknowledgement(pid::kProtocolArray));
        }
        const Transfer transfer = kind == UploadKind::waypoints ? Transfer::waypoints
                                  : kind == UploadKind::routes  ? Transfer::routes
                                                                : Transfer::track;
        // Decided before the record count goes out, so a refused upload has sent no data and taken
        // stays 0.
        if (auto why = notOffered(capabilities, transfer)) {
            ending.kind = UploadEnding::Kind::notOffered;
            ending.text = why->first;
            ending.detail = why->second;
            return ending;
        }
        report.identified(capabilities);
        // A copy, because fitting the names changes them and the caller's data is const. The
        // packets below are built from the copy.
        UploadData named = data;
        nameForReceiver(kind, named, nameRulesOf(capabilities, kind),
                        [&report](const std::string& text) { report.notice(text); });
        // Only a notice: the upload still sends everything. For 300 waypoints to product 13 it
        // reports 250 held and 300 sent, and all 300 go out.
        if (std::optional<unsigned> holds = waypointCapacityOf(ending.productId);
            holds && kind == UploadKind::waypoints && ending.total > *holds)
            report.beyondCapacity(ending.productId, *holds, ending.total);
        // All packets are built before the first is sent, since the count of them has to go ahead
        // of the data.
        std::vector<Outgoing> packets = packetsOf(kind, named, capabilities);
        auto total = static_cast<unsigned>(packets.size());
        // Counts packets, headers and links included, not items: the route of three points with
        // links announces 6 while ending.total is 1. The closing packet is not in the count. With
        // no data the count is 0 and the transfer is still opened and closed.
        sendPacket(link, pid::kRecords, recordsData(total));
        unsigned acknowledged = 0;
        for (const Outgoing& packet : packets) {
            sendPacket(link, packet.id, packet.data);
            // Reached only after the ACK, so a link that stops inside sendPacket leaves the
            // unconfirmed item out.
            if (packet.endsItem) ++ending.taken;
            report.progress(++acknowledged, total);
        }
        // A stop here ends as stopped although every item was acknowledged, so taken can equal
        // total in an ending that is not whole.
        sendPacket(link, pid::kTransferComplete, commandData(commandOf(kind)));
    } catch (...) {
        tellHowItStopped(ending);
    }
    return ending;
}

// The GPS 75 (product 13) holds 250 waypoints, the GPS 38, 40 and 45
// (product 41) 500.
std::optional<unsigned> waypointCapacityOf(unsigned productId) {
    switch (productId) {
        case 13:
            return 250;
        case 41:
            return 500;
    }
    // For a product whose capacity is not known, the upload gives no capacity notice.
    return std::nullopt;
}

std::optional<std::string> uploadFailureText(UploadKind kind, const UploadEnding& ending) {
    if (ending.kind == UploadEnding::Kind::whole) return std::nullopt;
    if (ending.kind == UploadEnding::Kind::notOffered)
        return ending.detail.empty() ? ending.text : ending.text + " (" + ending.detail + ")";
    // Stopped and terminated share this wording. It gives only the count; the reason or the signal
    // has to be read from the ending.
    return "the GPS took " + std::to_string(ending.taken) + " of " + std::to_string(ending.total) +
           " " + std::string(nameOf(kind));
}

}  // namespace plotkeep::gps
