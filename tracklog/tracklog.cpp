#include "tracklog/tracklog.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/garmin_frame.h"
#include "formats/nmea.h"
#include "platform/files.h"
#include "platform/open_port.h"
#include "platform/prompt.h"
#include "platform/serial_port.h"
#include "tracklog/line_reader.h"
#include "tracklog/texts.h"

namespace plotkeep::tracklog {
namespace {

using platform::Clock;
using platform::Console;
using platform::SerialPort;
using namespace std::chrono_literals;

struct Interval {
    char key;
    std::string_view menuLine;
    Clock::duration length;
    std::string_view text;
};

constexpr Interval kIntervals[] = {
    {'1', "(1)... 2 Seconds", 2s, "2 Seconds"},    {'2', "(2)... 5 Seconds", 5s, "5 Seconds"},
    {'3', "(3)...10 Seconds", 10s, "10 Seconds"},  {'4', "(4)...20 Seconds", 20s, "20 Seconds"},
    {'5', "(5)...30 Seconds", 30s, "30 Seconds"},  {'6', "(6)... 1 Minute", 60s, "1 Minute"},
    {'7', "(7)... 2 Minutes", 120s, "2 Minutes"},  {'8', "(8)... 5 Minutes", 300s, "5 Minutes"},
    {'9', "(9)...10 Minutes", 600s, "10 Minutes"},
};

// Takes one key, if any; true for x or X. Every other key is thrown away.
bool stopPressed(Console& console) {
    std::optional<platform::Key> key = console.pollKey();
    return key && (key->is('x') || key->is('X'));
}

// A receiver switched to NMEA sends its sentences every second or two;
// this long without one, it is not sending NMEA at all.
constexpr Clock::duration kSilenceLimit = 5s;

// A UART without a FIFO hands over each character as it comes, some 2 ms
// apart at 4800 baud; woken for each, the log would wake 480 times a second.
// So once a read stops inside a line, the rest of it is let gather this
// long (about ten characters) with only the keys and the signals watched,
// then read at once: a few wake-ups a line, and X is still seen the moment
// it is pressed.
constexpr Clock::duration kGatherTime = 20ms;

// The lines the receiver sends. While a line is awaited the keyboard is
// watched too, so X stops a log whose receiver has gone silent.
//
// Row 20 tells the user when no sentence (a line starting with "$") has
// come for kSilenceLimit, counted from the start of logging or from the
// last sentence: Garmin frames in their place mean a receiver left in GRMN
// mode, nothing at all (or noise) one that is off or at another speed. The
// row is emptied at the next sentence.
class PortLines {
public:
    PortLines(Console& console, SerialPort& port, const Clock& clock, LogReport& report)
        : console_(console),
          port_(port),
          clock_(clock),
          report_(report),
          lastSentence_(clock.now()) {}

    // The next line, or nothing when the log is to stop: X pressed while
    // waiting, or the receiver hung up (then hungUp() tells).
    std::optional<std::string_view> next() {
        for (;;) {
            if (reader_.take(pending_)) {
                std::string_view line = reader_.line();
                if (line.starts_with('$'))
                    sentenceCame();
                else
                    checkSilence();
                return line;
            }
            std::size_t got = 0;
            try {
                got = port_.readAvailable(buffer_);
            } catch (const platform::PortHungUp&) {
                hungUp_ = true;
                return std::nullopt;
            }
            if (got > 0) {
                pending_ = std::span<const std::uint8_t>(buffer_.data(), got);
                if (frames_.framesIn(pending_) > 0) framesSinceSentence_ = true;
                flowing_ = true;
                continue;
            }
            // Bytes that never make a sentence (noise, frames) wake the
            // wait too, so the limit is looked at before every wait.
            checkSilence();
            // Gathering only while bytes come: a line that stops half way
            // (a receiver unplugged mid-sentence) is waited for on the port.
            const bool gather = flowing_ && reader_.midLine();
            flowing_ = false;
            const platform::Wake wake = gather ? console_.waitForKey(kGatherTime)
                                               : console_.waitForInput(port_, waitLimit());
            if (wake == platform::Wake::key && stopPressed(console_)) return std::nullopt;
        }
    }

