#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "convert/common.h"
#include "convert/gpx.h"
#include "formats/gpx_reader.h"
#include "formats/nmea.h"
#include "formats/pcx5.h"
#include "formats/pcx5_fields.h"
#include "formats/plk.h"
#include "formats/point_text.h"
#include "formats/receiver_names.h"
#include "platform/files.h"

namespace plotkeep::convert {
namespace {

using formats::GpxItem;

// The magnitude of a coordinate in units of which fullScale make limit
// degrees, to the nearest unit.
std::int64_t unitsOf(double degrees, double fullScale, double limit) {
    return std::llround(std::abs(degrees) * fullScale / limit);
}

// Signed units of 10^-decimals minute; a magnitude that comes out 0 is
// north or east.
std::int64_t minuteUnitsOf(double degrees, double unitsPerMinute) {
    const std::int64_t units = std::llround(std::abs(degrees) * 60 * unitsPerMinute);
    return degrees < 0 ? -units : units;
}

// A PLK field: the magnitude for north and east, its complement for south
// and west (a magnitude of 0 stays north or east). 180 degrees east, which
// GPX allows and a longitude just short of it rounds to, is 180 degrees
// west, as the receiver keeps it.
std::uint32_t plkFieldOf(double degrees, double fullScale, double limit) {
    const auto magnitude = static_cast<std::uint32_t>(unitsOf(degrees, fullScale, limit));
    const bool west = degrees < 0 || (limit == 180 && magnitude == fullScale);
    return west && magnitude > 0 ? 0xFFFFFF - magnitude : magnitude;
}

// Signed minute units of a longitude, 180 degrees east given as west.
std::int64_t longitudeMinuteUnitsOf(double degrees, double unitsPerMinute) {
    const std::int64_t units = minuteUnitsOf(degrees, unitsPerMinute);
    return units == std::llround(180 * 60 * unitsPerMinute) ? -units : units;
}

template <std::size_t N>
void putLittleEndian(std::array<std::uint8_t, N>& bytes, std::uint32_t value) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A GPX time within what a target holds, [first, end); counted as dropped
// when the point has one outside it.
std::optional<formats::UtcSeconds> heldTime(const GpxItem& item, formats::UtcSeconds first,
                                            formats::UtcSeconds end, ConversionResult& summary) {
    if (!item.time) return std::nullopt;
    if (*item.time >= first && *item.time < end) return item.time;
    ++summary.timesDropped;
    return std::nullopt;
}

// The ALT column of a PCX5 line: whole metres where the column holds them.
std::string altitudeTextOf(const GpxItem& item, ConversionResult& summary) {
    if (!item.elevation) return std::string(formats::kPcx5NoAltitude);
    bool fits = std::abs(*item.elevation) < 1e6;
    std::string text(formats::kPcx5NoAltitude);
    if (fits)
        text = formats::pcx5AltitudeText(
            static_cast<std::int32_t>(std::llround(*item.elevation * 10)), &fits);
    if (!fits) ++summary.elevationsDropped;
    return text;
}

// The texts of a point for a PCX5 line: minutes to five decimals, the
// nearest, and the date where the two-digit years hold it.
formats::PointText pcx5TextOf(const GpxItem& item, ConversionResult& summary) {
    std::optional<formats::UtcSeconds> time =
        heldTime(item, formats::kTwoDigitYearsStart, formats::kTwoDigitYearsEnd, summary);
    formats::CivilTime civil;
    if (time) civil = formats::civilTimeOf(*time);
    return formats::pointTextOf(minuteUnitsOf(item.latitude, 100000),
                                longitudeMinuteUnitsOf(item.longitude, 100000),
                                time ? &civil : nullptr);
}

// Opens the GPX source, creates the target and hands it each point:
// begin(target), then take(target, item) for each, then end(target).
// take returns false for a point of a kind the target does not take.
template <typename Begin, typename Take, typename End>
ConversionResult readGpx(const ConversionFiles& files, ConversionReport& report, Begin&& begin,
                         Take&& take, End&& end) {
    platform::InputFile source(files.source, takingSignals(report));
    refuseTargetThatIsSource(files.target, {&source});
    platform::OutputFile target(files.target);
    formats::GpxReader gpx(source, files.source,
                           [&report](const std::string& change) { report.notice(change); });
    ConversionResult summary;
    begin(target);
    GpxItem item;
    long long read = 0;
    while (gpx.next(item)) {
        if (!take(target, item, summary)) ++summary.notTaken;
        if (++read % 4096 == 0) report.dot(read);
    }
    end(target);
    summary.leftOut += gpx.leftOut();
    target.close();
    report.dot(read);
    return summary;
}

void nothing(platform::OutputFile&) {}

}  // namespace

// Times from 31 December 1989 00:00:01 to 7 February 2126 06:28:15: a time
// stamp of 0 is a point without a time.
ConversionResult convertGpxToPlk(const ConversionFiles& files, ConversionReport& report) {
    return readGpx(
        files, report, nothing,
        [](platform::OutputFile& target, const GpxItem& item, ConversionResult& summary) {
            if (item.kind != GpxItem::Kind::TrackPoint) return false;
            formats::PackedTrackRecord record;
            putLittleEndian(record.latitude, plkFieldOf(item.latitude, 0x3FFFFF, 90));
            putLittleEndian(record.longitude, plkFieldOf(item.longitude, 0x7FFFFF, 180));
            std::optional<formats::UtcSeconds> time =
                heldTime(item, formats::kReceiverEpoch + 1,
                         formats::kReceiverEpoch + formats::UtcSeconds{0x100000000}, summary);
            putLittleEndian(record.time,
                            time ? static_cast<std::uint32_t>(*time - formats::kReceiverEpoch) : 0);
            record.flag = item.startsSegment ? 1 : 0;
            if (item.elevation) ++summary.elevationsDropped;
            formats::writePlkRecord(target, record);
            ++summary.trackPoints;
            return true;
        },
        formats::writePlkEndMarker);
}

ConversionResult convertGpxToPcx5Track(const ConversionFiles& files, ConversionReport& report) {
    bool first = true;
    return readGpx(
        files, report,
        [](platform::OutputFile& target) {
            formats::writePcx5Header(target);
            formats::writeTrackHeader(target);
        },
        [&first](platform::OutputFile& target, const GpxItem& item, ConversionResult& summary) {
            if (item.kind != GpxItem::Kind::TrackPoint) return false;
            // The first segment is introduced by the header already there.
            if (item.startsSegment && !first) formats::writeTrackHeader(target);
            first = false;
            formats::PointText point = pcx5TextOf(item, summary);
            formats::writeTrackLine(target, point, altitudeTextOf(item, summary));
            ++summary.trackPoints;
            return true;
        },
        nothing);
}

ConversionResult convertGpxToPcx5Waypoints(const ConversionFiles& files, ConversionReport& report) {
    formats::WaypointNames names([&report](const std::string& change) { report.notice(change); });
    auto wanted = [&files](const GpxItem& item) {
        return item.kind == GpxItem::Kind::Waypoint ||
               (item.kind == GpxItem::Kind::RoutePoint && files.routes);
    };
    // A waypoint is at the place its texts give.
    auto placeOf = [](const GpxItem& item) {
        const std::int64_t latitude = minuteUnitsOf(item.latitude, 100000);
        const std::int64_t longitude = longitudeMinuteUnitsOf(item.longitude, 100000);
        return static_cast<std::uint64_t>(latitude + (std::int64_t{1} << 31)) << 32 |
               static_cast<std::uint64_t>(longitude + (std::int64_t{1} << 31));
    };
    // Every name is reserved before the first is given, so that one that
    // fits keeps it wherever it stands in the file. The reader's own notices
    // are told by the pass that writes, not twice.
    {
        platform::InputFile source(files.source, takingSignals(report));
        formats::GpxReader gpx(source, files.source);
        GpxItem item;
        while (gpx.next(item))
            if (wanted(item)) names.reserve(item.name, placeOf(item));
    }
    return readGpx(
        files, report,
        [](platform::OutputFile& target) {
            formats::writePcx5Header(target);
            formats::writeWaypointHeader(target);
        },
        [&](platform::OutputFile& target, const GpxItem& item, ConversionResult& summary) {
            if (!wanted(item)) return false;
            formats::PointText point = pcx5TextOf(item, summary);
            std::optional<std::string> identifier = names.identifier(item.name, placeOf(item));
            if (!identifier) {
                ++summary.repeated;
                return true;
            }
            std::string comment = names.comment(item.comment);
            formats::writeWaypointLine(target, *identifier, point, comment,
                                       altitudeTextOf(item, summary));
            ++summary.waypoints;
            return true;
        },
        nothing);
}

// Each track point as an RMC sentence, which gives its date, and the GLL
// sentence of the same point, as PLK to NMEA writes them:
//   "$GPRMC,123456,A,4812.345,N,01622.123,E,,,251226,,*05"
//   "$GPGLL,4812.345,N,01622.123,E,123456,A*27"
// Minutes to three decimals, the nearest; time and date empty for a point
// without a time, and for one whose date the two-digit year cannot hold
// (dropped and counted).
ConversionResult convertGpxToNmea(const ConversionFiles& files, ConversionReport& report) {
    return readGpx(
        files, report, nothing,
        [](platform::OutputFile& target, const GpxItem& item, ConversionResult& summary) {
            if (item.kind != GpxItem::Kind::TrackPoint) return false;
            // DDMM.mmm and DDDMM.mmm
            auto put = [](char* text, double degrees, int degreeDigits) {
                const std::int64_t units = unitsOf(degrees, 60000, 1);
                std::snprintf(text, 32, "%0*lld%02lld.%03lld", degreeDigits,
                              static_cast<long long>(units / 60000),
                              static_cast<long long>(units % 60000 / 1000),
                              static_cast<long long>(units % 1000));
            };
            char latitude[32];
            char longitude[32];
            put(latitude, item.latitude, 2);
            put(longitude, item.longitude, 3);
            const bool south = item.latitude < 0 && unitsOf(item.latitude, 60000, 1) > 0;
            const std::int64_t westUnits = unitsOf(item.longitude, 60000, 1);
            const bool west = westUnits > 0 && (item.longitude < 0 || westUnits == 180 * 60000);
            char clock[16] = "";
            char date[16] = "";
            std::optional<formats::UtcSeconds> time =
                heldTime(item, formats::kTwoDigitYearsStart, formats::kTwoDigitYearsEnd, summary);
            if (time) {
                formats::CivilTime civil = formats::civilTimeOf(*time);
                std::snprintf(clock, sizeof clock, "%02d%02d%02d", civil.hour, civil.minute,
                              civil.second);
                std::snprintf(date, sizeof date, "%02d%02d%02d", civil.day, civil.month,
                              civil.year % 100);
            }
            if (item.elevation) ++summary.elevationsDropped;
            const std::string_view hms(clock);
            auto part = [&hms](std::size_t at) { return hms.empty() ? hms : hms.substr(at, 2); };
            formats::writeRmcSentence(
                target, {latitude, south ? "S" : "N", longitude, west ? "W" : "E", hms, date});
            formats::writeGllSentence(target, {latitude, south ? "S" : "N", longitude,
                                               west ? "W" : "E", part(0), part(2), part(4)});
            ++summary.trackPoints;
            return true;
        },
        nothing);
}

}  // namespace plotkeep::convert
