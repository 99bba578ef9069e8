#include "tracklog/tracklog.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/garmin_frame.h"
#include "formats/gpx_log.h"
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
// gpsd hands over whole sentences, some ten a second from a receiver at
// 1 Hz; a tenth of a second of them is read at once, X still seen at once.
constexpr Clock::duration kGatherFromGpsd = 100ms;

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
    PortLines(Console& console, SerialPort& port, const Clock& clock, LogReport& report,
              const SourceWords& words)
        : console_(console),
          port_(port),
          clock_(clock),
          report_(report),
          words_(words),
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
            const bool gather = flowing_ && (reader_.midLine() || words_.gatherAfterLines);
            flowing_ = false;
            const platform::Wake wake =
                gather
                    ? console_.waitForKey(words_.gatherAfterLines ? kGatherFromGpsd : kGatherTime)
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
        report_.hint(hint == Hint::noNmea      ? words_.noNmea
                     : hint == Hint::sendsGrmn ? words_.sendsGrmn
                                               : std::string_view());
    }

    Console& console_;
    SerialPort& port_;
    const Clock& clock_;
    LogReport& report_;
    SourceWords words_;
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
//
// A set is the RMC with the GLL and the $PGRMZ where the receiver sends
// them. Whether it does is known after one whole cycle: a kind not seen by
// the second RMC after the first sound one is not sent (most receivers that
// are not Garmin send no $PGRMZ, gpsd's own NMEA no GLL). A receiver that
// sends all three has them all before its second RMC, so its sets are the
// three lines as ever.
class LatestSet {
public:
    void see(std::string_view line) {
        formats::SentenceType type = formats::sentenceType(line);
        if (type == formats::SentenceType::rmc) {
            if (rmc_) ++rmcsAfterFirst_;
            if (!formats::isSound(line, type)) {
                if (isVoid(line)) lostFixAfter_ = rmcNumber_;
                return;
            }
            rmc_.assign(line);
            ++rmcNumber_;
            return;
        }
        if (formats::isSoundGga(line)) return gga_.assign(line);
        Latest* place = type == formats::SentenceType::gll        ? &gll_
                        : type == formats::SentenceType::altitude ? &rmz_
                                                                  : nullptr;
        if (place != nullptr && formats::isSound(line, type)) place->assign(line);
    }
    bool complete() const { return rmc_ && ((gll_ && rmz_) || rmcsAfterFirst_ > 0); }

    SetLines lines() const {
        return {rmc_.text, gll_.text, rmz_.text, gga_.text, rmcNumber_, lostFixAfter_};
    }

private:
    // Status V: the receiver has lost its fix (a damaged line says nothing).
    static bool isVoid(std::string_view line) {
        formats::NmeaSentence sentence(line);
        return !sentence.damaged() && sentence.field(2) == "V";
    }