    bool hungUp() const { return hungUp_; }

private:
    enum class Hint { none, noNmea, sendsGrmn };

    void sentenceCame() {
        lastSentence_ = clock_.now();
        framesSinceSentence_ = false;
        show(Hint::none);
    }

    void checkSilence() {
        if (clock_.now() - lastSentence_ < kSilenceLimit) return;
        show(framesSinceSentence_ ? Hint::sendsGrmn : Hint::noNmea);
    }

    // Until the limit while it may still run out; once its hint stands,
    // only bytes or a key can change anything.
    Clock::duration waitLimit() const {
        Clock::duration silent = clock_.now() - lastSentence_;
        return silent < kSilenceLimit ? kSilenceLimit - silent : platform::kNoLimit;
    }

    void show(Hint hint) {
        if (hint == hint_) return;
        hint_ = hint;
        report_.hint(hint == Hint::noNmea      ? text::kNoNmea
                     : hint == Hint::sendsGrmn ? text::kSendsGrmn
                                               : std::string_view());
    }

    Console& console_;
    SerialPort& port_;
    const Clock& clock_;
    LogReport& report_;
    LineReader reader_;
    // Only the fact that frames come is wanted: a receiver left in GRMN mode.
    formats::FrameLexer frames_;
    std::array<std::uint8_t, 512> buffer_{};
    std::span<const std::uint8_t> pending_;
    Clock::time_point lastSentence_;
    bool framesSinceSentence_ = false;
    bool flowing_ = false;  // the last read brought bytes
    Hint hint_ = Hint::none;
    bool hungUp_ = false;
};

// The latest sound line of each of the three kinds, RMC and GLL of any
// talker: a damaged sentence or a void fix does not take the place of the
// last good one. A kind, once seen, stays seen: a set saved later repeats
// its last line if no newer one came. Lines are kept exactly as received.
class LatestSet {
public:
    void see(std::string_view line) {
        formats::SentenceType type = formats::sentenceType(line);
        Latest* place = type == formats::SentenceType::rmc        ? &rmc_
                        : type == formats::SentenceType::gll      ? &gll_
                        : type == formats::SentenceType::altitude ? &rmz_
                                                                  : nullptr;
        if (place != nullptr && formats::isSound(line, type)) place->assign(line);
    }
    bool complete() const { return rmc_ && gll_ && rmz_; }

