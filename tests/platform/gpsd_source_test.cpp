// gpsd's socket as a port: the addresses taken, the watch libgps makes and
// sends once the connection stands, a close as a hang-up, a refusal as no
// gpsd, against a listening socket of the test's own.

#include "platform/gpsd_source.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <string>

namespace plotkeep::platform {
namespace {

// One row of the address table. When host is null the text must be refused and port is not looked
// at.
struct AddressCase {
    const char* text;
    const char* host;  // nullptr: refused
    const char* port;
};

// Either part may be left out and is then filled in: ":3000" gives localhost, "gps.lan" gives port
// 2947. Brackets keep the colons of an IPv6 host apart from the one before the port, so "a:b:c"
// without them is refused. A colon at the end needs a number after it, and 0 and 65536 lie just
// outside the valid ports.
TEST(GpsdAddress, TakesHostAndPortAsWritten) {
    const AddressCase cases[] = {
        {"", "localhost", "2947"},           {"gps.lan", "gps.lan", "2947"},
        {"gps.lan:3000", "gps.lan", "3000"}, {":3000", "localhost", "3000"},
        {"[::1]:2948", "::1", "2948"},       {"[::1]", "::1", "2947"},
        {"host:", nullptr, nullptr},         {"host:0", nullptr, nullptr},
        {"host:65536", nullptr, nullptr},    {"host:12a", nullptr, nullptr},
        {"a:b:c", nullptr, nullptr},         {"[::1", nullptr, nullptr},
        {"[::1]x", nullptr, nullptr},        {"two words", nullptr, nullptr},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<GpsdAddress> address = GpsdAddress::parse(c.text);
        ASSERT_EQ(address.has_value(), c.host != nullptr);
        // Refused rows stop here, which also keeps their null host out of the string comparisons.
        if (!address) continue;
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
    }
    // The host is stored without brackets, so text has to put them back for the result to be
    // readable as an address again.
    EXPECT_EQ(GpsdAddress::parse("[::1]:2948")->text(), "[::1]:2948");
    EXPECT_EQ(noGpsdText(*GpsdAddress::parse("gps.lan")), "No gpsd at gps.lan:2947");
}

// Plays gpsd within the test's own thread. That works because the kernel completes a connection to
// a listening socket before accept is called, so a test can connect first and accept afterwards.
class GpsdSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, which lets the kernel pick a free one; getsockname reads it back for
        // address_.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener_, 1), 0);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        address_.host = "127.0.0.1";
        address_.port = std::to_string(ntohs(address.sin_port));
    }
    void TearDown() override {
        if (client_ >= 0) ::close(client_);
        ::close(listener_);
    }
    // What the program sent, once it has sent something.
    std::string received() {
        std::array<char, 512> buffer{};
        // Waits at most five seconds, so a program that sends nothing yields an empty string and a
        // failed comparison, not a hang.
        pollfd in{client_, POLLIN, 0};
        if (::poll(&in, 1, 5000) <= 0) return {};
        ssize_t got = ::recv(client_, buffer.data(), buffer.size(), 0);
        return got > 0 ? std::string(buffer.data(), static_cast<std::size_t>(got)) : "";
    }
    // Reads what the socket has, after waiting for it to be readable.
    std::size_t readFrom(SerialPort& port, std::string& text) {
        // A close or a refused connection also wakes the poll, and readAvailable then reports it
        // by throwing, which passes through to the test.
        pollfd in{port.waitHandle(), POLLIN, 0};
        ::poll(&in, 1, 5000);
        std::array<std::uint8_t, 512> buffer{};
        std::size_t got = port.readAvailable(buffer);
        text.assign(reinterpret_cast<const char*>(buffer.data()), got);
        return got;
    }

    int listener_ = -1;
    int client_ = -1;
    GpsdAddress address_;
    GpsdSockets sockets_;
};

TEST_F(GpsdSocketTest, WatchForNmeaGoesOutAfterTheGreeting) {
    // Set before connect, as the device has to appear in the watch.
    address_.device = "/dev/ttyUSB1";
    std::unique_ptr<SerialPort> port = sockets_.connect(address_);
    client_ = ::accept(listener_, nullptr, nullptr);
    ASSERT_GE(client_, 0);
    const std::string greeting = "{\"class\":\"VERSION\"}\r\n";
    ASSERT_EQ(::send(client_, greeting.data(), greeting.size(), 0),
              static_cast<ssize_t>(greeting.size()));
    std::string text;
    ASSERT_EQ(readFrom(*port, text), greeting.size());
    EXPECT_EQ(text, greeting);
    EXPECT_EQ(received(), "?WATCH={\"enable\":true,\"nmea\":true,\"device\":\"/dev/ttyUSB1\"};\n");

    const std::string sentence = "$GPRMC,...\r\n";
    ::send(client_, sentence.data(), sentence.size(), 0);
    readFrom(*port, text);
    EXPECT_EQ(text, sentence);
    ::close(client_);
    // Marks the descriptor as closed, so that TearDown does not close it a second time.
    client_ = -1;
    EXPECT_THROW(readFrom(*port, text), PortHungUp);
}

TEST_F(GpsdSocketTest, NothingListeningIsNoGpsd) {
    ::close(listener_);
    // Never bound or listening; it only gives TearDown a valid descriptor to close, while the port
    // in address_ now has no listener.
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    try {
        std::unique_ptr<SerialPort> port = sockets_.connect(address_);
        // Refused later: the connection was under way.
        std::string text;
        readFrom(*port, text);
        ADD_FAILURE() << "no refusal";
    } catch (const PortUnavailable& failure) {
        // The refusal must look the same whether it came from connect or from the first read.
        EXPECT_EQ(std::string(failure.what()), "No gpsd at 127.0.0.1:" + address_.port);
        EXPECT_EQ(failure.problem, PortProblem::noSuchPort);
    }
}

}  // namespace
}  // namespace plotkeep::platform
