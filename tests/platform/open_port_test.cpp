#include "platform/open_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/fake_console.h"
#include "platform/fake_serial_port.h"
#include "platform/termios_serial_port.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace plotkeep::platform {
namespace {

namespace fs = std::filesystem;
using testing::runUnprivileged;
using testing::TempDir;

TEST(PortChoice, Com2OnlyForTwo) {
    const std::pair<const char*, PortChoice> cases[] = {
        {"2", PortChoice::com2}, {"1", PortChoice::com1},  {"", PortChoice::com1},
        {"3", PortChoice::com1}, {" 2", PortChoice::com1}, {"2 ", PortChoice::com1},
        {"02", PortChoice::com1}};
    for (auto [intf, choice] : cases) EXPECT_EQ(portChoiceOf(intf), choice) << '"' << intf << '"';
}

TEST(OpenChosenPort, OpensThePortOfTheSettingInTheGivenConfiguration) {
    FakeConsole console;
    FakeSerialPorts ports;
    EXPECT_NE(openChosenPort(console, ports, "2", LinkConfig::binaryLink), nullptr);
    EXPECT_EQ(ports.line().choice(), PortChoice::com2);
    EXPECT_EQ(ports.line().config(), LinkConfig::binaryLink);
    EXPECT_EQ(console.beeps(), 0);
}

TEST(OpenChosenPort, PortNotAvailableWhereTheCursorStandsWithABeepAndAKey) {
    FakeConsole console;
    FakeSerialPorts ports;
    ports.makeUnavailable();
    console.moveTo(7, 1);
    console.type("q");
    EXPECT_EQ(openChosenPort(console, ports, "1", LinkConfig::textLink), nullptr);
    EXPECT_EQ(console.row(7), "Serial port not available !");
    EXPECT_EQ(console.beeps(), 1);
    EXPECT_FALSE(console.keysLeft());
}

// A serial line of our own: a pseudo-terminal whose device side stands in
// for the receiver's port, linked as COM1 in a directory that a user
// without privileges may enter.
class PortOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        device_ = ::ptsname(master_);
        ::chmod(dir_.path().c_str(), 0755);
        fs::create_symlink(device_, "COM1");
    }
    void TearDown() override {
        if (master_ >= 0) ::close(master_);
    }

    // The two rows the download would show, as the user sees them.
    static std::string rowsOfOpening() {
        FakeConsole console;
        console.type("k");
        TermiosSerialPorts ports;
        auto port = openChosenPort(console, ports, "1", LinkConfig::binaryLink);
        if (port) return "opened";
        return console.row(1) + " / " + console.row(2);
    }

    // What open() of the device says, as a program that is not ours finds it.
    std::string otherProgramOpens() const {
        int fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return std::strerror(errno);
        ::close(fd);
        return "opened";
    }

    TempDir dir_;
    int master_ = -1;
    std::string device_;
};

TEST_F(PortOnPty, OpensWithoutAWord) { EXPECT_EQ(rowsOfOpening(), "opened"); }

TEST_F(PortOnPty, MissingDeviceIsNamedUnderTheMessage) {
    struct {
        const char* link;
        const char* rows;
    } cases[] = {
        {"/nowhere/ttyUSB7", "Serial port not available ! / No such port: /nowhere/ttyUSB7"},
        // Relative links are followed from where they stand, up to the name
        // that is missing.
        {"adapter", "Serial port not available ! / No such port: gone"},
        // Cut to one row.
        {"/dev/serial/by-id/usb-Prolific_Technology_Inc-port0",
         "Serial port not available ! / No such port: /dev/serial/by-id/usb-Prol"},
    };
    fs::create_symlink("gone", "adapter");
    for (const auto& c : cases) {
        fs::remove("COM1");
        fs::create_symlink(c.link, "COM1");
        EXPECT_EQ(rowsOfOpening(), c.rows) << c.link;
    }
}

TEST_F(PortOnPty, PortLockedByAnotherProgramIsInUse) {
    int other = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(rowsOfOpening(), "Serial port not available ! / Port in use by another program");
    ::close(other);
    EXPECT_EQ(rowsOfOpening(), "opened");
}

// gpsd and screen hold their port in exclusive mode instead of locking it:
// a user without privileges finds open() refused with EBUSY, root finds it
// open and the mode set.
TEST_F(PortOnPty, PortInExclusiveUseByAnotherProgramIsInUse) {
    ::chmod(device_.c_str(), 0666);
    int other = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::ioctl(other, TIOCEXCL), 0);
    const std::string inUse = "Serial port not available ! / Port in use by another program";
    EXPECT_EQ(rowsOfOpening(), inUse);
    std::optional<std::string> rows = runUnprivileged(rowsOfOpening);
    if (!rows) GTEST_SKIP() << "cannot give up root's privileges here";
    EXPECT_EQ(*rows, inUse);
    ::close(other);
}

// So two plotkeeps, or plotkeep and gpsd, never read one receiver together.
TEST_F(PortOnPty, OpenPortKeepsOtherProgramsOutUntilClosed) {
    ::chmod(device_.c_str(), 0666);
    {
        TermiosSerialPorts ports;
        auto port = ports.open(PortChoice::com1, LinkConfig::textLink);
        std::optional<std::string> other = runUnprivileged([&] { return otherProgramOpens(); });
        if (!other) GTEST_SKIP() << "cannot give up root's privileges here";
        EXPECT_EQ(*other, std::strerror(EBUSY));
    }
    EXPECT_EQ(runUnprivileged([&] { return otherProgramOpens(); }), "opened");
    EXPECT_EQ(runUnprivileged(rowsOfOpening), "opened");
}

TEST_F(PortOnPty, PortTheUserMayNotOpenSaysWhichGroupToJoin) {
    ::chmod(device_.c_str(), 0);
    std::optional<std::string> rows = runUnprivileged(rowsOfOpening);
    if (!rows) GTEST_SKIP() << "cannot give up root's privileges here";
    EXPECT_EQ(*rows, "Serial port not available ! / No permission: join group dialout");
}

TEST(PortProblemText, SaysTheSameWordsForEveryPortOfAKind) {
    struct {
        PortUnavailable failure;
        const char* text;
    } cases[] = {
        {PortUnavailable("x", PortProblem::noSuchPort, "/dev/ttyUSB0", ENOENT),
         "No such port: /dev/ttyUSB0"},
        {PortUnavailable("x", PortProblem::noPermission, "/dev/ttyUSB0", EACCES),
         "No permission: join group dialout"},
        {PortUnavailable("x", PortProblem::inUse, "/dev/ttyUSB0", EBUSY),
         "Port in use by another program"},
        {PortUnavailable("x"), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(portProblemText(c.failure), c.text);
}

}  // namespace
}  // namespace plotkeep::platform
