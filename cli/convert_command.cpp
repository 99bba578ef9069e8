// plotkeep convert: the conversion menu's conversions, one job per source,
// several at once on threads of their own.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/texts.h"
#include "convert/gpx.h"
#include "convert/jobs.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/plain_console.h"

namespace plotkeep::cli {
namespace {

using convert::Conversion;

constexpr std::string_view kCommand = "convert";

// The formats by the extension of their files, with what the usage calls
// them; the order of every list of formats.
struct Format {
    std::string_view extension;
    std::string_view name;
};
constexpr Format kFormats[] = {
    {"plk", "PLK track"}, {"trk", "PCX5 track"},   {"wpt", "PCX5 waypoints"},
    {"nme", "NMEA"},      {"grm", "PCX5 map"},     {"hst", "APRS history"},
    {"map", "APRS map"},  {"txt", "GARtrip text"}, {"gpx", "GPX 1.1"},
};

// Every pair the command line converts: the conversion menu's, and those
// of GPX, which only the command line reaches. Every list of formats and
// pairs in the usage and the messages is made from this table, in its
// order; rows of one source, or of one target, stand together.
struct Pair {
    std::string_view from;
    std::string_view to;
    Conversion conversion;
    bool menu = false;       // the conversion menu offers it
    bool waypoints = false;  // takes --waypoints
    bool routes = false;     // takes --routes
    bool settings = false;   // takes the APRS settings (plotkeep.ini, --aprs-*)
    bool symbols = false;    // writes the APRS symbols of the settings
};
constexpr Pair kPairs[] = {
    {"plk", "trk", Conversion::plkToPcx5, true},
    {"plk", "nme", Conversion::plkToNmea, true},
    {"plk", "hst", Conversion::plkToAprs, true, true, false, true, true},
    {"trk", "hst", Conversion::pcx5ToAprs, true, true, false, true, true},
    {"trk", "nme", Conversion::pcx5ToNmea, true},
    {"nme", "hst", Conversion::nmeaToAprs, true, false, false, true, true},
    {"nme", "txt", Conversion::nmeaToGartrip, true},
    {"grm", "map", Conversion::mapToAprs, true, false, false, true},
    {"plk", "gpx", Conversion::plkToGpx, false, true},
    {"trk", "gpx", Conversion::pcx5TrackToGpx, false, true},
    {"wpt", "gpx", Conversion::pcx5WaypointsToGpx},
    {"nme", "gpx", Conversion::nmeaToGpx},
    {"gpx", "plk", Conversion::gpxToPlk},
    {"gpx", "trk", Conversion::gpxToPcx5Track},
    {"gpx", "wpt", Conversion::gpxToPcx5Waypoints, false, false, true},
    {"gpx", "nme", Conversion::gpxToNmea},
};

// The extensions of the formats for which take holds, in kFormats' order.
template <typename Take>
std::vector<std::string_view> formatsWhere(Take&& take) {
    std::vector<std::string_view> extensions;
    for (const Format& format : kFormats)
        if (std::any_of(std::begin(kPairs), std::end(kPairs),
                        [&](const Pair& pair) { return take(pair, format.extension); }))
            extensions.push_back(format.extension);
    return extensions;
}

std::vector<std::string_view> sourceFormats() {
    return formatsWhere(
        [](const Pair& pair, std::string_view format) { return pair.from == format; });
}

std::vector<std::string_view> targetFormats() {
    return formatsWhere(
        [](const Pair& pair, std::string_view format) { return pair.to == format; });
}

// "a", "a or b", "a, b or c"; with a separator of its own ("a|b|c") when
// one is given.
std::string spoken(const std::vector<std::string_view>& words, std::string_view separator = "") {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += !separator.empty() ? separator : i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    return text;
}

// The pairs said in groups: rows that follow each other with one source
// are "plk to trk, nme or hst", with one target "plk, trk, wpt or nme to
// gpx". Only the menu's pairs, or only the others.
std::vector<std::string> pairGroups(bool menu) {
    std::vector<const Pair*> rows;
    for (const Pair& pair : kPairs)
        if (pair.menu == menu) rows.push_back(&pair);
    std::vector<std::string> groups;
    for (std::size_t i = 0; i < rows.size();) {
        const bool oneSource = i + 1 < rows.size() && rows[i + 1]->from == rows[i]->from;
        const bool oneTarget = !oneSource && i + 1 < rows.size() && rows[i + 1]->to == rows[i]->to;
        std::vector<std::string_view> words;
        std::size_t k = i;
        for (; k < rows.size(); ++k) {
            if (oneSource ? rows[k]->from != rows[i]->from
                          : oneTarget && rows[k]->to != rows[i]->to)
                break;
            words.push_back(oneTarget ? rows[k]->from : rows[k]->to);
            if (!oneSource && !oneTarget) break;
        }
        if (!oneSource && !oneTarget) k = i + 1;
        groups.push_back(oneTarget ? spoken(words) + " to " + std::string(rows[i]->to)
                                   : std::string(rows[i]->from) + " to " + spoken(words));
        i = k;
    }
    return groups;
}

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : std::string(between)) + part;
    return text;
}

