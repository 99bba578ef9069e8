#include <optional>

#include "convert/common.h"
#include "convert/conversion_menu.h"
#include "convert/jobs.h"
#include "convert/nmea_reader.h"
#include "convert/texts.h"
#include "formats/aprs.h"
#include "formats/nmea.h"
#include "platform/files.h"

namespace plotkeep::convert {
namespace {

// The history lines of one pass, each written in two steps: the position
// when its sentence is read, the altitude when the record is closed.
class HistoryRecords {
public:
    HistoryRecords(platform::OutputFile& target, std::string_view symbol)
        : target_(target), symbol_(symbol) {}

    void skipUnusable() {}

    // "          231235 @231235/4807.03N/01131.00E/000/000/"
    // The time stamp is the day of month and hhmm; a sentence without a
    // date ($GPGLL has none) gives the day "00". Built in place in the
    // output buffer.
    void open(const formats::NmeaFix& fix) {
        std::string_view time = fix.time();
        formats::writeAprsPosition(target_,
                                   {.name = {},
                                    .day = fix.date().empty() ? "00" : fix.date().substr(0, 2),
                                    .hours = time.substr(0, 2),
                                    .minutes = time.substr(2, 2),
                                    .latDegrees = fix.latitude().substr(0, 2),
                                    .latMinutes = fix.latitude().substr(2),
                                    .latHemisphere = fix.latHemisphere(),
                                    .lonDegrees = fix.longitude().substr(0, 3),
                                    .lonMinutes = fix.longitude().substr(3),
                                    .lonHemisphere = fix.lonHemisphere()},
                                   symbol_);
    }

    // "1493" of "$PGRMZ,1493,f,3*24" gives "A=001493".
    void altitude(std::string_view digits) { altitude_.take(digits); }

    void close() { altitude_.writeLineEnd(target_); }

private:
    platform::OutputFile& target_;
    std::string_view symbol_;
    formats::AprsAltitude altitude_;
};

}  // namespace

ConversionResult nmeaToAprs(const ConversionFiles& names, const formats::Settings& settings,
                            ConversionReport& report) {
    // The reset symbol where the settings have none (a first start).
    const std::string symbol = formats::aprsTrackSymbol(settings);
    std::optional<platform::InputFile> source(std::in_place, names.source, takingSignals(report));
    refuseTargetThatIsSource(names.target, {&*source});
    std::optional<platform::OutputFile> target(std::in_place, names.target);

    ProgressDots dots(report);
    dots.start();
    HistoryRecords rmc(*target, symbol);
    long long written = readRecordPass(*source, formats::SentenceType::rmc, dots, rmc);

    // Only a file without RMC records is read again for GLL ones; the
    // dot counter still stands at 0 and the altitude at its start value.
    if (written == 0) {
        source.emplace(names.source, takingSignals(report));
        refuseTargetThatIsSource(names.target, {&*source});
        // The target of the first pass is dropped unfinished, so the old file
        // of that name stays until the second pass has completed.
        target.emplace(names.target);
        HistoryRecords gll(*target, symbol);
        written = readRecordPass(*source, formats::SentenceType::gll, dots, gll);
    }
    source.reset();
    // A source without a record is a failure: the target is dropped, the
    // old file of that name stays.
    if (written == 0) return {ConversionEnding::noPositionSentence};
    target->close();
    return {ConversionEnding::complete};
}

void convertNmeaToAprs(platform::Console& console, const formats::Settings& settings) {
    FileNames names =
        askFileNames(console, text::kTitleNmeaToAprs, text::kSourceNme, text::kTargetHst);

    formats::refuseLongAprsSymbols(settings);
    ScreenReport report(console, 2);
    ConversionResult result = nmeaToAprs({names.source, names.target}, settings, report);
    finish(console, 2, closingMessageOf(result.ending));
}

}  // namespace plotkeep::convert
