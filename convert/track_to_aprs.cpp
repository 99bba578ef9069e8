/*
 * Turns a PLK or PCX5 track into APRS history lines, with the points of a waypoint file in front
 * when one is named. convertTrackToAprs runs the screen dialogue and passes the names to
 * trackToAprs, which does the file work. Inputs are opened and compared with the target before the
 * target is created. Each record is written as soon as it is read, so no track is held in memory.
 */
#include <optional>

#include "convert/common.h"
#include "convert/conversion_menu.h"
#include "convert/jobs.h"
#include "convert/texts.h"
#include "formats/aprs.h"
#include "formats/pcx5.h"
#include "formats/plk.h"
#include "formats/point_text.h"
#include "platform/files.h"
#include "platform/prompt.h"

namespace plotkeep::convert {

ConversionResult trackToAprs(TrackSource sourceKind, const ConversionFiles& files,
                             const formats::Settings& settings, ConversionReport& report) {
    // The reset symbols where the settings have none (a first start).
    const std::string trackSymbol = formats::aprsTrackSymbol(settings);
    // Without a waypoint file the symbol stays empty and is never written, as the loop that uses
    // it is skipped.
    const std::string waypointSymbol =
        files.waypoints.empty() ? std::string() : formats::aprsWaypointSymbol(settings);
    platform::InputFile source(files.source, takingSignals(report));
    // The waypoint file is opened before the target is created, so that a
    // target naming it is refused before it is emptied.
    std::optional<platform::InputFile> waypoints;
    if (!files.waypoints.empty()) waypoints.emplace(files.waypoints, takingSignals(report));
    refuseTargetThatIsSource(files.target, {&source, waypoints ? &*waypoints : nullptr});
    platform::OutputFile target(files.target);

    std::string_view line;
    if (waypoints) {
        while (waypoints->readLine(line)) {
            if (!formats::isWaypointLine(line)) continue;
            // From "W  HOME   N4812.34567 E01622.12345 05-JUN-98 12:34:56 -9999 ..."
            // to   "HOME      000000 @000000/4812.34N/01622.12E\000/000/"
            formats::writeAprsLine(target,
                                   formats::aprsWaypointFieldsOf(formats::Pcx5WaypointLine(line)),
                                   waypointSymbol);
        }
        waypoints.reset();
    }

    // Started after the waypoints, so the dots follow the track alone.
    ProgressDots dots(report);
    dots.start();
    if (sourceKind == TrackSource::Plk) {
        // forEachPlkPoint is handed the dots, while the PCX5 loop below has to call dotIfDue and
        // count itself.
        forEachPlkPoint(
            source, dots, [&](const formats::PackedTrackRecord&, const formats::PointText& point) {
                // "          051234 @051234/4812.34N/01622.12E/000/000/"
                formats::writeAprsLine(target, formats::aprsFieldsOf(point), trackSymbol);
            });
    } else {
        while (source.readLine(line)) {
            // Track headers are passed over like any other line, so a break between track lines
            // leaves no mark in the output.
            if (!formats::isTrackLine(line)) continue;
            dots.dotIfDue();
            // From "T  S3345.67890 W07012.34567 15-MAR-99 08:09:10 -9999"
            // to   "          150809 @150809/3345.67S/07012.34W/000/000/"
            formats::writeAprsLine(target, formats::aprsFieldsOf(formats::Pcx5TrackLine(line)),
                                   trackSymbol);
            dots.count();
        }
    }
    // Reached only when both inputs were read to their end; an exception on the way skips it.
    target.close();
    return {};
}

void convertTrackToAprs(platform::Console& console, TrackSource sourceKind, bool withWaypoints,
                        const formats::Settings& settings) {
    bool fromPlk = sourceKind == TrackSource::Plk;
    console.clear();
    console.writeLineAt(2, fromPlk ? text::kTitlePlkToAprs : text::kTitlePcx5ToAprs);
    console.moveTo(6, 1);
    ConversionFiles files;
    files.source =
        platform::promptLine(console, fromPlk ? text::kAprsSourcePlk : text::kAprsSourceTrk);
    console.writeLine();
    files.target = platform::promptLine(console, text::kAprsTargetHst);
    if (withWaypoints) {
        // A source that cannot be read is reported before the waypoint
        // file is asked for.
        platform::InputFile{files.source};
        console.writeAt(10, text::kWaypointFile);
        console.moveTo(11, 1);
        // Left empty when withWaypoints is false, which trackToAprs takes as no waypoint file.
        files.waypoints = platform::promptLine(console, text::kWaypointPrompt);
    }

    // Checked before trackToAprs creates the target, so refused symbols leave an existing file of
    // that name alone.
    formats::refuseLongAprsSymbols(settings);
    ScreenReport report(console, 4);
    trackToAprs(sourceKind, files, settings, report);
    finish(console, 2, text::kConversionComplete);
}

}  // namespace plotkeep::convert
