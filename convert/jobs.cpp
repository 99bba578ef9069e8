/*
 * Connects a requested conversion with the function that performs it, and its result with the
 * words shown to the user. runConversion picks the converter from the Conversion value and hands
 * its ConversionResult back untouched. closingMessageOf then words the ending and summaryLines the
 * counters. No FileError is caught here, so a failing converter passes straight through to the
 * caller.
 */
#include "convert/jobs.h"

#include "convert/gpx.h"
#include "convert/texts.h"

namespace plotkeep::convert {

// The switch has no default, so a compiler can warn when an ending is added without a message.
// Until it has a case, such an ending would read as complete.
std::string_view closingMessageOf(ConversionEnding ending) {
    switch (ending) {
        case ConversionEnding::noPositionSentence:
            return text::kNoPositionSentence;
        case ConversionEnding::pointsReduced:
            return text::kPointsReduced;
        case ConversionEnding::labelsReduced:
            return text::kLabelsReduced;
        case ConversionEnding::complete:
            break;
    }
    return text::kConversionComplete;
}

namespace {

// The singular is for exactly 1: "1 point", but "2 points". The callers skip a count of 0.
std::string countText(long long n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

// A counter of 0 gives no line, so a conversion that lost nothing returns an empty list. The order
// is fixed by the code, not by the size of the counts.
std::vector<std::string> summaryLines(const ConversionResult& summary) {
    std::vector<std::string> lines;
    if (summary.leftOut > 0)
        lines.push_back(countText(summary.leftOut, "point", "points") +
                        " left out: position out of range or not readable");
    if (summary.timesDropped > 0)
        lines.push_back(countText(summary.timesDropped, "time", "times") +
                        " dropped: outside what the target holds");
    if (summary.elevationsDropped > 0)
        lines.push_back(countText(summary.elevationsDropped, "elevation", "elevations") +
                        " dropped: the target holds none or not that one");
    if (summary.repeated > 0)
        lines.push_back(countText(summary.repeated, "point", "points") +
                        " written once: the same name at the same place again");
    if (summary.notTaken > 0)
        lines.push_back(countText(summary.notTaken, "point", "points") +
                        " of another kind not converted");
    return lines;
}

void ScreenReport::started() {
    // With lineEnds_ at 0 the text goes where the cursor already stands.
    for (int i = 0; i < lineEnds_; ++i) console_.writeLine();
    console_.write(text::kConverting);
}

// The settings reach only the converters that write APRS; for the others their content makes no
// difference.
ConversionResult runConversion(Conversion conversion, const ConversionFiles& files,
                               const formats::Settings& settings, ConversionReport& report) {
    switch (conversion) {
        case Conversion::plkToPcx5:
            return plkToPcx5(files, report);
        case Conversion::plkToNmea:
            return plkToNmea(files, report);
        case Conversion::plkToAprs:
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
            return pcx5MapToAprs(files, settings, report);
        case Conversion::plkToGpx:
            return convertPlkToGpx(files, report);
        case Conversion::pcx5TrackToGpx:
            return convertPcx5TrackToGpx(files, report);
        case Conversion::pcx5WaypointsToGpx:
            return convertPcx5WaypointsToGpx(files, report);
        case Conversion::nmeaToGpx:
            return convertNmeaToGpx(files, report);
        case Conversion::gpxToPlk:
            return convertGpxToPlk(files, report);
        case Conversion::gpxToPcx5Track:
            return convertGpxToPcx5Track(files, report);
        case Conversion::gpxToPcx5Waypoints:
            return convertGpxToPcx5Waypoints(files, report);
        // Leaves the switch for the return at the end, which gives every path a value. A
        // Conversion added without a case would therefore run as GPX to NMEA.
        case Conversion::gpxToNmea:
            break;
    }
    return convertGpxToNmea(files, report);
}

}  // namespace plotkeep::convert