// "plk to trk, nme or hst; ...; gpx to plk, trk, wpt or nme"
std::string pairsText() {
    std::vector<std::string> groups = pairGroups(true);
    std::vector<std::string> others = pairGroups(false);
    groups.insert(groups.end(), others.begin(), others.end());
    return joined(groups, "; ");
}

// The sources and targets of the pairs for which take holds: "plk or trk to
// hst or gpx".
template <typename Take>
std::string pairsWhereText(Take&& take) {
    std::vector<std::string_view> from =
        formatsWhere([&](const Pair& pair, std::string_view format) {
            return take(pair) && pair.from == format;
        });
    std::vector<std::string_view> to = formatsWhere(
        [&](const Pair& pair, std::string_view format) { return take(pair) && pair.to == format; });
    return spoken(from) + " to " + spoken(to);
}

// A paragraph wrapped at blanks into lines of at most 76 columns.
std::string wrapped(std::string_view text) {
    constexpr std::size_t kWidth = 76;
    std::string lines;
    while (!text.empty()) {
        std::size_t cut = text.size();
        if (cut > kWidth) {
            cut = text.rfind(' ', kWidth);
            if (cut == std::string_view::npos || cut == 0) cut = kWidth;
        }
        lines += std::string(text.substr(0, cut)) + "\n";
        text.remove_prefix(cut);
        while (text.starts_with(' ')) text.remove_prefix(1);
    }
    return lines;
}

bool isOneOf(std::string_view value, std::span<const std::string_view> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The directory part of a path with its slash ("logs/"), "" for none.
std::string directoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path) { return path.substr(directoryOf(path).size()); }

