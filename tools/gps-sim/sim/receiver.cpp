/*
 * Plays the device end of the binary protocol on the controlling side of a pseudo-terminal.
 * service feeds the host's bytes to take, which assembles and checks frames and passes them
 * through nakInstead to handle; answers go through send into a queue with due times, which
 * flushDue writes out. A download moves one packet per ACK through sendNext, while an upload
 * gathers in incoming_ and is merged into options_ when its complete packet comes. No thread runs
 * here, so the owner must call service when the descriptor is readable or nextDue has passed. The
 * rest makes sample data and writes what is held as GPX.
 */
#include "sim/receiver.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <stdexcept>

namespace plotkeep::sim {
namespace {

constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kEtx = 0x03;

// Packet ids.
constexpr std::uint8_t kAck = 6;
constexpr std::uint8_t kCommand = 10;
constexpr std::uint8_t kComplete = 12;
constexpr std::uint8_t kNak = 21;
constexpr std::uint8_t kRecords = 27;
constexpr std::uint8_t kRouteHeader = 29;
constexpr std::uint8_t kRouteWaypoint = 30;
constexpr std::uint8_t kTrackData = 34;
constexpr std::uint8_t kWaypointData = 35;
constexpr std::uint8_t kProductRequest = 254;
constexpr std::uint8_t kProductData = 255;

// Command values that start a download; sendNext names the same value again in the complete
// packet.
constexpr std::uint16_t kTransferRoutes = 4;
constexpr std::uint16_t kTransferTrack = 6;
constexpr std::uint16_t kTransferWaypoints = 7;

// A frame longer than this is noise.
constexpr std::size_t kLongestFrame = 600;

// 5 June 1998 12:00 UTC in seconds since 31 December 1989.
constexpr std::uint32_t kTrackStart = 157852800u + 1251u * 86400u + 12u * 3600u;

// Low byte first: 230 goes out as E6 00.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Longer text is cut and shorter text filled with blanks, so the fields after it keep their
// offsets.
void putText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(i < text.size() ? text[i] : ' '));
}

// Two's complement of the sum, so id, size, data and checksum add up to 0 modulo 256. An ACK (6)
// of packet 254 has size 2 and data FE 00: the sum is 262, the checksum FA.
std::uint8_t checksum(std::uint8_t id, const std::vector<std::uint8_t>& data) {
    unsigned sum = id + static_cast<unsigned>(data.size());
    for (std::uint8_t b : data) sum += b;
    return static_cast<std::uint8_t>(-sum);
}

std::vector<std::uint8_t> trackData(const TrackPoint& p, std::size_t extra) {
    std::vector<std::uint8_t> data;
    put32(data, static_cast<std::uint32_t>(p.latitude));
    put32(data, static_cast<std::uint32_t>(p.longitude));
    put32(data, p.time);
    // The extra bytes go before the new-track flag, which stays the last byte of the record.
    data.insert(data.end(), extra, 0);
    data.push_back(p.newTrack);
    return data;
}

// 58 bytes without the extra ones: 6 of identifier, three words of 4, 40 of comment. With them the
// record must stay within 255, since the frame gives its size in one byte.
std::vector<std::uint8_t> waypointData(const Waypoint& w, std::size_t extra) {
    std::vector<std::uint8_t> data;
    putText(data, w.identifier, 6);
    put32(data, static_cast<std::uint32_t>(w.latitude));
    put32(data, static_cast<std::uint32_t>(w.longitude));
    put32(data, w.unused);
    putText(data, w.comment, 40);
    data.insert(data.end(), extra, 0);
    return data;
}

// Position, velocity and time data of the later protocol: a frame this
// program's downloads have no use for.
constexpr std::uint8_t kForeignId = 51;
constexpr std::size_t kForeignSize = 64;

// Reverses trackData for a record without extra bytes: three little-endian words, then the flag.
TrackPoint pointOf(const std::uint8_t (&b)[13]) {
    auto word = [&](int at) {
        return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
               static_cast<std::uint32_t>(b[at + 2]) << 16 |
               static_cast<std::uint32_t>(b[at + 3]) << 24;
    };
    return {static_cast<std::int32_t>(word(0)), static_cast<std::int32_t>(word(4)), word(8), b[12]};
}

}  // namespace

