#pragma once
// What the converter tests share: PLK bytes made from raw field values, the
// track of the golden files, and a run of a converter on a scripted console.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "convert/conversion_menu.h"
#include "platform/fake_console.h"
#include "platform/file_error.h"
#include "shell/app.h"
#include "support/temp_dir.h"

namespace plotkeep::convert::testkit {

struct RawPoint {
    std::uint32_t latitude;  // 24 bits
    std::uint32_t longitude;
    std::uint32_t time;
    std::uint8_t flag;
};

inline constexpr std::string_view kPlkEndMarker = "00000000000";
inline constexpr std::uint32_t k1995 = 157852800;  // 1 January 1995 00:00:00

// The 11 bytes of a point, assembled by hand, lowest byte first.
inline std::string plkRecord(const RawPoint& point) {
    std::string bytes;
    auto put = [&](std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(point.latitude, 3);
    put(point.longitude, 3);
    put(point.time, 4);
    bytes.push_back(static_cast<char>(point.flag));
    return bytes;
}

inline std::string plkFile(const std::vector<RawPoint>& points, bool withMarker = true) {
    std::string bytes;
    for (const RawPoint& point : points) bytes += plkRecord(point);
    if (withMarker) bytes += kPlkEndMarker;
    return bytes;
}

// The track behind tests/golden/convert/track.*: the corners of the
// position ranges, the ends of the calendar table, a time before it, minutes
// that would round up, and the flags 1, 0, 0, 1, 0, 2, 255.
inline const std::vector<RawPoint> kGoldenTrack = {
    {1, 0, k1995, 1},                                                   // N0000.00128 E00000.00000
    {1398101, 0x7FFFFF, k1995 + 36633600 + 45296, 0},                   // 29-FEB-96 12:34:56
    {0xFFFFFF, 0x800000, k1995 + 189388799, 0},                         // S0000.00000 W18000.00000
    {0xC00000, 0xFFFFFF, k1995 + 289094399, 1},                         // 28-FEB-04 23:59:59
    {378264, 762837, k1995 + 94694400 + 155 * 86400 + 45296, 0},        // N0807.00000 E01622.12249
    {2246551, 536715, 0, 2},                                            // N4812.34597 E01130.99935
    {15203825, 13505390, k1995 + 126230400 + 73 * 86400 + 29350, 255},  // S3345.67768
};

// n points one second apart along a meridian, all on one track line.
inline std::vector<RawPoint> straightTrack(int n) {
    std::vector<RawPoint> points;
    for (int i = 0; i < n; ++i)
        points.push_back({static_cast<std::uint32_t>(2000000 + 97 * i), 536715,
                          k1995 + 100000000 + static_cast<std::uint32_t>(i),
                          static_cast<std::uint8_t>(i == 0)});
    return points;
}

// "*" and the exclusive-or of the characters between "$" and "*" as two
// upper-case hex digits: what the sentence should end with.
inline std::string checksumField(const std::string& sentence) {
    unsigned sum = 0;
    for (char c : sentence.substr(1, sentence.find('*') - 1)) sum ^= static_cast<unsigned char>(c);
    char field[4];
    std::snprintf(field, sizeof field, "*%02X", sum);
    return field;
}

inline std::string golden(const std::string& name) {
    return plotkeep::testing::readFile(std::filesystem::path(PLOTKEEP_GOLDEN) / "convert" / name);
}

inline std::string fixture(const std::string& name) {
    return plotkeep::testing::readFile(std::filesystem::path(PLOTKEEP_FIXTURES) / "convert" / name);
}

// Runs a converter the way the main menu does, file failures shown by the
// shell. False when the key script ran out before the converter ended, which
// leaves the screen as it stood at that wait.
inline bool runConverter(platform::FakeConsole& console, const std::function<void()>& converter) {
    try {
        shell::runActivity(console, converter);
        return true;
    } catch (const platform::ScriptEnded&) {
        return false;
    }
}

// A converter of a source and a target name, run in a fresh directory on a
// scripted console.
class ConverterTest : public ::testing::Test {
protected:
    // Types both names and, with closingKey, the key the closing message
    // waits for. False when the script ran out first.
    bool convertWith(void (*entry)(platform::Console&), const std::string& source,
                     const std::string& target, bool closingKey) {
        console.type(source + "\r" + target + "\r");
        if (closingKey) console.type(" ");
        return runConverter(console, [&] { entry(console); });
    }
    // Types keys at the conversion menu and runs it.
    bool fromMenu(const std::string& keys, const formats::Settings& settings = {}) {
        console.type(keys);
        return runConverter(console, [&] { conversionMenu(console, settings); });
    }

    plotkeep::testing::TempDir dir;
    platform::FakeConsole console;
};

inline int dotsOn(const platform::FakeConsole& console, int row) {
    std::string text = console.row(row);
    return static_cast<int>(std::count(text.begin(), text.end(), '.'));
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

}  // namespace plotkeep::convert::testkit