// "day1.nme" gives "day1"; a name whose only dot is its first (".log")
// has no extension.
std::string stemOf(const std::string& fileName) {
    std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

// The format a name's extension stands for, any case; empty for none.
std::string formatOfName(const std::string& path) {
    std::string name = fileNameOf(path);
    std::string stem = stemOf(name);
    if (stem.size() == name.size()) return {};
    std::string extension = lowered(std::string_view(name).substr(stem.size() + 1));
    for (const Format& format : kFormats)
        if (format.extension == extension) return extension;
    return {};
}

const Pair* pairOf(std::string_view from, std::string_view to) {
    for (const Pair& pair : kPairs)
        if (pair.from == from && pair.to == to) return &pair;
    return nullptr;
}

[[noreturn]] void usage(const std::string& text) {
    throw UsageError(std::string(kCommand) + ": " + text);
}

std::string symbolOption(const ParsedOptions& options, std::string_view name,
                         const std::string& fallback) {
    const std::string* value = options.value(name);
    if (value == nullptr) return fallback;
    // What the setup menu takes: one printable character, not a blank.
    if (value->size() != 1 || (*value)[0] < 33 || (*value)[0] > 126)
        usage("--" + std::string(name) + " takes one printable character, not '" + *value + "'");
    return *value;
}

std::string rangeOption(const ParsedOptions& options, const std::string& fallback) {
    constexpr std::string_view kRanges[] = {"1", "2", "4", "8", "16", "32", "64"};
    const std::string* value = options.value("aprs-range");
    if (value == nullptr) return fallback;
    if (!isOneOf(*value, kRanges))
        usage("--aprs-range takes 1, 2, 4, 8, 16, 32 or 64, not '" + *value + "'");
    return *value;
}

struct Job {
    const Pair* pair;
    convert::ConversionFiles files;
};

// The jobs the arguments ask for, each source with its target. Throws
// UsageError.
std::vector<Job> jobsOf(const ParsedOptions& options) {
    const std::vector<std::string>& sources = options.operands();
    if (sources.empty()) usage("no SOURCE given (see plotkeep convert --help)");
    for (const std::string& source : sources)
        if (source.empty()) usage("an empty name is no file name");

    std::string from;
    if (const std::string* value = options.value("from")) {
        from = lowered(*value);
        if (!isOneOf(from, sourceFormats()))
            usage("--from takes " + spoken(sourceFormats()) + ", not '" + *value + "'");
    }
    std::string to;
    if (const std::string* value = options.value("to")) {
        to = lowered(*value);
        if (!isOneOf(to, targetFormats()))
            usage("--to takes " + spoken(targetFormats()) + ", not '" + *value + "'");
    }

    // -o: the target of one source, or the directory of the targets.
    const std::string* output = options.value("output");
    if (output != nullptr && output->empty()) usage("-o names no file");
    std::error_code error;
    bool intoDirectory = output != nullptr &&
                         (output->ends_with('/') || std::filesystem::is_directory(*output, error));
    if (output != nullptr && !intoDirectory) {
        if (sources.size() > 1)
            usage("-o " + *output + " is not a directory; with several sources it must be one");
        if (to.empty()) to = formatOfName(*output);
        if (to.empty()) usage("cannot tell the target's format from " + *output + ": give --to");
    }
    if (to.empty()) usage("give --to, or -o with the target's name");

    const std::string* waypoints = options.value("waypoints");
    if (waypoints != nullptr && waypoints->empty()) usage("--waypoints names no file");

    std::vector<Job> jobs;
    for (const std::string& source : sources) {
        std::string kind = from.empty() ? formatOfName(source) : from;
        if (kind.empty())
            usage("cannot tell the format of " + source + " from its name: give --from");
        const Pair* pair = pairOf(kind, to);
        if (pair == nullptr)
            usage("no conversion from " + kind + " to " + to + " (" + source +
                  "); the conversions are " + pairsText());
        if (waypoints != nullptr && !pair->waypoints)
            usage("--waypoints goes with " +
                  pairsWhereText([](const Pair& row) { return row.waypoints; }) + ", not " + kind +
                  " to " + to);
        if (options.has("routes") && !pair->routes)
            usage("--routes goes with " +
                  pairsWhereText([](const Pair& row) { return row.routes; }) + ", not " + kind +
                  " to " + to);
        Job job{
            pair,
            {source, {}, waypoints != nullptr ? *waypoints : std::string(), options.has("routes")}};
        if (output != nullptr && !intoDirectory) {
            job.files.target = *output;
        } else {
            std::string directory = directoryOf(source);
            if (intoDirectory) directory = output->ends_with('/') ? *output : *output + "/";
            job.files.target = directory + stemOf(fileNameOf(source)) + "." + to;
        }
        jobs.push_back(std::move(job));
    }

    // Jobs that run at once must not write what another reads or writes.
    auto sameFile = [](const std::string& a, const std::string& b) {
        platform::FileIdentity first, second;
        return a == b || (platform::identityOf(a, first) && platform::identityOf(b, second) &&
                          first == second);
    };
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            if (k == i) continue;
            if (k > i && sameFile(jobs[i].files.target, jobs[k].files.target))
                usage(jobs[i].files.source + " and " + jobs[k].files.source + " give one target, " +
                      jobs[i].files.target);
            if (sameFile(jobs[i].files.target, jobs[k].files.source))
                usage(jobs[i].files.target + " is the target of " + jobs[i].files.source +
                      " and a source");
        }
    }
    return jobs;
}

// What the jobs running at once share: the signals, the first signal taken,
// the progress.
class Shared {
public:
    Shared(platform::SignalWatch& signals, Messages& messages, std::size_t jobs)
        : signals_(signals), messages_(messages), jobs_(jobs) {}

    // A signal taken by any job ends every job at its next look.
    void takeSignals() {
        if (int signal = signal_.load(std::memory_order_relaxed))
            throw platform::Terminated{signal};
        if (int signal = signals_.take()) {
            signal_.store(signal);
            throw platform::Terminated{signal};
        }
    }
    int signal() const { return signal_.load(); }
    bool stopping() const { return signal() != 0 || stopped_.load(); }
    void stop() { stopped_ = true; }

    Messages& messages() { return messages_; }
    bool showing() const { return messages_.line().shown(); }
    bool due() const { return messages_.line().due(); }
    void addRecords(long long records) { records_.fetch_add(records, std::memory_order_relaxed); }
    void jobDone() { ++done_; }

    // "convert: 12 of 64 files, 1234567 points"; for one job its own text.
    void show(const std::string& single) {
        if (jobs_ == 1) {
            messages_.line().show(single);
            return;
        }
        messages_.line().show(std::string(kCommand) + ": " + std::to_string(done_.load()) + " of " +
                              std::to_string(jobs_) + " files, " + std::to_string(records_.load()) +
                              " points");
    }

private:
    platform::SignalWatch& signals_;
    Messages& messages_;
    std::size_t jobs_;
    std::atomic<int> signal_{0};
    std::atomic<bool> stopped_{false};
    std::atomic<long long> records_{0};
    std::atomic<std::size_t> done_{0};
};

