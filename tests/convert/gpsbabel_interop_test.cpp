// The NMEA files written here, read back by gpsbabel: every point must come
// through, at the position and time it was written with. gpsbabel ignores a
// sentence whose checksum is wrong, so this also guards the checksums.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "convert/conversion_menu.h"
#include "convert_test_support.h"

namespace plotkeep::convert {
namespace {

using namespace testkit;
using platform::FakeConsole;
using plotkeep::testing::readFile;
using plotkeep::testing::TempDir;
using plotkeep::testing::writeFile;

// With 61 seconds between points, 20 points run from 01:00:00 to 01:19:19, so no two share a time
// and none reaches another day.
constexpr int kPoints = 20;

// Points in all four quarters of the globe, at distinct seconds of one day
// (5 June 1998).
std::vector<RawPoint> spreadTrack() {
    std::vector<RawPoint> points;
    for (std::uint32_t i = 0; i < kPoints; ++i) {
        std::uint32_t latitude = (i * 611953 + 12345) % 0x400000;
        std::uint32_t longitude = (i * 1299827 + 54321) % 0x800000;
        // The far side of each axis counts down from 0xFFFFFF. Odd points go south and points 2
        // and 3 of each four go west, so i = 0 to 3 give NE, SE, NW and SW.
        if (i % 2 == 1) latitude = 0xFFFFFF - latitude;
        if (i % 4 >= 2) longitude = 0xFFFFFF - longitude;
        // 94694400 seconds are the 1096 days of 1995 to 1997, and 155 more days reach 5 June. The
        // 3600 and the step of 61 are repeated in expectEveryPointKept and must change together
        // with it.
        points.push_back({latitude, longitude, k1995 + 94694400 + 155 * 86400 + 3600 + i * 61,
                          static_cast<std::uint8_t>(i == 0)});
    }
    return points;
}

// The position as written: degrees and minutes cut to three decimals, signed
// by the hemisphere, in degrees.
double writtenDegrees(std::uint32_t raw, std::uint32_t farSideLimit, std::int64_t fullScale,
                      std::int64_t degreesAtFullScale) {
    // The sign is taken off first and put back last, so the cut goes toward zero in both
    // hemispheres.
    bool farSide = raw >= farSideLimit;
    std::int64_t magnitude = farSide ? 0xFFFFFF - raw : raw;
    std::int64_t degrees = degreesAtFullScale * magnitude / fullScale;
    // Latitude 12345 gives 0 degrees and 12345 * 90 * 60000 / 0x3FFFFF = 15893 thousandths of a
    // minute, or 0.264883 degrees. The product needs 64 bits.
    std::int64_t thousandths =
        (degreesAtFullScale * magnitude - fullScale * degrees) * 60000 / fullScale;
    double value = static_cast<double>(degrees) + static_cast<double>(thousandths) / 60000.0;
    return farSide ? -value : value;
}

struct BabelPoint {
    double latitude;
    double longitude;
    std::string time;
};

class GpsbabelInterop : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp, and gtest then does not run the test body.
        if (std::system("command -v gpsbabel >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "gpsbabel is not on PATH";
        writeFile("in.plk", plkFile(spreadTrack()));
    }

    std::vector<BabelPoint> readBack(const std::string& nmea) {
        // The date option supplies the day for sentences that carry only a time of day. It must
        // match the day built into spreadTrack.
        std::string command =
            "gpsbabel -t -i nmea,date=19980605 -f " + nmea + " -o unicsv -F out.csv 2>babel.err";
        // ASSERT macros cannot be used in a function that returns a value, so a failure here is
        // recorded and the reading goes on.
        EXPECT_EQ(std::system(command.c_str()), 0) << readFile("babel.err");
        EXPECT_EQ(readFile("babel.err"), "");
        // unicsv ends its lines in CR LF.
        std::string text = readFile("out.csv");
        std::erase(text, '\r');
        std::istringstream csv(text);
        std::string line;
        std::getline(csv, line);
        // The loop below takes the fields by position, so the header is checked first.
        EXPECT_EQ(line, "No,Latitude,Longitude,Date,Time");
        std::vector<BabelPoint> points;
        while (std::getline(csv, line)) {
            std::istringstream fields(line);
            std::string no, latitude, longitude, date, time;
            std::getline(fields, no, ',');
            std::getline(fields, latitude, ',');
            std::getline(fields, longitude, ',');
            std::getline(fields, date, ',');
            std::getline(fields, time, ',');
            // std::stod throws on a field that is no number, which gtest reports as a failure of
            // the test.
            points.push_back({std::stod(latitude), std::stod(longitude), time});
        }
        return points;
    }

    void expectEveryPointKept(const std::vector<BabelPoint>& points) {
        std::vector<RawPoint> source = spreadTrack();
        // The indexing below relies on equal sizes. ASSERT leaves this helper at once when they
        // differ.
        ASSERT_EQ(points.size(), source.size());
        // unicsv writes six decimals of a degree.
        constexpr double kPrinted = 0.5e-6 + 1e-9;
        for (std::size_t i = 0; i < source.size(); ++i) {
            // One thousandth of a minute is about 0.0000167 degrees, over thirty times the
            // tolerance, so a point rounded instead of cut to the next thousandth fails.
            EXPECT_NEAR(points[i].latitude,
                        writtenDegrees(source[i].latitude, 0x400000, 0x3FFFFF, 90), kPrinted)
                << "point " << i;
            EXPECT_NEAR(points[i].longitude,
                        writtenDegrees(source[i].longitude, 0x800000, 0x7FFFFF, 180), kPrinted)
                << "point " << i;
            std::uint32_t second = 3600 + static_cast<std::uint32_t>(i) * 61;
            char time[16];
            std::snprintf(time, sizeof time, "%02u:%02u:%02u", second / 3600, second / 60 % 60,
                          second % 60);
            EXPECT_EQ(points[i].time, time) << "point " << i;
        }
    }

    TempDir dir;
};

TEST_F(GpsbabelInterop, ReadsEveryPointOfAPlkTrackConvertedToNmea) {
    FakeConsole console;
    console.type("in.plk\rout.nme\r ");
    ASSERT_TRUE(runConverter(console, [&] { convertPlkToNmea(console); }));
    expectEveryPointKept(readBack("out.nme"));
}

// The keys for both conversions are typed ahead, and the second takes up where the first stopped.
// The expected values still come from the raw points, so the PCX5 step may not shift a position by
// a thousandth of a minute.
TEST_F(GpsbabelInterop, ReadsEveryPointOfAPcx5TrackConvertedToNmea) {
    FakeConsole console;
    console.type("in.plk\rin.trk\r in.trk\rout.nme\r ");
    ASSERT_TRUE(runConverter(console, [&] { convertPlkToPcx5(console); }));
    ASSERT_TRUE(runConverter(console, [&] { convertPcx5ToNmea(console); }));
    expectEveryPointKept(readBack("out.nme"));
}

}  // namespace
}  // namespace plotkeep::convert