    struct Latest {
        std::string text;
        bool seen = false;
        void assign(std::string_view line) {
            text.assign(line);
            seen = true;
        }
        explicit operator bool() const { return seen; }
    };
    Latest rmc_, gll_, rmz_, gga_;
    long rmcNumber_ = 0;
    long rmcsAfterFirst_ = 0;  // RMC lines of any kind after the first sound one
    long lostFixAfter_ = -1;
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

SourceWords serialWords() { return {text::kNoNmea, text::kSendsGrmn, false}; }
// Frames never come through gpsd, which decodes them itself.
SourceWords gpsdWords() { return {text::kNoNmeaFromGpsd, text::kNoNmeaFromGpsd, true}; }

// Saves a set each time the interval has passed since the last one (or
// since the start), at the first line that comes after that. Returns when
// the user stops the log or the receiver hangs up. Each set reaches the
// disk before the counter shows it, so a crash or a power cut loses at
// most the set being written.
LogEnding recordLog(platform::Devices& devices, SerialPort& port, LogFile& target,
                    Clock::duration interval, LogReport& report, const SourceWords& words) {
    Console& console = devices.console;
    PortLines lines(console, port, devices.clock, report, words);
    LatestSet latest;
    for (int saved = 0;; ++saved) {
        report.saved(saved);
        const Clock::time_point reference = devices.clock.now();
        for (;;) {
            if (stopPressed(console)) return LogEnding::stopped;
            std::optional<std::string_view> line = lines.next();
            if (!line) return lines.hungUp() ? LogEnding::hungUp : LogEnding::stopped;
            latest.see(*line);
            if (latest.complete() && devices.clock.now() - reference >= interval &&
                target.takes(latest.lines()))
                break;
        }
        target.save(latest.lines());
    }
}

namespace {

// A gpsd greets every client at once (its VERSION line); a connection
// still under way after this long, refused or closed, is no gpsd to offer.
constexpr Clock::duration kGpsdGreeting = 1s;

bool answers(platform::Devices& devices, SerialPort& socket) {
    const Clock::time_point start = devices.clock.now();
    std::array<std::uint8_t, 512> greeting{};
    for (;;) {
        try {
            if (socket.readAvailable(greeting) > 0) return true;
        } catch (const platform::PortUnavailable&) {
            return false;
        } catch (const platform::PortHungUp&) {
            return false;
        }
        const Clock::duration waited = devices.clock.now() - start;
        if (waited >= kGpsdGreeting) return false;
        const platform::Wake wake = devices.console.waitForInput(socket, kGpsdGreeting - waited);
        // Keys pressed meanwhile are not for any question yet.
        if (wake == platform::Wake::key) devices.console.pollKey();
    }
}

struct Source {
    std::unique_ptr<SerialPort> port;
    bool gpsd = false;
};

// The port of the intf setting. Where it is missing or another program
// holds it (gpsd, most likely) and a gpsd answers on this machine, the log
// may take the receiver's sentences from gpsd instead: asked on the row
// that would say why the port is not available.
Source openSource(platform::Devices& devices, const formats::Settings& settings) {
    Console& console = devices.console;
    try {
        return {devices.ports.open(platform::portChoiceOf(settings.intf),
                                   platform::LinkConfig::textLink)};
    } catch (const platform::PortUnavailable& failure) {
        const bool gpsdMayHaveIt = failure.problem == platform::PortProblem::noSuchPort ||
                                   failure.problem == platform::PortProblem::inUse;
        std::unique_ptr<SerialPort> socket;
        if (gpsdMayHaveIt && devices.gpsd != nullptr) {
            try {
                socket = devices.gpsd->connect(platform::GpsdAddress{});
            } catch (const platform::PortUnavailable&) {
                // No gpsd either: the port's own reason is told.
            }
            if (socket && !answers(devices, *socket)) socket.reset();
        }
        if (!socket) {
            platform::reportPortUnavailable(console, failure);
            return {};
        }
        const int row = console.screen().row();
        console.writeLine(platform::kPortNotAvailable);
        console.writeLine(text::kLogFromGpsd);
        const char key = platform::readChoice(console, "YyNn");
        if (key != 'Y' && key != 'y') return {};
        // The screens go on as for a port.
        console.writeLineAt(row, "");
        console.writeLineAt(row + 1, "");
        return {std::move(socket), true};
    }
}

// Told on the hint row until a key is pressed: the receiver (or gpsd)
// gone, or a log that saved nothing beside an old file.
void tellUntilKey(Console& console, std::string message) {
    // A key typed while logging must not take the message away unseen.
    while (console.pollKey()) {
    }
    message.resize(platform::Screen::kCols, ' ');
    console.writeAt(text::kHintRow, message);
    console.beep();
    platform::waitForAnyKey(console);
}

}  // namespace

void realtimeTracklog(platform::Devices& devices, const formats::Settings& settings) {
    Console& console = devices.console;
    console.clear();
    // A port that cannot be opened is reported under the title, on row 3.
    console.writeLineAt(2, text::kTitle);
    // Opened before the prompts: what the receiver sends meanwhile is held
    // by the kernel and read first when logging starts.
    Source source = openSource(devices, settings);
    if (!source.port) return;

    console.writeLineAt(6, text::kSaveTo);
    console.moveTo(9, 1);
    std::string name = platform::promptLine(console, text::kTargetPrompt);
    platform::refuseTheOpenPort(*source.port, name);
    LogFile target(name, {});

    const Interval& interval = chooseInterval(console);
    target.setInterval(interval.length);
    drawLoggingScreen(console, name, interval);
    CounterScreen counter(console);
    LogEnding end = LogEnding::stopped;
    try {
        end = recordLog(devices, *source.port, target, interval.length, counter,
                        source.gpsd ? gpsdWords() : serialWords());
    } catch (const platform::PortUnavailable& failure) {
        // gpsd went away between the question and the log.
        source.port.reset();
        target.close();
        tellUntilKey(console, failure.what());
        console.clear();
        return;
    }

    source.port.reset();
    target.close();
    if (end == LogEnding::hungUp) {
        tellUntilKey(console, std::string(source.gpsd ? text::kGpsdGone : text::kGpsGone) +
                                  std::to_string(counter.sets()) + std::string(text::kSetsSaved));
    } else if (target.keptOldFile()) {
        tellUntilKey(console, std::string(text::kOldFileKept));
    }
    console.clear();
}

}  // namespace plotkeep::tracklog
