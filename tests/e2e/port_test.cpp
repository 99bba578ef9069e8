// The real program meeting a port it cannot open: the message stays where
// it was, and the row below says what the user can do about it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/tmux.h"
#include "support/screens.h"
#include "support/temp_dir.h"

namespace plotkeep::e2e {
namespace {

namespace fs = std::filesystem;
using plotkeep::testing::kDefaultSettingsFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

class PortOnTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        writeFile(dir.path() / "plotkeep.ini", kDefaultSettingsFile);
        ::chmod(dir.path().c_str(), 0755);
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        device = ::ptsname(master);
    }
    void TearDown() override {
        if (master >= 0) ::close(master);
    }

    TmuxSession& start(const std::string& com1,
                       std::vector<std::string> command = {PLOTKEEP_BINARY}) {
        fs::create_symlink(com1, dir.path() / "COM1");
        TmuxSession::Options options;
        options.directory = dir.path();
        options.command = std::move(command);
        session.emplace(options);
        EXPECT_TRUE(session->waitForMainMenu()) << session->capture();
        return *session;
    }

    // The download's rows and the tracklog's, each followed by the main
    // menu after a key.
    void expectRows(TmuxSession& tmux, const std::string& reason) {
        tmux.type("12");
        EXPECT_TRUE(tmux.waitForRow(14, "Serial port not available !")) << tmux.capture();
        EXPECT_TRUE(tmux.waitForRow(15, reason)) << tmux.capture();
        tmux.type(" ");
        ASSERT_TRUE(tmux.waitForMainMenu()) << tmux.capture();
        tmux.type("2");
        EXPECT_TRUE(tmux.waitForRow(3, "Serial port not available !")) << tmux.capture();
        EXPECT_TRUE(tmux.waitForRow(4, reason)) << tmux.capture();
        tmux.type(" ");
        ASSERT_TRUE(tmux.waitForMainMenu()) << tmux.capture();
    }

    TempDir dir;
    int master = -1;
    std::string device;
    std::optional<TmuxSession> session;
};

TEST_F(PortOnTerminal, MissingDeviceIsNamed) {
    TmuxSession& tmux = start("/dev/ttyUSB97");
    expectRows(tmux, "No such port: /dev/ttyUSB97");
}

TEST_F(PortOnTerminal, PortHeldByAnotherProgramIsInUse) {
    int other = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    TmuxSession& tmux = start(device);
    expectRows(tmux, "Port in use by another program");
    ::close(other);
}

// Root runs the program as nobody, as setpriv would for a user who is not
// in the dialout group; anyone else meets a device they may not open.
TEST_F(PortOnTerminal, PortTheUserMayNotOpenSaysWhichGroupToJoin) {
    ::chmod(device.c_str(), 0);
    std::vector<std::string> command = {PLOTKEEP_BINARY};
    if (::geteuid() == 0) {
        if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
        command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                   PLOTKEEP_BINARY};
    }
    TmuxSession& tmux = start(device, command);
    expectRows(tmux, "No permission: join group dialout");
}

}  // namespace
}  // namespace plotkeep::e2e