    void writeTo(platform::OutputFile& target) const {
        target.writeLine(rmc_.text);
        target.writeLine(gll_.text);
        target.writeLine(rmz_.text);
    }

private:
    struct Latest {
        std::string text;
        bool seen = false;
        void assign(std::string_view line) {
            text.assign(line);
            seen = true;
        }
        explicit operator bool() const { return seen; }
    };
    Latest rmc_, gll_, rmz_;
};

const Interval& chooseInterval(Console& console) {
    console.clear();
    console.writeLineAt(2, text::kIntervalTitle);
    std::string keys;
    int row = 5;
    for (const Interval& choice : kIntervals) {
        console.writeLineAt(row, choice.menuLine);
        row += 2;
        keys += choice.key;
    }
    char key = platform::readChoice(console, keys);
    return kIntervals[key - '1'];
}

void drawLoggingScreen(Console& console, std::string_view target, const Interval& interval) {
    console.clear();
    console.writeLineAt(
        2, std::string(text::kLoggingTo) + std::string(target) + std::string(text::kLoggingToEnd));
    // A long name takes more than row 2; the rows under it move down with
    // it (the sentences on row 4 and the interval on row 8 when it fits).
    const int below = console.screen().row();
    console.writeLineAt(below + 1, text::kSentences);
    console.writeLineAt(below + 5, std::string(text::kIntervalLabel) + std::string(interval.text));
    console.writeAt(text::kStopHintRow, text::kStopHint);
}

void showCount(Console& console, int saved) {
    console.writeLineAt(text::kCounterRow,
                        std::to_string(saved) + std::string(text::kPacketsSaved));
}

// The menu's counter.
class CounterScreen : public LogReport {
public:
    explicit CounterScreen(Console& console) : console_(console) {}
    void saved(int saved) override {
        saved_ = saved;
        showCount(console_, saved);
    }
    void hint(std::string_view text) override {
        std::string row(text);
        row.resize(platform::Screen::kCols, ' ');
        console_.writeAt(text::kHintRow, row);
    }
    int sets() const { return saved_; }

private:
    Console& console_;
    int saved_ = 0;
};

}  // namespace

std::optional<Clock::duration> logIntervalOf(long long seconds) {
    for (const Interval& choice : kIntervals)
        if (std::chrono::duration_cast<std::chrono::seconds>(choice.length).count() == seconds)
            return choice.length;
    return std::nullopt;
}

// Saves a set each time the interval has passed since the last one (or
// since the start), at the first line that comes after that. Returns when
// the user stops the log or the receiver hangs up. Each set reaches the
// operating system before the counter shows it, so a crash or a power cut
// loses at most the set being written.
LogEnding recordLog(platform::Devices& devices, SerialPort& port, platform::OutputFile& target,
                    Clock::duration interval, LogReport& report) {
    Console& console = devices.console;
    PortLines lines(console, port, devices.clock, report);
    LatestSet latest;
    for (int saved = 0;; ++saved) {
        report.saved(saved);
        const Clock::time_point reference = devices.clock.now();
        for (;;) {
            if (stopPressed(console)) return LogEnding::stopped;
            std::optional<std::string_view> line = lines.next();
            if (!line) return lines.hungUp() ? LogEnding::hungUp : LogEnding::stopped;
            latest.see(*line);
            if (latest.complete() && devices.clock.now() - reference >= interval) break;
        }
        latest.writeTo(target);
        target.flush();
    }
}

void realtimeTracklog(platform::Devices& devices, const formats::Settings& settings) {
    Console& console = devices.console;
    console.clear();
    // A port that cannot be opened is reported under the title, on row 3.
    console.writeLineAt(2, text::kTitle);
    // Opened before the prompts: what the receiver sends meanwhile is held
    // by the kernel and read first when logging starts.
    std::unique_ptr<SerialPort> port = platform::openChosenPort(
        console, devices.ports, settings.intf, platform::LinkConfig::textLink);
    if (!port) return;

    console.writeLineAt(6, text::kSaveTo);
    console.moveTo(9, 1);
    std::string name = platform::promptLine(console, text::kTargetPrompt);
    // Straight to its name, not replaced when complete: a log cannot be made
    // again, and every set flushed must survive whatever happens later.
    platform::refuseTheOpenPort(*port, name);
    platform::OutputFile target(name, platform::WriteMode::direct);

    const Interval& interval = chooseInterval(console);
    drawLoggingScreen(console, name, interval);
    CounterScreen counter(console);
    const LogEnding end = recordLog(devices, *port, target, interval.length, counter);

    port.reset();
    target.close();
    if (end == LogEnding::hungUp) {
        // A key typed while logging must not take the message away unseen.
        while (console.pollKey()) {
        }
        std::string message = std::string(text::kGpsGone) + std::to_string(counter.sets()) +
                              std::string(text::kSetsSaved);
        message.resize(platform::Screen::kCols, ' ');
        console.writeAt(text::kHintRow, message);
        console.beep();
        platform::waitForAnyKey(console);
    }
    console.clear();
}

}  // namespace plotkeep::tracklog
