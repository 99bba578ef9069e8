/*
 * Maps a conversion to the job that carries it out and an ending to its closing message, and
 * starts the progress row on the screen. The jobs do the work and report through the
 * ConversionReport passed in.
 */
#include "convert/jobs.h"

#include "convert/texts.h"

namespace plotkeep::convert {

std::string_view closingMessageOf(ConversionEnding ending) {
    switch (ending) {
        case ConversionEnding::noPositionSentence:
            return text::kNoPositionSentence;
        case ConversionEnding::pointsReduced:
            return text::kPointsReduced;
        case ConversionEnding::labelsReduced:
            return text::kLabelsReduced;
        // Breaks out to the return below the switch, so every path yields a message.
        case ConversionEnding::complete:
            break;
    }
    return text::kConversionComplete;
}

void ScreenReport::started() {
    // With lineEnds_ at 0 the text starts where the cursor stands.
    for (int i = 0; i < lineEnds_; ++i) console_.writeLine();
    console_.write(text::kConverting);
}

ConversionResult runConversion(Conversion conversion, const ConversionFiles& files,
                               const formats::Settings& settings, ConversionReport& report) {
    switch (conversion) {
        case Conversion::plkToPcx5:
            return plkToPcx5(files, report);
        case Conversion::plkToNmea:
            return plkToNmea(files, report);
        case Conversion::plkToAprs:
            // PLK and PCX5 tracks share one job, told apart by the source argument; waypoints come
            // in through files, not through a flag as in the menu.
            return trackToAprs(TrackSource::Plk, files, settings, report);
        case Conversion::pcx5ToAprs:
            return trackToAprs(TrackSource::Pcx5, files, settings, report);
        case Conversion::pcx5ToNmea:
            return pcx5ToNmea(files, report);
        case Conversion::nmeaToAprs:
            return nmeaToAprs(files, settings, report);
        case Conversion::nmeaToGartrip:
            return nmeaToGartrip(files, report);
        case Conversion::mapToAprs:
            break;
    }
    return pcx5MapToAprs(files, settings, report);
}

}  // namespace plotkeep::convert
