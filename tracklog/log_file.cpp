#include "tracklog/log_file.h"

#include <time.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <utility>

#include "formats/gpx_log.h"
#include "platform/file_error.h"

namespace plotkeep::tracklog {
namespace {

using platform::FileError;
using platform::OutputFile;
using platform::WriteMode;

bool endsWith(std::string_view name, std::string_view end) {
    if (name.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        char c = name[name.size() - end.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i]) return false;
    }
    return true;
}

// The last bytes of an existing file, at most as many as the longest end
// of a GPX log: enough to tell whether it ends as one.
std::string tailOf(const std::string& name) {
    platform::InputFile in(name);
    std::string tail;
    std::array<char, 4096> chunk{};
    const std::size_t keep = formats::kGpxLogEndTrack.size();
    for (std::size_t got; (got = in.read(chunk.data(), chunk.size())) > 0;) {
        tail.append(chunk.data(), got);
        if (tail.size() > keep) tail.erase(0, tail.size() - keep);
    }
    return tail;
}

// The directory a new file beside the one name leads to is made in.
std::string directoryOrHere(const std::string& name) {
    std::string directory = platform::directoryOfTarget(name);
    return directory.empty() ? "." : directory;
}

// The UTC day of the set's RMC in the name's strftime fields.
std::string datedName(const std::string& pattern, std::int64_t time) {
    const time_t seconds = static_cast<time_t>(time);
    struct tm day {};
    ::gmtime_r(&seconds, &day);
    std::array<char, 4096> name{};
    const std::size_t size = std::strftime(name.data(), name.size(), pattern.c_str(), &day);
    if (size == 0) throw FileError(FileError::Kind::InvalidName, pattern + ": no file name");
    return std::string(name.data(), size);
}

}  // namespace

std::string dailyName(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return name + "-%F";
    return name.substr(0, dot) + "-%F" + name.substr(dot);
}

LogFile::LogFile(std::string name, const LogFileOptions& options)
    : pattern_(std::move(name)), options_(options), current_(pattern_) {
    gpx_ = endsWith(pattern_, ".gpx");
    if (options_.splitDaily && pattern_.find('%') == std::string::npos)
        pattern_ = dailyName(pattern_);
    dated_ = pattern_.find('%') != std::string::npos;
    if (!dated_) open(pattern_);
}

LogFile::~LogFile() = default;

void LogFile::open(const std::string& name) {
    current_ = name;
    inTrack_ = false;
    lastTime_.reset();
    lastRmc_ = 0;
    created_ = false;
    inPlace_ = false;
    std::error_code error;
    // An empty file has nothing to lose: it is written in place.
    const bool holdsLog = std::filesystem::is_regular_file(name, error) &&
                          std::filesystem::file_size(name, error) > 0 && !error;
    if (options_.append && holdsLog) {
        if (gpx_) {
            const std::string tail = tailOf(name);
            if (tail.ends_with(formats::kGpxLogEndTrack)) {
                inTrack_ = true;
            } else if (!tail.ends_with(formats::kGpxLogEndEmpty)) {
                throw FileError(FileError::Kind::AccessFailed,
                                name + ": not a GPX log of this program to add to");
            }
        }
        file_ = std::make_unique<OutputFile>(name, WriteMode::append);
        replacing_ = false;
        // A log added to starts a segment of its own: time has passed.
        appended_ = inTrack_;
        return;
    }
    replacing_ = holdsLog && !options_.append;
    appended_ = false;
    if (replacing_ && ::access(directoryOrHere(name).c_str(), W_OK | X_OK) != 0) {
        // A file the user may write in a directory they may not: no new
        // file can be made beside it, so it is written over in place, but
        // only at the first set; until then it is not touched.
        replacing_ = false;
        inPlace_ = true;
        file_ = std::make_unique<OutputFile>(name, WriteMode::append);
        return;
    }
    created_ = !std::filesystem::exists(std::filesystem::symlink_status(name, error));
    file_ = std::make_unique<OutputFile>(
        name, replacing_ ? WriteMode::replaceWhenComplete
                         : (options_.append ? WriteMode::append : WriteMode::direct));
    if (!gpx_) return;
    file_->write(formats::gpxLogHead());
    file_->write(formats::kGpxLogEndEmpty);
    // A new name is a whole document from the start.
    if (!replacing_) file_->sync();
}

bool LogFile::takes(const SetLines& set) const {
    if (!gpx_) return true;
    return set.rmcNumber != lastRmc_ && formats::gpxLogPointOf(set.rmc, {}, {}).has_value();
}

void LogFile::save(const SetLines& set) {
    if (dated_) {
        std::optional<formats::GpxLogPoint> point = formats::gpxLogPointOf(set.rmc, {}, {});
        // An RMC without a date stays in the day of the file written now.
        if (point || !file_) {
            const std::string name = datedName(pattern_, point ? point->time : 0);
            if (!file_ || name != current_) {
                close();
                open(name);
            }
        }
    }
    if (inPlace_) {
        // The old log goes now, its bytes written over from the start.
        file_->rewriteEnd(
            file_->length(),
            gpx_ ? formats::gpxLogHead() + std::string(formats::kGpxLogEndEmpty) : std::string());
        inPlace_ = false;
    }
    writeSet(set);
    if (replacing_) {
        // The first set is on the disk with the name: from here on the
        // file is the log, and is added to in place.
        file_->close();
        file_ = std::make_unique<OutputFile>(current_, WriteMode::append);
        replacing_ = false;
    } else {
        file_->sync();
    }
    ++saved_;
}

void LogFile::writeSet(const SetLines& set) {
    if (!gpx_) {
        file_->writeLine(set.rmc);
        if (!set.gll.empty()) file_->writeLine(set.gll);
        if (!set.rmz.empty()) file_->writeLine(set.rmz);
        return;
    }
    std::optional<formats::GpxLogPoint> point = formats::gpxLogPointOf(set.rmc, set.rmz, set.gga);
    if (!point) return;
    const auto gap = std::chrono::duration_cast<std::chrono::seconds>(options_.interval) * 5;
    const bool newSegment = appended_ || (lastRmc_ > 0 && set.lostFixAfter >= lastRmc_) ||
                            (lastTime_ && point->time - *lastTime_ > gap.count());
    std::string bytes;
    std::size_t back = formats::kGpxLogEndTrack.size();
    if (!inTrack_) {
        bytes = formats::kGpxLogTrackStart;
        back = formats::kGpxLogEndEmpty.size();
    } else if (newSegment) {
        bytes = formats::kGpxLogNextSegment;
    }
    bytes += point->line;
    bytes += formats::kGpxLogEndTrack;
    file_->rewriteEnd(back, bytes);
    inTrack_ = true;
    appended_ = false;
    lastRmc_ = set.rmcNumber;
    lastTime_ = point->time;
}

void LogFile::discard() {
    close();
    std::error_code error;
    if (saved_ == 0 && created_) std::filesystem::remove(current_, error);
}

void LogFile::close() {
    if (!file_) return;
    std::unique_ptr<OutputFile> file = std::move(file_);
    // Nothing saved beside an old file: the new one is dropped with its
    // OutputFile, the old one stays.
    if (replacing_) return;
    file->close();
}

}  // namespace plotkeep::tracklog
