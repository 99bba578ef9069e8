// Throughput and peak memory of the converters on large generated inputs,
// against `cat` copying the same input and, for the NMEA readers, gpsbabel
// reading it; then the NMEA and map readers on sources whose first line is
// hundreds of megabytes long.
//
//   plotkeep_convert_bench [points [long-line MB]]   (default 1000000 300)
//
// Every conversion and every copy runs in a fresh process (this program
// started again with --run, or cat), so the peak resident size that wait4
// reports belongs to that run alone. Times are wall-clock times of the whole
// process, the best of a few runs, with the input in the page cache.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/conversion_menu.h"
#include "formats/settings_file.h"
#include "platform/fake_console.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using plotkeep::convert::TrackSource;

constexpr int kRuns = 3;

struct Converter {
    const char* name;
    const char* source;
    const char* target;
    int passes;  // readings of the source
};

const Converter kConverters[] = {
    {"plk-pcx5", "track.plk", "out.trk", 1},    {"plk-nmea", "track.plk", "out.nme", 1},
    {"plk-aprs", "track.plk", "out.hst", 1},    {"pcx5-aprs", "track.trk", "out.hst", 1},
    {"pcx5-nmea", "track.trk", "out.nme", 1},   {"nmea-aprs", "sets.nme", "out.hst", 1},
    {"nmea-gartrip", "sets.nme", "out.txt", 1}, {"map-aprs", "map.grm", "out.map", 3},
};

// Runs one conversion on a scripted console: both names, then the key for
// the closing message.
int runConversion(const std::string& name, const std::string& source, const std::string& target) {
    plotkeep::platform::FakeConsole console;
    console.type(source + "\r" + target + "\r ");
    plotkeep::formats::Settings settings = plotkeep::formats::defaultSettings();
    if (name == "plk-pcx5") {
        plotkeep::convert::convertPlkToPcx5(console);
    } else if (name == "plk-nmea") {
        plotkeep::convert::convertPlkToNmea(console);
    } else if (name == "plk-aprs") {
        plotkeep::convert::convertTrackToAprs(console, TrackSource::Plk, false, settings);
    } else if (name == "pcx5-aprs") {
        plotkeep::convert::convertTrackToAprs(console, TrackSource::Pcx5, false, settings);
    } else if (name == "pcx5-nmea") {
        plotkeep::convert::convertPcx5ToNmea(console);
    } else if (name == "nmea-aprs") {
        plotkeep::convert::convertNmeaToAprs(console, settings);
    } else if (name == "nmea-gartrip") {
        plotkeep::convert::convertNmeaToGartrip(console);
    } else if (name == "map-aprs") {
        plotkeep::convert::convertPcx5MapToAprs(console, settings);
    } else {
        return 2;
    }
    return console.keysLeft() ? 1 : 0;
}

// A track of n points wandering over the globe, one second apart, a new
// track line every 500 points.
void writeTrack(const std::string& name, std::int64_t n) {
    plotkeep::platform::OutputFile out(name);
    char record[11];
    std::uint32_t latitude = 0x200000;
    std::uint32_t longitude = 0x100000;
    for (std::int64_t i = 0; i < n; ++i) {
        latitude = (latitude + 7919) & 0xFFFFFF;
        longitude = (longitude + 104729) & 0xFFFFFF;
        if (latitude >= 0x400000 && latitude < 0xC00000) latitude = 0xC00000;
        auto time = static_cast<std::uint32_t>(157852800 + 100000000 + i);
        for (int b = 0; b < 3; ++b) record[b] = static_cast<char>(latitude >> (8 * b));
        for (int b = 0; b < 3; ++b) record[3 + b] = static_cast<char>(longitude >> (8 * b));
        for (int b = 0; b < 4; ++b) record[6 + b] = static_cast<char>(time >> (8 * b));
        record[10] = static_cast<char>(i % 500 == 0);
        out.write(std::string_view(record, sizeof record));
    }
    out.write("00000000000");
    out.close();
}

// Writes the sentence in line[0..length) with its checksum and line end.
void writeSentence(plotkeep::platform::OutputFile& out, const char* line, int length) {
    unsigned sum = 0;
    for (int i = 1; i < length; ++i) sum ^= static_cast<unsigned char>(line[i]);
    char tail[8];
    int tailLength = std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    out.write(std::string_view(line, static_cast<std::size_t>(length)));
    out.write(std::string_view(tail, static_cast<std::size_t>(tailLength)));
}

