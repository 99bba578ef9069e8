#include "gps/upload_sources.h"

#include <cmath>

#include "formats/gpx_reader.h"
#include "formats/little_endian.h"
#include "formats/pcx5.h"
#include "formats/pcx5_fields.h"
#include "formats/plk.h"
#include "platform/file_error.h"
#include "platform/files.h"

namespace plotkeep::gps {
namespace {

// A PCX5 position, units of 0.00001 minute, in semicircles to the
// nearest: 180 * 60 * 100000 units are 2^31 semicircles.
std::int32_t semicirclesOfMinuteUnits(std::int64_t units) {
    constexpr std::int64_t kHalfTurn = 180LL * 60 * 100000;
    const std::int64_t magnitude = units < 0 ? -units : units;
    std::int64_t value = (magnitude * (std::int64_t{1} << 31) + kHalfTurn / 2) / kHalfTurn;
    if (units < 0) value = -value;
    // 180 degrees east is 180 degrees west.
    if (value >= (std::int64_t{1} << 31)) value -= std::int64_t{1} << 32;
    return static_cast<std::int32_t>(value);
}

struct Pcx5Position {
    std::int32_t latitude;
    std::int32_t longitude;
};

// The position of a T or W line, as every reader of these files reads it.
template <typename Line>
std::optional<Pcx5Position> positionOf(const Line& line) {
    std::optional<std::int64_t> latitude = formats::pcx5Latitude(line.latitude());
    std::optional<std::int64_t> longitude = formats::pcx5Longitude(line.longitude());
    if (!latitude || !longitude) return std::nullopt;
    return Pcx5Position{semicirclesOfMinuteUnits(*latitude), semicirclesOfMinuteUnits(*longitude)};
}

// The upper three bytes of the receiver's value, as PLK keeps them.
std::int32_t fromPacked(const std::array<std::uint8_t, 3>& bytes) {
    return static_cast<std::int32_t>(formats::le::u24(bytes) << 8);
}

// A waypoint is the same one where its position is, to the semicircle.
std::uint64_t placeOf(std::int32_t latitude, std::int32_t longitude) {
    // Latitude fills the upper half and longitude the lower. Without the cast to 32 unsigned bits
    // a negative longitude would be sign-extended and overwrite the latitude.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(latitude)) << 32 |
           static_cast<std::uint32_t>(longitude);
}

// A GPX <ele> as the receiver's altitude: unknown without one, and beyond
// what a float holds.
float altitudeOf(const std::optional<double>& elevation) {
    if (!elevation || !(std::fabs(*elevation) < 1.0e24)) return formats::garmin::kUnknown;
    return static_cast<float>(*elevation);
}

// Every point of a GPX file, to take.
template <typename Take>
void readGpx(platform::InputFile& file, const std::string& name, UploadSource& source, Take take) {
    formats::GpxReader reader(
        file, name, [&source](const std::string& text) { source.readerNotices.push_back(text); });
    formats::GpxItem item;
    while (reader.next(item))
        take(item, semicirclesOf(item.latitude), semicirclesOf(item.longitude));
    source.outOfRange = reader.leftOut();
}

// The identifiers and comments of waypoints as the file has them, fitted:
// every name is reserved first, so that one that fits keeps it.
void nameWaypoints(std::vector<UploadWaypoint>& waypoints, formats::WaypointNames& names) {
    for (const UploadWaypoint& w : waypoints)
        names.reserve(w.identifier, placeOf(w.latitude, w.longitude));
    for (UploadWaypoint& w : waypoints) {
        w.identifier = names.newIdentifier(w.identifier, placeOf(w.latitude, w.longitude));
        w.comment = names.comment(w.comment);
    }
}

}  // namespace

UploadSource waypointsFromPcx5(platform::InputFile& file) {
    UploadSource source;
    std::vector<UploadWaypoint>& waypoints = source.data.waypoints;
    std::string_view text;
    while (file.readLine(text)) {
        if (!text.starts_with("W ")) continue;
        formats::Pcx5WaypointLine line(text);
        std::optional<Pcx5Position> position = positionOf(line);
        if (!position) {
            ++source.leftOut;
            continue;
        }
        waypoints.push_back({std::string(line.identifier()), position->latitude,
                             position->longitude, std::string(line.comment())});
    }
    return source;
}

UploadSource trackFromPlk(platform::InputFile& file) {
    UploadSource source;
    formats::PlkReader reader(file);
    formats::PackedTrackRecord record;
    while (reader.next(record)) {
        std::uint32_t time = record.timeStamp();
        source.data.track.push_back(
            {fromPacked(record.latitude), fromPacked(record.longitude), time, record.flag});
    }
    return source;
}

// A PCX5 track starts a new track line where a track header stands
// between its points, as the download writes one for each new track; its
// first point starts one in any case. A track name line ("H  TN MORNING")
// starts a named track.
UploadSource trackFromPcx5(platform::InputFile& file) {
    UploadSource source;
    std::string_view text;
    bool header = false;
    while (file.readLine(text)) {
        if (text.starts_with("H  LATITUDE")) header = true;
        // A track's name line, as the download writes one before each
        // track of a receiver that names them.
        if (text.starts_with("H  TN ")) {
            std::string_view name = text.substr(6);
            name = name.substr(0, name.find_last_not_of(" \r") + 1);
            source.data.trackStarts.push_back({source.data.track.size(), std::string(name)});
            continue;
        }
        if (!text.starts_with("T ")) continue;
        formats::Pcx5TrackLine line(text);
        std::optional<Pcx5Position> position = positionOf(line);
        if (!position) {
            ++source.leftOut;
            continue;
        }
        // A date that cannot be read is no time, as "00-JAN-00" is.
        std::uint32_t time = 0;
        if (std::optional<formats::UtcSeconds> at = formats::pcx5Time(line.date(), line.time()))
            time = static_cast<std::uint32_t>(*at - formats::kReceiverEpoch);
        bool first = source.data.track.empty() || header;
        header = false;
        source.data.track.push_back(
            {position->latitude, position->longitude, time, static_cast<std::uint8_t>(first)});
    }
    return source;
}

UploadSource waypointsFromGpx(platform::InputFile& file, const std::string& name) {
    UploadSource source;
    std::vector<UploadWaypoint>& waypoints = source.data.waypoints;
    readGpx(file, name, source,
            [&](const formats::GpxItem& item, std::int32_t latitude, std::int32_t longitude) {
                if (item.kind == formats::GpxItem::Kind::Waypoint)
                    waypoints.push_back(
                        {item.name, latitude, longitude, item.comment, altitudeOf(item.elevation)});
            });
    return source;
}

UploadSource routesFromGpx(platform::InputFile& file, const std::string& name) {
    UploadSource source;
    std::vector<UploadRoute>& routes = source.data.routes;
    std::vector<UploadWaypoint>& waypoints = source.data.fileWaypoints;
    std::vector<std::string> routeNames;
    std::vector<std::optional<unsigned long long>> numbers;
    std::vector<bool> belowZero;
    long long route = 0;
    readGpx(file, name, source,
            [&](const formats::GpxItem& item, std::int32_t latitude, std::int32_t longitude) {
                if (item.kind == formats::GpxItem::Kind::Waypoint)
                    waypoints.push_back({item.name, latitude, longitude, item.comment});
                if (item.kind != formats::GpxItem::Kind::RoutePoint) return;
                if (routes.empty() || item.route != route) {
                    if (routes.size() == kHighestRouteNumber + 1)
                        throw platform::FileError(platform::FileError::Kind::AccessFailed,
                                                  name + ": more than " +
                                                      std::to_string(kHighestRouteNumber + 1) +
                                                      " routes, the most a GPS holds");
                    route = item.route;
                    routes.push_back({0, item.routeName, {}});
                    routeNames.push_back(item.routeName);
                    numbers.push_back(item.routeNumber);
                    belowZero.push_back(item.routeNumberBelowZero);
                }
                routes.back().points.push_back(
                    {item.name, latitude, longitude, item.comment, altitudeOf(item.elevation)});
            });
    std::vector<std::uint8_t> given = *routeNumbers(numbers);
    for (std::size_t i = 0; i < routes.size(); ++i) {
        routes[i].number = given[i];
        std::string why;
        if (belowZero[i])
            why = "a number below 0 is not 0 to 19";
        else if (numbers[i] && *numbers[i] > kHighestRouteNumber)
            why = "number " + std::to_string(*numbers[i]) + " is not 0 to 19";
        else if (numbers[i] && *numbers[i] != given[i])
            why = "number " + std::to_string(*numbers[i]) + " is another route's";
        if (why.empty()) continue;
        source.renumbered.push_back(
            "route " +
            (routeNames[i].empty() ? std::to_string(i + 1) : "\"" + routeNames[i] + "\"") + ": " +
            why + ", sent as " + std::to_string(given[i]));
    }
    return source;
}

UploadSource trackFromGpx(platform::InputFile& file, const std::string& name) {
    UploadSource source;
    long long track = 0;
    readGpx(file, name, source,
            [&](const formats::GpxItem& item, std::int32_t latitude, std::int32_t longitude) {
                if (item.kind != formats::GpxItem::Kind::TrackPoint) return;
                std::uint32_t time = 0;
                if (item.time) {
                    formats::UtcSeconds since = *item.time - formats::kReceiverEpoch;
                    if (since >= 0 && since <= 0xFFFFFFFFll)
                        time = static_cast<std::uint32_t>(since);
                    else
                        ++source.timesDropped;
                }
                // The first point starts the track, whatever the file says;
                // so does the first of each <trk>.
                std::vector<UploadTrackStart>& starts = source.data.trackStarts;
                bool first = starts.empty() || item.track != track;
                if (first) {
                    track = item.track;
                    starts.push_back({source.data.track.size(), item.trackName});
                }
                source.data.track.push_back({latitude, longitude, time,
                                             static_cast<std::uint8_t>(first || item.startsSegment),
                                             altitudeOf(item.elevation)});
            });
    return source;
}

void nameForReceiver(UploadKind kind, UploadData& data, const formats::NameRules& rules,
                     const formats::WaypointNames::Notice& notice) {
    switch (kind) {
        case UploadKind::waypoints: {
            formats::WaypointNames names(notice, rules);
            nameWaypoints(data.waypoints, names);
            return;
        }
        case UploadKind::routes:
            break;
        case UploadKind::track:
            for (std::size_t i = 0; i < data.trackStarts.size(); ++i) {
                std::string& name = data.trackStarts[i].name;
                const std::string numbered = "TRACK" + std::to_string(i + 1);
                if (name.empty()) {
                    name = numbered;
                    continue;
                }
                std::string fitted =
                    formats::fittedComment(name, rules.commentLength, rules.charset);
                fitted.erase(fitted.find_last_not_of(' ') + 1);
                if (fitted.empty()) fitted = numbered;
                const std::string shown = rules.charset == formats::NameCharset::windows1252
                                              ? formats::utf8OfWindows1252(fitted)
                                              : fitted;
                if (notice && shown != name)
                    notice(formats::nameChangeNotice("track name", name, shown));
                name = fitted;
            }
            return;
    }
    std::vector<UploadRoute>& routes = data.routes;
    std::vector<UploadWaypoint>& waypoints = data.fileWaypoints;
    // The file's waypoints are named first, as their own upload names them,
    // unheard: a route point of a waypoint's name at another place is
    // another waypoint to the receiver, and gets a name of its own.
    formats::WaypointNames names({}, rules);
    nameWaypoints(waypoints, names);
    names.tellThrough(notice);
    for (const UploadRoute& r : routes)
        for (const UploadWaypoint& point : r.points)
            names.reserve(point.identifier, placeOf(point.latitude, point.longitude));
    for (UploadRoute& r : routes) {
        r.comment = names.comment(r.comment, kRouteCommentLength, "route name");
        for (UploadWaypoint& point : r.points) {
            point.identifier =
                names.named(point.identifier, placeOf(point.latitude, point.longitude)).identifier;
            point.comment = names.comment(point.comment);
        }
    }
}

}  // namespace plotkeep::gps
