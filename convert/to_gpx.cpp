#include <optional>
#include <string_view>

#include "convert/common.h"
#include "convert/gpx.h"
#include "convert/nmea_fixes.h"
#include "convert/texts.h"
#include "formats/gpx_writer.h"
#include "formats/little_endian.h"
#include "formats/pcx5.h"
#include "formats/pcx5_fields.h"
#include "formats/plk.h"
#include "platform/files.h"

namespace plotkeep::convert {
namespace {

using formats::GpxFix;
using formats::GpxWriter;

// Tells the job's progress every few thousand points, and at the end.
class Progress {
public:
    explicit Progress(const GpxJob& job) : report_(job.progress) {}
    ~Progress() {
        if (report_) report_(points_);
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void count() {
        if (++points_ % 4096 == 0 && report_) report_(points_);
    }

private:
    const std::function<void(long long)>& report_;
    long long points_ = 0;
};

// A PCX5 point from its position, date, time and altitude columns, a T or
// W line (formats/pcx5.h); nothing when the position is not one.
//   "T  N4812.34567 E01622.12345 05-JUN-98 12:34:56 -9999"
//   "W  HOME   N4812.34567 E01622.12345 05-JUN-98 12:34:56 -9999 FRONT DOOR ..."
template <class PointLine>
std::optional<GpxFix> pcx5FixOf(const PointLine& line) {
    std::optional<std::int64_t> latitude = formats::pcx5Latitude(line.latitude());
    std::optional<std::int64_t> longitude = formats::pcx5Longitude(line.longitude());
    if (!latitude || !longitude) return std::nullopt;
    GpxFix fix;
    fix.position = formats::gpxPositionOfMinutes(*latitude, *longitude, 5);
    fix.time = formats::pcx5Time(line.date(), line.time());
    if (std::optional<std::int32_t> metres = formats::pcx5Altitude(line.altitude()))
        fix.elevation = *metres * 10;
    return fix;
}

// The W lines of a PCX5 waypoint file as <wpt>s; every other line is passed
// over.
void writeWaypointsOf(platform::InputFile& file, GpxWriter& gpx, GpxSummary& summary,
                      Progress& progress) {
    std::string_view text;
    while (file.readLine(text)) {
        if (!formats::isWaypointLine(text)) continue;
        progress.count();
        formats::Pcx5WaypointLine line(text);
        std::optional<GpxFix> fix = pcx5FixOf(line);
        if (fix && gpx.waypoint(*fix, line.identifier(), line.comment()))
            ++summary.waypoints;
        else
            ++summary.leftOut;
    }
}

void count(bool written, long long& points, GpxSummary& summary) {
    ++(written ? points : summary.leftOut);
}

// Opens the source and the waypoint file, creates the target and writes
// the waypoints; then writeRest(source, gpx, summary, progress) writes the
// rest. When it returns false the target is dropped unfinished and nothing
// is returned, so that the caller may start again.
template <typename WriteRest>
std::optional<GpxSummary> writeGpx(const GpxJob& job, WriteRest&& writeRest) {
    platform::InputFile source(job.source, job.betweenReads);
    // The waypoint file is opened before the target is created, so that a
    // target naming it is refused before it is emptied.
    std::optional<platform::InputFile> waypoints;
    if (!job.waypoints.empty()) waypoints.emplace(job.waypoints, job.betweenReads);
    refuseTargetThatIsSource(job.target, {&source, waypoints ? &*waypoints : nullptr});
    platform::OutputFile target(job.target);
    GpxWriter gpx(target);
    GpxSummary summary;
    Progress progress(job);
    if (waypoints) writeWaypointsOf(*waypoints, gpx, summary, progress);
    if (!writeRest(source, gpx, summary, progress)) return std::nullopt;
    gpx.finish();
    target.close();
    return summary;
}

// The records of one NMEA pass as a track; false when the pass found none.
bool writeNmeaTrack(platform::InputFile& source, formats::SentenceType sentence, GpxWriter& gpx,
                    GpxSummary& summary, Progress& progress) {
    bool first = true;
    long long records = forEachNmeaPoint(
        source, sentence,
        [&](const NmeaPoint& point) {
            progress.count();
            GpxFix fix;
            fix.position = formats::gpxPositionOfMinutes(point.latitude, point.longitude,
                                                         kNmeaPointMinuteDecimals);
            fix.time = point.time;
            fix.elevation = point.elevation;
            count(gpx.trackPoint(fix, first), summary.trackPoints, summary);
            first = false;
        },
        [&] {
            progress.count();
            ++summary.leftOut;
        });
    return records > 0;
}

std::string countText(long long n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::vector<std::string> summaryLines(const GpxSummary& summary) {
    std::vector<std::string> lines;
    if (summary.noPositionSentence) lines.emplace_back(text::kNoPositionSentence);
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

GpxSummary convertPlkToGpx(const GpxJob& job) {
    return *writeGpx(job, [](platform::InputFile& source, GpxWriter& gpx, GpxSummary& summary,
                             Progress& progress) {
        formats::PlkReader reader(source);
        formats::PackedTrackRecord record;
        while (reader.next(record)) {
            progress.count();
            GpxFix fix;
            fix.position = formats::gpxPositionOfPlk(record.latitude, record.longitude);
            const std::uint32_t stamp = formats::le::u32(record.time);
            if (stamp != 0) fix.time = formats::kReceiverEpoch + stamp;
            count(gpx.trackPoint(fix, record.startsNewLine()), summary.trackPoints, summary);
        }
        return true;
    });
}

// A track header after T lines begins a new track line.
GpxSummary convertPcx5TrackToGpx(const GpxJob& job) {
    return *writeGpx(job, [](platform::InputFile& source, GpxWriter& gpx, GpxSummary& summary,
                             Progress& progress) {
        bool lineStarts = true;
        std::string_view line;
        while (source.readLine(line)) {
            if (formats::isHeaderLine(line)) lineStarts = true;
            if (!formats::isTrackLine(line)) continue;
            progress.count();
            std::optional<GpxFix> fix = pcx5FixOf(formats::Pcx5TrackLine(line));
            count(fix && gpx.trackPoint(*fix, lineStarts), summary.trackPoints, summary);
            // A point that cannot be read leaves the line to the next one.
            if (fix) lineStarts = false;
        }
        return true;
    });
}

GpxSummary convertPcx5WaypointsToGpx(const GpxJob& job) {
    return *writeGpx(job, [](platform::InputFile& source, GpxWriter& gpx, GpxSummary& summary,
                             Progress& progress) {
        writeWaypointsOf(source, gpx, summary, progress);
        return true;
    });
}

// The $GPRMC records, and only when there are none the $GPGLL records, as
// the NMEA-to-APRS converter takes them.
GpxSummary convertNmeaToGpx(const GpxJob& job) {
    std::optional<GpxSummary> fromRmc =
        writeGpx(job, [](platform::InputFile& source, GpxWriter& gpx, GpxSummary& summary,
                         Progress& progress) {
            return writeNmeaTrack(source, formats::SentenceType::rmc, gpx, summary, progress);
        });
    if (fromRmc) return *fromRmc;
    // The file is read again from its start, and the target made again: the
    // old file of that name stays until this pass has completed.
    return *writeGpx(job, [](platform::InputFile& source, GpxWriter& gpx, GpxSummary& summary,
                             Progress& progress) {
        summary.noPositionSentence =
            !writeNmeaTrack(source, formats::SentenceType::gll, gpx, summary, progress);
        return true;
    });
}

}  // namespace plotkeep::convert