double degreesOf(std::int32_t semicircles) { return semicircles * (180.0 / 2147483648.0); }

// 180 degrees are 2^31 semicircles, so 90 gives 1073741824. The argument must stay below 180,
// which is itself one more than an int32 holds; -180 still fits.
std::int32_t semicirclesOf(double degrees) {
    return static_cast<std::int32_t>(std::lround(degrees * (2147483648.0 / 180.0)));
}

SimulatedReceiver::SimulatedReceiver(ReceiverOptions options) : options_(std::move(options)) {
    // Non-blocking, so that the read loop in service ends when the host has nothing more to say
    // instead of waiting there.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
    const char* name = ::ptsname(master_);
    if (name == nullptr) throw std::runtime_error("no pseudo-terminal name");
    // ptsname hands out a buffer that a later call may overwrite, hence the copy into path_.
    path_ = name;
    // Without a device side open, the master reads as hung up whenever the
    // host has closed its port.
    holder_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (holder_ < 0)
        throw std::runtime_error(std::string("cannot open ") + path_ + ": " + std::strerror(errno));
    if (options_.foreignEvery)
        nextForeign_ = std::chrono::steady_clock::now() + *options_.foreignEvery;
}

SimulatedReceiver::~SimulatedReceiver() { hangUp(); }

// May run more than once: the descriptors become -1 and are not closed again. It can be reached
// from flushDue in the middle of service, which is why the loops there test master_. Answers still
// queued are dropped.
void SimulatedReceiver::hangUp() {
    if (holder_ >= 0) ::close(holder_);
    if (master_ >= 0) ::close(master_);
    holder_ = master_ = -1;
    queue_.clear();
}

// Ten bits a byte: 12 bytes at 9600 baud take 12.5 ms. Baud 0 means an unpaced line, takes no time
// and must not reach the division.
std::chrono::nanoseconds SimulatedReceiver::wireTime(std::size_t bytes) const {
    if (options_.baud == 0) return {};
    return std::chrono::nanoseconds(static_cast<long long>(bytes) * 10 * 1'000'000'000LL /
                                    options_.baud);
}

// Due times never decrease along the queue, because send starts a frame no earlier than lineFree_,
// so the front is the earliest. Without a queue or foreign frames there is no deadline and the
// caller can wait for input alone.
std::optional<SteadyTime> SimulatedReceiver::nextDue() const {
    if (queue_.empty()) return nextForeign_;
    if (nextForeign_) return std::min(*nextForeign_, queue_.front().due);
    return queue_.front().due;
}

void SimulatedReceiver::sendForeignDue() {
    if (!nextForeign_) return;
    auto now = std::chrono::steady_clock::now();
    // Catches up with one frame for each interval that has passed. The deadline steps from its old
    // value, not from now, so the period does not drift; the interval must be above zero for the
    // loop to end. send can hang up, hence the test of master_.
    while (*nextForeign_ <= now && master_ >= 0) {
        std::vector<std::uint8_t> data(kForeignSize);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
        send(kForeignId, data);
        *nextForeign_ += *options_.foreignEvery;
    }
}

