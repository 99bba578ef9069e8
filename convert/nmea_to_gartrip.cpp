#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "convert/common.h"
#include "convert/conversion_menu.h"
#include "convert/jobs.h"
#include "convert/nmea_reader.h"
#include "convert/texts.h"
#include "formats/line_text.h"
#include "formats/nmea.h"
#include "formats/number_text.h"
#include "platform/files.h"

namespace plotkeep::convert {
namespace {

// Two bytes outside ASCII, as GARtrip reads them: the degree sign and the
// "ä" of "Länge" in ISO 8859-1.
constexpr std::string_view kHeaderLines[] = {
    "Track hddd\xB0mm.mmm' WGS-84",
    "Breite      \tL\xE4nge       \t Time     \t Flag\tDescr.\tAlt",
};

// $GPGLL carries no date; its records are dated 1 January 2000, and so are
// those of an RMC sentence whose date is missing.
constexpr std::string_view kGllDate = "010100";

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

// Seconds from 31 December 1989 00:00:00 to the date ddmmyy and time hhmmss,
// by the Gregorian calendar. Years 90 to 99 are 1990 to 1999, 00 to 89 are
// 2000 to 2089. The characters are read at their places in the text
// "ddmmyy hhmmss", so a short date shifts the time's characters, and the
// second is always the last two characters.
class TimeValues {
public:
    double of(std::string_view date, std::string_view time) {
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
        float second = formats::numberValue(joined.substr(size > 2 ? size - 2 : 0));
        return static_cast<double>(days) * 86400 + static_cast<double>(hour) * 3600 +
               static_cast<double>(minute) * 60 + static_cast<double>(second);
    }

private:
    static constexpr std::size_t kDateLength = 6;

    static float valueAt(std::string_view joined, int first, std::size_t width) {
        return formats::numberValue(column(joined, first, width));
    }

    // Days from the day before 1 January 1990 to the date: to the day
    // before the year starts, then the month table and the day, and the
    // year's own leap day from March on. Day and month are taken as they
    // come, so an odd date gives an odd day count, never a failure.
    static float dayCount(std::string_view joined) {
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

    bool haveLast_ = false;
    char lastDate_[kDateLength] = {};
    float lastDays_ = 0;
};

// The track lines of one pass, each written in two steps: the position when
// its sentence is read, the altitude when the record is closed.
class GartripRecords {
public:
    explicit GartripRecords(platform::OutputFile& target) : target_(target) {}

    // A record sentence without a valid fix (the receiver lost it, or the
    // sentence was damaged): the track is broken there, and the next record
    // starts a new one.
    void skipUnusable() { newTrack_ = true; }

    // "N 48°07.030'<TAB>E011°31.000'<TAB> 133360519 <TAB> 1 <TAB> <TAB>"
    // The latitude has a blank where the longitude has its third degree
    // digit; the minutes get a third decimal 0.
    void open(const formats::NmeaFix& fix) {
        std::string_view date = fix.date().empty() ? kGllDate : fix.date();
        std::string time = formats::numberText(times_.of(date, fix.time()));
        // clang-format off
        formats::writeTextsOf(target_,
            fix.latHemisphere(), " ", fix.latitude().substr(0, 2), "\xB0",
            fix.latitude().substr(2, 5), "0'\t",
            fix.lonHemisphere(), fix.longitude().substr(0, 3), "\xB0",
            fix.longitude().substr(3, 5), "0'\t ",
            std::string_view(time).substr(1), " \t ", newTrack_ ? "1" : "0", " \t \t");
        // clang-format on
        newTrack_ = false;
    }

    // "1493" of "$PGRMZ,1493,f,3*24" gives "455": the last six characters of
    // "0" and the altitude text, in feet, made metres and rounded down.
    void altitude(std::string_view digits) {
        char feetBytes[6] = {'0'};
        std::size_t take = std::min<std::size_t>(digits.size(), 6);
        std::size_t size = 0;
        if (take < 6) feetBytes[size++] = '0';
        for (char c : digits.substr(digits.size() - take)) feetBytes[size++] = c;
        float feet = formats::numberValue(std::string_view(feetBytes, size));
        auto metres = static_cast<float>(
            formats::floorOf(static_cast<double>(feet) * static_cast<double>(kMetresPerFoot)));
        altitude_ = formats::numberText(metres);
    }

    // The altitude without its sign position.
    void close() { formats::writeLineOf(target_, std::string_view(altitude_).substr(1)); }

private:
    platform::OutputFile& target_;
    bool newTrack_ = true;
    TimeValues times_;
    std::string altitude_ = " 0";  // as numberText gives it
};

void writeHeader(platform::OutputFile& target) {
    for (std::string_view line : kHeaderLines) target.writeLine(line);
}

}  // namespace

ConversionResult nmeaToGartrip(const ConversionFiles& names, ConversionReport& report) {
    std::optional<platform::InputFile> source(std::in_place, names.source, takingSignals(report));
    refuseTargetThatIsSource(names.target, {&*source});
    std::optional<platform::OutputFile> target(std::in_place, names.target);
    writeHeader(*target);

    ProgressDots dots(report);
    dots.start();
    GartripRecords rmc(*target);
    long long written = readRecordPass(*source, formats::SentenceType::rmc, dots, rmc);

    // Only a file without usable RMC records is read again for GLL ones; the
    // dot counter still stands at 0, the altitude at "0".
    if (written == 0) {
        source.emplace(names.source, takingSignals(report));
        refuseTargetThatIsSource(names.target, {&*source});
        // The target of the first pass is dropped unfinished, so the old file
        // of that name stays until the second pass has completed.
        target.emplace(names.target);
        writeHeader(*target);
        GartripRecords gll(*target);
        written = readRecordPass(*source, formats::SentenceType::gll, dots, gll);
    }
    source.reset();
    target->close();
    return {written == 0 ? ConversionEnding::noPositionSentence : ConversionEnding::complete};
}

void convertNmeaToGartrip(platform::Console& console) {
    FileNames names =
        askFileNames(console, text::kTitleNmeaToGartrip, text::kSourceNme, text::kTargetTxt);

    ScreenReport report(console, 2);
    ConversionResult result = nmeaToGartrip({names.source, names.target}, report);
    finish(console, 2, closingMessageOf(result.ending));
}

}  // namespace plotkeep::convert
