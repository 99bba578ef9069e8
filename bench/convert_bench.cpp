// Throughput and peak memory of the converters on large generated inputs,
// against the copy limit: `cat` copying the larger of the converter's input
// and output in the same run, once as it is and once followed by `sync`,
// since every target is on the disk before it takes its name. Then
// gpsbabel's nearest job on the same NMEA input, the peak memory of every
// converter on a small and a very large input, and the NMEA and map readers
// on sources whose first line is hundreds of megabytes long.
//
//   plotkeep_convert_bench [--tsv] [--runs R] [points [long-line MB [memory points...]]]
//                                  (default 5 runs, 1000000 points, 300 MB, 1000 10000000)
//
// --tsv prints tab-separated rows under a header row of single-word names
// instead of the table, for bench/run to join into one report. For a
// profiler: `--inputs N` writes the inputs of N points into the current
// directory, and `--run CONVERTER SOURCE TARGET` runs one conversion.
//
// Every conversion and every copy runs in a fresh process (this program
// started again with --run, or cat), so the peak resident size that wait4
// reports belongs to that run alone. Times are wall-clock times of the whole
// process, the best of R runs, with the input in the page cache; each run
// writes a new file, as a user converting a track does. The conversion and
// the copies take turns, so that all of them meet the machine in the same
// state. The other sizes are run once each, for their peak memory only.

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
#include <map>
#include <string>
#include <vector>

#include "convert/conversion_menu.h"
#include "convert/gpx.h"
#include "formats/settings_file.h"
#include "platform/fake_console.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using plotkeep::convert::TrackSource;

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
    {"plk-gpx", "track.plk", "out.gpx", 1},     {"gpx-plk", "track.gpx", "out.plk", 1},
};

// The GPX conversions have no menu entry; they run as the command line
// runs them. "gpx-plk-refused" is a run on a hostile file, which must end
// with a FileError.
int runGpxConversion(const std::string& name, const std::string& source,
                     const std::string& target) {
    const plotkeep::convert::ConversionFiles job{source, target};
    struct Quiet : plotkeep::convert::ConversionReport {
        void beforeRead(std::uint64_t) override {}
        void started() override {}
        void dot(long long) override {}
    } report;
    try {
        if (name == "plk-gpx")
            plotkeep::convert::convertPlkToGpx(job, report);
        else
            plotkeep::convert::convertGpxToPlk(job, report);
    } catch (const plotkeep::platform::FileError& error) {
        if (name == "gpx-plk-refused") return 0;
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return name == "gpx-plk-refused" ? 3 : 0;
}

// Runs one conversion on a scripted console: both names, then the key for
// the closing message.
int runConversion(const std::string& name, const std::string& source, const std::string& target) {
    if (name.find("gpx") != std::string::npos) return runGpxConversion(name, source, target);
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
    double cpuSeconds = 0;  // user and system
};

// Starts argv (stdout to output when given, stderr to nowhere when quiet),
// waits, and reports its wall time and peak resident size; with syncAfter
// the time includes a sync once it has ended. output and target (the file
// the run writes itself) are removed first, and nothing is left to write
// back from the runs before: emptying an old file of the same size, or
// waiting behind its write-back, would cost more than the run itself and
// land on whichever run came next.
Run measure(const std::vector<std::string>& args, const std::string& output = {},
            const std::string& target = {}, bool syncAfter = false, bool quiet = false) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (!output.empty()) fs::remove(output);
    if (!target.empty()) fs::remove(target);
    ::sync();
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
    if (syncAfter) ::sync();
    auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        std::exit(1);
    }
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss,
            seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// The shortest time and the largest peak of the runs so far.
void keepBest(Run& best, const Run& next, bool first) {
    best.seconds = first ? next.seconds : std::min(best.seconds, next.seconds);
    best.cpuSeconds = first ? next.cpuSeconds : std::min(best.cpuSeconds, next.cpuSeconds);
    best.peakKilobytes = std::max(best.peakKilobytes, next.peakKilobytes);
}

std::string larger(const std::string& a, const std::string& b) {
    return fs::file_size(a) >= fs::file_size(b) ? a : b;
}

double megabytes(const std::string& name) { return static_cast<double>(fs::file_size(name)) / 1e6; }
double mib(long kilobytes) { return static_cast<double>(kilobytes) / 1024; }

