// The GPX log's point from the sentences of a set: any three lines (RMC,
// altitude, GGA), split at the first two LFs. A point comes only from a
// sound RMC, and is one <trkpt> line of the schema's form: latitude in
// [-90, 90], longitude in [-180, 180), an <ele> of a plain decimal, a
// dateTime of real month, day, hour, minute and second, nothing else.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/gpx_log.h"
#include "formats/nmea.h"
#include "fuzz_support.h"

using namespace plotkeep;

namespace {

bool digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The text between after and the next quote or "<" after it.
std::string_view valueAfter(std::string_view line, std::string_view after, char end) {
    std::size_t at = line.find(after);
    if (at == std::string_view::npos) return {};
    at += after.size();
    return line.substr(at, line.find(end, at) - at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = fuzz::bytesOf(data, size);
    std::size_t first = bytes.find('\n');
    std::string_view rmc = bytes.substr(0, first);
    std::string_view rest = first == std::string_view::npos ? "" : bytes.substr(first + 1);
    std::size_t second = rest.find('\n');
    std::string_view altitude = rest.substr(0, second);
    std::string_view gga = second == std::string_view::npos ? "" : rest.substr(second + 1);

    std::optional<formats::GpxLogPoint> point = formats::gpxLogPointOf(rmc, altitude, gga);
    if (!point) return 0;
    fuzz::check(formats::sentenceType(rmc) == formats::SentenceType::rmc &&
                    formats::isSound(rmc, formats::SentenceType::rmc),
                "a point comes from a sound RMC only", rmc);
    const std::string& line = point->line;
    fuzz::check(line.starts_with("      <trkpt lat=\"") && line.ends_with("Z</time></trkpt>\n"),
                "one <trkpt> line", line);
    const double lat = std::strtod(std::string(valueAfter(line, "lat=\"", '"')).c_str(), nullptr);
    const double lon = std::strtod(std::string(valueAfter(line, "lon=\"", '"')).c_str(), nullptr);
    fuzz::check(lat >= -90 && lat <= 90, "latitude in range", line);
    fuzz::check(lon >= -180 && lon < 180, "longitude in range, 180 as -180", line);
    std::string_view ele = valueAfter(line, "<ele>", '<');
    if (line.find("<ele>") != std::string::npos) {
        std::string_view number = ele.starts_with('-') ? ele.substr(1) : ele;
        std::size_t dot = number.find('.');
        fuzz::check(dot != std::string_view::npos && digits(number.substr(0, dot)) &&
                        number.size() == dot + 2 && digits(number.substr(dot + 1)),
                    "<ele> a plain decimal", line);
    }
    std::string_view time = valueAfter(line, "<time>", '<');
    fuzz::check(time.size() >= 20 && time[4] == '-' && time[7] == '-' && time[10] == 'T' &&
                    time[13] == ':' && time[16] == ':' && time.back() == 'Z',
                "a dateTime", line);
    const int month = std::atoi(std::string(time.substr(5, 2)).c_str());
    const int day = std::atoi(std::string(time.substr(8, 2)).c_str());
    const int hour = std::atoi(std::string(time.substr(11, 2)).c_str());
    const int minute = std::atoi(std::string(time.substr(14, 2)).c_str());
    const int second_ = std::atoi(std::string(time.substr(17, 2)).c_str());
    fuzz::check(month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 &&
                    second_ <= 59,
                "the time's fields in range", line);
    std::string_view fraction = time.substr(19, time.size() - 20);
    fuzz::check(fraction.empty() ||
                    (fraction[0] == '.' && digits(fraction.substr(1)) && fraction.size() <= 10),
                "a fraction of digits", line);
    fuzz::check(line.find('&') == std::string::npos, "nothing that needs escaping", line);
    return 0;
}
