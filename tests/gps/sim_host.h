#pragma once
// A host written from the framing for the tests of the simulated receiver:
// the host's end of its pseudo-terminal, raw, at the speed set; it sends
// packets and takes what has come, serving the receiver meanwhile.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "sim/receiver.h"

namespace plotkeep::sim {

using Packet = std::pair<std::uint8_t, std::vector<std::uint8_t>>;

// The host's end of the pseudo-terminal, raw, at the speed set.
class SimHost {
public:
    explicit SimHost(SimulatedReceiver& receiver) : receiver_(receiver) {
        fd_ = ::open(receiver.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        speed(B9600);
    }
    ~SimHost() { ::close(fd_); }
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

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
        receiver_.serviceUntilQuiet(std::chrono::milliseconds(3));
    }
    void ping() { send(10, {0x3A, 0}); }
    // Every packet that has come, in order.
    std::vector<Packet> received() {
        receiver_.serviceUntilQuiet(std::chrono::milliseconds(3));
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
                ++stuffing.doubled;
                ++i;
            } else if (bytes_[i + 1] == 0x03) {
                if (frame[1] == 0x10) ++stuffing.sizes;
                if (frame.back() == 0x10) ++stuffing.checksums;
                packets.emplace_back(frame[0],
                                     std::vector<std::uint8_t>(frame.begin() + 2, frame.end() - 1));
                frame.clear();
                ++i;
            }
        }
        bytes_.clear();
        return packets;
    }

    // The DLEs doubled in what came: all, as a packet's size, as its
    // checksum.
    struct {
        std::size_t doubled = 0;
        std::size_t sizes = 0;
        std::size_t checksums = 0;
    } stuffing;

private:
    SimulatedReceiver& receiver_;
    int fd_ = -1;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace plotkeep::sim