// n sets of the realtime tracklog: $GPRMC, $GPGLL and $PGRMZ, one second
// apart, wandering over the northern and western quarter, about 134 bytes a
// set.
void writeSets(plotkeep::platform::OutputFile& out, std::int64_t n) {
    char line[128];
    for (std::int64_t i = 0; i < n; ++i) {
        auto second = static_cast<int>(i % 86400);
        int hh = second / 3600, mm = second / 60 % 60, ss = second % 60;
        int day = static_cast<int>(i / 86400 % 28) + 1;
        auto lat = static_cast<int>(i * 7 % 9000000);    // thousandths of a minute
        auto lon = static_cast<int>(i * 13 % 18000000);  //
        int latDeg = lat / 60000 % 90, lonDeg = lon / 60000 % 180;
        int latMin = lat % 60000, lonMin = lon % 60000;
        int length = std::snprintf(line, sizeof line,
                                   "$GPRMC,%02d%02d%02d,A,%02d%02d.%03d,N,%03d%02d.%03d,W,"
                                   "012.3,045.6,%02d0698,003.1,E",
                                   hh, mm, ss, latDeg, latMin / 1000, latMin % 1000, lonDeg,
                                   lonMin / 1000, lonMin % 1000, day);
        writeSentence(out, line, length);
        length = std::snprintf(
            line, sizeof line, "$GPGLL,%02d%02d.%03d,N,%03d%02d.%03d,W,%02d%02d%02d,A", latDeg,
            latMin / 1000, latMin % 1000, lonDeg, lonMin / 1000, lonMin % 1000, hh, mm, ss);
        writeSentence(out, line, length);
        length = std::snprintf(line, sizeof line, "$PGRMZ,%d,f,3", static_cast<int>(i % 12000));
        writeSentence(out, line, length);
    }
}

// A PCX5 map of n track points in polylines of 1000 and 250 waypoints
// behind them.
void writeMap(plotkeep::platform::OutputFile& out, std::int64_t n) {
    out.write(
        "H  SOFTWARE NAME & VERSION\r\nI  PCX5 2.05\r\n"
        "H  R DATUM                 IDX DA            DF            DX            DY   "
        "         DZ\r\nM  G WGS84                 103 +0.000000e+00 +0.000000e+00 "
        "+0.000000e+00 +0.000000e+00 +0.000000e+00\r\n"
        "H  COORDINATE SYSTEM\r\nU  LAT LON DM\r\n");
    char line[128];
    for (std::int64_t i = 0; i < n; ++i) {
        if (i % 1000 == 0)
            out.write("H  LATITUDE    LONGITUDE    DATE      TIME     ALT    ;track\r\n");
        auto tenth = static_cast<int>(i % 600000);  // 0.00001 minutes
        int length = std::snprintf(
            line, sizeof line, "T  N48%02d.%05d E016%02d.%05d 05-JUN-98 12:34:56 -9999\r\n",
            tenth / 100000, tenth % 100000, (tenth * 7 % 600000) / 100000, tenth * 7 % 100000);
        out.write(std::string_view(line, static_cast<std::size_t>(length)));
    }
    out.write("H  IDNT   LATITUDE    LONGITUDE    DATE      TIME     ALT   DESCRIPTION\r\n");
    for (int i = 0; i < 250; ++i) {
        int length =
            std::snprintf(line, sizeof line,
                          "W  WP%04d N4811.11111 E01623.45678 00-JAN-00 00:00:00 -9999\r\n", i);
        out.write(std::string_view(line, static_cast<std::size_t>(length)));
    }
}

void writeFileOf(const std::string& name, std::int64_t n,
                 void (*content)(plotkeep::platform::OutputFile&, std::int64_t)) {
    plotkeep::platform::OutputFile out(name);
    content(out, n);
    out.close();
}

