/*
 * Builds every frame a download sends before the exchange starts, so that answering the receiver
 * then takes no more than a write. The choice settles the transfer command and the data ACK; the
 * ACK and NAK builders also serve the link and the rate change.
 */
#include "gps/packets.h"

#include <array>

#include "gps/garmin_frame.h"

namespace plotkeep::gps {
namespace {

// Transfer commands of the command packet (id 10).
constexpr std::uint8_t kTransferRoutes = 4;
constexpr std::uint8_t kTransferTrack = 6;
constexpr std::uint8_t kTransferWaypoints = 7;

// The data byte of the product request; the receivers answer any.
constexpr std::uint8_t kProductRequestData = 0x20;

// Takes first by value and extends that copy; GarminLink::send takes the joined frames apart again
// for a NAK.
Bytes joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

}  // namespace

// The id goes low byte first, hence the 0. For id 27: 06+02+1B+00 = 23 hex, negated to the
// checksum DD.
Bytes acknowledgement(std::uint8_t id) {
    std::array<std::uint8_t, 2> data{id, 0};
    return encodeFrame(pid::kAck, data);
}

Bytes negativeAcknowledgement(std::uint8_t id) {
    std::array<std::uint8_t, 2> data{id, 0};
    return encodeFrame(pid::kNak, data);
}

PreparedPackets preparePackets(DownloadChoice choice) {
    std::array<std::uint8_t, 1> request{kProductRequestData};
    // isTrack is false for RoutesGpx, which without its own case would get the waypoint command.
    const std::uint8_t transfer = choice == DownloadChoice::RoutesGpx ? kTransferRoutes
                                  : isTrack(choice)                   ? kTransferTrack
                                                                      : kTransferWaypoints;
    std::array<std::uint8_t, 2> command{transfer, 0};
    PreparedPackets packets;
    packets.productRequest = encodeFrame(pid::kProductRequest, request);
    // Copies productRequest, which must be filled by now.
    packets.ackProductThenRequest =
        joined(acknowledgement(pid::kProductData), packets.productRequest);
    packets.ackProductThenCommand =
        joined(acknowledgement(pid::kProductData), encodeFrame(pid::kCommand, command));
    packets.ackRecords = acknowledgement(pid::kRecords);
    packets.ackData = acknowledgement(isTrack(choice) ? pid::kTrackPoint : pid::kWaypoint);
    packets.ackTransferComplete = acknowledgement(pid::kTransferComplete);
    return packets;
}

}  // namespace plotkeep::gps
