#include "convert/common.h"
#include "convert/conversion_menu.h"
#include "convert/jobs.h"
#include "convert/nmea.h"
#include "convert/texts.h"
#include "formats/plk.h"
#include "formats/point_text.h"
#include "platform/files.h"

namespace plotkeep::convert {
namespace {

// $GPGLL,4812.345,N,01622.123,E,123456,A*27
// The minutes keep three of their five decimals, cut, not rounded; the date
// and the new-line flag are not written.
void writePointSentence(platform::OutputFile& out, const formats::PointText& point) {
    std::string_view latitude = point.latitude().substr(1, point.latDegrees().size() + 6);
    std::string_view longitude = point.longitude().substr(1, point.lonDegrees().size() + 6);
    writeGllSentence(out, {latitude, point.latHemisphere(), longitude, point.lonHemisphere(),
                           point.hours(), point.minutes(), point.seconds()});
}

}  // namespace

ConversionResult plkToNmea(const ConversionFiles& files, ConversionReport& report) {
    platform::InputFile source(files.source, takingSignals(report));
    refuseTargetThatIsSource(files.target, {&source});
    platform::OutputFile target(files.target);

    ProgressDots dots(report);
    dots.start();
    forEachPlkPoint(source, dots,
                    [&](const formats::PackedTrackRecord&, const formats::PointText& point) {
                        writePointSentence(target, point);
                    });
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
