/*
 * Turns each T line of a PCX5 track file into one $GPGLL sentence. convertPcx5ToNmea asks for the
 * names and passes them with a screen report to pcx5ToNmea, which opens both files, copies line by
 * line and closes the target.
 */
#include "convert/common.h"
#include "convert/conversion_menu.h"
#include "convert/jobs.h"
#include "convert/texts.h"
#include "formats/nmea.h"
#include "formats/pcx5.h"
#include "platform/files.h"

namespace plotkeep::convert {

ConversionResult pcx5ToNmea(const ConversionFiles& files, ConversionReport& report) {
    platform::InputFile source(files.source, takingSignals(report));
    // Needs the source open to compare with, and has to run before the target is created.
    refuseTargetThatIsSource(files.target, {&source});
    platform::OutputFile target(files.target);

    ProgressDots dots(report);
    dots.start();
    std::string_view line;
    while (source.readLine(line)) {
        if (!formats::isTrackLine(line)) continue;
        // Comes before count, so a dot is told how many points are already done: 0 at the first,
        // 40 at the second.
        dots.dotIfDue();
        // From "T  N4807.03800 E01131.00000 05-JUN-98 12:35:19 -9999"
        // to   "$GPGLL,4807.038,N,01131.000,E,123519,A*25".
        // The date and the altitude are not read.
        formats::writeGllSentence(target, formats::Pcx5TrackLine(line));
        dots.count();
    }
    target.close();
    return {};
}

void convertPcx5ToNmea(platform::Console& console) {
    FileNames names =
        askFileNames(console, text::kTitlePcx5ToNmea, text::kSourceTrk, text::kTargetNme);

    ScreenReport report(console, 2);
    pcx5ToNmea({names.source, names.target}, report);
    finish(console, 3, text::kConversionComplete);
}

}  // namespace plotkeep::convert