std::string contentsOf(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A first line of mb megabytes without a line end, then the good lines of
// the source.
void writeLongLineFirst(const std::string& name, const std::string& source, std::int64_t mb) {
    plotkeep::platform::OutputFile out(name);
    const std::string chunk(1 << 20, 'x');
    for (std::int64_t i = 0; i < mb; ++i) out.write(chunk);
    out.write("\r\n");
    out.write(contentsOf(source));
    out.close();
}

struct Run {
    double seconds = 0;
    long peakKilobytes = 0;
};

// Starts argv (stdout to output when given, stderr to nowhere when
// quiet), waits, and reports its wall time and peak resident size.
Run measure(const std::vector<std::string>& args, const std::string& output = {},
            bool quiet = false) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        if (!output.empty()) {
            int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(127);
        }
        if (quiet) {
            int fd = ::open("/dev/null", O_WRONLY);
            if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(127);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        std::exit(1);
    }
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

Run best(const std::vector<std::string>& args, const std::string& output = {}) {
    Run result = measure(args, output);
    for (int i = 1; i < kRuns; ++i) {
        Run next = measure(args, output);
        result.seconds = std::min(result.seconds, next.seconds);
        result.peakKilobytes = std::max(result.peakKilobytes, next.peakKilobytes);
    }
    return result;
}

double megabytes(const std::string& name) { return static_cast<double>(fs::file_size(name)) / 1e6; }

double ratio(double a, double b) { return b > 0 ? a / b : 0; }
double mib(long kilobytes) { return static_cast<double>(kilobytes) / 1024; }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--run")
        return runConversion(argv[2], argv[3], argv[4]);

    std::int64_t points = argc > 1 ? std::atoll(argv[1]) : 1000000;
    std::int64_t longLineMb = argc > 2 ? std::atoll(argv[2]) : 300;
    std::string self = fs::canonical("/proc/self/exe").string();
    std::string cat = "/bin/cat";
    std::string pattern = (fs::temp_directory_path() / "plotkeep-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    fs::path dir = pattern;
    fs::current_path(dir);

    writeTrack("track.plk", points);
    // The PCX5 source is the PLK track converted, as a download would leave it.
    measure({self, "--run", "plk-pcx5", "track.plk", "track.trk"});
    writeFileOf("sets.nme", points, writeSets);
    writeFileOf("map.grm", points, writeMap);

    std::printf("%lld points or sets, best of %d runs, wall time per process\n\n",
                static_cast<long long>(points), kRuns);
    std::printf("%-12s %8s %8s %8s %12s %9s %8s %9s %7s %9s\n", "converter", "in MB", "out MB",
                "time s", "points/s", "peak MB", "cat s", "cat MB", "x cat", "per pass");
    for (const Converter& c : kConverters) {
        measure({cat, c.source}, "copy");  // into the page cache
        Run copy = best({cat, c.source}, "copy");
        Run run = best({self, "--run", c.name, c.source, c.target});
        double times = ratio(run.seconds, copy.seconds);
        std::printf("%-12s %8.1f %8.1f %8.3f %12.0f %9.1f %8.3f %9.1f %7.2f %9.2f\n", c.name,
                    megabytes(c.source), megabytes(c.target), run.seconds,
                    static_cast<double>(points) / run.seconds, mib(run.peakKilobytes), copy.seconds,
                    mib(copy.peakKilobytes), times, times / c.passes);
    }

    // gpsbabel's nearest job: the same NMEA sets to a track in unicsv.
    std::printf("\n");
    if (std::system("command -v gpsbabel >/dev/null 2>&1") == 0) {
        ::setenv("TZ", "UTC", 1);
        std::string babel = "/usr/bin/gpsbabel";
        Run gps = measure(
            {babel, "-t", "-i", "nmea", "-f", "sets.nme", "-o", "unicsv", "-F", "babel.csv"}, {},
            true);
        Run ours = best({self, "--run", "nmea-aprs", "sets.nme", "out.hst"});
        Run gartrip = best({self, "--run", "nmea-gartrip", "sets.nme", "out.txt"});
        std::printf(
            "gpsbabel nmea -> unicsv: %.3f s, peak %.1f MB; x nmea-aprs %.1f, "
            "x nmea-gartrip %.1f\n",
            gps.seconds, mib(gps.peakKilobytes), ratio(gps.seconds, ours.seconds),
            ratio(gps.seconds, gartrip.seconds));
    } else {
        std::printf("gpsbabel not installed: no comparison\n");
    }

    // A first line of longLineMb megabytes before the good lines: the good
    // lines convert as they do alone, in the memory of a small file.
    if (longLineMb > 0) {
        std::printf("\nfirst line of %lld MB, then the good lines of the %s source\n",
                    static_cast<long long>(longLineMb), "small");
        writeFileOf("good.nme", 1000, writeSets);
        writeFileOf("good.grm", 1000, writeMap);
        const Converter longLineRuns[] = {{"nmea-aprs", "good.nme", "out.hst", 1},
                                          {"nmea-gartrip", "good.nme", "out.txt", 1},
                                          {"map-aprs", "good.grm", "out.map", 3},
                                          {"pcx5-nmea", "good.grm", "out.nme", 1}};
        for (const Converter& c : longLineRuns) {
            fs::copy_file(c.source, "src", fs::copy_options::overwrite_existing);
            Run small = measure({self, "--run", c.name, "src", c.target});
            std::string expected = contentsOf(c.target);
            writeLongLineFirst("src", c.source, longLineMb);
            Run big = measure({self, "--run", c.name, "src", c.target});
            bool same = contentsOf(c.target) == expected;
            std::printf("%-12s %s; peak %.1f MB (good lines alone %.1f MB), %.2f s\n", c.name,
                        same ? "same output" : "OUTPUT DIFFERS", mib(big.peakKilobytes),
                        mib(small.peakKilobytes), big.seconds);
            if (!same) return 1;
        }
    }

    fs::current_path("/");
    fs::remove_all(dir);
    return 0;
}
