/*
 * Turns NMEA sentences into the text of a GPX track, one line per point. An RMC sentence supplies
 * position, date and time, and the point is refused if any of these fails its checks. The altitude
 * is optional: it comes from a PGRMZ sentence or, failing that, from a GGA sentence, and a bad one
 * only leaves the elevation out. Each point carries its time twice, as whole seconds since 1970
 * and as text within the line. The head leaves its gpx element open, so whoever writes the points
 * must also close the document.
 */
#include "formats/gpx_log.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "formats/gpx_writer.h"
#include "formats/nmea.h"

namespace plotkeep::formats {
namespace {

// Digits only, at least one, for the fields read as whole numbers.
bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The whole text has to be a number: an empty text or trailing characters give nothing. from_chars
// also accepts "inf" and "nan", which the isfinite test turns away.
std::optional<double> numberOf(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// "4807.0381" and "N": degrees and minutes to signed degrees.
std::optional<double> degreesOf(std::string_view field, std::string_view hemisphere, char negative,
                                char positive, double most) {
    // The two digits before the point are whole minutes and those ahead of them degrees.
    // "4807.0381" splits into "48" and "07.0381", giving 48 + 7.0381 / 60 = 48.1173017. At least
    // three digits are needed, or no degrees would be left.
    const std::size_t point = field.find('.');
    const std::size_t whole = point == std::string_view::npos ? field.size() : point;
    if (whole < 3 || hemisphere.size() != 1) return std::nullopt;
    if (hemisphere[0] != negative && hemisphere[0] != positive) return std::nullopt;
    std::string_view degreeDigits = field.substr(0, whole - 2);
    // Checked before numberOf, which would let a minus sign through.
    if (!allDigits(degreeDigits) || !allDigits(field.substr(whole - 2, 2))) return std::nullopt;
    std::optional<double> minutes = numberOf(field.substr(whole - 2));
    std::optional<double> degrees = numberOf(degreeDigits);
    if (!minutes || !degrees || *minutes >= 60) return std::nullopt;
    double value = *degrees + *minutes / 60;
    if (value > most) return std::nullopt;
    return hemisphere[0] == negative ? -value : value;
}

// Days from 1970-01-01 to the date (the civil calendar's day count).
std::int64_t daysFromCivil(int year, int month, int day) {
    // The year is counted from March, so that a leap day falls at its end; January and February
    // belong to the year before. 1 January 1970 becomes year 1969: era 4, year of era 369, day of
    // year 306, day of era 135080, and 4 * 146097 + 135080 - 719468 = 0.
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

// The altitude in metres of "$PGRMZ,125,f,3" (feet) or "$PGRMZ,38,m,3".
std::optional<double> pgrmzMetres(std::string_view line) {
    if (line.empty()) return std::nullopt;
    NmeaSentence sentence(line);
    if (sentence.damaged()) return std::nullopt;
    std::optional<double> value = numberOf(sentence.field(1));
    if (!value) return std::nullopt;
    std::string_view unit = sentence.field(2);
    // 125 feet become 38.1 metres. A unit other than feet or metres gives no altitude.
    if (unit == "f" || unit == "F") return *value * 0.3048;
    if (unit == "m" || unit == "M") return *value;
    return std::nullopt;
}

// $GPGGA,hhmmss,lat,N,lon,E,quality,satellites,hdop,altitude,M,...
std::optional<double> ggaMetres(std::string_view line) {
    if (line.empty() || !isSoundGga(line)) return std::nullopt;
    NmeaSentence sentence(line);
    if (sentence.field(10) != "M") return std::nullopt;
    return numberOf(sentence.field(9));
}

}  // namespace

std::string gpxLogHead() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"" +
           std::string(GpxWriter::creator()) + "\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
}

bool isSoundGga(std::string_view line) {
    // The length test comes first because substr throws when its start lies past the end. The two
    // characters after "$" may be anything.
    if (line.size() < 7 || line[0] != '$' || line.substr(3, 4) != "GGA,") return false;
    NmeaSentence sentence(line);
    // Quality 0 is no fix.
    return !sentence.damaged() && allDigits(sentence.field(6)) && sentence.field(6) != "0";
}

std::optional<GpxLogPoint> gpxLogPointOf(std::string_view rmc, std::string_view altitude,
                                         std::string_view gga) {
    if (sentenceType(rmc) != SentenceType::rmc || !isSound(rmc, SentenceType::rmc))
        return std::nullopt;
    NmeaSentence sentence(rmc);
    std::optional<double> lat = degreesOf(sentence.field(3), sentence.field(4), 'S', 'N', 90);
    std::optional<double> lon = degreesOf(sentence.field(5), sentence.field(6), 'W', 'E', 180);
    if (!lat || !lon) return std::nullopt;
    // The schema takes longitudes below 180: that meridian is -180 too.
    if (*lon >= 180) *lon = -180;

    // hhmmss with or without a fraction, ddmmyy.
    std::string_view time = sentence.field(1);
    std::string_view date = sentence.field(9);
    std::string_view fraction = time.size() > 6 ? time.substr(6) : std::string_view();
    if (time.size() < 6 || !allDigits(time.substr(0, 6)) || date.size() != 6 || !allDigits(date))
        return std::nullopt;
    if (!fraction.empty() && (fraction[0] != '.' || !allDigits(fraction.substr(1))))
        return std::nullopt;
    // Relies on the digit and length checks above; it tests nothing itself.
    auto two = [](std::string_view text, std::size_t at) {
        return (text[at] - '0') * 10 + (text[at + 1] - '0');
    };
    const int hour = two(time, 0), minute = two(time, 2), second = two(time, 4);
    const int day = two(date, 0), month = two(date, 2), yy = two(date, 4);
    // 90 to 99 are 1990 to 1999, 00 to 89 are 2000 to 2089.
    const int year = yy >= 90 ? 1900 + yy : 2000 + yy;
    if (hour > 23 || minute > 59 || second > 59 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;

    GpxLogPoint point;
    // The 64-bit day count keeps the product from overflowing for dates after January 2038. The
    // fraction of the second is left out here and appears only in the text.
    point.time = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    char text[160];
    int size =
        std::snprintf(text, sizeof text, "      <trkpt lat=\"%.7f\" lon=\"%.7f\">", *lat, *lon);
    point.line.assign(text, static_cast<std::size_t>(size));
    std::optional<double> metres = pgrmzMetres(altitude);
    if (!metres) metres = ggaMetres(gga);
    // The limit also keeps the text within the buffer: snprintf returns the length it wanted, and
    // append would read past the end for a huge value.
    if (metres && std::fabs(*metres) < 1e6) {
        size = std::snprintf(text, sizeof text, "<ele>%.1f</ele>", *metres);
        point.line.append(text, static_cast<std::size_t>(size));
    }
    size = std::snprintf(text, sizeof text, "<time>%04d-%02d-%02dT%02d:%02d:%02d", year, month, day,
                         hour, minute, second);
    point.line.append(text, static_cast<std::size_t>(size));
    // A fraction of ".": none; the fraction's digits as sent, at most nine.
    if (fraction.size() > 1) point.line += fraction.substr(0, 10);
    point.line += "Z</time></trkpt>\n";
    return point;
}

}  // namespace plotkeep::formats
