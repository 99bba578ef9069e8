#include <array>
#include <optional>

#include "convert/common.h"
#include "convert/conversion_menu.h"
#include "convert/jobs.h"
#include "convert/nmea_reader.h"
#include "convert/texts.h"
#include "formats/line_text.h"
#include "platform/files.h"

namespace plotkeep::convert {
namespace {

constexpr std::string_view kNoAltitude = "A=000000";

// The history lines of one pass, each written in two steps: the position
// when its sentence is read, the altitude when the record is closed.
class HistoryRecords {
public:
    HistoryRecords(platform::OutputFile& target, PositionSentence sentence, std::string_view symbol)
        : target_(target), sentence_(sentence), symbol_(symbol) {}

    bool usable(std::string_view) const { return true; }
    void skipUnusable() {}

    // "          231235 @231235/4807.03N/01131.00E/000/000/"
    // The time stamp is the day of month and hhmm; $GPGLL has no date, so
    // its day is "00". Built in place in the output buffer.
    void open(std::string_view line) {
        PositionFields fields = positionFields(line, sentence_);
        std::string_view day = sentence_ == PositionSentence::Rmc ? fields.date.substr(0, 2) : "00";
        std::string_view hoursMinutes = fields.time.substr(0, 4);
        // clang-format off
        formats::writeTextsOf(target_,
            "          ", day, hoursMinutes, " @", day, hoursMinutes,
            "/", fields.latitude, fields.latHemisphere,
            "/", fields.longitude, fields.lonHemisphere, symbol_, "000/000/");
        // clang-format on
    }

    // "$PGRMZ,1493,f,3*24" gives "A=001493": the digits as they stand, the
    // last six of them, zeros in front.
    void altitude(std::string_view line) {
        std::string_view digits = altitudeField(line);
        digits = digits.substr(digits.size() > 6 ? digits.size() - 6 : 0);
        kNoAltitude.copy(altitude_.data(), altitude_.size());
        digits.copy(altitude_.data() + altitude_.size() - digits.size(), digits.size());
    }

    void close() {
        formats::writeLineOf(target_, std::string_view(altitude_.data(), altitude_.size()));
    }

private:
    platform::OutputFile& target_;
    PositionSentence sentence_;
    std::string_view symbol_;
    std::array<char, kNoAltitude.size()> altitude_{'A', '=', '0', '0', '0', '0', '0', '0'};
};

}  // namespace

ConversionResult nmeaToAprs(const ConversionFiles& names, const formats::Settings& settings,
                            ConversionReport& report) {
    std::optional<platform::InputFile> source(std::in_place, names.source, takingSignals(report));
    refuseTargetThatIsSource(names.target, {&*source});
    std::optional<platform::OutputFile> target(std::in_place, names.target);

    ProgressDots dots(report);
    dots.start();
    HistoryRecords rmc(*target, PositionSentence::Rmc, settings.aprs1);
    long long written = readRecordPass(*source, PositionSentence::Rmc, dots, rmc);

    // Only a file without $GPRMC records is read again for $GPGLL ones; the
    // dot counter still stands at 0 and the altitude at its start value.
    if (written == 0) {
        source.emplace(names.source, takingSignals(report));
        refuseTargetThatIsSource(names.target, {&*source});
        // The target of the first pass is dropped unfinished, so the old file
        // of that name stays until the second pass has completed.
        target.emplace(names.target);
        HistoryRecords gll(*target, PositionSentence::Gll, settings.aprs1);
        written = readRecordPass(*source, PositionSentence::Gll, dots, gll);
    }
    source.reset();
    target->close();
    return {written == 0 ? ConversionEnding::noPositionSentence : ConversionEnding::complete};
}

void convertNmeaToAprs(platform::Console& console, const formats::Settings& settings) {
    FileNames names =
        askFileNames(console, text::kTitleNmeaToAprs, text::kSourceNme, text::kTargetHst);

    ScreenReport report(console, 2);
    ConversionResult result = nmeaToAprs({names.source, names.target}, settings, report);
    finish(console, 2, closingMessageOf(result.ending));
}

}  // namespace plotkeep::convert
