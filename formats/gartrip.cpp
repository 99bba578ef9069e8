#include "formats/gartrip.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "formats/line_text.h"
#include "formats/number_text.h"

namespace plotkeep::formats {
namespace {

// Two bytes outside ASCII: the degree sign and the "ä" of "Länge" in
// ISO 8859-1.
constexpr std::string_view kHeaderLines[] = {
    "Track hddd\xB0mm.mmm' WGS-84",
    "Breite      \tL\xE4nge       \t Time     \t Flag\tDescr.\tAlt",
};

// Feet to metres: the float nearest to 0.3048, multiplied in double.
constexpr float kMetresPerFoot = 0.3048f;

// The days of the months before each month, February at 28 days.
float monthOffset(float month) {
    constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30};
    int offset = 0;
    for (int k = 1; k <= 11; ++k)
        if (month > static_cast<float>(k)) offset += kLengths[k - 1];
    return static_cast<float>(offset);
}

// The number at 1-based place first of "ddmmyy hhmmss"; a text cut short
// gives what stands there.
float valueAt(std::string_view joined, int first, std::size_t width) {
    const auto start = static_cast<std::size_t>(first - 1);
    return numberValue(start >= joined.size() ? std::string_view{} : joined.substr(start, width));
}

// Days from the day before 1 January 1990 to the date: to the day before
// the year starts, then the month table and the day, and the year's own
// leap day from March on. Day and month are taken as they come, so an odd
// date gives an odd day count, never a failure.
float dayCount(std::string_view joined) {
    using namespace std::chrono;
    float day = valueAt(joined, 1, 2);
    float month = valueAt(joined, 3, 2);
    // Two characters make a number of -9 to 99; its whole part is the year.
    int yy = static_cast<int>(std::floor(std::clamp(valueAt(joined, 5, 2), -99.0f, 99.0f)));
    year theYear{yy < 90 ? 2000 + yy : 1900 + yy};
    const sys_days kEpoch = 1989y / December / 31;
    float offset = monthOffset(month);
    auto yearStart = static_cast<double>((sys_days{theYear / January / 1} - kEpoch).count());
    bool leapDayPassed = theYear.is_leap() && offset >= 59;
    return static_cast<float>(yearStart - 1 + offset + day + (leapDayPassed ? 1 : 0));
}

}  // namespace

void writeGartripHeader(platform::OutputFile& out) {
    for (std::string_view line : kHeaderLines) out.writeLine(line);
}

double GartripTimes::of(std::string_view date, std::string_view time) {
    char joinedBytes[13];
    std::size_t size = 0;
    for (char c : date) joinedBytes[size++] = c;
    joinedBytes[size++] = ' ';
    for (char c : time) joinedBytes[size++] = c;
    std::string_view joined(joinedBytes, size);

    // A log stays on one date for a day's worth of records; a whole date
    // decides the day count alone.
    float days;
    if (haveLast_ && date.size() == kDateLength &&
        date == std::string_view(lastDate_, kDateLength)) {
        days = lastDays_;
    } else {
        days = dayCount(joined);
        if (date.size() == kDateLength) {
            date.copy(lastDate_, kDateLength);
            lastDays_ = days;
            haveLast_ = true;
        }
    }
    float hour = valueAt(joined, 8, 2);
    float minute = valueAt(joined, 10, 2);
    float second = numberValue(joined.substr(size > 2 ? size - 2 : 0));
    return static_cast<double>(days) * 86400 + static_cast<double>(hour) * 3600 +
           static_cast<double>(minute) * 60 + static_cast<double>(second);
}

// "N 48°07.030'<TAB>E011°31.000'<TAB> 133360519 <TAB> 1 <TAB> <TAB>"
// The latitude has a blank where the longitude has its third degree digit;
// the minutes get a third decimal 0.
void writeGartripPosition(platform::OutputFile& out, const NmeaFix& fix, std::string_view time,
                          bool newTrack) {
    // clang-format off
    writeTextsOf(out,
        fix.latHemisphere(), " ", fix.latitude().substr(0, 2), "\xB0",
        fix.latitude().substr(2, 5), "0'\t",
        fix.lonHemisphere(), fix.longitude().substr(0, 3), "\xB0",
        fix.longitude().substr(3, 5), "0'\t ",
        time.substr(1), " \t ", newTrack ? "1" : "0", " \t \t");
    // clang-format on
}

void GartripAltitude::take(std::string_view digits) {
    char feetBytes[6] = {'0'};
    std::size_t take = std::min<std::size_t>(digits.size(), 6);
    std::size_t size = 0;
    if (take < 6) feetBytes[size++] = '0';
    for (char c : digits.substr(digits.size() - take)) feetBytes[size++] = c;
    float feet = numberValue(std::string_view(feetBytes, size));
    auto metres = static_cast<float>(
        floorOf(static_cast<double>(feet) * static_cast<double>(kMetresPerFoot)));
    text_ = numberText(metres);
}

// The altitude without its sign position.
void GartripAltitude::writeLineEnd(platform::OutputFile& out) const {
    writeLineOf(out, std::string_view(text_).substr(1));
}

}  // namespace plotkeep::formats
