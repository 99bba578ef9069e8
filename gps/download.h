#pragma once
// Item 1 of the main menu: the receiver's waypoints to a PCX5 waypoint
// file, or its track log to a PLK file or a PCX5 track file; for the
// command line, either of them to GPX as well.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "formats/settings_file.h"
#include "gps/garmin_link.h"
#include "gps/packets.h"
#include "platform/devices.h"
#include "platform/files.h"
#include "platform/serial_port.h"

namespace plotkeep::gps {

// What becomes of a PCX5 track once it has come whole: the PLK file it was
// received into, written as PCX5 track lines into the target the download
// opened before its transfer. The download leaves it to whoever started it,
// which owns the conversions and how they are shown.
using TrackConversion =
    std::function<void(const std::string& received, platform::OutputFile& target)>;

// Returns to the main menu on every way out; file failures leave it as
// FileError, with the port and the files closed on the way.
void downloadFromGps(platform::Devices& devices, const formats::Settings& settings,
                     const TrackConversion& convertTrack);

// How a download tells whoever started it how far it has come. The menu
// shows a header and the percentage; the command line a progress line.
class DownloadReport {
public:
    virtual ~DownloadReport() = default;
    // The target is open; the exchange begins.
    virtual void started() = 0;
    // A data packet came: received so far of the expected count, which a
    // receiver may announce too low.
    virtual void progress(unsigned received, unsigned expected) = 0;
};

// How an exchange ended: with its file whole and in place, or cut short
// (the file then dropped, an old one of its name kept).
struct DownloadEnding {
    enum class Kind { whole, refusedCount, unknownData, stopped };
    Kind kind = Kind::whole;
    LinkStopped::Reason reason = LinkStopped::Reason::noAnswer;  // for stopped
    // For unknownData: the data packet of a size this program does not know
    // (the records of a later receiver), none of which could be stored.
    std::uint8_t packetId = 0;
    std::uint8_t dataSize = 0;
    // For whole: the points a GPX target left out, their position beyond a
    // pole or beyond 180 degrees.
    unsigned leftOut = 0;
};

// The download as a job, the menu's and the command line's: the receiver's
// data for choice over port into target. A PCX5 track is received into a
// temporary PLK file beside the target, which is opened first, and
// converted by convertTrack. A target that is the port itself
// is refused with FileError before anything is sent. The port
// is closed once the exchange is over. File failures leave it as FileError.
DownloadEnding downloadToFile(platform::Devices& devices,
                              std::unique_ptr<platform::SerialPort> port, DownloadChoice choice,
                              const std::string& target, DownloadReport& report,
                              const TrackConversion& convertTrack);

}  // namespace plotkeep::gps
