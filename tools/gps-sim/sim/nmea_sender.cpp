/*
 * Builds the output of a receiver on an NMEA line and writes it to a descriptor at the pace of a
 * serial line. Text bursts, binary position frames or the pieces of a recorded log are made as
 * plain strings; PacedWriter then cuts each string into pieces and sleeps until a piece would have
 * finished on the wire. The burst number sets both the place on the walk and the earliest start,
 * so startBurst comes before send. A failed write ends the run.
 */
#include "sim/nmea_sender.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <thread>

namespace plotkeep::sim {
namespace {

using Steady = std::chrono::steady_clock;

// "$" text "*" two hex digits of the XOR of the text, CR LF.
std::string sentence(const std::string& text) {
    unsigned sum = 0;
    // The cast keeps a byte of 80h or more from being sign-extended, which would set bits above
    // the two hex digits of the tail.
    for (char c : text) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + text + tail;
}

// ddmm.mmm and dddmm.mmm, the widths of a GPS 45.
std::string minutesText(double degrees, int degreeDigits) {
    // Truncation splits off the whole degrees, so 48.20575 becomes 48 and 12.345 and prints as
    // 4812.345. It expects degrees of zero or more; the callers write N and E themselves.
    int whole = static_cast<int>(degrees);
    double minutes = (degrees - whole) * 60.0;
    char text[24];
    std::snprintf(text, sizeof text, "%0*d%06.3f", degreeDigits, whole, minutes);
    return text;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                // A full buffer is waited out without a limit, so a reader that stops reading
                // holds the sender here until it reads again or closes.
                pollfd out{fd, POLLOUT, 0};
                ::poll(&out, 1, -1);
                continue;
            }
            return false;  // EIO: the other side is gone
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Hands bytes over at the pace of the wire: start bit, eight data bits and
// a stop bit a byte, back to back while there is something to send.
class PacedWriter {
public:
    // Ten bits a byte: 4800 baud at speed 1 gives 2083333 ns, at speed 10 208333 ns. Baud and
    // speed must not be zero.
    PacedWriter(int fd, LinePace pace)
        : fd_(fd),
          pace_(pace),
          byteTime_(std::chrono::nanoseconds(10'000'000'000LL /
                                             (static_cast<long long>(pace.baud) * pace.speed))),
          start_(Steady::now()),
          wire_(start_) {}

    // The burst of second n does not start before that second (of the
    // replay's speed); when the
    // line is still busy with the last one, it follows it at once.
    void startBurst(int n) {
        Steady::time_point at =
            start_ +
            std::chrono::duration_cast<Steady::duration>(std::chrono::seconds(n)) / pace_.speed;
        if (wire_ < at) wire_ = at;
    }

    bool send(std::string_view bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += pace_.piece) {
            std::size_t size = std::min(pace_.piece, bytes.size() - at);
            // The time is added to the wire's own clock, not to the present, so a late wake-up
            // does not shift the bytes after it. The piece size must be at least 1 for the loop to
            // advance.
            wire_ += byteTime_ * static_cast<long>(size);
            std::this_thread::sleep_until(wire_);
            if (!writeAll(fd_, bytes.data() + at, size)) return false;
            sent_ += size;
        }
        return true;
    }

    std::size_t sent() const { return sent_; }

private:
    int fd_;
    LinePace pace_;
    Steady::duration byteTime_;
    Steady::time_point start_;
    Steady::time_point wire_;  // when the last byte handed over ends on the wire
    std::size_t sent_ = 0;
};

}  // namespace

