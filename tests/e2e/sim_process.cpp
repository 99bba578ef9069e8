/*
 * Runs a program in the background with its output on a pipe and keeps the first line it prints.
 * The constructor blocks until that line has ended or the output closes, and the destructor stops
 * the program and reaps it.
 */
#include "e2e/sim_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace plotkeep::e2e {

SimProcess::SimProcess(std::vector<std::string> command) {
    int out[2];
    if (command.empty() || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> argv;
        for (std::string& arg : command) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // Read one byte at a time up to the line end. If the program cannot be executed, the pipe
    // closes and the path stays empty.
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') path_ += c;
    ::close(out[0]);
}

SimProcess::~SimProcess() {
    // A failed start leaves -1 here, and kill() with -1 would signal every process the user is
    // allowed to signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

namespace {

std::vector<std::string> withOptions(std::vector<std::string> command,
                                     std::vector<std::string> options) {
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

}  // namespace

std::vector<std::string> garminReceiver(std::vector<std::string> options) {
    return withOptions({PLOTKEEP_GPS_SIM}, std::move(options));
}

std::vector<std::string> nmeaReceiver(std::vector<std::string> options) {
    return withOptions({PLOTKEEP_GPS_SIM, "--nmea"}, std::move(options));
}

}  // namespace plotkeep::e2e
