#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>

#include "convert/common.h"
#include "convert/conversion_menu.h"
#include "convert/jobs.h"
#include "convert/texts.h"
#include "formats/aprs_map.h"
#include "formats/number_text.h"
#include "formats/pcx5.h"
#include "platform/files.h"
#include "platform/prompt.h"

namespace plotkeep::convert {
namespace {

using formats::floorOf;
using formats::numberValue;

// APRS draws at most this many points of a map; more are thinned.
constexpr std::int64_t kMaxPoints = 2990;
// Up to here the thinning drops the last point of every run of k - 1; above
// it, k is 2 or 1 and that rule would drop every point or none.
constexpr std::int64_t kRunThinningLimit = 4485;
constexpr int kMaxLabels = 199;
// The software, datum and coordinate-system headers of a PCX5 file start no
// polyline; every header line after them does.
constexpr int kFileHeaderLines = 3;

// Every working value is a float. One that a damaged number field drives
// beyond a float's range stops at the largest float, so that every text
// written stays a number.
float single(double value) {
    return static_cast<float>(std::clamp<double>(value, -FLT_MAX, FLT_MAX));
}

// Degrees with west longitudes and north latitudes positive.
struct Position {
    float latitude;
    float longitude;
};

// Degrees and minutes, the minutes to two decimals (the others are cut).
float unsignedDegrees(std::string_view degrees, std::string_view minutes) {
    return single(static_cast<double>(numberValue(degrees)) +
                  static_cast<double>(numberValue(minutes)) / 60);
}

// The position of a T or W line (formats/pcx5.h) with its signs; cut, when
// given, rounds the magnitudes down to that many parts of a degree before
// the signs are applied. The minutes are read to two decimals.
template <class PointLine>
Position positionOf(const PointLine& line, double cut = 0) {
    float latitude = unsignedDegrees(line.latDegrees(), line.latMinutes().substr(0, 5));
    float longitude = unsignedDegrees(line.lonDegrees(), line.lonMinutes().substr(0, 5));
    if (cut != 0) {
        latitude = single(floorOf(static_cast<double>(latitude) * cut) / cut);
        longitude = single(floorOf(static_cast<double>(longitude) * cut) / cut);
    }
    if (line.latHemisphere() == "S") latitude = -latitude;
    if (line.lonHemisphere() == "E") longitude = -longitude;
    return {latitude, longitude};
}

// Pixels per degree for a map whose larger span is span degrees: the first
// row whose bound floor(3000 / span) is below. A map of a single position
// has no span and gets the finest scale.
float scaleFor(float span) {
    constexpr struct {
        float below;
        float scale;
    } kScales[] = {{10, 6},      {18, 12},     {27, 24},    {45, 30},     {90, 60},
                   {180, 120},   {380, 300},   {900, 600},  {1500, 1200}, {2100, 1800},
                   {2700, 2400}, {3300, 3000}, {4500, 3600}};
    if (span == 0) return 7200;
    float q = single(floorOf(3000.0 / static_cast<double>(span)));
    for (const auto& row : kScales)
        if (q < row.below) return row.scale;
    return 7200;
}

// What the extent pass finds: the edges of the track points, west positive.
struct Extent {
    float south = 90;
    float north = -90;
    float east = 180;
    float west = -180;
    std::int64_t points = 0;

    void add(Position p) {
        if (p.latitude < south) south = p.latitude;
        if (p.latitude > north) north = p.latitude;
        if (p.longitude < east) east = p.longitude;
        if (p.longitude > west) west = p.longitude;
        ++points;
    }
};

// The header values of the map, worked out from its extent.
using MapFrame = formats::AprsMapHeader;

MapFrame frameOf(const Extent& extent) {
    auto down = [](double value, double parts) { return single(floorOf(value * parts) / parts); };
    MapFrame frame{};
    frame.originLatitude = down(extent.north, 10);
    frame.originLongitude = down(extent.west, 10);
    float latSpan = single(static_cast<double>(extent.north) - extent.south);
    float lonSpan = single(static_cast<double>(extent.west) - extent.east);
    frame.scale = scaleFor(lonSpan > latSpan ? lonSpan : latSpan);
    frame.centreLatitude = down(static_cast<double>(frame.originLatitude) - latSpan / 2.0, 1000);
    frame.centreLongitude = down(static_cast<double>(frame.originLongitude) - lonSpan / 2.0, 1000);
    // 66 miles to the degree, half the span each way from the centre.
    float latRange = single(std::fabs(floorOf(static_cast<double>(latSpan) * 66 / 2)));
    float lonRange = single(std::fabs(floorOf(static_cast<double>(lonSpan) * 66 / 2)));
    frame.range = lonRange > latRange ? lonRange : latRange;
    return frame;
}

// Which track points of the point pass are written. Up to 4485 points, the
// last of every run of k - 1 is dropped, k = truncate(n / (n - 2990)),
// counted across the whole file. Above, where k would be 2 or 1, 2990
// points are kept, spread evenly over the file.
class Thinning {
public:
    explicit Thinning(std::int64_t points) : points_(points) {
        if (points > kMaxPoints && points <= kRunThinningLimit)
            interval_ = static_cast<std::int64_t>(formats::truncate(
                static_cast<double>(points) / static_cast<double>(points - kMaxPoints)));
    }

