#include "convert/common.h"
#include "convert/conversion_menu.h"
#include "convert/texts.h"
#include "formats/pcx5.h"
#include "formats/plk.h"
#include "formats/point_text.h"
#include "platform/files.h"

namespace plotkeep::convert {
namespace {

// The conversion both entries share, from opening the source to closing the
// target. The caller writes the closing message.
void writeTrackFile(platform::Console& console, const FileNames& names) {
    platform::InputFile source(names.source, takingSignals(console));
    refuseTargetThatIsSource(names.target, {&source});
    platform::OutputFile target(names.target);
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

    writeTrackFile(console, names);
    finish(console, 2, text::kConversionComplete);
}

void convertDownloadedTrack(platform::Console& console, const std::string& received,
                            const std::string& target) {
    writeTrackFile(console, {received, target});
    finish(console, 3, text::kDownloadComplete);
}

}  // namespace plotkeep::convert
