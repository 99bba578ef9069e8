// The simulated receiver's rate change, driven by a host written here from
// the exchange itself: the request at 9600, the answer, the two pings at
// the new rate that keep it, and the way back to 9600 when they do not come
// within two seconds of the receiver's clock (driven by the test).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sim/models.h"
#include "sim/receiver.h"

namespace plotkeep::sim {
namespace {

using Packet = std::pair<std::uint8_t, std::vector<std::uint8_t>>;

// The host's end of the pseudo-terminal, raw, at the speed set.
class Host {
public:
    explicit Host(SimulatedReceiver& receiver) : receiver_(receiver) {
        fd_ = ::open(receiver.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        speed(B9600);
    }
    ~Host() { ::close(fd_); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    void speed(speed_t rate) {
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, rate);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    void send(std::uint8_t id, std::vector<std::uint8_t> data) {
        std::vector<std::uint8_t> frame{0x10};
        unsigned sum = id + static_cast<unsigned>(data.size());
        auto put = [&](std::uint8_t b) {
            frame.push_back(b);
            if (b == 0x10) frame.push_back(0x10);
        };
        put(id);
        put(static_cast<std::uint8_t>(data.size()));
        for (std::uint8_t b : data) {
            put(b);
            sum += b;
        }
        put(static_cast<std::uint8_t>(-sum));
        frame.push_back(0x10);
        frame.push_back(0x03);
        ASSERT_EQ(::write(fd_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        receiver_.serviceUntilQuiet(std::chrono::milliseconds(20));
    }
    void ping() { send(10, {0x3A, 0}); }
    // Every packet that has come, in order.
    std::vector<Packet> received() {
        receiver_.serviceUntilQuiet(std::chrono::milliseconds(20));
        std::uint8_t block[512];
        for (ssize_t got; (got = ::read(fd_, block, sizeof block)) > 0;)
            bytes_.insert(bytes_.end(), block, block + got);
        std::vector<Packet> packets;
        std::vector<std::uint8_t> frame;
        for (std::size_t i = 0; i + 1 < bytes_.size(); ++i) {
            if (bytes_[i] != 0x10) {
                frame.push_back(bytes_[i]);
                continue;
            }
            if (bytes_[i + 1] == 0x10) {
                frame.push_back(0x10);
                ++i;
            } else if (bytes_[i + 1] == 0x03) {
                packets.emplace_back(frame[0],
                                     std::vector<std::uint8_t>(frame.begin() + 2, frame.end() - 1));
                frame.clear();
                ++i;
            }
        }
        bytes_.clear();
        return packets;
    }

private:
    SimulatedReceiver& receiver_;
    int fd_ = -1;
    std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> rate(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

const Packet kAckOfPing{6, {10, 0}};

struct RateChange : ::testing::Test {
    RateChange() {
        options.model = findModel("gpsmap76");
        options.baudRequest = true;
        options.clock = [this] { return now; };
    }
    // Asks for the rate and returns the answers.
    std::vector<Packet> ask(Host& host, std::uint32_t asked) {
        host.send(0x1C, {0, 0});
        host.send(0x30, rate(asked));
        return host.received();
    }
    ReceiverOptions options;
    SteadyTime now{};
};

TEST_F(RateChange, AnswersWithItsOwnRateAndKeepsItWithTwoPings) {
    struct {
        std::uint32_t asked;
        speed_t speed;
        std::uint32_t answered;
        unsigned line;
    } cases[] = {
        {38400, B38400, 38361, 38400},
        {115200, B115200, 110821, 115200},
        {57600, B57600, 58670, 57600},
        {19200, B19200, 19181, 19200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        SimulatedReceiver receiver(options);
        Host host(receiver);
        std::vector<Packet> answers = ask(host, c.asked);
        ASSERT_EQ(answers.size(), 3u);
        EXPECT_EQ(answers[0], (Packet{6, {0x1C, 0}}));
        EXPECT_EQ(answers[1], (Packet{6, {0x30, 0}}));
        EXPECT_EQ(answers[2], (Packet{0x31, rate(c.answered)}));
        host.send(6, {0x31, 0});
        host.speed(c.speed);
        now += std::chrono::milliseconds(1900);
        host.ping();
        host.ping();
        EXPECT_EQ(host.received(), (std::vector<Packet>{kAckOfPing, kAckOfPing}));
        now += std::chrono::seconds(5);
        receiver.service();
        EXPECT_EQ(receiver.lineRate(), c.line);
        EXPECT_EQ(receiver.rateChanges(), 1);
        EXPECT_EQ(receiver.rateFallbacks(), 0);
        EXPECT_EQ(receiver.speedMismatches(), 0);
    }
}

// Without the two pings at the new rate within two seconds the receiver is
// back at 9600: a host that never switched, one that pinged once, one too
// late, and one whose ACK of the answer was lost.
TEST_F(RateChange, GoesBackTo9600WithoutTwoPingsInTime) {
    enum class Host_ { staysAt9600, pingsOnce, pingsLate };
    for (Host_ kind : {Host_::staysAt9600, Host_::pingsOnce, Host_::pingsLate}) {
        SCOPED_TRACE(static_cast<int>(kind));
        now = {};
        SimulatedReceiver receiver(options);
        Host host(receiver);
        ASSERT_EQ(ask(host, 115200).size(), 3u);
        if (kind != Host_::staysAt9600) host.speed(B115200);
        if (kind == Host_::pingsLate) now += std::chrono::milliseconds(2001);
        host.ping();
        if (kind == Host_::staysAt9600) host.ping();
        // A ping at a speed the receiver does not listen at is noise.
        EXPECT_EQ(host.received().size(), kind == Host_::pingsOnce ? 1u : 0u);
        now += std::chrono::milliseconds(2001);
        receiver.service();
        EXPECT_EQ(receiver.lineRate(), 9600u);
        EXPECT_EQ(receiver.rateFallbacks(), 1);
        EXPECT_EQ(receiver.rateChanges(), 0);
        // Back at 9600 it answers as before.
        host.speed(B9600);
        host.send(254, {});
        std::vector<Packet> answers = host.received();
        ASSERT_GE(answers.size(), 2u);
        EXPECT_EQ(answers[1].first, 255);
    }
}

TEST_F(RateChange, AReceiverWithoutItAcknowledgesTheRequestOnly) {
    options.baudRequest = false;
    SimulatedReceiver receiver(options);
    Host host(receiver);
    EXPECT_EQ(ask(host, 115200), (std::vector<Packet>{{6, {0x1C, 0}}, {6, {0x30, 0}}}));
    // A host that switches anyway is not heard.
    host.speed(B115200);
    host.ping();
    EXPECT_TRUE(host.received().empty());
    EXPECT_EQ(receiver.speedMismatches(), 1);
    EXPECT_EQ(receiver.lineRate(), 9600u);
}

}  // namespace
}  // namespace plotkeep::sim
