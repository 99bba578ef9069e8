#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "formats/point_text.h"
#include "support/point_text_reference.h"
#include "support/random_track.h"

namespace plotkeep::formats {
namespace {

namespace reference = plotkeep::testing::reference;

template <std::size_t N>
std::array<std::uint8_t, N> littleEndian(std::uint32_t value) {
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

// One formatter keeps the date and hour texts from point to point; each
// point's texts must still be those the plain reference makes for it alone,
// however the time stamps follow each other: a second on, across an hour or
// a midnight, back into an hour gone by, out of the calendar and into it.
TEST(PointFormatter, AgreesWithThePlainReferenceOnRandomTracks) {
    plotkeep::testing::RandomTrack track(20260101);
    PointFormatter formatter;
    int disagreements = 0;
    for (int i = 0; i < 400000 && disagreements < 5; ++i) {
        const plotkeep::testing::RandomPoint p = track.next();
        const PointText& fast = formatter.format(
            littleEndian<3>(p.latitude), littleEndian<3>(p.longitude), littleEndian<4>(p.time));
        const reference::PointTexts plain = reference::pointTexts(p.latitude, p.longitude, p.time);
        if (fast.latitude() != plain.latitude || fast.longitude() != plain.longitude ||
            fast.date() != plain.date || fast.time() != plain.time) {
            ++disagreements;
            ADD_FAILURE() << "point " << i << " (" << std::hex << p.latitude << "h " << p.longitude
                          << "h " << std::dec << p.time << "): " << fast.latitude() << " "
                          << fast.longitude() << " " << fast.date() << " " << fast.time()
                          << ", plainly " << plain.latitude << " " << plain.longitude << " "
                          << plain.date << " " << plain.time;
        }
    }
}

// The same time stamps one after the other in every order that matters for
// the kept texts: within the hour, to the next hour and day, back again.
TEST(PointFormatter, KeptDateAndHourFollowEveryStep) {
    constexpr std::uint32_t k1995 = 157852800;
    // 31 December 1999 23:59:58 and on into 2000, then back, then before
    // the calendar and straight back into the same hour.
    const std::uint32_t end1999 = k1995 + 157766400 - 2;
    const std::uint32_t stamps[] = {end1999,     end1999 + 1, end1999 + 2,        end1999 + 3,
                                    end1999 + 1, end1999 + 2, end1999 - 3600,     end1999 + 1,
                                    k1995 - 1,   end1999 + 1, end1999 + 86400 + 2};
    PointFormatter formatter;
    for (std::uint32_t stamp : stamps) {
        const PointText& fast = formatter.format({}, {}, littleEndian<4>(stamp));
        const reference::PointTexts plain = reference::pointTexts(0, 0, stamp);
        EXPECT_EQ(fast.date(), plain.date) << stamp;
        EXPECT_EQ(fast.time(), plain.time) << stamp;
    }
}

}  // namespace
}  // namespace plotkeep::formats
