#pragma once
// A conversion's report without a screen: it keeps the notices, how far
// the reads and the points have come, and lets no signal in.

#include <cstdint>
#include <string>
#include <vector>

#include "convert/report.h"

namespace plotkeep::convert {

class RecordingReport : public ConversionReport {
public:
    void beforeRead(std::uint64_t n) override {
        reads = n + 1 > reads ? n + 1 : reads;
        ++calls;
    }
    void started() override {}
    void dot(long long records) override { points.push_back(records); }
    void notice(const std::string& change) override { notices.push_back(change); }

    std::uint64_t reads = 0;  // the most reads of one file
    std::uint64_t calls = 0;  // beforeRead calls, all files
    std::vector<long long> points;
    std::vector<std::string> notices;
};

}  // namespace plotkeep::convert
