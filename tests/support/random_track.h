#pragma once
// Random track points for checking the fast paths against the plain
// reference: mostly points one second apart along a wandering track, as a
// receiver records them, mixed with jumps forward and back, time stamps
// anywhere in the 32-bit range, and the edges of the calendar and of the
// position ranges. A fixed seed makes every run check the same points.

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace plotkeep::testing {

struct RandomPoint {
    std::uint32_t latitude;  // 24 bits, as stored
    std::uint32_t longitude;
    std::uint32_t time;
    std::uint8_t flag;
};

class RandomTrack {
public:
    explicit RandomTrack(std::uint32_t seed) : random_(seed) {
        using namespace std::chrono;
        const sys_days epoch{year{1989} / 12 / 31};
        // Days past the last time stamp (in 2126) are left out.
        auto add = [&](year_month_day day) {
            const std::int64_t stamp = std::int64_t{(sys_days{day} - epoch).count()} * 86400;
            if (stamp <= 0xFFFFFFFF) edges_.push_back(static_cast<std::uint32_t>(stamp));
        };
        // New year, the end of February and the first of March of every
        // year the time stamps reach (2100 has no 29 February), and the
        // first of a month picked at random.
        for (int y = 1995; y <= 2126; ++y) {
            const year_month_day days[] = {year{y} / January / 1, year{y} / February / 28,
                                           year{y} / March / 1, year{y} / December / 31};
            for (year_month_day day : days) add(day);
            if (year{y}.is_leap()) add(year{y} / February / 29);
            add(year{y} / month{static_cast<unsigned>(pick(1, 12))} / 1);
        }
        const std::uint32_t more[] = {0, 1827u * 86400 - 1, 1827u * 86400, 0xFFFFFFFFu - 86400,
                                      0xFFFFFFFFu};
        edges_.insert(edges_.end(), std::begin(more), std::end(more));
    }

    RandomPoint next() {
        latitude_ = nextPosition(latitude_);
        longitude_ = nextPosition(longitude_);
        const int kind = pick(0, 99);
        if (kind < 60) {
            time_ += 1;  // unsigned: past the last second the stamps wrap round
        } else if (kind < 70) {
            time_ += static_cast<std::uint32_t>(pick(0, 4000));
        } else if (kind < 75) {
            time_ -= static_cast<std::uint32_t>(pick(0, 4000));
        } else if (kind < 87) {
            // An edge, or a second or two before it, or the second before
            // its midnight.
            const std::uint32_t edge =
                edges_[static_cast<std::size_t>(pick(0, static_cast<int>(edges_.size()) - 1))];
            time_ = pick(0, 3) == 0 ? edge + 86399 : edge - static_cast<std::uint32_t>(pick(0, 2));
        } else if (kind < 95) {
            time_ = static_cast<std::uint32_t>(random_());
        } else {
            time_ = static_cast<std::uint32_t>(pick(0, 1828 * 86400));
        }
        const int f = pick(0, 99);
        const std::uint8_t flag = f < 5 ? 1 : f < 7 ? 2 : f < 8 ? 255 : 0;
        return {latitude_, longitude_, time_, flag};
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    std::uint32_t nextPosition(std::uint32_t previous) {
        static constexpr std::uint32_t kEdges[] = {
            0,        1,        0x3FFFFF, 0x400000, 0x400001, 0x7FFFFF, 0x800000, 0x800001,
            0xB8E38E, 0xB8E38F, 0xBFFFFF, 0xC00000, 0xFFFFFE, 0xFFFFFF, 1398101,  378264};
        const int kind = pick(0, 99);
        if (kind < 70) return (previous + static_cast<std::uint32_t>(pick(-300, 300))) & 0xFFFFFF;
        if (kind < 90) return static_cast<std::uint32_t>(random_()) & 0xFFFFFF;
        return kEdges[pick(0, 15)];
    }

    std::mt19937 random_;
    std::vector<std::uint32_t> edges_;
    std::uint32_t latitude_ = 2246551;
    std::uint32_t longitude_ = 762837;
    std::uint32_t time_ = 1827u * 86400 + 100000000;
};

}  // namespace plotkeep::testing