std::string nmeaBurst(int second) {
    // 48 12.345 N, 16 22.123 E at 12:00:00 on 23 Dec 2026, 5 m a second.
    double lat = 48.0 + 12.345 / 60.0 + second * 0.00003;
    double lon = 16.0 + 22.123 / 60.0 + second * 0.00004;
    int clock = 12 * 3600 + second;
    // Second 3661 gives 130101. The hour wraps at midnight while the date in the sentence stays
    // the same.
    char time[16];
    std::snprintf(time, sizeof time, "%02d%02d%02d", clock / 3600 % 24, clock / 60 % 60,
                  clock % 60);
    std::string latText = minutesText(lat, 2);
    std::string lonText = minutesText(lon, 3);
    char altitude[8];
    std::snprintf(altitude, sizeof altitude, "%d", 560 + second % 7);
    return sentence("GPRMC," + std::string(time) + ",A," + latText + ",N," + lonText +
                    ",E,009.7,041.3,231226,003.1,E") +
           sentence("GPGLL," + latText + ",N," + lonText + ",E," + time + ",A") +
           sentence("PGRMZ," + std::string(altitude) + ",f,3");
}

std::string garminFrame(std::uint8_t id, std::string_view data) {
    constexpr char kDle = 0x10;
    std::string frame{kDle, static_cast<char>(id)};
    unsigned sum = id + static_cast<unsigned>(data.size());
    auto stuffed = [&](char byte) {
        frame.push_back(byte);
        if (byte == kDle) frame.push_back(kDle);
    };
    // A data size of 16, which grmnBurst sends, is itself a DLE and goes out doubled; the size and
    // the checksum count the data before doubling.
    stuffed(static_cast<char>(data.size()));
    for (char byte : data) {
        stuffed(byte);
        sum += static_cast<unsigned char>(byte);
    }
    stuffed(static_cast<char>((256 - sum % 256) % 256));
    frame += {kDle, 0x03};
    return frame;
}

std::string grmnBurst(int second) {
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    double position[] = {(48.0 + 12.345 / 60.0 + second * 0.00003) * kRadians,
                         (16.0 + 22.123 / 60.0 + second * 0.00004) * kRadians};
    std::string data;
    for (double value : position) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        // Shifting out the low byte first gives little-endian order whatever the order of the
        // machine.
        for (int byte = 0; byte < 8; ++byte) data.push_back(static_cast<char>(bits >> (8 * byte)));
    }
    return garminFrame(17, data);
}

std::vector<std::string> burstsOf(std::string_view log) {
    std::vector<std::string> bursts;
    std::size_t begin = 0;
    for (std::size_t at = 0; at < log.size();) {
        std::size_t end = log.find('\n', at);
        end = end == std::string_view::npos ? log.size() : end + 1;
        // The test against begin keeps a log that opens with $GPRMC from yielding an empty first
        // burst. Line ends stay in the bursts, and an empty log gives none.
        if (at > begin && log.substr(at, 6) == "$GPRMC") {
            bursts.emplace_back(log.substr(begin, at - begin));
            begin = at;
        }
        at = end;
    }
    if (begin < log.size()) bursts.emplace_back(log.substr(begin));
    return bursts;
}

std::size_t sendBursts(int fd, const std::vector<std::string>& bursts, LinePace pace) {
    PacedWriter writer(fd, pace);
    for (std::size_t n = 0; n < bursts.size(); ++n) {
        writer.startBurst(static_cast<int>(n));
        if (!writer.send(bursts[n])) break;
    }
    return writer.sent();
}

bool runNmeaMode(int fd, const NmeaMode& mode) {
    if (!mode.logPath.empty()) {
        std::ifstream in(mode.logPath, std::ios::binary);
        if (!in) return false;
        std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The count of bytes sent is dropped: a reader that leaves early still counts as success.
        sendBursts(fd, burstsOf(log), mode.pace);
        return true;
    }
    PacedWriter writer(fd, mode.pace);
    for (int n = 0; mode.seconds == 0 || n < mode.seconds; ++n) {
        writer.startBurst(n);
        if (!writer.send(mode.grmnFrames ? grmnBurst(n) : nmeaBurst(n))) break;
    }
    return true;
}

}  // namespace plotkeep::sim
