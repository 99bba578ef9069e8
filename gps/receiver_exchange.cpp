/*
 * Reads the receiver's answers up to the one wanted, and judges from its capabilities whether a
 * transfer can run. Both waits loop over readPacket, hand other packets to passOver and return the
 * wanted one unacknowledged, so the caller must send that ACK before it goes on. Neither loop
 * counts or times anything itself: a link that stops has to end it by an exception. The check of a
 * transfer uses no link, only the capabilities.
 */
#include "gps/receiver_exchange.h"

#include <cstdio>
#include <string_view>

namespace plotkeep::gps {

namespace garmin = formats::garmin;

void passOver(GarminLink& link, const Packet& packet) {
    if (packet.id != pid::kAck) link.send(acknowledgement(packet.id));
}

garmin::ProductData awaitProductData(GarminLink& link) {
    for (;;) {
        const Packet& packet = link.readPacket();
        if (packet.id == pid::kProductData) {
            if (std::optional<garmin::ProductData> product =
                    garmin::decodeProductData(packet.data())) {
                // Reached only for product data that decodes; other product data gets no ACK and
                // the wait goes on.
                link.advanced();
                return *product;
            }
        }
        if (packet.id != pid::kProductData) passOver(link, packet);
    }
}

Bytes awaitProtocolArray(GarminLink& link) {
    for (;;) {
        const Packet& packet = link.readPacket();
        if (packet.id == pid::kProtocolArray) {
            link.advanced();
            return Bytes(packet.data().begin(), packet.data().end());
        }
        passOver(link, packet);
    }
}

std::optional<std::pair<std::string, std::string>> notOffered(const Capabilities& c,
                                                              Transfer transfer) {
    using Why = std::pair<std::string, std::string>;
    if (c.linkProtocol != 1) {
        char link[8];
        // Protocol 2 reads "L002". The buffer holds the L, six digits and the NUL; snprintf cuts
        // anything longer.
        std::snprintf(link, sizeof link, "L%03u", c.linkProtocol);
        return Why{"GPS link protocol " + std::string(link) + " not known", {}};
    }
    auto lacking = [&](std::string_view what) {
        return Why{"GPS offers no " + std::string(what) + " protocol", realtimeOnlyText(c)};
    };
    auto unknownType = [](unsigned type) {
        return Why{"GPS data type D" + std::to_string(type) + " not known", {}};
    };
    switch (transfer) {
        case Transfer::waypoints:
            if (!c.waypointType) return lacking("waypoint");
            if (!garmin::isWaypointType(*c.waypointType)) return unknownType(*c.waypointType);
            break;
        case Transfer::routes:
            if (!c.routeProtocol) return lacking("route");
            // Relies on a route protocol coming with a header type and a point type: both are
            // dereferenced without a test of their own.
            if (!garmin::isRouteHeaderType(*c.routeHeaderType))
                return unknownType(*c.routeHeaderType);
            if (!garmin::isWaypointType(*c.routePointType)) return unknownType(*c.routePointType);
            // A missing link type is no obstacle, only one that is not known.
            if (c.routeLinkType && !garmin::isRouteLinkType(*c.routeLinkType))
                return unknownType(*c.routeLinkType);
            break;
        case Transfer::track:
            if (!c.trackProtocol) return lacking("track log");
            if (!garmin::isTrackPointType(*c.trackPointType)) return unknownType(*c.trackPointType);
            if (c.trackHeaderType && !garmin::isTrackHeaderType(*c.trackHeaderType))
                return unknownType(*c.trackHeaderType);
            break;
    }
    return std::nullopt;
}

}  // namespace plotkeep::gps
