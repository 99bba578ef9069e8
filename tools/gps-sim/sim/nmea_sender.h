#pragma once
// The NMEA side of the simulated receiver: what a Garmin hand-held sends
// when it is switched to NMEA 0183 output, paced as a 4800-baud line
// would deliver it. Used by the tracklog tests, by the tracklog benchmark
// and by the simulator program (its NMEA mode), so a tracklog can be tried
// without a receiver.
//
// The sender writes to a descriptor, normally the controlling side of a
// pseudo-terminal whose other side the program opens as its port.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plotkeep::sim {

struct LinePace {
    int baud = 4800;
    // Bytes handed over at once. 1 is a plain UART without a FIFO, the
    // worst case for the reader: one wake-up per character. A USB adapter
    // or a 16550 hands over several at a time.
    std::size_t piece = 1;
    // Times faster than real time: bursts 1/speed s apart, each byte on the
    // wire for 1/speed of its time at the baud rate, so a replay keeps the
    // shape of the line (bursts, gaps, a byte at a time) in less time.
    int speed = 1;
};

// The burst of second n: $GPRMC, $GPGLL and $PGRMZ of a point walking
// north-east, each with its checksum and CR LF, in the widths a Garmin
// GPS 45 uses (three decimals of minutes, six-digit times).
std::string nmeaBurst(int second);

// A Garmin frame as a receiver sends it: DLE, id, size, data, checksum,
// DLE ETX, with every DLE of size, data and checksum doubled.
std::string garminFrame(std::uint8_t id, std::string_view data);

// What a receiver left in GRMN mode that talks unasked sends in second n:
// one position frame (id 17: latitude and longitude in radians, two
// little-endian doubles) of the same walk as nmeaBurst.
std::string grmnBurst(int second);

// Cuts a recorded log into one-second bursts: each starts at a $GPRMC line
// (what comes before the first one is a burst of its own). A log without
// $GPRMC lines is one burst.
std::vector<std::string> burstsOf(std::string_view log);

// Sends the bursts, one starting each second from now (later when the one
// before has not gone out yet: the line is full), each byte at the time its
// stop bit would end on the wire. Returns the bytes sent; stops early when
// the other side has gone (the pseudo-terminal closed).
std::size_t sendBursts(int fd, const std::vector<std::string>& bursts, LinePace pace = {});

// The simulator's NMEA mode: the generated bursts for the given number of
// seconds (0: until the other side goes), or the recorded log replayed once.
struct NmeaMode {
    std::string logPath;  // empty: generated bursts
    int seconds = 0;
    LinePace pace;
    bool grmnFrames = false;  // grmnBurst in place of nmeaBurst
};
// Returns false when the log cannot be read.
bool runNmeaMode(int fd, const NmeaMode& mode);

}  // namespace plotkeep::sim
