// The upload's packets and the names fitted to the receiver.

#include "gps/upload_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gps/upload_sources.h"

namespace plotkeep::gps {
namespace {

TEST(UploadRecords, PacketsHoldTheirFieldsLittleEndian) {
    UploadWaypoint w{"HOME  ", 0x10203040, -2, std::string(40, 'C')};
    Bytes data = waypointData(w);
    // 6 bytes of identifier, 4 of latitude, 4 of longitude, 4 zero bytes and 40 of comment make
    // 58.
    ASSERT_EQ(data.size(), 58u);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 6), "HOME  ");
    // The low byte goes first: -2 is 0xFFFFFFFE and is sent as FE FF FF FF.
    EXPECT_EQ((Bytes{data.begin() + 6, data.begin() + 18}),
              (Bytes{0x40, 0x30, 0x20, 0x10, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(waypointOf(data), w);
    UploadRoute route{7, "TRIP" + std::string(16, ' '), {}};
    EXPECT_EQ(routeHeaderData(route, RouteHeaderForm::numberOnly), Bytes{7});
    EXPECT_EQ(routeHeaderData(route, RouteHeaderForm::numberAndComment).size(), 21u);
    EXPECT_EQ(routeHeaderOf(routeHeaderData(route, RouteHeaderForm::numberAndComment)), route);
    EXPECT_EQ(trackPointData({1, 2, 0x01020304, 1}),
              (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 4, 3, 2, 1, 1}));
    EXPECT_EQ(recordsData(300), (Bytes{0x2C, 0x01}));
}

TEST(UploadRecords, DegreesRoundToTheNearestSemicircle) {
    EXPECT_EQ(semicirclesOf(90.0), 1 << 30);
    EXPECT_EQ(semicirclesOf(-180.0), INT32_MIN);
    // 180 degrees are 2^31 semicircles, one more than an int32 holds, so +180 wraps to the value
    // of -180, which is the same meridian.
    EXPECT_EQ(semicirclesOf(180.0), INT32_MIN);
    EXPECT_EQ(semicirclesOf(180.0 / 2147483648.0 * 0.6), 1);
}

TEST(UploadRecords, NamesAreFittedAndMadeUnique) {
    std::vector<std::string> told;
    ReceiverNames names([&](const std::string& notice) { told.push_back(notice); });
    struct Case {
        const char* name;
        const char* identifier;
    };
    // The order matters, as each name is fitted against those already given out. "HOME" finds HOME
    // and HOME1 taken and gets HOME2; a second WIENMI is full at six characters, so its last one
    // gives way to the digit.
    const Case cases[] = {
        {"home", "HOME  "},   {"Home-1", "HOME1 "}, {"HOME", "HOME2 "}, {"HOME", "HOME3 "},
        {"--", "WPT1  "},     {"Wien Mitte Bhf", "WIENMI"}, {"WIENMI", "WIENM1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names.identifier(c.name), c.identifier);
    }
    EXPECT_EQ(told.front(), "home -> HOME");
    EXPECT_EQ(told[1], "Home-1 -> HOME1");
    // The two UTF-8 bytes of the accented letter become one space, not two. The hyphen stays here,
    // though an identifier drops it.
    EXPECT_EQ(names.comment("caf\xC3\xA9 & bar-1"), "CAF    BAR-1" + std::string(28, ' '));
    EXPECT_EQ(told.back(), "caf\xC3\xA9 & bar-1 -> CAF    BAR-1");
    EXPECT_EQ(fittedComment("trip", kRouteCommentLength), "TRIP" + std::string(16, ' '));
}

TEST(UploadRecords, RouteNumbersFromTheFileOrInOrderFromOne) {
    using N = std::optional<unsigned long long>;
    // The usable numbers 5 and 1 are set aside first, then the others fill the gaps from one: 2, 3
    // and 4. The 25 is not kept and counts as no number.
    EXPECT_EQ(routeNumbers({N(), N(5), N(25), N(), N(1)}),
              (std::vector<std::uint8_t>{2, 5, 3, 4, 1}));
    // Zero is kept when the file gives it, but only once: the second route gets the first free
    // number from one.
    EXPECT_EQ(routeNumbers({N(0), N(0)}), (std::vector<std::uint8_t>{0, 1}));
    EXPECT_FALSE(routeNumbers(std::vector<N>(21)));
}

TEST(UploadRecords, Pcx5TimesAreSecondsSince1989) {
    EXPECT_EQ(pcx5Time("05-JUN-98", "12:00:00"), 157852800u + 1251u * 86400u + 12u * 3600u);
    // Both are Unix times: the second of them is the start of 31 December 1989, and the year 00 is
    // read as 2000.
    EXPECT_EQ(pcx5Time("01-JAN-00", "00:00:01"), 946684801u - 631065600u);
    EXPECT_EQ(pcx5Time("00-JAN-00", "00:00:00"), 0u);
    EXPECT_FALSE(pcx5Time("31-FEB-98", "00:00:00"));
    EXPECT_FALSE(pcx5Time("05-XYZ-98", "12:00:00"));
}

}  // namespace
}  // namespace plotkeep::gps
