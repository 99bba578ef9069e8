#include "convert/common.h"
#include "convert/conversion_menu.h"
#include "convert/texts.h"
#include "formats/pcx5.h"
#include "formats/plk.h"
#include "formats/point_text.h"
#include "platform/files.h"

namespace plotkeep::convert {
namespace {

// The conversion both entries share, from the open source to closing the
// target. The caller writes the closing message.
void writeTrackFile(platform::Console& console, platform::InputFile& source,
                    platform::OutputFile& target) {
    formats::writePcx5Header(target);
    formats::writeTrackHeader(target);

    console.writeLine();
    console.writeLine();
    ProgressDots dots(console);
    dots.start();
    bool firstPoint = true;
    forEachPlkPoint(source, dots,
                    [&](const formats::PackedTrackRecord& record, const formats::PointText& point) {
                        // The first point's flag starts the line the header above already
                        // introduces.
                        if (record.startsNewLine() && !firstPoint)
                            formats::writeTrackHeader(target);
                        firstPoint = false;
                        formats::writeTrackLine(target, point);
                    });
    target.close();
}

}  // namespace

void convertPlkToPcx5(platform::Console& console) {
    FileNames names =
        askFileNames(console, text::kTitlePlkToPcx5, text::kSourcePlk, text::kTargetTrk);

    platform::InputFile source(names.source, takingSignals(console));
    refuseTargetThatIsSource(names.target, {&source});
    platform::OutputFile target(names.target);
    writeTrackFile(console, source, target);
    finish(console, 2, text::kConversionComplete);
}

void convertDownloadedTrack(platform::Console& console, const std::string& received,
                            platform::OutputFile& target) {
    platform::InputFile source(received, takingSignals(console));
    writeTrackFile(console, source, target);
    finish(console, 3, text::kDownloadComplete);
}

void convertDownloadedTrack(platform::Console& console, const std::string& received,
                            const std::string& target) {
    platform::InputFile source(received, takingSignals(console));
    refuseTargetThatIsSource(target, {&source});
    platform::OutputFile file(target);
    writeTrackFile(console, source, file);
    finish(console, 3, text::kDownloadComplete);
}

}  // namespace plotkeep::convert
