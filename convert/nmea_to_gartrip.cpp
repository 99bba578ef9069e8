#include <optional>

#include "convert/common.h"
#include "convert/conversion_menu.h"
#include "convert/jobs.h"
#include "convert/nmea_reader.h"
#include "convert/texts.h"
#include "formats/gartrip.h"
#include "formats/nmea.h"
#include "formats/number_text.h"
#include "platform/files.h"

namespace plotkeep::convert {
namespace {

// $GPGLL carries no date; its records are dated 1 January 2000, and so are
// those of an RMC sentence whose date is missing.
constexpr std::string_view kGllDate = "010100";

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
    void open(const formats::NmeaFix& fix) {
        std::string_view date = fix.date().empty() ? kGllDate : fix.date();
        std::string time = formats::numberText(times_.of(date, fix.time()));
        formats::writeGartripPosition(target_, fix, time, newTrack_);
        newTrack_ = false;
    }

    // "1493" of "$PGRMZ,1493,f,3*24" gives "455".
    void altitude(std::string_view digits) { altitude_.take(digits); }

    void close() { altitude_.writeLineEnd(target_); }

private:
    platform::OutputFile& target_;
    bool newTrack_ = true;
    formats::GartripTimes times_;
    formats::GartripAltitude altitude_;
};

}  // namespace

ConversionResult nmeaToGartrip(const ConversionFiles& names, ConversionReport& report) {
    std::optional<platform::InputFile> source(std::in_place, names.source, takingSignals(report));
    refuseTargetThatIsSource(names.target, {&*source});
    std::optional<platform::OutputFile> target(std::in_place, names.target);
    formats::writeGartripHeader(*target);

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
        formats::writeGartripHeader(*target);
        GartripRecords gll(*target);
        written = readRecordPass(*source, formats::SentenceType::gll, dots, gll);
    }
    source.reset();
    // A source without a record is a failure: the target is dropped, the
    // old file of that name stays.
    if (written == 0) return {ConversionEnding::noPositionSentence};
    target->close();
    return {ConversionEnding::complete};
}

void convertNmeaToGartrip(platform::Console& console) {
    FileNames names =
        askFileNames(console, text::kTitleNmeaToGartrip, text::kSourceNme, text::kTargetTxt);

    ScreenReport report(console, 2);
    ConversionResult result = nmeaToGartrip({names.source, names.target}, report);
    finish(console, 2, closingMessageOf(result.ending));
}

}  // namespace plotkeep::convert
