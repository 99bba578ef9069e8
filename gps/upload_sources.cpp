/*
 * Reads waypoint, route and track files into an UploadSource, with positions in semicircles and
 * names passed through one WaypointNames object per file. PCX5 lines are picked by their first
 * characters and go through positionOf and, for tracks, pcx5Time; one that cannot be read is
 * counted in leftOut and does not end the reading. PLK records are only unpacked. The GPX
 * functions share readGpx, which hands each item of the wanted kind to a lambda that adds it to
 * the source; routes get their numbers only after the whole file is read.
 */
#include "gps/upload_sources.h"

#include <charconv>
#include <chrono>

#include "formats/gpx_reader.h"
#include "formats/pcx5.h"
#include "formats/plk.h"
#include "platform/file_error.h"
#include "platform/files.h"

namespace plotkeep::gps {
namespace {

// Takes the whole text or nothing: a sign, a blank or a trailing character makes it fail, as does
// a value too large for unsigned.
std::optional<unsigned> digits(std::string_view text) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// "N4811.99964", "E01622.19973": the hemisphere, whole degrees, then the
// minutes with their two integer digits.
std::optional<std::int32_t> positionOf(std::string_view field, char positive, char negative) {
    std::size_t blank = field.find(' ');
    field = field.substr(0, blank);
    if (field.size() < 4 || (field[0] != positive && field[0] != negative)) return std::nullopt;
    std::string_view number = field.substr(1);
    std::size_t dot = number.find('.');
    if (dot == std::string_view::npos) dot = number.size();
    // The two characters before the dot belong to the minutes and the rest to the degrees:
    // 4811.99964 has its dot at 4, so it is 48 degrees and 11.99964 minutes.
    if (dot < 2) return std::nullopt;
    // With the dot at 2 no degree digits are left, which means 0 degrees; digits would refuse the
    // empty text.
    std::optional<unsigned> degrees = dot == 2 ? std::optional<unsigned>(0) : digits(number.substr(0, dot - 2));
    double minutes = 0;
    std::string_view minuteText = number.substr(dot - 2);
    auto [end, error] =
        std::from_chars(minuteText.data(), minuteText.data() + minuteText.size(), minutes);
    if (!degrees || error != std::errc() || end != minuteText.data() + minuteText.size() ||
        minutes >= 60)
        return std::nullopt;
    double value = *degrees + minutes / 60.0;
    // The positive letter tells which axis this is. The limit is tested with the minutes added, so
    // N9000.000 passes and N9000.001 does not.
    if (value > (positive == 'N' ? 90.0 : 180.0)) return std::nullopt;
    return semicirclesOf(field[0] == positive ? value : -value);
}

// The upper three bytes of the receiver's value, as PLK keeps them.
std::int32_t fromPacked(const std::array<std::uint8_t, 3>& bytes) {
    // The lowest byte of the result is 0: 56 34 12 gives 0x12345600. The shifts are done unsigned,
    // and the top bit of the last byte becomes the sign.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) << 8 |
                                     static_cast<std::uint32_t>(bytes[1]) << 16 |
                                     static_cast<std::uint32_t>(bytes[2]) << 24);
}

// A waypoint is the same one where its position is, to the semicircle.
std::uint64_t placeOf(std::int32_t latitude, std::int32_t longitude) {
    // Latitude fills the upper half and longitude the lower. Without the cast to 32 unsigned bits
    // a negative longitude would be sign-extended and overwrite the latitude.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(latitude)) << 32 |
           static_cast<std::uint32_t>(longitude);
}

// Every point of the kind from a GPX file, to take.
template <typename Take>
void readGpx(platform::InputFile& file, const std::string& name,
             formats::GpxItem::Kind kind, UploadSource& source, Take take) {
    formats::GpxReader reader(file, name);
    formats::GpxItem item;
    while (reader.next(item))
        if (item.kind == kind) take(item, semicirclesOf(item.latitude), semicirclesOf(item.longitude));
    source.outOfRange = reader.leftOut();
}

}  // namespace

