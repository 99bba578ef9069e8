#pragma once
// GPX 1.1 and 1.0 read as a stream, point after point, in constant memory,
// with libxml2's xmlTextReader.
//
// A GPX file is outside input. The reader loads nothing from the network,
// substitutes no entity, loads no DTD, and refuses a document type
// declaration outright, since a GPX file has none and it is where entity
// bombs and external entities live. libxml2 keeps a whole text, a whole tag
// and every distinct name in memory, so a run of more than kMaxRun bytes
// without a '<' or '>', more than kMaxNames distinct names and elements
// nested deeper than kMaxDepth are refused as well: no GPX comes near them.
// Every refusal, and every file that is not well-formed, ends the read with
// a FileError naming the file and the line: "empty file", "not a GPX file
// (no <gpx> root)" and "cut short at line N" where libxml2's words would
// not say it, libxml2's own otherwise.
//
// Of the document it takes the waypoints (<wpt>), the route points
// (<rtept>, with their route's name and number) and the track points
// (<trkpt>, with their track's name, marking the first of each <trkseg>), each with its <ele>,
// <time>, <name> and <cmt>. Everything else, extensions in other
// namespaces included, is passed over. A point whose position lies beyond
// a pole or beyond 180 degrees is left out and counted, and so is one whose
// lat or lon is not a number or whose ele or time cannot be read. A <gpx>
// root in no namespace (its version 1.1, 1.0 or none) is read as that
// version, its elements in no namespace too, and told through notice.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "formats/gpx_values.h"

namespace plotkeep::platform {
class InputFile;
}

namespace plotkeep::formats {

enum class GpxVersion { v1_0, v1_1 };

struct GpxItem {
    enum class Kind { Waypoint, RoutePoint, TrackPoint };
    Kind kind = Kind::TrackPoint;
    double latitude = 0;   // degrees, -90 to 90
    double longitude = 0;  // degrees, -180 to 180
    std::optional<UtcSeconds> time;
    std::optional<double> elevation;  // metres
    // UTF-8, as the file has them, the first kMaxText bytes (whole
    // characters) of longer ones.
    std::string name;
    std::string comment;
    // A track point: the first of its <trkseg> (or the first written after
    // those left out there).
    bool startsSegment = false;
    // A route point: its route, counted from 1 in the order of the file,
    // with the route's name and number where it has them.
    long long route = 0;
    std::string routeName;
    std::optional<std::uint64_t> routeNumber;
    // Its <number> was a whole number below 0: the route has none.
    bool routeNumberBelowZero = false;
    // A track point: its <trk>, counted from 1 in the order of the file,
    // with the track's <name> where it has one.
    long long track = 0;
    std::string trackName;
};

class GpxReader {
public:
    // name is the file's name, for the messages. Reads nothing yet.
    GpxReader(platform::InputFile& file, std::string name,
              std::function<void(const std::string&)> notice = {});
    ~GpxReader();
    GpxReader(const GpxReader&) = delete;
    GpxReader& operator=(const GpxReader&) = delete;

    // The next point in the order of the file; false at the end of the
    // document. Throws FileError for a file that is not GPX as described
    // above, and for a failure of the file itself.
    bool next(GpxItem& item);

    // Known once next() has returned a point or the end.
    GpxVersion version() const;
    // The points left out so far for a position out of range or a value
    // that cannot be read.
    long long leftOut() const;

    static constexpr std::size_t kMaxText = 1024;
    static constexpr std::size_t kMaxRun = 256 * 1024;
    static constexpr std::size_t kMaxNames = 4096;
    static constexpr int kMaxDepth = 16;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace plotkeep::formats
