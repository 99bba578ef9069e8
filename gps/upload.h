#pragma once
// Sending waypoints, routes or a track log to the receiver: a job given an
// open port, for the command line (and any menu) to start and report. The
// routes come back through the one download (gps/download.h).
//
// The upload, host on the left:
//
//   product request      ->
//                        <-  ACK, product data (255: the product id)
//   ACK 255              ->
//                        <-  protocol array (253), where the product is
//   ACK 253              ->  not one of the table of those without
//   records              ->  (27: the count of data packets)
//                        <-  ACK 27
//   data                 ->  (35 waypoint; 29 route header, 30 route point,
//                        <-  ACK of it       98 route link; 99 track header,
//                                            34 track point)
//   ... one data packet per ACK ...
//   transfer complete    ->  (12: the command, 7 waypoints, 4 routes, 6 track)
//                        <-  ACK 12

#include <optional>
#include <string>
#include <vector>

#include "gps/capabilities.h"
#include "gps/garmin_link.h"
#include "gps/upload_records.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/serial_port.h"

namespace plotkeep::gps {

enum class UploadKind { waypoints, routes, track };

// What an upload sends: the part of its kind.
struct UploadData {
    std::vector<UploadWaypoint> waypoints;
    std::vector<UploadRoute> routes;
    std::vector<UploadTrackPoint> track;
    // Where each track starts, for a receiver of track headers; none: one
    // track of all the points.
    std::vector<UploadTrackStart> trackStarts;
    // Routes: the source's waypoints, whose names route points of the same
    // name elsewhere must not take.
    std::vector<UploadWaypoint> fileWaypoints;
};

// The items of the kind, as the closing line counts them: waypoints,
// routes, track points.
unsigned itemCount(UploadKind kind, const UploadData& data);

class UploadReport {
public:
    virtual ~UploadReport() = default;
    // The receiver has acknowledged taken of total data packets.
    virtual void progress(unsigned taken, unsigned total) = 0;
    // Before the first packet: more items are sent than the receiver of
    // the product holds (what happens to the rest is the receiver's).
    virtual void beyondCapacity(unsigned /*productId*/, unsigned /*holds*/, unsigned /*sent*/) {}
    // The receiver's types are known, before the names are fitted to it.
    virtual void identified(const Capabilities& /*capabilities*/) {}
    // A name changed to fit the receiver (`name "Home-1" -> HOME1`).
    virtual void notice(const std::string& /*text*/) {}
};

// The waypoints a receiver of the product holds, where it is known.
std::optional<unsigned> waypointCapacityOf(unsigned productId);

struct UploadEnding {
    enum class Kind {
        whole,       // everything taken and the transfer closed
        notOffered,  // the receiver has no protocol or type for it: text
        stopped,     // the link stopped: reason
        terminated,  // a signal ended the program: signal
    };
    Kind kind = Kind::whole;
    unsigned productId = 0;
    // notOffered: "GPS offers no route protocol", and what it offers
    // instead where that is all ("A800 realtime position only").
    std::string text;
    std::string detail;
    LinkStopped::Reason reason = LinkStopped::Reason::noAnswer;
    int signal = 0;
    // Items the receiver took, of total. A route counts once its last point
    // is acknowledged, so a route cut short is not counted.
    unsigned taken = 0;
    unsigned total = 0;
};

// Sends data of kind over port in the data types of the receiver's
// capabilities (its protocol array, or the table of the products without
// one: products 13 and 41 as they always were), the names fitted to it
// (nameForReceiver) and told through the report. Ends on the first of: all
// taken, a receiver without a protocol or type for the kind (before any
// data is sent), the link stopped (silence for kSilenceLimit, a
// packet NAKed more than kResendsOnNak times, Escape, hang-up), a signal
// (Terminated out of the console's wait, caught here so the count is
// told; the caller ends the program by it).
UploadEnding uploadToGps(platform::Console& console, const platform::Clock& clock,
                         platform::SerialPort& port, UploadKind kind, const UploadData& data,
                         UploadReport& report);

// "the GPS took 212 of 300 waypoints", "GPS offers no route protocol", ...:
// the words after "plotkeep: upload: ", nothing for a whole upload.
std::optional<std::string> uploadFailureText(UploadKind kind, const UploadEnding& ending);

}  // namespace plotkeep::gps