    // Called once for every track point, in order.
    bool keep() {
        bool kept = true;
        if (points_ > kRunThinningLimit) {
            // Point i is kept when a multiple of n / 2990 falls within it.
            kept = (index_ + 1) * kMaxPoints / points_ > index_ * kMaxPoints / points_;
        } else if (interval_ != 0 && counter_ == interval_ - 1) {
            kept = false;
            counter_ = 0;
        }
        ++counter_;
        ++index_;
        return kept;
    }

private:
    std::int64_t points_;
    std::int64_t interval_ = 0;  // k; 0 when nothing is dropped
    std::int64_t counter_ = 1;
    std::int64_t index_ = 0;
};

// "-226,-41": the pixel offsets from the origin, x toward the east and y
// toward the south.
void writePoint(platform::OutputFile& map, const MapFrame& frame, Position p) {
    auto pixels = [&](float origin, float value) {
        return single(floorOf((static_cast<double>(origin) - value) * frame.scale));
    };
    formats::writeMapPoint(map, pixels(frame.originLongitude, p.longitude),
                           pixels(frame.originLatitude, p.latitude));
}

// "HOME,48.1851,-16.3908,8": the position cut to four decimals.
void writeLabel(platform::OutputFile& map, const formats::Pcx5WaypointLine& line,
                std::string_view range) {
    Position p = positionOf(line, 10000);
    formats::writeMapLabel(map, line.identifier(), p.latitude, p.longitude, range);
}

// Whether the file of this name holds a note as this converter writes one:
// the three fixed lines, then one MAPLIST line ending in a comma, each with
// CR LF, and nothing else. A file that cannot be read is no note.
bool isNoteFile(const std::string& name) {
    // Far more than a note of the longest map name the system takes.
    constexpr std::size_t kMaxNoteSize = 8192;
    std::string bytes(kMaxNoteSize + 1, '\0');
    try {
        platform::InputFile file(name);
        bytes.resize(file.read(bytes.data(), bytes.size()));
    } catch (const platform::FileError&) {
        return false;
    }
    return formats::isMapNote(bytes);
}

// The note file is named after the map: the map's name without its last
// three characters, then "TXT" ("route.map" gives "route.TXT"). That name is
// not taken when it would be the map itself ("x.TXT"), the source, a file
// that is not a note written here (a GARtrip "ROUTE.TXT", say), or reach
// into the directory of a map whose file name is shorter than three
// characters; ".TXT" is then added to the whole map name instead, as often
// as it takes to name none of them ("x.TXT" gives "x.TXT.TXT"). So the note
// replaces only an earlier note, never the map, the source or a file of
// the user's.
std::string noteFileName(const std::string& mapName, const platform::FileIdentity& source) {
    platform::FileIdentity map{};
    bool mapExists = platform::identityOf(mapName, map);
    auto collides = [&](const std::string& name) {
        platform::FileIdentity identity{};
        if (name == mapName) return true;
        if (!platform::identityOf(name, identity)) return false;
        return identity == source || (mapExists && identity == map) || !isNoteFile(name);
    };
    std::size_t fileNameLength = mapName.size() - (mapName.rfind('/') + 1);
    std::string name;
    if (fileNameLength >= 3) name = mapName.substr(0, mapName.size() - 3) + "TXT";
    if (name.empty() || collides(name)) {
        name = mapName + ".TXT";
        while (collides(name)) name += ".TXT";
    }
    return name;
}

}  // namespace

ConversionResult pcx5MapToAprs(const ConversionFiles& files, const formats::Settings& settings,
                               ConversionReport& report) {
    const std::string& sourceName = files.source;
    const std::string& mapName = files.target;
    std::optional<platform::InputFile> source(std::in_place, sourceName, takingSignals(report));
    const platform::FileIdentity sourceIdentity = source->identity();
    // The passes read the file by its name from its first line each time.
    // Each must read what the extent pass read, or the points and labels
    // would not fit the header worked out from it: a source that has gone
    // is not found, one truncated, rewritten or replaced in between fails.
    const platform::FileStamp sourceStamp = source->stamp();
    auto endPass = [&] {
        source->requireStamp(sourceStamp);
        source.reset();
    };
    auto startPass = [&] {
        source.emplace(sourceName, takingSignals(report));
        source->requireStamp(sourceStamp);
    };
    refuseTargetThatIsSource(mapName, {&*source});
    platform::OutputFile map(mapName);
    ProgressDots dots(report);
    dots.start();

    // Extent pass: the edges and the number of the track points.
    Extent extent;
    bool waypoints = false;
    std::string_view line;
    while (source->readLine(line)) {
        if (formats::isWaypointLine(line)) waypoints = true;
        if (!formats::isTrackLine(line)) continue;
        dots.dotIfDue();
        extent.add(positionOf(formats::Pcx5TrackLine(line)));
        dots.count();
    }
    endPass();
    const MapFrame frame = frameOf(extent);
    formats::writeMapHeader(map, frame, sourceName);

    // Point pass: the polylines, broken at every header line after the
    // file's own.
    startPass();
    Thinning thinning(extent.points);
    int headerLines = 0;
    while (source->readLine(line)) {
        if (formats::isWaypointLine(line)) waypoints = true;
        if (formats::isHeaderLine(line) && ++headerLines > kFileHeaderLines)
            formats::writeMapNewLine(map);
        if (!formats::isTrackLine(line)) continue;
        dots.dotIfDue();
        if (thinning.keep()) writePoint(map, frame, positionOf(formats::Pcx5TrackLine(line)));
        dots.count();
    }
    formats::writeMapEndOfPoints(map);
    endPass();

    // Label pass: the waypoints, at most 199 of them.
    int labels = 0;
    if (waypoints) {
        startPass();
        formats::writeMapLabelsStart(map);
        while (labels < kMaxLabels && source->readLine(line)) {
            if (!formats::isWaypointLine(line)) continue;
            dots.dotIfDue();
            writeLabel(map, formats::Pcx5WaypointLine(line), settings.wprng);
            dots.count();
            ++labels;
        }
        endPass();
    }
    map.close();
    const ConversionEnding ending = extent.points > kMaxPoints ? ConversionEnding::pointsReduced
                                    : labels == kMaxLabels     ? ConversionEnding::labelsReduced
                                                               : ConversionEnding::complete;
    report.targetWritten(ending);

    std::string noteName = noteFileName(mapName, sourceIdentity);
    platform::OutputFile note(noteName);
    formats::writeMapNote(note, mapName, frame);
    note.close();
    return {ending, noteName};
}

namespace {

// The closing lines stand on the screen before the note is written, so that
// a note that cannot be written shows its failure under them.
class MapScreenReport : public ScreenReport {
public:
    explicit MapScreenReport(platform::Console& console) : ScreenReport(console, 4) {}
    void targetWritten(ConversionEnding ending) override {
        console_.beep();
        console_.writeLine();
        console_.writeLine();
        console_.writeLine(closingMessageOf(ending));
        console_.writeLine();
        console_.writeLine();
        console_.writeLine(text::kNote);
        console_.writeLine(text::kAddToMaplist);
    }
};

}  // namespace

void convertPcx5MapToAprs(platform::Console& console, const formats::Settings& settings) {
    console.clear();
    console.writeLineAt(2, text::kTitleMapToAprs);
    console.moveTo(6, 1);
    std::string sourceName = platform::promptLine(console, text::kMapSourceGrm);
    console.writeLine();
    std::string mapName = platform::promptLine(console, text::kMapTargetMap);

    MapScreenReport report(console);
    ConversionResult result = pcx5MapToAprs({sourceName, mapName}, settings, report);
    console.write(text::kSeeContentOf);
    console.write(result.note);
    console.writeLine(text::kSeeContentEnd);
    platform::waitForAnyKey(console);
}

}  // namespace plotkeep::convert
