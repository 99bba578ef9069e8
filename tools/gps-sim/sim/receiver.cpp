/*
 * Plays the receiver's side of the Garmin link protocol on a pseudo-terminal, keeps what a host
 * uploads and writes the contents out as GPX. Bytes read by service() go through take(), which
 * rebuilds frames and checks them, then through the rate and NAK tests to handle(), which answers.
 * Answers leave through send(), which queues them with a due time, and flushDue(), which writes
 * them. Downloads advance one packet for each ACK; uploads collect in incoming_ and reach options_
 * when the transfer complete packet comes. With a model set, packets follow its data types,
 * otherwise the fixed layouts of the first path.
 */
#include "sim/receiver.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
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

#include "sim/models.h"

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
constexpr std::uint8_t kDateTime = 14;
constexpr std::uint8_t kPosition = 17;
constexpr std::uint8_t kRouteLink = 98;
constexpr std::uint8_t kTrackHeader = 99;
constexpr std::uint8_t kExtendedProductData = 248;
constexpr std::uint8_t kProtocolArray = 253;
constexpr std::uint8_t kProductRequest = 254;
constexpr std::uint8_t kProductData = 255;
// The rate change of the later receivers.
constexpr std::uint8_t kRateRequest = 48;
constexpr std::uint8_t kRateAccepted = 49;
constexpr std::uint16_t kPing = 0x3A;
constexpr auto kPingWindow = std::chrono::seconds(2);

constexpr std::uint16_t kTransferPosition = 2;
constexpr std::uint16_t kTransferRoutes = 4;
constexpr std::uint16_t kTransferTime = 5;
constexpr std::uint16_t kTransferTrack = 6;
constexpr std::uint16_t kTransferWaypoints = 7;

// A frame longer than this is noise.
constexpr std::size_t kLongestFrame = 600;

// 5 June 1998 12:00 UTC in seconds since 31 December 1989.
constexpr std::uint32_t kTrackStart = 157852800u + 1251u * 86400u + 12u * 3600u;

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Fills a fixed field: longer text is cut at the width, shorter text is padded with blanks, and no
// NUL is added. putBytes does the same with NULs as padding.
void putText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(i < text.size() ? text[i] : ' '));
}

std::uint8_t checksum(std::uint8_t id, const std::vector<std::uint8_t>& data) {
    unsigned sum = id + static_cast<unsigned>(data.size());
    for (std::uint8_t b : data) sum += b;
    // The negated sum makes id, size, data and checksum add up to 0 modulo 256. An ACK of packet
    // 10 has id 6, size 2 and data 10, 0: the sum is 18 and the checksum 238.
    return static_cast<std::uint8_t>(-sum);
}

std::vector<std::uint8_t> trackData(const TrackPoint& p, std::size_t extra) {
    std::vector<std::uint8_t> data;
    put32(data, static_cast<std::uint32_t>(p.latitude));
    put32(data, static_cast<std::uint32_t>(p.longitude));
    put32(data, p.time);
    // The extra bytes go in before the flag, so the new-track byte stays the last one. Without
    // them the packet is 4 + 4 + 4 + 1 = 13 bytes, the size pointOf and takeUploaded expect.
    data.insert(data.end(), extra, 0);
    data.push_back(p.newTrack);
    return data;
}

// The layout is 6 + 4 + 4 + 4 + 40 = 58 bytes, the offsets takeUploaded reads back. Extra bytes
// are appended at the end here.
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

// Reads the 13 bytes in the order trackData writes them. Taking the array by reference with its
// size makes the compiler refuse a shorter buffer.
TrackPoint pointOf(const std::uint8_t (&b)[13]) {
    auto word = [&](int at) {
        return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
               static_cast<std::uint32_t>(b[at + 2]) << 16 |
               static_cast<std::uint32_t>(b[at + 3]) << 24;
    };
    return {static_cast<std::int32_t>(word(0)), static_cast<std::int32_t>(word(4)), word(8), b[12]};
}

void putFloat(std::vector<std::uint8_t>& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    put32(out, bits);
}

void putString(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void putBytes(std::vector<std::uint8_t>& out, const std::string& bytes, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(i < bytes.size() ? bytes[i] : 0));
}

// The subclass of a user waypoint.
const std::string kUserSubclass = std::string(6, '\0') + std::string(12, '\xFF');

// The at most lengths, NUL included, of the strings D108-D110 end in.
constexpr std::size_t kStringLimits[] = {51, 51, 31, 25, 51, 51};

// Writes a waypoint in the layout decodeWaypoint reads, so the two must change together. Types up
// to 104 share the 58 bytes of waypointData; 103 adds two bytes for 60, and 104 adds proximity, a
// two-byte symbol and display for 65.
std::vector<std::uint8_t> encodeWaypoint(const Waypoint& w, std::uint16_t type) {
    std::vector<std::uint8_t> data;
    if (type <= 104) {
        data = waypointData(w, 0);
        if (type == 103) {
            data.push_back(static_cast<std::uint8_t>(w.symbol));
            data.push_back(w.display);
        } else if (type == 104) {
            putFloat(data, w.proximity);
            put16(data, w.symbol);
            data.push_back(w.display);
        }
        return data;
    }
    if (type != 108) data.push_back(1);  // dtyp
    data.push_back(w.wptClass);
    if (type == 108) {
        data.push_back(w.colour);
        data.push_back(w.display);
        data.push_back(0x60);
    } else {
        // Colour takes the low five bits and display the two above them: colour 31 with display 2
        // gives 1Fh | 40h = 5Fh, which decodeWaypoint splits again.
        data.push_back(static_cast<std::uint8_t>((w.colour & 0x1F) | (w.display & 3) << 5));
        data.push_back(type == 109 ? 0x70 : 0x80);
    }
    put16(data, w.symbol);
    putBytes(data, kUserSubclass, 18);
    put32(data, static_cast<std::uint32_t>(w.latitude));
    put32(data, static_cast<std::uint32_t>(w.longitude));
    putFloat(data, w.altitude);
    putFloat(data, w.depth);
    putFloat(data, w.proximity);
    putBytes(data, w.state, 2);
    putBytes(data, w.country, 2);
    if (type != 108) put32(data, 0xFFFFFFFFu);  // ete
    if (type == 110) {
        putFloat(data, w.temperature);
        put32(data, w.time);
        put16(data, w.category);
    }
    // The order of these strings is the order of kStringLimits and of the list in decodeWaypoint.
    // The limits are not applied on this side; they are checked when a packet is read.
    for (const std::string* text :
         {&w.identifier, &w.comment, &w.facility, &w.city, &w.address, &w.crossRoad})
        putString(data, *text);
    return data;
}

// Type 300 is the 13-byte form. Type 301 adds altitude and depth for 21 bytes and 302 a
// temperature as well for 25, with the new-track byte last in all three.
std::vector<std::uint8_t> encodeTrackPoint(const TrackPoint& p, std::uint16_t type) {
    if (type == 300) return trackData(p, 0);
    std::vector<std::uint8_t> data;
    put32(data, static_cast<std::uint32_t>(p.latitude));
    put32(data, static_cast<std::uint32_t>(p.longitude));
    put32(data, p.time);
    putFloat(data, p.altitude);
    putFloat(data, p.depth);
    if (type == 302) putFloat(data, p.temperature);
    data.push_back(p.newTrack);
    return data;
}

// Reads a packet's fields in order, never past its end; the first thing
// wrong is kept in wrong.
struct Reader {
    // A reference, not a copy: the packet must outlive the reader.
    const std::vector<std::uint8_t>& d;
    std::size_t at = 0;
    std::string wrong{};

