#pragma once
// gpsbabel (or another host program) run against the simulated receiver,
// which this process serves until the host has ended (at most a minute).

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "sim/receiver.h"
#include "support/temp_dir.h"

namespace plotkeep::gps {

// A host program (its name first in command) against the receiver. Its
// standard error goes to babel.err in the current directory, shown when
// it fails. With exitStatus, a failure is the caller's to judge: its exit
// status (or -1) is put there.
inline void runHost(sim::SimulatedReceiver& receiver, std::vector<std::string> command,
                    int* exitStatus = nullptr) {
    pid_t child = ::fork();
    if (child == 0) {
        std::freopen("babel.err", "w", stderr);
        std::vector<char*> argv;
        for (std::string& a : command) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "gpsbabel did not finish";
        }
        pollfd fd{receiver.fd(), POLLIN, 0};
        ::poll(&fd, 1, 20);
        receiver.service();
    }
    receiver.serviceUntilQuiet();
    if (exitStatus != nullptr) {
        *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << plotkeep::testing::readFile("babel.err");
}

// gpsbabel as the host.
inline void runGpsbabel(sim::SimulatedReceiver& receiver, std::vector<std::string> arguments,
                        int* exitStatus = nullptr) {
    arguments.insert(arguments.begin(), "gpsbabel");
    runHost(receiver, std::move(arguments), exitStatus);
}

}  // namespace plotkeep::gps
