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

}  // namespace
}  // namespace plotkeep::gps
