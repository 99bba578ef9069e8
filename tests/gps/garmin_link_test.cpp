// readPacket over the scripted fake line: the fake clock moves with the
// script, so the ten-second limits take no time.

#include "gps/garmin_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "gps/packets.h"
#include "platform/fake_console.h"
#include "platform/fake_serial_port.h"

namespace plotkeep::gps {
namespace {

using namespace std::chrono_literals;
using Reason = LinkStopped::Reason;

std::string frame(std::uint8_t id, std::vector<std::uint8_t> data) {
    Bytes bytes = encodeFrame(id, data);
    return {bytes.begin(), bytes.end()};
}

class ReadPacket : public ::testing::Test {
protected:
    Reason stopReason() {
        try {
            link.readPacket();
        } catch (const LinkStopped& stop) {
            return stop.reason;
        }
        ADD_FAILURE() << "a packet came";
        return Reason::aborted;
    }

    platform::FakeClock clock;
    platform::FakeSerialPorts ports{&clock};
    platform::FakeLine& line = ports.line();
    platform::FakeConsole console{line};
    std::unique_ptr<platform::SerialPort> port =
        ports.open(platform::PortChoice::com1, platform::LinkConfig::binaryLink);
    GarminLink link{*port, console, clock};
};

TEST_F(ReadPacket, FrameInPiecesIsPutTogether) {
    std::string whole = frame(34, {1, 0x10, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    for (char byte : whole) line.arrive(std::string(1, byte), 5ms);
    const Packet& packet = link.readPacket();
    EXPECT_EQ(packet.id, 34);
    EXPECT_EQ(packet.size, 13);
    EXPECT_EQ(packet.bytes[1], 0x10);
    EXPECT_EQ(line.written(), "");
}

TEST_F(ReadPacket, DamagedFrameIsAnsweredWithANak) {
    std::string damaged = frame(34, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    damaged[damaged.size() - 3] ^= 1;
    line.arrive(damaged);
    line.arrive(frame(34, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), 20ms);
    EXPECT_EQ(link.readPacket().id, 34);
    Bytes nak = negativeAcknowledgement(34);
    EXPECT_EQ(line.written(), std::string(nak.begin(), nak.end()));
}

TEST_F(ReadPacket, SilenceEndsAfterTenSeconds) {
    line.arrive(frame(12, {6, 0}), 11s);
    auto start = clock.now();
    EXPECT_EQ(stopReason(), Reason::noAnswer);
    EXPECT_EQ(clock.now() - start, kSilenceLimit);
}

// A receiver at another speed sends bytes all the time, none of them a frame.
TEST_F(ReadPacket, NoiseThatNeverMakesAFrameEndsAsSilence) {
    for (int i = 0; i < 30; ++i) line.arrive("\x55\xAA\x03", 500ms);
    EXPECT_EQ(stopReason(), Reason::noAnswer);
}

TEST_F(ReadPacket, EscapeEndsTheWait) {
    line.press("x", 1s);
    line.press("\x1b", 1s);
    EXPECT_EQ(stopReason(), Reason::aborted);
}

TEST_F(ReadPacket, HangUpEndsTheWait) {
    line.arrive("\x10\x22", 1s);
    line.hangUp(1s);
    EXPECT_EQ(stopReason(), Reason::hungUp);
}

TEST_F(ReadPacket, FiveDamagedFramesInARowAreATransmissionError) {
    std::string damaged = frame(35, std::vector<std::uint8_t>(58, 0x41));
    damaged[5] ^= 1;
    for (int i = 0; i < 5; ++i) line.arrive(damaged, 10ms);
    EXPECT_EQ(stopReason(), Reason::transmissionError);
    Bytes nak = negativeAcknowledgement(35);
    EXPECT_EQ(line.written().size(), 4 * nak.size());
}

// A device that chatters in another protocol: its frames come and are
// handed on (the download acknowledges or skips them), but the answer
// awaited is still due ten seconds after the link last moved on.
TEST_F(ReadPacket, FramesThatAreNotTheAnswerDoNotHoldTheWaitOpen) {
    std::string damaged = frame(51, std::vector<std::uint8_t>(64, 0x41));
    damaged[5] ^= 1;
    for (int i = 0; i < 30; ++i) line.arrive(i % 3 == 2 ? damaged : frame(51, {1, 2, 3}), 500ms);
    auto start = clock.now();
    int frames = 0;
    try {
        for (;;) {
            EXPECT_EQ(link.readPacket().id, 51);
            ++frames;
        }
    } catch (const LinkStopped& stop) {
        EXPECT_EQ(stop.reason, Reason::noAnswer);
    }
    EXPECT_EQ(clock.now() - start, kSilenceLimit);
    EXPECT_GT(frames, 10);
}

TEST_F(ReadPacket, AdvancedStartsTheLimitAgain) {
    line.arrive(frame(34, {1}), 6s);
    line.arrive(frame(34, {2}), 6s);
    line.arrive(frame(34, {3}), 6s);
    EXPECT_EQ(link.readPacket().bytes[0], 1);
    link.advanced();
    EXPECT_EQ(link.readPacket().bytes[0], 2);
    EXPECT_EQ(stopReason(), Reason::noAnswer);
}

Bytes joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::string textOf(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The receiver NAKs a packet of the program's last send: that one goes again,
// or the whole send when the NAK names none of them; the NAK is no packet.
struct NakCase {
    const char* name;
    std::vector<std::uint8_t> nakData;
    bool requestOnly;  // else the ACK only, or everything when neither
    bool ackOnly;
};

void PrintTo(const NakCase& c, std::ostream* os) { *os << c.name; }

class NakOfTheLastSend : public ReadPacket, public ::testing::WithParamInterface<NakCase> {};

TEST_P(NakOfTheLastSend, HasThePacketItNamesSentAgain) {
    const Bytes ack = acknowledgement(pid::kProductData);
    const Bytes request = encodeFrame(pid::kProductRequest, std::vector<std::uint8_t>{0x20});
    link.send(joined(ack, request));
    line.arrive(frame(pid::kNak, GetParam().nakData), 10ms);
    line.arrive(frame(pid::kProductData, {41, 0}), 10ms);
    EXPECT_EQ(link.readPacket().id, pid::kProductData);
    const Bytes again = GetParam().requestOnly ? request
                        : GetParam().ackOnly   ? ack
                                               : joined(ack, request);
    EXPECT_EQ(line.written(), textOf(joined(joined(ack, request), again)));
}

INSTANTIATE_TEST_SUITE_P(
    Naks, NakOfTheLastSend,
    ::testing::Values(NakCase{"Request", {pid::kProductRequest, 0}, true, false},
                      NakCase{"Ack", {pid::kAck, 0}, false, true},
                      NakCase{"OneByteId", {pid::kProductRequest}, true, false},
                      NakCase{"NoId", {}, false, false},
                      NakCase{"IdNotSent", {pid::kCommand, 0}, false, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ReadPacket, AFourthNakOfOnePacketIsATransmissionError) {
    const Bytes ack = acknowledgement(pid::kTrackPoint);
    link.send(ack);
    for (int i = 0; i < 4; ++i) line.arrive(frame(pid::kNak, {pid::kAck, 0}), 10ms);
    EXPECT_EQ(stopReason(), Reason::transmissionError);
    EXPECT_EQ(line.written(), textOf(ack) + textOf(ack) + textOf(ack) + textOf(ack));
}

TEST_F(ReadPacket, EachSendMayBeNakedThreeTimes) {
    for (int packet = 0; packet < 2; ++packet) {
        link.send(acknowledgement(pid::kTrackPoint));
        for (int i = 0; i < 3; ++i) line.arrive(frame(pid::kNak, {pid::kAck, 0}), 10ms);
        line.arrive(frame(pid::kTrackPoint, {1}), 10ms);
        EXPECT_EQ(link.readPacket().id, pid::kTrackPoint);
    }
    EXPECT_EQ(line.written().size(), 8 * acknowledgement(pid::kTrackPoint).size());
}

// A receiver left in NMEA mode: the link gives up at the second whole
// sentence instead of waiting out the limit.
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
const std::string kGll = "$GPGLL,4916.45,N,12311.12,W,225444,A*31\r\n";

TEST_F(ReadPacket, NmeaSentencesInsteadOfFramesEndTheWaitAtOnce) {
    line.arrive(kRmc.substr(0, 20), 100ms);
    line.arrive(kRmc.substr(20) + kGll.substr(0, 30), 100ms);
    line.arrive(kGll.substr(30), 100ms);
    line.arrive(kRmc, 1s);
    auto start = clock.now();
    EXPECT_EQ(stopReason(), Reason::nmeaText);
    EXPECT_EQ(clock.now() - start, 300ms);
}

TEST_F(ReadPacket, NmeaWithWrongChecksumsIsSilence) {
    std::string damaged = kGll;
    damaged[10] ^= 1;
    for (int i = 0; i < 12; ++i) line.arrive(damaged, 1s);
    EXPECT_EQ(stopReason(), Reason::noAnswer);
}

// Once a frame has come the receiver speaks the protocol; sentence-like
// bytes later (a waypoint's comment, say) are not taken for NMEA mode.
TEST_F(ReadPacket, NmeaAfterAFrameIsNotTakenForNmeaMode) {
    line.arrive(frame(pid::kProductData, {41, 0}), 10ms);
    line.arrive(kRmc + kGll + kRmc, 10ms);
    line.arrive("", 20s);
    EXPECT_EQ(link.readPacket().id, pid::kProductData);
    EXPECT_EQ(stopReason(), Reason::noAnswer);
}

}  // namespace
}  // namespace plotkeep::gps
