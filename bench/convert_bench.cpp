// Throughput and peak memory of the track converters on a large generated
// track, against `cat` copying the same input, and against the copy limit:
// `cat` copying the larger of the converter's input and output in the same
// run. A converter that costs no more than the disk does stays within a
// small factor of that limit.
//
//   plotkeep_convert_bench [points] [--tsv]      (default 1000000 points)
//
// --tsv prints one tab-separated row per converter under a header row of
// single-word names instead of the table, for joining runs into one report.
//
// Every conversion and every copy runs in a fresh process (this program
// started again with --run, or cat), so the peak resident size that wait4
// reports belongs to that run alone. Times are wall-clock times of the whole
// process, the best of a few runs, with the input in the page cache; each
// run writes a new file, as a user converting a track does.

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
#include <string>
#include <vector>

#include "convert/conversion_menu.h"
#include "formats/settings_file.h"
#include "platform/fake_console.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using plotkeep::convert::TrackSource;

constexpr int kRuns = 5;

struct Converter {
    const char* name;
    const char* source;
    const char* target;
};

const Converter kConverters[] = {
    {"plk-pcx5", "track.plk", "out.trk"},  {"plk-nmea", "track.plk", "out.nme"},
    {"plk-aprs", "track.plk", "out.hst"},  {"pcx5-aprs", "track.trk", "out.hst"},
    {"pcx5-nmea", "track.trk", "out.nme"},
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

struct Run {
    double seconds = 0;
    long peakKilobytes = 0;
};

// Starts argv (stdout to output when given), waits, and reports its wall
// time and peak resident size. target is the file the run writes itself.
Run measure(const std::vector<std::string>& args, const std::string& output = {},
            const std::string& target = {}) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Every run writes a new file and starts with nothing left to write
    // back from the runs before. Emptying an old file of the same size, or
    // waiting behind its write-back, would cost more than the run itself
    // and land on whichever run came next.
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

// The shortest time and the largest peak of the runs so far.
void keepBest(Run& best, const Run& next, bool first) {
    best.seconds = first ? next.seconds : std::min(best.seconds, next.seconds);
    best.peakKilobytes = std::max(best.peakKilobytes, next.peakKilobytes);
}

Run best(const std::vector<std::string>& args, const std::string& output = {}) {
    Run result;
    for (int i = 0; i < kRuns; ++i) keepBest(result, measure(args, output), i == 0);
    return result;
}

double megabytes(const std::string& name) { return static_cast<double>(fs::file_size(name)) / 1e6; }

const std::string& larger(const std::string& a, const std::string& b) {
    return fs::file_size(a) >= fs::file_size(b) ? a : b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--run")
        return runConversion(argv[2], argv[3], argv[4]);

    std::int64_t points = 1000000;
    bool tsv = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--tsv")
            tsv = true;
        else
            points = std::atoll(argv[i]);
    }
    std::string self = fs::canonical("/proc/self/exe").string();
    std::string cat = "/bin/cat";
    std::string pattern = (fs::temp_directory_path() / "plotkeep-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    fs::path dir = pattern;
    fs::current_path(dir);

    writeTrack("track.plk", points);
    // The PCX5 source is the PLK track converted, as a download would leave it.
    measure({self, "--run", "plk-pcx5", "track.plk", "track.trk"});

    // "cat s" and "x cat" copy the input; "limit s" copies the larger of
    // input and output (`cat OUT > COPY` for every text output) and
    // "x limit" is the converter's time over it.
    if (tsv) {
        std::printf(
            "converter\tpoints\tin_mb\tout_mb\tseconds\tpoints_per_s\tpeak_mb\tcat_s\t"
            "cat_peak_mb\tx_cat\tlimit_s\tx_limit\n");
    } else {
        std::printf("%lld points, best of %d runs, wall time per process\n\n",
                    static_cast<long long>(points), kRuns);
        std::printf("%-10s %8s %8s %8s %12s %9s %8s %9s %7s %8s %7s\n", "converter", "in MB",
                    "out MB", "time s", "points/s", "peak MB", "cat s", "cat MB", "x cat",
                    "limit s", "x limit");
    }
    for (const Converter& c : kConverters) {
        measure({cat, c.source}, "copy");  // into the page cache
        Run copy = best({cat, c.source}, "copy");
        // The conversion and the copy of the larger file take turns, so that
        // both meet the machine in the same state.
        Run run;
        Run limit;
        for (int i = 0; i < kRuns; ++i) {
            keepBest(run, measure({self, "--run", c.name, c.source, c.target}, {}, c.target),
                     i == 0);
            keepBest(limit, measure({cat, larger(c.source, c.target)}, "copy"), i == 0);
        }
        const double pointsPerSecond = static_cast<double>(points) / run.seconds;
        const double peak = static_cast<double>(run.peakKilobytes) / 1024;
        const double catPeak = static_cast<double>(copy.peakKilobytes) / 1024;
        if (tsv) {
            std::printf("%s\t%lld\t%.1f\t%.1f\t%.4f\t%.0f\t%.1f\t%.4f\t%.1f\t%.2f\t%.4f\t%.2f\n",
                        c.name, static_cast<long long>(points), megabytes(c.source),
                        megabytes(c.target), run.seconds, pointsPerSecond, peak, copy.seconds,
                        catPeak, run.seconds / copy.seconds, limit.seconds,
                        run.seconds / limit.seconds);
        } else {
            std::printf("%-10s %8.1f %8.1f %8.3f %12.0f %9.1f %8.3f %9.1f %7.1f %8.3f %7.2f\n",
                        c.name, megabytes(c.source), megabytes(c.target), run.seconds,
                        pointsPerSecond, peak, copy.seconds, catPeak, run.seconds / copy.seconds,
                        limit.seconds, run.seconds / limit.seconds);
        }
    }

    fs::current_path("/");
    fs::remove_all(dir);
    return 0;
}
