#pragma once
// The simulated receiver's models that hold data (every one but the unit
// that gives positions only, and the two it began as), for the tests run
// over each of them, and their names as test names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/models.h"

namespace plotkeep::sim {

inline std::vector<std::string> dataModels() {
    std::vector<std::string> names;
    for (const Model& m : models())
        if (!m.original && typesOf(m, m.software).waypoint != 0) names.emplace_back(m.name);
    return names;
}

// "etrex-venture-hc" as "etrexventurehc": a test name has no dashes.
inline std::string modelTestName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    std::erase(name, '-');
    return name;
}

}  // namespace plotkeep::sim