// One job's report: signals before every read, the progress line when one
// is shown. Percent of the source is what its reads have reached: a source
// is read in pieces of the input buffer's size.
class JobReport : public convert::ConversionReport {
public:
    JobReport(Shared& shared, const convert::ConversionFiles& files)
        : shared_(shared), source_(files.source), target_(files.target) {
        const std::string& source = files.source;
        struct stat info {};
        if (shared_.showing() && ::stat(source.c_str(), &info) == 0) size_ = info.st_size;
    }

    void beforeRead(std::uint64_t n) override {
        shared_.takeSignals();
        read_ = n * kReadPiece;
        show();
    }
    void started() override {}
    void dot(long long records) override {
        if (!shared_.showing()) return;
        shared_.addRecords(records - records_);
        records_ = records;
        show();
    }
    void notice(const std::string& change) override {
        shared_.messages().notice(target_ + ": " + change);
    }

private:
    static constexpr std::uint64_t kReadPiece = platform::OutputFile::kBufferSize;

    void show() {
        if (!shared_.due()) return;
        std::string text = std::string(kCommand) + ": " + source_;
        if (size_ > 0)
            text += " " + std::to_string(std::min<std::uint64_t>(100, read_ * 100 / size_)) + "%";
        shared_.show(text + ", " + std::to_string(records_) + " points");
    }

    Shared& shared_;
    const std::string& source_;
    const std::string& target_;
    std::uint64_t size_ = 0;
    std::uint64_t read_ = 0;
    long long records_ = 0;
};

// The failure's line: the system's words with the name they are about;
// the source's name is added where they name no file of the job.
std::string failureText(const platform::FileError& failure, const Job& job) {
    const convert::ConversionFiles& files = job.files;
    if (failure.kind() == platform::FileError::Kind::TargetIsSource)
        return files.target + ": " + std::string(text::kTargetIsSource);
    std::string_view what = failure.what();
    for (const std::string* name : {&files.source, &files.target, &files.waypoints})
        if (!name->empty() && what.starts_with(*name + ": ")) return std::string(what);
    return std::string(what) + " (" + files.source + ")";
}

// Runs one job; false when it failed (and said why).
bool runJob(const Job& job, const formats::Settings& settings, Shared& shared) {
    Messages& messages = shared.messages();
    JobReport report(shared, job.files);
    try {
        convert::ConversionResult result =
            convert::runConversion(job.pair->conversion, job.files, settings, report);
        shared.jobDone();
        switch (result.ending) {
            case convert::ConversionEnding::noPositionSentence:
                messages.failure(job.files.source + ": " + std::string(text::kNoPositionSentence));
                return false;
            case convert::ConversionEnding::pointsReduced:
                messages.notice(job.files.target + ": " + std::string(text::kPointsReduced));
                break;
            case convert::ConversionEnding::labelsReduced:
                messages.notice(job.files.target + ": " + std::string(text::kLabelsReduced));
                break;
            case convert::ConversionEnding::complete:
                break;
        }
        for (const std::string& line : convert::summaryLines(result))
            messages.notice(job.files.target + ": " + line);
        if (!result.note.empty())
            messages.notice(job.files.target + ": " + std::string(text::kAddToMaplist) +
                            result.note + std::string(text::kAddToMaplistEnd));
        return true;
    } catch (const platform::FileError& failure) {
        shared.jobDone();
        messages.failure(failureText(failure, job));
        return false;
    }
}

// Runs the jobs, parallel of them at once, each on a thread of its own
// (the calling thread is one of them). A signal ends all of them; a fault
// of the program stops the others from starting more and is thrown again.
bool runJobs(const std::vector<Job>& jobs, std::size_t parallel, const formats::Settings& settings,
             Shared& shared) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> allDone{true};
    std::exception_ptr fault;
    std::mutex faultMutex;
    auto work = [&] {
        while (!shared.stopping()) {
            std::size_t i = next++;
            if (i >= jobs.size()) return;
            try {
                if (!runJob(jobs[i], settings, shared)) allDone = false;
            } catch (const platform::Terminated&) {
                return;
            } catch (...) {
                std::lock_guard lock(faultMutex);
                if (!fault) fault = std::current_exception();
                shared.stop();
                return;
            }
        }
    };
    std::vector<std::thread> threads;
    try {
        while (threads.size() + 1 < parallel) threads.emplace_back(work);
    } catch (...) {
        // No thread to be had: the ones there are do the work.
    }
    work();
    for (std::thread& thread : threads) thread.join();
    if (fault) std::rethrow_exception(fault);
    if (int signal = shared.signal()) throw platform::Terminated{signal};
    return allDone;
}

}  // namespace

