#include "gps/upload_sources.h"

#include <charconv>
#include <chrono>

#include "convert/common.h"
#include "formats/pcx5.h"
#include "formats/plk.h"
#include "platform/files.h"

namespace plotkeep::gps {
namespace {

using convert::column;

// The description of a W line.
constexpr int kCommentColumn = 61;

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
    if (dot < 2) return std::nullopt;
    std::optional<unsigned> degrees = dot == 2 ? std::optional<unsigned>(0) : digits(number.substr(0, dot - 2));
    double minutes = 0;
    std::string_view minuteText = number.substr(dot - 2);
    auto [end, error] =
        std::from_chars(minuteText.data(), minuteText.data() + minuteText.size(), minutes);
    if (!degrees || error != std::errc() || end != minuteText.data() + minuteText.size() ||
        minutes >= 60)
        return std::nullopt;
    double value = *degrees + minutes / 60.0;
    if (value > (positive == 'N' ? 90.0 : 180.0)) return std::nullopt;
    return semicirclesOf(field[0] == positive ? value : -value);
}

// The upper three bytes of the receiver's value, as PLK keeps them.
std::int32_t fromPacked(const std::array<std::uint8_t, 3>& bytes) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) << 8 |
                                     static_cast<std::uint32_t>(bytes[1]) << 16 |
                                     static_cast<std::uint32_t>(bytes[2]) << 24);
}

}  // namespace

std::optional<std::uint32_t> pcx5Time(std::string_view date, std::string_view time) {
    static constexpr std::string_view kMonths = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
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
    if (!day || !year || month == std::string_view::npos || month % 3 != 0 || !hours ||
        !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 59)
        return std::nullopt;
    using namespace std::chrono;
    year_month_day ymd{std::chrono::year(static_cast<int>(*year >= 95 ? 1900 + *year : 2000 + *year)),
                       std::chrono::month(static_cast<unsigned>(month / 3 + 1)),
                       std::chrono::day(*day)};
    if (!ymd.ok()) return std::nullopt;
    auto days = (sys_days(ymd) - sys_days(std::chrono::year(1989) / 12 / 31)).count();
    return static_cast<std::uint32_t>(days * 86400 + *hours * 3600 + *minutes * 60 + *seconds);
}

UploadSource waypointsFromPcx5(platform::InputFile& file, const ReceiverNames::Notice& notice) {
    using namespace formats::waypointColumns;
    UploadSource source;
    ReceiverNames names(notice);
    std::string_view line;
    while (file.readLine(line)) {
        if (!line.starts_with("W ")) continue;
        std::optional<std::int32_t> latitude = positionOf(column(line, kLatitude, 11), 'N', 'S');
        std::optional<std::int32_t> longitude = positionOf(column(line, kLongitude, 12), 'E', 'W');
        if (!latitude || !longitude) {
            ++source.leftOut;
            continue;
        }
        source.data.waypoints.push_back({names.identifier(column(line, kIdentifier, 6)), *latitude,
                                         *longitude,
                                         names.comment(column(line, kCommentColumn, 40))});
    }
    return source;
}

UploadSource trackFromPlk(platform::InputFile& file) {
    UploadSource source;
    formats::PlkReader reader(file);
    formats::PackedTrackRecord record;
    while (reader.next(record)) {
        std::uint32_t time = static_cast<std::uint32_t>(record.time[0]) |
                             static_cast<std::uint32_t>(record.time[1]) << 8 |
                             static_cast<std::uint32_t>(record.time[2]) << 16 |
                             static_cast<std::uint32_t>(record.time[3]) << 24;
        source.data.track.push_back(
            {fromPacked(record.latitude), fromPacked(record.longitude), time, record.flag});
    }
    return source;
}

// A PCX5 track file has no new-track mark of its own: its first point
// starts the track line.
UploadSource trackFromPcx5(platform::InputFile& file) {
    using namespace formats::trackColumns;
    UploadSource source;
    std::string_view line;
    while (file.readLine(line)) {
        if (!line.starts_with("T ")) continue;
        std::optional<std::int32_t> latitude = positionOf(column(line, kLatitude, 11), 'N', 'S');
        std::optional<std::int32_t> longitude = positionOf(column(line, kLongitude, 12), 'E', 'W');
        std::optional<std::uint32_t> time = pcx5Time(column(line, kDate, 9), column(line, kTime, 8));
        if (!latitude || !longitude || !time) {
            ++source.leftOut;
            continue;
        }
        bool first = source.data.track.empty();
        source.data.track.push_back({*latitude, *longitude, *time, static_cast<std::uint8_t>(first)});
    }
    return source;
}

}  // namespace plotkeep::gps
