#pragma once
// The packets the host sends, and the ids of the ones it receives.

#include <cstdint>
#include <vector>

namespace plotkeep::gps {

// Packet ids of the Garmin link protocol as this program uses them.
namespace pid {
inline constexpr std::uint8_t kAck = 6;
inline constexpr std::uint8_t kCommand = 10;
inline constexpr std::uint8_t kTransferComplete = 12;
inline constexpr std::uint8_t kNak = 21;
inline constexpr std::uint8_t kRecords = 27;
inline constexpr std::uint8_t kRouteHeader = 29;
inline constexpr std::uint8_t kRouteWaypoint = 30;
inline constexpr std::uint8_t kTrackPoint = 34;
inline constexpr std::uint8_t kWaypoint = 35;
inline constexpr std::uint8_t kRouteLink = 98;
inline constexpr std::uint8_t kTrackHeader = 99;
inline constexpr std::uint8_t kExtendedProductData = 248;
inline constexpr std::uint8_t kProtocolArray = 253;
inline constexpr std::uint8_t kProductRequest = 254;
inline constexpr std::uint8_t kProductData = 255;
}  // namespace pid

// Data sizes of the records this program stores: D300 track points and
// D100 waypoints.
inline constexpr std::uint8_t kTrackPointSize = 13;
inline constexpr std::uint8_t kWaypointSize = 58;

// The menu offers the first three (and GPX for a name ending in .gpx);
// the command line the GPX ones and the routes too.
enum class DownloadChoice { Waypoints, TrackPlk, TrackPcx5, WaypointsGpx, TrackGpx, RoutesGpx };

inline bool isTrack(DownloadChoice choice) {
    return choice == DownloadChoice::TrackPlk || choice == DownloadChoice::TrackPcx5 ||
           choice == DownloadChoice::TrackGpx;
}
inline bool isGpx(DownloadChoice choice) {
    return choice == DownloadChoice::WaypointsGpx || choice == DownloadChoice::TrackGpx ||
           choice == DownloadChoice::RoutesGpx;
}

using Bytes = std::vector<std::uint8_t>;

// What one download sends, built once when it starts.
struct PreparedPackets {
    Bytes productRequest;         // 10 FE 01 20 E1 10 03
    Bytes ackProductThenRequest;  // ACK of 255, then productRequest
    Bytes ackProductThenCommand;  // ACK of 255, then command 6 (track), 7 or 4 (routes)
    Bytes ackRecords;             // 10 06 02 1B 00 DD 10 03
    Bytes ackData;                // ACK of 34 (track) or 35 (waypoints)
    Bytes ackTransferComplete;    // 10 06 02 0C 00 EC 10 03
};

PreparedPackets preparePackets(DownloadChoice choice);

// An acknowledgement (id 6) or a negative one (id 21) of the packet id.
Bytes acknowledgement(std::uint8_t id);
Bytes negativeAcknowledgement(std::uint8_t id);

}  // namespace plotkeep::gps