// The inputs of every converter, n points or sets each.
void writeInputs(const std::string& self, std::int64_t n) {
    writeTrack("track.plk", n);
    // The PCX5 source is the PLK track converted, as a download would leave it.
    measure({self, "--run", "plk-pcx5", "track.plk", "track.trk"});
    measure({self, "--run", "plk-gpx", "track.plk", "track.gpx"});
    writeFileOf("sets.nme", n, writeSets);
    writeFileOf("map.grm", n, writeMap);
}

void removeInputs() {
    for (const char* name : {"track.plk", "track.trk", "track.gpx", "sets.nme", "map.grm"})
        fs::remove(name);
}

// One row of the report; every field is a text, "-" where it has nothing.
struct Row {
    std::string item, rate, seconds, limit, xLimit, xLimitSync;
    std::string peak[3];  // at the small, the timed and the large size
    std::string note;
};

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string megabytesText(long kilobytes) {
    return kilobytes > 0 ? format("%.1f", mib(kilobytes)) : "-";
}

void printRows(const std::vector<Row>& rows, bool tsv, const std::string& sizes) {
    if (tsv) {
        std::printf(
            "item\trate\ttime_s\tlimit_s\tx_limit\tx_limit_sync\tpeak_mb_small\tpeak_mb\t"
            "peak_mb_large\tnote\n");
        for (const Row& r : rows)
            std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", r.item.c_str(), r.rate.c_str(),
                        r.seconds.c_str(), r.limit.c_str(), r.xLimit.c_str(), r.xLimitSync.c_str(),
                        r.peak[0].c_str(), r.peak[1].c_str(), r.peak[2].c_str(), r.note.c_str());
        return;
    }
    std::printf("%-22s %14s %8s %8s %7s %7s %20s  %s\n", "", "", "", "limit", "x", "x limit",
                "peak MB at", "");
    std::printf("%-22s %14s %8s %8s %7s %7s %20s  %s\n", "converter", "rate", "time s", "s",
                "limit", "+sync", sizes.c_str(), "note");
    for (const Row& r : rows) {
        std::string peaks = r.peak[0] + " / " + r.peak[1] + " / " + r.peak[2];
        std::printf("%-22s %14s %8s %8s %7s %7s %20s  %s\n", r.item.c_str(), r.rate.c_str(),
                    r.seconds.c_str(), r.limit.c_str(), r.xLimit.c_str(), r.xLimitSync.c_str(),
                    peaks.c_str(), r.note.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--run")
        return runConversion(argv[2], argv[3], argv[4]);
    if (argc == 3 && std::string(argv[1]) == "--inputs") {
        writeInputs(fs::canonical("/proc/self/exe").string(), std::atoll(argv[2]));
        return 0;
    }

    bool tsv = false;
    int runs = 5;
    std::vector<std::int64_t> numbers;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--tsv")
            tsv = true;
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            numbers.push_back(std::atoll(argv[i]));
    }
    const std::int64_t points = numbers.size() > 0 ? numbers[0] : 1000000;
    const std::int64_t longLineMb = numbers.size() > 1 ? numbers[1] : 300;
    std::int64_t small = numbers.size() > 2 ? numbers[2] : 1000;
    std::int64_t large = numbers.size() > 3 ? numbers[3] : 10000000;

    std::string self = fs::canonical("/proc/self/exe").string();
    std::string cat = "/bin/cat";
    const plotkeep::testing::TempDir scratch;

    std::vector<Row> rows;
    std::map<std::string, Row*> rowOf;
    rows.reserve(std::size(kConverters) + 8);

    // The timed runs.
    writeInputs(self, points);
    for (const Converter& c : kConverters) {
        measure({cat, c.source}, "copy");  // into the page cache
        Run run, limit, limitSync;
        for (int i = 0; i < runs; ++i) {
            keepBest(run, measure({self, "--run", c.name, c.source, c.target}, {}, c.target),
                     i == 0);
            const std::string copied = larger(c.source, c.target);
            keepBest(limit, measure({cat, copied}, "copy"), i == 0);
            keepBest(limitSync, measure({cat, copied}, "copy", {}, true), i == 0);
        }
        Row& row = rows.emplace_back();
        row.item = c.name;
        row.rate = format("%.0f", static_cast<double>(points) / run.seconds) + " pt/s";
        row.seconds = format("%.3f", run.seconds);
        row.limit = format("%.3f", limit.seconds);
        const double xLimit = run.seconds / limit.seconds;
        row.xLimit = format("%.2f", xLimit);
        row.xLimitSync = format("%.2f", run.seconds / limitSync.seconds);
        row.peak[1] = megabytesText(run.peakKilobytes);
        row.note = format("in %.1f MB", megabytes(c.source)) +
                   format(", out %.1f MB", megabytes(c.target)) +
                   format(", limit+sync %.3f s", limitSync.seconds) +
                   format(", CPU %.3f s", run.cpuSeconds) +
                   format(" (x limit %.2f)", run.cpuSeconds / limit.seconds);
        if (c.passes > 1)
            row.note +=
                ", " + std::to_string(c.passes) + format(" passes: %.2f a pass", xLimit / c.passes);
        rowOf[c.name] = &row;
    }

    // gpsbabel's nearest job: the same NMEA sets to a track in unicsv.
    const bool haveBabel = std::system("command -v gpsbabel >/dev/null 2>&1") == 0;
    const std::string babel = "/usr/bin/gpsbabel";
    const auto babelArgs = std::vector<std::string>{
        babel, "-t", "-i", "nmea", "-f", "sets.nme", "-o", "unicsv", "-F", "babel.csv"};
    ::setenv("TZ", "UTC", 1);
    Row* babelRow = nullptr;
    if (haveBabel) {
        Run gps = measure(babelArgs, {}, "babel.csv", false, true);
        Row& row = rows.emplace_back();
        row.item = "gpsbabel nmea-unicsv";
        row.rate = format("%.0f", static_cast<double>(points) / gps.seconds) + " pt/s";
        row.seconds = format("%.3f", gps.seconds);
        row.limit = rowOf["nmea-aprs"]->limit;
        row.xLimit = format("%.2f", gps.seconds / std::stod(row.limit));
        row.xLimitSync = "-";
        row.peak[1] = megabytesText(gps.peakKilobytes);
        row.note =
            format("x nmea-aprs time %.1f", gps.seconds / std::stod(rowOf["nmea-aprs"]->seconds)) +
            format(", x nmea-gartrip time %.1f",
                   gps.seconds / std::stod(rowOf["nmea-gartrip"]->seconds)) +
            format(", out %.1f MB", megabytes("babel.csv"));
        babelRow = &row;
        fs::remove("babel.csv");
    }
    removeInputs();

    // Peak memory on a small and a large input, one run each.
    for (int slot : {0, 2}) {
        const std::int64_t n = slot == 0 ? small : large;
        if (n <= 0) continue;
        writeInputs(self, n);
        for (const Converter& c : kConverters) {
            Run run = measure({self, "--run", c.name, c.source, c.target}, {}, c.target);
            rowOf[c.name]->peak[slot] = megabytesText(run.peakKilobytes);
            fs::remove(c.target);
        }
        if (babelRow != nullptr && slot == 0) {
            Run gps = measure(babelArgs, {}, "babel.csv", false, true);
            babelRow->peak[slot] = megabytesText(gps.peakKilobytes);
            fs::remove("babel.csv");
        }
        removeInputs();
    }
    for (Row& row : rows)
        for (std::string& peak : row.peak)
            if (peak.empty()) peak = "-";
    if (babelRow != nullptr && large > 0) babelRow->note += ", not run at the large size";
    if (!haveBabel) {
        Row& row = rows.emplace_back();
        row.item = "gpsbabel nmea-unicsv";
        row.rate = row.seconds = row.limit = row.xLimit = row.xLimitSync = "-";
        row.peak[0] = row.peak[1] = row.peak[2] = "-";
        row.note = "gpsbabel not installed: no comparison";
    }

    // A first line of longLineMb megabytes before the good lines: the good
    // lines convert as they do alone, in the memory of a small file.
    bool allSame = true;
    if (longLineMb > 0) {
        writeFileOf("good.nme", 1000, writeSets);
        writeFileOf("good.grm", 1000, writeMap);
        const Converter longLineRuns[] = {{"nmea-aprs", "good.nme", "out.hst", 1},
                                          {"nmea-gartrip", "good.nme", "out.txt", 1},
                                          {"map-aprs", "good.grm", "out.map", 3},
                                          {"pcx5-nmea", "good.grm", "out.nme", 1}};
        for (const Converter& c : longLineRuns) {
            fs::copy_file(c.source, "src", fs::copy_options::overwrite_existing);
            Run alone = measure({self, "--run", c.name, "src", c.target});
            std::string expected = contentsOf(c.target);
            writeLongLineFirst("src", c.source, longLineMb);
            Run big = measure({self, "--run", c.name, "src", c.target});
            bool same = contentsOf(c.target) == expected;
            allSame = allSame && same;
            Row& row = rows.emplace_back();
            row.item = std::string(c.name) + " long line";
            row.rate = "-";
            row.seconds = format("%.3f", big.seconds);
            row.limit = row.xLimit = row.xLimitSync = "-";
            row.peak[0] = megabytesText(alone.peakKilobytes);
            row.peak[1] = row.peak[2] = "-";
            row.note = std::to_string(longLineMb) + " MB first line, then 1000 good ones: " +
                       (same ? "same output" : "OUTPUT DIFFERS") + ", peak " +
                       megabytesText(big.peakKilobytes) + " MB";
        }
    }

    // Hostile GPX: an entity bomb (ten levels of ten) is refused in the
    // memory of a small file, and a GPX of gpxMb megabytes converts in it.
    {
        std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n<!ENTITY a \"aaaaaaaaaa\">\n";
        for (char c = 'b'; c <= 'k'; ++c) {
            bomb += std::string("<!ENTITY ") + c + " \"";
            for (int i = 0; i < 10; ++i) bomb += std::string("&") + static_cast<char>(c - 1) + ";";
            bomb += "\">\n";
        }
        bomb +=
            "]>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
            "<trk><trkseg><trkpt lat=\"1\" lon=\"1\"><name>&k;</name></trkpt></trkseg>"
            "</trk></gpx>\n";
        std::ofstream("bomb.gpx", std::ios::binary) << bomb;
        Run refused =
            measure({self, "--run", "gpx-plk-refused", "bomb.gpx", "out.plk"}, {}, {}, false, true);
        Row& row = rows.emplace_back();
        row.item = "gpx-plk entity bomb";
        row.rate = row.limit = row.xLimit = row.xLimitSync = "-";
        row.seconds = format("%.3f", refused.seconds);
        row.peak[0] = row.peak[2] = "-";
        row.peak[1] = megabytesText(refused.peakKilobytes);
        row.note = "10^10 bytes if expanded: refused, peak " +
                   format("%.1f", mib(refused.peakKilobytes)) + " MiB";
        fs::remove("bomb.gpx");

        const std::int64_t gpxMb = longLineMb > 0 ? longLineMb : 300;
        // About 105 bytes a point with its time.
        writeTrack("big.plk", gpxMb * 1000000 / 100);
        measure({self, "--run", "plk-gpx", "big.plk", "big.gpx"});
        fs::remove("big.plk");
        Run big = measure({self, "--run", "gpx-plk", "big.gpx", "out.plk"}, {}, "out.plk");
        Row& bigRow = rows.emplace_back();
        bigRow.item = "gpx-plk big file";
        bigRow.rate = bigRow.limit = bigRow.xLimit = bigRow.xLimitSync = "-";
        bigRow.seconds = format("%.3f", big.seconds);
        bigRow.peak[0] = bigRow.peak[2] = "-";
        bigRow.peak[1] = megabytesText(big.peakKilobytes);
        bigRow.note = format("%.0f MB GPX: peak ", megabytes("big.gpx")) +
                      format("%.1f MiB", mib(big.peakKilobytes));
        fs::remove("big.gpx");
        fs::remove("out.plk");
    }

    const std::string sizes =
        std::to_string(small) + " / " + std::to_string(points) + " / " + std::to_string(large);
    if (!tsv)
        std::printf("%lld points or sets, best of %d runs, wall time per process\n\n",
                    static_cast<long long>(points), runs);
    printRows(rows, tsv, sizes);

    return allSame ? 0 : 1;
}