std::optional<std::uint32_t> pcx5Time(std::string_view date, std::string_view time) {
    static constexpr std::string_view kMonths = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
    // Tested first, as day 00 would fail the calendar check below.
    if (date == "00-JAN-00") return 0;
    if (date.size() != 9 || time.size() != 8 || date[2] != '-' || date[6] != '-' ||
        time[2] != ':' || time[5] != ':')
        return std::nullopt;
    std::optional<unsigned> day = digits(date.substr(0, 2));
    std::optional<unsigned> year = digits(date.substr(7, 2));
    std::size_t month = kMonths.find(date.substr(3, 3));
    std::optional<unsigned> hours = digits(time.substr(0, 2));
    std::optional<unsigned> minutes = digits(time.substr(3, 2));
    std::optional<unsigned> seconds = digits(time.substr(6, 2));
    // month is an offset into kMonths, so only multiples of 3 are names: JUN is at 15 and gives 6,
    // while "ANF" is found at 1 and refused.
    if (!day || !year || month == std::string_view::npos || month % 3 != 0 || !hours ||
        !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 59)
        return std::nullopt;
    using namespace std::chrono;
    year_month_day ymd{std::chrono::year(static_cast<int>(*year >= 95 ? 1900 + *year : 2000 + *year)),
                       std::chrono::month(static_cast<unsigned>(month / 3 + 1)),
                       std::chrono::day(*day)};
    if (!ymd.ok()) return std::nullopt;
    // 05-JUN-98 12:00:00 is 3078 days and 43200 seconds after the epoch: 3078 * 86400 + 43200 =
    // 265982400.
    auto days = (sys_days(ymd) - sys_days(std::chrono::year(1989) / 12 / 31)).count();
    return static_cast<std::uint32_t>(days * 86400 + *hours * 3600 + *minutes * 60 + *seconds);
}

UploadSource waypointsFromPcx5(platform::InputFile& file, const formats::WaypointNames::Notice& notice) {
    UploadSource source;
    formats::WaypointNames names(notice);
    std::string_view text;
    while (file.readLine(text)) {
        if (!text.starts_with("W ")) continue;
        formats::Pcx5WaypointLine line(text);
        std::optional<std::int32_t> latitude = positionOf(line.latitude(), 'N', 'S');
        std::optional<std::int32_t> longitude = positionOf(line.longitude(), 'E', 'W');
        // Tested before names is asked, so a line left out cannot use up an identifier.
        if (!latitude || !longitude) {
            ++source.leftOut;
            continue;
        }
        source.data.waypoints.push_back({names.identifier(line.identifier()), *latitude,
                                         *longitude, names.comment(line.comment())});
    }
    return source;
}

UploadSource trackFromPlk(platform::InputFile& file) {
    UploadSource source;
    formats::PlkReader reader(file);
    formats::PackedTrackRecord record;
    while (reader.next(record)) {
        // Assembled low byte first. The time and the flag go on with the values the record has.
        std::uint32_t time = static_cast<std::uint32_t>(record.time[0]) |
                             static_cast<std::uint32_t>(record.time[1]) << 8 |
                             static_cast<std::uint32_t>(record.time[2]) << 16 |
                             static_cast<std::uint32_t>(record.time[3]) << 24;
        source.data.track.push_back(
            {fromPacked(record.latitude), fromPacked(record.longitude), time, record.flag});
    }
    return source;
}

// A PCX5 track starts a new track line where a track header stands
// between its points, as the download writes one for each new track; its
// first point starts one in any case.
UploadSource trackFromPcx5(platform::InputFile& file) {
    UploadSource source;
    std::string_view text;
    bool header = false;
    while (file.readLine(text)) {
        if (text.starts_with("H  LATITUDE")) header = true;
        if (!text.starts_with("T ")) continue;
        formats::Pcx5TrackLine line(text);
        std::optional<std::int32_t> latitude = positionOf(line.latitude(), 'N', 'S');
        std::optional<std::int32_t> longitude = positionOf(line.longitude(), 'E', 'W');
        std::optional<std::uint32_t> time = pcx5Time(line.date(), line.time());
        if (!latitude || !longitude || !time) {
            ++source.leftOut;
            continue;
        }
        bool first = source.data.track.empty() || header;
        // Cleared only once a point is taken. If the first point after a header is unreadable, the
        // next readable one still starts the new track line.
        header = false;
        source.data.track.push_back({*latitude, *longitude, *time, static_cast<std::uint8_t>(first)});
    }
    return source;
}

