#include "convert/common.h"
#include "convert/conversion_menu.h"
#include "convert/jobs.h"
#include "convert/nmea.h"
#include "convert/texts.h"
#include "formats/pcx5.h"
#include "platform/files.h"

namespace plotkeep::convert {
namespace {

// From "T  N4807.03800 E01131.00000 05-JUN-98 12:35:19 -9999"
// to   "$GPGLL,4807.038,N,01131.000,E,123519,A*25".
// The minutes keep the first three of their decimals; the date and the
// altitude are not read.
void writeTrackLineSentence(platform::OutputFile& out, std::string_view line) {
    using namespace formats::trackColumns;
    writeGllSentence(
        out, {column(line, kLatitude + 1, 8), column(line, kLatitude, 1),
              column(line, kLongitude + 1, 9), column(line, kLongitude, 1), column(line, kTime, 2),
              column(line, kTime + 3, 2), column(line, kTime + 6, 2)});
}

}  // namespace

ConversionResult pcx5ToNmea(const ConversionFiles& files, ConversionReport& report) {
    platform::InputFile source(files.source, takingSignals(report));
    refuseTargetThatIsSource(files.target, {&source});
    platform::OutputFile target(files.target);

    ProgressDots dots(report);
    dots.start();
    std::string_view line;
    while (source.readLine(line)) {
        if (!line.starts_with('T')) continue;
        dots.dotIfDue();
        writeTrackLineSentence(target, line);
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
