// The files an upload reads, on any bytes read in short pieces: a PCX5
// waypoint file, a PLK and a PCX5 track, and a GPX file for waypoints,
// routes and a track. The PCX5 and PLK readers never fail on what a file
// holds; a GPX reading either ends or fails with exactly one FileError of
// one line. What they give is what the receiver takes: identifiers and
// comments of their fixed lengths, latitudes within 90 degrees, at most 20
// routes with distinct numbers 0 to 19, every point of a route counted
// once, a track whose first point starts a track line; a PLK record for
// every record of the file.

#include <cstdlib>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "gps/upload_sources.h"
#include "platform/file_error.h"
#include "platform/files.h"

using namespace plotkeep;

namespace {

constexpr std::int32_t kQuarterTurn = std::int32_t{1} << 30;  // 90 degrees in semicircles

void checkWaypoint(const gps::UploadWaypoint& w) {
    fuzz::check(w.identifier.size() == gps::kIdentifierLength, "an identifier of its length",
                w.identifier);
    fuzz::check(w.comment.size() == gps::kCommentLength, "a comment of its length", w.comment);
    fuzz::check(w.latitude >= -kQuarterTurn && w.latitude <= kQuarterTurn,
                "a latitude within 90 degrees", w.identifier);
}

void checkTrack(const std::vector<gps::UploadTrackPoint>& track) {
    fuzz::check(track.empty() || track.front().newTrack == 1, "the first point starts a track");
    for (const gps::UploadTrackPoint& p : track) {
        fuzz::check(p.newTrack <= 1, "a new-track flag of 0 or 1");
        fuzz::check(p.latitude >= -kQuarterTurn && p.latitude <= kQuarterTurn,
                    "a track latitude within 90 degrees");
    }
}

void checkRoutes(const std::vector<gps::UploadRoute>& routes) {
    fuzz::check(routes.size() <= gps::kHighestRouteNumber + 1, "at most 20 routes");
    std::set<unsigned> numbers;
    for (const gps::UploadRoute& route : routes) {
        fuzz::check(route.number <= gps::kHighestRouteNumber, "a route number of 0 to 19");
        fuzz::check(numbers.insert(route.number).second, "distinct route numbers");
        fuzz::check(route.comment.size() == gps::kRouteCommentLength,
                    "a route comment of its length", route.comment);
        fuzz::check(!route.points.empty(), "a route has points");
        for (const gps::UploadWaypoint& w : route.points) checkWaypoint(w);
    }
}

void checkNotice(const std::string& change) {
    fuzz::check(change.find_first_of("\r\n") == std::string::npos, "a notice of one line", change);
}

// A GPX reading: its result, or nothing after one FileError of one line.
template <typename Read>
std::optional<gps::UploadSource> readGpx(const std::string& name, Read read) {
    platform::InputFile file(name);
    try {
        return read(file);
    } catch (const platform::FileError& error) {
        const std::string what = error.what();
        fuzz::check(!what.empty() && what.find_first_of("\r\n") == std::string::npos,
                    "a failure of one line", what);
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ScratchDir scratch;
    const std::string_view bytes = fuzz::bytesOf(data, size);
    fuzz::ShortReadFile source(bytes);
    const std::string& name = source.name();
    {
        platform::InputFile file(name);
        gps::UploadSource got = gps::waypointsFromPcx5(file);
        gps::nameForReceiver(gps::UploadKind::waypoints, got.data, {}, checkNotice);
        for (const gps::UploadWaypoint& w : got.data.waypoints) checkWaypoint(w);
        fuzz::check(got.data.waypoints.size() + got.leftOut <= fuzz::textLines(bytes).size(),
                    "at most one waypoint or one left out per line");
    }
    {
        platform::InputFile file(name);
        gps::UploadSource got = gps::trackFromPlk(file);
        const std::vector<std::string_view> records = fuzz::plkRecords(bytes);
        fuzz::check(got.data.track.size() == records.size(), "a track point per PLK record");
        // The record's bytes as they were, so that a download gives them back.
        for (std::size_t i = 0; i < records.size(); ++i) {
            const gps::UploadTrackPoint& p = got.data.track[i];
            auto byte = [&](std::size_t at) {
                return static_cast<std::uint32_t>(static_cast<unsigned char>(records[i][at]));
            };
            fuzz::check(static_cast<std::uint32_t>(p.latitude) ==
                                (byte(0) << 8 | byte(1) << 16 | byte(2) << 24) &&
                            static_cast<std::uint32_t>(p.longitude) ==
                                (byte(3) << 8 | byte(4) << 16 | byte(5) << 24) &&
                            p.time == (byte(6) | byte(7) << 8 | byte(8) << 16 | byte(9) << 24) &&
                            p.newTrack == byte(10),
                        "a PLK record taken as it is", records[i]);
        }
    }
    {
        platform::InputFile file(name);
        gps::UploadSource got = gps::trackFromPcx5(file);
        checkTrack(got.data.track);
        fuzz::check(got.data.track.size() + got.leftOut <= fuzz::textLines(bytes).size(),
                    "at most one track point or one left out per line");
    }
    if (auto got = readGpx(name, [&](platform::InputFile& file) {
            gps::UploadSource read = gps::waypointsFromGpx(file, name);
            gps::nameForReceiver(gps::UploadKind::waypoints, read.data, {}, checkNotice);
            return read;
        }))
        for (const gps::UploadWaypoint& w : got->data.waypoints) checkWaypoint(w);
    if (auto got = readGpx(name, [&](platform::InputFile& file) {
            gps::UploadSource read = gps::routesFromGpx(file, name);
            gps::nameForReceiver(gps::UploadKind::routes, read.data, {}, checkNotice);
            return read;
        }))
        checkRoutes(got->data.routes);
    if (auto got =
            readGpx(name, [&](platform::InputFile& file) { return gps::trackFromGpx(file, name); }))
        checkTrack(got->data.track);
    return 0;
}
