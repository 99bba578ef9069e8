#pragma once
// A simulated Garmin GPS 45 or GPS 75 on the device side of a
// pseudo-terminal, for the tests and for trying the downloads without a
// receiver (gps-sim).
//
// It speaks the Garmin link protocol as the old receivers do: a product
// request (id 254, of any size) is answered with an ACK and the product data
// (id 255: product id, software version, description; no protocol array);
// the commands 6 (track log) and 7 (waypoints) with an ACK and the records
// packet (id 27, the count), then one data packet per ACK of the host, then
// the transfer complete packet (id 12). Every other packet is acknowledged.
// A NAK (id 21) makes it send its last packet again. Written from the
// protocol, independently of the program's own framing code, so that a
// fault there is not mirrored here.
//
// Track points are D300 (latitude s32, longitude s32, time u32 in seconds
// since 1989-12-31 00:00 UTC, new-track u8), waypoints D100 (identifier 6,
// latitude, longitude, 4 unused bytes, comment 40); 2^31 is 180 degrees.
//
// The receiver is driven by its owner's loop: poll fd() for input and
// nextDue() for paced output, then call service(). It holds a descriptor of
// the device side itself, so a host that closes and opens the port again
// finds the same device.

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plotkeep::sim {

struct TrackPoint {
    std::int32_t latitude = 0;  // 2^31 = 180 degrees
    std::int32_t longitude = 0;
    std::uint32_t time = 0;     // seconds since 1989-12-31 00:00 UTC
    std::uint8_t newTrack = 0;  // 1 starts a new track line
    bool operator==(const TrackPoint&) const = default;
};

struct Waypoint {
    std::string identifier;  // 6 bytes, padded with blanks
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    std::uint32_t unused = 0;
    std::string comment;  // 40 bytes, padded with blanks
    bool operator==(const Waypoint&) const = default;
};

// A route: its number (0-19), the comment of product 41's header (blanks
// for product 13) and its points (D100 waypoints, as route points come).
struct Route {
    std::uint8_t number = 0;
    std::string comment;  // 20 bytes, padded with blanks
    std::vector<Waypoint> points;
    bool operator==(const Route&) const = default;
};

struct ReceiverOptions {
    std::uint16_t productId = 41;  // 41 GPS 45, 13 GPS 75
    std::vector<TrackPoint> track;
    std::vector<Waypoint> waypoints;
    std::vector<Route> routes;
    // Data packets (0-based) whose first sending has a wrong checksum.
    std::set<std::size_t> corruptOnce;
    // Data packets that are sent with a wrong checksum every time.
    std::set<std::size_t> corruptAlways;
    // The first transfer stops answering after this many data packets,
    // sent or taken.
    std::optional<std::size_t> silentAfter;
    // The device goes away after this many data packets, sent or taken.
    std::optional<std::size_t> hangUpAfter;
    // Paces the line: each byte takes 10 bits at this rate, in each
    // direction. 0: bytes go at once.
    unsigned baud = 0;
    // The host's packets (counted from 1, resends too) that are answered
    // with a NAK, as if they had come damaged, and not taken.
    std::set<std::size_t> nakPackets;
    // Every host packet from this one on is answered with a NAK.
    std::optional<std::size_t> nakFrom;
    // The count the records packet announces, when it is not the number of
    // data packets that follow.
    std::optional<std::uint16_t> announcedRecords;
    // Bytes that later receivers add to each record, sent as zeros: a track
    // point has them (altitude and depth) before its new-track flag, a
    // waypoint (symbol, display) after its comment.
    std::size_t extraDataBytes = 0;
    // Instead of answering: a frame of another protocol (id 51, 64 bytes)
    // this often, as a device that speaks something else does. Its pace is
    // real time, so it is for gps-sim, not for the fake clock of the
    // pseudo-terminal tests.
    std::optional<std::chrono::milliseconds> foreignEvery;
};

using SteadyTime = std::chrono::steady_clock::time_point;

class SimulatedReceiver {
public:
    // Opens a pseudo-terminal; throws std::runtime_error when none can be.
    explicit SimulatedReceiver(ReceiverOptions options);
    ~SimulatedReceiver();
    SimulatedReceiver(const SimulatedReceiver&) = delete;
    SimulatedReceiver& operator=(const SimulatedReceiver&) = delete;

    // The device path the host opens (/dev/pts/N).
    const std::string& path() const { return path_; }
    // The descriptor to poll for the host's bytes; -1 once hung up.
    int fd() const { return master_; }
    // When paced output is due next, if any is waiting.
    std::optional<SteadyTime> nextDue() const;
    // Takes what the host sent and answers it; sends paced output that is due.
    void service();
    // Serves until nothing has come from the host for quiet.
    void serviceUntilQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(100));
    // Closes the device: the host's port hangs up.
    void hangUp();
    bool hungUp() const { return master_ < 0; }

    // What has happened so far.
    std::size_t dataPacketsSent() const { return dataSent_; }
    // Data packets of uploads taken (and acknowledged), and the uploads
    // closed by a transfer complete packet.
    std::size_t dataPacketsTaken() const { return dataTaken_; }
    int uploadsTaken() const { return uploads_; }
    // What the receiver holds: what it started with, changed by the
    // uploads (a waypoint replaces one of its identifier, a route one of its
    // number; a track replaces the track log).
    const std::vector<Waypoint>& waypoints() const { return options_.waypoints; }
    const std::vector<Route>& routes() const { return options_.routes; }
    const std::vector<TrackPoint>& track() const { return options_.track; }
    // What it found wrong in the packets of uploads, one line each.
    const std::vector<std::string>& problems() const { return problems_; }
    int naksReceived() const { return naks_; }
    // NAKs sent for nakPackets and nakFrom, and how many of those packets
    // came again, id and data the same.
    int naksSent() const { return naksSent_; }
    int resendsReceived() const { return resends_; }
    std::size_t hostPackets() const { return hostPackets_; }
    int transfersCompleted() const { return completed_; }
    std::size_t bytesOnWire() const { return wireBytes_; }
    // From a data packet's last byte reaching the host to the host's ACK
    // reaching the receiver, one entry per ACK of a data packet.
    const std::vector<std::chrono::nanoseconds>& ackTurnarounds() const { return turnarounds_; }

private:
    struct Pending {
        SteadyTime due;
        std::vector<std::uint8_t> bytes;
        bool isData;
    };

    void take(std::uint8_t byte);
    bool nakInstead(std::uint8_t id, const std::vector<std::uint8_t>& data);
    void sendForeignDue();
    void handle(std::uint8_t id, const std::vector<std::uint8_t>& data, std::size_t wireSize);
    void send(std::uint8_t id, const std::vector<std::uint8_t>& data, bool corrupt = false,
              bool isData = false);
    void sendDataPacket(bool resend);
    // A data packet of an upload: checked, kept, acknowledged or refused.
    void takeUploaded(std::uint8_t id, const std::vector<std::uint8_t>& data);
    void problem(std::string text);
    void sendNext();
    void flushDue();
    void writeOut(const std::vector<std::uint8_t>& bytes);
    std::chrono::nanoseconds wireTime(std::size_t bytes) const;

    ReceiverOptions options_;
    std::string path_;
    int master_ = -1;
    int holder_ = -1;

    // The host's frame being read.
    std::vector<std::uint8_t> frame_;
    bool inFrame_ = false;
    bool afterDle_ = false;
    std::size_t frameWire_ = 0;

    enum class Transfer { none, track, waypoints, routes };
    // The packets of a route download, made when it is asked for.
    std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> routePackets_;
    // An upload on its way, kept apart until its transfer complete packet.
    struct Incoming {
        bool open = false;
        std::vector<Waypoint> waypoints;
        std::vector<Route> routes;
        bool routeOpen = false;  // the last header was taken
        std::vector<TrackPoint> track;
        bool anyTrack = false;
    };
    Incoming incoming_;
    std::size_t dataTaken_ = 0;
    int uploads_ = 0;
    std::vector<std::string> problems_;
    Transfer transfer_ = Transfer::none;
    std::size_t next_ = 0;  // the data packet to send next
    bool lastWasData_ = false;
    std::vector<std::uint8_t> lastFrame_;
    std::uint8_t lastId_ = 0;
    std::vector<std::uint8_t> lastData_;
    std::size_t lastDataIndex_ = 0;
    bool silent_ = false;
    bool silenceUsed_ = false;
    std::set<std::size_t> corrupted_;

    std::vector<Pending> queue_;
    SteadyTime lineFree_{};
    SteadyTime lastDataArrived_{};
    bool awaitingDataAck_ = false;

    std::size_t hostPackets_ = 0;
    // The id and data of each packet NAKed, until it comes again.
    std::vector<std::vector<std::uint8_t>> naked_;
    int naksSent_ = 0;
    int resends_ = 0;
    std::optional<SteadyTime> nextForeign_;

    std::size_t dataSent_ = 0;
    int naks_ = 0;
    int completed_ = 0;
    std::size_t wireBytes_ = 0;
    std::vector<std::chrono::nanoseconds> turnarounds_;
};

// Test data: a track of count points, walking from 48.2 N 16.37 E, one a
// minute from 5 June 1998 12:00 UTC, a new track line every 100 points.
std::vector<TrackPoint> walkingTrack(std::size_t count);
// A random track whose packets are full of DLE bytes: values made of 0x10
// bytes, two per packet, "10 03" inside the data, checksums of 0x10.
std::vector<TrackPoint> stuffedTrack(std::size_t count, unsigned seed);
// count waypoints "WPT001" ... with comments, around the same place.
std::vector<Waypoint> someWaypoints(std::size_t count);

// What the receiver holds as a GPX 1.1 document: waypoints, routes, one
// track whose segments start at the new-track flags.
std::string gpxOf(const SimulatedReceiver& receiver);

// The degrees of a semicircle value, and back.
double degreesOf(std::int32_t semicircles);
std::int32_t semicirclesOf(double degrees);

}  // namespace plotkeep::sim
