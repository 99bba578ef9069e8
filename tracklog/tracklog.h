#pragma once
// The realtime tracklog: records the NMEA sentences the receiver sends
// (over the serial line or through gpsd), one set of the latest $GPRMC,
// $GPGLL and $PGRMZ lines each time the chosen interval has passed, until X
// is pressed.

#include <optional>
#include <string_view>

#include "formats/settings_file.h"
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/files.h"
#include "platform/serial_port.h"
#include "tracklog/log_file.h"

namespace plotkeep::tracklog {

// Item 2 of the main menu. The port is chosen by the intf setting.
void realtimeTracklog(platform::Devices& devices, const formats::Settings& settings);

// The interval of the menu's choice of that many seconds (2, 5, 10, 20,
// 30, 60, 120, 300 or 600); nothing for any other number.
std::optional<platform::Clock::duration> logIntervalOf(long long seconds);

// How the log tells whoever started it how far it has come.
class LogReport {
public:
    virtual ~LogReport() = default;
    // Before the first set and after each: saved sets are in the file.
    virtual void saved(int saved) = 0;
    // What the receiver seems to be doing wrong, in the words of the
    // logging screen's row 20 (no NMEA, Garmin frames); empty once
    // sentences come again.
    virtual void hint(std::string_view text) = 0;
};

enum class LogEnding {
    stopped,  // X pressed
    hungUp,   // the receiver or its adapter has gone
};

// The words of the hints for where the sentences come from: a receiver on
// the serial line, or gpsd.
struct SourceWords {
    std::string_view noNmea;
    std::string_view sendsGrmn;
    // gpsd writes each sentence on its own, so a read ends at a line end
    // as often as not: the rest of the burst is let gather all the same,
    // and longer, as each wake-up on a socket costs more than on a tty.
    bool gatherAfterLines = false;
};
SourceWords serialWords();
SourceWords gpsdWords();

// The log as a job, the menu's and the command line's: a set each time
// interval has passed, into target, until the log is stopped or the port
// (or gpsd's socket) hangs up. A signal ends it through the console's wait
// as everywhere, after the last whole set.
LogEnding recordLog(platform::Devices& devices, platform::SerialPort& port, LogFile& target,
                    platform::Clock::duration interval, LogReport& report,
                    const SourceWords& words = serialWords());

}  // namespace plotkeep::tracklog