UploadSource waypointsFromGpx(platform::InputFile& file, const std::string& name,
                              const formats::WaypointNames::Notice& notice) {
    UploadSource source;
    formats::WaypointNames names(notice);
    readGpx(file, name, formats::GpxItem::Kind::Waypoint, source,
            [&](const formats::GpxItem& item, std::int32_t latitude, std::int32_t longitude) {
                std::string identifier = names.identifier(item.name);
                source.data.waypoints.push_back(
                    {std::move(identifier), latitude, longitude, names.comment(item.comment)});
            });
    return source;
}

UploadSource routesFromGpx(platform::InputFile& file, const std::string& name,
                           const formats::WaypointNames::Notice& notice) {
    UploadSource source;
    std::vector<UploadRoute>& routes = source.data.routes;
    std::vector<std::optional<unsigned long long>> numbers;
    formats::WaypointNames names(notice);
    long long route = 0;
    readGpx(file, name, formats::GpxItem::Kind::RoutePoint, source,
            [&](const formats::GpxItem& item, std::int32_t latitude, std::int32_t longitude) {
                // The test for an empty list is needed because route starts at 0, which the first
                // item might carry as well.
                if (routes.empty() || item.route != route) {
                    if (routes.size() == kHighestRouteNumber + 1)
                        throw platform::FileError(
                            platform::FileError::Kind::AccessFailed,
                            name + ": more than " + std::to_string(kHighestRouteNumber + 1) +
                                " routes, the most a GPS holds");
                    route = item.route;
                    routes.push_back({0, names.comment(item.routeName, kRouteCommentLength), {}});
                    // Kept in step with routes, so that entry i of the numbers given below belongs
                    // to route i.
                    numbers.push_back(item.routeNumber);
                }
                // The position goes along as a key, so that points at one place, in one route or
                // several, can be known as the same waypoint.
                std::string identifier =
                    names.named(item.name, placeOf(latitude, longitude)).identifier;
                routes.back().points.push_back(
                    {std::move(identifier), latitude, longitude, names.comment(item.comment)});
            });
    // routeNumbers gives nothing only for more than 20 routes, and the lambda throws before a 21st
    // is added. A file without routes gives an empty list.
    std::vector<std::uint8_t> given = *routeNumbers(numbers);
    for (std::size_t i = 0; i < routes.size(); ++i) routes[i].number = given[i];
    return source;
}

UploadSource trackFromGpx(platform::InputFile& file, const std::string& name) {
    UploadSource source;
    readGpx(file, name, formats::GpxItem::Kind::TrackPoint, source,
            [&](const formats::GpxItem& item, std::int32_t latitude, std::int32_t longitude) {
                // 0 stands for no time. A point without one is taken quietly, while a time before
                // the receiver's epoch or beyond 32 bits also becomes 0 but is counted in
                // timesDropped.
                std::uint32_t time = 0;
                if (item.time) {
                    formats::UtcSeconds since = *item.time - formats::kReceiverEpoch;
                    if (since >= 0 && since <= 0xFFFFFFFFll)
                        time = static_cast<std::uint32_t>(since);
                    else
                        ++source.timesDropped;
                }
                // The first point starts the track, whatever the file says.
                bool first = source.data.track.empty();
                source.data.track.push_back(
                    {latitude, longitude, time,
                     static_cast<std::uint8_t>(first || item.startsSegment)});
            });
    return source;
}

}  // namespace plotkeep::gps
