#include "convert/common.h"
#include "convert/conversion_menu.h"
#include "convert/jobs.h"
#include "convert/texts.h"
#include "formats/pcx5.h"
#include "formats/plk.h"
#include "formats/point_text.h"
#include "platform/files.h"

namespace plotkeep::convert {

namespace {

// A time stamp from 1 January 2090 on: the PCX5 date's two-digit year
// would read back a hundred years early (1990 to 2089 is what it holds).
constexpr std::uint32_t kTwoDigitYearsEndStamp = 3155846400;

// The conversion every entry shares, from the open source to closing the
// target; the times the PCX5 date cannot hold are dropped and counted in
// the result. The caller writes the closing message.
ConversionResult writeTrackFile(platform::InputFile& source, platform::OutputFile& target,
                                ConversionReport& report) {
    ConversionResult result;
    formats::writePcx5Header(target);
    formats::writeTrackHeader(target);

    ProgressDots dots(report);
    dots.start();
    bool firstPoint = true;
    forEachPlkPoint(source, dots,
                    [&](const formats::PackedTrackRecord& record, const formats::PointText& point) {
                        // The first point's flag starts the line the header above already
                        // introduces.
                        if (record.startsNewLine() && !firstPoint)
                            formats::writeTrackHeader(target);
                        firstPoint = false;
                        if (record.timeStamp() >= kTwoDigitYearsEndStamp) {
                            ++result.timesDropped;
                            formats::writeTrackLine(
                                target,
                                formats::formatPoint(record.latitude, record.longitude, {}));
                            return;
                        }
                        formats::writeTrackLine(target, point);
                    });
    target.close();
    return result;
}

}  // namespace

ConversionResult plkToPcx5(const ConversionFiles& files, ConversionReport& report) {
    platform::InputFile source(files.source, takingSignals(report));
    refuseTargetThatIsSource(files.target, {&source});
    platform::OutputFile target(files.target);
    return writeTrackFile(source, target, report);
}

ConversionResult plkToPcx5(const std::string& received, platform::OutputFile& target,
                           ConversionReport& report) {
    platform::InputFile source(received, takingSignals(report));
    return writeTrackFile(source, target, report);
}

std::function<void(const std::string& received, platform::OutputFile& target)> plkToPcx5OnScreen(
    platform::Console& console) {
    // Keeps a reference to the console, which therefore has to outlive the returned function. Each
    // call makes its own report and so starts its own row of dots.
    return [&console](const std::string& received, platform::OutputFile& target) {
        ScreenReport report(console, 2);
        plkToPcx5(received, target, report);
    };
}

void convertPlkToPcx5(platform::Console& console) {
    FileNames names =
        askFileNames(console, text::kTitlePlkToPcx5, text::kSourcePlk, text::kTargetTrk);

    ScreenReport report(console, 2);
    plkToPcx5({names.source, names.target}, report);
    finish(console, 2, text::kConversionComplete);
}

}  // namespace plotkeep::convert