// Takes all the input first, then sends what has come due. Reading stops at end of file or at an
// error other than EINTR, EAGAIN being the usual one.
void SimulatedReceiver::service() {
    if (master_ < 0) return;
    std::uint8_t chunk[512];
    for (;;) {
        ssize_t got = ::read(master_, chunk, sizeof chunk);
        if (got > 0) {
            wireBytes_ += static_cast<std::size_t>(got);
            // An answer can reach the hang-up limit and close the device; the rest of the chunk is
            // then dropped.
            for (ssize_t i = 0; i < got && master_ >= 0; ++i) take(chunk[i]);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    sendForeignDue();
    flushDue();
}

void SimulatedReceiver::serviceUntilQuiet(std::chrono::milliseconds quiet) {
    // The quiet time starts anew after each round of service. Only input from the host counts, so
    // a paced answer waiting in the queue does not prolong the wait.
    while (master_ >= 0) {
        pollfd fd{master_, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(quiet.count())) <= 0) return;
        service();
    }
}

// The host's bytes, one at a time: a frame runs from a DLE to the DLE ETX
// whose DLE is not the second of a doubled pair.
void SimulatedReceiver::take(std::uint8_t byte) {
    // Counts raw bytes, framing and doubled DLEs included, because handle needs the time the frame
    // took on the wire and not the length of its data.
    ++frameWire_;
    if (!inFrame_) {
        if (byte == kDle) {
            inFrame_ = true;
            afterDle_ = false;
            frame_.clear();
            frameWire_ = 1;
        }
        return;
    }
    if (afterDle_) {
        afterDle_ = false;
        // A doubled DLE stands for one data byte, so 10 10 03 inside a frame is data 10 03 and not
        // its end.
        if (byte == kDle) {
            frame_.push_back(kDle);
        } else if (byte == kEtx) {
            inFrame_ = false;
            // id, size, data, checksum
            if (frame_.size() < 3) return;
            // For the ACK 06 02 FE 00 FA, frame_ holds five bytes: the id, the size, two bytes of
            // data from index 2 and the checksum at the end.
            std::uint8_t id = frame_[0];
            std::vector<std::uint8_t> data(frame_.begin() + 2, frame_.end() - 1);
            // A damaged frame gets its NAK here, before nakInstead, and so does not count as a
            // host packet.
            if (frame_[1] != data.size() || checksum(id, data) != frame_.back()) {
                send(kNak, {id, 0});
                return;
            }
            if (nakInstead(id, data)) return;
            handle(id, data, frameWire_);
        } else {
            // The DLE was the start of a new frame.
            frame_.assign(1, byte);
            // The DLE and the id have already come.
            frameWire_ = 2;
        }
        return;
    }
    if (byte == kDle) {
        afterDle_ = true;
        return;
    }
    frame_.push_back(byte);
    // Gives up the frame without an answer; the next DLE starts another.
    if (frame_.size() > kLongestFrame) inFrame_ = false;
}

// The host's good packets are counted here; one of the nakPackets or nakFrom
// is answered with a NAK as if it had come damaged. A host that sends it
// again sends the same id and data once more (the other packets of the same
// write may come first).
bool SimulatedReceiver::nakInstead(std::uint8_t id, const std::vector<std::uint8_t>& data) {
    // Counting starts at 1 and takes in ACKs and resent packets too, so a number in nakPackets
    // refers to the host's good frames of any kind.
    ++hostPackets_;
    std::vector<std::uint8_t> packet{id};
    packet.insert(packet.end(), data.begin(), data.end());
    // A match is removed once found, so one refusal accounts for at most one resend. If the resend
    // is refused as well, it is entered again below.
    if (auto again = std::find(naked_.begin(), naked_.end(), packet); again != naked_.end()) {
        naked_.erase(again);
        ++resends_;
    }
    // With nakFrom 3, the third good packet and all after it are refused; nakPackets picks single
    // ones.
    if (options_.nakPackets.count(hostPackets_) == 0 &&
        !(options_.nakFrom && hostPackets_ >= *options_.nakFrom))
        return false;
    naked_.push_back(std::move(packet));
    ++naksSent_;
    send(kNak, {id, 0});
    return true;
}

void SimulatedReceiver::handle(std::uint8_t id, const std::vector<std::uint8_t>& data,
                               std::size_t wireSize) {
    // A device of another protocol does not understand the host.
    if (options_.foreignEvery) return;
    auto now = std::chrono::steady_clock::now();
    // Measures how long the host takes from a data packet's write to its ACK. ACKs of route
    // packets are not measured.
    if (awaitingDataAck_ && id == kAck && !data.empty() &&
        (data[0] == kTrackData || data[0] == kWaypointData)) {
        turnarounds_.push_back(now - lastDataArrived_);
        awaitingDataAck_ = false;
    }
    // The receiver starts answering once the host's frame has come in whole.
    lineFree_ = std::max(lineFree_, now + wireTime(wireSize));
    // Once silent, the receiver drops everything until the host starts over with a product
    // request. silenceUsed_ stays set, so the silence comes once.
    if (silent_) {
        if (id != kProductRequest) return;
        silent_ = false;
    }
    switch (id) {
        case kProductRequest: {
            // Forgets a download left unfinished, so that a late ACK does not make it go on.
            transfer_ = Transfer::none;
            send(kAck, {id, 0});
            std::vector<std::uint8_t> product;
            put16(product, options_.productId);
            put16(product, 230);  // software version 2.30
            putText(product, options_.productId == 13 ? "GPS 75" : "GPS 45", 6);
            product.push_back(0);
            send(kProductData, product);
            return;
        }
        case kAck:
            // The ACK of the product data comes with no transfer open and asks for nothing.
            if (data.empty() || transfer_ == Transfer::none) return;
            // The first data byte of an ACK names the packet it confirms. The ACK of the complete
            // packet ends the transfer; that of the records or of a data packet asks for the next
            // one.
            if (data[0] == kComplete) {
                transfer_ = Transfer::none;
                ++completed_;
            } else if (data[0] == kRecords || data[0] == kTrackData || data[0] == kWaypointData ||
                       data[0] == kRouteHeader || data[0] == kRouteWaypoint) {
                sendNext();
            }
            return;
        case kNak:
            ++naks_;
            if (!lastFrame_.empty()) {
                std::size_t index = lastDataIndex_;
                // The packet is built again instead of repeating lastFrame_, so one from
                // corruptOnce now gets its right checksum, while one from corruptAlways is bad
                // again. next_ and dataSent_ stay as they are: a resend is no new packet.
                bool corrupt = lastWasData_ && options_.corruptAlways.count(index) != 0;
                send(lastId_, std::vector<std::uint8_t>(lastData_), corrupt, lastWasData_);
            }
            return;
        case kCommand: {
            send(kAck, {id, 0});
            // Too short a command becomes 0, which matches no transfer: it is acknowledged and
            // nothing follows, as with other unknown commands.
            unsigned command = data.size() >= 2 ? data[0] | data[1] << 8 : 0;
            std::size_t count = 0;
            if (command == kTransferTrack) {
                transfer_ = Transfer::track;
                count = options_.track.size();
            } else if (command == kTransferWaypoints) {
                transfer_ = Transfer::waypoints;
                count = options_.waypoints.size();
            } else if (command == kTransferRoutes) {
                transfer_ = Transfer::routes;
                // Flattens the routes into one list, each header followed by its points, so that
                // sendNext can step through it by index. It is rebuilt for each command because an
                // upload may have changed the routes.
                routePackets_.clear();
                for (const Route& route : options_.routes) {
                    std::vector<std::uint8_t> header{route.number};
                    if (options_.productId != 13) putText(header, route.comment, 20);
                    routePackets_.emplace_back(kRouteHeader, std::move(header));
                    for (const Waypoint& point : route.points)
                        routePackets_.emplace_back(kRouteWaypoint, waypointData(point, 0));
                }
                // Headers count as records too: a route of three points adds four.
                count = routePackets_.size();
            } else {
                return;
            }
            // Only the record count goes out now; the first data packet waits for its ACK.
            // announcedRecords replaces the real count in the announcement but not in sendNext.
            next_ = 0;
            std::vector<std::uint8_t> records;
            put16(records, options_.announcedRecords.value_or(static_cast<std::uint16_t>(count)));
            send(kRecords, records);
            return;
        }
        case kRecords:
            // Starts an empty upload and discards one that was never completed. The announced
            // number is not compared with what arrives.
            incoming_ = Incoming{};
            incoming_.open = true;
            send(kAck, {id, 0});
            return;
        case kWaypointData:
        case kRouteHeader:
        case kRouteWaypoint:
        case kTrackData:
            takeUploaded(id, data);
            return;
        case kComplete:
            send(kAck, {id, 0});
            // A complete packet without an open upload, such as a repeated one, is acknowledged
            // but neither merged nor counted.
            if (!incoming_.open) return;
            // The packets tell what came, whatever command the host names.
            for (const Waypoint& w : incoming_.waypoints) {
                // A waypoint with a known identifier takes the place of the old one, others are
                // appended; of two with the same identifier in one upload, the later stays.
                auto same = std::find_if(options_.waypoints.begin(), options_.waypoints.end(),
                                         [&](const Waypoint& o) { return o.identifier == w.identifier; });
                if (same != options_.waypoints.end())
                    *same = w;
                else
                    options_.waypoints.push_back(w);
            }
            for (const Route& r : incoming_.routes) {
                auto same = std::find_if(options_.routes.begin(), options_.routes.end(),
                                         [&](const Route& o) { return o.number == r.number; });
                if (same != options_.routes.end())
                    *same = r;
                else
                    options_.routes.push_back(r);
            }
            // A track replaces the old one whole, and an upload without track points leaves it
            // untouched.
            if (incoming_.anyTrack) options_.track = incoming_.track;
            incoming_ = Incoming{};
            ++uploads_;
            return;
        default:
            send(kAck, {id, 0});
            return;
    }
}

void SimulatedReceiver::problem(std::string text) { problems_.push_back(std::move(text)); }

void SimulatedReceiver::takeUploaded(std::uint8_t id, const std::vector<std::uint8_t>& data) {
    if (!incoming_.open) {
        problem("a data packet before the records packet");
        send(kNak, {id, 0});
        return;
    }
    // Packets of both directions count together. With silentAfter 3, the fourth packet is neither
    // stored nor answered.
    std::size_t moved = dataSent_ + dataTaken_;
    if (!silenceUsed_ && options_.silentAfter && moved == *options_.silentAfter) {
        silent_ = true;
        silenceUsed_ = true;
        return;
    }
    // Reads fixed offsets up to byte 58, so it may be called only after the size check below.
    auto waypointOf = [&](const std::vector<std::uint8_t>& d) {
        auto word = [&](std::size_t at) {
            return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
                   static_cast<std::uint32_t>(d[at + 2]) << 16 |
                   static_cast<std::uint32_t>(d[at + 3]) << 24;
        };
        return Waypoint{std::string(d.begin(), d.begin() + 6), static_cast<std::int32_t>(word(6)),
                        static_cast<std::int32_t>(word(10)), word(14),
                        std::string(d.begin() + 18, d.begin() + 58)};
    };
    auto identifierProblem = [&](const std::string& identifier) {
        for (char c : identifier)
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '))
                return true;
        return false;
    };
    // The size must match exactly. For product 13 a route header is the number alone; otherwise 20
    // bytes of comment follow, 21 in all.
    std::size_t want = id == kTrackData ? 13 : id == kRouteHeader ? (options_.productId == 13 ? 1 : 21) : 58;
    if (data.size() != want) {
        problem("packet " + std::to_string(id) + " of " + std::to_string(data.size()) +
                " bytes, not " + std::to_string(want));
        send(kNak, {id, 0});
        return;
    }
    switch (id) {
        case kWaypointData: {
            Waypoint w = waypointOf(data);
            // An odd identifier is reported, but the waypoint is kept.
            if (identifierProblem(w.identifier))
                problem("waypoint \"" + w.identifier + "\": characters a receiver does not take");
            incoming_.waypoints.push_back(std::move(w));
            break;
        }
        case kRouteHeader:
            // Closing the route on a bad number makes the points that follow be left out too,
            // instead of joining the route before.
            incoming_.routeOpen = data[0] <= 19;
            if (!incoming_.routeOpen) {
                problem("route number " + std::to_string(data[0]) + " is not 0-19: left out");
                break;
            }
            // A header of one byte gets 20 blanks as its comment, the width the longer form has.
            incoming_.routes.push_back(
                {data[0], data.size() > 1 ? std::string(data.begin() + 1, data.end()) : std::string(20, ' '), {}});
            break;
        case kRouteWaypoint: {
            Waypoint w = waypointOf(data);
            // The header case adds a route whenever it sets routeOpen, so back() below is the
            // route this point belongs to.
            if (!incoming_.routeOpen) {
                problem("a route point without its route: left out");
            } else if (w.identifier == std::string(6, ' ')) {
                problem("route " + std::to_string(incoming_.routes.back().number) +
                        ": a point without identifier left out");
            } else {
                if (identifierProblem(w.identifier))
                    problem("route point \"" + w.identifier + "\": characters a receiver does not take");
                incoming_.routes.back().points.push_back(std::move(w));
            }
            break;
        }
        case kTrackData: {
            std::uint8_t b[13];
            // The size check above guarantees the 13 bytes that fit into b.
            std::copy(data.begin(), data.end(), b);
            incoming_.track.push_back(pointOf(b));
            incoming_.anyTrack = true;
            break;
        }
    }
    // A packet left out above is still counted and acknowledged, so the host goes on. Counting
    // comes before the ACK: when this packet reaches hangUpAfter, flushDue inside send writes the
    // ACK and then hangs up.
    ++dataTaken_;
    send(kAck, {id, 0});
}

// After the ACK of the records packet or of a data packet: the next data
// packet, or the transfer complete packet when all have gone.
void SimulatedReceiver::sendNext() {
    // handle calls this with a transfer open, so what is neither track nor routes is waypoints.
    bool track = transfer_ == Transfer::track;
    bool routes = transfer_ == Transfer::routes;
    std::size_t count = track    ? options_.track.size()
                        : routes ? routePackets_.size()
                                 : options_.waypoints.size();
    // With nothing to send, this packet follows the ACK of the records at once.
    if (next_ >= count) {
        std::vector<std::uint8_t> command;
        put16(command, track ? kTransferTrack : routes ? kTransferRoutes : kTransferWaypoints);
        send(kComplete, command);
        return;
    }
    // Silence: the ACK that asks for the next packet goes unanswered.
    if (!silenceUsed_ && options_.silentAfter && dataSent_ + dataTaken_ == *options_.silentAfter) {
        silent_ = true;
        silenceUsed_ = true;
        return;
    }
    std::size_t index = next_++;
    // insert reports true the first time an index is added, so a packet of corruptOnce goes out
    // bad once in the life of the receiver, and a second download has it right.
    bool corrupt = options_.corruptAlways.count(index) != 0 ||
                   (options_.corruptOnce.count(index) != 0 && corrupted_.insert(index).second);
    lastDataIndex_ = index;
    if (routes) {
        send(routePackets_[index].first, routePackets_[index].second, corrupt, true);
        ++dataSent_;
        return;
    }
    send(track ? kTrackData : kWaypointData,
         track ? trackData(options_.track[index], options_.extraDataBytes)
               : waypointData(options_.waypoints[index], options_.extraDataBytes),
         corrupt, true);
    // Raised after send, so the flushDue inside send does not see this packet in the count; a
    // later one, such as that at the end of service, acts on hangUpAfter.
    ++dataSent_;
}

void SimulatedReceiver::send(std::uint8_t id, const std::vector<std::uint8_t>& data, bool corrupt,
                             bool isData) {
    // Neither the leading DLE nor the id is doubled; size, data and checksum are.
    std::vector<std::uint8_t> frame{kDle, id};
    auto stuffed = [&](std::uint8_t b) {
        frame.push_back(b);
        if (b == kDle) frame.push_back(kDle);
    };
    stuffed(static_cast<std::uint8_t>(data.size()));
    for (std::uint8_t b : data) stuffed(b);
    std::uint8_t sum = checksum(id, data);
    // XOR with a value other than 0 cannot give the right checksum: FA becomes A0.
    stuffed(corrupt ? static_cast<std::uint8_t>(sum ^ 0x5A) : sum);
    frame.push_back(kDle);
    frame.push_back(kEtx);
    // ACKs and NAKs are not remembered, so a NAK from the host brings back the last packet with
    // content even when an ACK has gone out since.
    if (id != kAck && id != kNak) {
        lastFrame_ = frame;
        lastId_ = id;
        lastData_ = data;
        lastWasData_ = isData;
    }
    auto now = std::chrono::steady_clock::now();
    // A frame starts when the line is free and is due when its last byte would have arrived. Two
    // frames of 12 bytes queued together at 9600 baud are due after 12.5 and 25 ms.
    SteadyTime due = std::max(lineFree_, now) + wireTime(frame.size());
    lineFree_ = due;
    queue_.push_back({due, std::move(frame), isData});
    flushDue();
}

void SimulatedReceiver::flushDue() {
    auto now = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    while (sent < queue_.size() && (options_.baud == 0 || queue_[sent].due <= now)) {
        writeOut(queue_[sent].bytes);
        if (queue_[sent].isData) {
            // The clock is read again because the write may have waited for the host; the
            // turnaround should begin after it.
            lastDataArrived_ = std::chrono::steady_clock::now();
            awaitingDataAck_ = true;
        }
        ++sent;
        if (master_ < 0) return;
    }
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(sent));
    // Hangs up only with an empty queue, so the packet that reaches the limit is written before
    // the device goes.
    if (queue_.empty() && options_.hangUpAfter &&
        dataSent_ + dataTaken_ >= *options_.hangUpAfter) hangUp();
}

