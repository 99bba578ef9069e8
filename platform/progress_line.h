#pragma once
// Standard error of the command line: one progress line, rewritten in place
// while a job runs, and the messages (notices and failures), each a line of
// its own. The progress line is shown only when standard error is a
// terminal and the user did not ask for quiet; the messages always go out.
// Several threads may report at once: every operation is whole. Both show
// what the user typed and what a file holds (names, texts), so both show
// every control character as "?": a line stays one line and sends the
// terminal nothing but text.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace plotkeep::platform {

class ProgressLine {
public:
    // On descriptor fd (2); quiet leaves the progress line out.
    ProgressLine(int fd, bool quiet, const Clock& clock);
    // Wipes a progress line still shown.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Whether a progress line is shown at all.
    bool shown() const { return shown_; }
    // True when the line is shown and was last drawn a tenth of a second
    // ago or more: worth making its text.
    bool due() const;
    // Draws text in place of the line, cut to the terminal's width so that
    // it never wraps.
    void show(std::string_view text);
    // A line of its own: the progress line is wiped first and drawn again
    // at the next show.
    void message(std::string_view line);
    // Wipes the progress line, so that what follows starts on a clean row.
    void clear();

private:
    void wipeLocked();
    void put(std::string_view bytes) const;

    int fd_;
    bool shown_;
    const Clock& clock_;
    std::mutex mutex_;
    std::size_t drawn_ = 0;  // characters of the progress line on the row
    std::atomic<Clock::time_point::rep> nextDraw_{0};
};

// The text with every control character (C0, DEL and the C1 ones, U+0080
// to U+009F in UTF-8) as "?"; other UTF-8 as it is.
std::string shownOnOneLine(std::string_view text);

// The local time of day, "14:03:22", for a progress line.
std::string timeOfDayText();

}  // namespace plotkeep::platform
