#pragma once
// The APRS history lines written here, read by direwolf's decode_aprs as
// packets of a station: what it says each of them is.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace plotkeep::convert::testkit {

inline bool haveDecodeAprs() { return std::system("command -v decode_aprs >/dev/null 2>&1") == 0; }

struct Report {
    double latitude = 0;
    double longitude = 0;
    std::string symbol;  // decode_aprs's name of it
    bool hasAltitude = false;
    long altitude = 0;  // feet
};

// Every line of the history (its lines without their line ends), decoded in
// the current directory. The information field starts at the "@" in column
// 18; before it stand the name and the time stamp of the history file's own
// format. A line that decode_aprs finds invalid fails the test, and so does
// one that does not come out as a position report.
inline std::vector<Report> decodeAprs(const std::vector<std::string>& history) {
    std::string packets;
    for (const std::string& line : history) {
        EXPECT_EQ(line.substr(16, 2), " @") << line;
        packets += "N0CALL>APRS:" + line.substr(17) + "\n";
    }
    plotkeep::testing::writeFile("packets.txt", packets);
    EXPECT_EQ(std::system("decode_aprs packets.txt >decoded.txt 2>&1"), 0);
    std::string text = std::regex_replace(plotkeep::testing::readFile("decoded.txt"),
                                          std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
    static const std::regex kPosition(
        R"(^([NS]) (\d+) (-?[\d.]+), ([EW]) (\d+) (-?[\d.]+), 0 MPH, course 0(, alt (-?\d+) ft)?$)");
    static const std::regex kKind(R"(^Position with time, ([^,]+),)");
    std::vector<Report> reports;
    std::vector<bool> positioned;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (line.starts_with("N0CALL>APRS:")) {
            reports.emplace_back();
            positioned.push_back(false);
        } else if (reports.empty()) {
            continue;
        } else if (std::regex_search(line, m, kKind)) {
            reports.back().symbol = m[1];
        } else if (std::regex_match(line, m, kPosition)) {
            double lat = std::stod(m[2]) + std::stod(m[3]) / 60;
            double lon = std::stod(m[5]) + std::stod(m[6]) / 60;
            reports.back().latitude = m[1] == "S" ? -lat : lat;
            reports.back().longitude = m[4] == "W" ? -lon : lon;
            reports.back().hasAltitude = m[7].matched;
            if (m[7].matched) reports.back().altitude = std::stol(m[8]);
            positioned.back() = true;
        } else if (line.find("nvalid") != std::string::npos ||
                   line.find("rror") != std::string::npos) {
            ADD_FAILURE() << "decode_aprs: " << line;
        }
    }
    EXPECT_EQ(reports.size(), history.size()) << text;
    for (std::size_t i = 0; i < positioned.size(); ++i)
        EXPECT_TRUE(positioned[i]) << "no position decoded from " << history.at(i) << "\n" << text;
    return reports;
}

}  // namespace plotkeep::convert::testkit