// Either the frame goes out whole and is added to wireBytes_, or the rest of it is dropped: after
// a second without room in the buffer, or at another error.
void SimulatedReceiver::writeOut(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno == EAGAIN) {
            // The host is not reading; the pty's buffer holds several
            // kilobytes, far more than one answer, so this is a stuck host.
            pollfd fd{master_, POLLOUT, 0};
            if (::poll(&fd, 1, 1000) > 0) continue;
        }
        return;
    }
    wireBytes_ += bytes.size();
}

// A point a minute, with a new track begun at indexes 0, 100, 200 and so on: 250 points make three
// segments.
std::vector<TrackPoint> walkingTrack(std::size_t count) {
    std::vector<TrackPoint> track;
    for (std::size_t i = 0; i < count; ++i) {
        double step = static_cast<double>(i);
        track.push_back({semicirclesOf(48.2 + 0.00031 * step + 0.0001 * std::sin(step / 7)),
                         semicirclesOf(16.37 + 0.00047 * step), kTrackStart + 60u * unsigned(i),
                         static_cast<std::uint8_t>(i % 100 == 0)});
    }
    return track;
}

// The same seed gives the same track. The bytes are chosen first and turned into a point by
// pointOf; trackData without extra bytes gives them back unchanged, so each pattern reaches the
// wire as made here.
std::vector<TrackPoint> stuffedTrack(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    auto anyByte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
    // Keeps stray DLEs out of the cases that place theirs on purpose.
    auto notDle = [&] {
        std::uint8_t b = anyByte();
        return b == kDle ? std::uint8_t{0x11} : b;
    };
    std::vector<TrackPoint> track;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t b[13];
        switch (i % 5) {
            case 0:  // 0x10 everywhere
                std::fill(std::begin(b), std::end(b), kDle);
                break;
            case 1: {  // two DLE bytes
                for (auto& x : b) x = notDle();
                std::size_t first = random() % 13;
                b[first] = kDle;
                // The offset runs from 1 to 12, so the second place differs from the first: with
                // first 5 and a remainder of 11 it is 17 % 13, that is 4.
                b[(first + 1 + random() % 12) % 13] = kDle;
                break;
            }
            case 2: {  // "10 03" inside the data
                for (auto& x : b) x = notDle();
                // At most 11, which leaves room for the ETX after it. A host that looks for 10 03
                // without pairing the DLEs would end the frame here.
                std::size_t at = random() % 12;
                b[at] = kDle;
                b[at + 1] = kEtx;
                break;
            }
            case 3: {  // a checksum of 0x10
                for (auto& x : b) x = anyByte();
                unsigned sum = kTrackData + 13;
                for (int k = 0; k < 12; ++k) sum += b[k];
                // Brings the sum of id, size and data to F0 modulo 256, whose two's complement is
                // 10, so the checksum itself has to be doubled.
                b[12] = static_cast<std::uint8_t>(0xF0 - sum);
                break;
            }
            default:  // each byte DLE one time in three
                for (auto& x : b) x = random() % 3 == 0 ? kDle : anyByte();
                break;
        }
        track.push_back(pointOf(b));
    }
    return track;
}

