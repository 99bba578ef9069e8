// GPX to PLK, to a PCX5 track and to PCX5 waypoints with routes, on any
// source bytes read in short pieces, each over a target that already holds
// a file. Each conversion either runs to its end or fails with exactly one
// FileError of one line, the old target then as it was. A whole run writes:
//   - PLK: 11-byte records and the end marker, one record per track point
//     counted;
//   - PCX5: the headers, then T lines (and track headers) or W lines, one
//     per point counted;
// and every point written lies within 90 degrees of latitude and in
// [-180, 180) of longitude.

#include <charconv>
#include <cmath>
#include <string>

#include "convert/gpx.h"
#include "formats/pcx5.h"
#include "fuzz_support.h"
#include "platform/file_error.h"
#include "platform/files.h"

using namespace plotkeep;

namespace {

constexpr std::string_view kOldTarget = "the target as it was\r\n";

// "N4812.34567" or "E01622.12345" in degrees; the letter and digits must be
// those of the format.
double degreesOf(std::string_view field, char positive, char negative, std::size_t degreeDigits) {
    fuzz::check(field.size() == 1 + degreeDigits + 8 &&
                    (field[0] == positive || field[0] == negative) &&
                    field[degreeDigits + 3] == '.',
                "a position field of the format", field);
    unsigned degrees = 0;
    unsigned minutes = 0;
    unsigned fraction = 0;
    auto whole = [&](std::string_view digits, unsigned& value) {
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        fuzz::check(error == std::errc() && end == digits.data() + digits.size(),
                    "digits in a position field", field);
    };
    whole(field.substr(1, degreeDigits), degrees);
    whole(field.substr(1 + degreeDigits, 2), minutes);
    whole(field.substr(4 + degreeDigits, 5), fraction);
    fuzz::check(minutes < 60, "minutes below 60", field);
    const double value = degrees + (minutes + fraction / 100000.0) / 60;
    return field[0] == positive ? value : -value;
}

void checkPlace(double latitude, double longitude, std::string_view line) {
    fuzz::check(std::abs(latitude) <= 90, "a latitude within 90 degrees", line);
    fuzz::check(longitude >= -180 && longitude < 180, "a longitude in [-180, 180)", line);
}

std::string written(void (*write)(platform::OutputFile&)) {
    {
        platform::OutputFile out("headers");
        write(out);
        out.close();
    }
    return fuzz::readFile("headers");
}

// The PLK field of a track point back in degrees: south and west are the
// complement of their magnitude.
double plkDegrees(std::string_view field, double fullScale, double limit) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 3; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(field[i])) << (8 * i);
    if (value & 0x800000) return -static_cast<double>(0xFFFFFF - value) * limit / fullScale;
    return value * limit / fullScale;
}

void checkPlk(const std::string& written, const convert::ConversionResult& summary) {
    fuzz::check(written.size() % 11 == 0 && written.ends_with("00000000000"),
                "a PLK file of 11-byte records and the end marker", written);
    const std::vector<std::string_view> records = fuzz::plkRecords(written);
    fuzz::check(records.size() * 11 + 11 == written.size() &&
                    static_cast<long long>(records.size()) == summary.trackPoints,
                "one PLK record per track point, then the marker", written);
    for (std::string_view record : records) {
        fuzz::check(record[10] == 0 || record[10] == 1, "a new-line flag of 0 or 1", record);
        checkPlace(plkDegrees(record.substr(0, 3), 0x3FFFFF, 90),
                   plkDegrees(record.substr(3, 3), 0x7FFFFF, 180), record);
    }
}

void checkPcx5(const std::string& text, bool waypoints, long long points) {
    const std::string trackHeader = written(formats::writeTrackHeader);
    const std::string header = written(formats::writePcx5Header) +
                               (waypoints ? written(formats::writeWaypointHeader) : trackHeader);
    fuzz::check(text.starts_with(header), "a PCX5 file starts with its headers", text);
    long long lines = 0;
    for (std::string_view line : fuzz::crlfLines(std::string_view(text).substr(header.size()))) {
        if (!waypoints && !line.starts_with("T ")) {
            fuzz::check(trackHeader.find(std::string(line) + "\r\n") != std::string::npos,
                        "between T lines only track header lines", line);
            continue;
        }
        fuzz::check(line.starts_with(waypoints ? "W " : "T "), "a point line", line);
        ++lines;
        if (waypoints) {
            formats::Pcx5WaypointLine point(line);
            checkPlace(degreesOf(point.latitude(), 'N', 'S', 2),
                       degreesOf(point.longitude(), 'E', 'W', 3), line);
        } else {
            formats::Pcx5TrackLine point(line);
            checkPlace(degreesOf(point.latitude(), 'N', 'S', 2),
                       degreesOf(point.longitude(), 'E', 'W', 3), line);
        }
    }
    fuzz::check(lines == points, "one line per point counted", text);
    fuzz::check(text.ends_with("\r\n"), "the last line ended", text);
}

enum class Target { plk, track, waypoints };

void runConversion(const std::string& source, Target kind) {
    const std::string target = kind == Target::plk     ? "out.plk"
                               : kind == Target::track ? "out.trk"
                                                       : "out.wpt";
    fuzz::writeFile(target, kOldTarget);
    convert::ConversionFiles job{source, target};
    job.routes = true;
    struct OneLineNotices : convert::ConversionReport {
        void beforeRead(std::uint64_t) override {}
        void started() override {}
        void dot(long long) override {}
        void notice(const std::string& change) override {
            fuzz::check(change.find('\n') == std::string::npos, "a notice of one line", change);
        }
    } report;
    convert::ConversionResult summary;
    try {
        summary = kind == Target::plk     ? convert::convertGpxToPlk(job, report)
                  : kind == Target::track ? convert::convertGpxToPcx5Track(job, report)
                                          : convert::convertGpxToPcx5Waypoints(job, report);
    } catch (const platform::FileError& error) {
        const std::string what = error.what();
        fuzz::check(!what.empty() && what.find_first_of("\r\n") == std::string::npos,
                    "a failure of one line", what);
        fuzz::check(fuzz::readFile(target) == kOldTarget, "a failure leaves the old target", what);
        return;
    }
    const std::string written = fuzz::readFile(target);
    fuzz::check(summary.leftOut >= 0 && summary.notTaken >= 0 && summary.repeated >= 0,
                "counts that are not negative");
    if (kind == Target::plk)
        checkPlk(written, summary);
    else if (kind == Target::track)
        checkPcx5(written, false, summary.trackPoints);
    else
        checkPcx5(written, true, summary.waypoints);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ScratchDir scratch;
    fuzz::ShortReadFile source(fuzz::bytesOf(data, size));
    for (Target kind : {Target::plk, Target::track, Target::waypoints})
        runConversion(source.name(), kind);
    return 0;
}
