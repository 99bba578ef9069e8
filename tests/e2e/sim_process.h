#pragma once
// A simulated receiver (gps-sim, nmea-sim) running in the background for one
// test. The first line it prints is its device; the test links COM1 to it.

#include <sys/types.h>

#include <string>
#include <vector>

namespace plotkeep::e2e {

class SimProcess {
public:
    // command: the program and its arguments.
    explicit SimProcess(std::vector<std::string> command);
    // Ends it with SIGTERM and waits for it.
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Empty when it could not be started.
    const std::string& path() const { return path_; }

private:
    pid_t pid_ = -1;
    std::string path_;
};

// The commands of the simulated receivers, with the options given, each made
// in this one place: gps-sim for the Garmin protocol, and for NMEA nmea-sim,
// until gps-sim speaks NMEA itself (then: gps-sim --nmea).
std::vector<std::string> garminReceiver(std::vector<std::string> options);
std::vector<std::string> nmeaReceiver(std::vector<std::string> options);

}  // namespace plotkeep::e2e
