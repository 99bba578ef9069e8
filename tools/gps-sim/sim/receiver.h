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
// Given a model (sim/models.h), it is one of the later receivers instead:
// its own product data, the protocol array (packet 253) once the host has
// acknowledged the product data, and every record in the types the model
// names: waypoints D100-D110, routes with D200/D201/D202 headers and D210
// links, tracks with D310/D312 headers before each track and D300/D301/D302
// points. It can take the rate change of the later receivers too.
//
// The receiver is driven by its owner's loop: poll fd() for input and
// nextDue() for paced output, then call service(). It holds a descriptor of
// the device side itself, so a host that closes and opens the port again
// finds the same device.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plotkeep::sim {

struct Model;

// A float of this value is "unknown" to the receivers (altitude, depth,
// temperature, proximity).
inline constexpr float kUnknownFloat = 1.0e25f;
// A time of this value is no time.
inline constexpr std::uint32_t kNoTime = 0xFFFFFFFFu;

struct TrackPoint {
    std::int32_t latitude = 0;  // 2^31 = 180 degrees
    std::int32_t longitude = 0;
    std::uint32_t time = 0;     // seconds since 1989-12-31 00:00 UTC
    std::uint8_t newTrack = 0;  // 1 starts a new track line
    // D301 and D302 only.
    float altitude = kUnknownFloat;  // metres
    float depth = kUnknownFloat;
    float temperature = kUnknownFloat;  // D302, degrees C
    bool operator==(const TrackPoint&) const = default;
};

// The header (D310, D312) of the track that starts at point first; one
// for each track of a model with A301 or A302.
struct TrackHeader {
    std::size_t first = 0;
    std::string name{};
    std::uint8_t display = 1;
    std::uint8_t colour = 0xFF;  // the type's default
    bool operator==(const TrackHeader&) const = default;
};

struct Waypoint {
    std::string identifier;  // 6 bytes, padded with blanks
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    std::uint32_t unused = 0;
    std::string comment;  // 40 bytes, padded with blanks
    // The later types. D108-D110 hold identifier and comment as NUL-ended
    // strings, without padding.
    std::uint16_t symbol = 18;  // D103 takes the low byte
    std::uint8_t display = 0;
    std::uint8_t colour = 0;  // D108: 0xFF default; D109/D110: 5 bits
    std::uint8_t wptClass = 0;
    float altitude = kUnknownFloat;  // D108-D110
    float depth = kUnknownFloat;
    float proximity = kUnknownFloat;    // D104, D108-D110
    float temperature = kUnknownFloat;  // D110
    std::uint32_t time = kNoTime;       // D110
    std::uint16_t category = 0;         // D110
    std::string state = "  ";           // 2 bytes
    std::string country = "  ";         // 2 bytes
    std::string facility{};
    std::string city{};
    std::string address{};
    std::string crossRoad{};
    bool operator==(const Waypoint&) const = default;
};

// The link (D210) between two route points of an A201 route.
struct RouteLink {
    std::uint16_t linkClass = 3;  // direct
    std::string subclass = std::string(18, '\0');
    std::string identifier{};
    bool operator==(const RouteLink&) const = default;
};

// A route: its number (0-19), the comment of product 41's header (blanks
// for product 13) and its points (D100 waypoints, as route points come).
// D202 headers carry a name instead, held in comment; A201 routes have a
// link between every two points.
struct Route {
    std::uint8_t number = 0;
    std::string comment;  // 20 bytes, padded with blanks
    std::vector<Waypoint> points;
    std::vector<RouteLink> links{};
    bool operator==(const Route&) const = default;
};

struct ReceiverOptions {
    std::uint16_t productId = 41;  // 41 GPS 45, 13 GPS 75
    // A later receiver instead (sim/models.h): its product data, protocol
    // array and types. productId is then not used.
    const Model* model = nullptr;
    // Its software version in hundredths, when not the model's own.
    std::optional<std::uint16_t> software;
    // Extended product data packets (248) sent before the product data.
    unsigned extendedProductData = 0;
    // How long after the host's ACK of the product data the protocol array
    // comes (real time, as the pace of the line).
    std::chrono::milliseconds protocolArrayDelay{0};
    // Waypoints it holds at most; an upload beyond is refused packet by
    // packet with a NAK. 0: the model's own (no limit without a model).
    std::size_t waypointCapacity = 0;
    // The host's request for another rate (packet 48): true takes it, as the
    // later receivers do; false does not know it and hears only 9600 baud
    // (a packet sent at another speed is noise to it); nothing: the speed
    // is not looked at.
    std::optional<bool> baudRequest;
    // The clock of the rate change's two seconds; steady_clock without one.
    std::function<std::chrono::steady_clock::time_point()> clock;
    std::vector<TrackPoint> track;
    std::vector<TrackHeader> trackHeaders;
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
    const std::vector<TrackHeader>& trackHeaders() const { return options_.trackHeaders; }
    const Model* model() const { return options_.model; }
    // The rate of the line now, and the rate changes made and undone.
    unsigned lineRate() const { return rate_; }
    int rateChanges() const { return rateChanges_; }
    int rateFallbacks() const { return rateFallbacks_; }
    // Host packets taken while the host's port was at another speed than
    // the line's.
    int speedMismatches() const { return speedMismatches_; }
    // When the rate goes back to 9600 unless the host's pings come.
    std::optional<SteadyTime> rateDeadline() const { return rateDeadline_; }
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
    enum class Transfer { none, track, waypoints, routes };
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
    bool uploadPacketGoesOn(std::uint8_t id);
    void takeUploaded(std::uint8_t id, const std::vector<std::uint8_t>& data);
    void problem(std::string text);
    void sendNext();
    // The packets of a download of a model, made when it is asked for.
    void buildOutgoing(Transfer kind);
    void takeModelUpload(std::uint8_t id, const std::vector<std::uint8_t>& data);
    void completeModelUpload(unsigned command);
    // The rate change: the request, the pings, the way back.
    bool rateAllows(std::uint8_t id, const std::vector<std::uint8_t>& data);
    void checkRateDeadline();
    SteadyTime clockNow() const;
    unsigned paceBaud() const;
    std::uint16_t software() const;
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

    // The packets of a download, made when it is asked for.
    std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> routePackets_;
    // An upload on its way, kept apart until its transfer complete packet.
    struct Incoming {
        bool open = false;
        std::vector<Waypoint> waypoints;
        std::vector<Route> routes;
        bool routeOpen = false;  // the last header was taken
        std::vector<TrackPoint> track;
        bool anyTrack = false;
        // Models: the track headers, what the last route packet was, and
        // the waypoints refused for want of room.
        std::vector<TrackHeader> headers;
        std::uint8_t lastRoutePacket = 0;
        std::size_t refused = 0;
        // The count of the records packet, and the data packets that came.
        std::optional<std::size_t> announced;
        std::size_t packets = 0;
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

    // The rate change.
    unsigned rate_ = 9600;
    std::optional<unsigned> pendingRate_;
    std::optional<SteadyTime> rateDeadline_;
    int pings_ = 0;
    int rateChanges_ = 0;
    int rateFallbacks_ = 0;
    int speedMismatches_ = 0;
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
