/*
 * Turns PLK points into a PCX5 track file: the file header, a track header, then the points, with
 * a further track header where a new line starts. Both plkToPcx5 overloads end in writeTrackFile
 * and differ in who opens the target; plkToPcx5OnScreen wraps the second one for a caller that
 * brings its own target.
 */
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

// The conversion every entry shares, from the open source to closing the
// target. The caller writes the closing message.
void writeTrackFile(platform::InputFile& source, platform::OutputFile& target,
                    ConversionReport& report) {
    formats::writePcx5Header(target);
    // Written before a point is read, so a source without points still gives both headers.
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
                        // Cleared by unflagged points too, so only the very first point is exempt:
                        // flags 1, 0, 1 give one more header, before the third point.
                        firstPoint = false;
                        formats::writeTrackLine(target, point);
                    });
    target.close();
}

}  // namespace

ConversionResult plkToPcx5(const ConversionFiles& files, ConversionReport& report) {
    platform::InputFile source(files.source, takingSignals(report));
    refuseTargetThatIsSource(files.target, {&source});
    platform::OutputFile target(files.target);
    writeTrackFile(source, target, report);
    return {};
}

// The caller opens the target and gets it back closed; received is the name of the file to read.
ConversionResult plkToPcx5(const std::string& received, platform::OutputFile& target,
                           ConversionReport& report) {
    platform::InputFile source(received, takingSignals(report));
    writeTrackFile(source, target, report);
    return {};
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
