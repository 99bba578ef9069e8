#pragma once
// Where the log's sets go: a file of NMEA lines (three, or fewer for a
// receiver that sends no $GPGLL or $PGRMZ, as received, CR LF after each)
// or, for a name ending in ".gpx", a GPX track (formats/gpx_log.h).
//
// An existing file is not given up at the start: a log that saves nothing
// (a receiver in the wrong mode, X pressed at once) must not cost the user
// the old one. The first set goes into a new file beside it, which takes
// the name once that set is on the disk; every later set is added to it in
// place. Appending keeps the old file and adds to it from the start (a GPX
// log only to a track this program wrote: it must end in the closing tags
// written here).
//
// Every set reaches the disk (fdatasync) before the next line is read, so
// a power cut costs at most the set being written.
//
// A name with strftime fields ("walk-%F.gpx"), or a daily split, makes one
// file for each UTC day of the sets' own dates (from their RMC), each a
// whole file, a new one started at the first set after midnight.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"

namespace plotkeep::tracklog {

// The lines of one set, views valid until the next line is read; empty for
// a kind the receiver does not send. gga is kept for the GPX log's <ele>
// only: it is never written as a line.
struct SetLines {
    std::string_view rmc, gll, rmz, gga;
    long rmcNumber = 0;  // which sound RMC this is, counted from 1
    // The number of the last sound RMC before a void one (status V) came;
    // -1 when none has.
    long lostFixAfter = -1;
};

struct LogFileOptions {
    bool append = false;      // add to an existing log
    bool splitDaily = false;  // one file a UTC day ("-%F" before the extension)
    // The interval: a GPX gap of more than five of them starts a segment.
    platform::Clock::duration interval = std::chrono::seconds(2);
};

class LogFile {
public:
    // Opens the target as far as it can be before the first set: a name
    // that cannot be written fails here (FileError), not an hour later.
    // Names made from dates are opened at their first set.
    LogFile(std::string name, const LogFileOptions& options);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Whether the set is one to save: a GPX track takes a point only for a
    // fix newer than its last.
    bool takes(const SetLines& set) const;
    // Writes the set and waits until it is on the disk. Throws FileError.
    void save(const SetLines& set);
    // Puts the last file in its place. Without a set saved, an old file of
    // the name stays as it was; a new name becomes an empty log.
    void close();

    // The interval chosen after the file was opened (the menu's order).
    void setInterval(platform::Clock::duration interval) { options_.interval = interval; }

    int saved() const { return saved_; }
    // Closes a log that never began (its source could not be reached): a
    // file this log created, still empty, is removed again.
    void discard();
    // No set was saved and a file of that name was kept as it was.
    bool keptOldFile() const { return saved_ == 0 && (replacing_ || inPlace_); }
    bool isGpx() const { return gpx_; }
    // The file written now (the first day's name until a set came).
    const std::string& name() const { return current_; }

private:
    void open(const std::string& name);
    void writeSet(const SetLines& set);

    std::string pattern_;
    LogFileOptions options_;
    bool gpx_ = false;
    bool dated_ = false;  // the name holds strftime fields
    std::string current_;
    std::unique_ptr<platform::OutputFile> file_;
    bool replacing_ = false;  // file_ is the new file beside an old one
    bool created_ = false;    // file_ made the name, which named nothing
    bool inPlace_ = false;    // file_ is the old log, to be written over at the first set
    bool fresh_ = false;      // nothing written into file_ yet
    // The GPX document's state: the end it closes with now, the last
    // point's RMC number and time.
    bool inTrack_ = false;
    bool appended_ = false;  // the next point starts a segment after an earlier log's
    long lastRmc_ = 0;
    std::optional<std::int64_t> lastTime_;
    int saved_ = 0;
};

// The name's form for a daily split: "-%F" before its extension.
std::string dailyName(const std::string& name);

}  // namespace plotkeep::tracklog