std::vector<Waypoint> someWaypoints(std::size_t count) {
    std::vector<Waypoint> waypoints;
    for (std::size_t i = 0; i < count; ++i) {
        char identifier[16];
        char comment[48];
        // The modulo keeps the identifier at the six characters of its field: number 1000 reads
        // WPT000, and 1001 is WPT001 again.
        std::snprintf(identifier, sizeof identifier, "WPT%03u", unsigned(i + 1) % 1000);
        std::snprintf(comment, sizeof comment, "WAYPOINT NUMBER %u", unsigned(i + 1));
        double step = static_cast<double>(i);
        waypoints.push_back({identifier, semicirclesOf(48.2 - 0.013 * step),
                             semicirclesOf(16.37 - 0.021 * step), kTrackStart + 3600u * unsigned(i),
                             comment});
    }
    return waypoints;
}

}  // namespace plotkeep::sim

namespace plotkeep::sim {
namespace {

// A text of a packet: it ends at a NUL (some hosts end a comment with one)
// and its trailing blanks are padding.
std::string escaped(std::string text) {
    text = text.substr(0, text.find('\0'));
    std::string out;
    // A text of blanks alone gives npos, and the loop then adds nothing; "HOME  " ends at index 3.
    std::size_t end = text.find_last_not_of(' ');
    for (std::size_t i = 0; end != std::string::npos && i <= end; ++i) {
        // Markup characters are escaped, and what is not printable ASCII becomes a question mark,
        // so the text stays valid inside a UTF-8 document.
        char c = text[i];
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            out += '?';
        else
            out += c;
    }
    return out;
}

std::string position(const char* element, std::int32_t latitude, std::int32_t longitude) {
    char text[96];
    // One semicircle is about 0.000000084 degrees, so nine decimals keep neighbouring values
    // apart. The element is left open for the caller to close.
    std::snprintf(text, sizeof text, "<%s lat=\"%.9f\" lon=\"%.9f\">", element,
                  degreesOf(latitude), degreesOf(longitude));
    return text;
}

std::string point(const char* element, const Waypoint& w, const char* indent) {
    return std::string(indent) + position(element, w.latitude, w.longitude) + "<name>" +
           escaped(w.identifier) + "</name><cmt>" + escaped(w.comment) + "</cmt></" + element +
           ">\n";
}

// Seconds since 31 December 1989 as UTC text.
std::string timeText(std::uint32_t seconds) {
    // Adds the seconds from 1970 to 31 December 1989, after widening. kTrackStart, 265982400,
    // becomes 897048000 and reads 1998-06-05T12:00:00Z.
    std::time_t unix = static_cast<std::time_t>(seconds) + 631065600;
    std::tm utc{};
    ::gmtime_r(&unix, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

std::string gpxOf(const SimulatedReceiver& receiver) {
    std::string gpx =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"gps-sim\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    // GPX 1.1 wants waypoints, then routes, then tracks.
    for (const Waypoint& w : receiver.waypoints()) gpx += point("wpt", w, "  ");
    for (const Route& route : receiver.routes()) {
        gpx += "  <rte><name>" + escaped(route.comment) + "</name><number>" +
               std::to_string(route.number) + "</number>\n";
        for (const Waypoint& w : route.points) gpx += point("rtept", w, "    ");
        gpx += "  </rte>\n";
    }
    const auto& track = receiver.track();
    if (!track.empty()) {
        gpx += "  <trk><trkseg>\n";
        for (std::size_t i = 0; i < track.size(); ++i) {
            const TrackPoint& p = track[i];
            // The first point does not split even when flagged, as its segment is already open and
            // would be left empty.
            if (i > 0 && p.newTrack == 1) gpx += "  </trkseg><trkseg>\n";
            gpx += "    " + position("trkpt", p.latitude, p.longitude);
            // 0 and FFFFFFFFh: no time.
            if (p.time != 0 && p.time != 0xFFFFFFFFu) gpx += "<time>" + timeText(p.time) + "</time>";
            gpx += "</trkpt>\n";
        }
        gpx += "  </trkseg></trk>\n";
    }
    return gpx + "</gpx>\n";
}

}  // namespace plotkeep::sim