    // Once something is wrong, this stays false and the reads give zeros or empty strings without
    // advancing. A decoder can therefore run to its end unchecked, and its caller tests once with
    // whole().
    bool has(std::size_t n) {
        if (wrong.empty() && at + n > d.size()) wrong = "shorter than its type";
        return wrong.empty();
    }
    std::uint32_t u8() { return has(1) ? d[at++] : 0; }
    std::uint32_t u16() {
        if (!has(2)) return 0;
        // The position moves on first and the bytes are then read behind it, which is why the
        // indexes count down from at.
        at += 2;
        return d[at - 2] | d[at - 1] << 8;
    }
    std::uint32_t u32() {
        if (!has(4)) return 0;
        at += 4;
        return static_cast<std::uint32_t>(d[at - 4]) | static_cast<std::uint32_t>(d[at - 3]) << 8 |
               static_cast<std::uint32_t>(d[at - 2]) << 16 |
               static_cast<std::uint32_t>(d[at - 1]) << 24;
    }
    float f32() {
        std::uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string bytes(std::size_t n) {
        if (!has(n)) return {};
        at += n;
        return std::string(d.begin() + static_cast<std::ptrdiff_t>(at - n),
                           d.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // A NUL-ended string of at most limit bytes with its NUL.
    std::string text(std::size_t limit) {
        if (!wrong.empty()) return {};
        auto nul =
            std::find(d.begin() + static_cast<std::ptrdiff_t>(std::min(at, d.size())), d.end(), 0);
        if (nul == d.end()) {
            wrong = "a string without its NUL";
            return {};
        }
        std::string out(d.begin() + static_cast<std::ptrdiff_t>(at), nul);
        // The limit counts the NUL, so 50 characters fit a limit of 51 and 51 do not. The string
        // is still returned and passed over; the fault shows in wrong.
        if (out.size() + 1 > limit)
            wrong = "a string of " + std::to_string(out.size() + 1) + " bytes, more than " +
                    std::to_string(limit);
        at += out.size() + 1;
        return out;
    }
    // Must follow the last field: bytes left over mean that the packet is of another type, just as
    // too few do.
    bool whole() {
        if (wrong.empty() && at != d.size())
            wrong = std::to_string(d.size() - at) + " bytes after the end of its type";
        return wrong.empty();
    }
};

// A short packet leaves zeros and empty strings in the result, so the waypoint may be used after
// r.whole() has returned true, not before.
Waypoint decodeWaypoint(Reader& r, std::uint16_t type) {
    Waypoint w;
    if (type <= 104) {
        w.identifier = r.bytes(6);
        w.latitude = static_cast<std::int32_t>(r.u32());
        w.longitude = static_cast<std::int32_t>(r.u32());
        w.unused = r.u32();
        w.comment = r.bytes(40);
        if (type == 103) {
            w.symbol = static_cast<std::uint16_t>(r.u8());
            w.display = static_cast<std::uint8_t>(r.u8());
        } else if (type == 104) {
            w.proximity = r.f32();
            w.symbol = static_cast<std::uint16_t>(r.u16());
            w.display = static_cast<std::uint8_t>(r.u8());
        }
        return w;
    }
    // Type 108 has no such byte, and the first test keeps it from being read there. The last test
    // preserves the message of a packet that ended already, for which u8() gives 0 and not 1.
    if (type != 108 && r.u8() != 1 && r.wrong.empty()) r.wrong = "a dtyp that is not 1";
    w.wptClass = static_cast<std::uint8_t>(r.u8());
    if (type == 108) {
        w.colour = static_cast<std::uint8_t>(r.u8());
        w.display = static_cast<std::uint8_t>(r.u8());
        r.u8();
    } else {
        std::uint32_t packed = r.u8();
        w.colour = static_cast<std::uint8_t>(packed & 0x1F);
        w.display = static_cast<std::uint8_t>(packed >> 5 & 3);
        r.u8();
    }
    w.symbol = static_cast<std::uint16_t>(r.u16());
    // The subclass is read to get past it and is not kept; encodeWaypoint sends the fixed one
    // again.
    r.bytes(18);
    w.latitude = static_cast<std::int32_t>(r.u32());
    w.longitude = static_cast<std::int32_t>(r.u32());
    w.altitude = r.f32();
    w.depth = r.f32();
    w.proximity = r.f32();
    w.state = r.bytes(2);
    w.country = r.bytes(2);
    if (type != 108) r.u32();
    if (type == 110) {
        w.temperature = r.f32();
        w.time = r.u32();
        w.category = static_cast<std::uint16_t>(r.u16());
    }
    std::string* texts[] = {&w.identifier, &w.comment, &w.facility,
                            &w.city,       &w.address, &w.crossRoad};
    for (std::size_t i = 0; i < 6; ++i) *texts[i] = r.text(kStringLimits[i]);
    return w;
}

TrackPoint decodeTrackPoint(Reader& r, std::uint16_t type) {
    TrackPoint p;
    p.latitude = static_cast<std::int32_t>(r.u32());
    p.longitude = static_cast<std::int32_t>(r.u32());
    p.time = r.u32();
    if (type != 300) {
        p.altitude = r.f32();
        p.depth = r.f32();
    }
    if (type == 302) p.temperature = r.f32();
    p.newTrack = static_cast<std::uint8_t>(r.u8());
    return p;
}

// Why an identifier is not one the model takes, if it is not.
std::optional<std::string> identifierFault(const std::string& identifier, const Model& model,
                                           std::uint16_t type) {
    // The result is a reason to report, or nothing when the identifier will do. The callers tell
    // the fault and keep the waypoint all the same.
    std::size_t length = type <= 104 ? 6 : model.identifierLength;
    if (identifier.empty() && type > 104) return "an empty identifier";
    // A fixed field may end in NULs as well as blanks.
    if (type <= 104) {
        // The length 2 is needed to get the NUL into the search set, as a plain literal would end
        // before it.
        std::size_t end = identifier.find_last_not_of(std::string(" \0", 2));
        // The trimmed text is judged again as a variable-length identifier: "AB" and four blanks
        // become "AB" and are held to the model's own length, while a field of blanks becomes the
        // empty identifier.
        return identifierFault(identifier.substr(0, end == std::string::npos ? 0 : end + 1), model,
                               108);
    }
    if (identifier.size() > length)
        return std::to_string(identifier.size()) + " characters, more than " +
               std::to_string(length);
    for (std::size_t i = 0; i < identifier.size(); ++i) {
        auto c = static_cast<unsigned char>(identifier[i]);
        bool upper = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-';
        if (model.mixedCase) {
            // Windows-1252: no control characters, none of its five holes,
            // and no UTF-8 sequences of two bytes.
            if (c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 ||
                c == 0x9D)
                return "a character Windows-1252 does not have";
            // A lead byte C2h-DFh followed by 80h-BFh is taken as UTF-8: an e with acute accent
            // sent as C3h A9h is refused, the single byte E9h passes.
            if (c >= 0xC2 && c <= 0xDF && i + 1 < identifier.size() &&
                (static_cast<unsigned char>(identifier[i + 1]) & 0xC0) == 0x80)
                return "UTF-8 bytes, not Windows-1252";
        } else if (!upper) {
            return "characters a receiver does not take";
        }
    }
    return std::nullopt;
}

// The standard rate a host asks for, as the receiver's clock divides it: a
// 15.958 MHz clock makes 38361 of 38400, within 5 % of each.
std::optional<unsigned> acceptedRate(std::uint32_t asked) {
    for (unsigned standard : {4800u, 9600u, 19200u, 38400u, 57600u, 115200u}) {
        if (asked != standard) continue;
        constexpr double kClock = 15958176.0 / 16.0;
        // For 38400 the quotient 997386 / 38400 is 25.97, rounded to 26, and 997386 / 26 gives
        // 38361. For 115200 the divisor 9 gives 110821. A rate outside the list gets no answer.
        double divisor = std::round(kClock / standard);
        return static_cast<unsigned>(std::lround(kClock / divisor));
    }
    return std::nullopt;
}

// The standard rate within 5 % of an accepted one.
unsigned standardRate(unsigned accepted) {
    // Leads back from the divided rate to one a terminal can be set to: 110821 lies 4379 below
    // 115200, inside the 5760 allowed. The ranges around the listed rates do not overlap, so the
    // first match is the one match.
    for (unsigned standard : {4800u, 9600u, 19200u, 38400u, 57600u, 115200u})
        if (std::abs(static_cast<double>(accepted) - standard) <= standard * 0.05) return standard;
    return accepted;
}

// The speed the host has set on the pseudo-terminal.
unsigned speedOf(int fd) {
    termios t{};
    // A failed call and a speed missing from the list both give 0, which differs from the rates
    // the line is compared with.
    if (::tcgetattr(fd, &t) != 0) return 0;
    switch (::cfgetospeed(&t)) {
        case B1200:
            return 1200;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        case B230400:
            return 230400;
        default:
            return 0;
    }
}

}  // namespace

double degreesOf(std::int32_t semicircles) { return semicircles * (180.0 / 2147483648.0); }

// 180 degrees are 2^31 semicircles, so 90 degrees give 1073741824. The argument has to be at least
// -180 and below 180 for the result to fit 32 signed bits.
std::int32_t semicirclesOf(double degrees) {
    return static_cast<std::int32_t>(std::lround(degrees * (2147483648.0 / 180.0)));
}

SimulatedReceiver::SimulatedReceiver(ReceiverOptions options) : options_(std::move(options)) {
    // Without blocking, service() can read until nothing is left and return, and writeOut() can
    // notice a host that does not read.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
    const char* name = ::ptsname(master_);
    if (name == nullptr) throw std::runtime_error("no pseudo-terminal name");
    // ptsname returns storage that a later call may overwrite, hence the copy.
    path_ = name;
    // Without a device side open, the master reads as hung up whenever the
    // host has closed its port.
    holder_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (holder_ < 0)
        throw std::runtime_error(std::string("cannot open ") + path_ + ": " + std::strerror(errno));
    // Without the option nextForeign_ stays empty, which is how nextDue() and sendForeignDue()
    // know that there is nothing of this kind to send.
    if (options_.foreignEvery)
        nextForeign_ = std::chrono::steady_clock::now() + *options_.foreignEvery;
    // A receiver that changes its rate is on a line left raw at 9600, as a
    // serial port is once a program has used it. gpsbabel puts back the
    // settings it found when it changes the rate; a pseudo-terminal's own
    // cooked ones would turn the ping's id 0Ah into CR LF.
    if (options_.baudRequest) {
        termios raw{};
        ::tcgetattr(master_, &raw);
        ::cfmakeraw(&raw);
        ::cfsetspeed(&raw, B9600);
        ::tcsetattr(master_, TCSANOW, &raw);
    }
}

SimulatedReceiver::~SimulatedReceiver() { hangUp(); }

void SimulatedReceiver::hangUp() {
    if (holder_ >= 0) ::close(holder_);
    if (master_ >= 0) ::close(master_);
    // A negative master_ is the mark of a closed line that the loops test, and it makes a second
    // call, such as the destructor's after a hang-up, do nothing. Frames still queued are dropped.
    holder_ = master_ = -1;
    queue_.clear();
}

std::chrono::nanoseconds SimulatedReceiver::wireTime(std::size_t bytes) const {
    if (paceBaud() == 0) return {};
    // Ten bits go on the wire for a byte: 96 bytes at 9600 baud take 100 ms.
    return std::chrono::nanoseconds(static_cast<long long>(bytes) * 10 * 1'000'000'000LL /
                                    paceBaud());
}

// A paced line runs at the rate agreed; an unpaced one stays unpaced.
unsigned SimulatedReceiver::paceBaud() const {
    if (options_.baud == 0) return 0;
    // While the line is at 9600, the pace the options ask for holds, even if it is another one.
    // After a rate change the agreed rate takes its place.
    return rate_ == 9600 ? options_.baud : rate_;
}

SteadyTime SimulatedReceiver::clockNow() const {
    // A clock from the options serves the two-second ping window, so a test can pass it without
    // waiting. Pacing and foreign frames read the steady clock directly.
    return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

std::uint16_t SimulatedReceiver::software() const {
    return options_.software.value_or(options_.model != nullptr ? options_.model->software : 230);
}

std::optional<SteadyTime> SimulatedReceiver::nextDue() const {
    // The front of the queue is its earliest frame, because send() gives each frame a due time no
    // earlier than the one before. Nothing is returned when neither a frame nor foreign data is
    // pending.
    if (queue_.empty()) return nextForeign_;
    if (nextForeign_) return std::min(*nextForeign_, queue_.front().due);
    return queue_.front().due;
}

void SimulatedReceiver::sendForeignDue() {
    if (!nextForeign_) return;
    auto now = std::chrono::steady_clock::now();
    // Each missed interval is made up with a frame of its own, and the next time is counted from
    // the last one, not from now, so delays do not add up. The interval must be longer than zero.
    // The line is tested again because send() can end in a hang-up.
    while (*nextForeign_ <= now && master_ >= 0) {
        std::vector<std::uint8_t> data(kForeignSize);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
        send(kForeignId, data);
        *nextForeign_ += *options_.foreignEvery;
    }
}

// Takes in what the host has written, then does what has fallen due. It does not wait for input,
// so the caller has to call it again when bytes arrive or when nextDue() is reached.
void SimulatedReceiver::service() {
    if (master_ < 0) return;
    std::uint8_t chunk[512];
    for (;;) {
        ssize_t got = ::read(master_, chunk, sizeof chunk);
        if (got > 0) {
            wireBytes_ += static_cast<std::size_t>(got);
            // An answer to one byte may close the line; the rest of the chunk is then left alone.
            for (ssize_t i = 0; i < got && master_ >= 0; ++i) take(chunk[i]);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    checkRateDeadline();
    sendForeignDue();
    flushDue();
}

void SimulatedReceiver::serviceUntilQuiet(std::chrono::milliseconds quiet) {
    while (master_ >= 0) {
        pollfd fd{master_, POLLIN, 0};
        // The wait starts anew after each service(), so it ends once the host has written nothing
        // for the whole time. Paced frames that are due later may still be in the queue at the
        // return.
        if (::poll(&fd, 1, static_cast<int>(quiet.count())) <= 0) return;
        service();
    }
}

// The host's bytes, one at a time: a frame runs from a DLE to the DLE ETX
// whose DLE is not the second of a doubled pair.
void SimulatedReceiver::take(std::uint8_t byte) {
    // Counts bytes as they came over the line, doubled DLEs included, since handle() turns the
    // count into wire time. An ACK 10 06 02 0A 00 EE 10 03 counts 8, while frame_ holds the five
    // bytes 06 02 0A 00 EE.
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
        if (byte == kDle) {
            frame_.push_back(kDle);
        } else if (byte == kEtx) {
            inFrame_ = false;
            // id, size, data, checksum
            if (frame_.size() < 3) return;
            std::uint8_t id = frame_[0];
            // The first two bytes are id and size and the last is the checksum. Data is what lies
            // between, with its doubled DLEs already made single.
            std::vector<std::uint8_t> data(frame_.begin() + 2, frame_.end() - 1);
            if (frame_[1] != data.size() || checksum(id, data) != frame_.back()) {
                send(kNak, {id, 0});
                return;
            }
            // The rate test comes first: a packet refused there is neither answered nor counted
            // among the host's good packets.
            if (!rateAllows(id, data)) return;
            if (nakInstead(id, data)) return;
            handle(id, data, frameWire_);
        } else {
            // The DLE was the start of a new frame.
            frame_.assign(1, byte);
            frameWire_ = 2;
        }
        return;
    }
    if (byte == kDle) {
        afterDle_ = true;
        return;
    }
    frame_.push_back(byte);
    // Leaving the frame drops what has been gathered, and the search for a DLE begins again, so a
    // lost end cannot make the buffer grow without bound.
    if (frame_.size() > kLongestFrame) inFrame_ = false;
}

// The host's good packets are counted here; one of the nakPackets or nakFrom
// is answered with a NAK as if it had come damaged. A host that sends it
// again sends the same id and data once more (the other packets of the same
// write may come first).
bool SimulatedReceiver::nakInstead(std::uint8_t id, const std::vector<std::uint8_t>& data) {
    // The count starts at 1 and includes packets sent again: with 3 in nakPackets the third good
    // packet gets the NAK, and its repeat counts as a later one.
    ++hostPackets_;
    std::vector<std::uint8_t> packet{id};
    packet.insert(packet.end(), data.begin(), data.end());
    // A packet equal to one refused earlier is counted as its repeat and taken off the list, so
    // one refusal accounts for one repeat. The number test below still applies to it and may
    // refuse it again.
    if (auto again = std::find(naked_.begin(), naked_.end(), packet); again != naked_.end()) {
        naked_.erase(again);
        ++resends_;
    }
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
    // Measures how long the host takes from the last data frame written to its ACK. ACKs of track
    // and waypoint data are timed; those of route packets, links and headers are not.
    if (awaitingDataAck_ && id == kAck && !data.empty() &&
        (data[0] == kTrackData || data[0] == kWaypointData)) {
        turnarounds_.push_back(now - lastDataArrived_);
        awaitingDataAck_ = false;
    }
    // The receiver starts answering once the host's frame has come in whole.
    lineFree_ = std::max(lineFree_, now + wireTime(wireSize));
    // In silence everything is ignored until the host starts over with a product request, which
    // ends it and is answered as usual.
    if (silent_) {
        if (id != kProductRequest) return;
        silent_ = false;
    }
    switch (id) {
        case kProductRequest: {
            // A product request abandons a download under way; ACKs that still come for it then
            // move nothing on.
            transfer_ = Transfer::none;
            send(kAck, {id, 0});
            for (unsigned i = 0; i < options_.extendedProductData; ++i) {
                std::vector<std::uint8_t> extended;
                putString(extended, "EXTENDED PRODUCT DATA " + std::to_string(i + 1));
                putString(extended, "BASEMAP 1.00");
                send(kExtendedProductData, extended);
            }
            std::vector<std::uint8_t> product;
            if (const Model* model = options_.model) {
                put16(product, model->productId);
                put16(product, software());
                putString(product, std::string(model->description));
            } else {
                put16(product, options_.productId);
                put16(product, 230);  // software version 2.30
                // Both names are exactly six characters, so putText fills the field without
                // padding, and the NUL is added by hand.
                putText(product, options_.productId == 13 ? "GPS 75" : "GPS 45", 6);
                product.push_back(0);
            }
            send(kProductData, product);
            return;
        }
        case kAck:
            // The protocol array follows the host's ACK of the product data.
            if (!data.empty() && data[0] == kProductData && options_.model != nullptr &&
                !options_.model->protocols.empty()) {
                std::vector<std::uint8_t> array;
                for (const Protocol& p : options_.model->protocols) {
                    // Three bytes a protocol, tag first and then the number with its low byte
                    // first: A100 is 41h 64h 00h.
                    array.push_back(static_cast<std::uint8_t>(p.tag));
                    put16(array, p.number);
                }
                // The delay is put into the time the line becomes free, so the array is queued to
                // go out later and nothing sleeps here.
                lineFree_ = std::max(
                    lineFree_, std::chrono::steady_clock::now() + options_.protocolArrayDelay);
                send(kProtocolArray, array);
                return;
            }
            if (data.empty() || transfer_ == Transfer::none) return;
            // The host's ACK of the transfer complete packet is what finishes a download; sending
            // that packet does not. Any other packet of the transfer that is acknowledged asks for
            // the next one.
            if (data[0] == kComplete) {
                transfer_ = Transfer::none;
                ++completed_;
            } else if (data[0] == kRecords || data[0] == kTrackData || data[0] == kWaypointData ||
                       data[0] == kRouteHeader || data[0] == kRouteWaypoint ||
                       data[0] == kRouteLink || data[0] == kTrackHeader) {
                sendNext();
            }
            return;
        case kNak:
            ++naks_;
            if (!lastFrame_.empty()) {
                std::size_t index = lastDataIndex_;
                // A frame spoiled through corruptAlways is spoiled again when it is repeated, so
                // the host cannot get past it. One from corruptOnce goes out good the second time.
                bool corrupt = lastWasData_ && options_.corruptAlways.count(index) != 0;
                // send() stores its argument in lastData_, so it is handed a copy and not that
                // member itself. The download's position does not move for a repeat.
                send(lastId_, std::vector<std::uint8_t>(lastData_), corrupt, lastWasData_);
            }
            return;
        case kCommand: {
            send(kAck, {id, 0});
            // A command packet of fewer than two bytes reads as command 0, which starts no
            // transfer.
            unsigned command = data.size() >= 2 ? data[0] | data[1] << 8 : 0;
            std::size_t count = 0;
            // The ACK is the whole answer to a ping; its part in the rate change was dealt with in
            // rateAllows() before this point.
            if (command == kPing) return;
            if (options_.model != nullptr) {
                // A receiver ignores a command for a protocol it lacks.
                DataTypes types = typesOf(*options_.model, software());
                auto has = [&](std::uint16_t application) {
                    return std::any_of(
                        options_.model->protocols.begin(), options_.model->protocols.end(),
                        [&](const Protocol& p) { return p.tag == 'A' && p.number == application; });
                };
                if (command == kTransferTime && has(600)) {
                    // D600: the date of the track's start, 12:00:00.
                    send(kDateTime, {6, 5, 0xCE, 0x07, 12, 0, 0, 0});
                    return;
                }
                if (command == kTransferPosition && has(700)) {
                    // D700: latitude and longitude in radians.
                    std::vector<std::uint8_t> d;
                    for (double degrees : {48.2, 16.37}) {
                        double radians = degrees * 3.14159265358979323846 / 180.0;
                        std::uint64_t bits;
                        std::memcpy(&bits, &radians, sizeof bits);
                        for (int i = 0; i < 8; ++i)
                            d.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
                    }
                    send(kPosition, d);
                    return;
                }
                Transfer kind = command == kTransferTrack       ? Transfer::track
                                : command == kTransferWaypoints ? Transfer::waypoints
                                : command == kTransferRoutes    ? Transfer::routes
                                                                : Transfer::none;
                // A kind the model has no data type for gets the command's ACK and nothing more,
                // no records packet.
                if (kind == Transfer::none || (kind == Transfer::track && types.track == 0) ||
                    (kind == Transfer::waypoints && types.waypoint == 0) ||
                    (kind == Transfer::routes && types.route == 0))
                    return;
                transfer_ = kind;
                // With a model, routePackets_ holds the packets of whichever kind was asked for,
                // not of routes alone, so its size is the record count.
                buildOutgoing(kind);
                count = routePackets_.size();
            } else if (command == kTransferTrack) {
                // Without a model, tracks and waypoints are counted here and encoded one at a time
                // in sendNext(); routes are laid out in advance because their headers and points
                // mix.
                transfer_ = Transfer::track;
                count = options_.track.size();
            } else if (command == kTransferWaypoints) {
                transfer_ = Transfer::waypoints;
                count = options_.waypoints.size();
            } else if (command == kTransferRoutes) {
                transfer_ = Transfer::routes;
                routePackets_.clear();
                for (const Route& route : options_.routes) {
                    std::vector<std::uint8_t> header{route.number};
                    // Product 13 sends the route number alone, one byte; the others add a
                    // 20-character comment for 21 bytes.
                    if (options_.productId != 13) putText(header, route.comment, 20);
                    routePackets_.emplace_back(kRouteHeader, std::move(header));
                    for (const Waypoint& point : route.points)
                        routePackets_.emplace_back(kRouteWaypoint, waypointData(point, 0));
                }
                count = routePackets_.size();
            } else {
                return;
            }
            next_ = 0;
            std::vector<std::uint8_t> records;
            // A test can announce another number than the one that follows. What is sent depends
            // on the real count, as sendNext() works that out itself.
            put16(records, options_.announcedRecords.value_or(static_cast<std::uint16_t>(count)));
            send(kRecords, records);
            return;
        }
        case kRecords:
            // A new records packet discards an upload that was not completed. Data packets are
            // refused until one has set open.
            incoming_ = Incoming{};
            incoming_.open = true;
            if (data.size() >= 2)
                incoming_.announced = static_cast<std::size_t>(data[0] | data[1] << 8);
            send(kAck, {id, 0});
            return;
        case kWaypointData:
        case kRouteHeader:
        case kRouteWaypoint:
        case kTrackData:
        case kRouteLink:
        case kTrackHeader:
            if (options_.model != nullptr) {
                takeModelUpload(id, data);
            } else if (id == kRouteLink || id == kTrackHeader) {
                // These packets are acknowledged and their contents dropped, as the first path has
                // no place for them.
                send(kAck, {id, 0});
            } else {
                takeUploaded(id, data);
            }
            return;
        case kRateRequest:
            send(kAck, {id, 0});
            // The request is acknowledged in any case; a receiver that does not change its rate,
            // or a request that is not four bytes long, gets no further answer.
            if (!options_.baudRequest.value_or(false) || data.size() != 4) return;
            if (std::optional<unsigned> rate =
                    acceptedRate(data[0] | data[1] << 8 | data[2] << 16 |
                                 static_cast<std::uint32_t>(data[3]) << 24)) {
                std::vector<std::uint8_t> accepted;
                put32(accepted, *rate);
                send(kRateAccepted, accepted);
                // The answer carries the divided rate, such as 38361, but the host sets its port
                // to a standard one, so 38400 is what incoming packets are compared with. The
                // line's own rate changes in rateAllows(), when a packet arrives at the new speed.
                pendingRate_ = standardRate(*rate);
                rateDeadline_ = clockNow() + kPingWindow;
                pings_ = 0;
            }
            return;
        case kComplete:
            send(kAck, {id, 0});
            // Without an open upload there is nothing to store, so a repeated transfer complete
            // packet is acknowledged and does not merge the data twice.
            if (!incoming_.open) return;
            if (options_.model != nullptr) {
                completeModelUpload(data.size() >= 2 ? data[0] | data[1] << 8 : 0);
                return;
            }
            // The packets tell what came, whatever command the host names.
            for (const Waypoint& w : incoming_.waypoints) {
                auto same =
                    std::find_if(options_.waypoints.begin(), options_.waypoints.end(),
                                 [&](const Waypoint& o) { return o.identifier == w.identifier; });
                // A waypoint replaces the stored one with the same identifier, and a new
                // identifier is appended. Routes go by their number in the same way.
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
            // A track is replaced as a whole, not merged, and stays as it was when no track point
            // came.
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

// What every upload data packet meets first: a records packet before it
// (else a NAK), and the silence a test asked for. False when it goes no
// further.
bool SimulatedReceiver::uploadPacketGoesOn(std::uint8_t id) {
    // The first test protects the state the callers build on: without a records packet there is no
    // fresh incoming_ to add to.
    if (!incoming_.open) {
        problem("a data packet before the records packet");
        send(kNak, {id, 0});
        return false;
    }
    // Packets sent and taken count together, so one number serves downloads and uploads. With
    // silentAfter at 5 the sixth packet gets no answer and is not stored, and silenceUsed_ keeps
    // the silence from coming a second time.
    std::size_t moved = dataSent_ + dataTaken_;
    if (!silenceUsed_ && options_.silentAfter && moved == *options_.silentAfter) {
        silent_ = true;
        silenceUsed_ = true;
        return false;
    }
    return true;
}

void SimulatedReceiver::takeUploaded(std::uint8_t id, const std::vector<std::uint8_t>& data) {
    if (!uploadPacketGoesOn(id)) return;
    // Reads the fixed offsets 0, 6, 10, 14 and 18 without checks of its own, so it must run after
    // the size test below has made sure of 58 bytes.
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
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')) return true;
        return false;
    };
    std::size_t want = id == kTrackData     ? 13
                       : id == kRouteHeader ? (options_.productId == 13 ? 1 : 21)
                                            : 58;
    if (data.size() != want) {
        problem("packet " + std::to_string(id) + " of " + std::to_string(data.size()) +
                " bytes, not " + std::to_string(want));
        send(kNak, {id, 0});
        return;
    }
    switch (id) {
        case kWaypointData: {
            Waypoint w = waypointOf(data);
            if (identifierProblem(w.identifier))
                problem("waypoint \"" + w.identifier + "\": characters a receiver does not take");
            incoming_.waypoints.push_back(std::move(w));
            break;
        }
        case kRouteHeader:
            // A number above 19 closes the route. Its points are then told and left out as well,
            // yet acknowledged, so the host can finish its upload.
            incoming_.routeOpen = data[0] <= 19;
            if (!incoming_.routeOpen) {
                problem("route number " + std::to_string(data[0]) + " is not 0-19: left out");
                break;
            }
            // A one-byte header has no comment and gets 20 blanks, the width of the field in the
            // longer form.
            incoming_.routes.push_back(
                {data[0],
                 data.size() > 1 ? std::string(data.begin() + 1, data.end()) : std::string(20, ' '),
                 {}});
            break;
        case kRouteWaypoint: {
            Waypoint w = waypointOf(data);
            if (!incoming_.routeOpen) {
                problem("a route point without its route: left out");
            } else if (w.identifier == std::string(6, ' ')) {
                problem("route " + std::to_string(incoming_.routes.back().number) +
                        ": a point without identifier left out");
            } else {
                if (identifierProblem(w.identifier))
                    problem("route point \"" + w.identifier +
                            "\": characters a receiver does not take");
                incoming_.routes.back().points.push_back(std::move(w));
            }
            break;
        }
        case kTrackData: {
            std::uint8_t b[13];
            std::copy(data.begin(), data.end(), b);
            // The size test has already fixed the packet at 13 bytes, which is what makes the copy
            // into b fit.
            incoming_.track.push_back(pointOf(b));
            incoming_.anyTrack = true;
            break;
        }
    }
    // Left-out routes and points are counted too, since they were answered with an ACK; packets
    // refused for their size are not.
    ++dataTaken_;
    send(kAck, {id, 0});
}

// The rate change. After its answer (packet 49) the receiver listens at the
// new rate; two pings at it within two seconds keep it, without them it goes
// back to 9600. The host's ACK of the answer may come at either rate, or not
// at all (a flush on a pseudo-terminal can drop it). The speed the host has
// set is read when its bytes are taken, which may be a moment after it sent
// them (a host that closes its port puts back its old settings), so a
// packet at another speed than the line's is counted, not refused; a ping
// counts only at the new rate.
bool SimulatedReceiver::rateAllows(std::uint8_t id, const std::vector<std::uint8_t>& data) {
    // The option has three states: unset means no look at the speed at all, false a receiver fixed
    // at 9600, true one that can change.
    if (!options_.baudRequest) return true;
    unsigned speed = speedOf(master_);
    if (!*options_.baudRequest) {
        if (speed == 9600) return true;
        ++speedMismatches_;
        return false;
    }
    checkRateDeadline();
    bool ping = id == kCommand && data.size() == 2 && (data[0] | data[1] << 8) == kPing;
    if (pendingRate_ && speed == *pendingRate_) {
        // The first packet at the new speed moves the line there, ping or not. The change is
        // settled by the second ping; until then the deadline can still undo it.
        rate_ = *pendingRate_;
        if (ping && ++pings_ == 2) {
            pendingRate_.reset();
            rateDeadline_.reset();
            ++rateChanges_;
        }
        return true;
    }
    // A ping at another speed than the new rate is noise to the receiver.
    if (ping && pendingRate_) {
        ++speedMismatches_;
        return false;
    }
    // Other packets at the wrong speed are counted and still handled; a ping is counted and
    // dropped.
    if (speed != rate_) {
        ++speedMismatches_;
        if (ping) return false;
    }
    return true;
}

void SimulatedReceiver::checkRateDeadline() {
    // The pending rate and its deadline are set and cleared together, so a deadline that exists
    // means there is a rate to name in the message. The rate is read before the reset below.
    if (!rateDeadline_ || clockNow() < *rateDeadline_) return;
    problem("no two pings at " + std::to_string(*pendingRate_) + " baud within 2 s: back at 9600");
    pendingRate_.reset();
    rateDeadline_.reset();
    rate_ = 9600;
    ++rateFallbacks_;
}

// A download of a model in its types: waypoints; routes of header, points
// and links between them (A201); tracks with a header before each (A301,
// A302).
void SimulatedReceiver::buildOutgoing(Transfer kind) {
    DataTypes types = typesOf(*options_.model, software());
    // All packets of the download are encoded now and sent one by one later, so the record count
    // is known before the first of them goes out.
    routePackets_.clear();
    if (kind == Transfer::waypoints) {
        for (const Waypoint& w : options_.waypoints)
            routePackets_.emplace_back(kWaypointData, encodeWaypoint(w, types.waypoint));
    } else if (kind == Transfer::routes) {
        for (const Route& route : options_.routes) {
            std::vector<std::uint8_t> header;
            // With type 202 a route is known by its name and no number is sent; 201 has both, and
            // 200 the number alone.
            if (types.routeHeader == 202) {
                putString(header, route.comment);
            } else {
                header.push_back(route.number);
                if (types.routeHeader == 201) putText(header, route.comment, 20);
            }
            routePackets_.emplace_back(kRouteHeader, std::move(header));
            for (std::size_t i = 0; i < route.points.size(); ++i) {
                if (i > 0 && types.routeLink != 0) {
                    // The link at i - 1 lies between points i - 1 and i, so three points go out as
                    // header, point, link, point, link, point. A route with too few links gets
                    // default ones, which keeps that alternation.
                    RouteLink link = i - 1 < route.links.size() ? route.links[i - 1] : RouteLink{};
                    std::vector<std::uint8_t> d;
                    put16(d, link.linkClass);
                    putBytes(d, link.subclass, 18);
                    putString(d, link.identifier);
                    routePackets_.emplace_back(kRouteLink, std::move(d));
                }
                routePackets_.emplace_back(kRouteWaypoint,
                                           encodeWaypoint(route.points[i], types.waypoint));
            }
        }
    } else {
        std::size_t header = 0;
        const auto& headers = options_.trackHeaders;
        for (std::size_t i = 0; i < options_.track.size(); ++i) {
            // Needs the headers in ascending order of first. Headers at 0 and 50 over 100 points
            // give 102 packets; two with the same first both go out ahead of that point, and one
            // beyond the last point is not sent.
            for (; types.trackHeader != 0 && header < headers.size() && headers[header].first <= i;
                 ++header) {
                std::vector<std::uint8_t> d{headers[header].display, headers[header].colour};
                putString(d, headers[header].name);
                routePackets_.emplace_back(kTrackHeader, std::move(d));
            }
            // A track log without headers still starts with one.
            if (i == 0 && types.trackHeader != 0 && headers.empty()) {
                std::vector<std::uint8_t> d{1, 0xFF};
                putString(d, "ACTIVE LOG");
                routePackets_.emplace_back(kTrackHeader, std::move(d));
            }
            routePackets_.emplace_back(kTrackData,
                                       encodeTrackPoint(options_.track[i], types.trackPoint));
        }
    }
}

// An upload's data packet to a model, read by the model's type and checked
// as the receiver would: a packet that does not fit its type is refused
// with a NAK, a waypoint beyond the room there is too; an identifier the
// model would not show, a route without its links, a track point before
// its track's header are told.
void SimulatedReceiver::takeModelUpload(std::uint8_t id, const std::vector<std::uint8_t>& data) {
    if (!uploadPacketGoesOn(id)) return;
    // Counted before the packet is decoded, so packets refused below are included when the total
    // is compared with the announced number.
    ++incoming_.packets;
    const Model& model = *options_.model;
    DataTypes types = typesOf(model, software());
    Reader r{data};
    // Leaves the packet uncounted in dataTaken_ and without an ACK. The cases return through it
    // before they store anything.
    auto refuse = [&](const std::string& why) {
        problem("packet " + std::to_string(id) + " of " + std::to_string(data.size()) +
                " bytes: " + why);
        send(kNak, {id, 0});
    };
    auto checked = [&](const Waypoint& w, const char* what) {
        if (auto fault = identifierFault(w.identifier, model, types.waypoint))
            problem(std::string(what) + " \"" + w.identifier + "\": " + *fault);
    };
    // Kept aside because the cases overwrite lastRoutePacket with their own id, while their order
    // checks need the packet before.
    std::uint8_t lastRoute = incoming_.lastRoutePacket;
    switch (id) {
        case kWaypointData: {
            Waypoint w = decodeWaypoint(r, types.waypoint);
            if (!r.whole()) return refuse(r.wrong);
            // A capacity in the options overrides the model's; if the one chosen is 0 there is no
            // limit.
            std::size_t room =
                options_.waypointCapacity != 0 ? options_.waypointCapacity : model.waypointCapacity;
            std::size_t held = options_.waypoints.size() + incoming_.waypoints.size();
            // A waypoint that replaces a stored one needs no new room: with 500 held of 500, a
            // known identifier counts 499 and is taken, a new one counts 500 and is refused.
            for (const Waypoint& o : options_.waypoints)
                if (o.identifier == w.identifier) --held;
            if (room != 0 && held >= room) {
                // The first refusal is told and the rest are only counted, so one full memory does
                // not fill the problem list.
                if (incoming_.refused++ == 0)
                    problem("waypoint memory full at " + std::to_string(room) + ": \"" +
                            w.identifier + "\" and what follows refused");
                send(kNak, {id, 0});
                return;
            }
            checked(w, "waypoint");
            incoming_.waypoints.push_back(std::move(w));
            break;
        }
        case kRouteHeader: {
            Route route;
            if (types.routeHeader == 202) {
                route.comment = r.text(51);
                // Type 202 carries no number, so the route gets its position in this upload.
                // completeModelUpload() therefore matches such routes by name.
                route.number = static_cast<std::uint8_t>(incoming_.routes.size());
            } else {
                route.number = static_cast<std::uint8_t>(r.u8());
                if (types.routeHeader == 201) route.comment = r.bytes(20);
            }
            if (!r.whole()) return refuse(r.wrong);
            if (lastRoute == kRouteLink) problem("a route ends in a link");
            if (types.routeHeader != 202 && route.number > 19) {
                problem("route number " + std::to_string(route.number) + " is not 0-19: left out");
                incoming_.routeOpen = false;
            } else {
                incoming_.routes.push_back(std::move(route));
                incoming_.routeOpen = true;
            }
            incoming_.lastRoutePacket = id;
            break;
        }
        case kRouteWaypoint: {
            Waypoint w = decodeWaypoint(r, types.waypoint);
            if (!r.whole()) return refuse(r.wrong);
            incoming_.lastRoutePacket = id;
            if (!incoming_.routeOpen) {
                problem("a route point without its route: left out");
                break;
            }
            Route& route = incoming_.routes.back();
            // An absent identifier is six blanks in the fixed field of the older types and an
            // empty string in the later ones.
            std::string blank = types.waypoint <= 104 ? std::string(6, ' ') : std::string();
            if (w.identifier == blank) {
                problem("route " + std::to_string(route.number) +
                        ": a point without identifier left out");
                break;
            }
            // With links in use, two points in a row lack the link between them. It is told, and
            // the point is stored all the same.
            if (types.routeLink != 0 && lastRoute == kRouteWaypoint)
                problem("route " + std::to_string(route.number) + ": two points without a link");
            checked(w, "route point");
            route.points.push_back(std::move(w));
            break;
        }
        case kRouteLink: {
            RouteLink link;
            link.linkClass = static_cast<std::uint16_t>(r.u16());
            link.subclass = r.bytes(18);
            link.identifier = r.text(51);
            if (!r.whole()) return refuse(r.wrong);
            if (types.routeLink == 0) {
                problem("a route link to a receiver without them");
            } else if (lastRoute != kRouteWaypoint || !incoming_.routeOpen) {
                problem("a route link not after a route point");
            } else {
                incoming_.routes.back().links.push_back(std::move(link));
            }
            incoming_.lastRoutePacket = id;
            break;
        }
        case kTrackHeader: {
            TrackHeader header;
            header.display = static_cast<std::uint8_t>(r.u8());
            header.colour = static_cast<std::uint8_t>(r.u8());
            header.name = r.text(51);
            if (!r.whole()) return refuse(r.wrong);
            if (types.trackHeader == 0) {
                problem("a track header to a receiver without them");
                break;
            }
            // The number of points so far is the index of the next one, so the header marks where
            // its track begins. buildOutgoing() and gpxOf() rely on this.
            header.first = incoming_.track.size();
            incoming_.headers.push_back(std::move(header));
            incoming_.anyTrack = true;
            break;
        }
        case kTrackData: {
            TrackPoint p = decodeTrackPoint(r, types.trackPoint);
            if (!r.whole()) return refuse(r.wrong);
            if (types.trackHeader != 0 && incoming_.headers.empty())
                problem("a track point before its track's header");
            incoming_.track.push_back(p);
            incoming_.anyTrack = true;
            break;
        }
        default:
            break;
    }
    ++dataTaken_;
    send(kAck, {id, 0});
}

// The transfer complete packet names the kind that came (4 routes, 6
// track, 7 waypoints), and the records packet counted every data packet,
// headers and links too.
void SimulatedReceiver::completeModelUpload(unsigned command) {
    if (incoming_.lastRoutePacket == kRouteLink) problem("a route ends in a link");
    // Judged by what arrived, routes before track before waypoints. If nothing came to judge by,
    // the host's own command is taken and no mismatch is told.
    unsigned kind = !incoming_.routes.empty() || incoming_.lastRoutePacket != 0 ? kTransferRoutes
                    : incoming_.anyTrack                                        ? kTransferTrack
                    : !incoming_.waypoints.empty() || incoming_.refused != 0    ? kTransferWaypoints
                                                                                : command;
    if (command != kind)
        problem("transfer complete with command " + std::to_string(command) +
                " after an upload of " +
                (kind == kTransferRoutes  ? "routes"
                 : kind == kTransferTrack ? "a track"
                                          : "waypoints") +
                " (" + std::to_string(kind) + ")");
    if (incoming_.announced && *incoming_.announced != incoming_.packets)
        problem("the records packet announced " + std::to_string(*incoming_.announced) + ", " +
                std::to_string(incoming_.packets) + " came");
    // Points of a complete route number one more than its links: four points need three.
    for (const Route& r : incoming_.routes)
        if (typesOf(*options_.model, software()).routeLink != 0 && !r.points.empty() &&
            r.links.size() + 1 != r.points.size())
            problem("route \"" + r.comment + "\": " + std::to_string(r.links.size()) +
                    " links between " + std::to_string(r.points.size()) + " points");
    for (const Waypoint& w : incoming_.waypoints) {
        auto same = std::find_if(options_.waypoints.begin(), options_.waypoints.end(),
                                 [&](const Waypoint& o) { return o.identifier == w.identifier; });
        if (same != options_.waypoints.end())
            *same = w;
        else
            options_.waypoints.push_back(w);
    }
    bool named = typesOf(*options_.model, software()).routeHeader == 202;
    for (const Route& r : incoming_.routes) {
        // Compares names for type 202, where the numbers are mere positions and another upload
        // would reuse them; the other types compare numbers.
        auto same = std::find_if(
            options_.routes.begin(), options_.routes.end(),
            [&](const Route& o) { return named ? o.comment == r.comment : o.number == r.number; });
        if (same != options_.routes.end())
            *same = r;
        else
            options_.routes.push_back(r);
    }
    if (incoming_.anyTrack) {
        options_.track = incoming_.track;
        // The headers hold indexes into the track, so the two are replaced together.
        options_.trackHeaders = incoming_.headers;
    }
    incoming_ = Incoming{};
    ++uploads_;
}

// After the ACK of the records packet or of a data packet: the next data
// packet, or the transfer complete packet when all have gone.
void SimulatedReceiver::sendNext() {
    bool track = transfer_ == Transfer::track;
    bool routes = transfer_ == Transfer::routes;
    std::size_t count = options_.model != nullptr ? routePackets_.size()
                        : track                   ? options_.track.size()
                        : routes                  ? routePackets_.size()
                                                  : options_.waypoints.size();
    // Nothing is consumed here. The transfer stays open until the host acknowledges the transfer
    // complete packet, which handle() turns into the end of the download.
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
    // The position moves on as the packet is sent, so a host that missed it has to ask with a NAK,
    // which repeats the stored frame and leaves next_ alone.
    std::size_t index = next_++;
    bool corrupt = options_.corruptAlways.count(index) != 0 ||
                   (options_.corruptOnce.count(index) != 0 && corrupted_.insert(index).second);
    lastDataIndex_ = index;
    if (routes || options_.model != nullptr) {
        send(routePackets_[index].first, routePackets_[index].second, corrupt, true);
        ++dataSent_;
        return;
    }
    send(track ? kTrackData : kWaypointData,
         track ? trackData(options_.track[index], options_.extraDataBytes)
               : waypointData(options_.waypoints[index], options_.extraDataBytes),
         corrupt, true);
    ++dataSent_;
}

// Builds a frame, remembers it for a NAK and queues it for its time on the line. The size goes out
// as one byte, so data must not exceed 255 bytes.
void SimulatedReceiver::send(std::uint8_t id, const std::vector<std::uint8_t>& data, bool corrupt,
                             bool isData) {
    std::vector<std::uint8_t> frame{kDle, id};
    auto stuffed = [&](std::uint8_t b) {
        frame.push_back(b);
        if (b == kDle) frame.push_back(kDle);
    };
    stuffed(static_cast<std::uint8_t>(data.size()));
    for (std::uint8_t b : data) stuffed(b);
    std::uint8_t sum = checksum(id, data);
    // The XOR with a non-zero value always yields a byte other than the right checksum, so the
    // host is certain to see a damaged frame.
    stuffed(corrupt ? static_cast<std::uint8_t>(sum ^ 0x5A) : sum);
    frame.push_back(kDle);
    frame.push_back(kEtx);
    // ACKs and NAKs are not remembered: a NAK from the host then brings back the last real packet,
    // not an acknowledgement sent since.
    if (id != kAck && id != kNak) {
        lastFrame_ = frame;
        lastId_ = id;
        lastData_ = data;
        lastWasData_ = isData;
    }
    auto now = std::chrono::steady_clock::now();
    // A frame is due when its last byte would have left, counted from the end of the one before or
    // from now, whichever is later. An 8-byte frame on a free 9600-baud line is due after 8.3 ms;
    // unpaced, it is due at once and flushDue() writes it directly.
    SteadyTime due = std::max(lineFree_, now) + wireTime(frame.size());
    lineFree_ = due;
    queue_.push_back({due, std::move(frame), isData});
    flushDue();
}

void SimulatedReceiver::flushDue() {
    auto now = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    // Unpaced output is due at once, unless it was held back on purpose.
    while (sent < queue_.size() && queue_[sent].due <= now) {
        writeOut(queue_[sent].bytes);
        if (queue_[sent].isData) {
            // The host can answer only once the frame is written, so the turnaround measured in
            // handle() starts here and not when the frame was queued.
            lastDataArrived_ = std::chrono::steady_clock::now();
            awaitingDataAck_ = true;
        }
        ++sent;
        // hangUp() empties the queue, so on a closed line the erase below would reach past its
        // end.
        if (master_ < 0) return;
    }
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(sent));
    // The hang-up waits for an empty queue, so the answers to the last counted packet still reach
    // the host.
    if (queue_.empty() && options_.hangUpAfter && dataSent_ + dataTaken_ >= *options_.hangUpAfter)
        hangUp();
}

void SimulatedReceiver::writeOut(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take part of the frame; the loop goes on from there, since a gap would spoil
        // the frame for the host.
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
    // Reached when the whole frame is out; one given up half way is not counted.
    wireBytes_ += bytes.size();
}

std::vector<TrackPoint> walkingTrack(std::size_t count) {
    std::vector<TrackPoint> track;
    for (std::size_t i = 0; i < count; ++i) {
        double step = static_cast<double>(i);
        // The sine bends the otherwise straight walk a little. Points are a minute apart, and the
        // flag is set at every hundredth: 250 points have it at 0, 100 and 200.
        track.push_back({semicirclesOf(48.2 + 0.00031 * step + 0.0001 * std::sin(step / 7)),
                         semicirclesOf(16.37 + 0.00047 * step), kTrackStart + 60u * unsigned(i),
                         static_cast<std::uint8_t>(i % 100 == 0)});
    }
    return track;
}

// The same seed gives the same track, so a failing case can be repeated. Five patterns take turns,
// each aimed at another way a reader can stumble over DLE bytes.
std::vector<TrackPoint> stuffedTrack(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    auto anyByte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
    // Turns 10h into 11h, so the patterns that use it contain just the DLE bytes they place
    // themselves.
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
                // The offset from the first place is 1 to 12 modulo 13, so the two places differ:
                // from 12 the second lands anywhere from 0 to 11.
                b[(first + 1 + random() % 12) % 13] = kDle;
                break;
            }
            case 2: {  // "10 03" inside the data
                for (auto& x : b) x = notDle();
                // At most 11, so the byte after it is still inside the 13.
                std::size_t at = random() % 12;
                b[at] = kDle;
                b[at + 1] = kEtx;
                break;
            }
            case 3: {  // a checksum of 0x10
                for (auto& x : b) x = anyByte();
                unsigned sum = kTrackData + 13;
                for (int k = 0; k < 12; ++k) sum += b[k];
                // Makes id, size and data add up to F0h modulo 256, whose negation is 10h. With
                // twelve zero bytes the sum is 34 + 13 = 47 and the last byte becomes 240 - 47 =
                // 193.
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
        // The remainder keeps the identifier at six characters. Number 1000 becomes WPT000 and
        // number 1001 is WPT001 again, so more than 1000 waypoints hold duplicates.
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
// and its trailing blanks are padding. Bytes beyond ASCII are Windows-1252
// letters for the models that take them (the same as Latin-1 from A0h on),
// else shown as '?'.
std::string escaped(std::string text, bool windows1252 = false) {
    text = text.substr(0, text.find('\0'));
    std::string out;
    // Text that is empty or all blanks has no last character, and the test in the loop then yields
    // an empty result.
    std::size_t end = text.find_last_not_of(' ');
    for (std::size_t i = 0; end != std::string::npos && i <= end; ++i) {
        char c = text[i];
        auto b = static_cast<unsigned char>(c);
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (windows1252 && b >= 0xA0) {
            // Codes from A0h on equal their Unicode numbers and take two bytes in UTF-8: E9h
            // becomes C3h A9h. The codes 80h-9Fh do not, and end up as '?'.
            out += static_cast<char>(0xC0 | b >> 6);
            out += static_cast<char>(0x80 | (b & 0x3F));
        } else if (b < 0x20 || b >= 0x7F)
            out += '?';
        else
            out += c;
    }
    return out;
}

std::string position(const char* element, std::int32_t latitude, std::int32_t longitude) {
    char text[96];
    // One semicircle is about 0.000000084 degrees, so nine decimals keep neighbouring positions
    // apart. The element is left open for the caller to close.
    std::snprintf(text, sizeof text, "<%s lat=\"%.9f\" lon=\"%.9f\">", element, degreesOf(latitude),
                  degreesOf(longitude));
    return text;
}

// Seconds since 31 December 1989 as UTC text.
std::string timeText(std::uint32_t seconds) {
    // The constant is 31 December 1989 00:00 UTC in Unix time, so 0 gives 1989-12-31T00:00:00Z.
    std::time_t unix = static_cast<std::time_t>(seconds) + 631065600;
    std::tm utc{};
    ::gmtime_r(&unix, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string elevation(float altitude) {
    // Values this large stand for an unknown altitude and produce no element at all.
    if (altitude >= 1e24f) return {};
    char text[48];
    std::snprintf(text, sizeof text, "<ele>%.2f</ele>", static_cast<double>(altitude));
    return text;
}

std::string point(const char* element, const Waypoint& w, const char* indent, bool windows1252) {
    std::string time =
        w.time != kNoTime && w.time != 0 ? "<time>" + timeText(w.time) + "</time>" : "";
    // GPX fixes the order of the children: elevation, time, name, comment.
    return std::string(indent) + position(element, w.latitude, w.longitude) +
           elevation(w.altitude) + time + "<name>" + escaped(w.identifier, windows1252) +
           "</name><cmt>" + escaped(w.comment, windows1252) + "</cmt></" + element + ">\n";
}

}  // namespace

std::string gpxOf(const SimulatedReceiver& receiver) {
    bool windows1252 = receiver.model() != nullptr && receiver.model()->mixedCase;
    std::string gpx =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"gps-sim\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    // Waypoints, then routes, then tracks is the order the GPX schema asks for.
    for (const Waypoint& w : receiver.waypoints()) gpx += point("wpt", w, "  ", windows1252);
    for (const Route& route : receiver.routes()) {
        gpx += "  <rte><name>" + escaped(route.comment, windows1252) + "</name><number>" +
               std::to_string(route.number) + "</number>\n";
        for (const Waypoint& w : route.points) gpx += point("rtept", w, "    ", windows1252);
        gpx += "  </rte>\n";
    }
    // One track, or one for each header; a segment starts at each new-track
    // flag inside it.
    const auto& track = receiver.track();
    const auto& headers = receiver.trackHeaders();
    std::size_t header = 0;
    bool open = false;
    for (std::size_t i = 0; i < track.size(); ++i) {
        const TrackPoint& p = track[i];
        // True when one or more headers begin at or before this point and have not been used yet.
        // When several do, the first gives the name and the others are passed over.
        bool named = header < headers.size() && headers[header].first <= i;
        if (named || !open) {
            if (open) gpx += "  </trkseg></trk>\n";
            gpx += "  <trk>";
            if (named) gpx += "<name>" + escaped(headers[header].name, windows1252) + "</name>";
            gpx += "<trkseg>\n";
            while (header < headers.size() && headers[header].first <= i) ++header;
            open = true;
        } else if (p.newTrack == 1) {
            gpx += "  </trkseg><trkseg>\n";
        }
        gpx += "    " + position("trkpt", p.latitude, p.longitude) + elevation(p.altitude);
        // 0 and FFFFFFFFh: no time.
        if (p.time != 0 && p.time != 0xFFFFFFFFu) gpx += "<time>" + timeText(p.time) + "</time>";
        gpx += "</trkpt>\n";
    }
    // An empty track never opened an element, so there is none to close.
    if (open) gpx += "  </trkseg></trk>\n";
    return gpx + "</gpx>\n";
}

}  // namespace plotkeep::sim
