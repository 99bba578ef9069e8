#include <optional>

#include "convert/common.h"
#include "convert/conversion_menu.h"
#include "convert/jobs.h"
#include "convert/texts.h"
#include "formats/line_text.h"
#include "formats/pcx5.h"
#include "formats/plk.h"
#include "formats/point_text.h"
#include "platform/files.h"
#include "platform/prompt.h"

namespace plotkeep::convert {
namespace {

// The fields of one history line as texts, taken as they are found.
struct AprsFields {
    std::string_view name;  // a waypoint's identifier; empty for a track point
    std::string_view day;
    std::string_view hours;
    std::string_view minutes;
    std::string_view latDegrees;
    std::string_view latMinutes;  // two decimals
    std::string_view latHemisphere;
    std::string_view lonDegrees;
    std::string_view lonMinutes;  // two decimals
    std::string_view lonHemisphere;
};

// "          051234 @051234/4812.34N/01622.12E/000/000/"   a track point
// "HOME      000000 @000000/4812.34N/01622.12E\000/000/"   a waypoint
// The name is padded to nine characters and followed by one blank, so a
// track point, which has none, starts with ten blanks.
// Inlined into each loop, where the lengths of a point's texts are known.
[[gnu::always_inline]] inline void writeAprsLine(platform::OutputFile& out,
                                                 const AprsFields& fields,
                                                 std::string_view symbol) {
    constexpr std::string_view kNameField = "          ";
    std::string_view name = fields.name.substr(0, kNameField.size() - 1);
    // clang-format off
    formats::writeLineOf(out,
        name, kNameField.substr(name.size()),
        fields.day, fields.hours, fields.minutes, " @", fields.day, fields.hours, fields.minutes,
        "/", fields.latDegrees, fields.latMinutes, fields.latHemisphere,
        "/", fields.lonDegrees, fields.lonMinutes, fields.lonHemisphere,
        symbol, "000/000/");
    // clang-format on
}

AprsFields plkPointFields(const formats::PointText& point) {
    return {.name = {},
            .day = point.day(),
            .hours = point.hours(),
            .minutes = point.minutes(),
            .latDegrees = point.latDegrees(),
            .latMinutes = point.latMinutes().substr(0, 5),
            .latHemisphere = point.latHemisphere(),
            .lonDegrees = point.lonDegrees(),
            .lonMinutes = point.lonMinutes().substr(0, 5),
            .lonHemisphere = point.lonHemisphere()};
}

// From "T  S3345.67890 W07012.34567 15-MAR-99 08:09:10 -9999".
AprsFields trackLineFields(std::string_view line) {
    using namespace formats::trackColumns;
    return {.name = {},
            .day = column(line, kDate, 2),
            .hours = column(line, kTime, 2),
            .minutes = column(line, kTime + 3, 2),
            .latDegrees = column(line, kLatitude + 1, 2),
            .latMinutes = column(line, kLatitude + 3, 5),
            .latHemisphere = column(line, kLatitude, 1),
            .lonDegrees = column(line, kLongitude + 1, 3),
            .lonMinutes = column(line, kLongitude + 4, 5),
            .lonHemisphere = column(line, kLongitude, 1)};
}

// From "W  HOME   N4812.34567 E01622.12345 05-JUN-98 12:34:56 -9999 ...": a
// waypoint is placed on the map at no time.
AprsFields waypointLineFields(std::string_view line) {
    using namespace formats::waypointColumns;
    return {.name = column(line, kIdentifier, 6),
            .day = "00",
            .hours = "00",
            .minutes = "00",
            .latDegrees = column(line, kLatitude + 1, 2),
            .latMinutes = column(line, kLatitude + 3, 5),
            .latHemisphere = column(line, kLatitude, 1),
            .lonDegrees = column(line, kLongitude + 1, 3),
            .lonMinutes = column(line, kLongitude + 4, 5),
            .lonHemisphere = column(line, kLongitude, 1)};
}

}  // namespace

ConversionResult trackToAprs(TrackSource sourceKind, const ConversionFiles& files,
                             const formats::Settings& settings, ConversionReport& report) {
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
            if (!line.starts_with('W')) continue;
            writeAprsLine(target, waypointLineFields(line), settings.aprs2);
        }
        waypoints.reset();
    }

    ProgressDots dots(report);
    dots.start();
    if (sourceKind == TrackSource::Plk) {
        forEachPlkPoint(source, dots,
                        [&](const formats::PackedTrackRecord&, const formats::PointText& point) {
                            writeAprsLine(target, plkPointFields(point), settings.aprs1);
                        });
    } else {
        while (source.readLine(line)) {
            if (!line.starts_with('T')) continue;
            dots.dotIfDue();
            writeAprsLine(target, trackLineFields(line), settings.aprs1);
            dots.count();
        }
    }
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
        files.waypoints = platform::promptLine(console, text::kWaypointPrompt);
    }

    ScreenReport report(console, 4);
    trackToAprs(sourceKind, files, settings, report);
    finish(console, 2, text::kConversionComplete);
}

}  // namespace plotkeep::convert
