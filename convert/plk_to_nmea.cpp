/*
 * Writes the points of a PLK track as $GPGLL sentences, with no mark where one track line ends and
 * the next begins. The console entry collects the names; plkToNmea does the work and depends on
 * the screen only through the ConversionReport it is given.
 */
#include "convert/common.h"
#include "convert/conversion_menu.h"
#include "convert/jobs.h"
#include "convert/texts.h"
#include "formats/nmea.h"
#include "formats/plk.h"
#include "formats/point_text.h"
#include "platform/files.h"

namespace plotkeep::convert {

ConversionResult plkToNmea(const ConversionFiles& files, ConversionReport& report) {
    platform::InputFile source(files.source, takingSignals(report));
    refuseTargetThatIsSource(files.target, {&source});
    platform::OutputFile target(files.target);

    ProgressDots dots(report);
    dots.start();
    // The callback leaves the dots alone, as forEachPlkPoint is handed them.
    forEachPlkPoint(source, dots,
                    [&](const formats::PackedTrackRecord&, const formats::PointText& point) {
                        // $GPGLL,4812.345,N,01622.123,E,123456,A*27
                        // The new-line flag is not written.
                        formats::writeGllSentence(target, point);
                    });
    // Skipped when reading or writing throws; the closing message is then skipped too.
    target.close();
    return {};
}

void convertPlkToNmea(platform::Console& console) {
    FileNames names =
        askFileNames(console, text::kTitlePlkToNmea, text::kSourcePlk, text::kTargetNme);

    ScreenReport report(console, 2);
    plkToNmea({names.source, names.target}, report);
    finish(console, 2, text::kConversionComplete);
}

}  // namespace plotkeep::convert
