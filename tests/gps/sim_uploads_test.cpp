// The simulated receiver checks what a host uploads as a later receiver
// would: a packet that does not fit its type (short, long, a string without
// its NUL or longer than its limit, a wrong dtyp) is refused with a NAK;
// identifiers the model does not take, routes without their links and
// track points before their header are told. The packets are made here
// from the layouts, not by the simulator's own code.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/models.h"
#include "sim/receiver.h"
#include "sim_host.h"

namespace plotkeep::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends only the characters, so a caller writes a string's NUL itself and can also add
// fixed-width fields that have none.
void add(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// A D108 (or D109, D110 with type) waypoint with the given strings, each
// ended by a NUL unless the last is cut.
Bytes waypoint(std::uint16_t type, std::vector<std::string> strings, bool lastNul = true,
               std::uint8_t dtyp = 1) {
    // The fixed part is built strictly in order, because every later offset depends on it: it
    // takes 48 bytes for type 108, 52 for 109 and 62 for 110, and the strings follow directly.
    Bytes d;
    if (type != 108) d.push_back(dtyp);
    d.push_back(0);  // class
    // Type 108 has two bytes here and the others one, but those began with a dtyp, so the
    // attributes byte lands at offset 3 in each type.
    if (type == 108)
        d.insert(d.end(), {0xFF, 0});  // colour, display
    else
        d.push_back(0x1F);  // colour and display
    d.push_back(type == 108 ? 0x60 : type == 109 ? 0x70 : 0x80);
    d.insert(d.end(), {18, 0});  // symbol
    d.insert(d.end(), 6, 0);
    d.insert(d.end(), 12, 0xFF);                                              // subclass
    // Two little-endian semicircle values, latitude first: 0x22000000 is 47.8125 degrees north,
    // 0x0B000000 is 15.46875 degrees east.
    d.insert(d.end(), {0, 0, 0, 0x22, 0, 0, 0, 0x0B});                        // position
    for (int i = 0; i < 3; ++i) d.insert(d.end(), {0xF9, 0x02, 0x15, 0x50});  // 1.0e25
    // State and country are two fixed bytes each, blank here, so no NUL may follow them.
    add(d, "    ");
    if (type != 108) d.insert(d.end(), 4, 0xFF);  // ete
    if (type == 110) {
        d.insert(d.end(), {0xF9, 0x02, 0x15, 0x50});
        d.insert(d.end(), 4, 0xFF);
        d.insert(d.end(), {0, 0});
    }
    // Strings not given become empty ones, so {"HOME"} ends in HOME and six NULs, ten bytes in
    // all. With lastNul false it is the sixth, empty string that loses its NUL, not HOME, and the
    // packet ends one byte early.
    strings.resize(6);
    for (std::size_t i = 0; i < strings.size(); ++i) {
        add(d, strings[i]);
        if (i + 1 < strings.size() || lastNul) d.push_back(0);
    }
    return d;
}

// The head is taken by value and grown into the packet: {1, 0xFF} with "DAY 1" gives 8 bytes, a
// track header, and an empty head gives a route header that is the name alone.
Bytes textPacket(Bytes head, const std::string& text) {
    add(head, text);
    head.push_back(0);
    return head;
}

// D210: class, 18 subclass bytes, an identifier.
Bytes link() {
    // The class goes low byte first, and the lone NUL at the end is the empty identifier, which
    // makes 21 bytes.
    Bytes d{3, 0};
    d.insert(d.end(), 18, 0);
    d.push_back(0);
    return d;
}

// Answers and problem are checked separately, since a packet can be acknowledged and still be told
// as a problem.
struct Case {
    const char* what;
    const char* model;
    std::vector<std::pair<std::uint8_t, Bytes>> packets;
    std::vector<std::uint8_t> answers;  // 6 ACK, 21 NAK, one per packet
    std::string problem;                // in the first problem; "" none
    int command = -1;                   // of the transfer complete packet; -1: the kind's
    int announced = -1;                 // in the records packet; -1: the packets'
};

TEST(SimulatedUploads, AreCheckedAsTheReceiverWould) {
    // A D301 point of 21 bytes: position, time, altitude, depth and the flag that starts a track.
    // The D300 case sends its first 13 bytes, the length of a D300 point, which ends inside the
    // altitude of a D301.
    const Bytes track = {0, 0, 0, 0x22, 0, 0, 0, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Limits in the texts count differently: 51 letters of comment are told as 52 bytes because
    // the NUL counts, while the identifier limits of 6 and 14 count characters without it.
    const Case cases[] = {
        {"a good D108", "etrex", {{35, waypoint(108, {"HOME", "MY HOUSE"})}}, {6}, ""},
        {"a string without its NUL",
         "etrex",
         {{35, waypoint(108, {"HOME"}, false)}},
         {21},
         "a string without its NUL"},
        {"a comment too long",
         "etrex",
         {{35, waypoint(108, {"HOME", std::string(51, 'C')})}},
         {21},
         "a string of 52 bytes, more than 51"},
        {"bytes after the strings",
         "etrex",
         {{35,
           [] {
               Bytes d = waypoint(108, {"HOME"});
               // One byte past the sixth NUL, so all strings are whole and only the packet's end
               // is wrong.
               d.push_back('X');
               return d;
           }()}},
         {21},
         "1 bytes after the end of its type"},
        {"a packet too short",
         "gpsmap76",
         {{35,
           [] {
               Bytes d = waypoint(109, {"HOME"});
               // 40 bytes is less than the 52 of the fixed part, so the packet breaks off before
               // any string begins.
               d.resize(40);
               return d;
           }()}},
         {21},
         "shorter than its type"},
        {"a D109 of dtyp 0",
         "gpsmap76",
         {{35, waypoint(109, {"HOME"}, true, 0)}},
         {21},
         "a dtyp that is not 1"},
        {"UTF-8 to the Venture HC",
         "etrex-venture-hc",
         {{35, waypoint(110, {"Gr\xC3\xB6\xC3\x9F"
                              "e"})}},
         {6},
         "UTF-8 bytes, not Windows-1252"},
        {"Windows-1252 to the Venture HC",
         "etrex-venture-hc",
         {{35, waypoint(110, {"Gr\xF6\xDF"
                              "e Haus"})}},
         {6},
         ""},
        {"lower case to the eTrex",
         "etrex",
         {{35, waypoint(108, {"home"})}},
         {6},
         "characters a receiver does not take"},
        {"7 characters to the eTrex",
         "etrex",
         {{35, waypoint(108, {"HOUSE12"})}},
         {6},
         "7 characters, more than 6"},
        {"15 characters to the Venture HC",
         "etrex-venture-hc",
         {{35, waypoint(110, {"Fifteen letters"})}},
         {6},
         "15 characters, more than 14"},
        {"points without their link",
         "etrex",
         {{29, textPacket({}, "TRIP")}, {30, waypoint(108, {"A1"})}, {30, waypoint(108, {"B2"})}},
         {6, 6, 6},
         "two points without a link"},
        {"a route that ends in a link",
         "etrex",
         {{29, textPacket({}, "TRIP")}, {30, waypoint(108, {"A1"})}, {98, link()}},
         {6, 6, 6},
         "a route ends in a link"},
        {"a route with its links",
         "gpsv",
         {{29, textPacket({}, "TRIP")},
          {30, waypoint(108, {"A1"})},
          {98, link()},
          {30, waypoint(108, {"B2"})}},
         {6, 6, 6, 6},
         ""},
        {"a track point before its header",
         "gpsmap76",
         {{34, track}},
         {6},
         "a track point before its track's header"},
        {"a track after its header",
         "gpsmap76",
         {{99, textPacket({1, 0xFF}, "DAY 1")}, {34, track}},
         {6, 6},
         ""},
        {"a header without its NUL",
         "gpsmap76",
         {{99, Bytes{1, 0xFF, 'D', 'A', 'Y'}}},
         {21},
         "a string without its NUL"},
        {"routes closed with the waypoints' command",
         "gpsv",
         {{29, textPacket({}, "TRIP")}, {30, waypoint(108, {"A1"})}},
         {6, 6},
         "transfer complete with command 7 after an upload of routes (4)",
         7},
        {"a count that is not what came",
         "gpsv",
         {{35, waypoint(108, {"A1"})}},
         {6},
         "the records packet announced 2, 1 came",
         -1,
         2},
        {"a D300 point to a D301 receiver",
         "etrex",
         {{99, textPacket({1, 0xFF}, "DAY 1")}, {34, Bytes(track.begin(), track.begin() + 13)}},
         {6, 21},
         "shorter than its type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReceiverOptions options;
        options.model = findModel(c.model);
        // A new receiver for each case, so problems and the count of uploads start from nothing.
        SimulatedReceiver receiver(options);
        SimHost host(receiver);
        // The count is sent low byte first with a zero high byte, so a case can announce at most
        // 255 packets.
        host.send(27, {static_cast<std::uint8_t>(c.announced >= 0 ? std::size_t(c.announced)
                                                                  : c.packets.size()),
                       0});
        for (const auto& [id, data] : c.packets) host.send(id, data);
        // The command follows from the headers and points sent: 4 for a route header, 6 for track
        // packets, otherwise 7. Route points and links do not change it, so a route case needs its
        // packet 29.
        int kind = 7;
        for (const auto& packet : c.packets) {
            if (packet.first == 29) kind = 4;
            if (packet.first == 34 || packet.first == 99) kind = 6;
        }
        host.send(12, {static_cast<std::uint8_t>(c.command >= 0 ? c.command : kind), 0});
        std::vector<std::uint8_t> answers;
        // The first data byte of an answer names the packet it answers; those to the records
        // packet (27) and the transfer complete packet (12) are dropped, which leaves one per
        // packet of the case.
        for (const auto& [id, data] : host.received())
            if (!data.empty() && data[0] != 27 && data[0] != 12) answers.push_back(id);
        EXPECT_EQ(answers, c.answers);
        if (c.problem.empty()) {
            // The message is evaluated only when the check fails, so front() is not called on an
            // empty list.
            EXPECT_TRUE(receiver.problems().empty()) << receiver.problems().front();
        } else {
            // This must stop the test rather than go on, because the next check takes front() of
            // the list.
            ASSERT_FALSE(receiver.problems().empty());
            // Only the first problem is compared, and by part of its text; problems told after it
            // do not fail the case.
            EXPECT_NE(receiver.problems().front().find(c.problem), std::string::npos)
                << receiver.problems().front();
        }
        // Holds for the cases with a NAK or a wrong command too: a refused packet does not keep
        // the upload from being counted.
        EXPECT_EQ(receiver.uploadsTaken(), 1);
    }
}

}  // namespace
}  // namespace plotkeep::sim