int convertCommand(const ParsedOptions& options, Messages& messages) {
    std::vector<Job> jobs = jobsOf(options);
    std::size_t parallel = std::max(1u, std::thread::hardware_concurrency());
    if (const std::string* value = options.value("jobs"))
        parallel = static_cast<std::size_t>(positiveNumber(kCommand, "jobs", *value, 1024));
    parallel = std::min(parallel, jobs.size());

    formats::Settings settings = formats::defaultSettings();
    std::string track = symbolOption(options, "aprs-track-char", "");
    std::string waypoint = symbolOption(options, "aprs-waypoint-char", "");
    std::string range = rangeOption(options, "");
    // plotkeep.ini is read only for a value the options leave to it.
    bool needsSettings =
        (track.empty() || waypoint.empty() || range.empty()) &&
        std::any_of(jobs.begin(), jobs.end(), [](const Job& job) { return job.pair->settings; });
    if (needsSettings) {
        try {
            settings = settingsHere();
            // The file's symbols as the options' are: one character. One
            // that an option replaces does not count.
            formats::Settings read = settings;
            if (!track.empty()) read.aprs1.clear();
            if (!waypoint.empty()) read.aprs2.clear();
            if (std::any_of(jobs.begin(), jobs.end(),
                            [](const Job& job) { return job.pair->symbols; }))
                formats::refuseLongAprsSymbols(read);
        } catch (const platform::FileError& failure) {
            messages.failure(failure.what());
            return 1;
        }
    }
    if (!track.empty()) settings.aprs1 = track;
    if (!waypoint.empty()) settings.aprs2 = waypoint;
    if (!range.empty()) settings.wprng = range;

    // -o DIR/ names a directory: one that is not there yet is made, the
    // last part only (as mkdir makes it), once for all the sources.
    if (const std::string* output = options.value("output");
        output != nullptr && output->ends_with('/')) {
        std::error_code error;
        if (!std::filesystem::is_directory(*output, error)) {
            if (::mkdir(output->c_str(), 0777) != 0) {
                messages.failure(*output + ": " + std::strerror(errno));
                return 1;
            }
            messages.notice(*output + ": directory created");
        }
    }

    // The signals are blocked before any thread starts, so that every
    // thread leaves them to the watch.
    platform::SignalWatch signals;
    Shared shared(signals, messages, jobs.size());
    bool done = runJobs(jobs, parallel, settings, shared);
    messages.line().clear();
    return done ? 0 : 1;
}

std::string_view convertAbout() {
    static const std::string about = [] {
        std::string formats;
        for (const Format& format : kFormats)
            formats += (formats.empty() ? "(" : ", ") + std::string(format.extension) + " " +
                       std::string(format.name);
        return std::string(text::kConvertAboutHead) + "  " + joined(pairGroups(true), ";  ") +
               ";\n  " + joined(pairGroups(false), ";  ") + "\n" +
               wrapped(formats + "). " + std::string(text::kConvertAboutTail));
    }();
    return about;
}

std::span<const OptionEntry> convertOptions() {
    static const std::string from = spoken(sourceFormats(), "|");
    static const std::string to = spoken(targetFormats(), "|");
    static const std::string routes =
        pairsWhereText([](const Pair& pair) { return pair.routes; }) + ": the route points as well";
    static const OptionEntry options[] = {
        {"from", 0, from, "the sources' format (default: each name's extension)"},
        {"to", 0, to, "the target's format (default: TARGET's extension)"},
        {"output", 'o', "TARGET", "the target file, or the directory of the targets"},
        {"waypoints", 0, "FILE",
         "the PCX5 waypoint file combined into an APRS history\n"
         "or put before a track's GPX"},
        {"routes", 0, "", routes},
        {"aprs-track-char", 0, "C", "APRS symbol of track points (default: plotkeep.ini, else /)"},
        {"aprs-waypoint-char", 0, "C", "APRS symbol of waypoints (default: plotkeep.ini, else \\)"},
        {"aprs-range", 0, "N",
         "range of an APRS map's labels: 1 2 4 8 16 32 64\n"
         "(default: plotkeep.ini, else 8)"},
        {"jobs", 'j', "N", "convert N sources at once (default: the machine's cores)"},
        {"quiet", 'q', "", "no progress line and no notices"},
        {"help", 'h', "", "this text"},
    };
    return options;
}

}  // namespace plotkeep::cli
