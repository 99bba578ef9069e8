#pragma once
// Item 1 of the main menu: the receiver's waypoints to a PCX5 waypoint
// file, or its track log to a PLK file or a PCX5 track file; for the
// command line, either of them to GPX as well.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "formats/settings_file.h"
#include "gps/capabilities.h"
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
    // The receiver has said what it is and which types it speaks. A text
    // ends the download there, before the transfer: why this receiver is
    // not the one meant.
    virtual std::optional<std::string> identified(const Capabilities&) { return std::nullopt; }
    // A change made to fit a target (a name cut to six characters).
    virtual void notice(const std::string&) {}
};

// How an exchange ended: with its file whole and in place, or cut short
// (the file then dropped, an old one of its name kept).
struct DownloadEnding {
    enum class Kind {
        whole,
        refusedCount,  // no records packet where it was due
        shortCount,    // fewer records came than were announced
        unknownData,   // a record that does not fit its type
        notOffered,    // the receiver has no such transfer, or types not known here
        stopped,
    };
    Kind kind = Kind::whole;
    LinkStopped::Reason reason = LinkStopped::Reason::noAnswer;  // for stopped
    // For unknownData: the data packet that does not fit its type (the
    // records of a later receiver taken for an old one), its data type.
    std::uint8_t packetId = 0;
    std::uint8_t dataSize = 0;
    unsigned dataType = 0;
    // For notOffered: what the receiver lacks ("GPS offers no track log
    // protocol") and what it offers instead ("A800 realtime position
    // only"), or nothing.
    std::string text;
    std::string detail;
    // For whole: the points a GPX target left out, their position beyond a
    // pole or beyond 180 degrees.
    unsigned leftOut = 0;
    // The receiver held no records of the kind.
    bool empty = false;
    // A PCX5 track made by the conversion of a received PLK file.
    bool converted = false;
};

// The closing message's cause: "GPS data of 21 bytes: model not known",
// "GPS holds no track points", ...; empty when there is none.
std::string endingCauseText(const DownloadEnding& ending, DownloadChoice choice);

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
